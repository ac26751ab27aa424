// The send, receive and reports roads on the demo practice, sending to the
// local SFTP test server through the AVAILITY routine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "BuildFixture.h"
#include "ClearinghouseEndpoints.h"
#include "Clock.h"
#include "DbeConnection.h"
#include "DateTime.h"
#include "ProgramTables.h"
#include "SendRoad.h"
#include "SendRoadFakes.h"
#include "SendRoadLinks.h"
#include "Shared.h"
#include "TestServer.h"
#include "TransferRoutines.h"
#include "frmFTPfrm.h"

#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const char *const kRangeMessage =
    "The To Value must be less than the From Value. Please check the ranges that you have selected.";
const char *const kErrorQuestion = "An error was found during file creation. It needs to be corrected before "
                                   "proceding. Do you wish to print a report?";
const char *const kSendQuestion = "Would you like to send the file now?";
const char *const kSendUnknown =
    "This program only sends claims through FTP to Availity and Carevu. The claim file is still built in the data "
    "folder, but nothing is sent or billed; to send from here, choose AVAILITY or CAREVU as the clearinghouse in "
    "Setup.";

struct FakeReport : IVerificationReport {
    bool opens = true;
    int printed = 0, previewed = 0, closed = 0;
    std::string caption;
    // The messages shown before the report, when given a prompter.
    const ScriptedPrompter *prompter = nullptr;
    std::vector<std::string> messagesBefore;
    bool Open() override { return opens; }
    void SetModeCaption(const std::string &c) override { caption = c; }
    void Print() override { ++printed; }
    std::string failure;
    std::string PrintFailure() const override { return failure; }
    void Preview() override
    {
        ++previewed;
        if (prompter)
            messagesBefore = prompter->texts();
    }
    void Close() override { ++closed; }
};

class SendRoadTest : public ::testing::Test {
protected:
    explicit SendRoadTest(demo::DemoOptions options = {}) : f(options)
    {
        builder.connRootpath.SetConnectPath(data.Path() + "/");
        Clearinghouse = "AVAILITY";
        EMCFolder = emc.Path() + "/";
        PracticeFolder = f.Folder();
        f.settings.password = kTestPassword;
        f.settings.userId = kTestUser;
        server = &SharedTestServer::Get(TestServer::Sftp);
        server->ResetRoot();
        fs::create_directories(server->Root() + "/SendFiles");
        fs::create_directories(server->Root() + "/ReceiveFiles");
        routines.TimeoutOverride = 5;
        routines.PortOverride = server->Port();
        routines.ftpConn.KnownHostsFile = config / "known_hosts";
        server->Server().Trust(routines.ftpConn.KnownHostsFile);
        f.ExecPractice("Delete From \"BILLING HISTORY\"");
    }

    void Waiting(const std::string &name) { TempFolder::WriteText(server->Root() + "/ReceiveFiles/" + name, name); }
    bool Uploaded() const { return fs::exists(server->Root() + "/SendFiles/" + kFile); }
    std::string ClaimFile() const { return IncludeTrailingBackslashUpper(data.Path() + "/") + kFile; }
    size_t HistoryRows() { return f.PracticeRows("Select * From \"BILLING HISTORY\"").size(); }
    std::vector<TSendRecord> PendingFiles() const { return TSendLedger(PracticeFolder).Pending(); }
    // The practice's list of files sent, last line.
    std::string LastListedFile() const
    {
        std::istringstream list(TempFolder::ReadText(SendFolderOf(PracticeFolder) + "sent.log"));
        std::string line, last;
        while (std::getline(list, line))
            last = line;
        return last;
    }

    // The next Send finds only a part of the first file on the server,
    // removes it without a question and sends the claims in a file of its own.
    void NextSendRemovesThePartAndSends()
    {
        f.prompter.shown.clear();
        f.prompter.answer(true);
        road.Send({});
        ASSERT_GE(f.prompter.texts().size(), 3u);
        // Said within this Send, which goes on to send them: not "the next Send".
        EXPECT_EQ(f.prompter.texts()[0], "Only a part of 240305140709p.xmt had reached 127.0.0.1; it was removed there. "
                                         "Its claims were not sent in it; those not yet billed go into the next claim "
                                         "file built.");
        // A test-mode practice also hears that nothing was billed.
        EXPECT_THAT(f.prompter.texts()[2], ::testing::StartsWith("26 claims were sent in 240305140710p.xmt to 127.0.0.1."));
        EXPECT_FALSE(Uploaded());
    }

    static constexpr const char *kFile = "240305140709p.xmt";
    BuildFixture f;
    TfrmPellworthQry &builder = f.Builder();
    TempFolder data, emc, config;
    TProgramTables tables{builder.CorVasta, builder.connRootpath};
    FakeReport report;
    FakeViewer viewer;
    ViewerWindows windows{viewer};
    TransferRoutines routines{windows};
    TSendBuilderLink builderLink{builder, tables, f.prompter, {}};
    TRoutinesTransfer transfer{routines};
    FixedClock clock{EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)};
    bool printDirect = false;
    std::vector<StringList> errorReports;
    SharedTestServer *server = nullptr;
    TSendRoad road{TSendRoadServices{builderLink, report, viewer, transfer, f.settings, f.prompter, clock, {},
                                     [this] { return printDirect; },
                                     [this](const StringList &lines) { errorReports.push_back(lines); },
                                     TClearinghouseHosts{"127.0.0.1", "127.0.0.1", "127.0.0.1"}}};
};

TEST_F(SendRoadTest, ProductionSendUploadsWritesBillingNotesAndShowsResponses)
{
    f.settings.mode = "PROD";
    Waiting("reply.999");
    f.prompter.answer(true);

    road.Send({});

    EXPECT_THAT(f.prompter.texts(),
                ElementsAre(kSendQuestion, std::string("26 claims were sent in ") + kFile + " to 127.0.0.1."));
    EXPECT_TRUE(Uploaded());
    EXPECT_TRUE(fs::exists(ClaimFile())) << "the claim file stays in the data folder";
    EXPECT_EQ(report.caption, "MODE: PROD");
    EXPECT_EQ(report.previewed, 1);
    EXPECT_EQ(report.printed, 0);

    // One note per verified claim, all under batch 1, with the file ID sent.
    const auto verified = f.OwnRows("Select INVOICE, FILEID From \"KVVERIFY.NDT\"");
    ASSERT_FALSE(verified.empty());
    const auto notes = f.PracticeRows(
        "Select h.INVOICE, h.BATCH, h.BILL_CODE, h.BILL_TYPE, h.\"DESC\", h.METHOD, h.\"DATE\", h.NOTES, c.COMPANY, "
        "b.INS1_CODE From \"BILLING HISTORY\" h, BILLING b, CONTACT c "
        "Where b.INVOICE = h.INVOICE and c.CODE = b.INS1_CODE");
    ASSERT_EQ(notes.size(), verified.size());
    std::map<std::string, std::string> fileIds;
    for (const auto &v : verified)
        fileIds[v.at("INVOICE")] = v.at("FILEID");
    for (const auto &n : notes) {
        EXPECT_EQ(n.at("BATCH"), "1");
        EXPECT_EQ(n.at("BILL_TYPE"), "1");
        EXPECT_EQ(n.at("METHOD"), "E");
        EXPECT_EQ(n.at("BILL_CODE"), n.at("INS1_CODE"));
        EXPECT_EQ(n.at("DESC"), n.at("COMPANY"));
        EXPECT_EQ(n.at("NOTES"), fileIds.at(n.at("INVOICE")));
    }
    for (const auto &v : verified) {
        const auto billing =
            f.PracticeRows("Select INS1_STAT, INS1_DATE From BILLING Where INVOICE = " + v.at("INVOICE"));
        ASSERT_EQ(billing.size(), 1u);
        EXPECT_EQ(billing[0].at("INS1_STAT"), "S");
    }

    // The download step fetched the waiting reply and the viewer showed it.
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_THAT(viewer.shown[0], ElementsAre(EMCFolder + "reply.999"));
    EXPECT_FALSE(fs::exists(server->Root() + "/ReceiveFiles/reply.999"));
}

TEST_F(SendRoadTest, AllNotesOfASendShareTheBatchAfterTheLastOne)
{
    f.ExecPractice("Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, NOTES) Values (999999, 7, 'older')");
    f.settings.mode = "PROD";
    f.prompter.answer(true);

    road.Send({});

    std::set<std::string> batches;
    for (const auto &row : f.PracticeRows("Select BATCH From \"BILLING HISTORY\" Where INVOICE <> 999999"))
        batches.insert(row.at("BATCH"));
    EXPECT_THAT(batches, ElementsAre("8"));
}

struct BillingCase {
    const char *mode;
    bool productionBox;
    bool notesWritten;
    const char *told; // after "26 claims were sent in ... to ..."
};

class SendModeTest : public SendRoadTest, public ::testing::WithParamInterface<BillingCase> {};

TEST_P(SendModeTest, BillingNotesOnlyInProductionOrWithTheProductionBox)
{
    f.settings.mode = GetParam().mode;
    f.prompter.answer(true);
    TSendRanges ranges;
    ranges.Production = GetParam().productionBox;

    road.Send(ranges);

    EXPECT_TRUE(Uploaded());
    EXPECT_EQ(HistoryRows() > 0, GetParam().notesWritten);
    EXPECT_EQ(f.PracticeRows("Select INVOICE From BILLING Where INS1_DATE = '2024-03-05'").empty(),
              !GetParam().notesWritten);
    // A test send must not read like one that billed the payers.
    EXPECT_THAT(f.prompter.texts(), ElementsAre(kSendQuestion, std::string("26 claims were sent in ") + kFile +
                                                                   " to 127.0.0.1." + GetParam().told));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SendModeTest,
    ::testing::Values(BillingCase{"TEST", false, false,
                                  " This was a test send (Setup's mode is TEST): nothing was billed, and the claims "
                                  "are not marked as sent, so the next Send includes them again."},
                      BillingCase{"TEST", true, true,
                                  " This was a test send (Setup's mode is TEST): the clearinghouse bills nothing "
                                  "from it, but its claims were marked as billed because the Production box is "
                                  "checked."},
                      BillingCase{"PROD", false, true, ""}));

TEST_F(SendRoadTest, FailedUploadWritesNoBillingNoteButStillFetches)
{
    f.settings.mode = "PROD";
    f.settings.password = "not-the-password";
    f.prompter.answer(true);

    road.Send({});

    EXPECT_FALSE(Uploaded());
    EXPECT_EQ(HistoryRows(), 0u);
    EXPECT_TRUE(f.PracticeRows("Select INVOICE From BILLING Where INS1_STAT = 'S' and INS1_DATE = '2024-03-05'")
                    .empty());
    for (const auto &text : f.prompter.texts())
        EXPECT_THAT(text, Not(HasSubstr("not-the-password")));
    // The refused login is shown for the upload, and again for the download.
    const std::string where = "Could not connect to 127.0.0.1:" + std::to_string(server->Port()) + ": ";
    ASSERT_EQ(f.prompter.shown.size(), 3u);
    EXPECT_EQ(f.prompter.shown[1].kind, "error");
    EXPECT_THAT(f.prompter.shown[1].text, HasSubstr(where));
    EXPECT_THAT(f.prompter.shown[1].text, HasSubstr("The claims were not sent."));
    EXPECT_THAT(f.prompter.shown[2].text, HasSubstr(where));
    EXPECT_THAT(f.prompter.shown[2].text, HasSubstr("The reports could not be downloaded."));
}

// However the server shows that it does not hold the whole file, nothing is
// billed, the file is listed as not sent, and the next Send goes out under a
// name of its own without touching what is on the server.
TEST_F(SendRoadTest, AFileTheServerDoesNotHoldWholeIsNotSentAndTheNextSendTakesANewName)
{
    f.settings.mode = "PROD";
    TempFolder::WriteText(server->Root() + "/SendFiles/240305140709p.xmt", "sent earlier");
    const struct {
        const char *why, *control, *content, *file;
    } cases[] = {
        {"name taken on the server", nullptr, nullptr, "240305140709p.xmt"},
        {"close fails, file dropped", ".failclose", "fail", "240305140710p.xmt"},
        {"close answered, half the file kept", ".failclose", "short", "240305140711p.xmt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::optional<ServerControl> control;
        if (c.control)
            control.emplace(*server, c.control, c.content);
        f.prompter.shown.clear();
        f.prompter.answer(true);
        road.Send({});
        ASSERT_GE(f.prompter.shown.size(), 2u);
        EXPECT_EQ(f.prompter.shown[1].kind, "error");
        EXPECT_THAT(f.prompter.shown[1].text, HasSubstr("The claims were not sent."));
        for (const auto &text : f.prompter.texts())
            EXPECT_THAT(text, Not(HasSubstr("sent in")));
        EXPECT_EQ(HistoryRows(), 0u);
        EXPECT_TRUE(PendingFiles().empty()) << "nothing waits for the operator's word";
        EXPECT_EQ(LastListedFile().substr(0, 17), c.file);
        EXPECT_THAT(LastListedFile(), ::testing::EndsWith("\tnot sent"));
    }
    EXPECT_EQ(TempFolder::ReadText(server->Root() + "/SendFiles/240305140709p.xmt"), "sent earlier");
    EXPECT_FALSE(fs::exists(server->Root() + "/SendFiles/240305140710p.xmt"));
    EXPECT_FALSE(fs::exists(server->Root() + "/SendFiles/240305140711p.xmt"));

    f.prompter.shown.clear();
    f.prompter.answer(true);
    road.Send({});
    EXPECT_EQ(f.prompter.texts().at(1), "26 claims were sent in 240305140712p.xmt to 127.0.0.1.");
    EXPECT_EQ(HistoryRows(), 26u);
    EXPECT_THAT(LastListedFile(), ::testing::EndsWith("\tsent"));
}

// Uploads whose end the program did not see, each followed by the next Send:
// every claim ends billed once, nothing is billed that the server does not
// hold, no claim file is on the server twice, and nobody is asked anything
// the server could tell.
struct UnseenEndCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> controls; // of the server during the first Send
    bool billedAtOnce;
    std::optional<TSendState> pending; // left by the first Send
    const char *firstSays;             // among the first Send's messages
    const char *nextSays;              // the next Send's first message
    size_t filesOnServer;              // claim files there at the end
    bool sentAgain = false;            // by the next Send
};

void PrintTo(const UnseenEndCase &c, std::ostream *os) { *os << c.name; }

class UnseenEndTest : public SendRoadTest, public ::testing::WithParamInterface<UnseenEndCase> {
protected:
    std::vector<std::string> ServerFiles() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(server->Root() + "/SendFiles"))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_P(UnseenEndTest, TheNextSendSettlesItFromWhatTheServerHolds)
{
    const UnseenEndCase &c = GetParam();
    f.settings.mode = "PROD";
    // The limit of the upload alone, so a slow connect on a busy machine is not what ends it.
    routines.ftpConn.FileTimeLimit = 2;
    {
        std::vector<std::unique_ptr<ServerControl>> controls;
        for (const auto &[name, content] : c.controls)
            controls.push_back(std::make_unique<ServerControl>(*server, name, content));
        f.prompter.answer(true);
        road.Send({});
    }
    const std::string first = ::testing::PrintToString(f.prompter.texts());
    EXPECT_THAT(first, HasSubstr(c.firstSays));
    EXPECT_EQ(HistoryRows(), c.billedAtOnce ? 26u : 0u);
    const auto pending = PendingFiles();
    ASSERT_EQ(pending.size(), c.pending ? 1u : 0u);
    if (c.pending) {
        EXPECT_EQ(pending[0].State, *c.pending);
    }
    if (c.pending == TSendState::Uploading) {
        EXPECT_THAT(first, Not(HasSubstr("The claims were not sent."))) << "that is not known";
    }

    // A server that takes files at their close may still be at it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (c.filesOnServer == 0 && !ServerFiles().empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    f.prompter.shown.clear();
    if (c.sentAgain)
        f.prompter.answer(true);
    road.Send({});
    ASSERT_FALSE(f.prompter.texts().empty());
    EXPECT_THAT(f.prompter.texts()[0], HasSubstr(c.nextSays));
    for (const auto &shown : f.prompter.shown)
        if (shown.kind == "question") {
            EXPECT_EQ(shown.text, kSendQuestion);
        }
    EXPECT_EQ(HistoryRows(), 26u);
    EXPECT_EQ(f.PracticeRows("Select Distinct INVOICE From \"BILLING HISTORY\"").size(), 26u);
    EXPECT_TRUE(PendingFiles().empty());
    EXPECT_EQ(ServerFiles().size(), c.filesOnServer);
    for (const auto &name : ServerFiles())
        EXPECT_EQ(fs::file_size(server->Root() + "/SendFiles/" + name), fs::file_size(data / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, UnseenEndTest,
    ::testing::Values(
        UnseenEndCase{"LineCutAtTheCloseFileKept", {{".failclose", "drop"}}, true, std::nullopt, "26 claims were sent",
                      "There are no claims to send.", 1},
        UnseenEndCase{"LineCutAtTheCloseFileTaken", {{".failclose", "take"}}, true, std::nullopt,
                      "26 claims were sent", "There are no claims to send.", 0},
        UnseenEndCase{"CloseAnsweredTooLate", {{".delayclose", "4"}}, false, TSendState::Uploading,
                      "may or may not have reached 127.0.0.1", "is on 127.0.0.1 whole. Its claims are marked", 1},
        UnseenEndCase{"CloseAnsweredTooLateThenTaken", {{".delayclose", "4"}, {".failclose", "take"}}, false,
                      TSendState::Uploading, "may or may not have reached 127.0.0.1",
                      ") was taken by 127.0.0.1 after its last bytes reached it. Its claims are marked as billed now.",
                      0},
        UnseenEndCase{"SizeCheckNeverAnswered", {{".hangstat", ""}}, false, std::nullopt,
                      "The claims were not sent.", kSendQuestion, 1, true},
        UnseenEndCase{"OpenNeverAnswered", {{".hangopen", ""}}, false, TSendState::Writing,
                      "A partial file may remain on the server as /SendFiles/240305140709p.xmt",
                      "Only a part of 240305140709p.xmt had reached 127.0.0.1; it was removed there.", 1, true},
        // The file goes out in one write, so the server may hold all of it.
        UnseenEndCase{"ServerHungOnTheLastBytes", {{".hangafter", "1000"}}, false, TSendState::Uploading,
                      "did not end within 2 seconds",
                      "Only a part of 240305140709p.xmt had reached 127.0.0.1; it was removed there.", 1, true}),
    [](const ::testing::TestParamInfo<UnseenEndCase> &info) { return std::string(info.param.name); });

// In test mode nothing is billed, but a part of a claim file left on the
// server is still removed at the next connection.
TEST_F(SendRoadTest, InTestModeAPartLeftOnTheServerIsRemovedByTheNextSend)
{
    f.settings.mode = "TEST";
    routines.ftpConn.FileTimeLimit = 2;
    {
        ServerControl silentOpen(*server, ".hangopen", "");
        f.prompter.answer(true);
        road.Send({});
    }
    EXPECT_TRUE(Uploaded()) << "the empty file the unanswered open made";
    ASSERT_EQ(PendingFiles().size(), 1u);
    EXPECT_FALSE(PendingFiles()[0].Bills);

    NextSendRemovesThePartAndSends();
    EXPECT_TRUE(PendingFiles().empty());
    EXPECT_EQ(HistoryRows(), 0u);
}

// A part of an earlier file that the server does not let go of is named with
// the step that removes it and looked for again at the next connection; its
// claims go out meanwhile, in a file of their own.
TEST_F(SendRoadTest, APartTheServerKeepsIsNamedWithTheStepToRemoveItUntilItIsGone)
{
    f.settings.mode = "PROD";
    TSendLedger(PracticeFolder).Save(TSendRecord{ClaimFile(), 106550829, "127.0.0.1", TSendState::Writing, 0,
                                                 {{1001, "P1", "F1"}}, 5000});
    TempFolder::WriteText(server->Root() + "/SendFiles/" + kFile, std::string(100, 'I'));
    {
        ServerControl keeping(*server, ".keepfiles", "");
        f.prompter.answer(true);
        road.Send({});
    }
    ASSERT_GE(f.prompter.texts().size(), 3u);
    // The server's reason follows what failed; the step to take ends the message.
    EXPECT_THAT(f.prompter.texts()[0], ::testing::StartsWith("The part of 240305140709p.xmt left on 127.0.0.1:" +
                                                             std::to_string(server->Port()) + " could not be removed: "));
    EXPECT_THAT(f.prompter.texts()[0], ::testing::EndsWith(". Remove /SendFiles/240305140709p.xmt on the server before "
                                                           "the clearinghouse takes it."));
    EXPECT_EQ(f.prompter.texts()[2], "26 claims were sent in 240305140710p.xmt to 127.0.0.1.");
    ASSERT_EQ(PendingFiles().size(), 1u);
    EXPECT_EQ(PendingFiles()[0].State, TSendState::Writing);

    f.prompter.shown.clear();
    road.Send({});
    EXPECT_THAT(f.prompter.texts(),
                ElementsAre(HasSubstr("Only a part of 240305140709p.xmt had reached 127.0.0.1; it was removed there."),
                            "There are no claims to send."));
    EXPECT_FALSE(Uploaded());
    EXPECT_TRUE(PendingFiles().empty());
    EXPECT_EQ(HistoryRows(), 26u);
}

// The send road through the real transfer window, whose Disconnect a timer
// presses once the server has reached a given point.
class DisconnectTest : public SendRoadTest {
protected:
    DisconnectTest()
    {
        f.settings.mode = "PROD";
        // Long enough that only Disconnect can end the transfer in time.
        frm.routines.TimeoutOverride = 30;
        frm.routines.PortOverride = server->Port();
        frm.ftpConn.KnownHostsFile = config / "known_hosts";
        Waiting("reply.999");
    }

    // Sends; Disconnect is pressed once ready() holds.
    void SendAndDisconnectWhen(std::function<bool()> ready)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &frm, [&] {
            if (!ready())
                return;
            poll.stop();
            clicked = std::chrono::steady_clock::now();
            frm.Button2->click();
        });
        poll.start(100);
        windowRoad.Send({});
        ended = std::chrono::steady_clock::now();
        ASSERT_NE(clicked, std::chrono::steady_clock::time_point{}) << "the window took no click";
    }

    // A record of an earlier upload in the given state; the Send's look for
    // its file meets a silent server, and Disconnect is pressed.
    void SendWithAnEarlierRecordAndDisconnectDuringItsLook(TSendState state)
    {
        TSendLedger(PracticeFolder).Save(TSendRecord{ClaimFile(), 106550829, "127.0.0.1", state, 0,
                                                     {{1001, "P1", "F1"}}, 5000});
        MuteServer mute;
        frm.routines.PortOverride = mute.Port();
        const auto start = std::chrono::steady_clock::now();
        SendAndDisconnectWhen([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500); });
    }

    double SecondsToEnd() const { return std::chrono::duration<double>(ended - clicked).count(); }

    // Nothing was asked of the server after Disconnect: the reply still waits.
    void ExpectNoReceive()
    {
        EXPECT_TRUE(fs::exists(server->Root() + "/ReceiveFiles/reply.999"));
        EXPECT_TRUE(viewer.shown.empty());
    }

    TfrmFtp frm;
    TRoutinesTransfer windowTransfer{frm.routines};
    TSendRoad windowRoad{TSendRoadServices{builderLink, report, viewer, windowTransfer, f.settings, f.prompter, clock,
                                           {}, [] { return false; }, {},
                                           TClearinghouseHosts{"127.0.0.1", "127.0.0.1", "127.0.0.1"}}};
    std::chrono::steady_clock::time_point clicked{}, ended{};
};

// Disconnect while the server hangs on the upload's last bytes ends the whole
// Send at once; the next Send finds only a part on the server, removes it and
// sends the claims, without a question.
TEST_F(DisconnectTest, OnAHungUploadEndsTheSendAndTheNextSendRemovesThePart)
{
    {
        ServerControl hanging(*server, ".hangafter", "1000");
        f.prompter.answer(true); // send the file
        f.prompter.answer(true); // disconnect before the end
        // Once the record says the last bytes are going out.
        SendAndDisconnectWhen([&] {
            const auto pending = PendingFiles();
            return !pending.empty() && pending[0].State == TSendState::Uploading;
        });
    }
    EXPECT_LT(SecondsToEnd(), 5.0);
    ASSERT_GE(f.prompter.shown.size(), 3u);
    EXPECT_THAT(f.prompter.shown[1].text, HasSubstr("Disconnecting before this process is through"));
    EXPECT_THAT(f.prompter.shown[2].text, HasSubstr("cancelled"));
    EXPECT_THAT(f.prompter.shown[2].text, HasSubstr("it may hold the whole file"));
    EXPECT_EQ(HistoryRows(), 0u);
    ExpectNoReceive();
    ASSERT_EQ(PendingFiles().size(), 1u);
    EXPECT_EQ(PendingFiles()[0].State, TSendState::Uploading);

    NextSendRemovesThePartAndSends();
    EXPECT_EQ(HistoryRows(), 26u);
}

// Disconnect after every byte went out, while the server is slow to answer
// the close: the claims wait, and the next Send finds the file whole there
// and bills them without a question.
TEST_F(DisconnectTest, WhileTheCloseIsUnansweredTheNextSendFindsTheFileAndBills)
{
    {
        ServerControl slow(*server, ".delayclose", "8");
        f.prompter.answer(true);
        f.prompter.answer(true);
        SendAndDisconnectWhen([&] {
            std::error_code ec;
            return fs::file_size(server->Root() + "/SendFiles/" + kFile, ec) == fs::file_size(ClaimFile());
        });
    }
    EXPECT_LT(SecondsToEnd(), 5.0);
    const std::string first = ::testing::PrintToString(f.prompter.texts());
    EXPECT_THAT(first, HasSubstr("may or may not have reached 127.0.0.1"));
    EXPECT_THAT(first, Not(HasSubstr("The claims were not sent.")));
    EXPECT_EQ(HistoryRows(), 0u);
    ExpectNoReceive();
    ASSERT_EQ(PendingFiles().size(), 1u);
    EXPECT_EQ(PendingFiles()[0].State, TSendState::Uploading);

    f.prompter.shown.clear();
    road.Send({});
    ASSERT_EQ(f.prompter.texts().size(), 2u) << ::testing::PrintToString(f.prompter.texts());
    EXPECT_THAT(f.prompter.texts()[0], HasSubstr("is on 127.0.0.1 whole. Its claims are marked as billed now."));
    EXPECT_EQ(f.prompter.texts()[1], "There are no claims to send.");
    EXPECT_EQ(HistoryRows(), 26u);
    EXPECT_THAT(LastListedFile(), ::testing::EndsWith("\tsent"));
}

// A server that takes the connection and never speaks: Disconnect ends the
// Send within moments, without a question, and no receive follows.
TEST_F(DisconnectTest, OnASilentServerEndsTheWholeSend)
{
    MuteServer mute;
    frm.routines.PortOverride = mute.Port();
    f.prompter.answer(true);
    const auto start = std::chrono::steady_clock::now();
    SendAndDisconnectWhen([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500); });

    EXPECT_LT(SecondsToEnd(), 5.0);
    for (const auto &shown : f.prompter.shown)
        if (shown.kind == "question") {
            EXPECT_EQ(shown.text, kSendQuestion);
        }
    EXPECT_EQ(HistoryRows(), 0u);
    EXPECT_TRUE(PendingFiles().empty());
    EXPECT_THAT(LastListedFile(), ::testing::EndsWith("\tnot sent"));
    ExpectNoReceive();
}

// A server that takes the connection and never speaks, with nobody pressing
// Disconnect: the Send ends after one time limit, not a second one spent
// asking the same server for the reports.
TEST_F(DisconnectTest, ASilentServerIsWaitedForOnceAndNotAskedForTheReports)
{
    MuteServer mute;
    frm.routines.PortOverride = mute.Port();
    frm.routines.TimeoutOverride = 2;
    f.prompter.answer(true);
    const auto start = std::chrono::steady_clock::now();
    windowRoad.Send({});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_LT(seconds, 2 * 2.0) << "waited for the server twice";
    EXPECT_EQ(HistoryRows(), 0u);
    EXPECT_THAT(LastListedFile(), ::testing::EndsWith("\tnot sent"));
    EXPECT_THAT(f.prompter.texts().back(), HasSubstr("No reports were fetched from 127.0.0.1, which did not answer in "
                                                     "time. Press Receive Only once it answers again."));
    ExpectNoReceive();
}

// Disconnect while the next Send looks for a file the server may hold whole:
// nothing is built, so its claims cannot go out twice, and the file waits.
TEST_F(DisconnectTest, DuringTheLookForAnEarlierFileNothingIsBuilt)
{
    SendWithAnEarlierRecordAndDisconnectDuringItsLook(TSendState::Uploading);

    EXPECT_LT(SecondsToEnd(), 5.0);
    ASSERT_EQ(f.prompter.texts().size(), 2u) << ::testing::PrintToString(f.prompter.texts());
    EXPECT_THAT(f.prompter.texts()[0], HasSubstr("cancelled"));
    EXPECT_THAT(f.prompter.texts()[1], HasSubstr("The file 240305140709p.xmt (interchange 106550829) may or may not "
                                                 "have reached 127.0.0.1. Its claims are invoices 1001."));
    EXPECT_THAT(f.prompter.texts()[1], HasSubstr("Nothing was built, and its claims are not sent again until that is "
                                                 "settled: the next Send (or start) looks for the file on the server "
                                                 "again."));
    EXPECT_TRUE(fs::is_empty(data.Path())) << "no claim file was built";
    ASSERT_EQ(PendingFiles().size(), 1u);
    EXPECT_EQ(PendingFiles()[0].State, TSendState::Uploading);
    EXPECT_EQ(HistoryRows(), 0u);
}

// Disconnect while the next Send looks for the part an earlier upload may
// have left: the Send ends there too (no build, no report, no question for
// a server the operator gave up on), and the part is looked for next time.
TEST_F(DisconnectTest, DuringTheLookForAnEarlierPartTheSendEnds)
{
    SendWithAnEarlierRecordAndDisconnectDuringItsLook(TSendState::Writing);

    EXPECT_LT(SecondsToEnd(), 5.0);
    for (const auto &shown : f.prompter.shown)
        EXPECT_NE(shown.kind, "question") << shown.text;
    EXPECT_TRUE(fs::is_empty(data.Path())) << "no claim file was built";
    ASSERT_EQ(PendingFiles().size(), 1u);
    EXPECT_EQ(PendingFiles()[0].State, TSendState::Writing);
    EXPECT_EQ(HistoryRows(), 0u);
}

TEST_F(SendRoadTest, ReceiveFromAnUnreachableServerSaysTheDownloadFailed)
{
    TempFolder root;
    TestServer gone(TestServer::Sftp, root.Path(), kTestUser, kTestPassword);
    routines.PortOverride = gone.Port();
    gone.Stop();
    Waiting("a.999");

    road.Receive();

    ASSERT_EQ(f.prompter.shown.size(), 1u);
    EXPECT_EQ(f.prompter.shown[0].kind, "error");
    EXPECT_THAT(f.prompter.shown[0].text, HasSubstr("Could not connect to 127.0.0.1:" + std::to_string(gone.Port())));
    EXPECT_THAT(f.prompter.shown[0].text, HasSubstr("The reports could not be downloaded."));
    EXPECT_TRUE(viewer.shown.empty());
}

TEST_F(SendRoadTest, OneFailingBillingNoteIsNamedOnceAtTheEndAndOfferedAtTheNextSend)
{
    f.settings.mode = "PROD";
    // A build without sending tells which claims go out.
    f.prompter.answer(false);
    road.Send({});
    const auto verified = f.OwnRows("Select INVOICE From \"KVVERIFY.NDT\"");
    ASSERT_GE(verified.size(), 2u);
    const std::string failing = verified[verified.size() / 2].at("INVOICE");
    // One invoice already has a note and the practice allows one note per invoice.
    f.ExecPractice("Create Unique Index HistInvoice On \"BILLING HISTORY\" (INVOICE)");
    f.ExecPractice("Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, NOTES) Values (" + failing + ", 7, 'older')");
    f.prompter.shown.clear();

    f.prompter.answer(true);
    road.Send({});

    // The first build's file stays in the data folder, so this one takes the next second.
    EXPECT_TRUE(fs::exists(server->Root() + "/SendFiles/240305140710p.xmt"));
    const std::vector<std::string> texts = f.prompter.texts();
    ASSERT_EQ(texts.size(), 2u) << "one message for all failures";
    EXPECT_THAT(texts[1], HasSubstr("claims were sent in 240305140710p.xmt"));
    EXPECT_THAT(texts[1], HasSubstr("not marked as billed: " + failing + " (Invoice " + failing + ": "));
    for (const auto &v : verified) {
        const std::string inv = v.at("INVOICE");
        const auto notes = f.PracticeRows("Select BATCH From \"BILLING HISTORY\" Where INVOICE = " + inv);
        const auto billing = f.PracticeRows("Select INS1_STAT From BILLING Where INVOICE = " + inv);
        ASSERT_EQ(notes.size(), 1u) << inv;
        EXPECT_EQ(notes[0].at("BATCH"), inv == failing ? "7" : "8") << inv;
        EXPECT_EQ(billing[0].at("INS1_STAT") == "S", inv != failing) << inv;
    }

    // The next Send offers the unmarked claim first; once the index is gone, Yes marks it
    // under the batch of its file, and nothing is left to send.
    f.ExecPractice("Drop Index \"BILLING HISTORY\".HistInvoice");
    f.prompter.shown.clear();
    f.prompter.answer(true);
    road.Send({});
    ASSERT_GE(f.prompter.texts().size(), 2u);
    EXPECT_THAT(f.prompter.texts()[0], HasSubstr("240305140710p.xmt was sent to 127.0.0.1, but these of its invoices "
                                                 "were not marked as billed: " + failing + "."));
    EXPECT_EQ(f.prompter.texts()[1], "There are no claims to send.");
    EXPECT_EQ(f.PracticeRows("Select BATCH From \"BILLING HISTORY\" Where BATCH = 8 and INVOICE = " + failing).size(),
              1u);
    EXPECT_EQ(f.PracticeRows("Select INS1_STAT From BILLING Where INVOICE = " + failing)[0].at("INS1_STAT"), "S");
}

TEST_F(SendRoadTest, DecliningTheOfferLetsTheNextBuildSelectTheUnmarkedClaimAgain)
{
    f.settings.mode = "PROD";
    f.prompter.answer(false);
    road.Send({});
    const auto verified = f.OwnRows("Select INVOICE From \"KVVERIFY.NDT\"");
    const std::string failing = verified.at(0).at("INVOICE");
    f.ExecPractice("Create Unique Index HistInvoice On \"BILLING HISTORY\" (INVOICE)");
    f.ExecPractice("Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, NOTES) Values (" + failing + ", 7, 'older')");
    f.prompter.answer(true);
    road.Send({});

    f.prompter.shown.clear();
    f.prompter.answer(false); // the offer
    f.prompter.answer(false); // the send question
    road.Send({});
    EXPECT_THAT(f.prompter.texts()[0], HasSubstr("Mark them as billed now?"));
    const auto next = f.OwnRows("Select INVOICE From \"KVVERIFY.NDT\"");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].at("INVOICE"), failing);
}

TEST_F(SendRoadTest, AnsweringNoKeepsTheFileAndSendsNothing)
{
    f.settings.mode = "PROD";
    f.prompter.answer(false);

    road.Send({});

    EXPECT_TRUE(fs::exists(ClaimFile()));
    EXPECT_FALSE(Uploaded());
    EXPECT_EQ(HistoryRows(), 0u);
    EXPECT_TRUE(viewer.shown.empty());
}

TEST_F(SendRoadTest, NoMatchingClaimBuildsShowsAndSendsNothing)
{
    f.settings.mode = "PROD";
    TSendRanges ranges;
    ranges.InvoiceFrom = ranges.InvoiceTo = "99999999";

    road.Send(ranges);

    EXPECT_THAT(f.prompter.texts(), ElementsAre("There are no claims to send."));
    EXPECT_EQ(report.printed + report.previewed, 0);
    EXPECT_FALSE(fs::exists(ClaimFile()));
    EXPECT_FALSE(Uploaded());
    EXPECT_TRUE(viewer.shown.empty());
}

TEST_F(SendRoadTest, AVerificationTableThatDoesNotOpenIsNamedAndNothingIsSent)
{
    f.settings.mode = "PROD";
    report.opens = false;
    f.prompter.answer(true);

    road.Send({});

    EXPECT_THAT(f.prompter.texts(),
                ElementsAre("The verification table KVVerify.ndt in " + PracticeFolder +
                            " could not be opened, so nothing was sent or billed. Another program may still hold it: "
                            "press Send again in a moment."));
    EXPECT_EQ(report.printed + report.previewed, 0);
    EXPECT_FALSE(Uploaded());
    EXPECT_EQ(HistoryRows(), 0u);
}

TEST_F(SendRoadTest, AVerificationTableThatCannotBeEmptiedEndsTheRoad)
{
    // Another workstation's report holds the table open.
    struct HeldTable : TSendBuilderLink {
        using TSendBuilderLink::TSendBuilderLink;
        bool MakeVerTables() override { return false; }
    } held{builder, tables, f.prompter, {}};
    TSendRoad heldRoad{TSendRoadServices{held, report, viewer, transfer, f.settings, f.prompter, clock, {}, {}, {},
                                         TClearinghouseHosts{"127.0.0.1", "127.0.0.1", "127.0.0.1"}}};
    f.settings.mode = "PROD";
    f.prompter.answer(true);

    heldRoad.Send({});

    EXPECT_FALSE(fs::exists(ClaimFile()));
    EXPECT_EQ(report.previewed, 0);
    EXPECT_FALSE(Uploaded());
    EXPECT_EQ(f.prompter.answers.size(), 1u) << "nothing was asked";
}

TEST_F(SendRoadTest, PrintDirectPrintsTheVerificationReport)
{
    printDirect = true;
    f.prompter.answer(false);
    road.Send({});
    EXPECT_EQ(report.printed, 1);
    EXPECT_EQ(report.previewed, 0);
}

TEST_F(SendRoadTest, AReportThatDidNotPrintIsToldBeforeTheSendQuestion)
{
    printDirect = true;
    report.failure = "The report was not printed. The printer \"office\" is not accepting jobs.";
    f.prompter.answer(false);
    road.Send({});
    EXPECT_THAT(f.prompter.texts(), ElementsAre(report.failure, "Would you like to send the file now?"));
}

TEST_F(SendRoadTest, DiagnosticModeShowsTheFileThenDeletesIt)
{
    TSendRanges ranges;
    ranges.Diagnostic = true;

    road.Send(ranges);

    EXPECT_THAT(f.prompter.texts(), IsEmpty()) << "no send question";
    EXPECT_EQ(report.printed + report.previewed, 0);
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_THAT(viewer.shown[0], ElementsAre(ClaimFile()));
    EXPECT_THAT(viewer.existedAtShow, ElementsAre(true));
    EXPECT_FALSE(fs::exists(ClaimFile()));
    EXPECT_FALSE(Uploaded());
    EXPECT_EQ(HistoryRows(), 0u);
}

TEST_F(SendRoadTest, ClearinghouseWithoutTransferIsToldOnceBeforeTheBuildAndNothingIsOffered)
{
    for (const char *clearinghouse : {"GENERIC", ""}) {
        SCOPED_TRACE(clearinghouse);
        Clearinghouse = clearinghouse;
        f.settings.mode = "PROD";
        f.prompter.shown.clear();
        report.previewed = 0;
        report.prompter = &f.prompter;

        road.Send({});

        EXPECT_THAT(f.prompter.texts(), ElementsAre(kSendUnknown));
        EXPECT_EQ(report.previewed, 1) << "the file is still built and verified";
        EXPECT_THAT(report.messagesBefore, ElementsAre(kSendUnknown)) << "told before the build";
        EXPECT_FALSE(Uploaded());
        EXPECT_EQ(HistoryRows(), 0u);
        EXPECT_TRUE(fs::exists(ClaimFile()));
    }
}

TEST_F(SendRoadTest, ReversedPatientRangeEndsTheRoadBeforeBuilding)
{
    TSendRanges ranges;
    ranges.PatientFrom = "SMITH";
    ranges.PatientTo = "JONES";

    road.Send(ranges);

    EXPECT_THAT(f.prompter.texts(), ElementsAre(kRangeMessage));
    EXPECT_FALSE(fs::exists(ClaimFile()));
    EXPECT_FALSE(builder.Datapath.IsConnected());
}

TEST_F(SendRoadTest, ReceiveShowsTheFetchedFiles)
{
    Waiting("a.999");
    Waiting("b.277");

    road.Receive();

    EXPECT_THAT(f.prompter.texts(), IsEmpty());
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_THAT(viewer.shown[0], ::testing::UnorderedElementsAre(EMCFolder + "a.999", EMCFolder + "b.277"));
}

TEST_F(SendRoadTest, ReceiveWithNothingWaitingSaysSo)
{
    road.Receive();
    EXPECT_THAT(f.prompter.texts(), ElementsAre("No Reports were downloaded"));
    EXPECT_TRUE(viewer.shown.empty());
}

TEST_F(SendRoadTest, AMissingOutboundFolderIsNamedWithTheServerAndNothingMoreIsSaid)
{
    server->ResetRoot();
    road.Receive();
    EXPECT_THAT(f.prompter.texts(),
                ElementsAre("Outbound directory could not be found. The folder /ReceiveFiles/ is not on 127.0.0.1:" +
                            std::to_string(server->Port()) +
                            ", so no reports were downloaded. Ask AVAILITY to set up this folder for your user ID."));
}

TEST_F(SendRoadTest, ReceiveFromAnUnknownClearinghouse)
{
    Clearinghouse = "GENERIC";
    road.Receive();
    EXPECT_THAT(f.prompter.texts(),
                ElementsAre("Could not determine the clearinghouse. Setup names GENERIC, and reports are received "
                            "from AVAILITY or CAREVU only: choose one of them in Setup.",
                            "No Reports were downloaded"));
}

TEST_F(SendRoadTest, ReportsEmptiesTheListAndShowsTheViewer)
{
    viewer.AddFile("left over");
    road.Reports();
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_THAT(viewer.shown[0], IsEmpty());
}

// Which routine each call reaches, with what.
struct RecordingTransfer : IClearinghouseTransfer {
    std::vector<std::string> calls;
    bool failReceive = false;
    bool ftpAVAILITY(const std::string &FileName, const std::string &UserID, const std::string &Password,
                     const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode) override
    {
        calls.push_back("AVAILITY " + Host + " file=" + fs::path(FileName).filename().string() + " " + UserID + " " +
                        Password + " " + (LocalFolder == EMCFolder ? "EMC" : LocalFolder) + " " +
                        std::to_string(Protocol) + " " + std::to_string(Mode));
        return !FileName.empty();
    }
    bool ftpCareVu(const std::string &FileName, const std::string &UserID, const std::string &Password,
                   const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                   int32_t Protocol, int32_t Mode) override
    {
        calls.push_back("CAREVU " + Host + " file=" + fs::path(FileName).filename().string() + " " + UserID + " " +
                        Password + " " + ClaimType + " " + (LocalFolder == EMCFolder ? "EMC" : LocalFolder) + " " +
                        std::to_string(Protocol) + " " + std::to_string(Mode));
        return !FileName.empty();
    }
    bool ReceiveFailed() const override { return failReceive; }
};

TEST_F(SendRoadTest, TestModeSendsAndFetchesThroughTheTestHostOnly)
{
    RecordingTransfer recording;
    TSendRoad testRoad{TSendRoadServices{builderLink, report, viewer, recording, f.settings, f.prompter, clock, {},
                                         [] { return false; }, {},
                                         TClearinghouseHosts{"prod.availity.test", "qa.availity.test",
                                                             "ftp.carevu.test"}}};
    f.prompter.answer(true);
    testRoad.Send({});
    EXPECT_THAT(recording.calls,
                ElementsAre(std::string("AVAILITY qa.availity.test file=") + kFile + " emcuser s3cretpw EMC 0 1",
                            "AVAILITY qa.availity.test file= emcuser s3cretpw EMC 0 1"));
    EXPECT_EQ(HistoryRows(), 0u);
}

// The roads that need no build, over stand-ins for the builder and the report.
struct NoBuilder : ISendBuilder {
    TDbeConnection connection;
    void CloseConnections() override {}
    bool MakeVerTables() override { return true; }
    std::string RootPath() const override { return "/"; }
    std::string BuildAnsiFile(const StringList &, bool, bool, int32_t, int32_t) override { return {}; }
    StringList ErrorLines() const override { return {}; }
    TDbeConnection &Datapath() override { return connection; }
    TDbeConnection &CorVasta() override { return connection; }
};

class ReceiveRoadTest : public ::testing::Test {
protected:
    ReceiveRoadTest() { EMCFolder = emc.Path() + "/"; }
    TSendRoad Road(std::optional<TClearinghouseHosts> hosts)
    {
        return TSendRoad{TSendRoadServices{builder, report, viewer, transfer, settings, prompter, clock, {}, {}, {},
                                           std::move(hosts)}};
    }

    TempFolder emc;
    NoBuilder builder;
    FakeReport report;
    FakeViewer viewer;
    RecordingTransfer transfer;
    PlainSetupSettings settings;
    ScriptedPrompter prompter;
    FixedClock clock{EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)};
};

struct EndpointCase {
    const char *clearinghouse;
    const char *mode;
    const char *call;
};

void PrintTo(const EndpointCase &c, std::ostream *os) { *os << c.clearinghouse << " " << c.mode; }

class EndpointChoiceTest : public ReceiveRoadTest, public ::testing::WithParamInterface<EndpointCase> {};

TEST_P(EndpointChoiceTest, EachClearinghouseAndModeReachesItsOwnEndpoint)
{
    Clearinghouse = GetParam().clearinghouse;
    settings.mode = GetParam().mode;
    settings.userId = "ACME01";
    settings.password = "pw";
    Road(TClearinghouseHosts{"prod.availity.test", "qa.availity.test", "ftp.carevu.test"}).Receive();
    EXPECT_THAT(transfer.calls, ElementsAre(GetParam().call));
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, EndpointChoiceTest,
    ::testing::Values(EndpointCase{"AVAILITY", "PROD", "AVAILITY prod.availity.test file= ACME01 pw EMC 0 1"},
                      EndpointCase{"AVAILITY", "TEST", "AVAILITY qa.availity.test file= ACME01 pw EMC 0 1"},
                      // CAREVU has one endpoint whatever the mode.
                      EndpointCase{"CAREVU", "TEST", "CAREVU ftp.carevu.test file= ACME01 pw P EMC 0 1"},
                      EndpointCase{"CAREVU", "PROD", "CAREVU ftp.carevu.test file= ACME01 pw P EMC 0 1"}));

TEST_F(ReceiveRoadTest, HostsComeFromTheClearinghouseSettingsFileAtEachReceive)
{
    // A configuration folder of this test's own.
    TempFolder config;
    const std::string previous = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    Clearinghouse = "AVAILITY";
    settings.mode = "TEST";
    TSendRoad road = Road(std::nullopt);
    road.Receive();
    fs::create_directories(fs::path(ClearinghouseSettingsFile()).parent_path());
    TempFolder::WriteText(ClearinghouseSettingsFile(), "[AVAILITY]\nTestHost=qa.from-settings.test\n");
    road.Receive();
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    ASSERT_EQ(transfer.calls.size(), 2u);
    EXPECT_THAT(transfer.calls[0], HasSubstr(std::string(" ") + TClearinghouseHosts::Defaults().AvailityTest + " "));
    EXPECT_THAT(transfer.calls[1], HasSubstr(" qa.from-settings.test "));
}

TEST_F(ReceiveRoadTest, FailedReceiveNeverSaysNoReportsWereDownloaded)
{
    Clearinghouse = "AVAILITY";
    transfer.failReceive = true;
    Road(std::nullopt).Receive();
    EXPECT_THAT(prompter.texts(), IsEmpty()) << "the routine has told why";
    transfer.failReceive = false;
    Road(std::nullopt).Receive();
    EXPECT_THAT(prompter.texts(), ElementsAre("No Reports were downloaded"));
}

class SendWithDataErrorsTest : public SendRoadTest {
protected:
    static demo::DemoOptions WithErrors()
    {
        demo::DemoOptions options;
        options.dataErrors = true;
        return options;
    }
    SendWithDataErrorsTest() : SendRoadTest(WithErrors()) {}
};

TEST_F(SendWithDataErrorsTest, ErrorsAreOfferedAsAReportAndNothingIsSent)
{
    f.settings.mode = "PROD";
    f.prompter.answer(true);

    road.Send({});

    EXPECT_THAT(f.prompter.texts(), ElementsAre(kErrorQuestion));
    ASSERT_EQ(errorReports.size(), 1u);
    EXPECT_EQ(errorReports[0], builder.mmo997);
    EXPECT_FALSE(errorReports[0].empty());
    EXPECT_EQ(report.printed + report.previewed, 0);
    EXPECT_FALSE(Uploaded());
    EXPECT_EQ(HistoryRows(), 0u);
    EXPECT_FALSE(fs::exists(ClaimFile())) << "a file built on wrong data is not left to be sent";
}

TEST_F(SendWithDataErrorsTest, DecliningTheErrorReportShowsNothing)
{
    f.prompter.answer(false);
    road.Send({});
    EXPECT_TRUE(errorReports.empty());
    EXPECT_FALSE(Uploaded());
}

struct RangeCase {
    TSendRanges ranges;
    bool inOrder;
};

// Ranges with one From/To pair set.
TSendRanges Range(std::string TSendRanges::*from, std::string TSendRanges::*to, const char *f, const char *t)
{
    TSendRanges r;
    r.*from = f;
    r.*to = t;
    return r;
}

TSendRanges Patients(const char *f, const char *t)
{
    return Range(&TSendRanges::PatientFrom, &TSendRanges::PatientTo, f, t);
}

TSendRanges Providers(const char *f, const char *t)
{
    return Range(&TSendRanges::ProviderFrom, &TSendRanges::ProviderTo, f, t);
}

TSendRanges Invoices(const char *f, const char *t)
{
    return Range(&TSendRanges::InvoiceFrom, &TSendRanges::InvoiceTo, f, t);
}

class RangeCheckTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeCheckTest, FromAboveANonEmptyToIsRefused)
{
    EXPECT_EQ(RangesInOrder(GetParam().ranges), GetParam().inOrder);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeCheckTest,
                         ::testing::Values(RangeCase{Patients("SMITH", ""), true},
                                           RangeCase{Patients("SMITH", "JONES"), false},
                                           RangeCase{Patients("JONES", "SMITH"), true},
                                           RangeCase{Patients("smith", "SMITH"), false}, // by character codes
                                           RangeCase{Providers("DR2", "DR1"), false},
                                           RangeCase{Providers("DR2", ""), true},
                                           RangeCase{Invoices("900", "100"), true}));

TEST(ClaimFileNameTest, DataFolderThenTheTimeThenTheClaimType)
{
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 500);
    EXPECT_EQ(ClaimFileName("/data/", t, 0), "/data/240305140709p.xmt");
    EXPECT_EQ(ClaimFileName("/data", t, 1), "/data/240305140709i.xmt");
    EXPECT_EQ(ClaimFileName("/d/", EncodeDateTime(2009, 12, 31, 0, 0, 0, 0), 0), "/d/091231000000p.xmt");
}

} // namespace
