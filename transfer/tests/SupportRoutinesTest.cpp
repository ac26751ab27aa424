#include "TransferFixture.h"

#include "ClearinghouseHosts.h"
#include "TestReleaseSigner.h"

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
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

// The updater comes from the update server's root with the update list
// beside it, over the built-in login.
class UpdaterDownloadTest : public TransferTest {
protected:
    static constexpr const char *TryAgain = "Please attempt the update again.";

    void SetUp() override
    {
        ProgramFolder = Local();
        routines.UpdateServer = "127.0.0.1";
        routines.UpdateProtocol = ftpProtocolFTP;
        routines.PortOverride = updateServer.Port();
        routines.TimeoutOverride = 5;
        routines.ReleaseKey = vendor.PublicKey();
        TempFolder::WriteText(served / UpdaterProgramFileName, bytes);
    }
    void TearDown() override { ProgramFolder.clear(); }
    // The list on the server: the program's line and the given updater line.
    void Served(const std::string &updaterLine)
    {
        TempFolder::WriteText(served / "updates4.txt", "FILE;CORVASTA_EMC;;4;0;0;0;0;x\n" + updaterLine);
    }
    // An executable as the build leaves it, with its version marker.
    static std::string Executable(const std::string &version)
    {
        return std::string("\x7f" "ELF updater ") + "@@" + "CVEMC-VERSION" + "@@" + version + "@@";
    }
    // The updater in the program folder, read-only as the set-up leaves it.
    std::string OldUpdater()
    {
        const std::string updater = Local() + UpdaterProgramFileName;
        TempFolder::WriteText(updater, Executable("1.0.0.0"));
        fs::permissions(updater, fs::perms::owner_read);
        return updater;
    }
    static bool Runnable(const std::string &file)
    {
        return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
    }

    TempFolder served;
    TestServer updateServer{TestServer::Ftp, served.Path(), UpdateLoginDefault, UpdatePasswordDefault};
    TestReleaseSigner vendor;
    const std::string bytes = Executable("2.0.0.0");
};

TEST_F(UpdaterDownloadTest, SignedNewerUpdaterReplacesTheOldOneAndCanRun)
{
    const std::string updater = OldUpdater();
    Served(vendor.Line("CORVASTAUPDATE", "2.0.0.0", bytes));
    routines.DownloadUpdaterProgram();
    EXPECT_EQ(TempFolder::ReadText(updater), bytes);
    EXPECT_TRUE(Runnable(updater));
    EXPECT_THAT(LocalFiles(), ElementsAre(UpdaterProgramFileName, "updates4.txt"));
    EXPECT_THAT(Messages(), ElementsAre(TryAgain));
    EXPECT_EQ(windows.shown, 1);
    EXPECT_EQ(windows.closed, 1);
}

TEST_F(UpdaterDownloadTest, MissingUpdaterIsInstalledUnderItsUpperCaseName)
{
    Served(vendor.Line("CORVASTAUPDATE", "2.0.0.0", bytes));
    routines.DownloadUpdaterProgram();
    EXPECT_EQ(TempFolder::ReadText(Local() + "CORVASTAUPDATE"), bytes);
    EXPECT_TRUE(Runnable(Local() + "CORVASTAUPDATE"));
    EXPECT_THAT(LocalFiles(), ElementsAre("CORVASTAUPDATE", "updates4.txt"));
}

TEST_F(UpdaterDownloadTest, RefusedUpdaterLeavesTheOldOneInPlace)
{
    const std::string updater = OldUpdater();
    for (const RefusalCase &c :
         RefusalCases(vendor, "CORVASTAUPDATE", "CORVASTAUPDATE", "2.0.0.0", bytes, "1.0.0.0")) {
        SCOPED_TRACE(c.trace);
        prompter.shown.clear();
        Served(c.line);
        routines.DownloadUpdaterProgram();
        EXPECT_EQ(TempFolder::ReadText(updater), Executable("1.0.0.0"));
        EXPECT_THAT(LocalFiles(), ElementsAre(UpdaterProgramFileName, "updates4.txt"));
        EXPECT_THAT(Messages(), ElementsAre(c.message, TryAgain));
    }
}

TEST_F(UpdaterDownloadTest, FailedFetchLeavesTheOldOneInPlace)
{
    const std::string updater = OldUpdater();
    // a list that names an updater the server does not hold, then no server at all
    fs::remove(served / UpdaterProgramFileName);
    Served(vendor.Line("CORVASTAUPDATE", "2.0.0.0", bytes));
    routines.DownloadUpdaterProgram();
    routines.PortOverride = 1; // nothing listens there
    routines.DownloadUpdaterProgram();
    EXPECT_EQ(TempFolder::ReadText(updater), Executable("1.0.0.0"));
    EXPECT_THAT(LocalFiles(), ElementsAre(UpdaterProgramFileName, "updates4.txt"));
    EXPECT_THAT(Messages(), ElementsAre(TryAgain, TryAgain));
    EXPECT_EQ(windows.closed, 2);
}

// The list is small: a long answer is no list, and nothing is fetched with it.
TEST_F(UpdaterDownloadTest, OversizedListFetchesNothing)
{
    const std::string updater = OldUpdater();
    Served(vendor.Line("CORVASTAUPDATE", "2.0.0.0", bytes) + std::string(UpdateListMaxSize, '\n'));
    routines.DownloadUpdaterProgram();
    EXPECT_EQ(TempFolder::ReadText(updater), Executable("1.0.0.0"));
    EXPECT_THAT(Messages(), ElementsAre(TryAgain));
}

// A server that sends a little now and then, or without end, holds nothing
// for good: the time limit ends a drip, the size a flood long before it.
TEST_F(UpdaterDownloadTest, SlowAndEndlessDownloadsAreStopped)
{
    const std::string updater = OldUpdater();
    routines.ftpConn.FileTimeLimit = 77; // the clearinghouse roads' own
    const std::string tooLarge = "CORVASTAUPDATE was not installed: it is larger than the " + std::to_string(bytes.size())
                                 + " bytes the update list signs for.";
    const struct {
        const char *trace;
        const char *marker; // beside the served file
        int32_t limit;
        std::vector<std::string> messages;
        const char *status;
    } cases[] = {
        // The updater's cases first: the list they fetch is the one the list's cases keep.
        // The limit leaves the small list room to arrive on a busy machine.
        {"updater drips", "corvastaupdate.drip", 3, {TryAgain}, "did not end within 3 seconds"},
        {"updater without end", "corvastaupdate.endless", 30, {tooLarge, TryAgain}, "cancelled"},
        {"list drips", "updates4.txt.drip", 3, {TryAgain}, "did not end within 3 seconds"},
        {"list without end", "updates4.txt.endless", 30, {TryAgain}, "cancelled"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        prompter.shown.clear();
        windows.status.clear();
        Served(vendor.Line("CORVASTAUPDATE", "2.0.0.0", bytes));
        TempFolder::WriteText(served / c.marker, "");
        routines.UpdateTimeLimit = c.limit;
        const auto start = std::chrono::steady_clock::now();
        routines.DownloadUpdaterProgram();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_THAT(windows.StatusText(), HasSubstr(c.status));
        EXPECT_EQ(TempFolder::ReadText(updater), Executable("1.0.0.0"));
        EXPECT_THAT(LocalFiles(), ElementsAre(UpdaterProgramFileName, "updates4.txt"));
        fs::remove(served / c.marker);
    }
    EXPECT_EQ(routines.ftpConn.FileTimeLimit, 77);
    EXPECT_GT(windows.progressShown, 0) << "the progress window still follows the download";
}

} // namespace
