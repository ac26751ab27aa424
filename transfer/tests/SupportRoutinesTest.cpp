#include "TransferFixture.h"

#include "ClearinghouseHosts.h"

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class DecryptFileTest : public TransferTest {
protected:
    std::string Received(const std::string &name, const std::string &text = "ISA*response~")
    {
        std::string path = data / name;
        TempFolder::WriteText(path, text);
        return path;
    }
};

TEST_F(DecryptFileTest, MovesAPlainFileIntoTheFolder)
{
    std::string file = Received("r1.999");
    routines.DecryptFileGPG(local.Path(), false, file);
    EXPECT_EQ(file, Local() + "r1.999");
    EXPECT_EQ(TempFolder::ReadText(file), "ISA*response~");
    EXPECT_FALSE(fs::exists(data / "r1.999"));
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(DecryptFileTest, LeavesEncryptedAndMissingFilesWhereTheyAre)
{
    for (const char *name : {"r1.pgp", "r2.ASC", "r3.gpg"}) {
        std::string file = Received(name);
        routines.DecryptFileGPG(local.Path(), false, file);
        EXPECT_EQ(file, data / name);
        EXPECT_TRUE(fs::exists(file));
    }
    std::string missing = data / "missing.999";
    routines.DecryptFileGPG(local.Path(), false, missing);
    EXPECT_EQ(missing, data / "missing.999");
    EXPECT_THAT(Messages(), ElementsAre("File(s) might be encrypted", "File(s) might be encrypted",
                                        "File(s) might be encrypted"));
}

TEST_F(DecryptFileTest, KeptTargetLeavesTheSourceInPlace)
{
    TempFolder::WriteText(Local() + "r1.999", "older copy");
    std::string file = Received("r1.999");
    routines.DecryptFileGPG(local.Path(), true, file);
    EXPECT_EQ(file, data / "r1.999");
    EXPECT_EQ(TempFolder::ReadText(file), "ISA*response~");
    EXPECT_EQ(TempFolder::ReadText(Local() + "r1.999"), "older copy");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "There was a problem decoding the file " + data / "r1.999"
                                 + ". It is possible that the file that is encoded already exists.");

    routines.DecryptFileGPG(local.Path(), false, file); // not kept: replaced
    EXPECT_EQ(TempFolder::ReadText(Local() + "r1.999"), "ISA*response~");
    EXPECT_FALSE(fs::exists(data / "r1.999"));
}

TEST_F(DecryptFileTest, ListMovesFilesAndDropsEmptyOnes)
{
    StringList list = {Received("a.999"), Received("empty.999", ""), data / "gone.999"};
    routines.DecryptFileListGPG(local.Path(), "unused", false, list);
    EXPECT_THAT(list, ElementsAre(Local() + "a.999", data / "empty.999", data / "gone.999"));
    EXPECT_FALSE(fs::exists(data / "empty.999"));
    EXPECT_THAT(LocalFiles(), ElementsAre("a.999"));
}

TEST_F(TransferTest, UpdaterDownloadAlwaysEndsAskingToTryAgain)
{
    ProgramFolder = Local();
    const std::string updater = Local() + UpdaterProgramFileName;
    TempFolder::WriteText(updater, "old updater");
    fs::permissions(updater, fs::perms::owner_read);
    TempFolder root;
    auto gone = std::make_unique<TestServer>(TestServer::Ftp, root.Path(), kTestUser, kTestPassword);
    routines.UpdateServer = "127.0.0.1";
    routines.PortOverride = gone->Port();
    gone->Stop();

    routines.DownloadUpdaterProgram();
    EXPECT_FALSE(fs::exists(updater));
    EXPECT_THAT(Messages(), ElementsAre("Please attempt the update again."));
    EXPECT_EQ(windows.shown, 1);
    EXPECT_EQ(windows.closed, 1);
    ProgramFolder.clear();
}

} // namespace
