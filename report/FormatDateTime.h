#pragma once
// The platform's date-time formatting with a mask, as field masks and the
// system-data control use it. One fixed form on every machine, the same as
// the dataset's texts: short date "mm/dd/yyyy", long time "hh:nn:ss", short
// time "hh:nn", long date "dddd, mmmm dd, yyyy", English names.
#include <string>

#include "DateTime.h"

// Mask letters (any case): c (short date and long time, the time left out at
// midnight), d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after
// an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, am/pm a/p ampm (12-hour
// clock), "/" and ":" as they stand, text in single or double quotes as it
// stands. An empty mask is "c".
std::string FormatDateTime(const std::string &mask, TDateTime value);
