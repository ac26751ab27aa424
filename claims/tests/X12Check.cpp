#include "X12Check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

X12Segments ParseX12(const std::string &text)
{
    X12Segments segments;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('~', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string body = text.substr(pos, end - pos);
        pos = end + 1;
        if (body.empty())
            continue;
        X12Segment segment;
        size_t start = 0;
        while (true) {
            const size_t star = body.find('*', start);
            segment.push_back(body.substr(start, star == std::string::npos ? std::string::npos : star - start));
            if (star == std::string::npos)
                break;
            start = star + 1;
        }
        segments.push_back(segment);
    }
    return segments;
}

std::string StripDiagnosticLayout(const std::string &text)
{
    static const std::regex numberedEnd("~[0-9]*\r\n");
    return std::regex_replace(text, numberedEnd, "~");
}

std::string UpperCasedForCheck(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Element(const X12Segment &segment, size_t n)
{
    return n < segment.size() ? segment[n] : std::string();
}

X12Segments SegmentsWithID(const X12Segments &segments, const std::string &id)
{
    X12Segments found;
    for (const X12Segment &s : segments)
        if (s[0] == id)
            found.push_back(s);
    return found;
}

std::vector<std::string> EnvelopeFaults(const X12Segments &segments)
{
    std::vector<std::string> faults;
    if (segments.size() < 4 || segments.front()[0] != "ISA" || segments[1][0] != "GS" ||
        segments.back()[0] != "IEA" || segments[segments.size() - 2][0] != "GE")
        return {"not ISA GS ... GE IEA"};
    if (Element(segments.front(), 13) != Element(segments.back(), 2))
        faults.push_back("ISA13 and IEA02 differ");
    int sets = 0;
    size_t setStart = 0;
    bool inSet = false;
    for (size_t i = 2; i + 2 < segments.size(); ++i) {
        const std::string &id = segments[i][0];
        if (id == "ST") {
            if (inSet)
                faults.push_back("ST inside a set");
            inSet = true;
            setStart = i;
            ++sets;
            std::string number = std::to_string(sets);
            number.insert(0, number.size() < 4 ? 4 - number.size() : 0, '0');
            if (Element(segments[i], 2) != number)
                faults.push_back("ST02 " + Element(segments[i], 2) + " for set " + number);
        } else if (id == "SE") {
            if (!inSet)
                faults.push_back("SE outside a set");
            inSet = false;
            const size_t count = i - setStart + 1;
            if (Element(segments[i], 1) != std::to_string(count))
                faults.push_back("SE01 " + Element(segments[i], 1) + " for " + std::to_string(count) + " segments");
            if (Element(segments[i], 2) != Element(segments[setStart], 2))
                faults.push_back("SE02 differs from ST02");
        } else if (!inSet) {
            faults.push_back(id + " outside a set");
        }
    }
    if (inSet)
        faults.push_back("set not closed");
    if (Element(segments[segments.size() - 2], 1) != std::to_string(sets))
        faults.push_back("GE01 is not the number of sets");
    return faults;
}

std::vector<std::string> HierarchyFaults(const X12Segments &segments)
{
    std::vector<std::string> faults;
    std::map<std::string, std::string> levels; // HL ID -> level code, per set
    int expected = 1;
    const X12Segment *openSubscriber = nullptr;
    auto closeSubscriber = [&](bool patientFollows) {
        if (openSubscriber && (Element(*openSubscriber, 4) == "1") != patientFollows)
            faults.push_back("HL " + Element(*openSubscriber, 1) + " has HL04 " + Element(*openSubscriber, 4));
        openSubscriber = nullptr;
    };
    for (const X12Segment &s : segments) {
        if (s[0] == "ST") {
            levels.clear();
            expected = 1;
        } else if (s[0] == "SE") {
            closeSubscriber(false);
        } else if (s[0] == "HL") {
            const std::string id = Element(s, 1), parent = Element(s, 2), level = Element(s, 3);
            if (id != std::to_string(expected))
                faults.push_back("HL " + id + " where " + std::to_string(expected) + " was due");
            ++expected;
            const bool patient = level == "23";
            if (patient && (!openSubscriber || Element(*openSubscriber, 1) != parent))
                faults.push_back("patient HL " + id + " does not follow its subscriber");
            closeSubscriber(patient);
            if (level == "20" && !parent.empty())
                faults.push_back("billing provider HL " + id + " has a parent");
            if (level != "20" && levels.find(parent) == levels.end())
                faults.push_back("HL " + id + " names the unknown parent " + parent);
            levels[id] = level;
            if (level == "22")
                openSubscriber = &s;
        }
    }
    return faults;
}

int64_t AmountCents(const std::string &element)
{
    const size_t point = element.find('.');
    const std::string whole = element.substr(0, point);
    std::string cents = point == std::string::npos ? "" : element.substr(point + 1);
    cents.resize(2, '0');
    return (whole.empty() ? 0 : std::stoll(whole)) * 100 + std::stoll(cents);
}

std::vector<X12Segments> Claims(const X12Segments &segments)
{
    std::vector<X12Segments> claims;
    bool inClaim = false;
    for (const X12Segment &s : segments) {
        if (s[0] == "CLM") {
            claims.push_back({});
            inClaim = true;
        } else if (s[0] == "HL" || s[0] == "SE") {
            inClaim = false;
        }
        if (inClaim)
            claims.back().push_back(s);
    }
    return claims;
}

std::vector<std::string> ClaimTotalFaults(const X12Segments &segments)
{
    std::vector<std::string> faults;
    for (const X12Segments &claim : Claims(segments)) {
        int64_t lines = 0;
        for (const X12Segment &s : claim)
            if (s[0] == "SV1")
                lines += AmountCents(Element(s, 2));
        if (AmountCents(Element(claim.front(), 2)) != lines)
            faults.push_back("CLM " + Element(claim.front(), 1) + " totals " + Element(claim.front(), 2) +
                             ", its lines " + std::to_string(lines) + " cents");
    }
    return faults;
}

namespace {

std::vector<std::string> Components(const std::string &element)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t colon = element.find(':', start);
        parts.push_back(element.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return parts;
        start = colon + 1;
    }
}

bool AllDigits(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The NPI check digit: Luhn over "80840" followed by the first nine digits.
bool NpiCheckDigitHolds(const std::string &npi)
{
    if (npi.size() != 10 || !AllDigits(npi))
        return false;
    const std::string digits = "80840" + npi;
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 1)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

} // namespace

// Per claim: each line's procedure code, amount, units, date and pointers
// into the claim's HI.
std::vector<std::string> ServiceLineFaults(const X12Segments &claim)
{
    std::vector<std::string> faults;
    const std::string invoice = Element(claim.front(), 1);
    if (Components(Element(claim.front(), 5)).front().empty())
        faults.push_back("CLM " + invoice + " without place of service");
    std::vector<bool> coded;
    for (const X12Segment &s : claim)
        if (s[0] == "HI")
            for (size_t i = 1; i < s.size(); ++i)
                coded.push_back(Components(s[i]).size() > 1 && !Components(s[i])[1].empty());
    if (coded.empty() || !coded[0])
        faults.push_back("CLM " + invoice + " without its principal diagnosis");
    bool open = false, dated = false;
    const auto closeLine = [&] {
        if (open && !dated)
            faults.push_back("CLM " + invoice + " has a line without DTP*472");
        open = false;
    };
    for (const X12Segment &s : claim) {
        if (s[0] == "LX") {
            closeLine();
            open = true;
            dated = false;
        }
        dated |= s[0] == "DTP" && Element(s, 1) == "472" && !Element(s, 3).empty();
        if (s[0] != "SV1")
            continue;
        const std::vector<std::string> procedure = Components(Element(s, 1));
        if (procedure.size() < 2 || procedure[1].empty())
            faults.push_back("CLM " + invoice + " has a line without procedure code");
        for (size_t i = 1; i < procedure.size() && i < 6; ++i)
            if (procedure[i] != UpperCasedForCheck(procedure[i]))
                faults.push_back("CLM " + invoice + " has the lower-case code " + procedure[i]);
        if (Element(s, 2).empty() || Element(s, 2)[0] == '-')
            faults.push_back("CLM " + invoice + " has a line amount " + Element(s, 2));
        if (Element(s, 4).empty() || Element(s, 4) == "0")
            faults.push_back("CLM " + invoice + " has a line without units");
        for (const std::string &pointer : Components(Element(s, 7))) {
            const size_t n = AllDigits(pointer) ? std::stoul(pointer) : 0;
            if (n < 1 || n > coded.size() || !coded[n - 1])
                faults.push_back("CLM " + invoice + " has the diagnosis pointer \"" + pointer + "\"");
        }
    }
    closeLine();
    return faults;
}

// Names, IDs, states and NPIs the guide requires, and one BHT03 per set.
std::vector<std::string> RequiredValueFaults(const X12Segments &segments)
{
    std::vector<std::string> faults;
    std::set<std::string> references;
    std::string lastNM1;
    bool patientLevelOpened = false;
    for (const X12Segment &s : segments) {
        const std::string &id = s[0];
        // A patient level starts with its PAT, which names the relationship.
        if (patientLevelOpened && (id != "PAT" || Element(s, 1).empty()))
            faults.push_back("patient level without relationship");
        patientLevelOpened = id == "HL" && Element(s, 3) == "23";
        if (id == "N4" && lastNM1 == "85" && (Element(s, 3).size() != 9 || !AllDigits(Element(s, 3))))
            faults.push_back("billing provider ZIP " + Element(s, 3));
        if (id == "CLM") {
            const std::vector<std::string> causes = Components(Element(s, 11));
            if (causes.front() == "AA" && (causes.size() < 4 || causes[3].size() != 2))
                faults.push_back("CLM " + Element(s, 1) + " auto accident without state");
        }
        if (id == "NM1")
            lastNM1 = Element(s, 1);
        if (id == "BHT" && !references.insert(Element(s, 3)).second)
            faults.push_back("BHT03 " + Element(s, 3) + " repeats");
        if (id == "NM1") {
            const std::string entity = Element(s, 1);
            if ((entity == "41" || entity == "40" || entity == "PR" || entity == "IL") && Element(s, 9).empty())
                faults.push_back("NM1*" + entity + " without NM109");
            if ((entity == "41" || entity == "40" || entity == "PR" || entity == "IL" || entity == "QC" ||
                 entity == "85") && Element(s, 3).empty())
                faults.push_back("NM1*" + entity + " without NM103");
            if (Element(s, 8) == "XX" && !NpiCheckDigitHolds(Element(s, 9)))
                faults.push_back("NM1*" + entity + " with the NPI " + Element(s, 9));
        }
        if (id == "N4" && !Element(s, 2).empty()) {
            const std::string state = Element(s, 2);
            if (state.size() != 2 || state.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
                faults.push_back("N4 with the state " + state);
        }
        if (id == "PRV" && (Element(s, 3).size() != 10 ||
                            Element(s, 3).find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos))
            faults.push_back("PRV with the taxonomy " + Element(s, 3));
    }
    return faults;
}

std::vector<std::string> Strict5010Faults(const std::string &text)
{
    std::vector<std::string> faults;
    for (char c : text)
        if (c < 0x20 || c > 0x7E) {
            faults.push_back("byte " + std::to_string(static_cast<unsigned char>(c)) + " outside the character set");
            break;
        }
    const X12Segments segments = ParseX12(text);
    const X12Segment *billingProvider = nullptr;
    bool billingTaxID = false;
    auto closeBillingProvider = [&] {
        if (billingProvider && !billingTaxID)
            faults.push_back("billing provider " + Element(*billingProvider, 3) + " without REF*EI or REF*SY");
        billingProvider = nullptr;
    };
    for (const X12Segment &s : segments) {
        const std::string &id = s[0];
        if (id == "HL" || id == "SE")
            closeBillingProvider();
        if (id == "NM1" && Element(s, 1) == "85") {
            billingProvider = &s;
            billingTaxID = false;
            if (Element(s, 9).empty())
                faults.push_back("billing provider " + Element(s, 3) + " without NM109");
        }
        if (id == "REF" && billingProvider && (Element(s, 1) == "EI" || Element(s, 1) == "SY"))
            billingTaxID = true;
        if (id == "REF" && Element(s, 1) == "TJ")
            faults.push_back("REF*TJ");
        if (id == "CR2" && !Element(s, 12).empty())
            faults.push_back("CR212");
        if (id == "DMG" && Element(s, 2).empty())
            faults.push_back("DMG without a birth date");
        if (id == "CRC" && Element(s, 1) == "07" && (Element(s, 2).empty() || Element(s, 3).empty()))
            faults.push_back("CRC*07 without indicator or condition");
    }
    for (const X12Segments &claim : Claims(segments)) {
        const std::string invoice = Element(claim.front(), 1);
        bool begin = false, end = false;
        int lines = 0;
        for (const X12Segment &s : claim) {
            begin |= s[0] == "DTP" && Element(s, 1) == "360";
            end |= s[0] == "DTP" && Element(s, 1) == "361";
            lines += s[0] == "LX";
        }
        if (begin && end)
            faults.push_back("CLM " + invoice + " has DTP*360 and DTP*361");
        if (Element(claim.front(), 2).empty() || lines == 0)
            faults.push_back("CLM " + invoice + " without total or lines");
        if (lines > 50)
            faults.push_back("CLM " + invoice + " has " + std::to_string(lines) + " lines");
        const std::vector<std::string> lineFaults = ServiceLineFaults(claim);
        faults.insert(faults.end(), lineFaults.begin(), lineFaults.end());
    }
    for (const std::vector<std::string> &more : {RequiredValueFaults(segments), CodeListFaults(segments)})
        faults.insert(faults.end(), more.begin(), more.end());
    return faults;
}

std::vector<std::string> FileFaults(const std::string &text)
{
    const X12Segments segments = ParseX12(text);
    std::vector<std::string> faults;
    for (const std::vector<std::string> &found : {EnvelopeFaults(segments), HierarchyFaults(segments),
                                                  ClaimTotalFaults(segments), Strict5010Faults(text)})
        faults.insert(faults.end(), found.begin(), found.end());
    return faults;
}

namespace {

bool InCodes(const std::string &value, const std::set<std::string> &codes)
{
    return codes.count(value) > 0;
}

const std::set<std::string> &UsStates()
{
    static const std::set<std::string> codes = {
        "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS", "KY",
        "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH",
        "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "AS", "GU", "MP",
        "PR", "VI", "FM", "MH", "PW", "AA", "AE", "AP"};
    return codes;
}

const std::set<std::string> &Provinces()
{
    static const std::set<std::string> codes = {"AB", "BC", "MB", "NB", "NL", "NS", "NT",
                                                "NU", "ON", "PE", "QC", "SK", "YT"};
    return codes;
}

// The CMS place-of-service codes.
const std::set<std::string> &PlacesOfService()
{
    static const std::set<std::string> codes = [] {
        std::set<std::string> all;
        for (int n : {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                      25, 26, 27, 31, 32, 33, 34, 41, 42, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 60, 61, 62, 65, 66,
                      71, 72, 81, 99}) {
            char code[3];
            std::snprintf(code, sizeof code, "%02d", n);
            all.insert(code);
        }
        return all;
    }();
    return codes;
}

bool IsCalendarDate(const std::string &d)
{
    if (d.size() != 8 || !AllDigits(d))
        return false;
    const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(4, 2)), day = std::stoi(d.substr(6, 2));
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // No claim file takes a date before 1800 (a year typed "0024").
    if (y < 1800 || m < 1 || m > 12 || day < 1 || day > days[m - 1])
        return false;
    return m != 2 || day < 29 || (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
}

bool IsPostalCode(const std::string &zip)
{
    return zip.size() == 6 && std::isalpha(static_cast<unsigned char>(zip[0])) && std::isdigit(static_cast<unsigned char>(zip[1])) &&
           std::isalpha(static_cast<unsigned char>(zip[2])) && std::isdigit(static_cast<unsigned char>(zip[3])) &&
           std::isalpha(static_cast<unsigned char>(zip[4])) && std::isdigit(static_cast<unsigned char>(zip[5]));
}

} // namespace

std::vector<std::string> CodeListFaults(const X12Segments &segments)
{
    std::vector<std::string> faults;
    std::string fileDate, entity, subscriberChild;
    // The NM1s whose loop requires N3 and N4 right after the name.
    const std::set<std::string> addressed = {"85", "QC", "77", "PW", "45"};
    const std::set<std::string> named = {"41", "40", "85", "PR", "IL", "QC", "82", "77", "DN", "DQ"};
    std::string expectAddressFor;
    size_t expectAt = 0;
    const X12Segment *clm = nullptr;
    bool accidentDate = false;
    std::string admitted, discharged, birthDate;
    const auto closeClaim = [&] {
        const std::string cause = clm ? Components(Element(*clm, 11)).front() : "";
        if (clm && cause == "AA" && !accidentDate)
            faults.push_back("CLM " + Element(*clm, 1) + " has CLM11 AA without DTP*439");
        // The accident date goes only with an accident named in CLM11.
        if (clm && accidentDate && cause != "AA" && cause != "EM" && cause != "OA")
            faults.push_back("CLM " + Element(*clm, 1) + " has DTP*439 without an accident in CLM11");
        if (clm && !admitted.empty() && !discharged.empty() && discharged < admitted)
            faults.push_back("CLM " + Element(*clm, 1) + " discharged before admitted");
        clm = nullptr;
        accidentDate = false;
        admitted.clear();
        discharged.clear();
    };
    // Dates of what has already happened: none lies after the file's date.
    const std::set<std::string> pastEvents = {"472", "439", "454", "304", "453", "484", "455", "471", "297", "435"};
    for (size_t i = 0; i < segments.size(); ++i) {
        const X12Segment &s = segments[i];
        const std::string &id = s[0];
        if (!expectAddressFor.empty() && i == expectAt) {
            if (id != "N3" || i + 1 >= segments.size() || segments[i + 1][0] != "N4")
                faults.push_back("NM1*" + expectAddressFor + " without N3 and N4");
            expectAddressFor.clear();
        }
        if (id == "HL" || id == "SE")
            closeClaim();
        if (id == "BHT")
            fileDate = Element(s, 4);
        if (id == "HL" && Element(s, 3) == "22")
            subscriberChild = Element(s, 4);
        if (id == "HL")
            birthDate.clear();
        if (id == "CLM") {
            closeClaim();
            clm = &s;
            const std::string pos = Components(Element(s, 5)).front();
            if (!pos.empty() && !InCodes(pos, PlacesOfService()))
                faults.push_back("CLM " + Element(s, 1) + " with the place of service " + pos);
            const std::vector<std::string> causes = Components(Element(s, 11));
            if (causes.front() == "AA" && causes.size() > 3 && !InCodes(causes[3], UsStates()) &&
                !InCodes(causes[3], Provinces()))
                faults.push_back("CLM " + Element(s, 1) + " with the accident state " + causes[3]);
        }
        if (id == "NM1") {
            entity = Element(s, 1);
            // The subscriber's address is required when the subscriber is the patient.
            if (addressed.count(entity) || (entity == "IL" && subscriberChild == "0")) {
                expectAddressFor = entity;
                expectAt = i + 1;
            }
            if (named.count(entity) && Element(s, 3).empty())
                faults.push_back("NM1*" + entity + " without NM103");
            if ((entity == "IL" || entity == "PR" || entity == "40" || entity == "41") && Element(s, 9).size() == 1)
                faults.push_back("NM1*" + entity + " with the one-character ID " + Element(s, 9));
        }
        if (id == "N4") {
            const std::string city = Element(s, 1), state = Element(s, 2), zip = Element(s, 3);
            if (city.empty() || city == "NA")
                faults.push_back("N4 with the city \"" + city + "\"");
            if (InCodes(state, Provinces())) {
                if (!IsPostalCode(zip))
                    faults.push_back("N4 in " + state + " with the postal code " + zip);
            } else if (!InCodes(state, UsStates())) {
                faults.push_back("N4 with the state \"" + state + "\"");
            } else if ((zip.size() != 5 && zip.size() != 9) || !AllDigits(zip) || zip == "00000") {
                faults.push_back("N4 with the ZIP \"" + zip + "\"");
            }
        }
        if (id == "SV1" && !Element(s, 5).empty() && !InCodes(Element(s, 5), PlacesOfService()))
            faults.push_back("SV1 with the place of service " + Element(s, 5));
        if (id == "PER" && Element(s, 3) == "TE" && (Element(s, 4).size() != 10 || !AllDigits(Element(s, 4))))
            faults.push_back("PER with the phone \"" + Element(s, 4) + "\"");
        if (id == "CLM" && Element(s, 6) != "Y" && Element(s, 6) != "N")
            faults.push_back("CLM " + Element(s, 1) + " with CLM06 \"" + Element(s, 6) + "\"");
        if (id == "CRC" && Element(s, 1) == "07" && Element(s, 2) != "Y" && Element(s, 2) != "N")
            faults.push_back("CRC*07 with the indicator " + Element(s, 2));
        if (id == "CR2" && !InCodes(Element(s, 8), {"A", "C", "D", "E", "F", "G", "M"}))
            faults.push_back("CR2 with the patient condition " + Element(s, 8));
        if (id == "SV1") {
            const std::vector<std::string> procedure = Components(Element(s, 1));
            if (procedure.size() > 1 && procedure[1].size() != 5)
                faults.push_back("SV1 with the procedure code " + procedure[1]);
            for (size_t m = 2; m < procedure.size() && m < 6; ++m)
                if (!procedure[m].empty() && procedure[m].size() != 2)
                    faults.push_back("SV1 with the modifier " + procedure[m]);
        }
        if (id == "HI")
            for (size_t e = 1; e < s.size(); ++e) {
                const std::vector<std::string> code = Components(s[e]);
                if (code.size() < 2 || code[1].empty())
                    continue;
                const std::string &c = code[1];
                const bool icd10 = code[0] == "ABK" || code[0] == "ABF";
                const bool shaped =
                    icd10 ? c.size() >= 3 && c.size() <= 7 && std::isupper(static_cast<unsigned char>(c[0])) &&
                                std::isdigit(static_cast<unsigned char>(c[1]))
                          : c.size() >= 3 && c.size() <= 5 && (AllDigits(c) || ((c[0] == 'V' || c[0] == 'E') &&
                                                                                AllDigits(c.substr(1))));
                if (!shaped)
                    faults.push_back("HI with the code " + s[e]);
            }
        if (id == "CTP" && !InCodes(Element(s, 5), {"F2", "GR", "ME", "ML", "UN"}))
            faults.push_back("CTP with the unit " + Element(s, 5));
        if (id == "LIN" && (Element(s, 3).size() != 11 || !AllDigits(Element(s, 3))))
            faults.push_back("LIN with the NDC " + Element(s, 3));
        if (id == "CR1" && (!InCodes(Element(s, 4), {"A", "B", "C", "D", "E"}) || Element(s, 5) != "DH" ||
                            Element(s, 6).empty()))
            faults.push_back("CR1 without its transport reason or distance");
        if (id == "REF" && (Element(s, 1) == "EI" || Element(s, 1) == "SY") &&
            (Element(s, 2).size() != 9 || !AllDigits(Element(s, 2))))
            faults.push_back("REF*" + Element(s, 1) + " with " + Element(s, 2));
        if (id == "HI")
            for (size_t e = 1; e < s.size(); ++e)
                if (s[e] != UpperCasedForCheck(s[e]))
                    faults.push_back("HI with the lower-case code " + s[e]);
        if (id == "DMG" && !Element(s, 2).empty() && !IsCalendarDate(Element(s, 2)))
            faults.push_back("DMG with the date " + Element(s, 2));
        // The last DMG before a claim is its patient's.
        if (id == "DMG")
            birthDate = Element(s, 2);
        if (id == "PAT" && Element(s, 5) == "D8" && (!IsCalendarDate(Element(s, 6)) || Element(s, 6) > fileDate))
            faults.push_back("PAT with the date of death " + Element(s, 6));
        if (id == "NTE" && Element(s, 2).empty())
            faults.push_back("NTE without its text");
        // R elements count digits: SV104 and CTP04 take 15, SV102 and CLM02 18.
        const auto tooLong = [&](size_t element, size_t digits) {
            const std::string &value = Element(s, element);
            if (size_t(std::count_if(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) > digits)
                faults.push_back(id + " with the number " + value);
        };
        if (id == "SV1") {
            tooLong(2, 18);
            tooLong(4, 15);
        }
        if (id == "CLM")
            tooLong(2, 18);
        if (id == "CTP")
            tooLong(4, 15);
        if (id == "DTP") {
            const std::string qualifier = Element(s, 1), format = Element(s, 2), value = Element(s, 3);
            std::string from = value, to = value;
            if (format == "RD8") {
                const size_t dash = value.find('-');
                from = value.substr(0, dash);
                to = dash == std::string::npos ? "" : value.substr(dash + 1);
            }
            if (!IsCalendarDate(from) || !IsCalendarDate(to))
                faults.push_back("DTP*" + qualifier + " with " + value);
            else if (to < from)
                faults.push_back("DTP*" + qualifier + " ending before it starts: " + value);
            else if (pastEvents.count(qualifier) && to > fileDate)
                faults.push_back("DTP*" + qualifier + " after the file's date: " + value);
            else if (qualifier == "472" && !birthDate.empty() && from < birthDate)
                faults.push_back("DTP*472 before the patient's birth date: " + value);
            accidentDate |= qualifier == "439";
            if (qualifier == "435")
                admitted = from;
            if (qualifier == "096")
                discharged = from;
        }
    }
    closeClaim();
    return faults;
}
