#pragma once
// The platform's float formatting with a mask, as report masks ("$0.00",
// "#,##0.00", "0.00E+00") and FORMATNUMERIC use it. One fixed form on every
// machine: "." is the decimal point and "," the thousands separator.
#include <string>

// Mask characters: "0" a digit always shown, "#" a digit shown when
// significant, "." the decimal point, "," thousands separators in the whole
// part, "E+0"/"E-0" (or "e") scientific notation, text in single or double
// quotes as it stands, any other character as it stands. Up to three
// sections split by ";": positive, negative (shown without a minus sign) and
// zero. Digits are rounded half away from zero on the value's shortest
// 15-digit decimal form. An empty mask gives the general form (FloatToStr).
std::string FormatFloat(const std::string &mask, double value);
