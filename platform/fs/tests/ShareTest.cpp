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

} // namespace
