#include <QLabel>
#include <QLineEdit>
#include <gmock/gmock.h>
#include <QPushButton>

#include "DBGrid.h"
#include "ShellFixture.h"

namespace {

class TfrmSelectPracticeTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        std::filesystem::create_directories(DataFolderOfUser());
        tables.MakeDBList(DataFolderOfUser());
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < frmSelectPractice->DBGrid1->RowCount(); ++row)
            rows.push_back(frmSelectPractice->DBGrid1->CellText(row, 0).toStdString() + "|" +
                           frmSelectPractice->DBGrid1->CellText(row, 1).toStdString());
        return rows;
    }

    void Choose(bool autoPick)
    {
        frmSelectPractice->GetPractice(name, DataFolderOfUser(), path, autoPick);
    }

    static void SelectRow(int row)
    {
        frmSelectPractice->DBGrid1->setCurrentIndex(frmSelectPractice->DBGrid1->model()->index(row, 0));
    }

    std::string name = "old", path = "old";
};

TEST_F(TfrmSelectPracticeTest, OnePracticeIsTakenWithoutTheChooserAndGetsATrailingSeparator)
{
    ListPractice("Family Practice", "/srv/Pract1");
    Choose(true);
    EXPECT_TRUE(shownDialogs.empty());
    EXPECT_EQ(name, "Family Practice");
    EXPECT_EQ(path, "/srv/Pract1/");
}

TEST_F(TfrmSelectPracticeTest, OpenTakesTheCurrentRow)
{
    ListPractice("West", "/srv/west/");
    ListPractice("East", "/srv/east");
    plays["frmSelectPractice"] = [&](QDialog &) {
        EXPECT_EQ(Listed(), (std::vector<std::string>{"East|/srv/east", "West|/srv/west/"}));
        SelectRow(1);
        frmSelectPractice->Button1->click();
    };
    Choose(true);
    EXPECT_EQ(name, "West");
    EXPECT_EQ(path, "/srv/west/");
}

TEST_F(TfrmSelectPracticeTest, CancelChoosesNothing)
{
    ListPractice("West", "/srv/west/");
    ListPractice("East", "/srv/east/");
    plays["frmSelectPractice"] = [](QDialog &) { frmSelectPractice->Button2->click(); };
    Choose(true);
    EXPECT_EQ(name, "");
    EXPECT_EQ(path, "");
}

TEST_F(TfrmSelectPracticeTest, WithoutAutoPickTheChooserOnlyManagesTheList)
{
    ListPractice("West", "/srv/west/");
    plays["frmSelectPractice"] = [](QDialog &) {
        EXPECT_FALSE(frmSelectPractice->Button1->isEnabled());
        EXPECT_EQ(frmSelectPractice->Button2->text(), "&Close");
        frmSelectPractice->Button2->click();
    };
    Choose(false);
    EXPECT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(path, "");

    ListPractice("East", "/srv/east/");
    plays["frmSelectPractice"] = [](QDialog &) {
        EXPECT_TRUE(frmSelectPractice->Button1->isEnabled());
        EXPECT_EQ(frmSelectPractice->Button2->text(), "&Cancel");
        frmSelectPractice->Button1->click();
    };
    Choose(true);
    EXPECT_EQ(path, "/srv/east/");
}

TEST_F(TfrmSelectPracticeTest, NewAddsTheAcceptedPracticeAndTheChooserStaysOpen)
{
    MakePracticeDatabase(temp / "North");
    plays["frmPracticeInfo"] = [&](QDialog &) {
        EXPECT_EQ(frmPracticeInfo->Edit2->text().toStdString(), DataFolderOfUser());
        frmPracticeInfo->Edit1->setText("North Clinic");
        frmPracticeInfo->Edit2->setText(QString::fromStdString(temp / "North"));
        frmPracticeInfo->Button1->click();
    };
    plays["frmSelectPractice"] = [&](QDialog &d) {
        // A first start: the empty list says how a practice is added.
        EXPECT_FALSE(frmSelectPractice->lblEmptyList->isHidden());
        EXPECT_THAT(frmSelectPractice->lblEmptyList->text().toStdString(),
                    ::testing::HasSubstr("Add one with New, choosing the folder that holds the practice's database."));
        frmSelectPractice->Button3->click();
        EXPECT_EQ(Listed(), (std::vector<std::string>{"North Clinic|" + temp / "North"}));
        EXPECT_TRUE(frmSelectPractice->lblEmptyList->isHidden());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        // A cancelled new practice adds nothing.
        plays["frmPracticeInfo"] = [](QDialog &) { frmPracticeInfo->Button2->click(); };
        frmSelectPractice->Button3->click();
        EXPECT_EQ(Listed().size(), 1u);
        frmSelectPractice->Button1->click();
    };
    Choose(true);
    EXPECT_EQ(name, "North Clinic");
    EXPECT_EQ(path, temp / "North/");
}

TEST_F(TfrmSelectPracticeTest, DeleteAsksFirstAndRemovesEveryEqualRow)
{
    ListPractice("East", "/srv/east/");
    ListPractice("East", "/srv/east/");
    ListPractice("West", "/srv/west/");
    plays["frmSelectPractice"] = [&](QDialog &) {
        SelectRow(0);
        prompter.answer(false);
        frmSelectPractice->Button5->click();
        EXPECT_EQ(Listed().size(), 3u);
        prompter.answer(true);
        frmSelectPractice->Button5->click();
        EXPECT_EQ(Listed(), (std::vector<std::string>{"West|/srv/west/"}));
        frmSelectPractice->Button2->click();
    };
    Choose(true);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].kind, "question");
    EXPECT_NE(prompter.shown[0].text.find("East"), std::string::npos);
}

} // namespace
