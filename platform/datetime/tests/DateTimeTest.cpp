#include "Clock.h"
#include "DateTime.h"

#include <array>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct DateCase {
    int y, m, d;
    double days;
};

// Day numbers as the platform counts them (day 0 is 30 Dec 1899).
std::ostream &operator<<(std::ostream &os, const DateCase &c)
{
    return os << c.y << '-' << c.m << '-' << c.d;
}

const DateCase dateCases[] = {
    {1899, 12, 30, 0},
    {1899, 12, 31, 1},
    {1900, 1, 1, 2},
    {1900, 3, 1, 61},
    {1899, 12, 29, -1},
    {1, 1, 1, -693593},
    {2000, 1, 1, 36526},
    {2000, 2, 29, 36585},
    {2024, 3, 5, 45356},
    {9999, 12, 31, 2958465},
};

// Year, month, day, hour, minute, second, millisecond.
std::array<int, 7> Parts(TDateTime dt)
{
    std::array<int, 7> p;
    DecodeDateTime(dt, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    return p;
}

class DateTableTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTableTest, EncodesAndDecodes)
{
    const DateCase &c = GetParam();
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days);
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
}

INSTANTIATE_TEST_SUITE_P(Dates, DateTableTest, ::testing::ValuesIn(dateCases));

TEST(DateTime, RefusesImpossibleDatesAndTimes)
{
    TDateTime v;
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v)); // 1900 was not a leap year
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(DateTime, RoundTripsEveryPartToTheMillisecond)
{
    const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 123);
    EXPECT_EQ(Parts(dt), (std::array<int, 7>{2024, 3, 5, 14, 7, 9, 123}));
    EXPECT_EQ(DateOf(dt), 45356);
    EXPECT_EQ(MillisecondsOfDay(dt), ((14 * 60 + 7) * 60 + 9) * 1000 + 123);
    EXPECT_EQ(TimeOf(dt), EncodeTime(14, 7, 9, 123));
}

TEST(DateTime, LastMillisecondOfADayStaysOnThatDay)
{
    const TDateTime dt = EncodeDateTime(2023, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(Parts(dt), (std::array<int, 7>{2023, 12, 31, 23, 59, 59, 999}));
}

TEST(DateTime, BeforeDayZeroTheFractionStillCountsForward)
{
    // 29 Dec 1899 06:00 is -1.25, not -0.75.
    const TDateTime dt = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_DOUBLE_EQ(dt, -1.25);
    EXPECT_EQ(Parts(dt), (std::array<int, 7>{1899, 12, 29, 6, 0, 0, 0}));
    EXPECT_EQ(DateOf(dt), -1);
    EXPECT_DOUBLE_EQ(TimeOf(dt), 0.25);
}

TEST(DateTime, DamagedValuesDecodeToSomeValidDate)
{
    for (double dt : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        int y, m, d, h, n, sec, ms;
        DecodeDateTime(dt, y, m, d, h, n, sec, ms);
        EXPECT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31) << dt;
        EXPECT_TRUE(h >= 0 && h < 24 && n >= 0 && n < 60 && sec >= 0 && sec < 60 && ms >= 0 && ms < 1000) << dt;
    }
}

TEST(DateTime, JulianDays)
{
    EXPECT_EQ(DateTimeToJulianDay(EncodeDate(2000, 1, 1)), 2451545);
    EXPECT_EQ(DateTimeToJulianDay(EncodeDateTime(2000, 1, 1, 23, 0, 0, 0)), 2451545);
    EXPECT_EQ(DateTimeToJulianDay(0), JulianDayOfDateTimeZero);
    EXPECT_EQ(JulianDayToDateTime(2451545), EncodeDate(2000, 1, 1));
}

TEST(DateTime, FixedFormTexts)
{
    const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 999);
    EXPECT_EQ(FormatYYMMDDHHMMSS(dt), "240305140709");
    EXPECT_EQ(FormatYYMMDD(dt), "240305");
    EXPECT_EQ(FormatCCYYMMDD(dt), "20240305");
    EXPECT_EQ(FormatHHMM(dt), "1407");
    const TDateTime early = EncodeDateTime(2005, 1, 2, 3, 4, 5, 0);
    EXPECT_EQ(FormatYYMMDDHHMMSS(early), "050102030405");
    EXPECT_EQ(FormatCCYYMMDD(early), "20050102");
    EXPECT_EQ(FormatHHMM(early), "0304");
}

TEST(Clock, FixedClockShowsWhatItWasSet)
{
    FixedClock clock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    const IClock &c = clock;
    EXPECT_EQ(FormatYYMMDDHHMMSS(c.Now()), "240305140709");
    clock.SetNow(EncodeDate(2030, 1, 1));
    EXPECT_EQ(FormatCCYYMMDD(c.Now()), "20300101");
}

TEST(Clock, SystemClockIsCloseToTheMachineTime)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const TDateTime expected = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                              local.tm_min, local.tm_sec, 0);
    EXPECT_NEAR(DefaultClock().Now(), expected, 5.0 / 86400);
}

} // namespace
