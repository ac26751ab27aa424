// Date-time formatting with masks.
#include <gtest/gtest.h>

#include <ostream>

#include "FormatDateTime.h"

namespace {

struct DateCase {
    const char *mask;
    const char *text;
};

std::ostream &operator<<(std::ostream &out, const DateCase &c) { return out << '"' << c.mask << '"'; }

class FormatDateTimeTest : public testing::TestWithParam<DateCase> {};

// Tuesday 5 March 2024, 14:07:09.045.
const TDateTime Sample = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

TEST_P(FormatDateTimeTest, Formats) { EXPECT_EQ(FormatDateTime(GetParam().mask, Sample), GetParam().text); }

const DateCase Cases[] = {
    {"c", "03/05/2024 14:07:09"},
    {"", "03/05/2024 14:07:09"},
    {"d/m/yy", "5/3/24"},
    {"dd/mm/yyyy", "05/03/2024"},
    {"ddd dddd", "Tue Tuesday"},
    {"ddddd", "03/05/2024"},
    {"dddddd", "Tuesday, March 05, 2024"},
    {"mmm mmmm", "Mar March"},
    {"hh:mm:ss", "14:07:09"},
    {"h:m", "14:7"},
    {"hh:nn zzz", "14:07 045"},
    {"t", "14:07"},
    {"tt", "14:07:09"},
    {"h:nn am/pm", "2:07 pm"},
    {"h:nn AM/PM", "2:07 PM"},
    {"h a/p", "2 p"},
    {"hh ampm", "02 PM"},
    {"'Date:' yyyy", "Date: 2024"},
    {"\"at\" hh", "at 14"},
    {"YYYY-MM-DD", "2024-03-05"},
};
INSTANTIATE_TEST_SUITE_P(Masks, FormatDateTimeTest, testing::ValuesIn(Cases));

TEST(FormatDateTimeTest, MidnightLeavesTheTimeOutOfC)
{
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 12, 31)), "12/31/2024");
    EXPECT_EQ(FormatDateTime("hh:nn am/pm", EncodeTime(0, 5, 0, 0)), "12:05 am");
}

} // namespace
