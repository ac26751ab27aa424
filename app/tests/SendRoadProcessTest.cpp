// Two workstations on one practice folder, and a workstation killed between
// its upload and its billing: each a real process running the send road
// against the local SFTP test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "BuildFixture.h"
#include "ChildProcess.h"
#include "DemoGenerator.h"
#include "PracticeUsers.h"
#include "TestServer.h"

extern char **environ;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct Workstation {
    pid_t pid = -1;
    std::string output;
    int status = 0;
    int commands = -1; // write end of the standard input of one that stays open
    std::string Output() const { return TempFolder::ReadText(output); }
};

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const char *const kUnableToRemove = "Unable to remove temporary table.";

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

    // The worker's command line on this practice, then extra (a later option wins).
    std::vector<std::string> Args(const std::vector<std::string> &extra, int port = 0) const
    {
        std::vector<std::string> args = {SEND_ROAD_PROCESS,
                                         "--practice",    f.Folder(),
                                         "--dictionary",  f.Folder() + "/" + demo::PracticeDictionaryName,
                                         "--data",        data.Path(),
                                         "--emc",         emc.Path(),
                                         "--port",        std::to_string(port ? port : server->Port()),
                                         "--known-hosts", config / "known_hosts"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    Workstation Start(std::vector<std::string> extra, bool stay = false, int port = 0)
    {
        Workstation w;
        int pipeEnds[2] = {-1, -1};
        if (stay) {
            EXPECT_EQ(pipe(pipeEnds), 0);
            w.commands = pipeEnds[1];
            fcntl(w.commands, F_SETFD, FD_CLOEXEC);
            extra.push_back("--stay");
        }
        w.output = logs / ("ws" + std::to_string(++started) + ".txt");
        const std::vector<std::string> args = Args(extra, port);
        std::vector<char *> argv;
        for (auto &a : const_cast<std::vector<std::string> &>(args))
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, w.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (stay)
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        EXPECT_EQ(posix_spawn(&w.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (stay) {
            close(pipeEnds[0]);
            WaitFor(w, "ready\n", 1);
        }
        return w;
    }

    // Waits (generously) until the workstation's output holds the text n times.
    static void WaitFor(const Workstation &w, const std::string &text, size_t n)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Count(w.Output(), text) < n && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(Count(w.Output(), text), n) << w.Output();
    }

    // Hands an open workstation a command without waiting for it.
    static void Press(Workstation &w, const std::string &command)
    {
        const std::string line = command + "\n";
        ASSERT_EQ(write(w.commands, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // Hands it a command and waits until it has been carried out.
    static void Do(Workstation &w, const std::string &command)
    {
        const size_t before = Count(w.Output(), "done\n");
        Press(w, command);
        WaitFor(w, "done\n", before + 1);
    }

    static void Quit(Workstation &w)
    {
        Press(w, "quit");
        close(w.commands);
        Wait(w);
    }

    static void Wait(Workstation &w)
    {
        ASSERT_EQ(waitpid(w.pid, &w.status, 0), w.pid);
    }

    Workstation Run(std::vector<std::string> extra, int port = 0)
    {
        Workstation w = Start(std::move(extra), false, port);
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

    // Claims in all the files the server holds.
    size_t SentClaims() const
    {
        size_t sent = 0;
        for (const auto &[name, text] : Uploaded())
            sent += Claims(text);
        return sent;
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

    EXPECT_EQ(SentClaims(), invoices.size()) << a.Output() << b.Output();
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

// Workstations that stay open all day: one that built and answered No, or
// sent and sits idle, keeps no other workstation from building.
TEST_F(SendRoadProcessTest, AnOpenIdleWorkstationBlocksNoOtherSend)
{
    const auto invoices = PendingInvoices();
    ASSERT_GE(invoices.size(), 3u);
    const std::string second = invoices[invoices.size() / 3], third = invoices[2 * invoices.size() / 3];
    const auto before = [](const std::string &inv) { return std::to_string(std::stol(inv) - 1); };

    Workstation a = Start({}, true);
    Do(a, "send-no");
    ASSERT_THAT(a.Output(), HasSubstr("question: Would you like to send the file now?"));
    ASSERT_TRUE(Uploaded().empty());

    Workstation b = Run({"--invoices", invoices.front(), before(second)});
    EXPECT_THAT(b.Output(), HasSubstr(" sent in "));

    // A sends (a range of its own) and stays open, idle.
    Workstation idle = Start({"--invoices", second, before(third)}, true);
    Do(idle, "send");
    EXPECT_THAT(idle.Output(), HasSubstr(" sent in "));
    Workstation c = Run({"--invoices", third, invoices.back()});
    EXPECT_THAT(c.Output(), HasSubstr(" sent in "));

    // Everything is sent: the next build finds nothing, after remaking the table.
    Do(a, "send");
    EXPECT_THAT(a.Output(), HasSubstr("info: There are no claims to send."));
    Quit(a);
    Quit(idle);
    for (const Workstation *w : {&a, &b, &idle, &c})
        EXPECT_THAT(w->Output(), Not(HasSubstr(kUnableToRemove))) << w->Output();
    EXPECT_EQ(Uploaded().size(), 3u);
    ExpectEachNotedOnce(invoices);
}

TEST_F(SendRoadProcessTest, TwoOpenWorkstationsPressingSendTogetherSendEachClaimOnce)
{
    const auto invoices = PendingInvoices();
    Workstation a = Start({}, true), b = Start({}, true);
    // Both have built before and sit idle.
    Do(a, "send-no");
    Do(b, "send-no");
    Press(a, "send");
    Press(b, "send");
    WaitFor(a, "done\n", 2);
    WaitFor(b, "done\n", 2);
    Quit(a);
    Quit(b);

    EXPECT_EQ(SentClaims(), invoices.size()) << a.Output() << b.Output();
    ExpectEachNotedOnce(invoices);
    for (const Workstation *w : {&a, &b})
        EXPECT_THAT(w->Output(), Not(HasSubstr(kUnableToRemove))) << w->Output();
}

// Workstations killed at random moments of remaking the verification table
// and of the build leave nothing that keeps the practice from sending.
TEST_F(SendRoadProcessTest, KillsWhileTheTableIsRemadeOrTheBuildRunsNeverBlockTheNextSend)
{
    const auto invoices = PendingInvoices();
    Workstation b = Start({}, true);
    Do(b, "send-no");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 100);
    for (int i = 0; i < 30; ++i) {
        Workstation a = Start({i % 3 ? "--loop-tables" : "--loop"});
        // Once it has begun, at a random moment of its rounds.
        WaitFor(a, "loop\n", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        kill(a.pid, SIGKILL);
        Wait(a);
        Do(b, "tables");
        ASSERT_THAT(b.Output(), Not(HasSubstr(kUnableToRemove))) << "after kill " << i << ":\n" << a.Output();
    }
    Do(b, "send");
    Quit(b);
    EXPECT_THAT(b.Output(), HasSubstr(std::to_string(invoices.size()) + " claims were sent in "));
    Workstation a = Run({});
    EXPECT_THAT(a.Output(), HasSubstr("info: There are no claims to send."));
    EXPECT_THAT(a.Output() + b.Output(), Not(HasSubstr(kUnableToRemove)));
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
                                          "into the next claim file built."));
    EXPECT_THAT(start.Output(), Not(HasSubstr("question")));
    EXPECT_FALSE(fs::exists(onServer));
    EXPECT_TRUE(Notes().empty());

    Workstation next = Run({});
    const auto files = Uploaded();
    ASSERT_EQ(files.size(), 1u) << next.Output();
    EXPECT_EQ(Claims(files.begin()->second), invoices.size());
    ExpectEachNotedOnce(invoices);
}

// Two users of the practice group, on a practice folder of that group
// without the set-group bit: each replaces the table the other made.
TEST_F(SendRoadProcessTest, TwoUsersOfThePracticeGroupEachRemakeTheTableTheOtherMade)
{
    PracticeUsers users;
    if (const std::string why = users.Make(); !why.empty())
        GTEST_SKIP() << why;
    const auto invoices = PendingInvoices();
    // The practice's files as the administrator hands them to the group.
    const gid_t group = PracticeUsers::Gid(users.group);
    ASSERT_EQ(chown(f.Folder().c_str(), static_cast<uid_t>(-1), group), 0);
    chmod(f.Folder().c_str(), 0770);
    for (const auto &e : fs::recursive_directory_iterator(f.Folder())) {
        ASSERT_EQ(chown(e.path().c_str(), static_cast<uid_t>(-1), group), 0);
        chmod(e.path().c_str(), e.is_directory() ? 0770 : 0660);
    }
    const auto build = [&](const std::string &user) {
        const std::string own = users.Home(user);
        users.Own(own + "/data", user, 0700);
        return users.RunAs(user, Args({"--answer-no", "--data", own + "/data", "--emc", own}));
    };

    for (const std::string &user : {users.a, users.b, users.a}) {
        const std::string output = build(user);
        EXPECT_THAT(output, HasSubstr("question: Would you like to send the file now?")) << user << ":\n" << output;
        EXPECT_THAT(output, Not(HasSubstr(kUnableToRemove))) << user;
        struct stat table {};
        ASSERT_EQ(stat((f.Folder() + "/KVVERIFY.NDT").c_str(), &table), 0);
        EXPECT_EQ(table.st_uid, PracticeUsers::Uid(user));
        EXPECT_EQ(table.st_gid, group);
        EXPECT_EQ(table.st_mode & 0777, 0660u);
    }
    EXPECT_EQ(f.OwnRows("Select INVOICE From \"KVVERIFY.NDT\"").size(), invoices.size());

    // A practice folder where B may not remove A's table (sticky), or may not
    // change anything: B is told which file, why and what to set.
    const struct {
        mode_t mode;
        const char *reason;
    } refusals[] = {{01770, "Operation not permitted"}, {0750, "Permission denied"}};
    for (const auto &r : refusals) {
        chmod(f.Folder().c_str(), r.mode);
        const std::string refused = build(users.b);
        EXPECT_THAT(refused, HasSubstr("info: Unable to remove temporary table. " + f.Folder() +
                                       "/KVVERIFY.NDT cannot be replaced from workstation "));
        EXPECT_THAT(refused, HasSubstr(std::string(": ") + r.reason + ". The administrator must give the practice "
                                       "group write access to the folder " + f.Folder() + "/ (chgrp <practice group> "));
        EXPECT_THAT(refused, Not(HasSubstr("question:")));
    }
}

} // namespace
