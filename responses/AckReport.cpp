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

// Data holds letters, digits and blanks; any other byte may separate, a
// control character such as 0x1D as well as "*".
bool UsableSeparator(char c) { return !IsAlnum(c) && !IsBlank(c); }
// Segments may also end at the line end.
bool UsableTerminator(char c) { return !IsAlnum(c) && c != ' '; }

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

const char *const IsaIncomplete = "the ISA segment is incomplete";

// Reads the separators of the ISA at pos; on success pos moves behind it.
bool ReadIsa(const std::string &text, size_t &pos, Separators &seps, std::string &isa, std::string &problem)
{
    const size_t n = text.size();
    if (pos + 3 >= n) {
        problem = IsaIncomplete;
        return false;
    }
    const char element = text[pos + 3];
    if (!UsableSeparator(element)) {
        problem = "the ISA segment's element separator is a letter, a digit or a blank";
        return false;
    }
    size_t found = 0;
    size_t q = pos + 3;
    const size_t limit = std::min(n, pos + IsaSearchLimit);
    for (; q < limit && text[q] != '\n'; ++q)
        if (text[q] == element && ++found == IsaElementCount)
            break;
    if (found < IsaElementCount || q + 2 >= n) {
        problem = IsaIncomplete;
        return false;
    }
    Separators s{element, text[q + 1], text[q + 2]};
    // Segments that end at the line end: the CR of a CR LF is trimmed away.
    if (s.terminator == '\r')
        s.terminator = '\n';
    if (!UsableSeparator(s.component)) {
        problem = "the ISA segment's component separator is a letter, a digit or a blank";
        return false;
    }
    if (!UsableTerminator(s.terminator)) {
        problem = "the ISA segment's segment terminator is a letter, a digit or a blank";
        return false;
    }
    if (s.component == s.element || s.terminator == s.element || s.terminator == s.component) {
        problem = "the ISA segment gives one character to two separators";
        return false;
    }
    isa = text.substr(pos, q + 2 - pos);
    seps = s;
    pos = q + 3;
    return true;
}

bool IsIea(const std::string &segment, char element)
{
    return segment == "IEA" || segment.compare(0, 4, std::string("IEA") + element) == 0;
}

// Outside an interchange (a mailbox header, a note between two interchanges)
// text is skipped a line or, once separators are known, a segment at a time,
// so that an ISA at the start of either is found.
size_t SkipOutsideText(const std::string &text, size_t pos, const Separators *last)
{
    const size_t n = text.size();
    for (; pos < n; ++pos)
        if (text[pos] == '\n' || (last && text[pos] == last->terminator))
            return pos + 1;
    return n;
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

std::string IncompleteWarning(const std::string &cause)
{
    return "WARNING: The file is incomplete (" + cause + "); the report shows what was read.";
}

AckRead ReadAckSegments(const std::string &text)
{
    AckRead read;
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
            if (open && read.incomplete.empty())
                read.incomplete = "an interchange ends without its IEA segment";
            std::string isa;
            if (!ReadIsa(text, pos, seps, isa, read.problem))
                return read;
            read.segments.push_back({isa, seps.element, seps.component});
            known = open = true;
            continue;
        }
        if (!open) {
            pos = SkipOutsideText(text, pos, known ? &seps : nullptr);
            continue;
        }
        const size_t found = text.find(seps.terminator, pos);
        const size_t end = found == std::string::npos ? n : found;
        std::string segment = Trimmed(text, pos, end);
        pos = end == n ? n : end + 1;
        if (segment.empty())
            continue;
        if (IsIea(segment, seps.element))
            open = false;
        read.segments.push_back({std::move(segment), seps.element, seps.component, open && end == n});
    }
    if (!known)
        read.problem = "the file holds no ISA segment";
    else if (open && read.incomplete.empty())
        read.incomplete = "the file ends before its IEA segment";
    return read;
}

AckElements::AckElements(const AckSegment &segment)
    : text(segment.text), elementSeparator(segment.elementSeparator),
      componentSeparator(segment.componentSeparator),
      elementCount(static_cast<size_t>(std::count(text.begin(), text.end(), elementSeparator)) + 1)
{
    SplitThrough(0);
}

// The same pieces as SplitToList at the element separator, empty ones kept.
void AckElements::SplitThrough(size_t n) const
{
    while (e.size() <= n && e.size() < elementCount) {
        const size_t end = std::min(text.find(elementSeparator, next), text.size());
        e.push_back(text.substr(next, end - next));
        next = end + 1;
    }
}

const std::string &AckElements::operator[](size_t n) const
{
    // Named after the first element that is absent, whichever one was read.
    if (n >= elementCount)
        throw AckFormatError("the " + e[0] + " segment has no element " + ElementName(e[0], elementCount));
    SplitThrough(n);
    return e[n];
}

std::string AckElements::tag() const
{
    return UpperCase(e[0]);
}

const std::string &AckElements::opt(size_t n) const
{
    static const std::string absent;
    return n < elementCount ? (*this)[n] : absent;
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
