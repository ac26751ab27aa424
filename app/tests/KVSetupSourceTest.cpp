#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "AppFixture.h"
#include "DbeConnection.h"
#include "IniFile.h"
#include "KVSetupSource.h"
#include "ProgramTables.h"
#include "Shared.h"
#include "frmSetupfrm.h"

namespace {

class KVSetupSourceTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        practice = temp / "pract/";
        std::filesystem::create_directories(practice);
        PracticeFolder = practice;
        EMCFolder = practice + "EMC/";
        std::filesystem::create_directories(EMCFolder);
        CorVasta.SetConnectPath(practice);
    }
    void TearDown() override
    {
        PracticeFolder.clear();
        EMCFolder.clear();
        Clearinghouse.clear();
    }

    void Exec(const std::string &sql)
    {
        TDbeQuery query;
        query.SetDbeConnection(&CorVasta);
        query.SetSQL({sql});
        query.ExecSQL();
    }

    void MakeOldTable()
    {
        TDbeQuery create;
        create.SetDbeConnection(&CorVasta);
        create.SetSQL(qryMakeSetupSQL);
        create.ExecSQL();
    }

    std::string practice;
    TDbeConnection CorVasta, connRootpath;
    TProgramTables tables{CorVasta, connRootpath};
    TKVSetupSource source{tables.qryKvSetup_old};
};

TEST_F(KVSetupSourceTest, OldSettingsRowIsCarriedIntoTheIniFiles)
{
    MakeOldTable();
    Exec("Insert Into KVSETUP (ID, USERID, PASSWORD, TESTPROD, Medicare, Medicaid, BlueCross, Champus, SuperProvider) "
         "Values (2, 'OTHER', 'x', 'TEST', False, False, False, False, False)");
    Exec("Insert Into KVSETUP (ID, USERID, PASSWORD, TESTPROD, Medicare, Medicaid, BlueCross, Champus, SuperProvider) "
         "Values (1, 'OLDUSER', 'Old-Secret', 'PROD', False, True, False, True, True)");
    TfrmSetup frm;
    frm.SetOldSetupSource(&source);
    frm.FirstLoad();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(frm.edtUSERID->text(), "OLDUSER");
    EXPECT_EQ(frm.edtPassword->text(), "Old-Secret");
    EXPECT_EQ(frm.cbMode->currentText(), "PROD");
    EXPECT_FALSE(frm.chkMedicare->isChecked());
    EXPECT_TRUE(frm.chkMedicaid->isChecked());
    EXPECT_FALSE(frm.chkBlueCross->isChecked());
    EXPECT_TRUE(frm.chkChampus->isChecked());
    EXPECT_TRUE(frm.chkSuperProvider->isChecked());
    const std::string file = EMCFolder + "Setup/CAREVU.INI";
    EXPECT_EQ(TIniFile(file).ReadString("frmSetup", "edtUSERID", ""), "OLDUSER");
    EXPECT_EQ(TempFolder::ReadText(file).find("Old-Secret"), std::string::npos);
    EXPECT_FALSE(tables.qryKvSetup_old.Active());
}

TEST_F(KVSetupSourceTest, NoOldTableMeansNoMigration)
{
    EXPECT_FALSE(source.ReadOldSetup().has_value());
    TfrmSetup frm;
    frm.SetOldSetupSource(&source);
    frm.FirstLoad();
    EXPECT_FALSE(std::filesystem::exists(EMCFolder + "Setup/TALMAVERI.INI"));
}

TEST_F(KVSetupSourceTest, OldTableWithoutTheRowReadsAsEmptyValues)
{
    MakeOldTable();
    const std::optional<KVSetupRow> row = source.ReadOldSetup();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->USERID, "");
    EXPECT_EQ(row->TESTPROD, "");
    EXPECT_FALSE(row->MEDICARE);
}

// An old table that cannot be read is named with its reason and what to do
// instead; nothing is carried over.
TEST_F(KVSetupSourceTest, UnreadableOldTableSaysTheSettingsAreToBeEnteredInSetup)
{
    Exec("Create Table KVSETUP (ID Integer)");
    EXPECT_FALSE(source.ReadOldSetup().has_value());
    ASSERT_EQ(prompter.shown.size(), 1u);
    const std::string &text = prompter.shown[0].text;
    EXPECT_EQ(text.rfind("The old settings could not be read: ", 0), 0u) << text;
    const std::string next = ". They were not carried over: enter the login and mode in Setup and save.";
    ASSERT_GE(text.size(), next.size());
    EXPECT_EQ(text.substr(text.size() - next.size()), next) << text;
    EXPECT_EQ(text.find(".."), std::string::npos) << text;
}

} // namespace
