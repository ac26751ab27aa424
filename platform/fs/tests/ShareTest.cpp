#include "Share.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"

namespace {

struct stat StatOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(ShareWithFolderGroup, OurFileTakesTheFoldersGroupAndOthersLoseAccess)
{
    TempFolder folder;
    const std::string file = folder / "TALMAVERI.INI";
    TempFolder::WriteText(file, "[frmSetup]\n");
    chmod(file.c_str(), 0604);
    ShareWithFolderGroup(file);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);
    EXPECT_EQ(StatOf(file).st_gid, StatOf(folder.Path()).st_gid);
}

TEST(ShareWithFolderGroup, AnotherUsersFileAndALinkAreLeftAsTheyAre)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    TempFolder folder;
    const std::string theirs = folder / "theirs.INI", link = folder / "link.INI";
    TempFolder::WriteText(theirs, "x");
    ASSERT_EQ(chown(theirs.c_str(), 4242, 4242), 0);
    chmod(theirs.c_str(), 0600);
    std::filesystem::create_symlink(theirs, link);
    ShareWithFolderGroup(theirs);
    ShareWithFolderGroup(link);
    EXPECT_EQ(StatOf(theirs).st_mode & 07777, 0600u);
    EXPECT_EQ(StatOf(theirs).st_gid, 4242u);
}

// A shared lock file appears only as the group's, whatever the maker's
// umask; one that is there is opened as it is, and nothing else is left.
TEST(OpenSharedFile, MakesTheFileTheFoldersGroupsAndOpensAnExistingOne)
{
    TempFolder folder;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.Path().c_str(), static_cast<uid_t>(-1), 4243), 0);
    }
    const std::string lock = folder / "send.lock";
    const mode_t old = umask(077);
    const int fd = OpenSharedFile(lock);
    umask(old);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(StatOf(lock).st_mode & 07777, 0660u);
    EXPECT_EQ(StatOf(lock).st_gid, StatOf(folder.Path()).st_gid);
    const int again = OpenSharedFile(lock);
    ASSERT_GE(again, 0);
    close(again);
    EXPECT_EQ(TempFolder::ReadText(lock), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);
}

} // namespace
