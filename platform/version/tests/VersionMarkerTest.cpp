#include "TempFolder.h"
#include "VersionMarker.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The marker's opening text, built at run time: as a literal it would be a
// (broken) marker inside this very test executable.
const std::string prefix = std::string(2, '@') + "CVEMC-VERSION" + std::string(2, '@');

TEST(VersionMarker, OwnExecutableCarriesTheProjectVersion)
{
    std::string version;
    ASSERT_TRUE(ReadVersionMarker(std::filesystem::read_symlink("/proc/self/exe").string(), version));
    EXPECT_EQ(version, BuildVersion());
}

struct MarkerCase {
    const char *label;
    std::string content;
    bool found;
    const char *version;
};

std::ostream &operator<<(std::ostream &os, const MarkerCase &c)
{
    return os << c.label;
}

const MarkerCase markerCases[] = {
    {"plain", "\x7f" "ELF" + prefix + "4.1.0.27@@rest", true, "4.1.0.27"},
    {"atStartAndEnd", prefix + "1@@", true, "1"},
    {"none", "no stamp here", false, ""},
    {"empty", "", false, ""},
    {"noDigits", prefix + "@@", false, ""},
    {"unclosed", "xx" + prefix + "1.2.3", false, ""},
    {"lettersInside", prefix + "1.2a@@", false, ""},
    {"overlongDigits", prefix + std::string(200, '1') + "@@", false, ""},
    {"decoyFirst", prefix + "\0\0" + "code" + prefix + "2.0@@", true, "2.0"},
};

class MarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerTest, FindsOnlyACompleteMarker)
{
    const MarkerCase &c = GetParam();
    TempFolder dir;
    TempFolder::WriteText(dir / "prog", c.content);
    std::string version = "unchanged";
    EXPECT_EQ(ReadVersionMarker(dir / "prog", version), c.found);
    EXPECT_EQ(version, c.found ? c.version : "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Files, MarkerTest, ::testing::ValuesIn(markerCases),
                         [](const auto &info) { return std::string(info.param.label); });

// The file is read in pieces of 64 KiB: a marker cut anywhere by a piece's
// end is still found whole.
class MarkerAcrossPieces : public ::testing::TestWithParam<size_t> {};

TEST_P(MarkerAcrossPieces, FoundWherePiecesEnd)
{
    const std::string marker = prefix + "4.1.0.27@@";
    const size_t cut = GetParam(); // characters of the marker before the piece's end
    TempFolder dir;
    TempFolder::WriteText(dir / "prog", std::string(64 * 1024 - cut, 'x') + marker + std::string(100, 'y'));
    std::string version;
    ASSERT_TRUE(ReadVersionMarker(dir / "prog", version));
    EXPECT_EQ(version, "4.1.0.27");
}

// Inside the opening, after it, inside the digits, between the closing "@"s.
INSTANTIATE_TEST_SUITE_P(Cuts, MarkerAcrossPieces, ::testing::Values(1, 9, 17, 20, 25, 26));

TEST(VersionMarker, DecoyAtAPieceEndThenRealMarker)
{
    TempFolder dir;
    TempFolder::WriteText(dir / "prog", std::string(64 * 1024 - 20, 'x') + prefix + "code" +
                                            std::string(200 * 1024, 'z') + prefix + "2.0@@");
    std::string version;
    ASSERT_TRUE(ReadVersionMarker(dir / "prog", version));
    EXPECT_EQ(version, "2.0");
}

TEST(VersionMarker, MissingFile)
{
    std::string version;
    EXPECT_FALSE(ReadVersionMarker("/nonexistent/prog", version));
}

} // namespace
