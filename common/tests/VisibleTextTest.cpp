#include "VisibleText.h"

#include <gtest/gtest.h>

namespace {

struct VisibleCase {
    const char *name;
    std::string in, out;
};

class VisibleTextTest : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTextTest, ControlsAreWrittenOutAndPlainTextStays)
{
    EXPECT_EQ(VisibleText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleTextTest,
    ::testing::Values(
        VisibleCase{"Plain", "r1.999 and C:\\path", "r1.999 and C:\\path"},
        VisibleCase{"ForgedLine", "a.999\nThe claims were sent.", "a.999\\nThe claims were sent."},
        VisibleCase{"Escape", "x\x1b[2J\x1b]0;title\x07y", "x\\x1B[2J\\x1B]0;title\\x07y"},
        VisibleCase{"CarriageReturnTabDelete", "a\rb\tc\x7f", "a\\rb\\tc\\x7F"},
        VisibleCase{"Utf8Kept", "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac", "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac"},
        VisibleCase{"C1Control", "a\xc2\x9b" "31mb", "a\\u009B31mb"},
        VisibleCase{"RightToLeftOverride", "exe.\xe2\x80\xae" "999", "exe.\\u202E999"},
        VisibleCase{"BrokenUtf8", "a\x9b\xc3", "a\\x9B\\xC3"},
        VisibleCase{"OverlongSlash", "\xc0\xaf", "\\xC0\\xAF"}),
    [](const ::testing::TestParamInfo<VisibleCase> &info) { return std::string(info.param.name); });

} // namespace
