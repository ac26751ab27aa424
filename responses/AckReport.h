#pragma once
// What the acknowledgment converters share: the report they hand back, the
// reading of an interchange into segments with the separators of its own ISA,
// and the checked element access that turns a short segment into a message
// instead of a crash.
#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

using StringList = std::vector<std::string>;

// The view's one font colour, the report's alarm.
enum class ReportColour { Black, Red, Blue };

struct ColourSet {
    size_t line;          // lines written when the colour was set
    ReportColour colour;
    bool operator==(const ColourSet &) const = default;
};

struct AckReport {
    std::vector<std::string> lines;   // as far as the converter could read
    ReportColour colour = ReportColour::Black;
    std::vector<ColourSet> colourSets; // every time a rule set the colour, in order
    bool converted = false;
    std::string problem;               // why not, when not converted
    // Why the file may lack its end (an interchange without its IEA); the
    // report then opens with a warning line and shows what was read.
    std::string incomplete;

    void write(const std::string &line) { lines.push_back(line); }
    void setColour(ReportColour c);
    std::string Text() const;          // lines joined by line feeds
};

// One segment of an interchange, without its terminator, with the separators
// announced by the ISA it belongs to.
struct AckSegment {
    std::string text;
    char elementSeparator;
    char componentSeparator;
    bool cut = false; // the file ends inside it, before any terminator
};

// What a file holds: its segments, and why not all of it could be read.
struct AckRead {
    std::vector<AckSegment> segments;
    std::string problem;    // nothing more could be read: the file is refused
    std::string incomplete; // an interchange ends before its IEA
};

// Splits a file into segments. Separators come from each ISA: the element
// separator follows "ISA", the component separator is ISA16 and the terminator
// the character after it; any byte but a letter, a digit or a blank may serve.
// Segments may stand one per line or all on one line. Text before the first
// ISA and after each IEA is skipped up to the next ISA. Reads in one pass.
AckRead ReadAckSegments(const std::string &fileText);

// The report's first line when the file is incomplete.
std::string IncompleteWarning(const std::string &cause);

// A segment that lacks an element (or component) a report line needs.
class AckFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The elements of one segment; e[0] is the segment identifier. Elements are
// split off as far as a rule reads them: a segment of millions of separators
// costs one count, not millions of strings.
class AckElements {
public:
    explicit AckElements(const AckSegment &segment); // keeps a reference to the segment's text
    size_t count() const { return elementCount; }
    const std::string &id() const { return e[0]; }
    // The identifier in capitals: a sender's "ik5" is still an IK5.
    std::string tag() const;
    // Element n; throws AckFormatError when the segment is shorter.
    const std::string &operator[](size_t n) const;
    // Element n, or empty when the segment ends before it: for the elements
    // a sender may leave out.
    const std::string &opt(size_t n) const;
    // The components of element n at the interchange's component separator.
    StringList components(size_t n) const;
    // Component i of a split element; throws AckFormatError when absent.
    const std::string &component(const StringList &parts, size_t n, size_t i) const;

private:
    void SplitThrough(size_t n) const;

    const std::string &text;
    const char elementSeparator;
    const char componentSeparator;
    size_t elementCount;
    // The elements split off so far; a deque, so that references handed out
    // stay valid while later elements are split off.
    mutable std::deque<std::string> e;
    mutable size_t next = 0;  // where the next one begins
};

// Runs a converter over every segment of the file: Segment(elements) for each,
// then End() when all was read. A short segment or any other failure ends the
// run; the report keeps the lines written so far. In an incomplete file the
// last segment may be cut short: when it cannot be read, the report leaves it out.
template <typename Converter>
void RunConversion(AckReport &report, const std::string &fileText, Converter &converter)
{
    const AckRead read = ReadAckSegments(fileText);
    report.incomplete = read.incomplete;
    if (!read.incomplete.empty())
        report.write(IncompleteWarning(read.incomplete));
    report.write("");
    report.problem = read.problem;
    try {
        for (const AckSegment &segment : read.segments) {
            const AckElements elements(segment);
            // A segment cut short is tried on a copy first, so that a failure
            // leaves neither lines nor values half changed.
            if (segment.cut) {
                Converter trial = converter;
                try {
                    trial.Segment(elements);
                } catch (const AckFormatError &) {
                    continue;
                }
            }
            converter.Segment(elements);
        }
        if (report.problem.empty())
            converter.End();
    } catch (const std::exception &ex) {
        report.problem = ex.what();
    }
    report.converted = report.problem.empty();
}

// The lines joined by line feeds, none after the last.
std::string JoinLines(const std::vector<std::string> &lines);

// Delphi's Copy: Count characters from the 1-based Index, clipped to the text.
std::string Copy(const std::string &s, size_t index, size_t count);
// ISA09 (YYMMDD) and ISA10 (HHMM) as "MM-DD-YY : HH:MM".
std::string IsaDateText(const std::string &isa09, const std::string &isa10);
// A CCYYMMDD date as "MM-DD-CCYY".
std::string CcyymmddText(const std::string &date);
