#include "FormatDateTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

const char *const ShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const LongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const ShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const LongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

constexpr const char *ShortDateFormat = "mm/dd/yyyy";
constexpr const char *LongDateFormat = "dddd, mmmm dd, yyyy";
constexpr const char *ShortTimeFormat = "hh:nn";
constexpr const char *LongTimeFormat = "hh:nn:ss";

std::string Number(int value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    return buffer;
}

bool StartsWithNoCase(const std::string &text, size_t at, const char *word)
{
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

// Whether the mask asks for a 12-hour clock anywhere.
bool TwelveHour(const std::string &mask)
{
    for (size_t i = 0; i < mask.size(); ++i)
        if (StartsWithNoCase(mask, i, "am/pm") || StartsWithNoCase(mask, i, "a/p") ||
            StartsWithNoCase(mask, i, "ampm"))
            return true;
    return false;
}

class Formatter {
public:
    explicit Formatter(TDateTime value) : value_(value)
    {
        DecodeDateTime(value, year_, month_, day_, hour_, minute_, second_, msec_);
        // Day 0 (30 Dec 1899) was a Saturday.
        const long days = long(std::floor(value));
        dayOfWeek_ = int(((days + 6) % 7 + 7) % 7);
    }

    std::string Format(const std::string &mask)
    {
        const bool twelve = TwelveHour(mask);
        std::string out;
        bool afterHour = false;
        size_t i = 0;
        while (i < mask.size()) {
            const char c = mask[i];
            const char lower = char(std::tolower(static_cast<unsigned char>(c)));
            const size_t run = Run(mask, i);
            if (c == '\'' || c == '"') {
                const size_t end = mask.find(c, i + 1);
                out += mask.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                i = end == std::string::npos ? mask.size() : end + 1;
                continue;
            }
            if (lower == 'a' && (StartsWithNoCase(mask, i, "am/pm") || StartsWithNoCase(mask, i, "a/p") ||
                                 StartsWithNoCase(mask, i, "ampm"))) {
                i += AmPm(mask, i, out);
                continue;
            }
            switch (lower) {
            case 'c':
                out += Format(ShortDateFormat);
                if (value_ != std::floor(value_))
                    out += " " + Format(LongTimeFormat);
                i += 1;
                break;
            case 'd': i += Days(std::min<size_t>(run, 6), out); break;
            case 'y':
                out += run >= 3 ? Number(year_, 4) : Number(year_ % 100, 2);
                i += run >= 3 ? std::min<size_t>(run, 4) : std::min<size_t>(run, 2);
                break;
            case 'm':
                if (afterHour && run <= 2) {
                    out += Number(minute_, run == 2 ? 2 : 1);
                } else {
                    const size_t n = std::min<size_t>(run, 4);
                    out += n == 1 ? std::to_string(month_)
                           : n == 2 ? Number(month_, 2)
                           : n == 3 ? ShortMonthNames[month_ - 1]
                                    : LongMonthNames[month_ - 1];
                    i += n;
                    break;
                }
                i += std::min<size_t>(run, 2);
                break;
            case 'h': {
                int hour = hour_;
                if (twelve) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += Number(hour, run >= 2 ? 2 : 1);
                i += std::min<size_t>(run, 2);
                afterHour = true;
                continue;
            }
            case 'n':
                out += Number(minute_, run >= 2 ? 2 : 1);
                i += std::min<size_t>(run, 2);
                break;
            case 's':
                out += Number(second_, run >= 2 ? 2 : 1);
                i += std::min<size_t>(run, 2);
                break;
            case 'z':
                out += Number(msec_, run >= 3 ? 3 : 1);
                i += run >= 3 ? std::min<size_t>(run, 3) : 1;
                break;
            case 't':
                out += Format(run >= 2 ? LongTimeFormat : ShortTimeFormat);
                i += std::min<size_t>(run, 2);
                break;
            default:
                out += c;
                i += 1;
                // Separators keep "m" after "h:" a minute.
                if (c == ':' || c == ' ')
                    continue;
                break;
            }
            afterHour = false;
        }
        return out;
    }

private:
    static size_t Run(const std::string &mask, size_t at)
    {
        const int lower = std::tolower(static_cast<unsigned char>(mask[at]));
        size_t n = 0;
        while (at + n < mask.size() && std::tolower(static_cast<unsigned char>(mask[at + n])) == lower)
            ++n;
        return n;
    }

    size_t Days(size_t n, std::string &out)
    {
        switch (n) {
        case 1: out += std::to_string(day_); break;
        case 2: out += Number(day_, 2); break;
        case 3: out += ShortDayNames[dayOfWeek_]; break;
        case 4: out += LongDayNames[dayOfWeek_]; break;
        case 5: out += Format(ShortDateFormat); break;
        default: out += Format(LongDateFormat); break;
        }
        return n;
    }

    // "am/pm" and "a/p" keep the case the mask gives; "ampm" is "AM"/"PM".
    size_t AmPm(const std::string &mask, size_t at, std::string &out) const
    {
        const bool pm = hour_ >= 12;
        if (StartsWithNoCase(mask, at, "am/pm")) {
            out += pm ? mask.substr(at + 3, 2) : mask.substr(at, 2);
            return 5;
        }
        if (StartsWithNoCase(mask, at, "a/p")) {
            out += pm ? mask.substr(at + 2, 1) : mask.substr(at, 1);
            return 3;
        }
        out += pm ? "PM" : "AM";
        return 4;
    }

    TDateTime value_;
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
    int dayOfWeek_ = 0;
};

} // namespace

std::string FormatDateTime(const std::string &mask, TDateTime value)
{
    return Formatter(value).Format(mask.empty() ? "c" : mask);
}
