#pragma once
// The shared helper unit: folder globals, text cleaning for X12 elements,
// fixed-width fitting, path helpers and the program's registry values.
#include <string>

// Text helpers; each returns a new string.
std::string StripDelimiters(const std::string &s);
std::string DigitsOnly(const std::string &s);
std::string AlphaNumOnly(const std::string &s, bool keepSpaces);
std::string FitWidth(const std::string &s, const std::string &fill, int width, bool padLeft);
