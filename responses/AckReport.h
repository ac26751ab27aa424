#pragma once
// What the acknowledgment converters share: the report they hand back, the
// reading of an interchange into segments with the separators of its own ISA,
// and the checked element access that turns a short segment into a message
// instead of a crash.
#include <cstddef>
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
};

// Splits a file into segments. Separators come from each ISA: the element
// separator follows "ISA", the component separator is ISA16 and the terminator
// the character after it. Segments may stand one per line or all on one line.
// Text before the first ISA is ignored. Gives the segments it could read and
// a problem text when there is no usable ISA or an interchange ends without
// its IEA (a truncated file).
std::vector<AckSegment> ReadAckSegments(const std::string &fileText, std::string &problem);

// A segment that lacks an element (or component) a report line needs.
class AckFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The elements of one segment; e[0] is the segment identifier.
class AckElements {
public:
    explicit AckElements(const AckSegment &segment);
    size_t count() const { return e.size(); }
    const std::string &id() const { return e[0]; }
    // Element n; throws AckFormatError when the segment is shorter.
    const std::string &operator[](size_t n) const;
    // The components of element n at the interchange's component separator.
    StringList components(size_t n) const;
    // Component i of a split element; throws AckFormatError when absent.
    const std::string &component(const StringList &parts, size_t n, size_t i) const;

private:
    StringList e;
    char componentSeparator;
};

// Runs a converter body over every segment of the file: a short segment or
// any other failure ends the run; the report keeps the lines written so far.
template <typename Body>
void RunConversion(AckReport &report, const std::string &fileText, Body body)
{
    std::string readProblem;
    const std::vector<AckSegment> segments = ReadAckSegments(fileText, readProblem);
    try {
        for (const AckSegment &segment : segments)
            body(AckElements(segment));
        report.problem = readProblem;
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
