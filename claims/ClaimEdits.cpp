#include "ClaimEdits.h"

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

bool IsStateCode(const std::string &state)
{
    return state.size() == 2 && IsUpperLetter(state[0]) && IsUpperLetter(state[1]);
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

int64_t AmountInCents(double amount)
{
    if (!std::isfinite(amount))
        return 0;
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
    return "Claim " + invoice + " (patient " + patient + "): " + what + ". " + mend;
}

std::string GroupErrorLine(const std::string &employee, const std::string &payer, const std::string &what,
                           const std::string &mend)
{
    return "The claims of provider " + employee + " to payer " + payer + ": " + what + ". " + mend;
}
