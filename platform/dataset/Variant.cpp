/*
 * Implements the variant's conversions and the text forms of numbers, money and dates that they
 * rely on. A Variant keeps its value in one slot chosen by type_: int_ holds whole numbers,
 * booleans as 0 or 1, and currency units; float_ holds floats and date-times; text_ holds strings
 * and bytes; a shared read-only list holds arrays. Each As method switches on type_ and either
 * converts or throws through CastError. The Try readers trim blanks, check the whole text against
 * one fixed shape and report failure by returning false; the anonymous helpers do their
 * character-level work.
 */
#include "Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Only the blank character is trimmed, and an all-blank text gives an empty string.
std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with at most one '.', at least one digit, then an optional
// exponent: the only number shape the platform reads (no "inf", no hex).
bool IsDecimalNumber(const std::string &s, bool allowExponent)
{
    // For example ".5" and "5." pass, while ".", "1e" and "1e+" fail.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i]))
            ++digits;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // This check also rejects an empty text, so callers may read s[0] once this returns true.
    if (digits == 0)
        return false;
    if (i < s.size() && allowExponent && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        if (i == start)
            return false;
    }
    // Anything left over, such as a second '.' or a letter, fails the whole text.
    return i == s.size();
}

// Banker's rounding, as the platform's Round.
bool RoundToInt64(double value, int64_t &result)
{
    const double r = std::nearbyint(value);
    // The bounds are -2^63 and 2^63. A NaN fails both comparisons, so it is refused here as well.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return false;
    result = static_cast<int64_t>(r);
    return true;
}

std::string TwoDigits(int n)
{
    char buf[8];
    // Pads to two digits, so 7 gives "07".
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Reads up to maxDigits decimal digits at text[pos]; false when there are none.
bool ReadNumber(const std::string &text, size_t &pos, size_t maxDigits, int &value)
{
    const size_t start = pos;
    value = 0;
    // The cap leaves further digits unread: "12345" with a cap of 4 gives 1234, and pos stops at
    // the '5'.
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < maxDigits)
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

bool ReadChar(const std::string &text, size_t &pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// "M/D/YYYY" or "YYYY-MM-DD" at text[pos].
bool ReadDate(const std::string &text, size_t &pos, TDateTime &value)
{
    int a, b, c;
    const size_t start = pos;
    if (!ReadNumber(text, pos, 4, a))
        return false;
    // A year is recognised by exactly four leading digits followed by '-'. ISO months and days may
    // have one or two digits, so "2024-1-5" is read.
    if (pos - start == 4 && ReadChar(text, pos, '-')) {
        if (!ReadNumber(text, pos, 2, b) || !ReadChar(text, pos, '-') || !ReadNumber(text, pos, 2, c))
            return false;
        return TryEncodeDate(a, b, c, value);
    }
    // Otherwise the first number is the month and may have at most two digits, which is why
    // "2024/1/5" fails.
    if (pos - start > 2 || !ReadChar(text, pos, '/') || !ReadNumber(text, pos, 2, b) || !ReadChar(text, pos, '/'))
        return false;
    const size_t yearStart = pos;
    // The slash form needs exactly four year digits and passes month and day after the year. For
    // example "7/4/1975" becomes year 1975, month 7, day 4.
    if (!ReadNumber(text, pos, 4, c) || pos - yearStart != 4)
        return false;
    return TryEncodeDate(c, a, b, value);
}

// "H:NN[:SS[.ZZZ]]" at text[pos].
bool ReadTime(const std::string &text, size_t &pos, TDateTime &value)
{
    int hour, minute, second = 0, msec = 0;
    if (!ReadNumber(text, pos, 2, hour) || !ReadChar(text, pos, ':') || !ReadNumber(text, pos, 2, minute))
        return false;
    if (ReadChar(text, pos, ':')) {
        if (!ReadNumber(text, pos, 2, second))
            return false;
        if (ReadChar(text, pos, '.')) {
            const size_t start = pos;
            if (!ReadNumber(text, pos, 3, msec))
                return false;
            // Fractions scale to milliseconds by their digit count: ".5" gives 500, ".05" gives 50
            // and ".123" gives 123.
            for (size_t n = pos - start; n < 3; ++n)
                msec *= 10;
        }
    }
    return TryEncodeTime(hour, minute, second, msec, value);
}

// The whole text (blanks around allowed) read by one reader.
bool ReadWhole(const std::string &text, bool (*reader)(const std::string &, size_t &, TDateTime &), TDateTime &value)
{
    const std::string s = Trimmed(text);
    size_t pos = 0;
    TDateTime read;
    // Trailing text after a valid date or time makes the whole read fail, and value is left
    // untouched.
    if (!reader(s, pos, read) || pos != s.size())
        return false;
    value = read;
    return true;
}

} // namespace

Currency Currency::FromDouble(double value)
{
    // Example: 1.23456 gives 12345.6 and rounds to 12346 units.
    return Currency{static_cast<int64_t>(std::llround(value * Scale))};
}

Variant Variant::FromDateTime(TDateTime value)
{
    Variant v;
    v.type_ = TVarType::DateTime;
    v.float_ = value;
    return v;
}

Variant Variant::FromBytes(std::string bytes)
{
    Variant v;
    v.type_ = TVarType::Bytes;
    v.text_ = std::move(bytes);
    return v;
}

Variant Variant::Array(VariantList items)
{
    Variant v;
    v.type_ = TVarType::Array;
    // The list is shared, not copied, when the variant is copied, and no one can change it in
    // place.
    v.array_ = std::make_shared<const VariantList>(std::move(items));
    return v;
}

VariantList Variant::Elements() const
{
    if (type_ == TVarType::Array)
        return *array_;
    // A non-array value, including a null, comes back as a one-element list.
    return {*this};
}

const char *Variant::TypeName(TVarType type)
{
    switch (type) {
    case TVarType::Null: return "Null";
    case TVarType::Integer: return "Int64";
    case TVarType::Float: return "Double";
    case TVarType::Currency: return "Currency";
    case TVarType::Boolean: return "Boolean";
    case TVarType::String: return "String";
    case TVarType::Bytes: return "Array Byte";
    case TVarType::DateTime: return "Date";
    case TVarType::Array: return "Array Variant";
    }
    return "Unknown";
}

void Variant::CastError(TVarType target) const
{
    // The names come from TypeName, so a null asked for an integer reports "(Null) into type
    // (Int64)".
    throw EVariantTypeCastError(std::string("Could not convert variant of type (") + TypeName(type_) +
                                ") into type (" + TypeName(target) + ")");
}

std::string Variant::AsString() const
{
    switch (type_) {
    case TVarType::Null: return {};
    case TVarType::Integer: return std::to_string(int_);
    case TVarType::Float: return FloatToStr(float_);
    case TVarType::Currency: return CurrToStr(Currency{int_});
    case TVarType::Boolean: return int_ ? "True" : "False";
    case TVarType::String:
    case TVarType::Bytes: return text_;
    case TVarType::DateTime: return DateTimeToStr(float_);
    // An array is the only kind that has no text form, so it raises an error.
    case TVarType::Array: break;
    }
    CastError(TVarType::String);
}

int64_t Variant::AsInt64() const
{
    int64_t result = 0;
    double d;
    switch (type_) {
    case TVarType::Integer: return int_;
    // The platform's true is -1 as a number.
    case TVarType::Boolean: return int_ ? -1 : 0;
    case TVarType::Currency:
        // The currency value is scaled down to a double first, and then rounded: 2.5 gives 2 and
        // 3.5 gives 4.
        if (RoundToInt64(double(int_) / Currency::Scale, result))
            return result;
        break;
    case TVarType::Float:
    case TVarType::DateTime:
        if (RoundToInt64(float_, result))
            return result;
        break;
    case TVarType::String:
        // A whole-number reading is tried first so that large integers stay exact. Then a float
        // reading is tried, so "2.5" gives 2. Null, bytes and arrays raise an error.
        if (TryStrToInt64(text_, result))
            return result;
        if (TryStrToFloat(text_, d) && RoundToInt64(d, result))
            return result;
        break;
    default: break;
    }
    CastError(TVarType::Integer);
}

double Variant::AsFloat() const
{
    double d;
    switch (type_) {
    case TVarType::Integer: return double(int_);
    case TVarType::Boolean: return int_ ? -1.0 : 0.0;
    case TVarType::Currency: return Currency{int_}.ToDouble();
    case TVarType::Float:
    case TVarType::DateTime: return float_;
    case TVarType::String:
        if (TryStrToFloat(text_, d))
            return d;
        break;
    default: break;
    }
    CastError(TVarType::Float);
}

Currency Variant::AsCurrency() const
{
    Currency c;
    switch (type_) {
    case TVarType::Currency: return Currency{int_};
    case TVarType::Integer:
        // The bounds are about ±922337203685477, the largest whole amounts whose units still fit
        // in int64.
        if (int_ > std::numeric_limits<int64_t>::max() / Currency::Scale ||
            int_ < std::numeric_limits<int64_t>::min() / Currency::Scale)
            break;
        return Currency{int_ * Currency::Scale};
    // True is -1, that is -10000 units.
    case TVarType::Boolean: return Currency{int_ ? -Currency::Scale : 0};
    case TVarType::Float:
    case TVarType::DateTime:
        // 9.2e14 keeps value times Scale inside the int64 range before it is rounded.
        if (std::fabs(float_) < 9.2e14)
            return Currency::FromDouble(float_);
        break;
    case TVarType::String:
        if (TryStrToCurr(text_, c))
            return c;
        break;
    default: break;
    }
    CastError(TVarType::Currency);
}

bool Variant::AsBoolean() const
{
    double d;
    switch (type_) {
    case TVarType::Integer:
    case TVarType::Boolean:
    case TVarType::Currency: return int_ != 0;
    case TVarType::Float:
    case TVarType::DateTime: return float_ != 0;
    case TVarType::String: {
        std::string t = Trimmed(text_);
        for (char &ch : t)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Matching is done after trimming and uppercasing, so " true " and "False" are accepted.
        // Any other text must read as a number, which is true when non-zero.
        if (t == "TRUE")
            return true;
        if (t == "FALSE")
            return false;
        if (TryStrToFloat(t, d))
            return d != 0;
        break;
    }
    default: break;
    }
    CastError(TVarType::Boolean);
}

TDateTime Variant::AsDateTime() const
{
    TDateTime dt;
    switch (type_) {
    // Whole numbers and money are taken as day counts. A boolean has no date-time conversion and
    // raises an error.
    case TVarType::Integer: return double(int_);
    case TVarType::Currency: return Currency{int_}.ToDouble();
    case TVarType::Float:
    case TVarType::DateTime: return float_;
    case TVarType::String:
        if (TryStrToDateTime(text_, dt))
            return dt;
        break;
    default: break;
    }
    CastError(TVarType::DateTime);
}

bool Variant::operator==(const Variant &other) const
{
    // Kinds are never converted for the comparison, so the integer 1 and the float 1.0 are
    // unequal.
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case TVarType::Null: return true;
    case TVarType::Integer:
    case TVarType::Boolean:
    case TVarType::Currency: return int_ == other.int_;
    case TVarType::Float:
    // These are plain double comparisons, so a NaN value is never equal to itself.
    case TVarType::DateTime: return float_ == other.float_;
    case TVarType::String:
    case TVarType::Bytes: return text_ == other.text_;
    // Arrays compare element by element, and this operator is called again for each element.
    case TVarType::Array: return *array_ == *other.array_;
    }
    return false;
}

bool TryStrToFloat(const std::string &text, double &value)
{
    std::string s = Trimmed(text);
    if (!IsDecimalNumber(s, true))
        return false;
    // The '+' is removed because std::from_chars does not accept a leading plus.
    if (s[0] == '+')
        s.erase(0, 1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // An out-of-range text such as "1e999" gives an error code, so the read fails.
    return ec == std::errc() && end == s.data() + s.size();
}

bool TryStrToCurr(const std::string &text, Currency &value)
{
    const std::string s = Trimmed(text);
    if (!IsDecimalNumber(s, true))
        return false;
    // Texts with an exponent go through a double and keep the same range limit as AsCurrency.
    if (s.find_first_of("eE") != std::string::npos) {
        double d;
        if (!TryStrToFloat(s, d) || std::fabs(d) >= 9.2e14)
            return false;
        value = Currency::FromDouble(d);
        return true;
    }
    // Exact decimal reading: whole part, then four decimals, the fifth rounding.
    size_t i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-')
        i = 1;
    int64_t units = 0;
    int decimals = -1;
    bool roundUp = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '.') {
            decimals = 0;
            continue;
        }
        const int digit = s[i] - '0';
        // Only four decimals are kept, and the fifth one decides the rounding. "12.34567" gives
        // 123456 units with a 7 in fifth place, so the result becomes 123457, which is 12.3457.
        if (decimals >= 4) {
            if (decimals == 4)
                roundUp = digit >= 5;
            ++decimals;
            continue;
        }
        // This checks, before the multiply, that units * 10 + digit stays within int64.
        if (units > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return false;
        units = units * 10 + digit;
        if (decimals >= 0)
            ++decimals;
    }
    // Short or missing decimals are scaled up to four. "12" gives 120000 and "12.5" gives 125000.
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
        if (units > std::numeric_limits<int64_t>::max() / 10)
            return false;
        units *= 10;
    }
    if (roundUp)
        ++units;
    // The rounding is applied to the magnitude before the sign, so halves round away from zero.
    value = Currency{negative ? -units : units};
    return true;
}

std::string FloatToStr(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // This also covers -0.0, which compares equal to 0 and so prints "0".
    if (value == 0)
        return "0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, ec == std::errc() ? end : buf);
    // to_chars writes "1.5e-07"; the platform writes "1.5E-7".
    const size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-')
            sign = "-";
        exponent.erase(0, 1);
    }
    // Leading exponent zeros are stripped, but at least one character is kept. For "1.5e-07" the
    // exponent text "07" becomes "7", and "00" would become "0".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + sign + exponent;
}

std::string CurrToStr(Currency value)
{
    const bool negative = value.Units < 0;
    // Negating in unsigned arithmetic also handles the smallest int64, whose magnitude has no
    // signed form.
    const uint64_t magnitude = negative ? 0 - uint64_t(value.Units) : uint64_t(value.Units);
    std::string text = std::to_string(magnitude / Currency::Scale);
    uint64_t fraction = magnitude % Currency::Scale;
    if (fraction != 0) {
        char buf[8];
        // The fraction is padded to four digits, then trailing zeros are cut. A fraction of 5000
        // becomes "5", and 1 becomes "0001".
        std::snprintf(buf, sizeof buf, "%04u", unsigned(fraction));
        std::string digits = buf;
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return negative ? "-" + text : text;
}

std::string CurrToDisplayStr(Currency value)
{
    const bool negative = value.Units < 0;
    uint64_t magnitude = negative ? 0 - uint64_t(value.Units) : uint64_t(value.Units);
    // Cents, halves away from zero.
    const uint64_t cents = (magnitude + 50) / 100;
    std::string whole = std::to_string(cents / 100);
    // A comma goes in every three digits from the right: "1234567" becomes "1,234,567".
    for (int pos = int(whole.size()) - 3; pos > 0; pos -= 3)
        whole.insert(size_t(pos), ",");
    return (negative ? "-$" : "$") + whole + "." + TwoDigits(int(cents % 100));
}

std::string DateToStr(TDateTime value)
{
    int year, month, day;
    DecodeDate(value, year, month, day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month, day, year);
    return buf;
}

std::string TimeToStr(TDateTime value)
{
    int hour, minute, second, msec;
    DecodeTime(value, hour, minute, second, msec);
    // Milliseconds are not shown.
    return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::string DateTimeToStr(TDateTime value)
{
    // A value whose time part is zero prints as the date alone, so midnight has no time part in
    // the text.
    if (TimeOf(value) == 0)
        return DateToStr(value);
    return DateToStr(value) + " " + TimeToStr(value);
}

bool TryStrToDate(const std::string &text, TDateTime &value)
{
    return ReadWhole(text, ReadDate, value);
}

bool TryStrToTime(const std::string &text, TDateTime &value)
{
    return ReadWhole(text, ReadTime, value);
}

bool TryStrToDateTime(const std::string &text, TDateTime &value)
{
    const std::string s = Trimmed(text);
    size_t pos = 0;
    TDateTime d = 0, t = 0;
    // When no date can be read, pos is reset because ReadDate may have consumed characters. The
    // whole text must then be a time alone.
    if (!ReadDate(s, pos, d)) {
        pos = 0;
        if (!ReadTime(s, pos, t) || pos != s.size())
            return false;
        value = t;
        return true;
    }
    if (pos < s.size()) {
        // Any run of blanks and 'T' characters may separate the date from the time.
        if (s[pos] != ' ' && s[pos] != 'T')
            return false;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T'))
            ++pos;
        if (!ReadTime(s, pos, t) || pos != s.size())
            return false;
    }
    // Before 1899-12-30 the day counts back while the time still counts forward.
    value = d < 0 ? d - t : d + t;
    return true;
}
