#include "ClaimEdits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "SegmentWriters.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUpperLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

bool IsValidNPI(const std::string &npi)
{
    if (npi.size() != 10)
        return false;
    for (char c : npi)
        if (!IsDigit(c))
            return false;
    // The card-issuer prefix 80840 adds 24 to the Luhn sum of the first nine digits.
    int sum = 24;
    for (int i = 8; i >= 0; --i) {
        int d = npi[size_t(i)] - '0';
        if ((8 - i) % 2 == 0) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return (10 - sum % 10) % 10 == npi[9] - '0';
}

namespace {

bool InList(const std::string &value, const char *list)
{
    return value.size() >= 1 && value.find(';') == std::string::npos &&
           std::string(list).find(";" + value + ";") != std::string::npos;
}

const char *const UsStates = ";AL;AK;AZ;AR;CA;CO;CT;DE;DC;FL;GA;HI;ID;IL;IN;IA;KS;KY;LA;ME;MD;MA;MI;MN;MS;MO;MT;NE;NV;"
                             "NH;NJ;NM;NY;NC;ND;OH;OK;OR;PA;RI;SC;SD;TN;TX;UT;VT;VA;WA;WV;WI;WY;"
                             "AS;GU;MP;PR;VI;FM;MH;PW;AA;AE;AP;";
const char *const PlacesOfService = ";01;02;03;04;05;06;07;08;09;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;"
                                    "27;31;32;33;34;41;42;49;50;51;52;53;54;55;56;57;58;60;61;62;65;66;71;72;81;99;";
const char *const DrugUnits = ";F2;GR;ME;ML;UN;";
const char *const TransportReasons = ";A;B;C;D;E;";

// The separators of our files and what the basic and extended character sets leave out.
bool FitsTheFile(char c)
{
    return c >= 0x20 && c <= 0x7E && c != '*' && c != '~' && c != ':' && c != '^';
}

} // namespace

bool IsStateCode(const std::string &state)
{
    return InList(state, UsStates) || IsCanadianProvince(state);
}

std::string ZipProblem(const std::string &zip, const std::string &state)
{
    std::string packed;
    for (char c : zip)
        if (c != ' ' && c != '-')
            packed += c;
    if (IsCanadianProvince(state)) {
        const bool shape = packed.size() == 6 && std::isalpha(static_cast<unsigned char>(packed[0])) &&
                           IsDigit(packed[1]) && std::isalpha(static_cast<unsigned char>(packed[2])) &&
                           IsDigit(packed[3]) && std::isalpha(static_cast<unsigned char>(packed[4])) &&
                           IsDigit(packed[5]);
        return shape ? std::string() : "is not a Canadian postal code (A9A 9A9)";
    }
    for (char c : packed)
        if (!IsDigit(c))
            return "is not a ZIP code of digits";
    if (packed.size() != 5 && packed.size() != 9)
        return "is not five digits or nine (ZIP+4)";
    return {};
}

bool IsPlaceOfService(const std::string &code)
{
    return code.size() == 2 && InList(code, PlacesOfService);
}

bool IsDrugUnit(const std::string &code)
{
    return InList(code, DrugUnits);
}

bool IsTransportReason(const std::string &code)
{
    return InList(code, TransportReasons);
}

std::string IdentifierProblem(const std::string &id, size_t minLength, size_t maxLength)
{
    for (size_t i = 0; i < id.size(); ++i)
        if (!FitsTheFile(id[i])) {
            // A letter outside ASCII is quoted whole, not as one of its bytes.
            size_t length = 1;
            while (static_cast<unsigned char>(id[i]) >= 0xC0 && i + length < id.size() &&
                   (static_cast<unsigned char>(id[i + length]) & 0xC0) == 0x80)
                ++length;
            return "holds the character \"" + id.substr(i, length) + "\", which a claim file cannot carry";
        }
    if (id.size() < minLength || id.size() > maxLength)
        return "is " + std::to_string(id.size()) + (id.size() == 1 ? " character" : " characters") +
               " long; it must be " +
               (minLength == maxLength ? std::to_string(minLength)
                                       : std::to_string(minLength) + " to " + std::to_string(maxLength)) +
               " characters";
    return {};
}

std::string TaxIDProblem(const std::string &taxID)
{
    size_t digits = 0;
    for (char c : taxID) {
        if (IsDigit(c))
            ++digits;
        else if (c != '-' && c != ' ')
            return "is not made of digits";
    }
    return digits == 9 ? std::string() : "is not nine digits";
}

std::string PhoneProblem(const std::string &phone)
{
    size_t digits = 0;
    for (char c : phone) {
        if (IsDigit(c))
            ++digits;
        else if (std::string(" -.()").find(c) == std::string::npos)
            return "is not made of digits";
    }
    return digits == 10 ? std::string() : "is not ten digits (area code and number)";
}

bool IsProcedureCode(const std::string &code)
{
    return code.size() == 5 &&
           std::all_of(code.begin(), code.end(), [](char c) { return IsDigit(c) || IsUpperLetter(c); });
}

bool IsDiagnosisCode(const std::string &code, bool icd10)
{
    const auto digitsFrom = [&](size_t from) {
        return std::all_of(code.begin() + std::ptrdiff_t(from), code.end(), IsDigit);
    };
    if (icd10)
        return code.size() >= 3 && code.size() <= 7 && IsUpperLetter(code[0]) && IsDigit(code[1]) &&
               std::all_of(code.begin() + 2, code.end(), [](char c) { return IsDigit(c) || IsUpperLetter(c); });
    if (!code.empty() && code[0] == 'V')
        return code.size() >= 3 && code.size() <= 5 && digitsFrom(1);
    if (!code.empty() && code[0] == 'E')
        return code.size() >= 4 && code.size() <= 5 && digitsFrom(1);
    return code.size() >= 3 && code.size() <= 5 && digitsFrom(0);
}

bool IsPatientCondition(const std::string &code)
{
    return InList(code, ";A;C;D;E;F;G;M;");
}

bool IsNDC11(const std::string &ndc)
{
    return ndc.size() == 11 && std::all_of(ndc.begin(), ndc.end(), IsDigit);
}

std::string NDC11(const std::string &ndc)
{
    if (ndc.size() == 13 && ndc[5] == '-' && ndc[10] == '-') {
        const std::string digits = ndc.substr(0, 5) + ndc.substr(6, 4) + ndc.substr(11, 2);
        if (IsNDC11(digits))
            return digits;
    }
    return ndc;
}

std::string ValueProblem(const std::string &subject, const std::string &value, const std::string &problem)
{
    if (value.find_first_not_of(' ') == std::string::npos)
        return subject + " is empty";
    return subject + " \"" + value + "\" " + problem;
}

bool CleansToNothing(const std::string &text)
{
    return StripSeparators(text).find_first_not_of(' ') == std::string::npos;
}

bool IsTaxonomyCode(const std::string &taxonomy)
{
    if (taxonomy.size() != 10)
        return false;
    for (char c : taxonomy)
        if (!IsDigit(c) && !IsUpperLetter(c) && !(c >= 'a' && c <= 'z'))
            return false;
    return true;
}

bool IsDecimalNumber(const std::string &text)
{
    bool digit = false, point = false;
    for (char c : text) {
        if (IsDigit(c))
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

bool IsAmbulanceCondition(const std::string &code)
{
    static const char *const codes[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "12", "60"};
    for (const char *c : codes)
        if (code == c)
            return true;
    return false;
}

size_t DigitCount(const std::string &number)
{
    return size_t(std::count_if(number.begin(), number.end(), IsDigit));
}

int64_t AmountInCents(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= 9e16)
        return 0;
    // Beyond what four decimals hold in 64 bits there are no cents to round
    // (such an amount has its own error line), as the amount text has none.
    if (std::fabs(amount) >= 1e14)
        return std::llround(amount) * 100;
    // The same steps as the file's amount text: four decimals first, then cents.
    const long long fixed4 = std::llround(std::fabs(amount) * 10000.0);
    const int64_t cents = (fixed4 + 50) / 100;
    return amount < 0 ? -cents : cents;
}

std::string PointerProblem(const std::string &pointers, const std::vector<bool> &codedPositions)
{
    const StringList list = DiagnosisPointers(pointers);
    if (list.empty() || list.front().empty())
        return "has no diagnosis pointer";
    for (const std::string &p : list) {
        if (p.empty())
            continue;
        for (char c : p)
            if (!IsDigit(c))
                return "has the diagnosis pointer \"" + p + "\", which is not a number";
        const size_t position = std::strtoul(p.c_str(), nullptr, 10);
        if (position < 1 || position > codedPositions.size() || !codedPositions[position - 1])
            return "points at diagnosis " + p + ", which the claim does not have";
    }
    return {};
}

std::string SegmentElement(const std::string &segment, size_t n)
{
    const std::string body = segment.substr(0, segment.find('~'));
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        start = body.find('*', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return body.substr(start, body.find('*', start) - start);
}

std::string ClaimErrorLine(const std::string &invoice, const std::string &patient, const std::string &what,
                           const std::string &mend)
{
    const std::string who = patient.find_first_not_of(' ') == std::string::npos ? "" : " (patient " + patient + ")";
    return "Claim " + invoice + who + ": " + what + ". " + mend;
}

std::string GroupErrorLine(const std::string &employee, const std::string &payer, const std::string &what,
                           const std::string &mend)
{
    return "The claims of provider " + employee + " to payer " + payer + ": " + what + ". " + mend;
}
