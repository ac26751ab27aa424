#include <gtest/gtest.h>

#include "memcore.h"

namespace {

struct TextOrderCase {
    const char *A;
    const char *B;
    bool CaseInsensitive;
    int Expected;
};

void PrintTo(const TextOrderCase &c, std::ostream *os) { *os << '"' << c.A << "\" vs \"" << c.B << '"'; }

class TextOrder : public ::testing::TestWithParam<TextOrderCase> {};

TEST_P(TextOrder, ComparesByTheFixedOrder)
{
    const TextOrderCase &c = GetParam();
    EXPECT_EQ(CompareLocaleText(c.A, c.B, c.CaseInsensitive), c.Expected) << c.A << " vs " << c.B;
    EXPECT_EQ(CompareLocaleText(c.B, c.A, c.CaseInsensitive), -c.Expected) << c.B << " vs " << c.A;
}

INSTANTIATE_TEST_SUITE_P(
    MemCore, TextOrder,
    ::testing::Values(TextOrderCase{"abc", "ABC", false, -1},     // same letters: lower case first
                      TextOrderCase{"abc", "ABC", true, 0},       // unless case is ignored
                      TextOrderCase{"ABC", "abd", false, -1},     // the letters decide before the case
                      TextOrderCase{"aB", "Ab", false, -1},       // the first case difference decides
                      TextOrderCase{"Z", "a", false, 1},          // alphabet, not code order
                      TextOrderCase{"a", "a ", false, -1},        // a start sorts first
                      TextOrderCase{"", "a", false, -1},
                      TextOrderCase{"", "", false, 0},
                      TextOrderCase{"-1", "1", false, -1},        // punctuation before digits
                      TextOrderCase{"_", "0", false, -1},         // even where its code is higher
                      TextOrderCase{"9", "A", false, -1},         // digits before letters
                      TextOrderCase{"zebra", "\xC3\xA9" "clair", false, -1}, // other characters last
                      TextOrderCase{"a", "\xFF", false, -1}));    // invalid bytes still have a place

TEST(MemCore, Utf8HelpersCountCharacters)
{
    const std::string text = "h\xC3\xA9llo";
    EXPECT_EQ(Utf8Length(text), 5u);
    EXPECT_EQ(Utf8Prefix(text, 2), "h\xC3\xA9");
    EXPECT_EQ(Utf8Prefix(text, 9), text);
    EXPECT_EQ(Utf8Cut(text, 2), "h");
    EXPECT_EQ(Utf8Cut(text, 3), "h\xC3\xA9");
}

TEST(MemCore, Utf16RoundTripAndReplacement)
{
    const std::string text = "A\xE2\x82\xAC\xF0\x9D\x84\x9E"; // A, euro sign, G clef (a surrogate pair)
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units.size(), 4u);
    EXPECT_EQ(Utf16ToUtf8(units), text);
    EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(1, char16_t(0xFFFD)));
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(MemCore, BytesAtOffsetsAreLittleEndian)
{
    uint8_t block[8] = {};
    PutAt(block, 2, 0x01020304, 4);
    EXPECT_EQ(block[2], 0x04);
    EXPECT_EQ(block[5], 0x01);
    EXPECT_EQ(GetAt(block, 2, 4), 0x01020304u);
    EXPECT_EQ(GetAt(block, 2, 2), 0x0304u);
    uint8_t copy[8] = {};
    CopyBytes(block, 2, copy, 0, 4);
    EXPECT_EQ(CompareBytes(copy, block + 2, 4), 0);
    EXPECT_EQ(CompareBytes(copy, block, 4), 1);
}

TEST(MemCore, FixedLocaleWeekStartsOnSunday)
{
    EXPECT_EQ(FirstDayOfWeek(), 0);
}

TEST(MemCore, VariantToStringGivesBytesAndTexts)
{
    EXPECT_EQ(VariantToString(Variant::FromBytes(std::string("a\0b", 3))), std::string("a\0b", 3));
    EXPECT_EQ(VariantToString(Variant(12)), "12");
    EXPECT_EQ(VariantToString(Variant()), "");
}

TEST(MemCore, ReadExactlyTellsAShortRead)
{
    TMemoryStream stream(std::string("abcde"));
    char buffer[8];
    EXPECT_TRUE(ReadExactly(stream, buffer, 3));
    EXPECT_EQ(BytesLeft(stream), 2);
    EXPECT_FALSE(ReadExactly(stream, buffer, 3));
    EXPECT_EQ(BytesLeft(stream), 0);
}

} // namespace

TEST(MemCore, OSFlagsFollowTheVersion)
{
    struct Case {
        int Major, Minor;
        bool Win2000, XP, Vista;
    };
    for (const Case &c : {Case{5, 0, true, false, false}, Case{5, 1, false, true, false}, Case{6, 0, false, true, true},
                          Case{10, 0, false, true, true}}) {
        const TMemOSFlags flags = MemOSFlagsOf(c.Major, c.Minor, false);
        EXPECT_TRUE(flags.WinNT);
        EXPECT_FALSE(flags.Win9x);
        EXPECT_EQ(flags.Win2000, c.Win2000) << c.Major << "." << c.Minor;
        EXPECT_EQ(flags.WinXPOrLater, c.XP) << c.Major << "." << c.Minor;
        EXPECT_EQ(flags.VistaOrLater, c.Vista) << c.Major << "." << c.Minor;
    }
    // This platform reports a major version of 5 or more: the NT family.
    EXPECT_TRUE(MemOSFlags().WinNT);
    EXPECT_TRUE(MemOSFlags().WinXPOrLater || MemOSFlags().Win2000);
    EXPECT_EQ(&MemOSFlags(), &MemOSFlags());
    if (sizeof(void *) == 8) {
        EXPECT_FALSE(MemOSFlags().Wow64);
    }
}
