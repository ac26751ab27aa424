/*
 * Tests RejectScan, which reads response report lines and stores one RejectRow per claim in a
 * RejectStore. Each row holds a claim number, a rejected flag and the joined message text. The
 * tests also cover ScanRejectReports, which picks files from a list and feeds them to the scanner.
 * RowList is an in-memory store whose rows the tests compare with rows worked out by hand, and
 * Scan runs one scanner over several reports in order so that state carried between reports shows
 * up. The file tests use a fresh temporary folder per test and check the texts the scripted
 * prompter records.
 */
#include "AckFixtures.h"
#include "AckReport.h"
#include "RejectScan.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

namespace {

// Keeps rows in append order; Contains is a linear search by claim number.
class RowList : public RejectStore {
public:
    bool Contains(const std::string &claimNumber) override
    {
        for (const RejectRow &row : rows)
            if (row.claimNumber == claimNumber)
                return true;
        return false;
    }
    void Append(const RejectRow &row) override { rows.push_back(row); }

    std::vector<RejectRow> rows;
};

// A space is added before the header text: the test below turns the line RESPONSE DATE: 010224
// into " RESPONSE DATE: 010224 ".
const std::string CareVuHeader = " RESPONSE DATE: 031524  ";
// The header runs to twelve characters past the first "DATE" of the line,
// which here is the run date.
const std::string McsiHeader = "   RUN DATE 031624 R ";

// The rows of carevu.rsp, worked out by hand: each message head on its own
// line, its continuation lines run together on the next, the message codes
// 284 and the report totals left out.
const std::vector<RejectRow> CareVuRows = {
    {"PAT0042", false,
     JoinLines({CareVuHeader, " RESPONSE FILE: carevu.rsp", "I MSG-001 CLAIM ACCEPTED FOR", "PROCESSING BY PAYER", ""})},
    {"PAT0043", true,
     JoinLines({CareVuHeader, " RESPONSE FILE: carevu.rsp", "R MSG-562 BILLING PROVIDER NPI", "MISSING OR INVALID",
             "R MESSAGE: SUBSCRIBER ID INVALID", "", ""})},
};

// mcsi.rsp has no "END OF REPORT": its last claim (INV1003) is not stored.
const std::vector<RejectRow> McsiRows = {
    {"INV1001", true,
     JoinLines({McsiHeader, " RESPONSE FILE: mcsi.rsp", "R MSG 45 PATIENT DATE OF BIRTH", "IS AFTER THE DATEOF SERVICE",
             "I MESSAGE 12 CHECK PAYER ID", "", ""})},
    {"INV1002", false, JoinLines({McsiHeader, " RESPONSE FILE: mcsi.rsp", "I MSG 01 FORWARDED TO PAYER", "", ""})},
};

// One RejectScan serves every report in turn, so a header seen in an earlier report is still set
// for the later ones.
std::vector<RejectRow> Scan(const std::vector<std::pair<const char *, Lines>> &reports)
{
    RowList store;
    RejectScan scan(store);
    for (const auto &[name, lines] : reports)
        scan.ScanReport(lines, name);
    return store.rows;
}

} // namespace

TEST(RejectScan, StoresOneRowPerClaimOfEachReport)
{
    const Lines carevu = ReportLines(ReadFixture("carevu.rsp"));
    const Lines mcsi = ReportLines(ReadFixture("mcsi.rsp"));
    EXPECT_EQ(Scan({{"carevu.rsp", carevu}}), CareVuRows);
    EXPECT_EQ(Scan({{"mcsi.rsp", mcsi}}), McsiRows);

    std::vector<RejectRow> both = McsiRows;
    both.insert(both.end(), CareVuRows.begin(), CareVuRows.end());
    // The claim left open at the end of mcsi.rsp lends nothing to the next report.
    EXPECT_EQ(Scan({{"mcsi.rsp", mcsi}, {"carevu.rsp", carevu}}), both);
}

TEST(RejectScan, SecondScanOfTheSameReportAddsNoRows)
{
    RowList store;
    const Lines carevu = ReportLines(ReadFixture("carevu.rsp"));
    // Two scanners share one store that already holds PAT0042 and PAT0043, so the rescan under
    // another name appends nothing.
    RejectScan(store).ScanReport(carevu, "carevu.rsp");
    RejectScan(store).ScanReport(carevu, "again.rsp");
    EXPECT_EQ(store.rows, CareVuRows);
}

namespace {

struct ClaimLineCase {
    const char *name;
    const char *claimLine;
    const char *claimNumber; // "" when no row is stored
    bool rejected;
};

class ClaimLine : public ::testing::TestWithParam<ClaimLineCase> {};

} // namespace

TEST_P(ClaimLine, GivesTheClaimNumberAndRejectedFlag)
{
    const ClaimLineCase &c = GetParam();
    // END OF REPORT after the claim line closes the claim, so its row is stored.
    const std::vector<RejectRow> rows = Scan({{"A.RSP", {c.claimLine, "END OF REPORT"}}});
    if (std::string(c.claimNumber).empty()) {
        EXPECT_TRUE(rows.empty());
        return;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].claimNumber, c.claimNumber);
    EXPECT_EQ(rows[0].rejected, c.rejected);
}

// In "12-AB 34" the text after the first dash keeps only letters and digits, giving AB34. In
// "ABC.123 ... ACCEPTED" the dot is dropped and ACCEPTED is not reached. The long run keeps the
// fourteen characters 1234567890ABCD. Lower case is raised, and rejected in any case sets the
// flag. No PCN, nothing after it, or only punctuation after it stores no row.
INSTANTIATE_TEST_SUITE_P(
    Lines, ClaimLine,
    ::testing::Values(
        ClaimLineCase{"TextAfterTheFirstDashLettersAndDigitsOnly", "PATIENT DOE PCN:    12-AB 34", "AB34", false},
        ClaimLineCase{"NoDash", "PATIENT DOE PCN:  ABC.123         ACCEPTED", "ABC123", false},
        ClaimLineCase{"FifteenCharactersAtMost", "PATIENT DOE PCN:  1234567890ABCDEFGH", "1234567890ABCD", false},
        ClaimLineCase{"UpperCased", "patient doe pcn:  12-ab34          rejected", "AB34", true},
        ClaimLineCase{"RejectedAnywhereOnTheLine", "REJECTED PATIENT DOE PCN:  777", "777", true},
        ClaimLineCase{"PcnAtTheLineEnd", "PATIENT DOE PCN", "", false},
        ClaimLineCase{"OnlyPunctuationAfterPcn", "PATIENT DOE PCN: - -- ./", "", false},
        ClaimLineCase{"PatientWithoutPcnIsNoClaim", "PATIENT DOE ACCOUNT 12345", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RejectScan, ContinuationLinesRunTogetherAndSkippedLinesDoNotEndThem)
{
    // Heads are trimmed and each becomes its own message line. Continuation lines are trimmed,
    // upper-cased and joined with no separator. The TOTAL, dash-rule and MSG-183 lines between
    // them are dropped without ending the run. Lines after END OF REPORT are ignored.
    const std::vector<RejectRow> rows = Scan({{"A.RSP",
                                               {"PATIENT DOE PCN:  100",
                                                "text before any message head is left out",
                                                "  R MSG 12 FIRST HEAD  ",
                                                "    part one,",
                                                "    TOTAL  CLAIMS: 9",
                                                "    --------------------",
                                                "    R MSG-183 PAYER CODE",
                                                "    part two",
                                                "  I MSG 13 SECOND HEAD",
                                                "END OF REPORT",
                                                "  R MSG 14 AFTER THE END"}}});
    ASSERT_EQ(rows.size(), 1u);
    // The first element is empty because no RESPONSE DATE line was seen.
    EXPECT_EQ(rows[0].message,
              JoinLines({"", " RESPONSE FILE: A.RSP", "R MSG 12 FIRST HEAD", "PART ONE,PART TWO", "I MSG 13 SECOND HEAD", "", ""}));
}

TEST(RejectScan, ClaimWithoutEndIsNotStoredAndHeaderCarriesToTheNextReport)
{
    // Claim 100 has no END OF REPORT and is dropped, yet A.RSP's date header appears in B.RSP's
    // row.
    const std::vector<RejectRow> rows =
        Scan({{"A.RSP", {"RESPONSE DATE: 010224", "PATIENT DOE PCN:  100", "R MSG 1 OPEN"}},
              {"B.RSP", {"PATIENT ROE PCN:  200", "END OF REPORT"}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].claimNumber, "200");
    EXPECT_EQ(rows[0].message, JoinLines({" RESPONSE DATE: 010224 ", " RESPONSE FILE: B.RSP", "", ""}));
}

TEST(RejectScan, ReportLinesSplitAtEveryLineEnd)
{
    // \r\n, \n and \r each end a line; a final line end adds no empty line.
    EXPECT_EQ(ReportLines("A\r\nB\nC\rD"), (Lines{"A", "B", "C", "D"}));
    EXPECT_EQ(ReportLines("A\r\n\r\nB\r\n"), (Lines{"A", "", "B"}));
    EXPECT_TRUE(ReportLines("").empty());
}

namespace {

class RejectFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DIR.RSP is a directory with an .rsp name, so the list has a path that exists but is not
        // a file.
        root = FreshTempFolder("responses-rejects");
        fs::create_directories(root / "DIR.RSP");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Write(const std::string &name, const std::string &text) { return WriteTestFile(root / name, text); }
    std::string Path(const std::string &name) const { return (root / name).string(); }

    fs::path root;
    ScriptedPrompter prompter;
    RowList store;
};

} // namespace

TEST_F(RejectFiles, ScansOnlyListedRspFilesAndSaysWhichAreMissing)
{
    const std::string carevu = Write("carevu.rsp", ReadFixture("carevu.rsp"));
    const std::string mcsi = Write("MCSI.RSP", ReadFixture("mcsi.rsp"));
    const std::string text = Write("carevu.txt", ReadFixture("carevu.rsp"));
    const std::vector<std::string> list = {text, Path("GONE.RSP"), mcsi, Path("DIR.RSP"), carevu};

    // Index -1 scans the whole list in order. The .txt file is passed over silently, while the
    // missing path and the directory each get a Could not find text. MCSI.RSP passes the extension
    // check in upper case. That leaves two mcsi rows, then two carevu rows.
    ScanRejectReports(list, -1, store);
    EXPECT_EQ(prompter.texts(), (Lines{"Could not find " + Path("GONE.RSP") + ".",
                                       "Could not find " + Path("DIR.RSP") + ".", "Done."}));
    ASSERT_EQ(store.rows.size(), 4u);
    EXPECT_EQ(store.rows[0].claimNumber, "INV1001");
    EXPECT_EQ(store.rows[3], CareVuRows[1]);
}

TEST_F(RejectFiles, AnIndexScansOnlyThatPosition)
{
    const std::string carevu = Write("carevu.rsp", ReadFixture("carevu.rsp"));
    const std::string mcsi = Write("mcsi.rsp", ReadFixture("mcsi.rsp"));
    // Index 1 picks the second path, carevu, alone.
    ScanRejectReports({mcsi, carevu}, 1, store);
    EXPECT_EQ(store.rows, CareVuRows);

    // A text file at the position, or no file there at all: nothing, then "Done.".
    store.rows.clear();
    ScanRejectReports({Write("carevu.txt", "x")}, 0, store);
    ScanRejectReports({mcsi}, 2, store);
    EXPECT_TRUE(store.rows.empty());
    // Each of the three calls ends with Done., and neither the .txt entry nor index 2 of a
    // one-path list gets a Could not find text.
    EXPECT_EQ(prompter.texts(), (Lines{"Done.", "Done.", "Done."}));
}
