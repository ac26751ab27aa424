#include "SegmentTestSupport.h"

#include <cmath>

namespace {

struct CleanCase {
    const char *value;
    int maxLen;
    char mode;
    const char *expected;
};

class CleanElementTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanElementTest, RemovesSeparatorsUpperCasesAndCutsOnlyInModeLOrR)
{
    const CleanCase &c = GetParam();
    EXPECT_EQ(CleanElement(c.value, c.maxLen, c.mode), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanElementTest,
                         ::testing::Values(CleanCase{"smith*jr:~", 5, 'L', "SMITH"},
                                           CleanCase{"smith*jr:~", 5, 'l', "SMITH"},
                                           CleanCase{"smith*jr:~", 5, 'R', "SMITH"},
                                           CleanCase{"smith*jr:~", 5, 'r', "SMITH"},
                                           CleanCase{"smith*jr:~", 5, 'X', "SMITHJR"},
                                           CleanCase{"a^b^c", 10, 'L', "ABC"},
                                           CleanCase{"  ab  ", 10, 'L', "  AB  "},
                                           CleanCase{"ab", 5, 'L', "AB"},
                                           CleanCase{"x1-2.3/b", 10, 'L', "X1-2.3/B"},
                                           CleanCase{"abc", 0, 'L', ""},
                                           CleanCase{"", 5, 'L', ""}));

struct EndCase {
    const char *segment;
    const char *expected;
};

class EndSegmentTest : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override
    {
        DiagnosticMode = false;
        SegmentCount = 7;
    }
};

TEST_P(EndSegmentTest, ClosesDropsAndCountsOnlyWhatItKeeps)
{
    const EndCase &c = GetParam();
    const std::string expected = c.expected;
    EXPECT_EQ(EndSegment(c.segment), expected);
    EXPECT_EQ(SegmentCount, expected.empty() ? 7 : 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndSegmentTest,
    ::testing::Values(EndCase{"REF*", ""}, EndCase{"N4", ""}, EndCase{"", ""}, EndCase{"X*:*:", ""},
                      EndCase{"DTP*472*D8*", "DTP*472*D8~"},
                      EndCase{"CLM*123*45***11:B:1*Y*A*Y*Y", "CLM*123*45***11:B:1*Y*A*Y*Y~"},
                      EndCase{"NM1*85*2*X***", "NM1*85*2*X~"}, EndCase{"HI*ABK:A01:::", "HI*ABK:A01~"},
                      EndCase{"SBR*P*18*******CI", "SBR*P*18*******CI~"},
                      // Already closed: taken as it stands, even without an element.
                      EndCase{"REF~", "REF~"}, EndCase{"REF*X*~", "REF*X*~"}));

TEST(EndSegmentDiagnostic, NumbersEachKeptSegmentWithinTheSetOnItsOwnLine)
{
    DiagnosticMode = true;
    SegmentCount = 0;
    EXPECT_EQ(EndSegment("ST*837*0001*005010X222A1"), "ST*837*0001*005010X222A1~1\r\n");
    EXPECT_EQ(EndSegment("REF*"), ""); // dropped: takes no number
    EXPECT_EQ(EndSegment("BHT*0019"), "BHT*0019~2\r\n");
    EXPECT_EQ(EndSegment("LX*1~"), "LX*1~3\r\n");
    DiagnosticMode = false;
    EXPECT_EQ(EndSegment("LX*2"), "LX*2~");
    EXPECT_EQ(SegmentCount, 4);
}

struct AmountCase {
    double amount;
    bool zeroAsZero;
    const char *expected;
};

class FormatAmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(FormatAmountTest, WritesAtMostTwoDecimalsWithoutPaddingAndKeepsTheSign)
{
    const AmountCase &c = GetParam();
    EXPECT_EQ(FormatAmount(c.amount, c.zeroAsZero), c.expected) << c.amount;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatAmountTest,
    ::testing::Values(AmountCase{125, false, "125"}, AmountCase{12.5, false, "12.5"},
                      AmountCase{12.346, false, "12.35"}, AmountCase{12.345, false, "12.35"},
                      AmountCase{1.005, false, "1.01"}, AmountCase{12.344, false, "12.34"},
                      AmountCase{0.5, false, ".5"}, AmountCase{0.1, false, ".1"}, AmountCase{100.10, false, "100.1"},
                      AmountCase{1234567.891, false, "1234567.89"}, AmountCase{0, false, ""},
                      AmountCase{0, true, "0"}, AmountCase{0.001, false, ""},
                      // Credits keep their sign; a credit that rounds to nothing has none.
                      AmountCase{-40, false, "-40"}, AmountCase{-0.5, true, "-.5"}, AmountCase{-12.346, false, "-12.35"},
                      AmountCase{-0.001, false, ""}, AmountCase{NAN, false, ""}));

TEST(FormatMagnitude, RoundsToTheGivenDecimalsWithoutSign)
{
    EXPECT_EQ(FormatMagnitude(2.0005, 3), "2.001");
    EXPECT_EQ(FormatMagnitude(-1.25, 3), "1.25");
    EXPECT_EQ(FormatMagnitude(3, 3), "3");
    EXPECT_EQ(FormatMagnitude(0.0004, 3), "");
    EXPECT_EQ(FormatMagnitude(7.5, 0), "8");
    // Past what four decimals hold in 64 bits: the whole number, not a crash or a wrapped value.
    EXPECT_EQ(FormatMagnitude(1234567890123456.0, 3), "1234567890123456");
    EXPECT_EQ(FormatMagnitude(-1e20, 2), "100000000000000000000");
}

struct CharacterCase {
    const char *value;
    const char *expected;
};

class X12CharactersTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(X12CharactersTest, MapsToPrintableAscii)
{
    EXPECT_EQ(X12Characters(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, X12CharactersTest,
    ::testing::Values(CharacterCase{"RECEIV\xC3\x89R", "RECEIVER"}, // É
                      CharacterCase{"Jos\xC3\xA9 Mu\xC3\xB1oz", "Jose Munoz"},
                      CharacterCase{"\xC5\x81\xC3\xB3" "d\xC5\xBA", "Lodz"}, // Łódź
                      CharacterCase{"CALL BACK\r\nASAP", "CALL BACK  ASAP"},
                      CharacterCase{"a\tb\x7F\x1B", "a b  "},
                      CharacterCase{"5\xC3\x97" "5", "5 5"},           // ×
                      CharacterCase{"\xE2\x82\xAC" "1", " 1"},        // €: one character, one blank
                      CharacterCase{"\xF0\x9F\x98\x80!", " !"},      // an emoji
                      // A byte that starts no sequence is a Latin-1 letter.
                      CharacterCase{"\xC3", "A"},
                      CharacterCase{"\xC3(", "A("},
                      CharacterCase{"M\xC9NDEZ", "MENDEZ"},
                      CharacterCase{"\xFF\xFE\xA9", "y  "},
                      CharacterCase{"~*:^ !\"#$%&'()+,-./;<=>?@[\\]_`{|}", "~*:^ !\"#$%&'()+,-./;<=>?@[\\]_`{|}"}));

TEST(JoinSegment, NoComponentCanAddASeparator)
{
    const std::string text = JoinSegment("XX", {"a*b", Element::Composite({"c:d", "e~f", "g^h"}), ""});
    EXPECT_EQ(text, "XX*ab*cd:ef:gh*");
    // Text outside printable ASCII is made plain before the separators go.
    EXPECT_EQ(JoinSegment("XX", {"\xC3\x89*x", Element::Composite({"\t:y", ""}), Element::Composite({})}),
              "XX*Ex*y:*");
    // Separators both before and after the first byte that is no plain text.
    EXPECT_EQ(JoinSegment("XX", {"A*B\xC3\x89:C~", "D^E\tF*"}), "XX*ABEC*DE F");
}

TEST(JoinSegment, EveryElementAndComponentIsTrimmedWithoutDoubledBlanks)
{
    // A letter outside the Latin set becomes a blank and must leave no gap.
    EXPECT_EQ(JoinSegment("NM1", {"PR", "  SANTE \xCE\xA9  PLAN  ", Element::Composite({" HC ", "99213  "}), " "}),
              "NM1*PR*SANTE PLAN*HC:99213*");
}

} // namespace
