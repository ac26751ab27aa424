#pragma once
// The platform's text-to-number conversions: optional blanks in front, a
// sign, then decimal digits or hex after "$" or "0x"; nothing may follow.
#include <cstdint>
#include <stdexcept>
#include <string>

// The platform's conversion error (bad number or date texts, impossible dates).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool TryStrToInt(const std::string &s, int32_t &value);
bool TryStrToInt64(const std::string &s, int64_t &value);
// Raises EConvertError "'<s>' is not a valid integer value".
int32_t StrToInt(const std::string &s);
int32_t StrToIntDef(const std::string &s, int32_t def);
