#pragma once
// Independent reading of a written claim file for the tests: its segments
// and elements, and the structural rules any 837 of ours must keep.
#include <cstdint>
#include <string>
#include <vector>

using X12Segment = std::vector<std::string>; // [0] is the segment ID
using X12Segments = std::vector<X12Segment>;

// Splits at "~" and "*"; the ISA's own separators are taken as given.
X12Segments ParseX12(const std::string &text);

// A file written in diagnostic mode with its running numbers and line breaks removed.
std::string StripDiagnosticLayout(const std::string &text);

// Each returns the faults found, one text each; empty when the file keeps the rule.
// ISA first and IEA last, GS/GE around the sets, SE01 counting ST to SE, set numbers.
std::vector<std::string> EnvelopeFaults(const X12Segments &segments);
// HL numbers run 1, 2, ... per set, parents name an earlier level, a
// subscriber's HL04 is "1" exactly when a patient level follows it.
std::vector<std::string> HierarchyFaults(const X12Segments &segments);
// CLM02 equals the sum of the claim's SV102 amounts.
std::vector<std::string> ClaimTotalFaults(const X12Segments &segments);

// The forms a strict 005010X222A1 front-end edit rejects a set for: bytes
// outside printable ASCII, REF*TJ (no tax ID in 2310C), DTP*360 with
// DTP*361 in one claim (the period is one DTP*314), CR212, a billing
// provider without NM109 or without its REF*EI/SY, a CLM without total or
// lines or with more than 50, DMG without a birth date, CRC*07 without
// indicator or condition, and the faults of the two checks below.
std::vector<std::string> Strict5010Faults(const std::string &text);
// One claim's place of service, principal diagnosis and lines: procedure
// code (upper case), amount not negative, units, DTP*472, pointers to coded
// HI positions.
std::vector<std::string> ServiceLineFaults(const X12Segments &claim);
// NM1 names and IDs the guide requires, NPI check digits, two-letter
// states, ten-character taxonomies, BHT03 unique within the file.
std::vector<std::string> RequiredValueFaults(const X12Segments &segments);
std::string UpperCasedForCheck(std::string text);
// The guide's code lists and situational rules for the values we send:
// N4 states (US and Canada), ZIPs and no "NA"/"00000" stand-ins, N3 and N4
// where the loop requires them, places of service (CLM05-1, SV105), drug
// units (CTP05-1) and 11-digit NDCs, CR104 and CR106 of an ambulance claim,
// names (NM103) of every provider, REF*EI/SY of nine digits, member and
// payer IDs of two characters at least, calendar dates from 1800 on, date
// ranges in order, dates of past events (service, accident, onset, X-ray,
// admission, death...) not after the file's date, service not before the
// patient's birth, discharge not before admission, DTP*439 exactly with an
// accident in CLM11 ("AA" requires it), NTE with its text, numbers within
// their elements' digits, taxonomies of upper-case letters and digits, diagnosis codes in upper case and of their version's
// shape, procedure codes of five characters and modifiers of two, CLM06 and
// CRC02 Y or N, CR208 of its codes, PER04 of ten digits.
std::vector<std::string> CodeListFaults(const X12Segments &segments);

// Every rule above at once.
std::vector<std::string> FileFaults(const std::string &text);

// An amount element in cents.
int64_t AmountCents(const std::string &element);
// The segments with the given ID, in file order.
X12Segments SegmentsWithID(const X12Segments &segments, const std::string &id);
// The segments of each claim: CLM up to the next CLM, HL or SE.
std::vector<X12Segments> Claims(const X12Segments &segments);
// Element n (1-based) of a segment; empty when it is not there.
std::string Element(const X12Segment &segment, size_t n);
