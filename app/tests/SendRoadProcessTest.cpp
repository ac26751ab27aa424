// Two workstations on one practice folder, and a workstation killed between
// its upload and its billing: each a real process running the send road
// against the local SFTP test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "BuildFixture.h"
#include "ChildProcess.h"
#include "DemoGenerator.h"
#include "TestServer.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct Workstation {
    pid_t pid = -1;
    std::string output;
    int status = 0;
    std::string Output() const { return TempFolder::ReadText(output); }
};

class SendRoadProcessTest : public ::testing::Test {
protected:
    explicit SendRoadProcessTest(demo::DemoOptions options = {}) : f(options)
    {
        server = &SharedTestServer::Get(TestServer::Sftp);
        server->ResetRoot();
        fs::create_directories(server->Root() + "/SendFiles");
        fs::create_directories(server->Root() + "/ReceiveFiles");
        server->Server().Trust(config / "known_hosts");
        f.ExecPractice("Delete From \"BILLING HISTORY\"");
    }

    Workstation Start(std::vector<std::string> extra, int port = 0)
    {
        Workstation w;
        w.output = logs / ("ws" + std::to_string(++started) + ".txt");
        std::vector<std::string> args = {SEND_ROAD_PROCESS,
                                         "--practice",    f.Folder(),
                                         "--dictionary",  f.Folder() + "/" + demo::PracticeDictionaryName,
                                         "--data",        data.Path(),
                                         "--emc",         emc.Path(),
                                         "--port",        std::to_string(port ? port : server->Port()),
                                         "--known-hosts", config / "known_hosts"};
        args.insert(args.end(), extra.begin(), extra.end());
        w.pid = StartWithOutput(args, w.output);
        EXPECT_NE(w.pid, -1);
        return w;
    }

    static void Wait(Workstation &w)
    {
        ASSERT_EQ(waitpid(w.pid, &w.status, 0), w.pid);
    }

    Workstation Run(std::vector<std::string> extra, int port = 0)
    {
        Workstation w = Start(std::move(extra), port);
        Wait(w);
        return w;
    }

    // The uploaded files' names and texts.
    std::map<std::string, std::string> Uploaded() const
    {
        std::map<std::string, std::string> files;
        for (const auto &e : fs::directory_iterator(server->Root() + "/SendFiles"))
            files[e.path().filename().string()] = TempFolder::ReadText(e.path());
        return files;
    }

    static std::string Isa13(const std::string &x12)
    {
        std::vector<std::string> elements;
        std::string element;
        for (char c : x12.substr(0, x12.find('~'))) {
            if (c == '*') {
                elements.push_back(element);
                element.clear();
            } else
                element += c;
        }
        return elements.size() > 13 ? elements[13] : std::string();
    }

    static size_t Claims(const std::string &x12)
    {
        size_t n = 0;
        for (size_t at = x12.find("~CLM*"); at != std::string::npos; at = x12.find("~CLM*", at + 1))
            ++n;
        return n;
    }

    // Invoice -> number of billing notes.
    std::map<std::string, int> Notes()
    {
        std::map<std::string, int> notes;
        for (const auto &row : f.PracticeRows("Select INVOICE From \"BILLING HISTORY\""))
            ++notes[row.at("INVOICE")];
        return notes;
    }

    // The claims a Send of everything would pick, by a build that sends nothing.
    std::vector<std::string> PendingInvoices()
    {
        f.Build();
        std::vector<std::string> invoices;
        for (const auto &row : f.OwnRows("Select INVOICE From \"KVVERIFY.NDT\""))
            invoices.push_back(row.at("INVOICE"));
        std::sort(invoices.begin(), invoices.end(),
                  [](const std::string &a, const std::string &b) { return std::stol(a) < std::stol(b); });
        fs::remove(f.FileName());
        return invoices;
    }

    void ExpectEachNotedOnce(const std::vector<std::string> &invoices)
    {
        const auto notes = Notes();
        EXPECT_EQ(notes.size(), invoices.size());
        for (const auto &inv : invoices)
            EXPECT_EQ(notes.count(inv) ? notes.at(inv) : 0, 1) << inv;
    }

    static std::string HostName()
    {
        char name[256] = {};
        gethostname(name, sizeof name - 1);
        return name;
    }

    BuildFixture f;
    TempFolder data, emc, config, logs;
    SharedTestServer *server = nullptr;
    int started = 0;
};

TEST_F(SendRoadProcessTest, ASecondWorkstationIsToldWhoIsSendingAndBuildsNothing)
{
    const auto invoices = PendingInvoices();
    const std::string go = logs / "go";
    Workstation a = Start({"--pause-file", go});
    // A waits at its send question, holding the practice.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a.Output().find("Would you like to send") == std::string::npos && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_THAT(a.Output(), HasSubstr("Would you like to send"));

    Workstation b = Run({});
    EXPECT_THAT(b.Output(), HasSubstr("info: Claims of this practice are being sent from workstation " + HostName() +
                                      " (user "));
    EXPECT_THAT(b.Output(), HasSubstr(" since 2024-03-05 14:07. Nothing was built"));
    EXPECT_THAT(b.Output(), Not(HasSubstr("question")));
    EXPECT_EQ(std::distance(fs::directory_iterator(data.Path()), fs::directory_iterator()), 1) << "only A's file";

    TempFolder::WriteText(go, "");
    Wait(a);
    EXPECT_THAT(a.Output(), HasSubstr(std::to_string(invoices.size()) + " claims were sent in 240305140709p.xmt"));
    EXPECT_EQ(Uploaded().size(), 1u);
    ExpectEachNotedOnce(invoices);
}

TEST_F(SendRoadProcessTest, SimultaneousSendsSendEachClaimOnce)
{
    const auto invoices = PendingInvoices();
    Workstation a = Start({});
    Workstation b = Start({});
    Wait(a);
    Wait(b);

    size_t sent = 0;
    for (const auto &[name, text] : Uploaded())
        sent += Claims(text);
    EXPECT_EQ(sent, invoices.size()) << a.Output() << b.Output();
    ExpectEachNotedOnce(invoices);
}

TEST_F(SendRoadProcessTest, BuildsInTheSameSecondGetTheirOwnControlNumbersAndNames)
{
    const auto invoices = PendingInvoices();
    ASSERT_GE(invoices.size(), 2u);
    const std::string middle = invoices[invoices.size() / 2];
    Run({"--invoices", invoices.front(), std::to_string(std::stol(middle) - 1)});
    Run({"--invoices", middle, invoices.back()});

    const auto files = Uploaded();
    ASSERT_EQ(files.size(), 2u);
    std::set<std::string> controls;
    for (const auto &[name, text] : files) {
        EXPECT_EQ(name.substr(0, 10), "2403051407") << "today's form of the name";
        controls.insert(Isa13(text));
        EXPECT_EQ(Isa13(text).size(), 9u);
    }
    EXPECT_EQ(controls.size(), 2u);
    ExpectEachNotedOnce(invoices);
}

TEST_F(SendRoadProcessTest, AKillDuringBillingIsCompletedAtTheNextStartAndNothingIsSentTwice)
{
    const auto invoices = PendingInvoices();
    Workstation killed = Run({"--kill-in-billing"});
    ASSERT_TRUE(WIFSIGNALED(killed.status));
    ASSERT_EQ(Uploaded().size(), 1u);
    EXPECT_EQ(Notes().size(), 1u) << "killed once the first claim was marked";

    Workstation start = Run({"--settle"});
    EXPECT_THAT(start.Output(), HasSubstr("info: The file 240305140709p.xmt was sent to 127.0.0.1, but the program "
                                          "stopped before its claims were marked as billed. They are marked now."));
    EXPECT_THAT(start.Output(), Not(HasSubstr("question")));
    ExpectEachNotedOnce(invoices);
    EXPECT_EQ(f.PracticeRows("Select INVOICE From BILLING Where INS1_STAT = 'S' and INS1_DATE = '2024-03-05'").size(), invoices.size());

    Workstation next = Run({});
    EXPECT_THAT(next.Output(), HasSubstr("info: There are no claims to send."));
    EXPECT_EQ(Uploaded().size(), 1u);
    ExpectEachNotedOnce(invoices);
}

// Killed as the upload returns: the program cannot know that the server holds
// the file, so the next start looks there and bills the claims without a question.
TEST_F(SendRoadProcessTest, AKillAfterTheUploadIsSettledByWhatTheServerHolds)
{
    const auto invoices = PendingInvoices();
    Workstation killed = Run({"--kill-after-upload"});
    ASSERT_TRUE(WIFSIGNALED(killed.status));
    EXPECT_TRUE(Notes().empty());

    Workstation next = Run({});
    EXPECT_THAT(next.Output(), HasSubstr("info: The file 240305140709p.xmt (interchange "));
    EXPECT_THAT(next.Output(), HasSubstr(") is on 127.0.0.1 whole. Its claims are marked as billed now."));
    EXPECT_THAT(next.Output(), Not(HasSubstr("question")));
    EXPECT_THAT(next.Output(), HasSubstr("info: There are no claims to send."));
    EXPECT_EQ(Uploaded().size(), 1u);
    ExpectEachNotedOnce(invoices);
}

// Where the server cannot be reached, the operator is asked, with the file,
// its interchange number, the server and the claims named.
TEST_F(SendRoadProcessTest, AFileWhoseUploadMayNotHaveEndedIsAskedAboutOnlyWhenTheServerCannotTell)
{
    const auto invoices = PendingInvoices();
    Workstation killed = Run({"--kill-after-upload"});
    ASSERT_TRUE(WIFSIGNALED(killed.status));

    TempFolder root;
    TestServer gone(TestServer::Sftp, root.Path(), kTestUser, kTestPassword);
    const int unreachable = gone.Port();
    gone.Stop();
    Workstation start = Run({"--settle"}, unreachable);
    EXPECT_THAT(start.Output(), HasSubstr("question: The file 240305140709p.xmt (interchange "));
    EXPECT_THAT(start.Output(), HasSubstr(") may or may not have reached 127.0.0.1. Its claims are invoices "));
    EXPECT_THAT(start.Output(), HasSubstr("The server could not tell."));
    for (const auto &inv : invoices)
        EXPECT_THAT(start.Output(), HasSubstr(inv)) << inv;
    ExpectEachNotedOnce(invoices); // the answer was Yes

    Workstation next = Run({});
    EXPECT_THAT(next.Output(), HasSubstr("info: There are no claims to send."));
    EXPECT_EQ(Uploaded().size(), 1u);
    ExpectEachNotedOnce(invoices);
}

// A practice large enough that its claim file goes out in many writes.
class LargeSendRoadProcessTest : public SendRoadProcessTest {
protected:
    LargeSendRoadProcessTest() : SendRoadProcessTest(demo::DemoOptions{.largeClaims = kClaims}) {}
    static constexpr int kClaims = 300;
};

// Killed in the middle of the upload: the start of the claim file lies on the
// server under its own name. The next start removes it without a question,
// and the next Send sends every claim once.
TEST_F(LargeSendRoadProcessTest, AKillMidUploadLeavesNoPartOnTheServerAndNothingBilled)
{
    const auto invoices = PendingInvoices();
    const std::string onServer = server->Root() + "/SendFiles/240305140709p.xmt";
    {
        // The server stops answering once 64 KiB have arrived; the process is killed then.
        ServerControl hanging(*server, ".hangafter", "65536");
        Workstation w = Start({});
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto arrived = [&] {
            std::error_code ec;
            const auto size = fs::file_size(onServer, ec);
            return !ec && size >= 32768;
        };
        while (!arrived() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(w.pid, SIGKILL);
        Wait(w);
        ASSERT_TRUE(WIFSIGNALED(w.status)) << w.Output();
    }
    ASSERT_TRUE(fs::exists(onServer));
    ASSERT_GE(fs::file_size(onServer), 32768u);
    ASSERT_EQ(TempFolder::ReadText(onServer).find("~IEA*"), std::string::npos) << "only the start of the file";
    EXPECT_TRUE(Notes().empty());

    Workstation start = Run({"--settle"});
    EXPECT_THAT(start.Output(), HasSubstr("info: Only a part of 240305140709p.xmt had reached 127.0.0.1; it was "
                                          "removed there. Its claims were not sent in it; those not yet billed go "
                                          "with the next Send."));
    EXPECT_THAT(start.Output(), Not(HasSubstr("question")));
    EXPECT_FALSE(fs::exists(onServer));
    EXPECT_TRUE(Notes().empty());

    Workstation next = Run({});
    const auto files = Uploaded();
    ASSERT_EQ(files.size(), 1u) << next.Output();
    EXPECT_EQ(Claims(files.begin()->second), invoices.size());
    ExpectEachNotedOnce(invoices);
}

} // namespace
