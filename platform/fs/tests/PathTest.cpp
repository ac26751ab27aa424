#include "Path.h"
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace {

TEST(Path, TrailingDelimiterAndJoin)
{
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/data"), "/data/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/data/"), "/data/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\data\\"), "C:\\data\\");
    EXPECT_EQ(PathJoin("/data", "x.ini"), "/data/x.ini");
    EXPECT_EQ(PathJoin("/data/", "/x.ini"), "/data/x.ini");
    EXPECT_EQ(PathJoin("", "x.ini"), "x.ini");
}

struct MaskCase {
    const char *name;
    const char *mask;
    bool matches;
};

std::ostream &operator<<(std::ostream &os, const MaskCase &c)
{
    return os << '"' << c.name << "\" ~ \"" << c.mask << '"';
}

const MaskCase maskCases[] = {
    {"report.txt", "*.*", true},
    {"README", "*.*", true},
    {"README", "*", true},
    {"report.txt", "*.TXT", true},
    {"REPORT.TXT", "*.txt", true},
    {"report.txt.bak", "*.TXT", false},
    {"report.tx", "*.TXT", false},
    {"ABCD.X", "ABC?.X", true},
    {"abcd.x", "ABC?.X", true},
    {"ABC.X", "ABC?.X", false},
    {"ABCDE.X", "ABC?.X", false},
    {"ABC", "ABC.*", true},
    {"ABC.DEF", "ABC.*", true},
    {"ABCD", "ABC.*", false},
    {"a999b.277", "*999*", true},
    {"aab", "*ab", true},
    {"ab", "a*b*", true},
    {"", "*", true},
    {"x", "", false},
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, MatchesLikeTheFileSearch)
{
    const MaskCase &c = GetParam();
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " against " << c.mask;
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskTest, ::testing::ValuesIn(maskCases));

class FindNoCaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "Setup");
        TempFolder::WriteText(dir / "PellWorth.ndd", "");
        TempFolder::WriteText(dir / "Setup/Talmaveri.ini", "");
    }
    TempFolder dir;
};

TEST_F(FindNoCaseTest, FindsTheOnDiskName)
{
    EXPECT_EQ(FindNoCase(dir.Path(), "PELLWORTH.NDD"), dir / "PellWorth.ndd");
    EXPECT_EQ(FindNoCase(dir.Path() + "/", "pellworth.ndd"), dir / "PellWorth.ndd");
    EXPECT_EQ(FindNoCase(dir.Path(), "SETUP"), dir / "Setup");
    EXPECT_EQ(FindNoCase(dir.Path(), "SETUP/"), dir / "Setup/");
    EXPECT_EQ(FindNoCase(dir.Path(), "SETUP\\TALMAVERI.INI"), dir / "Setup/Talmaveri.ini");
    EXPECT_EQ(FindNoCase("", dir.Path() + "/setup/talmaveri.INI"), dir / "Setup/Talmaveri.ini");
}

TEST_F(FindNoCaseTest, MissingNamesStayAsWritten)
{
    EXPECT_EQ(FindNoCase(dir.Path(), "KVDBList.ndt"), dir / "KVDBList.ndt");
    EXPECT_EQ(FindNoCase(dir.Path(), "setup/CAREVU.INI"), dir / "Setup/CAREVU.INI");
    // Past the first missing component nothing more is looked up.
    EXPECT_EQ(FindNoCase(dir.Path(), "EMC/setup/x"), dir / "EMC/setup/x");
    EXPECT_EQ(FindNoCase(dir / "nowhere", "PellWorth.ndd"), dir / "nowhere/PellWorth.ndd");
}

TEST_F(FindNoCaseTest, ExactMatchWinsOverOtherCases)
{
    TempFolder::WriteText(dir / "PELLWORTH.NDD", "");
    EXPECT_EQ(FindNoCase(dir.Path(), "PellWorth.ndd"), dir / "PellWorth.ndd");
    EXPECT_EQ(FindNoCase(dir.Path(), "PELLWORTH.NDD"), dir / "PELLWORTH.NDD");
    // Neither spelling exact: the choice does not depend on directory order.
    EXPECT_EQ(FindNoCase(dir.Path(), "pellworth.NDD"), dir / "PELLWORTH.NDD");
}

} // namespace
