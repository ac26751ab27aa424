#include "frmPracticeInfoFrm.h"

#include <QLineEdit>
#include <QPushButton>

#include "ModalShow.h"
#include "AppFixture.h"

namespace {

class TfrmPracticeInfoTest : public AppTest {
protected:
    void TearDown() override { SetModalShower({}); }

    // Shows the dialog through `drive`, which plays the operator.
    void Run(const std::function<void(TfrmPracticeInfo &)> &drive, const std::string &initialFolder)
    {
        SetModalShower([&](QDialog &d) {
            auto &dialog = static_cast<TfrmPracticeInfo &>(d);
            EXPECT_EQ(dialog.Edit1->text(), "");
            EXPECT_EQ(dialog.Edit2->text().toStdString(), initialFolder);
            drive(dialog);
            return d.result();
        });
        frm.GetNewPractice(name, initialFolder, path);
    }

    TfrmPracticeInfo frm;
    std::string name = "old", path = "old";
};

TEST_F(TfrmPracticeInfoTest, AcceptsAFolderWithOnlyTheDictionaryAndKeepsItAsTyped)
{
    Touch(root + "Pract1/pellworth.NDD");
    Run(
        [&](TfrmPracticeInfo &d) {
            d.Edit1->setText("Family Practice");
            d.Edit2->setText(QString::fromStdString(root + "Pract1"));
            d.Button1->click();
        },
        root);
    EXPECT_EQ(name, "Family Practice");
    EXPECT_EQ(path, root + "Pract1");
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(TfrmPracticeInfoTest, RefusesAFolderWithoutADatabaseAndStaysOpen)
{
    std::filesystem::create_directories(root + "empty");
    Run(
        [&](TfrmPracticeInfo &d) {
            d.Edit1->setText("Nothing");
            d.Edit2->setText(QString::fromStdString(root + "empty"));
            d.Button1->click();
            EXPECT_EQ(d.result(), QDialog::Rejected);
            EXPECT_EQ(prompter.texts(),
                      (std::vector<std::string>{"The directory or practice information does not exists. No practice "
                                                "database (PELLWORTH.NDD, DATA01.NDT or DATA01.DBF) was found in " +
                                                root + "empty. Choose the folder that holds the practice's "
                                                       "database."}));
            d.Button2->click();
        },
        "");
    EXPECT_EQ(name, "");
    EXPECT_EQ(path, "");
}

TEST_F(TfrmPracticeInfoTest, CancelGivesTwoEmptyTexts)
{
    Touch(root + "p/DATA01.DBF");
    Run(
        [&](TfrmPracticeInfo &d) {
            d.Edit1->setText("Typed");
            d.Edit2->setText(QString::fromStdString(root + "p"));
            d.Button2->click();
        },
        root + "p");
    EXPECT_EQ(name, "");
    EXPECT_EQ(path, "");
}

TEST_F(TfrmPracticeInfoTest, SearchPutsTheFolderOfThePickedFile)
{
    frm.OpenDialog1 = [](QWidget *, const QString &) { return QStringList{"/data/pract2/PellWorth.ndd", "/x/y"}; };
    frm.Button3Click();
    EXPECT_EQ(frm.Edit2->text(), "/data/pract2/");
    frm.OpenDialog1 = [](QWidget *, const QString &) { return QStringList{}; };
    frm.Button3Click();
    EXPECT_EQ(frm.Edit2->text(), "/data/pract2/");
}

} // namespace
