#include "X12Output.h"

#include "Shared.h"
#include "TextHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

int32_t SegmentCount = 0;
bool DiagnosticMode = false;

namespace {

bool IsPrintableAscii(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

// Plain letters of U+00C0 to U+017F; a blank where there is none (×, ÷, Þ, þ).
const char LatinLetters[] =
    "AAAAAAACEEEEIIIIDNOOOOO OUUUUY s"
    "aaaaaaaceeeeiiiidnooooo ouuuuy y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof LatinLetters - 1 == 0x180 - 0xC0);

char PlainLetter(char32_t codePoint)
{
    if (codePoint >= 0xC0 && codePoint < 0x180)
        return LatinLetters[codePoint - 0xC0];
    return ' ';
}

} // namespace

std::string X12Characters(const std::string &value)
{
    if (std::all_of(value.begin(), value.end(), [](char c) { return IsPrintableAscii(static_cast<unsigned char>(c)); }))
        return value;
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x80) {
            out += IsPrintableAscii(c) ? static_cast<char>(c) : ' ';
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const size_t length = DecodeUtf8(value, i, codePoint);
        // A byte that starts no UTF-8 letter is older Latin-1 text: "M\xC9NDEZ" is MENDEZ.
        out += PlainLetter(length ? codePoint : char32_t(c));
        i += length ? length : 1;
    }
    return out;
}

namespace {

constexpr bool IsSeparator(char c)
{
    return c == ElementSeparator || c == ComponentSeparator || c == RepetitionSeparator || c == SegmentTerminator;
}

// Bytes a value keeps as they are: printable ASCII other than the separators.
constexpr std::array<bool, 256> KeptBytes = [] {
    std::array<bool, 256> kept{};
    for (int c = 0x20; c < 0x7F; ++c)
        kept[size_t(c)] = !IsSeparator(char(c));
    return kept;
}();

// Appends text less its separators, each run between them at once.
void AppendKept(std::string &out, const std::string &text)
{
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsSeparator(text[i]))
            continue;
        out.append(text, run, i - run);
        run = i + 1;
    }
    out.append(text, run, text.size() - run);
}

// Appends StripSeparators(value) to out. Plain printable text, the usual
// value, is copied without an intermediate text; only from the first other
// byte on is the rest turned into X12 characters first.
void AppendStripped(std::string &out, const std::string &value)
{
    size_t run = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (KeptBytes[c])
            continue;
        out.append(value, run, i - run);
        if (!IsPrintableAscii(c)) {
            AppendKept(out, X12Characters(value.substr(i)));
            return;
        }
        run = i + 1; // a separator
    }
    out.append(value, run, value.size() - run);
}

} // namespace

std::string StripSeparators(const std::string &value)
{
    std::string out;
    out.reserve(value.size());
    AppendStripped(out, value);
    return out;
}

std::string CleanElement(const std::string &value, int maxLen, char mode, bool)
{
    std::string out = UpperCase(StripSeparators(value));
    const bool cut = mode == 'L' || mode == 'l' || mode == 'R' || mode == 'r';
    if (cut && maxLen >= 0 && out.size() > static_cast<size_t>(maxLen))
        out.resize(static_cast<size_t>(maxLen));
    return out;
}

std::string EndSegment(std::string segment)
{
    if (segment.empty())
        return {};
    std::string &out = segment; // closed in place
    if (out.back() != SegmentTerminator) {
        while (!out.empty() && (out.back() == ElementSeparator || out.back() == ComponentSeparator))
            out.pop_back();
        // Only the identifier left: the segment carries nothing, so it is not written.
        if (out.find(ElementSeparator) == std::string::npos)
            return {};
        out += SegmentTerminator;
    }
    ++SegmentCount;
    if (DiagnosticMode)
        out += std::to_string(SegmentCount) + "\r\n";
    return segment;
}

std::string FormatMagnitude(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    decimals = std::clamp(decimals, 0, 4);
    // Four decimals of this would not fit in 64 bits; a double has no
    // fraction to show at this size anyway.
    if (std::fabs(value) >= 1e14) {
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(value));
        return whole;
    }
    // Money is held with four decimals; rounding to fewer starts from there,
    // so 12.345 (stored as 12.34499...) still gives 12.35.
    const long long fixed4 = std::llround(std::fabs(value) * 10000.0);
    long long divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    const long long scaled = (fixed4 + divisor / 2) / divisor;
    if (scaled == 0)
        return {};
    long long unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    std::string text;
    if (scaled / unit > 0)
        text = std::to_string(scaled / unit);
    if (decimals == 0)
        return text;
    std::string fraction = std::to_string(scaled % unit);
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

std::string FormatAmount(double amount, bool zeroAsZero)
{
    if (amount == 0 && zeroAsZero)
        return "0";
    std::string text = FormatMagnitude(amount, 2);
    // A credit must stay a credit in the file.
    if (!text.empty() && amount < 0)
        text.insert(0, 1, '-');
    return text;
}

Element Element::Composite(StringList parts)
{
    Element element("");
    element.components = std::move(parts);
    element.composite = true;
    return element;
}

namespace {

// Appends the value as an element holds it: separators removed, no blank
// at either end and none doubled, so a letter that became a blank leaves no gap.
void AppendElement(std::string &out, const std::string &value)
{
    const size_t start = out.size();
    AppendStripped(out, value);
    size_t kept = start;
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == ' ' && (kept == start || out[kept - 1] == ' '))
            continue;
        out[kept++] = out[i];
    }
    if (kept > start && out[kept - 1] == ' ')
        --kept;
    out.resize(kept);
}

std::string JoinElements(const std::string &id, const Element *elements, size_t count)
{
    std::string out;
    out.reserve(128);
    out = id;
    for (const Element &element : std::span(elements, count)) {
        out += ElementSeparator;
        if (!element.composite) {
            AppendElement(out, element.value);
            continue;
        }
        for (size_t i = 0; i < element.components.size(); ++i) {
            if (i > 0)
                out += ComponentSeparator;
            AppendElement(out, element.components[i]);
        }
    }
    return out;
}

} // namespace

std::string JoinSegment(const std::string &id, const std::vector<Element> &elements)
{
    return JoinElements(id, elements.data(), elements.size());
}

// A braced list is joined where it stands, not copied into a vector first.
std::string JoinSegment(const std::string &id, std::initializer_list<Element> elements)
{
    return JoinElements(id, elements.begin(), elements.size());
}
