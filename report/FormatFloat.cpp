#include "FormatFloat.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Variant.h"

namespace {

// A value as decimal digits: value = 0.Digits x 10^Exponent, no leading zero
// digit; an empty digit string is zero.
struct Decimal {
    std::string Digits;
    int Exponent = 0;
    bool Negative = false;
};

Decimal ToDecimal(double value)
{
    Decimal d;
    d.Negative = std::signbit(value);
    if (value == 0)
        return d;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    // "d.dddddddddddddde+XX"
    const std::string text(buffer);
    const size_t e = text.find('e');
    d.Digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.Exponent = std::atoi(text.c_str() + e + 1) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

// Keeps `count` digits (rounding half away from zero); may carry into a new
// leading digit. A count of 0 or less keeps nothing but a carry.
void RoundDigits(Decimal &d, int count)
{
    if (int(d.Digits.size()) <= count)
        return;
    if (count < 0) {
        d.Digits.clear();
        return;
    }
    const bool up = d.Digits[size_t(count)] >= '5';
    d.Digits.resize(size_t(count));
    if (up) {
        int i = count - 1;
        while (i >= 0 && d.Digits[size_t(i)] == '9')
            d.Digits[size_t(i--)] = '0';
        if (i >= 0)
            ++d.Digits[size_t(i)];
        else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Exponent = 0;
}

// The mask split at ";" outside quotes.
std::vector<std::string> Sections(const std::string &mask)
{
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : mask) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// What one section asks for.
struct Layout {
    int IntPlaceholders = 0;
    int FirstIntZero = -1;     // index among the whole-part placeholders
    int FracPlaceholders = 0;
    int LastFracZero = -1;     // index among the fraction placeholders
    bool Thousands = false;
    bool Scientific = false;
    char ExpSign = '+';
    int ExpDigits = 0;
};

// Is there an exponent mark ("E+0", "e-00") at i?
bool ExponentAt(const std::string &s, size_t i)
{
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

Layout Analyse(const std::string &section)
{
    Layout layout;
    bool afterPoint = false;
    char quote = 0;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                if (c == '0')
                    layout.LastFracZero = layout.FracPlaceholders;
                ++layout.FracPlaceholders;
            } else {
                if (c == '0' && layout.FirstIntZero < 0)
                    layout.FirstIntZero = layout.IntPlaceholders;
                ++layout.IntPlaceholders;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            layout.Thousands = true;
        } else if (ExponentAt(section, i) && !layout.Scientific) {
            layout.Scientific = true;
            layout.ExpSign = section[i + 1];
            size_t j = i + 2;
            while (j < section.size() && section[j] == '0')
                ++j;
            layout.ExpDigits = int(j - i - 2);
            i = j - 1;
        }
    }
    return layout;
}

bool HasPlaceholders(const Layout &layout) { return layout.IntPlaceholders + layout.FracPlaceholders > 0; }

// Whole-part digits and fraction digits of a rounded value as the layout
// shows them; for scientific masks also the exponent.
struct Parts {
    std::string Whole, Fraction;
    int Exponent = 0;
};

Parts Split(Decimal d, const Layout &layout)
{
    Parts parts;
    if (layout.Scientific) {
        const int wholeDigits = std::max(layout.IntPlaceholders, 1);
        RoundDigits(d, wholeDigits + layout.FracPlaceholders);
        if (!d.Digits.empty())
            parts.Exponent = d.Exponent - wholeDigits;
        std::string digits = d.Digits;
        digits.resize(size_t(wholeDigits + layout.FracPlaceholders), '0');
        parts.Whole = digits.substr(0, size_t(wholeDigits));
        parts.Fraction = digits.substr(size_t(wholeDigits));
        // The whole part shows no leading zeros the mask does not ask for.
        size_t lead = 0;
        while (lead + 1 < parts.Whole.size() && parts.Whole[lead] == '0')
            ++lead;
        parts.Whole.erase(0, lead);
    } else {
        RoundDigits(d, d.Exponent + layout.FracPlaceholders);
        if (d.Exponent > 0) {
            parts.Whole = d.Digits.substr(0, std::min(d.Digits.size(), size_t(d.Exponent)));
            parts.Whole.resize(size_t(d.Exponent), '0');
            if (d.Digits.size() > size_t(d.Exponent))
                parts.Fraction = d.Digits.substr(size_t(d.Exponent));
        } else {
            parts.Fraction = std::string(size_t(-d.Exponent), '0') + d.Digits;
        }
        if (d.Digits.empty())
            parts.Whole.clear(), parts.Fraction.clear();
        parts.Fraction.resize(size_t(layout.FracPlaceholders), '0');
    }
    // Trailing fraction digits beyond the last "0" go when they are zeros.
    const size_t keep = size_t(layout.LastFracZero + 1);
    while (parts.Fraction.size() > keep && parts.Fraction.back() == '0')
        parts.Fraction.pop_back();
    // Leading zeros up to the first "0" of the whole part.
    if (layout.FirstIntZero >= 0) {
        const size_t minimum = size_t(layout.IntPlaceholders - layout.FirstIntZero);
        if (parts.Whole.size() < minimum)
            parts.Whole.insert(0, minimum - parts.Whole.size(), '0');
    }
    return parts;
}

bool IsZero(const Parts &parts)
{
    return parts.Whole.find_first_not_of('0') == std::string::npos &&
           parts.Fraction.find_first_not_of('0') == std::string::npos;
}

std::string Apply(const std::string &section, const Layout &layout, const Parts &parts, bool minus)
{
    std::string out = minus ? "-" : "";
    const int wholeLength = int(parts.Whole.size());
    // Placeholders before the digits start (a short number) print nothing.
    const int skip = layout.IntPlaceholders - wholeLength;
    int wholeIndex = 0, fracIndex = 0;
    bool afterPoint = false;
    char quote = 0;
    auto emitWhole = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            out += parts.Whole[size_t(i)];
            const int remaining = wholeLength - i - 1;
            if (layout.Thousands && remaining > 0 && remaining % 3 == 0)
                out += ',';
        }
    };
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if ((c == '0' || c == '#') && !afterPoint) {
            const int k = wholeIndex++;
            if (k == 0 && skip < 0)
                emitWhole(0, 1 - skip);           // the digits that have no placeholder of their own
            else if (k - skip >= 0)
                emitWhole(k - skip, k - skip + 1);
        } else if (c == '0' || c == '#') {
            if (fracIndex < int(parts.Fraction.size()))
                out += parts.Fraction[size_t(fracIndex)];
            ++fracIndex;
        } else if (c == '.') {
            if (!afterPoint) {
                // A mask without whole-part placeholders still shows the whole part.
                if (layout.IntPlaceholders == 0)
                    emitWhole(0, wholeLength);
                if (!parts.Fraction.empty())
                    out += '.';
            }
            afterPoint = true;
        } else if (c == ',') {
            // thousands separators come from the digits, not from the mask
        } else if (layout.Scientific && ExponentAt(section, i)) {
            out += c;
            const int exponent = parts.Exponent;
            if (exponent < 0)
                out += '-';
            else if (section[i + 1] == '+')
                out += '+';
            std::string digits = std::to_string(std::abs(exponent));
            if (int(digits.size()) < layout.ExpDigits)
                digits.insert(0, size_t(layout.ExpDigits) - digits.size(), '0');
            out += digits;
            i += 1 + size_t(layout.ExpDigits);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string FormatFloat(const std::string &mask, double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (mask.empty())
        return FloatToStr(value);

    const std::vector<std::string> sections = Sections(mask);
    const Decimal decimal = ToDecimal(value);
    const Layout first = Analyse(sections[0]);
    const Parts firstParts = Split(decimal, first);

    if (IsZero(firstParts)) {
        if (sections.size() > 2 && !sections[2].empty()) {
            const Layout zero = Analyse(sections[2]);
            return Apply(sections[2], zero, Split(Decimal{}, zero), false);
        }
        return Apply(sections[0], first, Split(Decimal{}, first), false);
    }
    if (decimal.Negative && sections.size() > 1 && !sections[1].empty()) {
        const Layout negative = Analyse(sections[1]);
        return Apply(sections[1], negative, Split(decimal, negative), false);
    }
    return Apply(sections[0], first, firstParts, decimal.Negative && HasPlaceholders(first));
}
