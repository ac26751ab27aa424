#include "Convert.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct IntCase {
    const char *text;
    bool ok;
    int32_t value;
};

std::ostream &operator<<(std::ostream &os, const IntCase &c)
{
    return os << '"' << c.text << '"';
}

const IntCase intCases[] = {
    {"0", true, 0},
    {"42", true, 42},
    {"-7", true, -7},
    {"+7", true, 7},
    {"  12", true, 12},
    {"$1F", true, 31},
    {"0x1f", true, 31},
    {"-$10", true, -16},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"12 ", false, 0},
    {"1.5", false, 0},
    {"abc", false, 0},
    {"1a", false, 0},
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ParsesOrRefuses)
{
    const IntCase &c = GetParam();
    int32_t v = -999;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
        EXPECT_EQ(v, -999) << "a refused text leaves the value alone";
        EXPECT_EQ(StrToIntDef(c.text, 5), 5);
        EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, StrToIntTest, ::testing::ValuesIn(intCases));

TEST(StrToInt64, FullRangeAndOverflow)
{
    int64_t v = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_TRUE(TryStrToInt64("$7FFFFFFFFFFFFFFF", v));
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
    EXPECT_FALSE(TryStrToInt64("-9223372036854775809", v));
    EXPECT_FALSE(TryStrToInt64("99999999999999999999", v));
}

TEST(StrToInt, MessageNamesTheText)
{
    try {
        StrToInt("x1");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
}

} // namespace
