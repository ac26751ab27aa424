#include "DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// 1 January 1970 as a TDateTime day.
constexpr int64_t UnixEpochDay = 25569;

// A value split into whole days and milliseconds of the day. Rounding to the
// millisecond happens once, here, so a value a hair before midnight decodes
// as the next day at 00:00:00.000 rather than 23:59:59.1000.
struct TimeStamp {
    int64_t day;
    int32_t msec;
};

// Far beyond any date the program keeps; damaged values are held inside it so
// the millisecond count stays within 64 bits.
constexpr double MaxDays = 1e8;

TimeStamp ToTimeStamp(TDateTime dt)
{
    const double days = std::isnan(dt) ? 0.0 : std::clamp(dt, -MaxDays, MaxDays);
    const int64_t total = std::llround(days * MSecsPerDay);
    const int64_t absTotal = total < 0 ? -total : total;
    return {total / MSecsPerDay, static_cast<int32_t>(absTotal % MSecsPerDay)};
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::string TwoDigits(int n)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

// TwoDigits(n) appended, without a text of its own.
void AppendTwoDigits(std::string &out, int n)
{
    const int v = n % 100;
    if (v < 0) {
        out += TwoDigits(n);
        return;
    }
    out += char('0' + v / 10);
    out += char('0' + v % 10);
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime &date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    date = static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + UnixEpochDay);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &time)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    time = static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date))
        throw EConvertError("Invalid argument to date encode");
    return date;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime time;
    if (!TryEncodeTime(hour, minute, second, msec, time))
        throw EConvertError("Invalid argument to time encode");
    return time;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, msec);
    // The fraction counts forward from midnight on both sides of day 0.
    return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime dt, int &year, int &month, int &day)
{
    CivilFromDays(ToTimeStamp(dt).day - UnixEpochDay, year, month, day);
}

void DecodeTime(TDateTime dt, int &hour, int &minute, int &second, int &msec)
{
    int32_t ms = ToTimeStamp(dt).msec;
    msec = ms % 1000;
    ms /= 1000;
    second = ms % 60;
    ms /= 60;
    minute = ms % 60;
    hour = ms / 60;
}

void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec)
{
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, msec);
}

TDateTime DateOf(TDateTime dt)
{
    return static_cast<TDateTime>(ToTimeStamp(dt).day);
}

TDateTime TimeOf(TDateTime dt)
{
    return static_cast<TDateTime>(ToTimeStamp(dt).msec) / MSecsPerDay;
}

int32_t MillisecondsOfDay(TDateTime dt)
{
    return ToTimeStamp(dt).msec;
}

int32_t DateTimeToJulianDay(TDateTime dt)
{
    return static_cast<int32_t>(ToTimeStamp(dt).day + JulianDayOfDateTimeZero);
}

TDateTime JulianDayToDateTime(int32_t julianDay)
{
    return static_cast<TDateTime>(julianDay - JulianDayOfDateTimeZero);
}

std::string FormatYYMMDD(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    std::string out;
    for (int part : {y, m, d})
        AppendTwoDigits(out, part);
    return out;
}

std::string FormatCCYYMMDD(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    std::string out;
    for (int part : {y / 100, y, m, d})
        AppendTwoDigits(out, part);
    return out;
}

std::string FormatHHMM(TDateTime dt)
{
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    return TwoDigits(h) + TwoDigits(n);
}

std::string FormatYYMMDDHHMMSS(TDateTime dt)
{
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    return FormatYYMMDD(dt) + FormatHHMM(dt) + TwoDigits(s);
}
