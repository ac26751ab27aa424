#include "Convert.h"
#include "ScopedEnv.h"
#include "Shared.h"
#include "TempFolder.h"
#include "VersionMarker.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct TextCase {
    const char *label;
    std::string (*helper)(const std::string &);
    const char *in;
    const char *out;
};

std::ostream &operator<<(std::ostream &os, const TextCase &c)
{
    return os << c.label << "(\"" << c.in << "\")";
}

const TextCase textCases[] = {
    {"StripDelimiters", StripDelimiters, "A*B:C~D^E", "ABCD^E"},
    {"DigitsOnly", DigitsOnly, "(555) 123-4567 x", "5551234567"},
    {"AlphaNumOnly", [](const std::string &s) { return AlphaNumOnly(s, false); }, " Ab-1 2 ", "Ab12"},
    {"AlphaNumOnlyKeepSpaces", [](const std::string &s) { return AlphaNumOnly(s, true); }, " Ab-1 2 ", " Ab1 2 "},
    {"FitWidthPadLeft", [](const std::string &s) { return FitWidth(s, "0", 5, true); }, "ABC", "00ABC"},
    {"FitWidthPadRight", [](const std::string &s) { return FitWidth(s, " ", 5, false); }, "ABC", "ABC  "},
    {"FitWidthEmptyFill", [](const std::string &s) { return FitWidth(s, "", 5, true); }, "ABC", "ABC"},
    {"FitWidthCut", [](const std::string &s) { return FitWidth(s, "0", 5, true); }, "ABCDEFG", "ABCDE"},
    {"FitWidthEqual", [](const std::string &s) { return FitWidth(s, "0", 3, true); }, "ABC", "ABC"},
    {"IncludeTrailingBackslashUpper", IncludeTrailingBackslashUpper, "/home/c/data", "/home/c/data/"},
    {"IncludeTrailingBackslashUpperEnded", IncludeTrailingBackslashUpper, "/data/", "/data/"},
    {"IncludeTrailingBackslashUpperEmpty", IncludeTrailingBackslashUpper, "", ""},
    {"GetExtension3", GetExtension3, "/x/file.txt", "TXT"},
    {"GetExtension3Backslash", GetExtension3, "c:\\x\\file.txt", "TXT"},
    {"GetExtension3FourLetters", GetExtension3, "file.text", ""},
    {"GetExtension3Short", GetExtension3, "txt", ""},
    {"ExtractFolder", ExtractFolder, "/DATA/DATA", "/DATA/"},
    {"ExtractFolderBackslash", ExtractFolder, "C:\\DATA\\DATA", "C:\\DATA\\"},
    {"ExtractFolderNone", ExtractFolder, "DATA", ""},
};

class TextHelperTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextHelperTest, GivesTheExpectedText)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(c.helper(c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextHelperTest, ::testing::ValuesIn(textCases),
                         [](const auto &info) { return std::string(info.param.label); });

StringList Sorted(StringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TempFolder::WriteText(dir / "a.txt", "hello");
        TempFolder::WriteText(dir / "B.TXT", "");
        TempFolder::WriteText(dir / "c.dat", "x");
        std::filesystem::create_directory(dir / "sub");
    }
    TempFolder dir;
};

TEST_F(FolderTest, ListFilesGivesOnDiskNamesOfMatchingEntries)
{
    StringList list;
    ListFiles(dir / "*.*", list);
    EXPECT_EQ(Sorted(list), (StringList{"B.TXT", "a.txt", "c.dat", "sub"}));
    ListFiles(dir / "*.TXT", list);
    EXPECT_EQ(Sorted(list), (StringList{"B.TXT", "a.txt"}));
    ListFiles(dir / "?.DAT", list);
    EXPECT_EQ(list, StringList{"c.dat"});
}

TEST_F(FolderTest, ListFilesLeavesTheListEmptyWhenNothingMatches)
{
    StringList list{"stale"};
    ListFiles(dir / "*.zzz", list);
    EXPECT_TRUE(list.empty());
    list = {"stale"};
    ListFiles(dir / "missing/*.*", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(FolderTest, FileSize)
{
    EXPECT_EQ(GetFileSizeOf(dir / "a.txt"), 5);
    EXPECT_EQ(GetFileSizeOf(dir / "B.TXT"), 0);
    EXPECT_EQ(GetFileSizeOf(dir / "missing.txt"), 0);
    EXPECT_EQ(GetFileSizeOf(dir / "sub"), 0);
    EXPECT_EQ(GetFileSizeOf(dir / "sub/."), 0);
    EXPECT_EQ(GetFileSizeOf(dir.Path() + "\\."), 0);
}

// A stamped file's text. Built at run time: a literal marker in this test would
// itself count as the test executable's version.
std::string Stamped(const std::string &version)
{
    const std::string at(2, '@');
    return "\x7f" "ELF..." + at + "CVEMC-VERSION" + at + version + at + "...";
}

std::string OwnExecutable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

TEST(Version, OwnExecutableCarriesTheBuildVersion)
{
    std::string fileVersion, productVersion;
    GetVersionInfo(OwnExecutable(), fileVersion, productVersion);
    EXPECT_EQ(fileVersion, BuildVersion());
    EXPECT_EQ(productVersion, BuildVersion());
    std::string text;
    GetFileVersionText(OwnExecutable(), text);
    EXPECT_EQ(text, BuildVersion());
    EXPECT_EQ(VersionInfoKeys[2], std::string("FileVersion"));
    EXPECT_EQ(VersionInfoKeys[8], std::string("ProductVersion"));
}

TEST(Version, MissingFileGivesEmptyTextsWithoutAMessage)
{
    std::string fileVersion = "old", productVersion = "old";
    GetVersionInfo("/nonexistent/EMC.exe", fileVersion, productVersion);
    EXPECT_EQ(fileVersion, "");
    EXPECT_EQ(productVersion, "");
}

struct NumbersCase {
    const char *version;
    int major, minor, release, build;
};

std::ostream &operator<<(std::ostream &os, const NumbersCase &c)
{
    return os << '"' << c.version << '"';
}

const NumbersCase numbersCases[] = {
    {"4.1.0.27", 4, 1, 0, 27},
    {"1.2.3", 1, 2, 3, 3},
    {"7", 7, 7, 7, 7},
    {"1.2.3.4.5", 1, 2, 3, 4},
};

class VersionNumbersTest : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(VersionNumbersTest, SplitsAtDots)
{
    const NumbersCase &c = GetParam();
    TempFolder dir;
    TempFolder::WriteText(dir / "prog", Stamped(c.version));
    int major = -1, minor = -1, release = -1, build = -1;
    GetVersionNumbers(dir / "prog", major, minor, release, build);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(release, c.release);
    EXPECT_EQ(build, c.build);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionNumbersTest, ::testing::ValuesIn(numbersCases));

TEST(Version, NumbersOfMissingFileAreZeroAndABadPieceRaises)
{
    int major = 9, minor = 9, release = 9, build = 9;
    GetVersionNumbers("/nonexistent/EMC.exe", major, minor, release, build);
    EXPECT_EQ(major + minor + release + build, 0);

    TempFolder dir;
    TempFolder::WriteText(dir / "prog", Stamped("1..3"));
    EXPECT_THROW(GetVersionNumbers(dir / "prog", major, minor, release, build), EConvertError);
    TempFolder::WriteText(dir / "none", "no stamp here");
    EXPECT_THROW(GetVersionNumbers(dir / "none", major, minor, release, build), EConvertError);
}

TEST(Registry, ValuesRoundTrip)
{
    TempFolder dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.Path().c_str());
    EXPECT_TRUE(ReadRegBool("PellworthEMC", "ARCHIVEAFTERPRINT", true));
    WriteRegBool("PellworthEMC", "ARCHIVEAFTERPRINT", false);
    WriteRegBool("PellworthEMC", "PRINTDIRECT", true);
    EXPECT_FALSE(ReadRegBool("PellworthEMC", "ARCHIVEAFTERPRINT", true));
    EXPECT_TRUE(ReadRegBool("pellworthemc", "PRINTDIRECT", false));
    EXPECT_EQ(TempFolder::ReadText(dir / "CorVastaEMC/registry.ini"),
              "[Software\\Corvasta Computer Solutions\\PellworthEMC]\nARCHIVEAFTERPRINT=0\nPRINTDIRECT=1\n");
    DeleteRegValue("PellworthEMC", "PRINTDIRECT");
    DeleteRegValue("NoSuchSection", "PRINTDIRECT");
    EXPECT_FALSE(ReadRegBool("PellworthEMC", "PRINTDIRECT", false));
    EXPECT_FALSE(ReadRegBool("PellworthEMC", "ARCHIVEAFTERPRINT", true));
}

TEST(System, AppDataFolderEndsWithSeparator)
{
    TempFolder dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.Path().c_str());
    std::string folder;
    GetAppDataFolder(folder);
    EXPECT_EQ(folder, dir.Path() + "/");
}

TEST(System, ProgramFolderAndOSVersion)
{
    const std::string exe = OwnExecutable();
    EXPECT_EQ(GetProgramFolder(), exe.substr(0, exe.rfind('/') + 1));
    GetOSVersion();
    EXPECT_GE(OSMajorVersion, 5);
    EXPECT_LE(OSCSDVersion.size(), 128u);
}

} // namespace

namespace {

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(PracticeSubfolder, ANewOneIsSharedByThePracticeGroupOnly)
{
    TempFolder practice;
    const std::string folder = MakePracticeSubfolder(practice.Path(), "EMC");
    EXPECT_EQ(folder, practice / "EMC/");
    EXPECT_EQ(ModeOf(folder), 02770u);
    struct stat made {}, parent {};
    stat(folder.c_str(), &made);
    stat(practice.Path().c_str(), &parent);
    EXPECT_EQ(made.st_gid, parent.st_gid);
}

TEST(PracticeSubfolder, AnExistingOneOfOursBecomesThePracticeGroupsOnlyKeepingItsCase)
{
    TempFolder practice;
    for (const mode_t older : {0755u, 0700u}) {
        std::filesystem::create_directory(practice / "emc");
        chmod((practice / "emc").c_str(), older);
        TempFolder::WriteText(practice / "emc/reply.999", "ISA");
        chmod((practice / "emc/reply.999").c_str(), older & 0666);

        EXPECT_EQ(MakePracticeSubfolder(practice.Path(), "EMC"), practice / "emc/");
        EXPECT_EQ(ModeOf(practice / "emc"), 02770u) << std::oct << older;
        EXPECT_EQ(ModeOf(practice / "emc/reply.999"), 0660u) << std::oct << older;
        std::filesystem::remove_all(practice / "emc");
    }
}

TEST(PracticeSubfolder, ASymbolicLinkOrAFileIsRefusedAndLeftAlone)
{
    TempFolder practice, elsewhere;
    chmod(elsewhere.Path().c_str(), 0755);
    std::filesystem::create_directory_symlink(elsewhere.Path(), practice / "EMC");
    TempFolder::WriteText(practice / "EMCSend", "a file");
    for (const char *name : {"EMC", "EMCSend"})
        EXPECT_THROW(MakePracticeSubfolder(practice.Path(), name), EFolderRefused) << name;
    EXPECT_EQ(ModeOf(elsewhere.Path()), 0755u);
    EXPECT_TRUE(std::filesystem::is_symlink(practice / "EMC"));
}

TEST(PracticeSubfolder, NoPracticeFolderIsRefused)
{
    EXPECT_THROW(MakePracticeSubfolder("", "EMC"), std::runtime_error);
}

} // namespace
