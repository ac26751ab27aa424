// A power loss at any step of a receive loses no response: before the
// server is told to delete a file, its local copy and its name in the
// working folder are on disk. This program notes every fsync, rename and
// link it makes, in the order made, in one journal with the deletes the
// test server receives; the test then replays the journal step by step.
#include "ReleaseCheck.h"
#include "TestReleaseSigner.h"
#include "TransferFixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::IsEmpty;

namespace {

std::string journal; // empty: nothing is noted
std::string watched; // only paths in this folder are noted

void Note(const std::string &line)
{
    if (journal.empty())
        return;
    const int fd = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

bool Watched(const std::string &path) { return !watched.empty() && path.rfind(watched, 0) == 0; }

std::string PathOf(int fd)
{
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

template <typename F> F Real(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

// The program's own calls come here first.
extern "C" int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    const int rc = real(fd);
    if (const std::string path = PathOf(fd); rc == 0 && Watched(path))
        Note("fsync " + path);
    return rc;
}

extern "C" int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    static const auto real = Real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    const int rc = real(olddirfd, oldpath, newdirfd, newpath, flags);
    if (rc == 0 && Watched(newpath))
        Note(std::string("rename ") + oldpath + " " + newpath);
    return rc;
}

extern "C" int rename(const char *oldpath, const char *newpath)
{
    static const auto real = Real<int (*)(const char *, const char *)>("rename");
    const int rc = real(oldpath, newpath);
    if (rc == 0 && Watched(newpath))
        Note(std::string("rename ") + oldpath + " " + newpath);
    return rc;
}

extern "C" int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    static const auto real = Real<int (*)(int, const char *, int, const char *)>("renameat");
    const int rc = real(olddirfd, oldpath, newdirfd, newpath);
    if (rc == 0 && Watched(newpath))
        Note(std::string("rename ") + (olddirfd == AT_FDCWD ? "" : PathOf(olddirfd) + "/") + oldpath + " " + newpath);
    return rc;
}

extern "C" int link(const char *oldpath, const char *newpath)
{
    static const auto real = Real<int (*)(const char *, const char *)>("link");
    const int rc = real(oldpath, newpath);
    if (rc == 0 && Watched(newpath))
        Note(std::string("rename ") + oldpath + " " + newpath);
    return rc;
}

namespace {

// Each step of the journal, with the responses a power loss right after it would lose.
std::vector<std::string> LossesAtEachStep(const std::string &text, const std::string &folder)
{
    struct Copy {
        bool content = false, name = false;
    };
    std::map<std::string, Copy> copies; // by local path
    std::set<std::string> syncedFiles;  // files whose bytes are on disk, by path
    std::vector<std::string> removed;   // names the server deleted
    std::vector<std::string> losses;
    std::istringstream lines(text);
    int step = 0;
    for (std::string line; std::getline(lines, line); ++step) {
        std::istringstream words(line);
        std::string op, a, b;
        words >> op >> a >> b;
        if (op == "fsync" && a == folder) {
            for (auto &[path, copy] : copies)
                copy.name = true;
        } else if (op == "fsync") {
            syncedFiles.insert(a);
            if (copies.count(a))
                copies[a].content = true;
            else if (fs::path(a).filename().string().rfind(".download-", 0) != 0)
                copies[a] = {true, false}; // a file already in the folder, now synced
        } else if (op == "rename") {
            copies[b] = {syncedFiles.count(a) > 0, false};
        } else if (op == "server-remove") {
            removed.push_back(fs::path(a).filename().string());
        }
        for (const std::string &name : removed) {
            const bool kept = std::any_of(copies.begin(), copies.end(), [&](const auto &entry) {
                const std::string local = fs::path(entry.first).filename().string();
                const std::string stem = fs::path(name).stem().string();
                return (local == name || local.rfind(stem + "_", 0) == 0) && entry.second.content && entry.second.name;
            });
            if (!kept)
                losses.push_back("step " + std::to_string(step) + " (" + line + "): " + name);
        }
    }
    return losses;
}

class ReceiveDurabilityTest : public TransferTest {};

TEST_F(ReceiveDurabilityTest, EveryResponseIsOnDiskBeforeTheServerLetsItGo)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/a.999=first", "ReceiveFiles/b.277=second", "ReceiveFiles/c.999=third",
                                 "ReceiveFiles/d.txt=written here before"});
    TempFolder::WriteText(local / "c.999", "an earlier one"); // c.999 gets a numbered name
    TempFolder::WriteText(local / "d.txt", "written here before"); // kept as the copy of d.txt
    TempFolder notes;
    journal = notes / "journal";
    TempFolder::WriteText(journal, "");
    watched = local.Path();
    {
        ServerControl noting(*server, ".journal", journal);
        routines.ftpAVAILITY("", kTestUser, kTestPassword, "127.0.0.1", Local(), 0, 1);
    }
    watched.clear();
    const std::string text = TempFolder::ReadText(journal);
    journal.clear();

    ASSERT_THAT(ServerTree(), ::testing::ElementsAre("ReceiveFiles/"));
    EXPECT_NE(text.find("server-remove /ReceiveFiles/d.txt"), std::string::npos) << text;
    EXPECT_THAT(LossesAtEachStep(text, local.Path()), IsEmpty()) << text;
}

// The updater the update check installs is on disk whole once it has taken the old one's place.
TEST(InstallDurabilityTest, InstalledUpdaterIsSyncedBeforeAndAfterItsRename)
{
    TempFolder folder;
    TestReleaseSigner vendor;
    const std::string bytes = "\x7f" "ELF updater";
    TempFolder notes;
    journal = notes / "journal";
    TempFolder::WriteText(journal, "");
    watched = folder.Path();
    const std::string refusal = FetchRelease(
        TUpdateFile("", vendor.Line("CORVASTAUPDATE", "2.0.0.0", bytes)), "CORVASTAUPDATE", folder / "CORVASTAUPDATE",
        folder.Path(), vendor.PublicKey(), [&](TReleaseDownload &d) { d.Write(bytes.data(), bytes.size()); },
        [&](TReleaseDownload &d) { d.Install(folder / "CORVASTAUPDATE"); });
    watched.clear();
    const std::string text = TempFolder::ReadText(journal);
    journal.clear();
    ASSERT_EQ(refusal, "");
    const size_t content = text.find("fsync " + folder.Path() + "/CORVASTAUPDATE.download.");
    const size_t rename = text.find("rename ");
    const size_t name = text.find("fsync " + folder.Path() + "\n");
    ASSERT_NE(rename, std::string::npos) << text;
    EXPECT_LT(content, rename) << text;
    EXPECT_NE(name, std::string::npos) << text;
    EXPECT_GT(name, rename) << text;
}

TEST(ReceiveDurabilityReplayTest, CopyWhoseNameWasNotSyncedCountsAsLost)
{
    // The check itself: a rename followed by the delete, without the folder's sync.
    EXPECT_THAT(LossesAtEachStep("fsync /w/.download-AAAAAA\nrename /w/.download-AAAAAA /w/a.999\n"
                                 "server-remove /ReceiveFiles/a.999\nfsync /w\n",
                                 "/w"),
                ::testing::ElementsAre(::testing::HasSubstr("step 2")));
    EXPECT_THAT(LossesAtEachStep("rename /w/.download-AAAAAA /w/a.999\nfsync /w\nserver-remove /ReceiveFiles/a.999\n",
                                 "/w"),
                ::testing::SizeIs(1));
    EXPECT_THAT(LossesAtEachStep("fsync /w/.download-AAAAAA\nrename /w/.download-AAAAAA /w/a.999\nfsync /w\n"
                                 "server-remove /ReceiveFiles/a.999\n",
                                 "/w"),
                IsEmpty());
}

} // namespace
