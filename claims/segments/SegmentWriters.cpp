#include "SegmentWriters.h"

#include "Shared.h"

#include <algorithm>

namespace {

// Code lists the writers check values against. A code must match a whole
// entry of a ";" list. Sex alone keeps the program's "occurs within" rule:
// its first letter is written, which is always a valid code.
const char *const FrequencyCodes = ";1;6;7;8;";
const char *const SexCodesWithin = "MFU";
const char *const TransportReasonCodes = ";A;B;C;D;E;";
const char *const SpecialProgramCodes = ";02;03;05;09;";
const char *const DelayReasonCodes = ";1;2;3;4;5;6;7;8;9;10;11;15;";
const char *const CountryCodes = ";MX;IT;";
const char *const CanadianProvinces = ";AB;BC;MB;NB;NL;NS;NT;NU;ON;PE;QC;SK;YT;";

bool OccursWithin(const std::string &value, const char *list)
{
    return !value.empty() && std::string(list).find(value) != std::string::npos;
}

bool InCodeList(const std::string &value, const char *list)
{
    return std::string(list).find(";" + value + ";") != std::string::npos;
}

// The cleaning steps of the catalogue.
std::string Stripped(const std::string &value)
{
    return StripSeparators(value);
}

std::string CleanedTo(const std::string &value, int length)
{
    return CleanElement(value, length, 'L');
}

// Accented letters count as their plain letters, so "MONTRÉAL" keeps its E.
std::string Alnum(const std::string &value)
{
    return AlphaNumOnly(X12Characters(value), false);
}

std::string AlnumBlanks(const std::string &value)
{
    return AlphaNumOnly(X12Characters(value), true);
}

// Counts characters, not the bytes of a UTF-8 letter.
std::string CutTo(const std::string &value, size_t length)
{
    return X12Characters(value).substr(0, length);
}

std::string TrimBlanks(const std::string &value)
{
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Segment(const std::string &id, const std::vector<Element> &elements)
{
    return EndSegment(JoinSegment(id, elements));
}

std::string Segment(const std::string &id, std::initializer_list<Element> elements)
{
    return EndSegment(JoinSegment(id, elements));
}

} // namespace

bool IsCanadianProvince(const std::string &state)
{
    return state.size() == 2 && InCodeList(state, CanadianProvinces);
}

std::string SegLX(int number)
{
    return Segment("LX", {std::to_string(number)});
}

std::string SegHL(int id, int parent, const std::string &levelCode, const std::string &childCode)
{
    return Segment("HL", {std::to_string(id), parent == 0 ? std::string() : std::to_string(parent), levelCode,
                          childCode});
}

std::string SegPRV(const std::string &providerCode, const std::string &taxonomy, const std::string &qualifier)
{
    return Segment("PRV", {providerCode, qualifier, taxonomy});
}

std::string SegNM1(const std::string &entityID, const std::string &entityType, const std::string &lastOrOrgName,
                   const std::string &firstName, const std::string &middleName, const std::string &idQualifier,
                   const std::string &id, const std::string &alternateName)
{
    std::string last = CleanedTo(lastOrOrgName, 35);
    const std::string first = CleanedTo(firstName, 25);
    std::string middle = AlnumBlanks(middleName);
    std::string type = entityType;
    if (type != "1" && type != "2")
        type = first.empty() ? "2" : "1";
    // A referring or supervising doctor known only by a company name.
    const std::string alternate = CleanedTo(alternateName, 35);
    if (first.empty() && last.empty() && !alternate.empty()) {
        last = alternate;
        middle.clear();
    }
    const std::string identifier = UpperCase(Stripped(id));
    if (identifier.empty())
        return Segment("NM1", {entityID, type, last, first, middle});
    return Segment("NM1", {entityID, type, last, first, middle, "", "", idQualifier, identifier});
}

std::string SegN3(const std::string &address1, const std::string &address2)
{
    std::string line1 = CleanedTo(address1, 55);
    const std::string line2 = CleanedTo(address2, 55);
    if (line1.empty() && !line2.empty())
        line1 = "NA";
    return Segment("N3", {line1, line2});
}

std::string SegN4(const std::string &city, const std::string &state, const std::string &zip,
                  const std::string &country)
{
    std::string cityText = AlnumBlanks(city);
    std::string stateText = UpperCase(Alnum(state));
    std::string countryText = Alnum(country);
    if (!InCodeList(countryText, CountryCodes))
        countryText.clear();
    // A Canadian postal code is letters and digits (A9A9A9); reduced to its
    // digits it would be another code. BC with a country is Baja California.
    const bool canadian = countryText.empty() && IsCanadianProvince(stateText);
    std::string zipText = canadian ? CutTo(UpperCase(Alnum(zip)), 6) : CutTo(DigitsOnly(Alnum(zip)), 9);
    if (!canadian && zipText.size() < 9)
        zipText = CutTo(zipText, 5);
    if (cityText.empty() && stateText.empty() && zipText.empty() && countryText.empty())
        return Segment("N4", {});
    if (cityText.empty())
        cityText = "NA";
    if (stateText.empty())
        stateText = "NA";
    if (zipText.empty())
        zipText = "00000";
    return Segment("N4", {CleanedTo(cityText, 30), stateText, zipText, countryText});
}

std::string SegREF(const std::string &qualifier, const std::string &value)
{
    if (Stripped(qualifier).empty())
        return {};
    return EndSegment(UpperCase(JoinSegment("REF", {qualifier, Stripped(value)})));
}

std::string SegPER(const std::string &name, const std::string &qualifier1, const std::string &number1,
                   const std::string &qualifier2, const std::string &number2, const std::string &qualifier3,
                   const std::string &number3)
{
    const std::string first = qualifier1 == "TE" ? Alnum(number1) : Stripped(number1);
    return Segment("PER", {"IC", CleanedTo(name, 60), qualifier1, first, qualifier2, number2, qualifier3, number3});
}

std::string SegSBR(const std::string &responsibility, const std::string &relationship, const std::string &groupNumber,
                   const std::string &groupName, const std::string &insuranceType, const std::string &filingIndicator)
{
    // SBR03 and SBR04 never both hold a value.
    const std::string name = groupNumber.empty() ? CleanedTo(groupName, 60) : std::string();
    // The group number is an identifier: sent as it stands, less the separators.
    return Segment("SBR", {responsibility, relationship, Stripped(groupNumber), name, insuranceType, "", "", "",
                           filingIndicator});
}

std::string SegDMG(const std::string &birthDate, const std::string &sex, const std::string &race)
{
    const std::string sexCode = OccursWithin(sex, SexCodesWithin) ? sex.substr(0, 1) : "U";
    const bool raceKept = race.size() == 1 && race[0] >= '1' && race[0] <= '5';
    return Segment("DMG", {"D8", birthDate, sexCode, "", raceKept ? race : std::string()});
}

std::string SegPAT(const std::string &relationship, const std::string &deathDate, const std::string &weight,
                   const std::string &pregnancy)
{
    const bool dead = !Stripped(deathDate).empty();
    std::vector<Element> elements = {relationship, "", "", "", dead ? "D8" : "", dead ? deathDate : ""};
    if (!weight.empty() && weight != "0") {
        elements.emplace_back("01");
        elements.emplace_back(weight);
        elements.emplace_back(pregnancy);
    }
    return Segment("PAT", elements);
}

namespace {

std::string TotalChargeText(const std::string &totalCharge)
{
    return totalCharge == "000" ? "0" : totalCharge;
}

std::string DelayReasonKept(const std::string &delayReason)
{
    return InCodeList(delayReason, DelayReasonCodes) ? delayReason : std::string();
}

void AddEmptyElements(std::vector<Element> &elements, int count)
{
    for (int i = 0; i < count; ++i)
        elements.emplace_back("");
}

} // namespace

std::string SegCLMProfessional(const std::string &claimID, const std::string &totalCharge,
                               const std::string &facilityCode, const std::string &frequency,
                               const std::string &clm06, const std::string &clm07, const std::string &clm08,
                               const std::string &clm09, const std::string &signatureSource,
                               const std::string &cause1, const std::string &cause2, const std::string &cause3,
                               const std::string &accidentState, const std::string &specialProgram,
                               const std::string &delayReason)
{
    const std::string frequencyCode = InCodeList(frequency, FrequencyCodes) ? frequency : "1";
    const bool autoAccident = cause1 == "AA" || cause2 == "AA";
    std::vector<Element> elements = {
        claimID, TotalChargeText(totalCharge), "", "",
        Element::Composite({facilityCode, "B", frequencyCode}),
        clm06, clm07, clm08, clm09,
        signatureSource == "P" ? "P" : "",
        Stripped(cause1).empty()
            ? Element("")
            : Element::Composite({cause1, cause2, cause3, autoAccident ? accidentState : std::string(), ""}),
        InCodeList(specialProgram, SpecialProgramCodes) ? specialProgram : std::string(),
    };
    AddEmptyElements(elements, 7); // CLM13 to CLM19
    elements.emplace_back(DelayReasonKept(delayReason));
    return Segment("CLM", elements);
}

std::string SegCLMInstitutional(const std::string &claimID, const std::string &totalCharge,
                                const std::string &facilityCode, const std::string &frequency,
                                const std::string &, const std::string &clm07, const std::string &clm08,
                                const std::string &clm09, const std::string &, const std::string &,
                                const std::string &, const std::string &, const std::string &,
                                const std::string &, const std::string &delayReason)
{
    StringList facility = {facilityCode, "A"};
    if (!Stripped(frequency).empty())
        facility.push_back(frequency);
    std::vector<Element> elements = {claimID, TotalChargeText(totalCharge), "", "",
                                     Element::Composite(facility), "", clm07, clm08, clm09};
    AddEmptyElements(elements, 10); // CLM10 to CLM19
    elements.emplace_back(DelayReasonKept(delayReason));
    return Segment("CLM", elements);
}

std::string SegDTP(const std::string &qualifier, const std::string &fromDate, const std::string &toDate, bool range)
{
    if (range || (!toDate.empty() && toDate != fromDate))
        return Segment("DTP", {qualifier, "RD8", Stripped(fromDate) + "-" + Stripped(toDate)});
    return Segment("DTP", {qualifier, "D8", fromDate});
}

std::string SegNTE(const std::string &reference, const std::string &text)
{
    return Segment("NTE", {reference, TrimBlanks(CleanedTo(text, 80))});
}

std::string SegHI(const std::vector<HICode> &codes)
{
    constexpr size_t Positions = 12;
    std::vector<Element> elements;
    for (size_t i = 0; i < Positions; ++i) {
        const HICode given = i < codes.size() ? codes[i] : HICode{};
        // "J45.909" is sent as J45909; the code lists hold upper-case codes only.
        const std::string code = UpperCase(Alnum(given.Code));
        if (i == 0 || !code.empty())
            elements.push_back(Element::Composite({given.Qualifier, code}));
        else if (i < Positions - 1)
            elements.emplace_back("");
    }
    return Segment("HI", elements);
}

StringList DiagnosisPointers(const std::string &pointers)
{
    constexpr size_t MaxPointers = 4;
    const std::string text = TrimBlanks(pointers);
    if (text.empty())
        return StringList(MaxPointers);
    StringList list;
    if (std::all_of(text.begin(), text.end(), IsAlnum)) {
        for (char c : text) {
            // No diagnosis is numbered 0, so a 0 completes the 1 before it.
            if (c == '0' && !list.empty() && list.back() == "1")
                list.back() += c;
            else
                list.emplace_back(1, c);
        }
    } else {
        std::string piece;
        for (char c : text + ' ') {
            if (IsAlnum(c)) {
                piece += c;
            } else if (!piece.empty()) {
                list.push_back(piece);
                piece.clear();
            }
        }
    }
    if (list.empty())
        return StringList(MaxPointers);
    if (list.size() > MaxPointers)
        list.resize(MaxPointers);
    return list;
}

std::string SegSV1(const std::string &qualifier, const std::string &code, const std::string &mod1,
                   const std::string &mod2, const std::string &mod3, const std::string &mod4,
                   const std::string &description, double charge, const std::string &unitCode, double units,
                   const std::string &placeOfService, const std::string &, const std::string &pointers,
                   const std::string &emergency, const std::string &epsdt, const std::string &familyPlanning,
                   const std::string &copayStatus)
{
    StringList procedure;
    if (!Stripped(qualifier).empty())
        procedure.push_back(qualifier);
    // Procedure codes and modifiers are upper case in every code list.
    procedure.push_back(UpperCase(Stripped(code)));
    size_t missing = 0;
    for (const std::string *mod : {&mod1, &mod2, &mod3, &mod4}) {
        const std::string modifier = UpperCase(Alnum(*mod));
        if (modifier.empty())
            ++missing;
        else
            procedure.push_back(modifier);
    }
    // The description always goes in the seventh component, after all four modifier places.
    const std::string descriptionText = Stripped(description);
    if (!descriptionText.empty()) {
        procedure.insert(procedure.end(), missing, std::string());
        procedure.push_back(descriptionText);
    }
    const std::string chargeText = charge == 0 ? "0" : FormatAmount(charge, false);
    std::string unitsText = FormatMagnitude(units, 3);
    if (unitsText.empty())
        unitsText = "0";
    return Segment("SV1", {Element::Composite(procedure), chargeText, unitCode, unitsText, placeOfService, "",
                           Element::Composite(DiagnosisPointers(pointers)), "",
                           emergency == "Y" ? "Y" : "", "", epsdt, familyPlanning, "", "", copayStatus});
}

std::string SegLIN(const std::string &ndc)
{
    const std::string code = Stripped(ndc);
    if (code.empty())
        return {};
    return Segment("LIN", {"", "N4", code});
}

std::string SegCTP(const std::string &quantity, const std::string &unit)
{
    if (Stripped(quantity).empty() && Stripped(unit).empty())
        return {};
    return Segment("CTP", {"", "", "", quantity, unit});
}

std::string TransportDistance(const std::string &distance)
{
    // Miles keep their decimal point: 12.5 is not 125.
    std::string text;
    bool point = false;
    for (char c : CutTo(distance, 15)) {
        if (c >= '0' && c <= '9')
            text += c;
        else if (c == '.' && !point) {
            point = true;
            text += c;
        }
    }
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string SegCR1(const std::string &weight, const std::string &, const std::string &reasonCode,
                   const std::string &distance, const std::string &roundTripText, const std::string &stretcherText,
                   const std::string &, const std::string &)
{
    const std::string weightText = Stripped(CutTo(weight, 10));
    std::string reason = Alnum(CutTo(UpperCase(reasonCode), 1));
    if (!InCodeList(reason, TransportReasonCodes))
        reason.clear();
    const std::string distanceText = TransportDistance(distance);
    const bool hasWeight = !weightText.empty();
    const bool hasDistance = !distanceText.empty();
    return Segment("CR1", {hasWeight ? "LB" : "", weightText, "", reason, hasDistance ? "DH" : "", distanceText,
                           "", "", UpperCase(Stripped(CutTo(roundTripText, 80))),
                           UpperCase(Stripped(CutTo(stretcherText, 80)))});
}

std::string SegCR2(const std::array<std::string, 12> &values)
{
    return Segment("CR2", std::vector<Element>(values.begin(), values.end()));
}

std::string SegCRC(const std::array<std::string, 7> &values)
{
    return Segment("CRC", std::vector<Element>(values.begin(), values.end()));
}

std::string SegOI(const std::string &benefitsAssignment, const std::string &signatureSource,
                  const std::string &releaseOfInfo)
{
    return Segment("OI", {"", "", benefitsAssignment, signatureSource, "", releaseOfInfo});
}
