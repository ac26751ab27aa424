// The lookups on the demo practice, as the operator meets them.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <functional>
#include <QPushButton>

#include "AppFixture.h"
#include "DBGrid.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "DemoGenerator.h"
#include "EnginePracticeStore.h"
#include "ModalShow.h"
#include "frmInsSrchfrm.h"
#include "frmPatientSrchfrm.h"

namespace {

class DemoLookupTest : public AppTest {
protected:
    static void SetUpTestSuite()
    {
        folder = new TempFolder;
        demo::EnginePracticeStore store(*folder / demo::PracticeDictionaryName);
        demo::GenerateDemoPractice(store, {});
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    void TearDown() override { SetModalShower({}); }

    static std::string Dictionary() { return *folder / demo::PracticeDictionaryName; }

    // One column of a statement on the demo practice.
    static std::vector<std::string> Column(const std::string &sql, const std::string &field)
    {
        TDbeConnection connection;
        connection.SetConnectPath(Dictionary());
        TDbeQuery query;
        query.SetDbeConnection(&connection);
        query.SetSQL({sql});
        std::vector<std::string> values;
        for (query.Open(); !query.Eof(); query.Next())
            values.push_back(query.FieldByName(field).AsString());
        return values;
    }

    static TempFolder *folder;
};

TempFolder *DemoLookupTest::folder = nullptr;

TEST_F(DemoLookupTest, PayerLookupListsOnlyPayersWithAnElectronicIdAndReturnsIt)
{
    const auto payerIds = Column("Select EMC_ID1 From CONTACT Where TYPE = 'I' and EMC_ID1 IS NOT NULL", "EMC_ID1");
    const auto allContacts = Column("Select CODE From CONTACT", "CODE");
    ASSERT_LT(payerIds.size(), allContacts.size());
    std::vector<std::string> listed;
    std::string currentCode;
    TfrmInsSrch frm;
    SetModalShower([&](QDialog &) {
        for (int row = 0; row < frm.DBGrid1->RowCount(); ++row)
            listed.push_back(frm.DBGrid1->CellText(row, 2).toStdString());
        frm.DBGrid1->setCurrentIndex(frm.DBGrid1->model()->index(1, 0));
        currentCode = frm.DbeQuery1().FieldByName("CODE").AsString();
        frm.btnOk->click();
        return frm.result();
    });
    std::string code;
    ASSERT_TRUE(frm.GetPayor(Dictionary(), "DATA", code));
    std::vector<std::string> expected = payerIds;
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    EXPECT_NE(std::find(payerIds.begin(), payerIds.end(), code), payerIds.end());
    EXPECT_NE(code, currentCode);
}

// Every lookup shows its longest texts whole, with its columns within the dialog.
TEST_F(DemoLookupTest, ColumnsAreAsWideAsTheirTextsWithinTheDialog)
{
    TfrmInsSrch payers;
    TfrmPatientSrch patients;
    const std::pair<TSearchDialog *, std::function<bool(std::string &)>> lookups[] = {
        {&payers, [&](std::string &code) { return payers.GetPayor(Dictionary(), "DATA", code); }},
        {&patients, [&](std::string &code) { return patients.GetPatient(Dictionary(), "DATA", code); }},
    };
    for (const auto &[dialog, run] : lookups) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        TDBGrid &grid = *dialog->DBGrid1;
        SetModalShower([&](QDialog &d) {
            d.show();
            QCoreApplication::processEvents();
            const QFontMetrics metrics(grid.font());
            int total = 0;
            for (int column = 0; column < grid.model()->columnCount(); ++column) {
                int widest = 0;
                for (int row = 0; row < grid.RowCount(); ++row)
                    widest = std::max(widest, metrics.horizontalAdvance(grid.CellText(row, column)));
                EXPECT_GE(grid.columnWidth(column), widest) << "column " << column;
                total += grid.columnWidth(column);
            }
            EXPECT_LE(total, grid.viewport()->width());
            d.hide();
            return int(QDialog::Rejected);
        });
        std::string code;
        run(code);
    }
}

TEST_F(DemoLookupTest, TypingSMMovesToTheFirstNameNotLessThanSM)
{
    auto names = Column("Select LASTNAME From PATIENT", "LASTNAME");
    std::sort(names.begin(), names.end());
    const auto first = std::lower_bound(names.begin(), names.end(), std::string("SM"));
    ASSERT_NE(first, names.end());
    std::string landed, before;
    TfrmPatientSrch frm;
    SetModalShower([&](QDialog &) {
        frm.edtSearchFor->setText("SM");
        landed = frm.DbeQuery1().FieldByName("LASTNAME").AsString();
        const int row = frm.DBGrid1->CurrentRow();
        before = row > 0 ? frm.DBGrid1->CellText(row - 1, 1).toStdString() : "";
        frm.btnOk->click();
        return frm.result();
    });
    std::string code;
    ASSERT_TRUE(frm.GetPatient(Dictionary(), "DATA", code));
    EXPECT_EQ(landed, *first);
    EXPECT_LT(before, "SM");
    EXPECT_FALSE(code.empty());
}

} // namespace
