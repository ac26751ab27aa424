// The whole road on the demo practice, headless: the demo clearinghouse is
// started as the run script starts it, the demo setup points the practice
// at it, Send uploads and brings back the 999, Receive Only the 277CA, and
// the sent claims are marked billed.
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "BuildFixture.h"
#include "Clock.h"
#include "Convert277CA.h"
#include "Convert999.h"
#include "DateTime.h"
#include "DemoClearinghouse.h"
#include "IniFile.h"
#include "PostTransmit.h"
#include "ProgramTables.h"
#include "Registry.h"
#include "SendRoad.h"
#include "SendRoadFakes.h"
#include "SendRoadLinks.h"
#include "Shared.h"
#include "TempFolder.h"
#include "TestServer.h"
#include "TransferRoutines.h"
#include "frmSetupfrm.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::SizeIs;

namespace {

const char *const kDemoUser = "V73920";
const char *const kDemoPassword = "demo-only-8Qk2";
// KOWALSKI's claim carries a retired Medicare claim number as member ID.
const char *const kFaultyMember = "543219876A";

std::string ReadText(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FakeReport : IVerificationReport {
    bool Open() override { return true; }
    void SetModeCaption(const std::string &) override {}
    void Print() override {}
    void Preview() override {}
    void Close() override {}
};

// The demo clearinghouse as the run script starts it, with its own folders.
class DemoClearinghouseServer {
public:
    DemoClearinghouseServer()
    {
        setenv("DEMO_CH_USER", kDemoUser, 1);
        setenv("DEMO_CH_PASSWORD", kDemoPassword, 1);
        server = std::make_unique<TestServer>(DEMO_CLEARINGHOUSE_SCRIPT,
                                              std::vector<std::string>{"--root", folder / "served", "--key",
                                                                       folder / "host.key"});
        unsetenv("DEMO_CH_PASSWORD");
    }
    std::string Root() const { return folder / "served"; }

    TempFolder folder;
    std::unique_ptr<TestServer> server;
};

// Damages the claim file on its way to the server: the first claim's amount
// becomes unreadable, as a file broken after its build would arrive.
class DamagingTransfer : public IClearinghouseTransfer {
public:
    explicit DamagingTransfer(IClearinghouseTransfer &inner) : inner_(inner) {}

    bool ftpAVAILITY(const std::string &FileName, const std::string &UserID, const std::string &Password,
                     const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode) override
    {
        if (!FileName.empty())
            Damage(FileName);
        return inner_.ftpAVAILITY(FileName, UserID, Password, Host, LocalFolder, Protocol, Mode);
    }
    bool ftpCareVu(const std::string &FileName, const std::string &UserID, const std::string &Password,
                   const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                   int32_t Protocol, int32_t Mode) override
    {
        return inner_.ftpCareVu(FileName, UserID, Password, Host, ClaimType, LocalFolder, Protocol, Mode);
    }
    bool ReceiveFailed() const override { return inner_.ReceiveFailed(); }
    TUploadEnd UploadEnd() const override { return inner_.UploadEnd(); }
    bool StoppedByOperator() const override { return inner_.StoppedByOperator(); }
    void LookFor(int64_t bytes) override { inner_.LookFor(bytes); }
    TServerHolds Found() const override { return inner_.Found(); }
    void NoteBeforeWhole(std::function<void()> note) override { inner_.NoteBeforeWhole(std::move(note)); }

    std::string account; // CLM01 of the damaged claim

private:
    void Damage(const std::string &file)
    {
        std::string text = ReadText(file);
        const size_t clm = text.find("~CLM*");
        ASSERT_NE(clm, std::string::npos);
        const size_t amount = text.find('*', clm + 5) + 1;
        account = text.substr(clm + 5, amount - 1 - (clm + 5));
        text.replace(amount, text.find('*', amount) - amount, "18A4");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    IClearinghouseTransfer &inner_;
};

class DemoRoadTest : public ::testing::Test {
protected:
    DemoRoadTest()
    {
        setenv("XDG_CONFIG_HOME", (config / "").c_str(), 1);
        builder.connRootpath.SetConnectPath(data.Path() + "/");
        PracticeFolder = f.Folder() + "/";
        EMCFolder = emc.Path() + "/";
        Clearinghouse.clear();
        f.ExecPractice("Delete From \"BILLING HISTORY\"");
    }
    ~DemoRoadTest() override
    {
        for (std::string *global : {&PracticeFolder, &EMCFolder, &Clearinghouse})
            global->clear();
    }

    // The settings the program holds after a start: read back from the files.
    void TakeStoredSettings()
    {
        TfrmSetup stored;
        stored.FirstLoad();
        PlainSetupSettings &s = f.settings;
        s.chReceiver = stored.CHReceiver();
        s.userId = stored.USERID();
        s.password = stored.Password();
        s.mode = stored.Mode();
        s.isa06 = stored.ISA06();
        s.isa07 = stored.ISA07();
        s.isa08 = stored.ISA08();
        s.gs02 = stored.GS02();
        s.gs03 = stored.GS03();
    }

    void StoreDemoSetup()
    {
        TfrmSetup setup;
        StoreDemoClearinghouse(setup, {clearinghouse.server->Port(), clearinghouse.server->HostKey(), kDemoUser,
                                       kDemoPassword});
    }

    BuildFixture f{demo::DemoOptions{}};
    TfrmPellworthQry &builder = f.Builder();
    TempFolder data, emc, config;
    DemoClearinghouseServer clearinghouse;
    TProgramTables tables{builder.CorVasta, builder.connRootpath};
    FakeReport report;
    FakeViewer viewer;
    ViewerWindows windows{viewer};
    TSendBuilderLink builderLink{builder, tables, f.prompter, {}};
    FixedClock clock{EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)};
};

TEST_F(DemoRoadTest, DemoSetupPointsThePracticeAtTheClearinghouseWithTheLoginSealed)
{
    TfrmSetup setup;
    StoreDemoClearinghouse(setup, {clearinghouse.server->Port(), clearinghouse.server->HostKey(), kDemoUser,
                                   kDemoPassword});

    const std::string profile = EMCFolder + "Setup/AVAILITY.INI";
    EXPECT_EQ(TIniFile(EMCFolder + "Setup/TALMAVERI.INI").ReadInteger("frmSetup", "cbCHReceiver", -1), 1);
    EXPECT_EQ(TIniFile(profile).ReadString("frmSetup", "edtUSERID", ""), kDemoUser);
    EXPECT_THAT(ReadText(profile), ::testing::Not(HasSubstr(kDemoPassword)));
    EXPECT_EQ(TIniFile(profile).ReadInteger("frmSetup", "cbMode", -1), 0) << "test mode";

    const TIniFile endpoints(ProgramConfigFolder() + "/clearinghouses.ini");
    EXPECT_EQ(endpoints.ReadString("AVAILITY", "TestHost", ""), "127.0.0.1");
    EXPECT_EQ(endpoints.ReadInteger("AVAILITY", "Port", 0), clearinghouse.server->Port());

    // A later run's port replaces the earlier one's entry.
    TrustDemoClearinghouse(ProgramConfigFolder() + "/known_hosts", {1, "ssh-ed25519 AAAA", "", ""});
    TrustDemoClearinghouse(ProgramConfigFolder() + "/known_hosts",
                           {clearinghouse.server->Port(), clearinghouse.server->HostKey(), "", ""});
    EXPECT_EQ(ReadText(ProgramConfigFolder() + "/known_hosts"),
              "[127.0.0.1]:" + std::to_string(clearinghouse.server->Port()) + " " + clearinghouse.server->HostKey() +
                  "\n");
    EXPECT_EQ(std::filesystem::status(ProgramConfigFolder() + "/known_hosts").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(DemoRoadTest, ALaterRunHandsOverOnlyItsLoginAndPort)
{
    {
        TfrmSetup setup;
        StoreDemoClearinghouse(setup, {clearinghouse.server->Port(), clearinghouse.server->HostKey(), kDemoUser,
                                       kDemoPassword});
    }
    {
        // The operator's own choices in Setup.
        TfrmSetup setup;
        setup.FirstLoad();
        setup.cbMode->setCurrentText("PROD");
        setup.edtISA06->setText("MYSENDER");
        setup.Button1Click();
    }
    TfrmSetup later;
    StoreDemoClearinghouse(later, {4242, clearinghouse.server->HostKey(), "V73921", "next-run-pw"},
                           TDemoSettings::LoginAndPort);

    TfrmSetup stored;
    stored.FirstLoad();
    EXPECT_EQ(stored.Mode(), "PROD");
    EXPECT_EQ(stored.ISA06(), "MYSENDER");
    EXPECT_EQ(stored.USERID(), "V73921");
    EXPECT_EQ(stored.Password(), "next-run-pw");
    EXPECT_EQ(TIniFile(ProgramConfigFolder() + "/clearinghouses.ini").ReadInteger("AVAILITY", "Port", 0), 4242);
}

TEST_F(DemoRoadTest, SendThenReceiveBringBackTheAcknowledgmentsOfTheSentClaimsAndMarkThemBilled)
{
    StoreDemoSetup();
    TakeStoredSettings();
    ASSERT_EQ(Clearinghouse, "AVAILITY");
    ASSERT_EQ(f.settings.password, kDemoPassword);

    // Host and port come from the clearinghouses.ini the setup wrote, the
    // host key from the known_hosts it trusted, as for the run command.
    TransferRoutines routines{windows};
    routines.TimeoutOverride = 10;
    TRoutinesTransfer transfer{routines};
    TSendRoad road{TSendRoadServices{builderLink, report, viewer, transfer, f.settings, f.prompter, clock, {},
                                     [] { return false; }, [](const StringList &) {}, {}}};

    f.prompter.answer(true);
    TSendRanges ranges;
    ranges.Production = true; // test mode marks claims billed only with the Production box
    road.Send(ranges);
    ASSERT_THAT(f.Builder().mmo997, SizeIs(0));
    ASSERT_THAT(viewer.shown, SizeIs(1));
    ASSERT_THAT(viewer.shown[0], ElementsAre(EndsWith(".999")));
    road.Receive();
    ASSERT_THAT(viewer.shown, SizeIs(2));
    ASSERT_THAT(viewer.shown[1], ElementsAre(EndsWith(".277")));
    EXPECT_TRUE(fs::is_empty(clearinghouse.Root() + "/ReceiveFiles"));
    EXPECT_TRUE(fs::is_empty(clearinghouse.Root() + "/SendFiles")) << "the clearinghouse took the file";

    const auto verified = f.OwnRows("Select INVOICE, FILEID From \"KVVERIFY.NDT\"");
    ASSERT_FALSE(verified.empty());
    const std::string report999 = Convert999Report(ReadText(viewer.shown[0][0])).Text();
    const std::string report277 = Convert277CAReport(ReadText(viewer.shown[1][0])).Text();
    EXPECT_THAT(report999, HasSubstr("Batch: 0001"));
    EXPECT_THAT(report999, ::testing::Not(HasSubstr("REJECTED")));
    for (const auto &claim : verified) {
        SCOPED_TRACE("invoice " + claim.at("INVOICE"));
        EXPECT_THAT(report277, HasSubstr("Account: " + claim.at("INVOICE") + "\n"));
        const auto billing = f.PracticeRows("Select INS1_STAT From BILLING Where INVOICE = " + claim.at("INVOICE"));
        ASSERT_THAT(billing, SizeIs(1));
        EXPECT_EQ(billing[0].at("INS1_STAT"), "S");
    }
    EXPECT_EQ(f.PracticeRows("Select * From \"BILLING HISTORY\"").size(), verified.size());

    // The claim with the faulty member ID is the one rejected.
    const size_t member = report277.find(kFaultyMember);
    ASSERT_NE(member, std::string::npos);
    const std::string block = report277.substr(member, report277.find("Status Code", member) + 20 - member);
    EXPECT_THAT(block, HasSubstr("Status: Rejected"));
    EXPECT_THAT(block, HasSubstr("Status Category: A7"));
    EXPECT_THAT(block, HasSubstr("Status Code: 164"));
    EXPECT_EQ(report277.find("Status: Rejected"), report277.find("Status: Rejected", member)) << "only that claim";
    EXPECT_EQ(report277.find("Status: Rejected", member + block.size()), std::string::npos) << "only that claim";
}

// A file the clearinghouse cannot read comes back as a rejecting 999, and the
// viewer shows that 999 in red with the claim and the bad value.
TEST_F(DemoRoadTest, UnreadableUploadComesBackAsARejecting999ShownInRed)
{
    StoreDemoSetup();
    TakeStoredSettings();
    TransferRoutines routines{windows};
    routines.TimeoutOverride = 10;
    TRoutinesTransfer transfer{routines};
    DamagingTransfer damaging{transfer};
    TSendRoad road{TSendRoadServices{builderLink, report, viewer, damaging, f.settings, f.prompter, clock, {},
                                     [] { return false; }, [](const StringList &) {}, {}}};

    f.prompter.answer(true);
    road.Send(TSendRanges{});
    ASSERT_FALSE(damaging.account.empty());
    ASSERT_THAT(viewer.shown, SizeIs(1));
    ASSERT_THAT(viewer.shown[0], ElementsAre(EndsWith(".999")));

    TfrmPostTransmit shown;
    shown.AddFile(viewer.shown[0][0]);
    shown.FormShow();
    shown.Convert999();
    const std::string view = shown.RichEdit1->toPlainText().toStdString();
    EXPECT_THAT(view, HasSubstr("Batch Status: REJECTED"));
    EXPECT_THAT(view, HasSubstr("Claim Identifier: " + damaging.account + "\n"));
    EXPECT_THAT(view, HasSubstr("Bad Data: 18A4"));
    EXPECT_EQ(shown.ViewColour(), ReportColour::Red);
    EXPECT_EQ(shown.RichEdit1->palette().color(QPalette::Text), QColor(Qt::red));

    EXPECT_THAT(ReadText(clearinghouse.Root() + "/clearinghouse.log"),
                HasSubstr("unreadable amount '18A4'"));
}

} // namespace
