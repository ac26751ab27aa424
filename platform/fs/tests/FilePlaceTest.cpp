#include "FilePlace.h"
#include "FolderLock.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A finished download waiting beside its target.
std::string Temp(const TempFolder &dir, const std::string &text)
{
    static int made = 0;
    const std::string path = dir / (".download-" + std::to_string(++made));
    TempFolder::WriteText(path, text);
    return path;
}

TEST(PlaceNewFileTest, TakenNamesAreNeverReplacedAndTheNextFreeOneIsUsed)
{
    TempFolder dir;
    const std::string folder = dir.Path() + "/";
    EXPECT_EQ(PlaceNewFile(Temp(dir, "first"), dir.Path(), "a.999").Path, folder + "a.999");
    fs::create_symlink(dir / "nowhere", dir / "a_1.999"); // a dangling link takes its name too
    const TPlacedFile second = PlaceNewFile(Temp(dir, "second"), dir.Path(), "a.999");
    EXPECT_EQ(second.Path, folder + "a_2.999");
    EXPECT_FALSE(second.AlreadyThere);
    EXPECT_EQ(TempFolder::ReadText(dir / "a.999"), "first");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    const std::string longest = std::string(251, 'n') + ".999";
    TempFolder::WriteText(dir / longest, "");
    EXPECT_EQ(PlaceNewFile(Temp(dir, "long"), dir.Path(), longest).Path, folder + std::string(249, 'n') + "_1.999");
    const std::string noRoom = Temp(dir, "x");
    const std::string full = "x." + std::string(253, 'e'); // as long as a name may be
    TempFolder::WriteText(dir / full, "taken");
    EXPECT_EQ(PlaceNewFile(noRoom, dir.Path(), full).Path, "")
        << "an extension with no room never ends";
}

TEST(PlaceNewFileTest, SameBytesAlreadyThereAreKeptOnceUnderTheirName)
{
    TempFolder dir;
    TempFolder::WriteText(dir / "r.999", "other");
    TempFolder::WriteText(dir / "r_1.999", "ISA*00~");
    const std::string temp = Temp(dir, "ISA*00~");
    const TPlacedFile placed = PlaceNewFile(temp, dir.Path(), "r.999");
    EXPECT_TRUE(placed.AlreadyThere);
    EXPECT_EQ(placed.Path, dir / "r_1.999");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(dir / "r_2.999"));
    // One byte more is another file.
    EXPECT_EQ(PlaceNewFile(Temp(dir, "ISA*00~~"), dir.Path(), "r.999").Path, dir / "r_2.999");
}

TEST(FolderLockTest, OneHolderAtATimeAndTheOthersLearnWho)
{
    TempFolder dir;
    TFolderLock first(dir / ".lock"), second(dir / ".lock");
    std::string holder;
    ASSERT_TRUE(first.TryTake("workstation=front-desk\nuser=ann\n", holder));
    EXPECT_FALSE(second.TryTake(ThisWorkstationText(), holder));
    EXPECT_EQ(HolderName(holder), "workstation front-desk (user ann)");
    struct stat st;
    ASSERT_EQ(stat((dir / ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u) << "the practice's other users take it too";
    first.Release();
    EXPECT_TRUE(second.TryTake(ThisWorkstationText(), holder));
    EXPECT_EQ(HolderName(""), "another workstation");
}

// The practice's folder without the set-group bit: the lock made there is
// the folder's group's, not the maker's, so the other users can open it.
TEST(FolderLockTest, TheLockIsTheFoldersGroupsWithoutTheSetGroupBit)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another group";
    TempFolder dir;
    const gid_t practiceGroup = 4243;
    ASSERT_EQ(chown(dir.Path().c_str(), static_cast<uid_t>(-1), practiceGroup), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0770), 0);
    TFolderLock lock(dir / ".lock");
    std::string holder;
    ASSERT_TRUE(lock.TryTake(ThisWorkstationText(), holder));
    struct stat st;
    ASSERT_EQ(stat((dir / ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, practiceGroup);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

} // namespace
