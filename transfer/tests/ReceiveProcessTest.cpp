// Receives as real processes: two workstations receiving into one working
// folder at once, and a workstation killed during a download or between a
// download and the server's delete. Every response ends in the folder once.
#include "ChildProcess.h"
#include "TransferFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

struct Workstation {
    pid_t pid = -1;
    std::string output;
    std::string Output() const { return TempFolder::ReadText(output); }
    // The "added" lines: each file this receive listed for the viewer.
    std::vector<std::string> Added() const
    {
        std::vector<std::string> added;
        std::istringstream lines(Output());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("added: ", 0) == 0)
                added.push_back(fs::path(line.substr(7)).filename().string());
        return added;
    }
};

class ReceiveProcessTest : public TransferTest {
protected:
    Workstation Start()
    {
        Workstation w;
        w.output = logs / ("ws" + std::to_string(++started) + ".txt");
        std::vector<std::string> args = {RECEIVE_PROCESS, "--port", std::to_string(server->Port()), "--known-hosts",
                                         routines.ftpConn.KnownHostsFile, "--local", local.Path()};
        w.pid = StartWithOutput(args, w.output);
        EXPECT_NE(w.pid, -1);
        return w;
    }
    static void Wait(Workstation &w)
    {
        int status = 0;
        ASSERT_EQ(waitpid(w.pid, &status, 0), w.pid);
    }
    static void Kill(Workstation &w)
    {
        kill(w.pid, SIGKILL);
        Wait(w);
    }
    Workstation Run()
    {
        Workstation w = Start();
        Wait(w);
        return w;
    }
    // Waits (generously) until found() holds; false when it never did.
    static bool WaitFor(const std::function<bool()> &found)
    {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            if (found())
                return true;
        return false;
    }
    bool HasDownload() const
    {
        for (const auto &entry : fs::directory_iterator(local.Path()))
            if (entry.path().filename().string().rfind(".download-", 0) == 0 && entry.file_size() > 0)
                return true;
        return false;
    }
    void Response(const std::string &name, const std::string &text)
    {
        TempFolder::WriteText(server->Root() + "/ReceiveFiles/" + name, text);
    }

    TempFolder logs;
    int started = 0;
};

TEST_F(ReceiveProcessTest, TwoReceivesAtOnceKeepEachOfTwentyResponsesOnce)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i) {
        names.push_back("resp" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".999");
        Response(names.back(), "ISA*" + names.back() + "~" + std::string(4000, 'x'));
    }
    Workstation a, b;
    {
        ServerControl slow(*server, ".slowread", "0.05");
        a = Start();
        b = Start();
        Wait(a);
        Wait(b);
    }

    EXPECT_THAT(LocalFiles(), ElementsAreArray(names));
    for (const std::string &name : names)
        EXPECT_EQ(TempFolder::ReadText(local / name).substr(0, 4 + name.size()), "ISA*" + name) << name;
    EXPECT_THAT(ServerTree(), ::testing::ElementsAre("ReceiveFiles/"));
    // Each response is listed by exactly one of them, and neither shows an error.
    std::vector<std::string> added = a.Added();
    const std::vector<std::string> byB = b.Added();
    added.insert(added.end(), byB.begin(), byB.end());
    std::sort(added.begin(), added.end());
    EXPECT_THAT(added, ElementsAreArray(names));
    // They did run at once: one waited for the other.
    EXPECT_THAT(a.Output() + b.Output(), HasSubstr("this receive waits until that one has ended."));
    for (const Workstation *w : {&a, &b}) {
        EXPECT_THAT(w->Output(), HasSubstr("ended: "));
        EXPECT_THAT(w->Output(), Not(HasSubstr("error: ")));
    }
}

TEST_F(ReceiveProcessTest, KillDuringADownloadLeavesNothingHalfFetchedAfterTheNextReceive)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    const std::string text = "ISA*big~" + std::string(300000, 'b');
    Response("big.999", text);
    {
        ServerControl slow(*server, ".slowread", "0.1");
        Workstation killed = Start();
        ASSERT_TRUE(WaitFor([&] { return HasDownload(); }));
        Kill(killed);
    }
    ASSERT_TRUE(HasDownload()) << "killed in the middle of the download";
    EXPECT_THAT(LocalFiles(), ::testing::Each(::testing::StartsWith(".download-")));

    Workstation next = Run();
    EXPECT_THAT(LocalFiles(), ::testing::ElementsAre("big.999"));
    EXPECT_TRUE(TempFolder::ReadText(local / "big.999") == text);
    EXPECT_THAT(ServerTree(), ::testing::ElementsAre("ReceiveFiles/"));
    EXPECT_THAT(next.Output(), Not(HasSubstr("error: ")));
}

TEST_F(ReceiveProcessTest, KillBetweenTheDownloadAndTheServersDeleteGivesNoSecondCopy)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    Response("resp1.999", "ISA*00*first~");
    {
        ServerControl stuck(*server, ".hangremove", "");
        Workstation killed = Start();
        ASSERT_TRUE(WaitFor([&] { return fs::exists(local / "resp1.999"); }));
        ASSERT_TRUE(WaitFor([&] { return killed.Output().find("Removal of") != std::string::npos
                                         || killed.Output().find("status: Download of /ReceiveFiles/resp1.999 finished.")
                                                != std::string::npos; }));
        Kill(killed);
    }
    ASSERT_THAT(ServerTree(), ::testing::Contains("ReceiveFiles/resp1.999")) << "the server still holds it";

    Workstation next = Run();
    EXPECT_THAT(LocalFiles(), ::testing::ElementsAre("resp1.999"));
    EXPECT_EQ(TempFolder::ReadText(local / "resp1.999"), "ISA*00*first~");
    EXPECT_THAT(next.Added(), ::testing::ElementsAre("resp1.999"));
    EXPECT_THAT(ServerTree(), ::testing::ElementsAre("ReceiveFiles/"));
    EXPECT_THAT(next.Output(), Not(HasSubstr("error: ")));
}

// Runs a program to its end; its exit code, or -1.
int RunToEnd(const std::vector<std::string> &args)
{
    const pid_t pid = StartWithOutput(args, "/dev/null");
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user of the practice group, made when missing (another test program may
// make it at the same moment, hence the retries).
bool EnsureUser(const char *name, const char *group)
{
    for (int attempt = 0; attempt < 50 && !getgrnam(group); ++attempt) {
        RunToEnd({"/usr/sbin/groupadd", group});
        if (!getgrnam(group))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int attempt = 0; attempt < 50 && !getpwnam(name); ++attempt) {
        RunToEnd({"/usr/sbin/useradd", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                  "/usr/sbin/nologin", "--gid", group, name});
        if (!getpwnam(name))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return getgrnam(group) && getpwnam(name);
}

// Two users of one practice group, each on a workstation of their own: the
// second clears what the first one's stopped receive left and fetches the rest.
TEST_F(ReceiveProcessTest, SecondUserOfThePracticeClearsWhatTheFirstUsersStoppedReceiveLeft)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making two users of one group needs root";
    constexpr const char *Group = "cvemcrecv", *UserA = "cvemcrecv_a", *UserB = "cvemcrecv_b";
    ASSERT_TRUE(EnsureUser(UserA, Group) && EnsureUser(UserB, Group));
    const gid_t gid = getgrnam(Group)->gr_gid;
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    const std::string text = "ISA*big~" + std::string(300000, 'b');
    Response("big.999", text);
    Response("small.999", "ISA*small~");

    // The practice's EMC folder as the administrator sets it up: the group's, setgid.
    std::string shared = "/tmp/corvasta-practice-XXXXXX";
    ASSERT_TRUE(mkdtemp(shared.data()));
    struct Cleanup {
        std::string path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{shared};
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string emc = shared + "/EMC";
    fs::create_directory(emc);
    ASSERT_EQ(chown(emc.c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(emc.c_str(), 02770), 0);
    const std::string knownHosts = shared + "/known_hosts";
    fs::copy_file(routines.ftpConn.KnownHostsFile, knownHosts);
    fs::permissions(knownHosts, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                     | fs::perms::others_read);
    auto as = [&](const char *user) {
        Workstation w;
        w.output = logs / ("ws" + std::to_string(++started) + ".txt");
        w.pid = StartWithOutput({"/usr/bin/setpriv", "--reuid=" + std::string(user), "--regid=" + std::string(Group),
                                 "--init-groups", RECEIVE_PROCESS, "--port", std::to_string(server->Port()),
                                 "--known-hosts", knownHosts, "--local", emc},
                                w.output);
        EXPECT_NE(w.pid, -1);
        return w;
    };
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(emc))
            if (entry.path().filename().string().rfind(".download-", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    };
    {
        ServerControl slow(*server, ".slowread", "0.1");
        Workstation first = as(UserA);
        ASSERT_TRUE(WaitFor([&] { return !leftovers().empty(); })) << first.Output();
        Kill(first);
    }
    ASSERT_EQ(leftovers().size(), 1u);

    Workstation second = as(UserB);
    Wait(second);
    EXPECT_THAT(second.Output(), Not(HasSubstr("error: ")));
    EXPECT_THAT(leftovers(), IsEmpty());
    EXPECT_TRUE(TempFolder::ReadText(emc + "/big.999") == text);
    EXPECT_THAT(ServerTree(), ::testing::ElementsAre("ReceiveFiles/"));
    struct stat st;
    ASSERT_EQ(stat((emc + "/big.999").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getpwnam(UserB)->pw_uid) << "received by the second user";
    ASSERT_EQ(stat((emc + "/" + ReceiveLockName).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getpwnam(UserA)->pw_uid) << "the lock the first user made";
}

} // namespace
