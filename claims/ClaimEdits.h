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
// A state, territory or military post office of the US, or a Canadian
// province, as N402 takes it (two upper-case letters).
bool IsStateCode(const std::string &state);
// What is wrong with a ZIP for the given state ("" when sound): a US ZIP is
// five digits or nine (ZIP+4, a hyphen allowed), a Canadian one A9A 9A9.
std::string ZipProblem(const std::string &zip, const std::string &state);
// A place of service of the CMS list: two digits.
bool IsPlaceOfService(const std::string &code);
// A drug quantity's unit (CTP05-1): F2, GR, ME, ML or UN.
bool IsDrugUnit(const std::string &code);
// An ambulance transport reason (CR104): A to E.
bool IsTransportReason(const std::string &code);
// What keeps an identifier from going into the file as it stands ("" when
// nothing): a separator or a character outside the file's character set,
// or a length outside minLength..maxLength. An identifier is never changed
// to fit; such a value is an error line.
std::string IdentifierProblem(const std::string &id, size_t minLength, size_t maxLength);
// A tax ID (EIN or SSN): nine digits, hyphens and blanks between them allowed.
std::string TaxIDProblem(const std::string &taxID);
// A telephone number as PER04 takes it: ten digits (area code and number),
// blanks, hyphens, points and brackets between them allowed.
std::string PhoneProblem(const std::string &phone);
// A procedure code (HCPCS or CPT): five letters and digits.
bool IsProcedureCode(const std::string &code);
// The shape of a diagnosis code as HI takes it, the point left out: ICD-10 a
// letter, a digit and one to five letters or digits; ICD-9 three to five
// digits, a V and two to four digits, or an E and three to four digits.
bool IsDiagnosisCode(const std::string &code, bool icd10);
// A chiropractic patient condition (CR208): A, C, D, E, F, G or M.
bool IsPatientCondition(const std::string &code);
// An NDC in 5-4-2 form: eleven digits.
bool IsNDC11(const std::string &ndc);
// The eleven digits of an NDC written with hyphens in the 5-4-2 places
// ("55150-0123-01"); any other text as it stands.
std::string NDC11(const std::string &ndc);
// An error line's finding on a value: 'the state "XX" is not ...', or
// 'the state is empty' when there is no value to quote.
std::string ValueProblem(const std::string &subject, const std::string &value, const std::string &problem);
// True when nothing but blanks is left of a text once the file's cleaning
// has removed separators and characters it cannot carry ("***", "  ").
bool CleansToNothing(const std::string &text);
// A taxonomy code: ten letters and digits.
bool IsTaxonomyCode(const std::string &taxonomy);
// A plain decimal number (digits with at most one point), as CR102 wants it.
bool IsDecimalNumber(const std::string &text);
// An ambulance certification condition code (CRC03 to CRC07).
bool IsAmbulanceCondition(const std::string &code);

// The most digits an amount or quantity may have: a double holds fifteen
// exactly, and the elements take no more than fifteen (SV104, CTP04) or eighteen.
constexpr size_t MaxNumberDigits = 15;
// A line amount from here on has more digits than fifteen with its cents.
constexpr double MaxLineAmount = 1e13;
// The digits of a number's text ("1234.5" has 5).
size_t DigitCount(const std::string &number);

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
