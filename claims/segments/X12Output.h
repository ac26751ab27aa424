#pragma once
// The low layer of the 837 writer: separators, element cleaning, segment
// closing and counting, the money format.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "TextHelpers.h"

// Fixed for every file we write; ISA11 and ISA16 announce the last two.
constexpr char ElementSeparator = '*';
constexpr char ComponentSeparator = ':';
constexpr char RepetitionSeparator = '^';
constexpr char SegmentTerminator = '~';

// Non-empty segments written in the current transaction set; reset before ST.
extern int32_t SegmentCount;
// Layout only: each segment on its own line with its running number.
extern bool DiagnosticMode;

// The value in the X12 extended character set (printable ASCII): control
// characters become blanks, accented Latin letters their plain letters
// (UTF-8 "É" gives "E", and so does a lone Latin-1 byte 0xC9), anything
// else not representable one blank.
std::string X12Characters(const std::string &value);
// X12Characters, then removes "*", ":", "^" and "~", so no data value can
// end an element, component, repetition or segment early.
std::string StripSeparators(const std::string &value);

// Separators removed and upper-cased; modes L/R cut to maxLen, others do not.
// Never pads or trims.
std::string CleanElement(const std::string &value, int maxLen, char mode, bool = false);
// Closes a segment: trailing empty elements and components go, "~" is added,
// a segment left without elements is dropped (empty result). Counts what it keeps.
std::string EndSegment(std::string segment);
// "#.##" after rounding to four decimals: 12.5, .5, 125, -40 (a credit keeps
// its sign); zero is empty unless zeroAsZero.
std::string FormatAmount(double amount, bool zeroAsZero);
// The magnitude of value as "#.##"-style text with up to `decimals` (at most 4)
// decimals: no sign, no leading zero before the point, no trailing zeros,
// empty when it rounds to zero. Rounds half up after a four-decimal fixed point.
std::string FormatMagnitude(double value, int decimals);

// One element of a segment under construction: a simple value or the
// components of a composite. Every component is passed through
// StripSeparators when the segment is joined.
struct Element {
    std::string value;     // a simple element
    StringList components; // a composite's parts
    bool composite = false;
    Element(std::string simple) : value(std::move(simple)) {}
    Element(const char *simple) : value(simple) {}
    static Element Composite(StringList parts);
};
// "ID*e1*e2..." with components joined by ":", each trimmed and its runs of
// blanks made one; not yet closed by EndSegment.
std::string JoinSegment(const std::string &id, const std::vector<Element> &elements);
std::string JoinSegment(const std::string &id, std::initializer_list<Element> elements);
