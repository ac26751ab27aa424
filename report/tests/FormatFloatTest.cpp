// Float formatting with report masks.
#include <gtest/gtest.h>

#include "FormatFloat.h"

namespace {

struct FormatCase {
    const char *mask;
    double value;
    const char *text;
};

class FormatFloatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatFloatTest, Formats)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.text) << c.mask << " " << c.value;
}

const FormatCase Cases[] = {
    {"$0.00", 12.5, "$12.50"},
    {"$0.00", 0, "$0.00"},
    {"$0.00", -1.5, "-$1.50"},
    {"$0.00", 2.675, "$2.68"},
    {"$0.00", 0.125, "$0.13"},
    {"$0.00", -0.001, "$0.00"},
    {"$0.00", 1234567.891, "$1234567.89"},
    {"#,##0.00", 1234567.891, "1,234,567.89"},
    {"#,##0.00", 999.999, "1,000.00"},
    {"#,##0", 100, "100"},
    {"#,##0", -1000, "-1,000"},
    {"0.##", 1, "1"},
    {"0.##", 1.5, "1.5"},
    {"0.##", 1.456, "1.46"},
    {"#.##", 0.5, ".5"},
    {"#", 0, ""},
    {"000", 7, "007"},
    {"0", 123.6, "124"},
    {".00", 12.5, "12.50"},
    {"000-00-0000", 123456789, "123-45-6789"},
    {"0.00;(0.00)", -3.2, "(3.20)"},
    {"0.00;(0.00);'zero'", 0, "zero"},
    {"0.00;;'zero'", -0.001, "zero"},
    {"'Total: '0.0", 3, "Total: 3.0"},
    {"\"x\"0", 4, "x4"},
    {"0.00E+00", 1234.5, "1.23E+03"},
    {"0.0E-0", 0.000123, "1.2E-4"},
    {"00.0E+0", 1234.5, "12.3E+2"},
    {"0.00E+00", 0, "0.00E+00"},
    {"", 1.5, "1.5"},
    {"", 100, "100"},
};
INSTANTIATE_TEST_SUITE_P(Masks, FormatFloatTest, testing::ValuesIn(Cases));

} // namespace
