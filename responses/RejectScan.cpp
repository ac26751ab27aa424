#include "RejectScan.h"

#include "AckReport.h"
#include "Prompter.h"
#include "ResponseFiles.h"
#include "Shared.h"
#include "TextHelpers.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Report header counts and identifiers, and message codes that say nothing
// about one claim; they never reach a row and do not end collecting.
constexpr const char *NotMessageTexts[] = {
    "SUBMITTER    ID:", "FILE ID:",  "PROVIDER     ID:", "BATCH ID:", "TOTAL  CLAIMS:", "CLAIM REJECTS:",
    "R MSG-284",        "R MSG-283", "R MSG-184",        "R MSG-183", "R MSG-101",
};

constexpr const char *MessageHeads[] = {"R MSG", "R MESSAGE", "I MSG", "I MESSAGE"};

constexpr const char *DashedRule = "-----------------";

bool Contains(const std::string &u, const char *text)
{
    return u.find(text) != std::string::npos;
}

template <size_t N>
bool ContainsAny(const std::string &u, const char *const (&texts)[N])
{
    for (const char *text : texts)
        if (Contains(u, text))
            return true;
    return false;
}

// Blanks and control characters count as white space at either end.
bool IsSpace(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimLeft(const std::string &s)
{
    size_t from = 0;
    while (from < s.size() && IsSpace(s[from]))
        ++from;
    return s.substr(from);
}

std::string Trim(const std::string &s)
{
    std::string t = TrimLeft(s);
    while (!t.empty() && IsSpace(t.back()))
        t.pop_back();
    return t;
}

bool ReadWholeFile(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A claim number is 15 characters of the claim line that begin five after "PCN".
constexpr size_t ClaimNumberOffset = 5;
constexpr size_t ClaimNumberWidth = 15;

} // namespace

void RejectScan::ScanReport(const std::vector<std::string> &lines, const std::string &fileName)
{
    inClaim = collecting = rejected = false;
    pending.clear();
    // A claim left open at the end of the last report must not lend its
    // messages to the first claim of this one.
    messageLines.clear();
    for (const std::string &line : lines) {
        const std::string u = UpperCase(line);
        if ((Contains(u, "PATIENT") && Contains(u, "PCN")) || Contains(u, "END OF REPORT"))
            ClaimBoundary(u, fileName);
        MessageLine(u);
        ResponseDate(u);
    }
}

// A claim line or the end of the report closes the claim before it.
void RejectScan::ClaimBoundary(const std::string &u, const std::string &fileName)
{
    if (inClaim)
        StoreClaim(fileName);
    collecting = false;
    inClaim = true;
    const bool claimLine = Contains(u, "PATIENT") && Contains(u, "PCN");
    rejected = claimLine && Contains(u, "REJECTED");
    if (claimLine) {
        const size_t start = std::min(u.find("PCN") + ClaimNumberOffset, u.size());
        claimNumber = u.substr(start, ClaimNumberWidth);
    }
    const size_t dash = claimNumber.find('-');
    if (dash != std::string::npos)
        claimNumber.erase(0, dash + 1);
    claimNumber = AlphaNumOnly(claimNumber, false);
}

void RejectScan::StoreClaim(const std::string &fileName)
{
    if (!claimNumber.empty() && !store.Contains(claimNumber)) {
        std::vector<std::string> lines;
        lines.reserve(messageLines.size() + 4);
        lines.push_back(responseDateHeader);
        lines.push_back(" RESPONSE FILE: " + fileName);
        lines.insert(lines.end(), messageLines.begin(), messageLines.end());
        lines.push_back(pending);
        lines.push_back("");
        store.Append({claimNumber, rejected, JoinLines(lines)});
    }
    pending.clear();
    messageLines.clear();
}

// Each message head gets its own line; the lines that continue it are run
// together into the one line that follows it.
void RejectScan::MessageLine(const std::string &u)
{
    if (ContainsAny(u, NotMessageTexts) || !inClaim || Contains(u, DashedRule))
        return;
    const bool head = ContainsAny(u, MessageHeads);
    if (!collecting && !head)
        return;
    if (head) {
        if (collecting) {
            messageLines.push_back(pending);
            pending.clear();
        }
        messageLines.push_back(Trim(u));
    } else {
        pending += TrimLeft(u);
    }
    collecting = true;
}

void RejectScan::ResponseDate(const std::string &u)
{
    if (!Contains(u, "RESPONSE DATE: "))
        return;
    // Up to twelve characters from the first "DATE", and one more.
    const size_t date = u.find("DATE");
    responseDateHeader = " " + u.substr(0, date + 13) + " ";
}

std::vector<std::string> ReportLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

void ScanRejectReports(const std::vector<std::string> &list, int index, RejectStore &store)
{
    RejectScan scan(store);
    for (size_t i = 0; i < list.size(); ++i) {
        if (index != -1 && static_cast<size_t>(index) != i)
            continue;
        const std::string &path = list[i];
        if (GetExtension3(path) != "RSP")
            continue;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            Prompter().info("Could not find " + path + ".");
            continue;
        }
        std::string text;
        if (!ReadWholeFile(path, text)) {
            Prompter().error("Cannot open file \"" + path + "\".");
            return;
        }
        scan.ScanReport(ReportLines(text), FileNameOnly(path));
    }
    Prompter().info("Done.");
}
