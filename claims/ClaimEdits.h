#pragma once
// The edits a clearinghouse's front end makes on every claim, done here
// first: each finds one value a transaction set would be rejected for, and
// the error lines name the claim, what is wrong and where to mend it.
#include <cstdint>
#include <string>
#include <vector>

// Loop 2400 repeats at most 50 times per claim; a set holds at most 5,000 claims.
constexpr int32_t MaxServiceLines = 50;
constexpr int32_t MaxClaimsPerSet = 5000;

// Ten digits whose last is the Luhn check digit over "80840" and the first nine.
bool IsValidNPI(const std::string &npi);
// Two letters, as the N4 writer leaves the state (upper-cased, letters and digits only).
bool IsStateCode(const std::string &state);
// A taxonomy code: ten letters and digits.
bool IsTaxonomyCode(const std::string &taxonomy);
// A plain decimal number (digits with at most one point), as CR102 wants it.
bool IsDecimalNumber(const std::string &text);
// An ambulance certification condition code (CRC03 to CRC07).
bool IsAmbulanceCondition(const std::string &code);

// An amount as the file writes it: rounded once to cents, halves away from zero.
int64_t AmountInCents(double amount);

// The problems of a line's diagnosis pointers (SV107), given which HI
// positions (1 to 12) hold a code; empty when every pointer is sound.
std::string PointerProblem(const std::string &pointers, const std::vector<bool> &codedPositions);

// Element n (1-based) of a finished segment; empty when it is not there.
std::string SegmentElement(const std::string &segment, size_t n);

// "Claim 1001 (patient WALKEG0): <what>. <mend>"
std::string ClaimErrorLine(const std::string &invoice, const std::string &patient, const std::string &what,
                           const std::string &mend);
// For what the set's header takes from a provider and payer.
std::string GroupErrorLine(const std::string &employee, const std::string &payer, const std::string &what,
                           const std::string &mend);
