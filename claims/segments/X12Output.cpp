#include "X12Output.h"

#include "Shared.h"

#include <algorithm>
#include <cmath>

int32_t SegmentCount = 0;
bool DiagnosticMode = false;

std::string StripSeparators(const std::string &value)
{
    // StripDelimiters keeps the repetition separator; an element must not.
    std::string out = StripDelimiters(value);
    std::erase(out, RepetitionSeparator);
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

std::string EndSegment(const std::string &segment)
{
    if (segment.empty())
        return {};
    std::string out = segment;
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
    return out;
}

std::string FormatMagnitude(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    decimals = std::clamp(decimals, 0, 4);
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
    return element;
}

std::string JoinSegment(const std::string &id, const std::vector<Element> &elements)
{
    std::string out = id;
    for (const Element &element : elements) {
        out += ElementSeparator;
        for (size_t i = 0; i < element.components.size(); ++i) {
            if (i > 0)
                out += ComponentSeparator;
            out += StripSeparators(element.components[i]);
        }
    }
    return out;
}
