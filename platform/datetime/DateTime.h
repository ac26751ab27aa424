#pragma once
// The platform's date-time value: days since 30 December 1899 as a double,
// the fraction being the time of day. Before that day the whole part counts
// back while the fraction still counts forward (-1.25 is 29 Dec 1899 06:00).
// No locale is involved anywhere.
#include <cstdint>
#include <string>

#include "Convert.h"

using TDateTime = double;

constexpr int32_t MSecsPerDay = 24 * 60 * 60 * 1000;
// Julian day number of 30 December 1899, day 0 of TDateTime.
constexpr int32_t JulianDayOfDateTimeZero = 2415019;

bool TryEncodeDate(int year, int month, int day, TDateTime &date);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &time);
// These raise EConvertError on a date outside 1-1-1 .. 31-12-9999 or an impossible time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

void DecodeDate(TDateTime dt, int &year, int &month, int &day);
void DecodeTime(TDateTime dt, int &hour, int &minute, int &second, int &msec);
void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec);

// Midnight of the value's day, and the time of day alone (always 0 <= t < 1).
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
// Milliseconds since the value's midnight, rounded to the nearest millisecond.
int32_t MillisecondsOfDay(TDateTime dt);

// Julian day numbers, as database engines store dates (1 Jan 2000 is 2451545).
int32_t DateTimeToJulianDay(TDateTime dt);
TDateTime JulianDayToDateTime(int32_t julianDay);

// Fixed-form texts used in file names and X12 envelopes.
std::string FormatYYMMDDHHMMSS(TDateTime dt);
std::string FormatYYMMDD(TDateTime dt);
std::string FormatCCYYMMDD(TDateTime dt);
std::string FormatHHMM(TDateTime dt);
