#include <gtest/gtest.h>

#include "Variant.h"

namespace {

struct FloatTextCase {
    double value;
    const char *text;
};

class FloatToStrTest : public ::testing::TestWithParam<FloatTextCase> {};

TEST_P(FloatToStrTest, WritesTheShortestPlatformForm)
{
    EXPECT_EQ(FloatToStr(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, FloatToStrTest,
                         ::testing::Values(FloatTextCase{0, "0"}, FloatTextCase{1234.5, "1234.5"},
                                           FloatTextCase{-0.25, "-0.25"}, FloatTextCase{0.1 + 0.2, "0.3"},
                                           FloatTextCase{1e20, "1E20"}, FloatTextCase{1.5e-7, "1.5E-7"},
                                           FloatTextCase{123456789012345.0, "123456789012345"},
                                           FloatTextCase{1.0 / 3, "0.333333333333333"}));

struct MoneyCase {
    const char *text;  // read with TryStrToCurr
    bool valid;
    int64_t units;
    const char *plain;    // CurrToStr
    const char *display;  // CurrToDisplayStr
};

class MoneyTextTest : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyTextTest, ReadsExactlyAndWritesBothForms)
{
    const MoneyCase &c = GetParam();
    Currency value;
    ASSERT_EQ(TryStrToCurr(c.text, value), c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(value.Units, c.units);
    EXPECT_EQ(CurrToStr(value), c.plain);
    EXPECT_EQ(CurrToDisplayStr(value), c.display);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MoneyTextTest,
    ::testing::Values(MoneyCase{"1234.5", true, 12345000, "1234.5", "$1,234.50"},
                      MoneyCase{" 0.1 ", true, 1000, "0.1", "$0.10"},
                      MoneyCase{"-0.755", true, -7550, "-0.755", "-$0.76"},
                      MoneyCase{"2.00005", true, 20001, "2.0001", "$2.00"},
                      MoneyCase{"1234567.891", true, 12345678910, "1234567.891", "$1,234,567.89"},
                      MoneyCase{"1e3", true, 10000000, "1000", "$1,000.00"}, MoneyCase{"12,5", false, 0, "", ""},
                      MoneyCase{"", false, 0, "", ""}, MoneyCase{"inf", false, 0, "", ""},
                      MoneyCase{"99999999999999999999", false, 0, "", ""}));

TEST(FloatText, RefusesWhatThePlatformDoesNotRead)
{
    double value;
    for (const char *bad : {"", "1,5", "1.2.3", "e5", "nan", "inf", "0x10", "1e", "--1"})
        EXPECT_FALSE(TryStrToFloat(bad, value)) << bad;
    for (const char *good : {"1", " +1.5 ", "-.5", "5.", "2E-3"})
        EXPECT_TRUE(TryStrToFloat(good, value)) << good;
}

struct DateCase {
    const char *text;
    bool valid;
    int year, month, day, hour, minute, second;
    const char *written;  // DateTimeToStr of the value read
};

class DateTextTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTextTest, ReadsTheFixedFormsOnly)
{
    const DateCase &c = GetParam();
    TDateTime value;
    ASSERT_EQ(TryStrToDateTime(c.text, value), c.valid);
    if (!c.valid)
        return;
    TDateTime expected;
    ASSERT_TRUE(TryEncodeDate(c.year, c.month, c.day, expected));
    TDateTime time;
    ASSERT_TRUE(TryEncodeTime(c.hour, c.minute, c.second, 0, time));
    EXPECT_DOUBLE_EQ(value, expected + time);
    EXPECT_EQ(DateTimeToStr(value), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DateTextTest,
    ::testing::Values(DateCase{"01/05/1970", true, 1970, 1, 5, 0, 0, 0, "01/05/1970"},
                      DateCase{"2/29/2024 13:05", true, 2024, 2, 29, 13, 5, 0, "02/29/2024 13:05:00"},
                      DateCase{"2024-03-01 08:30:15", true, 2024, 3, 1, 8, 30, 15, "03/01/2024 08:30:15"},
                      DateCase{"2024-03-01T08:30", true, 2024, 3, 1, 8, 30, 0, "03/01/2024 08:30:00"},
                      DateCase{"12/30/1899", true, 1899, 12, 30, 0, 0, 0, "12/30/1899"},
                      DateCase{"02/30/2024", false, 0, 0, 0, 0, 0, 0, ""},
                      DateCase{"30.12.2024", false, 0, 0, 0, 0, 0, 0, ""},
                      DateCase{"1/2/24", false, 0, 0, 0, 0, 0, 0, ""},
                      DateCase{"01/05/1970 25:00", false, 0, 0, 0, 0, 0, 0, ""}));

TEST(DateText, DateAndTimeAlone)
{
    TDateTime value;
    ASSERT_TRUE(TryStrToTime("7:05", value));
    EXPECT_EQ(TimeToStr(value), "07:05:00");
    EXPECT_FALSE(TryStrToDate("01/05/1970 10:00", value));
    EXPECT_FALSE(TryStrToTime("01/05/1970", value));
    ASSERT_TRUE(TryStrToDateTime("06:00", value));
    EXPECT_DOUBLE_EQ(value, 0.25);
    // Before 1899-12-30 the day counts back and the time forward.
    ASSERT_TRUE(TryStrToDateTime("12/29/1899 06:00", value));
    EXPECT_DOUBLE_EQ(value, -1.25);
}

TEST(VariantConversion, FollowsThePlatformRules)
{
    EXPECT_EQ(Variant(2.5).AsInt64(), 2);  // banker's rounding
    EXPECT_EQ(Variant(3.5).AsInt64(), 4);
    EXPECT_EQ(Variant(true).AsInt64(), -1);
    EXPECT_EQ(Variant("12").AsInt64(), 12);
    EXPECT_EQ(Variant("12.5").AsInt64(), 12);
    EXPECT_EQ(Variant(Currency::FromUnits(15000)).AsString(), "1.5");
    EXPECT_EQ(Variant(" true ").AsBoolean(), true);
    EXPECT_EQ(Variant("0").AsBoolean(), false);
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(Variant(false).AsString(), "False");
    EXPECT_DOUBLE_EQ(Variant("01/02/2000").AsDateTime(), EncodeDate(2000, 1, 2));
    EXPECT_EQ(Variant::FromDateTime(EncodeDate(2000, 1, 2)).AsString(), "01/02/2000");
    EXPECT_EQ(Variant("0.1").AsCurrency().Units, 1000);
}

TEST(VariantConversion, RefusesWithTheKindsNamed)
{
    try {
        (void)Variant().AsInt64();
        FAIL();
    } catch (const EVariantTypeCastError &e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Int64)");
    }
    EXPECT_THROW((void)Variant("abc").AsFloat(), EVariantTypeCastError);
    EXPECT_THROW((void)Variant(true).AsDateTime(), EVariantTypeCastError);
    EXPECT_THROW((void)Variant(1e300).AsCurrency(), EVariantTypeCastError);
    EXPECT_THROW((void)Variant::Array({1, 2}).AsString(), EVariantTypeCastError);
}

TEST(VariantEquality, IsByKindAndValue)
{
    EXPECT_EQ(Variant(1), Variant(int64_t(1)));
    EXPECT_FALSE(Variant(1) == Variant(1.0));
    EXPECT_FALSE(Variant("1") == Variant::FromBytes("1"));
    EXPECT_EQ(Variant(), Variant());
    EXPECT_EQ(Variant::Array({1, "A"}), Variant::Array({1, "A"}));
    EXPECT_EQ(Variant::Array({1, "A"}).Elements().size(), 2u);
    EXPECT_EQ(Variant(7).Elements(), VariantList{7});
}

} // namespace
