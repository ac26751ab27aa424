#include "UpdateRoutines.h"

#include "ClearinghouseHosts.h"
#include "Convert.h"
#include "HttpTestServer.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "TestReleaseSigner.h"
#include "UpdateFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr const char *ListPath = "/updates4//updates4.txt";
constexpr const char *ProgramPath = "/updates4//corvasta_emc";
constexpr const char *NoUpdates = "There are no updates available at this time.";
constexpr const char *Offer =
    "An update is available for this program. Would you like to exit this progam and download the update?";

struct RecordingLauncher : IProgramLauncher {
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
    };
    bool StartDetached(const std::string &program, const std::vector<std::string> &arguments) override
    {
        starts.push_back({program, arguments});
        return result;
    }
    std::vector<Start> starts;
    bool result = true;
};

// An executable as the build leaves it: somewhere inside, its version marker.
std::string Executable(const std::string &version)
{
    return std::string("\x7f" "ELF code ") + "@@" + "CVEMC-VERSION" + "@@" + version + "@@ more code";
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedProgramFolder = ProgramFolder;
        ProgramFolder = program.Path() + "/";
        fs::create_directories(served / "updates4");
        update.Host = "127.0.0.1";
        update.Port = server.Port();
        update.httpConn.Timeout = 5;
        update.ProgramPath = program / "corvasta_emc";
        update.Terminate = [this] { ++terminated; };
        update.ShowProgress = [this](const std::string &text) { progress.push_back("show " + text); };
        update.CloseProgress = [this] { progress.push_back("close"); };
        update.ReleaseKey = signer.PublicKey();
        TempFolder::WriteText(program / "corvasta_emc", Executable("4.2.7.1"));
    }
    void TearDown() override { ProgramFolder = savedProgramFolder; }

    // The list the server holds: one line per record.
    void List(const std::string &text) { TempFolder::WriteText(served / "updates4/updates4.txt", text); }
    // The updater in the program folder, under the given name.
    void LocalUpdater(const std::string &version, const std::string &name = UpdaterProgramFileName)
    {
        TempFolder::WriteText(program / name, Executable(version));
    }
    // The updater on the server and its list line, with the given major version and pieces 9 and 10.
    std::string ServedUpdater(const std::string &major, const std::string &bytes, const std::string &fields)
    {
        TempFolder::WriteText(served / "updates4/CORVASTAUPDATE", bytes);
        return "FILE;CORVASTAUPDATE;;" + major + ";0;0;0;0;" + fields + "\n";
    }
    // The new program on the server and its list line, with the given pieces 9 and 10.
    std::string ServedProgram(const std::string &bytes, const std::string &fields)
    {
        TempFolder::WriteText(served / "updates4/corvasta_emc", bytes);
        return "FILE;CORVASTA_EMC;;4;3;0;0;0;" + fields + "\n";
    }
    // Where the command leaves the checked program, and the address the updater gets for it.
    std::string Checked() const { return program / "temp/corvasta_emc"; }
    std::string CheckedAddress() const { return "file://" + Checked(); }
    static bool Runnable(const std::string &file)
    {
        return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
    }
    std::vector<std::string> Messages() const { return prompter.texts(); }
    // The check names a missing file upper-cased, as it compares it.
    std::string NotFoundUpper() const
    {
        std::string path = ProgramFolder + "CORVASTAUPDATE";
        std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::toupper(c); });
        return "Could not find the file specified. " + path;
    }
    std::vector<std::string> ProgramFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(program.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder program, served;
    HttpTestServer server{served.Path()};
    TestReleaseSigner signer;
    RecordingLauncher launcher;
    UpdateRoutines update{launcher};
    ScriptedPrompter prompter;
    int terminated = 0;
    std::vector<std::string> progress;
    std::string savedProgramFolder;
};

// --- the update command

TEST_F(UpdateTest, CommandDoesNothingUnlessYes)
{
    LocalUpdater("1.0.0.0");
    prompter.answer(false);
    update.Button1Click();
    EXPECT_THAT(Messages(), ElementsAre("Exit this progam and download the update?"));
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(terminated, 0);
}

TEST_F(UpdateTest, CommandHandsTheUpdaterASignedCopyOfTheProgramAndEnds)
{
    const std::string bytes = Executable("4.3.0.0");
    List(ServedProgram(bytes, signer.Fields(bytes)));
    for (const char *name : {"corvastaupdate", "CORVASTAUPDATE"}) {
        SCOPED_TRACE(name);
        fs::remove(program / "corvastaupdate");
        fs::remove(program / "CORVASTAUPDATE");
        LocalUpdater("1.0.0.0", name);
        launcher.starts.clear();
        terminated = 0;
        prompter.answer(true);
        update.Button1Click();
        ASSERT_EQ(launcher.starts.size(), 1u);
        EXPECT_EQ(launcher.starts[0].program, program / name);
        // one argument, the address itself: no quotes, no command line
        EXPECT_THAT(launcher.starts[0].arguments, ElementsAre(CheckedAddress()));
        EXPECT_EQ(TempFolder::ReadText(Checked()), bytes);
        EXPECT_TRUE(Runnable(Checked()));
        EXPECT_EQ(terminated, 1);
    }
    EXPECT_THAT(server.Requests(), ElementsAre(ListPath, ProgramPath, ListPath, ProgramPath));
    EXPECT_THAT(progress, ElementsAre("show Downloading corvasta_emc", "close", "show Downloading corvasta_emc", "close"));
    EXPECT_EQ(TempFolder::ReadText(program / "corvasta_emc"), Executable("4.2.7.1"));
}

// A server that answers with a list and a program of its own gets nothing started.
TEST_F(UpdateTest, CommandStartsNothingTheVendorDidNotSign)
{
    const std::string bytes = Executable("6.6.6.6");
    LocalUpdater("1.0.0.0");
    for (const RefusalCase &c : RefusalCases(signer, bytes, "corvasta_emc")) {
        SCOPED_TRACE(c.trace);
        prompter.shown.clear();
        List(ServedProgram(bytes, c.fields));
        const size_t before = server.Requests().size();
        prompter.answer(true);
        update.Button1Click();
        EXPECT_THAT(Messages(), ElementsAre("Exit this progam and download the update?", c.message));
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(std::count(requests.begin() + before, requests.end(), ProgramPath), c.fetched ? 1 : 0);
        EXPECT_FALSE(fs::exists(Checked()));
        EXPECT_FALSE(fs::exists(Checked() + ".download"));
    }
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(terminated, 0);
}

TEST_F(UpdateTest, CommandKeepsTheProgramRunningWhenTheUpdaterCannotStart)
{
    const std::string bytes = Executable("4.3.0.0");
    List(ServedProgram(bytes, signer.Fields(bytes)));
    prompter.answer(true);
    update.Button1Click(); // no updater in the program folder
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_TRUE(server.Requests().empty());

    LocalUpdater("1.0.0.0");
    launcher.result = false;
    prompter.answer(true);
    update.Button1Click();
    EXPECT_EQ(launcher.starts.size(), 1u);

    EXPECT_EQ(terminated, 0);
    EXPECT_THAT(Messages(), ElementsAre("Exit this progam and download the update?",
                                        "Could not find the file specified. " + program / "corvastaupdate",
                                        "Exit this progam and download the update?",
                                        "The update program " + program / "corvastaupdate" + " could not be started."));
}

TEST_F(UpdateTest, CommandWithTheServerGoneSaysSoAndKeepsRunning)
{
    LocalUpdater("1.0.0.0");
    server.Stop();
    prompter.answer(true);
    update.Button1Click();
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].kind, "error");
    EXPECT_THAT(prompter.shown[1].text, HasSubstr("/updates4//updates4.txt failed"));
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(terminated, 0);
}

TEST_F(UpdateTest, CommandRefusesAProgramNameThatIsNoPlainFileName)
{
    LocalUpdater("1.0.0.0");
    update.ProgramPath = program / "emc\" --install x";
    prompter.answer(true);
    update.Button1Click();
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(terminated, 0);
    EXPECT_THAT(Messages().back(), HasSubstr("cannot be handed to the update program"));
    EXPECT_TRUE(server.Requests().empty());
}

struct NameCase {
    const char *name;
    bool plain;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << "\"" << c.name << "\"";
}

class PlainProgramNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainProgramNameTest, TakesOnlyNamesThatMeanTheSameInAnAddressAndAFolder)
{
    EXPECT_EQ(IsPlainProgramName(GetParam().name), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainProgramNameTest,
                         ::testing::Values(NameCase{"corvasta_emc", true}, NameCase{"BRANTOL.EXE", true},
                                           NameCase{"emc-4.1", true}, NameCase{"", false}, NameCase{"-x", false},
                                           NameCase{".hidden", false}, NameCase{"a b", false},
                                           NameCase{"a\"b", false}, NameCase{"a;b", false},
                                           NameCase{"a/../b", false}, NameCase{"a?b#c", false},
                                           NameCase{"a%20b", false}));

TEST(UpdaterAddressTest, NamesTheCheckedCopyAsAFileAddress)
{
    EXPECT_EQ(UpdaterAddress("/opt/corvasta/temp/corvasta_emc"), "file:///opt/corvasta/temp/corvasta_emc");
    EXPECT_EQ(UpdaterAddress("/home/a b/temp/emc#1"), "file:///home/a%20b/temp/emc%231");
}

// --- the version check

struct CheckCase {
    const char *list;
    bool available;
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    std::string list = c.list;
    std::replace_if(list.begin(), list.end(), [](char ch) { return ch < ' '; }, '|');
    *os << "\"" << list << "\"";
}

class UpdateAvailableTest : public UpdateTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UpdateAvailableTest, ComparesTheRunningProgramWithTheList)
{
    List(GetParam().list);
    EXPECT_EQ(update.UpdateAvailable(true, ""), GetParam().available);
    EXPECT_THAT(server.Requests(), ElementsAre(ListPath));
    // the list stays in the program folder
    EXPECT_EQ(TempFolder::ReadText(program / "updates4.txt"), GetParam().list);
    EXPECT_THAT(Messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAvailableTest,
    ::testing::Values(CheckCase{"FILE;CORVASTA_EMC;;4;2;7;9;0;x\r\n", false}, // the build is not compared
                      CheckCase{"FILE;CORVASTA_EMC;;4;3;0;0;0;x\r\n", true},
                      CheckCase{"FILE;CORVASTA_EMC;;3;9;9;9;0;x\r\n", false},
                      // the first matching record wins over a later newer one
                      CheckCase{"FILE;OTHER;;9;0;0;0;0;x\nFILE;CORVASTA_EMC;;4;2;7;1;0;x\nFILE;CORVASTA_EMC;;5;0;0;0;0;x\n",
                                false},
                      // the searched name is upper case, so lower-case names never match
                      CheckCase{"FILE;corvasta_emc;;5;0;0;0;0;x\n", false},
                      CheckCase{"DLL;CORVASTA_EMC;;5;0;0;0;0;x\n", false}, CheckCase{"", false}));

TEST_F(UpdateTest, CheckOfAMissingFileSaysSoWithoutAsking)
{
    EXPECT_FALSE(update.UpdateAvailable(true, ProgramFolder + "CORVASTAUPDATE"));
    EXPECT_THAT(Messages(), ElementsAre(NotFoundUpper()));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateTest, CheckFindsTheFileWhateverItsCase)
{
    LocalUpdater("1.0.0.0");
    List("FILE;CORVASTAUPDATE;;1;1;0;0;0;x\n");
    EXPECT_TRUE(update.UpdateAvailable(true, ProgramFolder + "CORVASTAUPDATE"));
}

TEST_F(UpdateTest, CheckFaultsRaise)
{
    List("FILE;CORVASTA_EMC;;4;x;0;0;0;y\n");
    EXPECT_THROW(update.UpdateAvailable(true, ""), EConvertError);
    List("FILE;CORVASTA_EMC;;4\n");
    EXPECT_THROW(update.UpdateAvailable(true, ""), EUpdateError);
    TempFolder::WriteText(program / "corvasta_emc", "no version in here");
    EXPECT_THROW(update.UpdateAvailable(true, ""), EUpdateError);
}

TEST_F(UpdateTest, ServerGoneRaisesAndLeavesNoOldList)
{
    TempFolder::WriteText(program / "updates4.txt", "FILE;CORVASTA_EMC;;9;0;0;0;0;x\n");
    server.Stop();
    EXPECT_THROW(update.UpdateAvailable(true, ""), EHttpError);
    EXPECT_FALSE(fs::exists(program / "updates4.txt"));
}

// --- the check chain

TEST_F(UpdateTest, UpToDateSaysSoUnlessSilent)
{
    LocalUpdater("2.0.0.0");
    List("FILE;CORVASTAUPDATE;;2;0;0;0;0;x\nFILE;CORVASTA_EMC;;4;2;7;5;0;x\n");
    update.CheckUpdates(false);
    EXPECT_THAT(Messages(), ElementsAre(NoUpdates));
    EXPECT_THAT(server.Requests(), ElementsAre(ListPath, ListPath));

    prompter.shown.clear();
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_THAT(progress, IsEmpty());
}

TEST_F(UpdateTest, NewerProgramIsOfferedAndYesHandsOverToTheUpdater)
{
    LocalUpdater("2.0.0.0");
    const std::string bytes = Executable("4.3.0.0");
    List("FILE;CORVASTAUPDATE;;2;0;0;0;0;x\n" + ServedProgram(bytes, signer.Fields(bytes)));
    prompter.answer(false);
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), ElementsAre(Offer));
    EXPECT_TRUE(launcher.starts.empty());

    prompter.answer(true);
    update.CheckUpdates(true);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, program / "corvastaupdate");
    EXPECT_THAT(launcher.starts[0].arguments, ElementsAre(CheckedAddress()));
    EXPECT_EQ(TempFolder::ReadText(Checked()), bytes);
    EXPECT_EQ(terminated, 1);
}

TEST_F(UpdateTest, MalformedListEndsTheCheckWithItsMessage)
{
    LocalUpdater("2.0.0.0");
    for (const char *list : {"FILE;CORVASTAUPDATE;;2;0\n", "FILE;CORVASTAUPDATE;;two;0;0;0;0;x\n",
                             "<html>Not here</html>\n"}) {
        SCOPED_TRACE(list);
        prompter.shown.clear();
        List(list);
        update.CheckUpdates(false);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, "error");
        EXPECT_THAT(prompter.shown[0].text, HasSubstr("update list line"));
    }
    EXPECT_TRUE(launcher.starts.empty());
}

TEST_F(UpdateTest, ServerGoneIsNotReportedAsNoUpdates)
{
    LocalUpdater("2.0.0.0");
    server.Stop();
    update.CheckUpdates(false);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "error");
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("/updates4//updates4.txt failed"));
}

// --- fetching the updater

TEST_F(UpdateTest, MissingUpdaterIsFetchedAndInstalledWhenItsChecksumMatches)
{
    const std::string bytes = Executable("2.0.0.0");
    List(ServedUpdater("2", bytes, signer.Fields(bytes)) + "FILE;CORVASTA_EMC;;4;2;7;1;0;x\n");
    update.CheckUpdates(false);
    EXPECT_THAT(Messages(), ElementsAre(NoUpdates));
    EXPECT_EQ(TempFolder::ReadText(program / "CORVASTAUPDATE"), bytes);
    EXPECT_TRUE(Runnable(program / "CORVASTAUPDATE"));
    EXPECT_THAT(progress, ElementsAre("show Downloading CORVASTAUPDATE", "close"));
    EXPECT_THAT(server.Requests(), ElementsAre(ListPath, "/updates4//CORVASTAUPDATE", ListPath, ListPath));
    EXPECT_THAT(ProgramFiles(), ElementsAre("CORVASTAUPDATE", "corvasta_emc", "updates4.txt"));
}

TEST_F(UpdateTest, OlderUpdaterIsReplacedInPlace)
{
    LocalUpdater("1.0.0.0");
    const std::string bytes = Executable("2.0.0.0");
    List(ServedUpdater("2", bytes, signer.Fields(bytes)) + "FILE;CORVASTA_EMC;;4;2;7;1;0;x\n");
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(TempFolder::ReadText(program / "corvastaupdate"), bytes);
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
}

TEST_F(UpdateTest, RefusedNewerUpdaterLeavesTheOldOneInPlace)
{
    LocalUpdater("1.0.0.0");
    const std::string bytes = Executable("2.0.0.0");
    List(ServedUpdater("2", bytes, TestReleaseSigner(0x11).Fields(bytes)) + "FILE;CORVASTA_EMC;;4;2;7;1;0;x\n");
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), ElementsAre("CORVASTAUPDATE was not installed: its signature is not the vendor's."));
    EXPECT_EQ(TempFolder::ReadText(program / "corvastaupdate"), Executable("1.0.0.0"));
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
}

TEST_F(UpdateTest, UpdaterIsNotInstalledUnchecked)
{
    const std::string bytes = Executable("2.0.0.0");
    const std::vector<RefusalCase> cases = RefusalCases(signer, bytes, "CORVASTAUPDATE");
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.trace);
        prompter.shown.clear();
        List(ServedUpdater("2", bytes, c.fields) + "FILE;CORVASTA_EMC;;4;2;7;1;0;x\n");
        const size_t before = server.Requests().size();
        update.CheckUpdates(true);
        EXPECT_THAT(Messages(), ElementsAre(c.message, NotFoundUpper()));
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(std::count(requests.begin() + before, requests.end(), "/updates4//CORVASTAUPDATE"), c.fetched ? 1 : 0);
        EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "updates4.txt"));
    }
    EXPECT_EQ(progress.size(), 2 * cases.size());
}

TEST_F(UpdateTest, UpdaterMissingOnTheServerEndsTheCheck)
{
    List("FILE;CORVASTAUPDATE;;2;0;0;0;0;" + signer.Fields("not served") + "\n");
    update.CheckUpdates(true);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "error");
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("answered 404"));
    EXPECT_THAT(progress, ElementsAre("show Downloading CORVASTAUPDATE", "close"));
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "updates4.txt"));
}

} // namespace
