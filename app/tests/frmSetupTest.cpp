#include "frmSetupfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <gmock/gmock.h>

#include "IniFile.h"
#include "SetupEnvelope.h"
#include "SetupFixture.h"
#include "SetupSecret.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

const char *const kRegistrySection = "Software\\Corvasta Computer Solutions\\PellworthEMC";

void Choose(TfrmSetup &frm, const QString &clearinghouse)
{
    const int i = frm.cbCHReceiver->findText(clearinghouse);
    ASSERT_GE(i, 0);
    frm.cbCHReceiver->setCurrentIndex(i);
    emit frm.cbCHReceiver->activated(i);
}

void Type(QLineEdit *edit, const char *text)
{
    edit->setText(text);
}

// Key by key, as the operator types (the edit's own signals follow).
void TypeKeys(QLineEdit *edit, const std::string &text)
{
    for (char c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &press);
    }
}

std::vector<std::string> Idents(const std::string &file)
{
    std::vector<std::string> idents;
    TIniFile(file).ReadSection("frmSetup", idents);
    std::sort(idents.begin(), idents.end());
    return idents;
}

// The file holds exactly these keys of section frmSetup with these values.
void ExpectKeys(const std::string &file, const Keys &expected)
{
    std::vector<std::string> names;
    TIniFile ini(file);
    for (const auto &[key, value] : expected) {
        names.push_back(key);
        EXPECT_EQ(ini.ReadString("frmSetup", key, "<missing>"), value) << file << " " << key;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Idents(file), names) << file;
}

class FixtureRow : public IOldSetupSource {
public:
    explicit FixtureRow(std::optional<KVSetupRow> row) : row_(std::move(row)) {}
    std::optional<KVSetupRow> ReadOldSetup() override
    {
        ++reads;
        return row_;
    }
    int reads = 0;

private:
    std::optional<KVSetupRow> row_;
};

using TfrmSetupTest = SetupFixture;

TEST_F(TfrmSetupTest, SettingsRoundTripThroughBothFilesAndTheRegistry)
{
    {
        TfrmSetup frm;
        frm.FirstLoad();
        Choose(frm, "CAREVU");
        Type(frm.edtUSERID, "ACME01");
        Type(frm.edtPassword, "Pa55-word!");
        frm.cbMode->setCurrentIndex(1);
        frm.chkSuperProvider->setChecked(true);
        frm.chkAmbulance->setChecked(true);
        Type(frm.edtISA06, "ACME01");
        Type(frm.edtISA08, "CAREVU");
        Type(frm.edtGS02, "ACME01S");
        Type(frm.edtGS03, "CAREVU");
        Type(frm.edtEDItaxonomyPayers, ";12345;");
        frm.chkMedicare->setChecked(false);
        frm.chkChampus->setChecked(true);
        frm.CheckBox1->setChecked(false);
        frm.CheckBox2->setChecked(true);
        frm.Button1->click();
    }

    ExpectKeys(SetupFile("TALMAVERI.INI"), {{"cbCHReceiver", "0"}});
    const std::string carevu = SetupFile("CAREVU.INI");
    const std::string slot = SetupSecretSlot("edtPassword", false);
    const std::string sealed = TIniFile(carevu).ReadString("frmSetup", slot, "");
    EXPECT_TRUE(IsSealedSetupSecret(sealed)) << sealed;
    ExpectKeys(carevu, {{"edtUSERID", "ACME01"},
                        {slot, sealed},
                        {"cbMode", "1"},
                        {"chkSuperProvider", "1"},
                        {"edtGS02", "ACME01S"},
                        {"edtGS03", "CAREVU"},
                        {"edtISA06", "ACME01"},
                        {"edtISA08", "CAREVU"},
                        {"cbISA07", "0"},
                        {"chkAmbulance", "1"},
                        {"edtEDItaxonomyPayers", ";12345;"}});
    TIniFile registry(RegistryFile());
    EXPECT_EQ(registry.ReadString(kRegistrySection, "ARCHIVEAFTERPRINT", ""), "0");
    EXPECT_EQ(registry.ReadString(kRegistrySection, "PRINTDIRECT", ""), "1");

    Clearinghouse.clear();
    TfrmSetup again;
    again.FirstLoad();
    EXPECT_EQ(again.CHReceiver(), "CAREVU");
    EXPECT_EQ(Clearinghouse, "CAREVU");
    EXPECT_EQ(again.USERID(), "ACME01");
    EXPECT_EQ(again.Password(), "Pa55-word!");
    EXPECT_EQ(again.Mode(), "PROD");
    EXPECT_TRUE(again.SuperProvider());
    EXPECT_TRUE(again.Ambulance());
    EXPECT_EQ(again.ISA06(), "ACME01");
    EXPECT_EQ(again.ISA07(), "ZZ");
    EXPECT_EQ(again.ISA08(), "CAREVU");
    EXPECT_EQ(again.GS02(), "ACME01S");
    EXPECT_EQ(again.GS03(), "CAREVU");
    EXPECT_EQ(again.EDItaxonomyPayers(), ";12345;");
    EXPECT_FALSE(again.CheckBox1->isChecked());
    EXPECT_TRUE(again.CheckBox2->isChecked());
    // The payer-type boxes live for one run only.
    EXPECT_TRUE(again.Medicare());
    EXPECT_TRUE(again.Medicaid());
    EXPECT_TRUE(again.BlueCross());
    EXPECT_FALSE(again.Champus());
}

TEST_F(TfrmSetupTest, OnAFirstRunTheClearinghouseShownIsTheOneInForce)
{
    TfrmSetup frm;
    frm.FirstLoad();
    EXPECT_EQ(Clearinghouse, "CAREVU");
    frm.Button1->click();
    EXPECT_EQ(Clearinghouse, "CAREVU");
    EXPECT_EQ(TIniFile(SetupFile("TALMAVERI.INI")).ReadString("frmSetup", "cbCHReceiver", ""), "0");
}

TEST_F(TfrmSetupTest, ChoosingTheClearinghouseShownAgainKeepsWhatWasTyped)
{
    for (const char *shown : {"CAREVU", "AVAILITY"}) {
        SCOPED_TRACE(shown);
        TfrmSetup frm;
        frm.FirstLoad();
        if (Clearinghouse != shown)
            Choose(frm, shown);
        Type(frm.edtUSERID, "ACME01");
        Type(frm.edtPassword, "secret");
        Type(frm.edtISA06, "TYPED06");

        Choose(frm, shown);

        EXPECT_EQ(frm.USERID(), "ACME01");
        EXPECT_EQ(frm.Password(), "secret");
        EXPECT_EQ(frm.ISA06(), "TYPED06");
    }
}

TEST_F(TfrmSetupTest, EachClearinghouseKeepsItsOwnFile)
{
    TfrmSetup frm;
    frm.FirstLoad();
    Choose(frm, "AVAILITY");
    Type(frm.edtUSERID, "AVUSER");
    frm.cbMode->setCurrentIndex(1);
    frm.Button1->click();
    Choose(frm, "GENERIC");
    Type(frm.edtUSERID, "GENUSER");
    frm.cbMode->setCurrentIndex(0);
    frm.Button1->click();

    Choose(frm, "AVAILITY");
    EXPECT_EQ(frm.USERID(), "AVUSER");
    EXPECT_EQ(frm.Mode(), "PROD");
    EXPECT_EQ(TIniFile(SetupFile("TALMAVERI.INI")).ReadString("frmSetup", "cbCHReceiver", ""), "2");
    EXPECT_EQ(TIniFile(SetupFile("GENERIC.INI")).ReadString("frmSetup", "edtUSERID", ""), "GENUSER");
}

// The clearinghouse change: its own file is loaded (or the login emptied),
// then the envelope identifiers are set over whatever was loaded.
struct ChangeCase {
    const char *choice;
    bool hasFile;
    TEnvelopeIds ids;
    const char *user;
};

void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.choice << (c.hasFile ? " with file" : " without file"); }

class ClearinghouseChangeTest : public SetupFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ClearinghouseChangeTest, SetsTheEnvelopeIdentifiers)
{
    const ChangeCase &c = GetParam();
    if (c.hasFile) {
        std::filesystem::create_directories(SetupFile(""));
        TIniFile ini(SetupFile(std::string(c.choice) + ".INI"));
        for (const auto &[key, value] : Keys{{"edtUSERID", "ACME01"},
                                             {"edtISA06", "OLD06"},
                                             {"edtISA08", "OLD08"},
                                             {"edtGS02", "OLDGS02"},
                                             {"edtGS03", "OLDGS03"},
                                             {"cbISA07", std::string(c.choice) == "AVAILITY" ? "0" : "1"},
                                             {"cbMode", "1"}})
            ini.WriteString("frmSetup", key, value);
    }
    TfrmSetup frm;
    frm.FirstLoad();
    // Coming from another clearinghouse, so that the choice is a change.
    Choose(frm, std::string(c.choice) == "GENERIC" ? "AVAILITY" : "GENERIC");
    Type(frm.edtUSERID, "TYPED");
    Type(frm.edtPassword, "secret");
    frm.cbMode->setCurrentIndex(1);
    frm.chkAmbulance->setChecked(true);
    Type(frm.edtEDItaxonomyPayers, ";777;");

    Choose(frm, c.choice);

    EXPECT_EQ(Clearinghouse, c.choice);
    EXPECT_EQ(frm.ISA06(), c.ids.ISA06);
    EXPECT_EQ(frm.ISA08(), c.ids.ISA08);
    EXPECT_EQ(frm.GS02(), c.ids.GS02);
    EXPECT_EQ(frm.GS03(), c.ids.GS03);
    EXPECT_EQ(frm.ISA07(), c.ids.ISA07);
    EXPECT_EQ(frm.USERID(), c.user);
    EXPECT_EQ(frm.Mode(), "PROD");
    if (!c.hasFile) {
        // Only the login goes; the other fields keep what they hold.
        EXPECT_EQ(frm.Password(), "");
        EXPECT_TRUE(frm.Ambulance());
        EXPECT_EQ(frm.EDItaxonomyPayers(), ";777;");
    }
}

const ChangeCase kChangeCases[] = {
    {"AVAILITY", true, {AvailityISA06, "030240928", AvailityGS02, "030240928", "01"}, "ACME01"},
    {"AVAILITY", false, {AvailityISA06, "030240928", AvailityGS02, "030240928", "01"}, ""},
    {"CAREVU", true, {"ACME01", "CAREVU", "ACME01", "CAREVU", "ZZ"}, "ACME01"},
    {"CAREVU", false, {"", "CAREVU", "", "CAREVU", "ZZ"}, ""},
    {"GENERIC", true, {"ACME01", "GENERIC", "ACME01", "GENERIC", "ZZ"}, "ACME01"},
    {"GENERIC", false, {"", "GENERIC", "", "GENERIC", "ZZ"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClearinghouseChangeTest, ::testing::ValuesIn(kChangeCases),
                         [](const auto &info) {
                             return std::string(info.param.choice) + (info.param.hasFile ? "WithFile" : "WithoutFile");
                         });

TEST(SetupEnvelope, AvailitySenderIdsAreAVAndEightDigits)
{
    for (const std::string id : {AvailityISA06, AvailityGS02}) {
        ASSERT_EQ(id.size(), 10u) << id;
        EXPECT_EQ(id.substr(0, 2), "AV");
        EXPECT_TRUE(std::all_of(id.begin() + 2, id.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) << id;
    }
}

TEST_F(TfrmSetupTest, FirstRunMigratesTheOldSettingsTableWithoutTheDialog)
{
    KVSetupRow row;
    row.MEDICARE = false;
    row.MEDICAID = true;
    row.BLUECROSS = false;
    row.CHAMPUS = true;
    row.SuperProvider = true;
    row.USERID = "OLDUSR";
    row.PASSWORD = "kv$ecret9";
    row.TESTPROD = "PROD";
    FixtureRow source(row);
    TfrmSetup frm;
    frm.SetOldSetupSource(&source);

    frm.FirstLoad();

    EXPECT_EQ(source.reads, 1);
    EXPECT_FALSE(frm.isVisible());
    ExpectKeys(SetupFile("TALMAVERI.INI"), {{"cbCHReceiver", "0"}});
    const std::string carevu = SetupFile("CAREVU.INI");
    const std::string slot = SetupSecretSlot("edtPassword", false);
    const std::string sealed = TIniFile(carevu).ReadString("frmSetup", slot, "");
    EXPECT_EQ(OpenSetupSecret(sealed), "kv$ecret9");
    ExpectKeys(carevu, {{"edtUSERID", "OLDUSR"},
                        {slot, sealed},
                        {"cbMode", "1"},
                        {"chkSuperProvider", "1"},
                        {"edtGS02", "OLDUSR"},
                        {"edtGS03", "CAREVU"},
                        {"edtISA06", "OLDUSR"},
                        {"edtISA08", "CAREVU"},
                        {"cbISA07", "0"},
                        {"chkAmbulance", "0"},
                        {"edtEDItaxonomyPayers", ";86916;26374;"}});
    EXPECT_EQ(Bytes(carevu).find("kv$ecret9"), std::string::npos);
    EXPECT_FALSE(frm.Medicare());
    EXPECT_TRUE(frm.Medicaid());
    EXPECT_FALSE(frm.BlueCross());
    EXPECT_TRUE(frm.Champus());
    EXPECT_EQ(Clearinghouse, "CAREVU");

    // Once the files exist the old table is not read again.
    TfrmSetup next;
    next.SetOldSetupSource(&source);
    next.FirstLoad();
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(next.Password(), "kv$ecret9");
    EXPECT_TRUE(next.Medicare());
}

TEST_F(TfrmSetupTest, OldModeIsProductionOnlyForExactlyPROD)
{
    for (const auto &[testprod, mode] : std::vector<std::pair<std::string, std::string>>{
             {"PROD", "PROD"}, {"TEST", "TEST"}, {"prod", "TEST"}, {"", "TEST"}}) {
        std::filesystem::remove_all(SetupFile(""));
        KVSetupRow row;
        row.TESTPROD = testprod;
        FixtureRow source(row);
        TfrmSetup frm;
        frm.SetOldSetupSource(&source);
        frm.FirstLoad();
        EXPECT_EQ(frm.Mode(), mode) << testprod;
    }
}

TEST_F(TfrmSetupTest, WithoutAnOldTableTheFirstRunOnlyMakesTheSetupFolder)
{
    FixtureRow source(std::nullopt);
    TfrmSetup frm;
    frm.SetOldSetupSource(&source);
    Type(frm.edtUSERID, "KEEP");

    frm.FirstLoad();

    EXPECT_TRUE(std::filesystem::is_directory(SetupFile("")));
    EXPECT_TRUE(std::filesystem::is_empty(SetupFile("")));
    EXPECT_EQ(frm.USERID(), "KEEP");
    EXPECT_EQ(frm.EDItaxonomyPayers(), ";86916;26374;");
}

TEST_F(TfrmSetupTest, SetupFolderAndFilesAreFoundWhateverTheirCase)
{
    std::filesystem::create_directories(EMCFolder + "setup");
    TIniFile(EMCFolder + "setup/talmaveri.ini").WriteString("frmSetup", "cbCHReceiver", "2");
    TIniFile(EMCFolder + "setup/Generic.ini").WriteString("frmSetup", "edtUSERID", "LOWER");

    TfrmSetup frm;
    frm.FirstLoad();

    EXPECT_EQ(frm.CHReceiver(), "GENERIC");
    EXPECT_EQ(frm.USERID(), "LOWER");
}

TEST_F(TfrmSetupTest, NothingIsSavedBeforeTheFirstLoad)
{
    WriteRegBool("PellworthEMC", "ARCHIVEAFTERPRINT", false);
    std::filesystem::create_directories(SetupFile(""));
    TIniFile(SetupFile("TALMAVERI.INI")).WriteString("frmSetup", "cbCHReceiver", "1");
    TIniFile(SetupFile("AVAILITY.INI")).WriteString("frmSetup", "edtUSERID", "STORED");
    const std::string folder = EMCFolder;

    // The working folder is not known yet: Save must not write anything.
    EMCFolder.clear();
    TfrmSetup frm;
    frm.Button1->click();
    EXPECT_FALSE(frm.Loaded());
    EMCFolder = folder;
    EXPECT_EQ(Idents(SetupFile("TALMAVERI.INI")), std::vector<std::string>{"cbCHReceiver"});
    EXPECT_EQ(TIniFile(RegistryFile()).ReadString(kRegistrySection, "ARCHIVEAFTERPRINT", ""), "0");

    // Showing the dialog loads the stored values, registry included, so a Save keeps them.
    frm.show();
    EXPECT_TRUE(frm.Loaded());
    EXPECT_EQ(frm.USERID(), "STORED");
    EXPECT_FALSE(frm.CheckBox1->isChecked());
    frm.Button1->click();
    EXPECT_EQ(TIniFile(RegistryFile()).ReadString(kRegistrySection, "ARCHIVEAFTERPRINT", ""), "0");
    EXPECT_EQ(TIniFile(SetupFile("AVAILITY.INI")).ReadString("frmSetup", "edtUSERID", ""), "STORED");
}

TEST_F(TfrmSetupTest, ANewCareVuLoginsSenderIdsFollowTheUserIdAsTypedUnlessChanged)
{
    TfrmSetup frm;
    frm.FirstLoad();
    Choose(frm, "AVAILITY");
    Choose(frm, "CAREVU"); // no stored login: the IDs start empty
    ASSERT_EQ(frm.ISA06(), "");

    TypeKeys(frm.edtUSERID, "ACME01");
    EXPECT_EQ(frm.ISA06(), "ACME01");
    EXPECT_EQ(frm.GS02(), "ACME01");

    // The operator's own ISA06 stays; GS02 still follows.
    Type(frm.edtISA06, "OWN06");
    TypeKeys(frm.edtUSERID, "X");
    EXPECT_EQ(frm.ISA06(), "OWN06");
    EXPECT_EQ(frm.GS02(), "ACME01X");

    // AVAILITY's IDs are its own whatever the user ID.
    Choose(frm, "AVAILITY");
    TypeKeys(frm.edtUSERID, "Z");
    EXPECT_EQ(frm.ISA06(), AvailityISA06);
}

// A new practice starts on CAREVU: the first Send must find every envelope
// ID it comes with, not only the ones that follow the user ID.
TEST_F(TfrmSetupTest, ANewPracticeHoldsEveryEnvelopeIdOfThePreselectedClearinghouse)
{
    TfrmSetup frm;
    frm.FirstLoad();
    ASSERT_EQ(frm.CHReceiver(), "CAREVU");
    EXPECT_EQ(frm.ISA08(), "CAREVU");
    EXPECT_EQ(frm.GS03(), "CAREVU");
    EXPECT_EQ(frm.ISA07(), "ZZ");

    TypeKeys(frm.edtUSERID, "ACME01");
    frm.Button1->click();

    TIniFile ini(SetupFile("CAREVU.INI"));
    EXPECT_EQ(ini.ReadString("frmSetup", "edtISA06", ""), "ACME01");
    EXPECT_EQ(ini.ReadString("frmSetup", "edtGS02", ""), "ACME01");
    EXPECT_EQ(ini.ReadString("frmSetup", "edtISA08", ""), "CAREVU");
    EXPECT_EQ(ini.ReadString("frmSetup", "edtGS03", ""), "CAREVU");
    EXPECT_EQ(ini.ReadString("frmSetup", "cbISA07", ""), "0");
}

// Settings saved with the receiver IDs empty get them as the user ID is
// typed, as choosing the clearinghouse would give them; one the operator
// entered stays.
TEST_F(TfrmSetupTest, EmptyReceiverIdsAreFilledAsTheUserIdIsTyped)
{
    std::filesystem::create_directories(SetupFile(""));
    TIniFile(SetupFile("TALMAVERI.INI")).WriteString("frmSetup", "cbCHReceiver", "0");
    TIniFile carevu(SetupFile("CAREVU.INI"));
    carevu.WriteString("frmSetup", "edtUSERID", "ACME0");
    carevu.WriteString("frmSetup", "edtISA06", "ACME0");
    carevu.WriteString("frmSetup", "edtGS03", "OWN03");
    TfrmSetup frm;
    frm.FirstLoad();
    ASSERT_EQ(frm.ISA08(), "");

    TypeKeys(frm.edtUSERID, "1");

    EXPECT_EQ(frm.ISA08(), "CAREVU");
    EXPECT_EQ(frm.GS03(), "OWN03");
    EXPECT_EQ(frm.GS02(), "ACME01");
}

TEST_F(TfrmSetupTest, CancelDropsEveryEdit)
{
    TfrmSetup frm;
    frm.FirstLoad();
    Choose(frm, "CAREVU");
    Type(frm.edtUSERID, "SAVED");
    frm.CheckBox1->setChecked(false);
    frm.Button1->click();

    Type(frm.edtUSERID, "TYPED");
    frm.edtEDItaxonomyPayers->clear();
    frm.CheckBox1->setChecked(true);
    frm.Button2->click();

    EXPECT_EQ(frm.USERID(), "SAVED");
    EXPECT_EQ(frm.EDItaxonomyPayers(), ";86916;26374;");
    EXPECT_FALSE(frm.CheckBox1->isChecked());

    // Escape cancels the same way.
    frm.show();
    Type(frm.edtUSERID, "TYPED");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&frm, &escape);
    EXPECT_EQ(frm.USERID(), "SAVED");
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(TfrmSetupTest, CancelWithAnEmptyStoredTaxonomyListGivesTheDefaultList)
{
    TfrmSetup frm;
    frm.FirstLoad();
    Type(frm.edtEDItaxonomyPayers, ";555;");
    frm.Button1->click();
    Type(frm.edtEDItaxonomyPayers, "");
    frm.Button1->click();

    Type(frm.edtEDItaxonomyPayers, ";999;");
    frm.Button2->click();
    EXPECT_EQ(frm.EDItaxonomyPayers(), ";86916;26374;");
}

TEST_F(TfrmSetupTest, AddDBAndTheConnectionTypeComeFromOutside)
{
    int added = 0;
    TfrmSetup frm;
    frm.AddPractice = [&] { ++added; };
    frm.ConnectionType = [] { return std::string("Local"); };
    frm.show();
    frm.Button4->click();
    EXPECT_EQ(added, 1);
    EXPECT_EQ(frm.lblConnection->text(), "Connection Type: Local");
    EXPECT_EQ(frm.windowTitle(), "Setup");
}

// A first run that saves this password for CAREVU.
void SavePassword(TfrmSetup &frm, const char *password)
{
    frm.FirstLoad();
    Type(frm.edtPassword, password);
    frm.Button1->click();
}

const auto kOwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
const auto kGroupShared = kOwnerOnly | std::filesystem::perms::group_read | std::filesystem::perms::group_write;

TEST_F(TfrmSetupTest, PasswordIsStoredSealedInFilesOfThePracticeGroupOnlyWithTheKeyTheUsersAlone)
{
    TfrmSetup frm;
    const mode_t old = umask(077);
    SavePassword(frm, "Clear-Text7");
    umask(old);

    for (const std::string name : {"TALMAVERI.INI", "CAREVU.INI"}) {
        EXPECT_EQ(Bytes(SetupFile(name)).find("Clear-Text7"), std::string::npos) << name;
        EXPECT_EQ(Mode(SetupFile(name)), kGroupShared);
    }
    EXPECT_EQ(Mode(SetupFile("")), kGroupShared | std::filesystem::perms::group_exec | std::filesystem::perms::owner_exec);
    EXPECT_EQ(Mode(SetupKeyFile()), kOwnerOnly);
    EXPECT_EQ(frm.edtPassword->echoMode(), QLineEdit::Password);
    for (QLabel *label : frm.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains("Clear-Text7"));
}

TEST_F(TfrmSetupTest, PlainPasswordOfAnOlderFileIsReadOnceAndWrittenBackSealed)
{
    std::filesystem::create_directories(SetupFile(""));
    {
        std::ofstream(SetupFile("TALMAVERI.INI")) << "[frmSetup]\ncbCHReceiver=1\n";
        std::ofstream(SetupFile("AVAILITY.INI")) << "[frmSetup]\nedtUSERID=AVUSER\nedtPassword=OldPlain1\n";
    }
    std::filesystem::permissions(SetupFile("AVAILITY.INI"), std::filesystem::perms(0644));

    TfrmSetup frm;
    frm.FirstLoad();

    EXPECT_EQ(frm.Password(), "OldPlain1");
    const std::string bytes = Bytes(SetupFile("AVAILITY.INI"));
    EXPECT_EQ(bytes.find("OldPlain1"), std::string::npos) << bytes;
    EXPECT_EQ(Mode(SetupFile("AVAILITY.INI")), kGroupShared);
    EXPECT_EQ(TIniFile(SetupFile("AVAILITY.INI")).ReadString("frmSetup", "edtUSERID", ""), "AVUSER");

    TfrmSetup again;
    again.FirstLoad();
    EXPECT_EQ(again.Password(), "OldPlain1");
}

TEST_F(TfrmSetupTest, PasswordThatNoLongerOpensIsAskedForAndNotOverwritten)
{
    {
        TfrmSetup frm;
        SavePassword(frm, "Pa55-word!");
    }
    const std::string slot = SetupSecretSlot("edtPassword", false);
    const std::string sealed = TIniFile(SetupFile("CAREVU.INI")).ReadString("frmSetup", slot, "");
    ASSERT_TRUE(IsSealedSetupSecret(sealed));
    // Another user of the shared practice folder: another key.
    const std::string ownKey = Bytes(SetupKeyFile());
    std::filesystem::remove(SetupKeyFile());

    {
        TfrmSetup frm;
        frm.FirstLoad();
        EXPECT_EQ(frm.Password(), "");
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, "warning");
        EXPECT_THAT(prompter.shown[0].text, ::testing::HasSubstr("Please enter the password again"));
        Type(frm.edtUSERID, "ACME02");
        frm.Button1->click();
        frm.Button2->click(); // Cancel reloads: no second warning
        EXPECT_EQ(prompter.shown.size(), 1u);
    }
    EXPECT_EQ(TIniFile(SetupFile("CAREVU.INI")).ReadString("frmSetup", slot, ""), sealed);
    EXPECT_EQ(TIniFile(SetupFile("CAREVU.INI")).ReadString("frmSetup", "edtUSERID", ""), "ACME02");

    // The owner of the key still has the password.
    std::ofstream(SetupKeyFile(), std::ios::binary | std::ios::trunc) << ownKey;
    {
        TfrmSetup frm;
        frm.FirstLoad();
        EXPECT_EQ(frm.Password(), "Pa55-word!");
    }

    // A password the other user types is theirs; the first user's stays.
    std::filesystem::remove(SetupKeyFile());
    {
        TfrmSetup frm;
        frm.FirstLoad();
        Type(frm.edtPassword, "N3w-word");
        frm.Button1->click();
        TfrmSetup again;
        again.FirstLoad();
        EXPECT_EQ(again.Password(), "N3w-word");
    }
    std::ofstream(SetupKeyFile(), std::ios::binary | std::ios::trunc) << ownKey;
    TfrmSetup first;
    first.FirstLoad();
    EXPECT_EQ(first.Password(), "Pa55-word!");
}

} // namespace

namespace {

TEST_F(TfrmSetupTest, SaveFailureIsReportedAndTheDialogStaysOpen)
{
    TfrmSetup frm;
    frm.show();
    std::filesystem::remove_all(SetupFile(""));
    std::ofstream(EMCFolder + "Setup") << "not a folder";

    frm.Button1->click();

    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "error");
    EXPECT_EQ(prompter.shown[0].text.rfind("The settings could not be saved: ", 0), 0u) << prompter.shown[0].text;
    EXPECT_THAT(prompter.shown[0].text, ::testing::HasSubstr(EMCFolder + "Setup"));
    EXPECT_THAT(prompter.shown[0].text,
                ::testing::EndsWith(". Make sure this user may write to the practice folder's EMC/Setup/, then press "
                                    "Save again."));
    EXPECT_TRUE(frm.isVisible());
    EXPECT_TRUE(frm.Button1->isEnabled());
}

// A key that cannot be used: the password is not stored, and the message says
// which file, why, and what then.
TEST_F(TfrmSetupTest, PasswordThatCannotBeSealedNamesTheKeyFileAndWhatToDo)
{
    TfrmSetup frm;
    frm.FirstLoad();
    std::filesystem::create_directories(SetupKeyFile()); // a folder where the key file belongs
    Type(frm.edtUSERID, "ACME01");
    Type(frm.edtPassword, "secret");

    frm.Button1->click();

    ASSERT_FALSE(prompter.shown.empty());
    const std::string &text = prompter.shown[0].text;
    EXPECT_EQ(text.rfind("The password could not be stored: the key file " + SetupKeyFile(), 0), 0u) << text;
    EXPECT_THAT(text, ::testing::EndsWith(". Have the configuration folder and its key file checked, then type the "
                                          "password again and press Save."));
    // No password of any user's is stored.
    std::vector<std::string> keys;
    TIniFile(SetupFile("CAREVU.INI")).ReadSection("frmSetup", keys);
    for (const auto &key : keys)
        EXPECT_NE(key.rfind("edtPassword", 0), 0u) << key;
}

} // namespace
