#pragma once
// The body segments of an 837 professional transaction, one writer per
// segment. Each takes the element values, applies its own cleaning, defaults
// and code checks, and returns the segment closed by EndSegment (so it is
// counted, or empty when nothing is left to write). No value, whatever it
// holds, can add a separator to the file.
#include "X12Output.h"

#include <array>
#include <string>
#include <vector>

struct HICode {
    std::string Qualifier;
    std::string Code;
};

// N402 codes of Canada's provinces and territories, whose postal codes hold letters.
bool IsCanadianProvince(const std::string &state);

std::string SegLX(int number);
// A parent of 0 leaves HL02 empty (the top level).
std::string SegHL(int id, int parent, const std::string &levelCode, const std::string &childCode);
// The taxonomy comes second but is written third: PRV*code*qualifier*taxonomy.
std::string SegPRV(const std::string &providerCode, const std::string &taxonomy, const std::string &qualifier);
std::string SegNM1(const std::string &entityID, const std::string &entityType, const std::string &lastOrOrgName,
                   const std::string &firstName, const std::string &middleName, const std::string &idQualifier,
                   const std::string &id, const std::string &alternateName = "");
std::string SegN3(const std::string &address1, const std::string &address2);
std::string SegN4(const std::string &city, const std::string &state, const std::string &zip,
                  const std::string &country = "");
std::string SegREF(const std::string &qualifier, const std::string &value);
std::string SegPER(const std::string &name, const std::string &qualifier1, const std::string &number1,
                   const std::string &qualifier2 = "", const std::string &number2 = "",
                   const std::string &qualifier3 = "", const std::string &number3 = "");
std::string SegSBR(const std::string &responsibility, const std::string &relationship, const std::string &groupNumber,
                   const std::string &groupName, const std::string &insuranceType, const std::string &filingIndicator);
std::string SegDMG(const std::string &birthDate, const std::string &sex, const std::string &race = "");
std::string SegPAT(const std::string &relationship, const std::string &deathDate, const std::string &weight = "",
                   const std::string &pregnancy = "");
std::string SegCLMProfessional(const std::string &claimID, const std::string &totalCharge,
                               const std::string &facilityCode, const std::string &frequency,
                               const std::string &clm06, const std::string &clm07, const std::string &clm08,
                               const std::string &clm09, const std::string &signatureSource,
                               const std::string &cause1, const std::string &cause2, const std::string &cause3,
                               const std::string &accidentState, const std::string &specialProgram,
                               const std::string &delayReason);
std::string SegCLMInstitutional(const std::string &claimID, const std::string &totalCharge,
                                const std::string &facilityCode, const std::string &frequency,
                                const std::string &clm06, const std::string &clm07, const std::string &clm08,
                                const std::string &clm09, const std::string &signatureSource,
                                const std::string &cause1, const std::string &cause2, const std::string &cause3,
                                const std::string &accidentState, const std::string &specialProgram,
                                const std::string &delayReason);
std::string SegDTP(const std::string &qualifier, const std::string &fromDate, const std::string &toDate,
                   bool range = false);
std::string SegNTE(const std::string &reference, const std::string &text);
// Up to twelve diagnosis positions; an empty code leaves its position empty.
std::string SegHI(const std::vector<HICode> &codes);
std::string SegSV1(const std::string &qualifier, const std::string &code, const std::string &mod1,
                   const std::string &mod2, const std::string &mod3, const std::string &mod4,
                   const std::string &description, double charge, const std::string &unitCode, double units,
                   const std::string &placeOfService, const std::string &typeOfService,
                   const std::string &pointers, const std::string &emergency, const std::string &epsdt = "",
                   const std::string &familyPlanning = "", const std::string &copayStatus = "");
std::string SegLIN(const std::string &ndc);
std::string SegCTP(const std::string &quantity, const std::string &unit);
// CR106: the digits of the miles and their first decimal point.
std::string TransportDistance(const std::string &distance);
std::string SegCR1(const std::string &weight, const std::string &cr103, const std::string &reasonCode,
                   const std::string &distance, const std::string &roundTripText, const std::string &stretcherText,
                   const std::string &cr107 = "", const std::string &cr108 = "");
// CR201 to CR212 in order.
std::string SegCR2(const std::array<std::string, 12> &values);
// Category, indicator and up to five condition codes (CRC01 to CRC07).
std::string SegCRC(const std::array<std::string, 7> &values);
std::string SegOI(const std::string &benefitsAssignment, const std::string &signatureSource,
                  const std::string &releaseOfInfo);

// The SV107 components: one per pointer, at most four. Pointers written
// with separators ("1:10:12", "1,10") keep each number whole; a bare run
// of characters ("123") gives one pointer per character, where a "0" ends
// the "1" before it (10). Empty gives four empty components.
StringList DiagnosisPointers(const std::string &pointers);
