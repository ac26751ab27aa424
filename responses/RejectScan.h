#pragma once
// The reject scan of the clearinghouses' plain-text response reports (".RSP"):
// each report is cut into one section per claim, and every claim with a
// number becomes one row: the number, whether its claim line says REJECTED,
// and the report's message lines for it.
#include <string>
#include <vector>

struct RejectRow {
    std::string claimNumber;
    bool rejected = false;
    std::string message; // lines joined by line feeds
    bool operator==(const RejectRow &) const = default;
};

// Where the rows go (memRejections in the viewer). One row per claim number:
// the scan asks before it appends.
class RejectStore {
public:
    virtual ~RejectStore() = default;
    virtual bool Contains(const std::string &claimNumber) = 0;
    virtual void Append(const RejectRow &row) = 0;
};

// One scan over one or more reports. The claim number and the response-date
// header carry over from one report to the next.
class RejectScan {
public:
    explicit RejectScan(RejectStore &store) : store(store) {}

    // The report's lines as written; fileName (without folder) goes into each row.
    void ScanReport(const std::vector<std::string> &lines, const std::string &fileName);

private:
    void ClaimBoundary(const std::string &u, const std::string &fileName);
    void StoreClaim(const std::string &fileName);
    void MessageLine(const std::string &u);
    void ResponseDate(const std::string &u);

    RejectStore &store;
    bool inClaim = false;
    bool collecting = false;
    bool rejected = false;
    std::string pending; // continuation text after the last message head
    std::vector<std::string> messageLines;
    std::string claimNumber;
    std::string responseDateHeader;
};

// The lines of a report file, split at CR LF, LF or CR.
std::vector<std::string> ReportLines(const std::string &text);

// Scans the listed ".RSP" files (all for index -1, else only the one at that
// position) into the store. Says "Could not find <path>." for a missing file
// and goes on, and "Done." at the end; a file that cannot be read ends the
// scan with an error box.
void ScanRejectReports(const std::vector<std::string> &list, int index, RejectStore &store);
