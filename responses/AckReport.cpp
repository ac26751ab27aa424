#include "AckReport.h"

#include "TextHelpers.h"

#include <algorithm>
#include <cctype>

namespace {

// ISA16 sits behind the sixteenth element separator; a real ISA is 106
// characters, so a separator run longer than this is not an ISA.
constexpr size_t IsaSearchLimit = 512;
constexpr size_t IsaElementCount = 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Element and component separators must be visible delimiters.
bool IsDelimiter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F && c != ' ' && !IsAlnum(c);
}

std::string ElementName(const std::string &id, size_t n)
{
    return id + (n < 10 ? "0" : "") + std::to_string(n);
}

std::string Trimmed(const std::string &s, size_t from, size_t to)
{
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

struct Separators {
    char element = 0;
    char component = 0;
    char terminator = 0;
};

// Reads the separators of the ISA at pos; on success pos moves behind it.
bool ReadIsa(const std::string &text, size_t &pos, Separators &seps, std::string &isa, std::string &problem)
{
    const size_t n = text.size();
    if (pos + 3 >= n || !IsDelimiter(text[pos + 3])) {
        problem = "the ISA segment is incomplete";
        return false;
    }
    const char element = text[pos + 3];
    size_t found = 0;
    size_t q = pos + 3;
    const size_t limit = std::min(n, pos + IsaSearchLimit);
    for (; q < limit && text[q] != '\n'; ++q)
        if (text[q] == element && ++found == IsaElementCount)
            break;
    if (found < IsaElementCount || q + 2 >= n) {
        problem = "the ISA segment is incomplete";
        return false;
    }
    Separators s{element, text[q + 1], text[q + 2]};
    // Segments that end at the line end: the CR of a CR LF is trimmed away.
    if (s.terminator == '\r')
        s.terminator = '\n';
    if (!IsDelimiter(s.component) || s.component == s.element || IsAlnum(s.terminator) ||
        s.terminator == ' ' || s.terminator == s.element || s.terminator == s.component) {
        problem = "the ISA segment announces unusable separators";
        return false;
    }
    isa = text.substr(pos, q + 2 - pos);
    seps = s;
    pos = q + 3;
    return true;
}

} // namespace

void AckReport::setColour(ReportColour c)
{
    colour = c;
    colourSets.push_back({lines.size(), c});
}

std::string AckReport::Text() const
{
    return JoinLines(lines);
}

std::string JoinLines(const std::vector<std::string> &lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

std::vector<AckSegment> ReadAckSegments(const std::string &text, std::string &problem)
{
    std::vector<AckSegment> segments;
    problem.clear();
    const size_t n = text.size();
    Separators seps;
    bool known = false;
    bool open = false; // inside an interchange that has not seen its IEA
    size_t pos = 0;
    for (;;) {
        while (pos < n && IsBlank(text[pos]))
            ++pos;
        if (pos >= n)
            break;
        if (text.compare(pos, 3, "ISA") == 0) {
            if (open) {
                problem = "an interchange ends without its IEA segment";
                return segments;
            }
            std::string isa;
            if (!ReadIsa(text, pos, seps, isa, problem))
                return segments;
            segments.push_back({isa, seps.element, seps.component});
            known = open = true;
            continue;
        }
        if (!known) {
            // Before the first ISA nothing is a segment: skip the line.
            const size_t eol = text.find('\n', pos);
            pos = eol == std::string::npos ? n : eol + 1;
            continue;
        }
        const size_t end = std::min(text.find(seps.terminator, pos), n);
        std::string segment = Trimmed(text, pos, end);
        pos = end == n ? n : end + 1;
        if (segment.empty())
            continue;
        if (segment.compare(0, 4, std::string("IEA") + seps.element) == 0 || segment == "IEA")
            open = false;
        segments.push_back({std::move(segment), seps.element, seps.component});
    }
    if (!known)
        problem = "the file holds no ISA segment";
    else if (open)
        problem = "the file ends before its IEA segment";
    return segments;
}

AckElements::AckElements(const AckSegment &segment) : componentSeparator(segment.componentSeparator)
{
    SplitToList(segment.text, std::string(1, segment.elementSeparator), "", e);
}

const std::string &AckElements::operator[](size_t n) const
{
    // Named after the first element that is absent, whichever one was read.
    if (n >= e.size())
        throw AckFormatError("the " + e[0] + " segment has no element " + ElementName(e[0], e.size()));
    return e[n];
}

StringList AckElements::components(size_t n) const
{
    StringList parts;
    SplitByChar((*this)[n], componentSeparator, parts);
    return parts;
}

const std::string &AckElements::component(const StringList &parts, size_t n, size_t i) const
{
    if (i >= parts.size())
        throw AckFormatError("the " + e[0] + " segment has no component " + std::to_string(parts.size() + 1) + " in " +
                             ElementName(e[0], n));
    return parts[i];
}

std::string Copy(const std::string &s, size_t index, size_t count)
{
    if (index < 1)
        index = 1;
    if (index > s.size())
        return "";
    return s.substr(index - 1, count);
}

std::string IsaDateText(const std::string &isa09, const std::string &isa10)
{
    return Copy(isa09, 3, 2) + "-" + Copy(isa09, 5, 2) + "-" + Copy(isa09, 1, 2) + " : " + Copy(isa10, 1, 2) +
           ":" + Copy(isa10, 3, 2);
}

std::string CcyymmddText(const std::string &date)
{
    return Copy(date, 5, 2) + "-" + Copy(date, 7, 2) + "-" + Copy(date, 1, 4);
}
