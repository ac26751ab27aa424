// Two workstations on one practice folder, and a workstation killed between
// its upload and its billing: each a real process running the send road
// against the local SFTP test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "BuildFixture.h"
#include "ChildProcess.h"
#include "DemoGenerator.h"
#include "PracticeUsers.h"
#include "TestServer.h"
#include "TransferRoutines.h"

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
        const std::vector<std::string> args = asUser ? asUser(Args(extra, port)) : Args(extra, port);
        w.pid = StartWithOutput(args, w.output, TChildOptions{.input = stay ? pipeEnds[0] : -1});
        EXPECT_NE(w.pid, -1);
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

    // The practice's files as the administrator hands them to the group:
    // the group's, 0770 and 0660, without the set-group bit.
    void GiveToGroup(gid_t group)
    {
        ASSERT_EQ(chown(f.Folder().c_str(), static_cast<uid_t>(-1), group), 0);
        chmod(f.Folder().c_str(), 0770);
        for (const auto &e : fs::recursive_directory_iterator(f.Folder())) {
            ASSERT_EQ(chown(e.path().c_str(), static_cast<uid_t>(-1), group), 0);
            chmod(e.path().c_str(), e.is_directory() ? 0770 : 0660);
        }
    }

    // Set, Start runs the worker's command line through it (as another user).
    std::function<std::vector<std::string>(const std::vector<std::string> &)> asUser;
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

// Every byte of the claim file may have gone out (the next start would take a
// file the server no longer holds as taken by the clearinghouse), but the
// server holds only a part, which the program removes; killed right after
// that removal, the next start bills nothing and the next Send sends the claims.
TEST_F(SendRoadProcessTest, AKillRightAfterAPartWasRemovedFromTheServerBillsNothing)
{
    const auto invoices = PendingInvoices();
    ASSERT_GE(invoices.size(), 3u);
    // A small file: its first write is its last.
    const std::vector<std::string> few = {"--invoices", invoices[0], invoices[2]};
    const std::string journal = logs / "journal";
    const std::string onServer = server->Root() + "/SendFiles/240305140709p.xmt";
    const auto killAtRemoval = [&](std::vector<std::string> extra) {
        ServerControl journaling(*server, ".journal", journal);
        // The part goes, but the answer never comes: the workstation waits there.
        ServerControl unanswered(*server, ".hangafterremove", "");
        Workstation w = Start(std::move(extra));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (TempFolder::ReadText(journal).find("server-remove") == std::string::npos &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(w.pid, SIGKILL);
        Wait(w);
        ASSERT_THAT(TempFolder::ReadText(journal), HasSubstr("server-remove")) << w.Output();
        ASSERT_TRUE(WIFSIGNALED(w.status)) << w.Output();
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             fs::exists(onServer) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(fs::exists(onServer));
    };
    const struct {
        const char *where;
        std::function<void()> play;
    } cases[] = {
        {"the line cut in the middle of the upload, the part removed by the Send",
         [&] {
             ServerControl cut(*server, ".dropafter", "100");
             killAtRemoval(few);
         }},
        {"the part found and removed by the next start's look",
         [&] {
             std::vector<std::string> extra = few;
             extra.push_back("--kill-after-upload");
             Run(extra);
             fs::resize_file(onServer, fs::file_size(onServer) / 2);
             killAtRemoval({"--settle"});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        server->ResetRoot({"SendFiles", "ReceiveFiles"});
        f.ExecPractice("Delete From \"BILLING HISTORY\"");
        f.ExecPractice("Update BILLING Set INS1_STAT = 'P' Where INVOICE In (" + invoices[0] + ", " + invoices[1] + ", " +
                       invoices[2] + ")");
        fs::remove_all(f.Folder() + "/EMCSend");
        for (const auto &e : fs::directory_iterator(data.Path()))
            fs::remove_all(e.path());
        fs::remove(journal);
        c.play();
        if (HasFatalFailure())
            return;

        Workstation start = Run({"--settle"});
        EXPECT_THAT(start.Output(), Not(HasSubstr("marked as billed now"))) << start.Output();
        EXPECT_TRUE(Notes().empty());
        Workstation next = Run(few);
        EXPECT_THAT(next.Output(), HasSubstr("3 claims were sent in ")) << next.Output();
        EXPECT_EQ(SentClaims(), 3u);
        ExpectEachNotedOnce({invoices[0], invoices[1], invoices[2]});
    }
}

// Two users of the practice group on their own workstations: each finishes
// what the other's killed Send left (billing after the upload, billing cut
// short, an upload cut short), and every claim is billed once.
TEST_F(SendRoadProcessTest, TwoUsersOfThePracticeGroupFinishWhatTheOthersKilledSendLeft)
{
    PracticeUsers users;
    if (const std::string why = users.Make(); !why.empty())
        GTEST_SKIP() << why;
    const auto invoices = PendingInvoices();
    ASSERT_GE(invoices.size(), 4u);
    GiveToGroup(PracticeUsers::Gid(users.group));
    const std::string knownHosts = users.base / "known_hosts";
    fs::copy_file(config / "known_hosts", knownHosts);
    chmod(knownHosts.c_str(), 0644);
    const auto send = [&](const std::string &user, std::vector<std::string> extra) {
        const std::string own = users.Home(user);
        users.Own(own + "/data", user, 0700);
        extra.insert(extra.end(), {"--data", own + "/data", "--emc", own, "--known-hosts", knownHosts});
        return users.StartAs(user, Args(extra));
    };
    const auto quarter = [&](size_t q) {
        return std::vector<std::string>{"--invoices", invoices[q * invoices.size() / 4],
                                        q == 3 ? invoices.back()
                                               : std::to_string(std::stol(invoices[(q + 1) * invoices.size() / 4]) - 1)};
    };
    const auto with = [](std::vector<std::string> a, const std::vector<std::string> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::string all;
    const auto run = [&](const std::string &user, const std::vector<std::string> &extra) {
        const auto started = send(user, extra);
        PracticeUsers::Wait(started.pid);
        all += TempFolder::ReadText(started.output);
        return TempFolder::ReadText(started.output);
    };

    // A dies once the server holds its file; B's Send bills it, then sends its own.
    run(users.a, with(quarter(0), {"--kill-after-upload"}));
    EXPECT_THAT(run(users.b, quarter(1)), HasSubstr(") is on 127.0.0.1 whole. Its claims are marked as billed now."));
    // B dies after its first billing note; A's Send completes that billing.
    run(users.b, with(quarter(2), {"--kill-in-billing"}));
    EXPECT_THAT(run(users.a, quarter(3)), HasSubstr("but the program stopped before its claims were marked as billed"));
    // Nothing is left.
    EXPECT_THAT(run(users.b, {}), HasSubstr("info: There are no claims to send."));
    EXPECT_THAT(all, Not(HasSubstr(kUnableToRemove)));
    EXPECT_THAT(all, Not(HasSubstr("Could not receive into")));
    EXPECT_THAT(all, Not(HasSubstr("question: The file")));
    EXPECT_THAT(all, Not(HasSubstr("error: ")));
    EXPECT_EQ(SentClaims(), invoices.size());
    ExpectEachNotedOnce(invoices);
}

// Two users' workstations make the practice's send folder and its lock at
// the same moment (the practice's first Send, in a folder without the
// set-group bit): neither ever finds them closed to it.
TEST_F(SendRoadProcessTest, TwoUsersMakingTheSendFolderAtOnceBothTakeItsLock)
{
    PracticeUsers users;
    if (const std::string why = users.Make(); !why.empty())
        GTEST_SKIP() << why;
    PendingInvoices();
    GiveToGroup(PracticeUsers::Gid(users.group));
    Workstation at[2];
    for (int i = 0; i < 2; ++i) {
        const std::string user = i ? users.b : users.a;
        asUser = [&users, user](const std::vector<std::string> &args) { return users.AsUser(user, args); };
        users.Own(users.Home(user) + "/data", user, 0700);
        at[i] = Start({"--data", users.Home(user) + "/data", "--emc", users.Home(user)}, true);
    }
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        fs::remove_all(f.Folder() + "/EMCSend");
        const size_t before[2] = {Count(at[0].Output(), "done\n"), Count(at[1].Output(), "done\n")};
        Press(at[0], "tables");
        Press(at[1], "tables");
        WaitFor(at[0], "done\n", before[0] + 1);
        WaitFor(at[1], "done\n", before[1] + 1);
    }
    for (Workstation &w : at) {
        Quit(w);
        EXPECT_THAT(w.Output(), Not(HasSubstr("error: "))) << w.Output();
    }
}

// A practice's day: three workstations stay open on one practice folder and
// send and receive in turns against the local server while new claims
// become pending between rounds; workstations are killed at random moments
// (build, upload, billing, receive), lines are cut at random points of an
// upload or a download, a close is answered late and Disconnect pressed.
// At the end every claim is billed once, held once by the clearinghouse,
// and every response lies once in the EMC folder.
class PracticeDayTest : public SendRoadProcessTest {
protected:
    // Enough claims that a day's larger files go out in several writes.
    PracticeDayTest() : SendRoadProcessTest(demo::DemoOptions{.largeClaims = 160}) {}

    // A workstation: its process, its own data folder, and the file that
    // stands for its Disconnect button.
    struct Seat {
        Workstation w;
        std::string data, disconnect;
    };

    Seat &Open(Seat &seat, int n)
    {
        seat.data = data / ("ws" + std::to_string(n));
        fs::create_directories(seat.data);
        seat.disconnect = seat.data + "/disconnect";
        std::vector<std::string> extra = {"--data", seat.data, "--disconnect-file", seat.disconnect};
        asUser = nullptr;
        if (users) {
            // The first two workstations are user A's, the third user B's.
            const std::string user = n < 2 ? users->a : users->b;
            users->Own(seat.data, user, 0700);
            asUser = [this, user](const std::vector<std::string> &args) { return users->AsUser(user, args); };
            extra.insert(extra.end(), {"--known-hosts", users->base / "known_hosts"});
        }
        seat.w = Start(extra, true);
        outputs.push_back(seat.w.output);
        return seat;
    }

    // The command's output so far (since the press).
    static std::string Since(const Workstation &w, size_t from)
    {
        const std::string output = w.Output();
        return output.substr(std::min(from, output.size()));
    }

    // Kills the workstation (unless it died already and was reaped) and opens it again.
    void KillAndReopen(Seat &seat, int n)
    {
        if (seat.w.pid > 0) {
            kill(seat.w.pid, SIGKILL);
            Wait(seat.w);
        }
        close(seat.w.commands);
        Open(seat, n);
    }

    // The claims (CLM01, the invoice) of every claim file the clearinghouse holds or took.
    std::map<std::string, int> HeldClaims() const
    {
        std::map<std::string, int> held;
        for (const std::string &folder : {server->Root() + "/SendFiles", taken.Path()})
            for (const auto &e : fs::directory_iterator(folder)) {
                const std::string x12 = TempFolder::ReadText(e.path());
                for (size_t at = x12.find("~CLM*"); at != std::string::npos; at = x12.find("~CLM*", at + 1))
                    ++held[x12.substr(at + 5, x12.find('*', at + 5) - at - 5)];
            }
        return held;
    }

    void PlantResponse()
    {
        const std::string name = "r" + std::to_string(++responses) + ".999";
        TempFolder::WriteText(server->Root() + "/ReceiveFiles/" + name, "ISA*" + name + "~" + std::string(3000, 'x'));
    }

    // A day of the given rounds, its chances drawn from seed; with users,
    // their workstations on the practice folder handed to their group.
    void Day(unsigned seed, int rounds, PracticeUsers *practiceUsers = nullptr);

    PracticeUsers *users = nullptr;

    TempFolder taken;
    std::vector<std::string> outputs;
    int responses = 0;
};

void PracticeDayTest::Day(unsigned seed, int rounds, PracticeUsers *practiceUsers)
{
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set CORVASTA_DAY_SEED to play this day again)");
    const auto invoices = PendingInvoices();
    users = practiceUsers;
    if (users) {
        const gid_t group = PracticeUsers::Gid(users->group);
        GiveToGroup(group);
        for (const std::string &folder : {emc.Path(), data.Path()}) {
            ASSERT_EQ(chown(folder.c_str(), static_cast<uid_t>(-1), group), 0);
            chmod(folder.c_str(), folder == emc.Path() ? 0770 : 0750);
        }
        fs::copy_file(config / "known_hosts", users->base / "known_hosts");
        chmod((users->base / "known_hosts").c_str(), 0644);
    }
    ASSERT_GE(invoices.size(), 20u);
    // Claims become pending a few at a time.
    const auto setStatus = [&](size_t from, size_t to, const char *status) {
        std::string list;
        for (size_t i = from; i < to; ++i)
            list += (list.empty() ? "" : ", ") + invoices[i];
        if (!list.empty())
            f.ExecPractice("Update BILLING Set INS1_STAT = '" + std::string(status) + "' Where INVOICE In (" + list + ")");
    };
    setStatus(3, invoices.size(), "H");
    size_t released = 3;
    const auto release = [&](size_t n) {
        const size_t to = std::min(invoices.size(), released + n);
        setStatus(released, to, "P");
        released = to;
    };
    ServerControl takeInto(*server, ".takeinto", taken.Path());

    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto ms = [&random](int from, int to) {
        return std::chrono::milliseconds(std::uniform_int_distribution<int>(from, to)(random));
    };

    Seat seats[3];
    for (int i = 0; i < 3; ++i)
        Open(seats[i], i);
    std::map<std::string, int> done; // what happened, counted
    const auto press = [&](Seat &seat, const std::string &command) {
        const size_t before = Count(seat.w.Output(), "done\n");
        Press(seat.w, command);
        return before;
    };
    const auto until = [&](Seat &seat, size_t before) { WaitFor(seat.w, "done\n", before + 1); };
    // Waits until the command pressed when the output was from bytes long
    // has begun its upload, or has ended without one.
    const auto uploading = [](const Seat &seat, size_t from) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (std::string seen = Since(seat.w, from); std::chrono::steady_clock::now() < limit &&
                                                     seen.find("Sending file") == std::string::npos &&
                                                     seen.find("done\n") == std::string::npos;
             seen = Since(seat.w, from))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // A killed workstation is opened again and settles as a start does, now
    // and then killed again in the middle of that.
    const auto killed = [&](Seat &seat) {
        const int n = static_cast<int>(&seat - seats);
        KillAndReopen(seat, n);
        if (pick(4)) {
            until(seat, press(seat, "settle"));
            return;
        }
        press(seat, "settle");
        std::this_thread::sleep_for(ms(0, 150));
        ++done["kills in a start's settling"];
        KillAndReopen(seat, n);
    };

    for (int round = 0; round < rounds && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        release(pick(3) ? pick(6) : pick(60));
        if (pick(3) == 0)
            for (int k = pick(3) + 1; k > 0; --k)
                PlantResponse();
        const int ai = pick(3);
        Seat &a = seats[ai];
        Seat &b = seats[(ai + 1 + pick(2)) % 3];
        switch (pick(10)) {
        case 0: { // two press Send together (one of them answering No), or one sends as the other receives
            const bool receives = pick(3) == 0;
            const size_t pa = press(a, pick(2) ? "send" : "send-no"), pb = press(b, receives ? "receive" : "send");
            until(a, pa);
            until(b, pb);
            ++done[receives ? "a send beside a receive" : "sends together"];
            break;
        }
        case 1: { // killed at a random moment of its send, or once its first claim is billed
            const size_t from = a.w.Output().size();
            if (pick(3) == 0) {
                press(a, "send-dies-in-billing");
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (a.w.pid > 0 && a.w.Output().find("done\n", from) == std::string::npos &&
                       std::chrono::steady_clock::now() < limit) {
                    if (waitpid(a.w.pid, &a.w.status, WNOHANG) == a.w.pid)
                        a.w.pid = -1; // it died, reaped
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ++done[a.w.pid < 0 ? "deaths in billing" : "sends with nothing to bill"];
                killed(a);
                break;
            }
            press(a, "send");
            std::this_thread::sleep_for(ms(0, 300));
            const std::string seen = Since(a.w, from);
            ++done[seen.find(" sent in ") != std::string::npos      ? "kills after billing"
                   : seen.find("Sending file") != std::string::npos ? "kills in upload or billing"
                                                                    : "kills in build"];
            killed(a);
            break;
        }
        case 2: { // killed once its upload has begun
            const size_t from = a.w.Output().size();
            press(a, "send");
            uploading(a, from);
            std::this_thread::sleep_for(ms(0, 60));
            ++done["kills in upload or billing"];
            killed(a);
            break;
        }
        case 3: { // the line cut at a random point of the upload
            ServerControl cut(*server, ".dropafter", std::to_string(pick(40000) + 1));
            until(a, press(a, "send"));
            ++done["line cuts mid-file"];
            break;
        }
        case 4: { // the close goes wrong: the line is cut (the server keeps the file, or
                  // takes it), the server discards the file, or keeps only half of it
            const char *const modes[] = {"drop", "take", "fail", "truncate"};
            ServerControl cut(*server, ".failclose", modes[pick(4)]);
            until(a, press(a, "send"));
            ++done["line cuts at the close"];
            break;
        }
        case 5: { // the close answered late, Disconnect pressed meanwhile
            ServerControl late(*server, ".delayclose", "3");
            const size_t from = a.w.Output().size(), pa = press(a, "send");
            uploading(a, from);
            std::this_thread::sleep_for(ms(200, 800));
            TempFolder::WriteText(a.disconnect, "");
            const auto pressed = std::chrono::steady_clock::now();
            until(a, pa);
            fs::remove(a.disconnect);
            EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(5)) << "Disconnect ends the Send";
            ++done["Disconnects in upload"];
            break;
        }
        case 6: { // two receives at once, the line cut mid-file once
            for (int k = 0; k < 3; ++k)
                PlantResponse();
            ServerControl cut(*server, ".dropread", std::to_string(pick(3000) + 1));
            const size_t pa = press(a, "receive"), pb = press(b, "receive");
            until(a, pa);
            until(b, pb);
            ++done["receives together"];
            break;
        }
        case 7: { // killed, or Disconnect pressed, during a slow receive
            for (int k = 0; k < 2; ++k)
                PlantResponse();
            ServerControl slow(*server, ".slowread", "0.02");
            const size_t pa = press(a, "receive");
            std::this_thread::sleep_for(ms(0, 300));
            if (pick(2)) {
                ++done["kills in receive"];
                killed(a);
                break;
            }
            TempFolder::WriteText(a.disconnect, "");
            const auto pressed = std::chrono::steady_clock::now();
            until(a, pa);
            fs::remove(a.disconnect);
            EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(5)) << "Disconnect ends the receive";
            ++done["Disconnects in receive"];
            break;
        }
        case 8: // the server stops answering (at the open, or part-way): the time limit ends the Send
            if (pick(2)) {
                const bool atOpen = pick(2);
                ServerControl hang(*server, atOpen ? ".hangopen" : ".hangafter",
                                   atOpen ? "" : std::to_string(pick(30000)));
                until(a, press(a, "send"));
                ++done["servers that stopped answering"];
                break;
            }
            [[fallthrough]];
        default: { // a plain send, and the other stays idle or builds after it
            until(a, press(a, "send"));
            if (pick(2))
                until(b, press(b, "send-no"));
            ++done["plain sends"];
            break;
        }
        }
        for (const Seat &seat : seats)
            ASSERT_THAT(seat.w.Output(), Not(HasSubstr(kUnableToRemove))) << seat.w.Output();
    }

    // The end of the day: everything left pending goes, the responses are fetched.
    release(invoices.size());
    Seat &last = seats[0];
    Do(last.w, "settle");
    for (int send = 0; send < 3; ++send) {
        const size_t from = last.w.Output().size();
        Do(last.w, "send");
        if (Since(last.w, from).find("There are no claims to send.") != std::string::npos)
            break;
        EXPECT_LT(send, 2) << "nothing left to send after two Sends:\n" << last.w.Output();
    }
    // Each user's workstation receives, after the other's has.
    for (Seat *seat : {&seats[2], &seats[0]}) {
        PlantResponse();
        Do(seat->w, "receive");
    }
    for (Seat &seat : seats)
        Quit(seat.w);

    std::string all;
    for (const std::string &output : outputs)
        all += TempFolder::ReadText(output);
    EXPECT_THAT(all, Not(HasSubstr(kUnableToRemove)));
    EXPECT_THAT(all, Not(HasSubstr("Could not receive into")));
    EXPECT_THAT(all, Not(HasSubstr("question: The file"))) << "the server could always tell";
    const auto held = HeldClaims();
    const auto notes = Notes();
    for (const std::string &inv : invoices) {
        EXPECT_EQ(held.count(inv) ? held.at(inv) : 0, 1) << "invoice " << inv << " held by the clearinghouse";
        EXPECT_EQ(notes.count(inv) ? notes.at(inv) : 0, 1) << "invoice " << inv << " billed";
    }
    EXPECT_EQ(held.size(), invoices.size());
    EXPECT_EQ(notes.size(), invoices.size());

    std::map<std::string, int> kept; // response -> copies in the EMC folder
    for (const auto &e : fs::directory_iterator(emc.Path())) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(name.rfind(".download-", 0), 0u) << name;
        if (name != ReceiveLockName)
            ++kept[TempFolder::ReadText(e.path()).substr(4, TempFolder::ReadText(e.path()).find('~') - 4)];
    }
    for (int r = 1; r <= responses; ++r)
        EXPECT_EQ(kept["r" + std::to_string(r) + ".999"], 1) << "response " << r;
    EXPECT_EQ(kept.size(), static_cast<size_t>(responses));
    EXPECT_TRUE(fs::is_empty(server->Root() + "/ReceiveFiles"));
    if (users) {
        struct stat table {};
        ASSERT_EQ(stat((f.Folder() + "/KVVERIFY.NDT").c_str(), &table), 0);
        EXPECT_EQ(table.st_uid, PracticeUsers::Uid(users->a)) << "remade by the last Send, user A's";
    }

    if (HasFailure())
        std::printf("%s", all.c_str());
    std::string counts;
    for (const auto &[what, n] : done)
        counts += " " + what + " " + std::to_string(n) + ";";
    std::printf("day of %d rounds:%s %d responses\n", rounds, counts.c_str(), responses);
}

TEST_F(PracticeDayTest, AKnownDayBillsEachClaimOnceAndKeepsEachResponseOnce)
{
    Day(20240305, 24);
}

TEST_F(PracticeDayTest, ADayOfTwoUsersOfThePracticeGroupBillsEachClaimOnceAndKeepsEachResponseOnce)
{
    PracticeUsers practiceUsers;
    if (const std::string why = practiceUsers.Make(); !why.empty())
        GTEST_SKIP() << why;
    const char *chosen = std::getenv("CORVASTA_DAY_SEED");
    Day(chosen ? static_cast<unsigned>(std::stoul(chosen)) : 20241105, 16, &practiceUsers);
}

TEST_F(PracticeDayTest, AnotherDayEachRunBillsEachClaimOnceAndKeepsEachResponseOnce)
{
    const char *chosen = std::getenv("CORVASTA_DAY_SEED");
    Day(chosen ? static_cast<unsigned>(std::stoul(chosen)) : std::random_device{}(), 24);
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
    const gid_t group = PracticeUsers::Gid(users.group);
    GiveToGroup(group);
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
