#include "IniFile.h"
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const sample =
    "; settings of the demo practice\n"
    "[Main]\n"
    "  Name  =  Acme Clinic  \n"
    "Quoted=\"  spaced  \"\n"
    "Empty=\n"
    "Num=42\n"
    "Hex=$1F\n"
    "Bad=12x\n"
    "Flag=1\n"
    "Off=0\n"
    "a line without equals\n"
    "NAME=second\n"
    "; about the next section\n"
    "\n"
    "[ main ]\n"
    "Other=in a later section of the same name\n"
    "[Tabs]\n"
    "\tKey\t=\ttabbed\t\n";

class IniFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string &text)
    {
        TempFolder::WriteText(file, text);
        return file;
    }
    std::string Text() const { return TempFolder::ReadText(file); }
    unsigned Mode() const
    {
        struct stat st;
        return stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    size_t Entries() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.Path()))
            ++n;
        return n;
    }

    TempFolder dir;
    std::string file = dir / "TALMAVERI.INI";
};

struct ReadCase {
    const char *section, *ident, *def, *expected;
};

std::ostream &operator<<(std::ostream &os, const ReadCase &c)
{
    return os << c.section << '/' << c.ident;
}

const ReadCase readCases[] = {
    {"Main", "Name", "d", "Acme Clinic"},         // blanks around key and value trimmed
    {"MAIN", "name", "d", "Acme Clinic"},         // no case; the first of two keys wins
    {"main", "QUOTED", "d", "\"  spaced  \""},    // quotes are part of the text
    {"Main", "Empty", "d", ""},                   // present but empty is not the default
    {"Main", "Missing", "d", "d"},
    {"Main", "Other", "d", "d"},                  // only the first section of a name is read
    {"Tabs", "key", "d", "tabbed"},
    {"Nowhere", "Name", "d", "d"},
    {"Main", "a line without equals", "d", "d"},
    {"Main", "; settings of the demo practice", "d", "d"},
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsLikeThePlatform)
{
    const ReadCase &c = GetParam();
    TIniFile ini(Write(sample));
    EXPECT_EQ(ini.ReadString(c.section, c.ident, c.def), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(readCases));

TEST_F(IniFileTest, NumbersAndBooleans)
{
    TIniFile ini(Write(sample));
    EXPECT_EQ(ini.ReadInteger("Main", "Num", -1), 42);
    EXPECT_EQ(ini.ReadInteger("Main", "Hex", -1), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "Bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "Empty", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "Missing", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Main", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Main", "Num", false));
    EXPECT_TRUE(ini.ReadBool("Main", "Bad", true));
    EXPECT_FALSE(ini.ReadBool("Main", "Missing", false));
}

TEST_F(IniFileTest, MissingFileReadsAsDefaults)
{
    TIniFile ini(dir / "none.ini");
    EXPECT_EQ(ini.ReadString("frmSetup", "edtUSERID", "x"), "x");
    EXPECT_FALSE(ini.SectionExists("frmSetup"));
    std::vector<std::string> list{"stale"};
    ini.ReadSections(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(IniFileTest, RewriteChangesOnlyTheWrittenLine)
{
    TIniFile ini(Write(sample));
    ini.WriteInteger("main", "NUM", 43);
    std::string expected = sample;
    expected.replace(expected.find("Num=42"), 6, "Num=43");
    EXPECT_EQ(Text(), expected);
}

TEST_F(IniFileTest, NewKeyGoesAfterTheSectionsLastKey)
{
    TIniFile ini(Write(sample));
    ini.WriteString("Main", "Added", "v");
    std::string expected = sample;
    expected.insert(expected.find("; about the next section"), "Added=v\n");
    EXPECT_EQ(Text(), expected);
    EXPECT_EQ(ini.ReadString("Main", "Added", ""), "v");
}

TEST_F(IniFileTest, NewSectionIsAppendedAndFileCreatedPrivate)
{
    TIniFile ini(file);
    ini.WriteString("frmSetup", "edtUSERID", "ACME01");
    ini.WriteBool("frmSetup", "chkAmbulance", true);
    ini.WriteInteger("Other", "cbMode", 1);
    EXPECT_EQ(Text(), "[frmSetup]\nedtUSERID=ACME01\nchkAmbulance=1\n[Other]\ncbMode=1\n");
    EXPECT_EQ(Mode(), 0600u);
    // Another object on the same file sees every write at once.
    TIniFile again(file);
    EXPECT_EQ(again.ReadString("FRMSETUP", "EDTUSERID", ""), "ACME01");
    EXPECT_TRUE(again.ReadBool("frmSetup", "chkAmbulance", false));
}

TEST_F(IniFileTest, ExistingFileKeepsItsPermissionsAndNoTempFileRemains)
{
    Write(sample);
    chmod(file.c_str(), 0644);
    TIniFile(file).WriteString("Main", "Num", "1");
    EXPECT_EQ(Mode(), 0644u);
    EXPECT_EQ(Entries(), 1u);
}

gid_t GroupOf(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_gid;
}

// Groups other than our own can be given only by root.
bool CanGiveAnyGroup()
{
    return geteuid() == 0;
}

TEST_F(IniFileTest, ARewrittenFileKeepsItsGroup)
{
    if (!CanGiveAnyGroup())
        GTEST_SKIP() << "needs root to give the file a group of another user";
    Write(sample);
    ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(-1), 4242), 0);
    TIniFile(file).WriteString("Main", "Num", "1");
    EXPECT_EQ(GroupOf(file), 4242u);
}

TEST_F(IniFileTest, AFolderGroupsFileIsTheFolderGroupsReadAndWriteWhateverTheUmask)
{
    if (!CanGiveAnyGroup())
        GTEST_SKIP() << "needs root to give the folder a group of another user";
    ASSERT_EQ(chown(dir.Path().c_str(), static_cast<uid_t>(-1), 4243), 0);
    const mode_t old = umask(077);
    TIniFile(file, TIniAccess::FolderGroup).WriteString("frmSetup", "edtUSERID", "ACME01");
    EXPECT_EQ(Mode(), 0660u);
    EXPECT_EQ(GroupOf(file), 4243u);
    // An older owner-only file becomes the group's at its next write.
    chmod(file.c_str(), 0600);
    TIniFile(file, TIniAccess::FolderGroup).WriteString("frmSetup", "cbMode", "1");
    umask(old);
    EXPECT_EQ(Mode(), 0660u);
    EXPECT_EQ(TIniFile(file).ReadString("frmSetup", "edtUSERID", ""), "ACME01");
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // A folder under the name cannot be read as a file.
    std::filesystem::create_directory(file);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("frmSetup", "edtUSERID", "none"), "none");
    EXPECT_THROW(ini.WriteString("frmSetup", "edtUSERID", "ACME01"), EIniFileException);
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(IniFileTest, WindowsLineEndsStay)
{
    TIniFile ini(Write("[A]\r\nK=1\r\n"));
    EXPECT_EQ(ini.ReadString("A", "K", ""), "1");
    ini.WriteString("A", "L", "2");
    EXPECT_EQ(Text(), "[A]\r\nK=1\r\nL=2\r\n");
}

TEST_F(IniFileTest, ByteOrderMarkIsNotPartOfTheSectionName)
{
    TIniFile ini(Write("\xEF\xBB\xBF[A]\nK=1\n"));
    EXPECT_EQ(ini.ReadString("A", "K", ""), "1");
}

TEST_F(IniFileTest, ValueCannotAddKeysOrSections)
{
    TIniFile ini(file);
    ini.WriteString("A", "K", "x\n[B]\nY=1\r\nZ=2");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_FALSE(ini.ValueExists("A", "Z"));
    EXPECT_EQ(ini.ReadString("A", "K", ""), "x [B] Y=1  Z=2");
}

TEST_F(IniFileTest, WriteThatCannotReachTheFileThrows)
{
    TIniFile ini(dir / "missing-folder/x.ini");
    EXPECT_THROW(ini.WriteString("A", "K", "v"), EIniFileException);
    EXPECT_THROW(TIniFile(file).WriteString("A", "", "v"), EIniFileException);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(IniFileTest, SectionsKeysAndExistence)
{
    TIniFile ini(Write(sample + std::string("[Empty]\n")));
    std::vector<std::string> list;
    ini.ReadSections(list);
    EXPECT_EQ(list, (std::vector<std::string>{"Main", "Tabs", "Empty"}));
    ini.ReadSection("main", list);
    EXPECT_EQ(list, (std::vector<std::string>{"Name", "Quoted", "Empty", "Num", "Hex", "Bad", "Flag", "Off"}));
    EXPECT_TRUE(ini.SectionExists("TABS"));
    EXPECT_FALSE(ini.SectionExists("Empty")); // a section without keys does not count
    EXPECT_TRUE(ini.ValueExists("Main", "empty"));
    EXPECT_FALSE(ini.ValueExists("Main", "Other"));
}

TEST_F(IniFileTest, DeleteKeyRemovesEveryCopyInTheSection)
{
    TIniFile ini(Write(sample));
    ini.DeleteKey("Main", "name");
    EXPECT_FALSE(ini.ValueExists("Main", "Name"));
    EXPECT_EQ(ini.ReadString("Main", "Num", ""), "42");
    const std::string before = Text();
    ini.DeleteKey("Nowhere", "Name");
    ini.DeleteKey("Main", "Missing");
    EXPECT_EQ(Text(), before);
}

TEST_F(IniFileTest, EraseSectionRemovesEverySectionOfTheName)
{
    TIniFile ini(Write(sample));
    ini.EraseSection("MAIN");
    EXPECT_EQ(Text(), "; settings of the demo practice\n[Tabs]\n\tKey\t=\ttabbed\t\n");
}

} // namespace
