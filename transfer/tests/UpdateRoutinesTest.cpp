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
#include <chrono>
#include <filesystem>
#include <csignal>
#include <ostream>
#include <thread>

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
    // A file in the server's update folder.
    void Serve(const std::string &name, const std::string &bytes)
    {
        TempFolder::WriteText(served / ("updates4/" + name), bytes);
    }
    // The updater on the server and its list line as the vendor signs it.
    std::string ServedUpdater(const std::string &version, const std::string &bytes)
    {
        Serve("CORVASTAUPDATE", bytes);
        return signer.Line("CORVASTAUPDATE", version, bytes);
    }
    // The new program on the server and its list line as the vendor signs it.
    std::string ServedProgram(const std::string &bytes, const std::string &version = "4.3.0.0")
    {
        Serve("corvasta_emc", bytes);
        return signer.Line("CORVASTA_EMC", version, bytes);
    }
    // The copy of the program the updater was handed: a file address, to a
    // file in a folder of its own in the program folder.
    std::string HandedOver(const RecordingLauncher::Start &start) const
    {
        EXPECT_EQ(start.arguments.size(), 1u);
        const std::string address = start.arguments.empty() ? "" : start.arguments[0];
        const std::string prefix = "file://" + program.Path() + "/corvasta_emc.download.";
        EXPECT_EQ(address.compare(0, prefix.size(), prefix), 0) << address;
        EXPECT_EQ(address.substr(prefix.size() + 6), "/corvasta_emc") << address;
        return address.substr(std::string("file://").size());
    }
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
    List(ServedProgram(bytes));
    std::string earlier;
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
        const std::string copy = HandedOver(launcher.starts[0]);
        EXPECT_EQ(TempFolder::ReadText(copy), bytes);
        EXPECT_TRUE(Runnable(copy));
        // no other user can enter the folder the copy lies in
        EXPECT_EQ(fs::status(fs::path(copy).parent_path()).permissions() & fs::perms::mask, fs::perms::owner_all);
        EXPECT_EQ(terminated, 1);
        // the copy an earlier run handed over is gone with the next check
        if (!earlier.empty()) {
            EXPECT_FALSE(fs::exists(fs::path(earlier).parent_path()));
        }
        earlier = copy;
    }
    EXPECT_THAT(server.Requests(), ElementsAre(ListPath, ProgramPath, ListPath, ProgramPath));
    EXPECT_THAT(progress, ElementsAre("show Downloading corvasta_emc", "close", "show Downloading corvasta_emc", "close"));
    EXPECT_EQ(TempFolder::ReadText(program / "corvasta_emc"), Executable("4.2.7.1"));
}

// A server that answers with a list and a program of its own, or a genuine
// release of another file or of an older version, gets nothing started.
TEST_F(UpdateTest, CommandStartsNothingTheVendorDidNotSignAsANewerProgram)
{
    const std::string bytes = Executable("6.6.6.6");
    LocalUpdater("1.0.0.0");
    Serve("corvasta_emc", bytes);
    for (const RefusalCase &c : RefusalCases(signer, "CORVASTA_EMC", "corvasta_emc", "4.3.0.0", bytes, "4.2.7.1")) {
        SCOPED_TRACE(c.trace);
        prompter.shown.clear();
        List(c.line);
        const size_t before = server.Requests().size();
        prompter.answer(true);
        update.Button1Click();
        EXPECT_THAT(Messages(), ElementsAre("Exit this progam and download the update?", c.message));
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(std::count(requests.begin() + before, requests.end(), ProgramPath), c.fetched ? 1 : 0);
        EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
    }
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(terminated, 0);
}

// The build is not compared: 4.2.7.9 is the installed release.
TEST_F(UpdateTest, CommandTakesNoOtherBuildOfTheInstalledRelease)
{
    LocalUpdater("1.0.0.0");
    List(ServedProgram(Executable("4.2.7.9"), "4.2.7.9"));
    prompter.answer(true);
    update.Button1Click();
    EXPECT_THAT(Messages().back(),
                "corvasta_emc was not installed: its version 4.2.7.9 is not newer than the installed 4.2.7.1.");
    EXPECT_TRUE(launcher.starts.empty());
}

// The updater is no part of this program: without it the operator is told so
// before being asked to end the program, and nothing is fetched.
TEST_F(UpdateTest, CommandWithoutTheUpdaterSaysSoBeforeAsking)
{
    List(ServedProgram(Executable("4.3.0.0")));
    update.Button1Click();
    EXPECT_THAT(Messages(), ElementsAre("The update program " + program / "corvastaupdate"
                                        + " is not installed, so this program cannot be updated from here. "
                                          "It keeps running as it is."));
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(terminated, 0);
}

TEST_F(UpdateTest, CommandKeepsTheProgramRunningWhenTheUpdaterCannotStart)
{
    List(ServedProgram(Executable("4.3.0.0")));
    LocalUpdater("1.0.0.0");
    launcher.result = false;
    prompter.answer(true);
    update.Button1Click();
    EXPECT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(terminated, 0);
    EXPECT_THAT(Messages(), ElementsAre("Exit this progam and download the update?",
                                        "The update program " + program / "corvastaupdate" + " could not be started."));
    // the copy that was to be handed over is not left behind
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
}

// The updater may take its time to fetch the copy; a second "Updates?" (the
// operator started the program again meanwhile) must leave that copy alone.
TEST_F(UpdateTest, SecondCommandKeepsTheCopyTheRunningUpdaterWasHanded)
{
    const std::string bytes = Executable("4.3.0.0");
    List(ServedProgram(bytes));
    // A real updater, started as the program starts it, that notes who it is and waits.
    const std::string pidFile = program / "updater.pid";
    TempFolder::WriteText(program / "corvastaupdate", "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 30\n");
    fs::permissions(program / "corvastaupdate", fs::perms::owner_all);
    TProcessLauncher real;
    UpdateRoutines first(real);
    first.Host = update.Host;
    first.Port = update.Port;
    first.ProgramPath = update.ProgramPath;
    first.ReleaseKey = update.ReleaseKey;
    first.Terminate = [] {};
    prompter.answer(true);
    first.Button1Click();
    auto handed = [&] {
        std::vector<std::string> folders;
        for (const auto &entry : fs::directory_iterator(program.Path()))
            if (entry.path().filename().string().rfind("corvasta_emc.download.", 0) == 0)
                folders.push_back(entry.path().string());
        return folders;
    };
    ASSERT_EQ(handed().size(), 1u);
    const std::string copy = handed()[0] + "/corvasta_emc";
    pid_t updater = 0;
    for (int i = 0; i < 500 && !updater; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fs::exists(pidFile))
            updater = std::atoi(TempFolder::ReadText(pidFile).c_str());
    }
    ASSERT_GT(updater, 0) << "the updater runs";

    prompter.answer(true);
    update.Button1Click();
    EXPECT_EQ(TempFolder::ReadText(copy), bytes) << "the first copy stays while its updater runs";
    EXPECT_EQ(handed().size(), 2u);

    // Once that updater has ended, what it was handed is a leftover like any other.
    kill(updater, SIGKILL);
    for (int i = 0; i < 500 && kill(updater, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    prompter.answer(true);
    update.Button1Click();
    EXPECT_FALSE(fs::exists(copy));
}

// A server that sends a little now and then, or without end, holds nothing for good.
TEST_F(UpdateTest, CommandEndsSlowAndEndlessDownloads)
{
    // Room for the small list to arrive on a busy machine.
    update.httpConn.TimeLimit = 2;
    LocalUpdater("1.0.0.0");
    const std::string bytes = Executable("4.3.0.0");
    const struct {
        const char *trace;
        const char *marker; // beside the served file
        bool list;          // the list itself, else the program
        std::string message;
    } cases[] = {
        {"program drips", "corvasta_emc.drip", false, "did not end within 2 seconds"},
        {"list drips", "updates4.txt.drip", true, "did not end within 2 seconds"},
        {"program without end", "corvasta_emc.endless", false,
         "corvasta_emc was not installed: it is larger than the " + std::to_string(bytes.size())
             + " bytes the update list signs for."},
        {"list without end", "updates4.txt.endless", true, "larger than 1048576 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        prompter.shown.clear();
        List(ServedProgram(bytes));
        Serve(c.marker, "");
        const auto start = std::chrono::steady_clock::now();
        prompter.answer(true);
        update.Button1Click();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
        ASSERT_EQ(Messages().size(), 2u);
        EXPECT_THAT(Messages()[1], HasSubstr(c.message));
        if (c.list)
            EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate"));
        else
            EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
        fs::remove(served / (std::string("updates4/") + c.marker));
    }
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(terminated, 0);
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

// The vendor as the fixture's signer is: the same key.
const TestReleaseSigner &Vendor()
{
    static const TestReleaseSigner vendor;
    return vendor;
}

std::string Release(const std::string &name, const std::string &version)
{
    return Vendor().Line(name, version, "bytes");
}

struct CheckCase {
    const char *trace;
    std::string list;
    bool available;
    std::string message = ""; // shown when the newer line is refused
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.trace;
}

class UpdateAvailableTest : public UpdateTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UpdateAvailableTest, ComparesTheRunningProgramWithTheList)
{
    List(GetParam().list);
    EXPECT_EQ(update.UpdateAvailable(true, ""), GetParam().available);
    EXPECT_THAT(server.Requests(), ElementsAre(ListPath));
    // the list stays in the program folder
    EXPECT_EQ(TempFolder::ReadText(program / "updates4.txt"), GetParam().list);
    if (GetParam().message.empty())
        EXPECT_THAT(Messages(), IsEmpty());
    else
        EXPECT_THAT(Messages(), ElementsAre(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAvailableTest,
    ::testing::Values(CheckCase{"the build is not compared", Release("CORVASTA_EMC", "4.2.7.9"), false},
                      CheckCase{"newer", Release("CORVASTA_EMC", "4.3.0.0"), true},
                      CheckCase{"older", Release("CORVASTA_EMC", "3.9.9.9"), false},
                      CheckCase{"the first matching record wins over a later newer one",
                                "FILE;OTHER;;9;0;0;0;0;x\n" + Release("CORVASTA_EMC", "4.2.7.1")
                                    + Release("CORVASTA_EMC", "5.0.0.0"),
                                false},
                      // the searched name is upper case, so lower-case names never match
                      CheckCase{"lower-case name", Release("corvasta_emc", "5.0.0.0"), false},
                      CheckCase{"a part of the name", Release("CORVASTA", "5.0.0.0"), false},
                      CheckCase{"the name and more", Release("CORVASTA_EMC2", "5.0.0.0"), false},
                      CheckCase{"not a file", WithPiece(Release("CORVASTA_EMC", "5.0.0.0"), 0, "DLL"), false},
                      CheckCase{"empty list", "", false},
                      // only a version the vendor signed is offered
                      CheckCase{"newer, unsigned", "FILE;CORVASTA_EMC;;4;3;0;0;0;x\r\n", false,
                                "CORVASTA_EMC was not installed: the update list gives no checksum for it."},
                      CheckCase{"newer, another key", TestReleaseSigner(0x11).Line("CORVASTA_EMC", "4.3.0.0", "b"),
                                false, "CORVASTA_EMC was not installed: its signature is not the vendor's."},
                      CheckCase{"older signed line raised", WithPiece(Release("CORVASTA_EMC", "4.0.0.0"), 3, "9"),
                                false, "CORVASTA_EMC was not installed: its signature is not the vendor's."}));

TEST_F(UpdateTest, CheckOfAMissingFileSaysSoWithoutAsking)
{
    EXPECT_FALSE(update.UpdateAvailable(true, ProgramFolder + "CORVASTAUPDATE"));
    EXPECT_THAT(Messages(), ElementsAre(NotFoundUpper()));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateTest, CheckFindsTheFileWhateverItsCase)
{
    LocalUpdater("1.0.0.0");
    List(Release("CORVASTAUPDATE", "1.1.0.0"));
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
    List("FILE;CORVASTAUPDATE;;2;0;0;0;0;x\n" + ServedProgram(bytes));
    prompter.answer(false);
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), ElementsAre(Offer));
    EXPECT_TRUE(launcher.starts.empty());

    prompter.answer(true);
    update.CheckUpdates(true);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, program / "corvastaupdate");
    EXPECT_EQ(TempFolder::ReadText(HandedOver(launcher.starts[0])), bytes);
    EXPECT_EQ(terminated, 1);
}

TEST_F(UpdateTest, NewerProgramWithoutTheUpdaterIsNotOffered)
{
    List(ServedProgram(Executable("4.3.0.0")));
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), ElementsAre("CORVASTAUPDATE was not installed: the update list has no line for it.",
                                        NotFoundUpper(),
                                        "The update program " + program / "corvastaupdate"
                                            + " is not installed, so this program cannot be updated from here. "
                                              "It keeps running as it is."));
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(terminated, 0);
}

// A killed program leaves its downloads; the next check removes them.
TEST_F(UpdateTest, LeftoversOfEarlierDownloadsGoAtTheNextCheck)
{
    LocalUpdater("2.0.0.0");
    List("FILE;CORVASTAUPDATE;;2;0;0;0;0;x\n" + Release("CORVASTA_EMC", "4.2.7.1"));
    fs::create_directories(program / "temp");
    fs::create_directories(program / "CORVASTAUPDATE.download.Qq1234");
    TempFolder::WriteText(program / "CORVASTAUPDATE.download.Qq1234/CORVASTAUPDATE", "part");
    TempFolder::WriteText(program / "corvasta_emc.download.a1B2c3", "part");
    TempFolder::WriteText(program / "temp/corvasta_emc.download.XyZ789", "part");
    TempFolder::WriteText(program / "temp/kept.txt", "kept");
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "temp", "updates4.txt"));
    EXPECT_TRUE(fs::exists(program / "temp/kept.txt"));
    EXPECT_FALSE(fs::exists(program / "temp/corvasta_emc.download.XyZ789"));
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

TEST_F(UpdateTest, MissingUpdaterIsFetchedAndInstalledWhenTheVendorSignedIt)
{
    const std::string bytes = Executable("2.0.0.0");
    List(ServedUpdater("2.0.0.0", bytes) + "FILE;CORVASTA_EMC;;4;2;7;1;0;x\n");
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
    List(ServedUpdater("2.0.0.0", bytes) + "FILE;CORVASTA_EMC;;4;2;7;1;0;x\n");
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(TempFolder::ReadText(program / "corvastaupdate"), bytes);
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
}

TEST_F(UpdateTest, RefusedNewerUpdaterLeavesTheOldOneInPlace)
{
    LocalUpdater("1.0.0.0");
    const std::string bytes = Executable("2.0.0.0");
    Serve("CORVASTAUPDATE", bytes);
    List(TestReleaseSigner(0x11).Line("CORVASTAUPDATE", "2.0.0.0", bytes) + "FILE;CORVASTA_EMC;;4;2;7;1;0;x\n");
    update.CheckUpdates(true);
    EXPECT_THAT(Messages(), ElementsAre("CORVASTAUPDATE was not installed: its signature is not the vendor's."));
    EXPECT_EQ(TempFolder::ReadText(program / "corvastaupdate"), Executable("1.0.0.0"));
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
}

// A genuine release of another file or an older version is refused as well
// as a line or a file the vendor did not sign.
TEST_F(UpdateTest, UpdaterIsNotInstalledUnchecked)
{
    LocalUpdater("1.0.0.0");
    const std::string bytes = Executable("2.0.0.0");
    Serve("CORVASTAUPDATE", bytes);
    const std::vector<RefusalCase> cases =
        RefusalCases(signer, "CORVASTAUPDATE", "CORVASTAUPDATE", "2.0.0.0", bytes, "1.0.0.0");
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.trace);
        prompter.shown.clear();
        List(c.line);
        const size_t before = server.Requests().size();
        update.DownloadUpdate("CORVASTAUPDATE", false);
        EXPECT_THAT(Messages(), ElementsAre(c.message));
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(std::count(requests.begin() + before, requests.end(), "/updates4//CORVASTAUPDATE"), c.fetched ? 1 : 0);
        EXPECT_EQ(TempFolder::ReadText(program / "corvastaupdate"), Executable("1.0.0.0"));
        EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "corvastaupdate", "updates4.txt"));
    }
    EXPECT_EQ(progress.size(), 2 * cases.size());
}

TEST_F(UpdateTest, UpdaterMissingOnTheServerEndsTheCheck)
{
    List(Release("CORVASTAUPDATE", "2.0.0.0"));
    update.CheckUpdates(true);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "error");
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("answered 404"));
    EXPECT_THAT(progress, ElementsAre("show Downloading CORVASTAUPDATE", "close"));
    EXPECT_THAT(ProgramFiles(), ElementsAre("corvasta_emc", "updates4.txt"));
}

} // namespace
