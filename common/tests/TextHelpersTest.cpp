#include "TextHelpers.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *text;
    const char *delimiter;
    const char *terminator;
    StringList expected;
};

class SplitToListTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitToListTest, SplitsAtTheDelimiterAndCutsTheRestAtTheTerminator)
{
    const SplitCase &c = GetParam();
    StringList list = {"left over"};
    SplitToList(c.text, c.delimiter, c.terminator, list);
    EXPECT_EQ(list, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitToListTest,
    ::testing::Values(SplitCase{"A*B*C~", "*", "~", {"A", "B", "C"}}, SplitCase{"A*B*", "*", "~", {"A", "B", ""}},
                      SplitCase{"ISA*00*~", "*", "~", {"ISA", "00", "~"}}, // terminator at position 1 stays
                      SplitCase{"A**B", "**", "~", {"A", "*B"}},           // one character skipped
                      SplitCase{"AB~C~", "*", "~", {"AB"}}, SplitCase{"", "*", "~", {""}},
                      SplitCase{"A*B~", "", "~", {"A*B"}}, SplitCase{"A*B~", "*", "", {"A", "B~"}},
                      // The terminator counts from the start of the rest, not of the text.
                      SplitCase{"A*B~C", "*", "~", {"A", "B"}}, SplitCase{"A*~B", "*", "~", {"A", "~B"}}));

struct SplitCharCase {
    const char *text;
    StringList expected;
};

class SplitByCharTest : public ::testing::TestWithParam<SplitCharCase> {};

TEST_P(SplitByCharTest, AddsEveryPieceAndTheRestLast)
{
    StringList list = {"left over"};
    SplitByChar(GetParam().text, '*', list);
    EXPECT_EQ(list, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitByCharTest,
                         ::testing::Values(SplitCharCase{"A*B*C", {"A", "B", "C"}},
                                           SplitCharCase{"A*B*", {"A", "B", ""}}, SplitCharCase{"*", {"", ""}},
                                           SplitCharCase{"", {""}}, SplitCharCase{"**A", {"", "", "A"}}));

} // namespace
