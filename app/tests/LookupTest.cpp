#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "AppFixture.h"
#include "DBGrid.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "ModalShow.h"
#include "frmInsSrchfrm.h"
#include "frmPatientSrchfrm.h"
#include "frmProviderSrchfrm.h"

namespace {

class LookupTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        MakePracticeDatabase(temp / "pract");
        dictionary = temp / "pract/PellWorth.ndd";
    }
    void TearDown() override { SetModalShower({}); }

    // Plays the operator with `drive`; the grid's rows as they were shown
    // land in `shown` (one text per row: its first columns joined).
    void Operate(const std::function<void(TSearchDialog &)> &drive)
    {
        SetModalShower([this, drive](QDialog &d) {
            auto &dialog = static_cast<TSearchDialog &>(d);
            shown.clear();
            for (int row = 0; row < dialog.DBGrid1->RowCount(); ++row)
                shown.push_back(dialog.DBGrid1->CellText(row, 0).toStdString() + "|" +
                                dialog.DBGrid1->CellText(row, 1).toStdString());
            drive(dialog);
            return d.result();
        });
    }

    static std::string Current(TSearchDialog &d, const char *field)
    {
        return d.DbeQuery1().FieldByName(field).AsString();
    }

    std::string dictionary;
    std::vector<std::string> shown;
};

TEST_F(LookupTest, PayerLookupListsOnlyInsuranceWithAPayerIdAndReturnsThatId)
{
    TfrmInsSrch frm;
    EXPECT_EQ(frm.windowTitle(), "Payor Search");
    EXPECT_EQ(frm.btnOk->text(), "&Select");
    Operate([](TSearchDialog &d) {
        EXPECT_EQ(Current(d, "COMPANY"), "BLUE CROSS");
        d.btnOk->click();
    });
    std::string code = "old";
    EXPECT_TRUE(frm.GetPayor(dictionary, "DATA", code));
    EXPECT_EQ(code, "54321");
    EXPECT_EQ(shown, (std::vector<std::string>{"BCBS|BLUE CROSS", "MCR|MEDICARE PART B"}));
    EXPECT_FALSE(frm.cnnPayorSrch().IsConnected());
}

TEST_F(LookupTest, TypingMovesToTheFirstNameNotLessThanTheText)
{
    TfrmPatientSrch frm;
    std::vector<std::string> seen;
    Operate([&](TSearchDialog &d) {
        EXPECT_EQ(d.cbIndex->currentText(), "Last Name");
        for (const char *typed : {"SM", "SMI", "SMZ", "Z", "ZZ", "A"}) {
            d.edtSearchFor->setText(typed);
            seen.push_back(Current(d, "LASTNAME"));
            EXPECT_EQ(d.DBGrid1->CellText(d.DBGrid1->CurrentRow(), 1).toStdString(), seen.back());
        }
        d.edtSearchFor->setText("SM");
        d.btnOk->click();
    });
    std::string code;
    EXPECT_TRUE(frm.GetPatient(dictionary, "DATA", code));
    EXPECT_EQ(code, "S0007");
    EXPECT_EQ(seen, (std::vector<std::string>{"SMALL", "SMITH", "SNOW", "ZUCKER", "ZUCKER", "ADAMS"}));
    EXPECT_EQ(shown.front(), "A0001|ADAMS");
    EXPECT_EQ(shown.size(), 7u);
}

TEST_F(LookupTest, ChartNumberOrderSearchesByCode)
{
    TfrmPatientSrch frm;
    std::vector<std::string> order;
    Operate([&](TSearchDialog &d) {
        d.cbIndex->setCurrentIndex(1);
        for (int row = 0; row < d.DBGrid1->RowCount(); ++row)
            order.push_back(d.DBGrid1->CellText(row, 0).toStdString());
        d.edtSearchFor->setText("SM");
        EXPECT_EQ(Current(d, "LASTNAME"), "ZUCKER");
        d.btnOk->click();
    });
    std::string code;
    EXPECT_TRUE(frm.GetPatient(dictionary, "DATA", code));
    EXPECT_EQ(code, "SM100");
    EXPECT_EQ(order, (std::vector<std::string>{"A0001", "A0003", "B0002", "J0005", "S0004", "S0007", "SM100"}));
}

TEST_F(LookupTest, ProviderLookupReturnsTheEmployeeCode)
{
    TfrmProviderSrch frm;
    EXPECT_EQ(frm.edtSearchFor->maxLength(), 10);
    Operate([](TSearchDialog &d) {
        d.cbIndex->setCurrentIndex(1);
        d.edtSearchFor->setText("DOC2");
        d.btnOk->click();
    });
    std::string code;
    EXPECT_TRUE(frm.GetProvider(dictionary, "DATA", code));
    EXPECT_EQ(code, "DOC2");
    // The next use starts on the name order again.
    Operate([](TSearchDialog &d) {
        EXPECT_EQ(d.cbIndex->currentIndex(), 0);
        EXPECT_EQ(Current(d, "LASTNAME"), "CASEY");
        d.btnOk->click();
    });
    EXPECT_TRUE(frm.GetProvider(dictionary, "DATA", code));
    EXPECT_EQ(code, "DOC2");
}

TEST_F(LookupTest, CancelGivesNothingAndATitleBarCloseKeepsTheLastCode)
{
    TfrmPatientSrch frm;
    Operate([](TSearchDialog &d) { d.btnOk->click(); });
    std::string code;
    EXPECT_TRUE(frm.GetPatient(dictionary, "DATA", code));
    EXPECT_EQ(code, "A0001");

    Operate([](TSearchDialog &d) { d.close(); });
    code = "typed";
    EXPECT_FALSE(frm.GetPatient(dictionary, "DATA", code));
    EXPECT_EQ(code, "A0001");

    Operate([](TSearchDialog &d) { d.btnCancel->click(); });
    EXPECT_FALSE(frm.GetPatient(dictionary, "DATA", code));
    EXPECT_EQ(code, "");
    EXPECT_FALSE(frm.cnnPatientSrch().IsConnected());
}

TEST_F(LookupTest, GridDoubleClickChoosesTheRowClicked)
{
    TfrmPatientSrch frm;
    Operate([](TSearchDialog &d) {
        d.DBGrid1->setCurrentIndex(d.DBGrid1->model()->index(2, 0));
        emit d.DBGrid1->doubleClicked(d.DBGrid1->currentIndex());
    });
    std::string code;
    EXPECT_TRUE(frm.GetPatient(dictionary, "DATA", code));
    EXPECT_EQ(code, "J0005");
}

void Press(QWidget *target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// An operator on the keyboard alone: type, step with the arrows from the
// search text, and Enter, in the search text or on the grid.
TEST_F(LookupTest, ArrowsInTheSearchTextMoveTheGridAndEnterTakesTheRow)
{
    for (const bool enterOnGrid : {false, true}) {
        TfrmPatientSrch frm;
        std::vector<int> rows;
        Operate([&](TSearchDialog &d) {
            d.show();
            EXPECT_TRUE(d.btnOk->isDefault());
            d.edtSearchFor->setText("B");
            rows.push_back(d.DBGrid1->CurrentRow());
            for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
                Press(d.edtSearchFor, key);
            rows.push_back(d.DBGrid1->CurrentRow());
            EXPECT_EQ(d.edtSearchFor->text(), "B");
            Press(enterOnGrid ? static_cast<QWidget *>(d.DBGrid1) : d.edtSearchFor, Qt::Key_Return);
        });
        std::string code;
        EXPECT_TRUE(frm.GetPatient(dictionary, "DATA", code)) << enterOnGrid;
        EXPECT_EQ(rows, (std::vector<int>{1, 2})) << enterOnGrid;
        EXPECT_EQ(code, "J0005") << enterOnGrid;
    }
}

TEST_F(LookupTest, TabGoesFromTheSearchTextToTheGrid)
{
    TfrmPatientSrch frm;
    QWidget *afterSearch = nullptr;
    Operate([&](TSearchDialog &d) {
        d.show();
        d.edtSearchFor->setFocus();
        Press(d.edtSearchFor, Qt::Key_Tab);
        afterSearch = d.focusWidget();
        d.btnCancel->click();
    });
    std::string code;
    frm.GetPatient(dictionary, "DATA", code);
    EXPECT_EQ(afterSearch, frm.DBGrid1);
}

} // namespace
