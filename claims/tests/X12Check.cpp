#include "X12Check.h"

#include <cstdio>
#include <map>
#include <regex>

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
        bool begin = false, end = false, lines = false;
        for (const X12Segment &s : claim) {
            begin |= s[0] == "DTP" && Element(s, 1) == "360";
            end |= s[0] == "DTP" && Element(s, 1) == "361";
            lines |= s[0] == "LX";
        }
        if (begin && end)
            faults.push_back("CLM " + invoice + " has DTP*360 and DTP*361");
        if (Element(claim.front(), 2).empty() || !lines)
            faults.push_back("CLM " + invoice + " without total or lines");
    }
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
