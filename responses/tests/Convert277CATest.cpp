#include "AckFixtures.h"
#include "Convert277CA.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

const std::string Dashes87(87, '-');

// The report of golden.277, worked out by hand: the receiver's status in the
// header of its first provider, the provider's own status under it, each
// claim block with the next patient or the SE.
const Lines Golden277Report = {
    "",
    "\t\t277CA Health Care Claim Acknowledgement",
    "",
    " Date Time:\t03-16-24 : 09:05\t\tInterchange: 000000777\tBilled Amount: 270",
    " Sender:\tCLEARHOUSE INC, (CH0001)\t\t   Receiver: \tSPRINGFIELD CHIROPRACTIC, (SUBMIT12345)",
    " Batch ID:\t240315142200\t\t\t\t837 Batch ID: 240315142200",
    "   Receiver Status: Accepted\t\tBilled Amount: 270",
    "Status Category: A1",
    "Status Code: 19\tEntity: PR",
    "   Accepted Quantity: 2",
    "   Accepted Amount: 270",
    Dashes87,
    " Provider:  SPRINGFIELD CHIROPRACTIC (1234567893)\t\t",
    "   Provider Status: Accepted",
    "Status Category: A1",
    "Status Code: 19\tEntity: PR",
    "   Accepted Quantity: 1",
    "   Rejected Quantity: 1",
    "   Accepted Amount: 150",
    "   Rejected Amount: 120.50",
    Dashes87,
    "  Patient:\tDOE, JANE\t\tMemberID:\tW123456789\tAccount: PAT0042",
    "   Claim:\tCLM0042\t\tDOS: 03-01-2024\t\t\t\tStatus: Accepted",
    "   Billed Amount: 150",
    "   Payer Claim Number: 2024076ABC123",
    "Status Category: A2",
    "Status Code: 20\tEntity: PR",
    Dashes87,
    "  Patient:\tROE, RICHARD\t\tMemberID:\tW987654321\tAccount: PAT0043",
    "   Claim:\tCLM0043\t\tDOS: 20240301-20240305\t\t\t\tStatus: Rejected",
    "   Billed Amount: 120.50",
    "Status Category: A7",
    "Status Code: 562\tEntity: 85",
    "STC12 Message: NPI MISSING OR INVALID",
};

// The report of providers.277: one payer's interchange, two transactions.
// The first holds two billing providers: the first one's last claim (A7,
// rejected though the payer sent WQ) is written when the second provider
// begins; the second provider is rejected as a whole at its own level. The
// first provider sent no status and so shows no amount. The second
// transaction leaves out the payer's and receiver's IDs: none is shown.
const Lines ProvidersReport = {
    "",
    "\t\t277CA Health Care Claim Acknowledgement",
    "",
    " Date Time:\t03-20-24 : 10:15\t\tInterchange: 000000812\tBilled Amount: ",
    " Sender:\tACME HEALTH PLAN, (60054)\t\t   Receiver: \tSPRINGFIELD CHIROPRACTIC, (SUBMIT12345)",
    " Batch ID:\t240319101500\t\t\t\t837 Batch ID: 240319101500",
    "   Receiver Status: Accepted\t\tBilled Amount: 475",
    "Status Category: A1",
    "Status Code: 19\tEntity: PR",
    "   Accepted Quantity: 2",
    "   Rejected Quantity: 1",
    "   Accepted Amount: 375",
    "   Rejected Amount: 100",
    Dashes87,
    " Provider:  SPRINGFIELD CHIROPRACTIC (1234567893)\t\t",
    Dashes87,
    "  Patient:\tDOE, JANE\t\tMemberID:\tW123456789\tAccount: PAT0042",
    "   Claim:\tCLM0042\t\tDOS: 03-11-2024\t\t\t\tStatus: Accepted",
    "   Billed Amount: 250",
    "   Payer Claim Number: 2024080XYZ001",
    "Status Category: A2",
    "Status Code: 20\tEntity: PR",
    Dashes87,
    "  Patient:\tROE, RICHARD\t\tMemberID:\tW987654321\tAccount: PAT0043",
    "   Claim:\tCLM0043\t\tDOS: 03-12-2024\t\t\t\tStatus: Rejected",
    "   Billed Amount: 125",
    "Status Category: A7",
    "Status Code: 164\tEntity: IL",
    "STC12 Message: SUBSCRIBER ID INVALID",
    " Date Time:\t03-20-24 : 10:15\t\tInterchange: 000000812\tBilled Amount: 100",
    " Sender:\tACME HEALTH PLAN, (60054)\t\t   Receiver: \tSPRINGFIELD CHIROPRACTIC, (SUBMIT12345)",
    " Batch ID:\t240319101500\t\t\t\t837 Batch ID: 240319101500",
    Dashes87,
    " Provider:  LAKESIDE PHYSICAL MEDICINE (1987654320)\t\t",
    "   Provider Status: Rejected",
    "Status Category: A3",
    "Status Code: 85\tEntity: 85",
    "STC12 Message: BILLING PROVIDER NOT ENROLLED",
    "   Rejected Quantity: 1",
    "   Rejected Amount: 100",
    " Date Time:\t03-20-24 : 10:15\t\tInterchange: 000000812\tBilled Amount: ",
    " Sender:\tACME HEALTH PLAN()\t\t   Receiver: \tSPRINGFIELD CHIROPRACTIC()",
    " Batch ID:\t240319101501\t\t\t\t837 Batch ID: 240319101501",
    "   Receiver Status: Accepted\t\tBilled Amount: 80",
    "Status Category: A1",
    "Status Code: 19\tEntity: PR",
    "   Accepted Quantity: 1",
    "   Accepted Amount: 80",
    Dashes87,
    " Provider:  SPRINGFIELD CHIROPRACTIC (1234567893)\t\t",
    Dashes87,
    "  Patient:\tPOE, EDGAR\t\tMemberID:\tW555000111\tAccount: PAT0050",
    "   Claim:\tCLM0050\t\tDOS: 20240313-20240314\t\t\t\tStatus: Accepted",
    "   Billed Amount: 80",
    "Status Category: A2",
    "Status Code: 20\tEntity: PR",
};

// Red at the rejected claim's status line and at the rejected provider's.
const std::vector<ColourSet> ProvidersColours = {{24, ReportColour::Red}, {34, ReportColour::Red}};

// The report of statuses.277: a batch rejected by the receiver with no
// provider under it; then, under one provider, a claim rejected with a
// rejected line of its own, a claim whose only status has no amount and that
// sent no claim number or date, a claim with two statuses (the first with a
// further STC10 status), and a second claim of the same patient, accepted,
// with one rejected and one accepted line.
const Lines StatusesReport = {
    "",
    "\t\t277CA Health Care Claim Acknowledgement",
    "",
    " Date Time:\t05-19-26 : 07:30\t\tInterchange: 000000931\tBilled Amount: ",
    " Sender:\tCLEARHOUSE INC, (CH0001)\t\t   Receiver: \tSPRINGFIELD CHIROPRACTIC, (SUBMIT12345)",
    " Batch ID:\t260518163000\t\t\t\t837 Batch ID: 260518163000",
    "   Receiver Status: Rejected",
    "Status Category: A3",
    "Status Code: 24\tEntity: 41",
    "   Rejected Quantity: 3",
    "   Rejected Amount: 800",
    " Date Time:\t05-19-26 : 07:30\t\tInterchange: 000000931\tBilled Amount: 775",
    " Sender:\tACME HEALTH PLAN, (60054)\t\t   Receiver: \tSPRINGFIELD CHIROPRACTIC, (SUBMIT12345)",
    " Batch ID:\t260518170000\t\t\t\t837 Batch ID: 260518170000",
    "   Receiver Status: Accepted\t\tBilled Amount: 775",
    "Status Category: A1",
    "Status Code: 19\tEntity: PR",
    "   Accepted Quantity: 4",
    "   Accepted Amount: 775",
    Dashes87,
    " Provider:  SPRINGFIELD CHIROPRACTIC (1234567893)\t\t",
    "   Provider Status: Accepted",
    "Status Category: A1",
    "Status Code: 19\tEntity: PR",
    Dashes87,
    "  Patient:\tDOE, JANE\t\tMemberID:\tW123456789\tAccount: PAT0061",
    "   Claim:\tCLM0061\t\tDOS: 05-11-2026\t\t\t\tStatus: Rejected",
    "   Billed Amount: 500",
    "Status Category: A3",
    "Status Code: 21\tEntity: 82",
    "   Service Line: HC:98941\tCharge: 500\tDOS: 05-11-2026\tStatus: Rejected",
    "Status Category: A3",
    "Status Code: 122",
    Dashes87,
    "  Patient:\tROE, RICHARD\t\tMemberID:\tW987654321\tAccount: PAT0062",
    "   Claim:\t\t\tDOS: \t\t\t\tStatus: Rejected",
    "   Billed Amount: ",
    "Status Category: A7",
    "Status Code: 24\tEntity: PR",
    Dashes87,
    "  Patient:\tPOE, EDGAR\t\tMemberID:\tW555000111\tAccount: PAT0063",
    "   Claim:\tCLM0063\t\tDOS: 20260512-20260513\t\t\t\tStatus: Rejected",
    "   Billed Amount: 100",
    "   Payer Claim Number: 2026139XYZ063",
    "Status Category: A7",
    "Status Code: 562\tEntity: 85",
    "Status Category: A3",
    "Status Code: 153\tEntity: 82",
    "Status Category: A7",
    "Status Code: 164\tEntity: IL",
    Dashes87,
    "  Patient:\tPOE, EDGAR\t\tMemberID:\tW555000111\tAccount: PAT0064",
    "   Claim:\tCLM0064\t\tDOS: 05-14-2026\t\t\t\tStatus: Accepted",
    "   Billed Amount: 175",
    "Status Category: A2",
    "Status Code: 20\tEntity: PR",
    "   Service Line: HC:97110:GP\tCharge: 75\tDOS: 05-14-2026\tStatus: Rejected",
    "Status Category: A7",
    "Status Code: 454",
    "   Service Line: HC:98941\tCharge: 100\tDOS: \tStatus: Accepted",
    "Status Category: A2",
    "Status Code: 20",
};

// Red at every rejection: the receiver's, the claims' and the lines'; the
// accepted claim with a rejected line stays "Accepted".
const std::vector<ColourSet> StatusesColours = {{6, ReportColour::Red},  {26, ReportColour::Red},
                                                {30, ReportColour::Red}, {35, ReportColour::Red},
                                                {41, ReportColour::Red}, {56, ReportColour::Red}};

class Golden277CA : public ::testing::TestWithParam<AckLayout> {};

// A provider level and the segments that follow it, inside one transaction.
std::string AfterProvider(const std::string &segments)
{
    return Interchange("ST*277*1~\nNM1*41*2*RECEIVER*****46*R1~\nTRN*2*B1~\nNM1*85*2*CLINIC*****XX*P1~\nTRN*1*0~\n" +
                       segments + "SE*9*1~\n");
}

Lines ClaimLines(const AckReport &report)
{
    // Skip the leading empty line, the title with its empty line and the provider header.
    return report.lines.size() > 8 ? Lines(report.lines.begin() + 8, report.lines.end()) : Lines{};
}

} // namespace

TEST_P(Golden277CA, ProviderHeaderAndTwoClaims)
{
    const AckReport report = Convert277CAReport(GetParam().apply(ReadFixture("golden.277")));
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(report.lines, Golden277Report);
    // The rejected claim turns the view red at its status line.
    EXPECT_EQ(report.colourSets, (std::vector<ColourSet>{{29, ReportColour::Red}}));
}

TEST_P(Golden277CA, EveryProviderAndClaimOfSeveralTransactions)
{
    const AckReport report = Convert277CAReport(GetParam().apply(ReadFixture("providers.277")));
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(report.lines, ProvidersReport);
    EXPECT_EQ(report.colourSets, ProvidersColours);
    EXPECT_EQ(report.colour, ReportColour::Red);
}

TEST_P(Golden277CA, EveryStatusAtItsOwnLevelAndNothingCarriedOver)
{
    const AckReport report = Convert277CAReport(GetParam().apply(ReadFixture("statuses.277")));
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(report.lines, StatusesReport);
    EXPECT_EQ(report.colourSets, StatusesColours);
}

TEST_P(Golden277CA, FileCutInsideAClaimShowsItUnderAWarning)
{
    const std::string whole = GetParam().apply(ReadFixture("providers.277"));
    Lines expected = {IncompleteWarning("the file ends before its IEA segment")};
    expected.insert(expected.end(), ProvidersReport.begin(), ProvidersReport.begin() + 29);
    // Right behind the rejected claim's service date and its terminator, and
    // inside the next provider's NM1, too short to be read.
    for (const size_t cut : {whole.find("20240312") + 9, whole.find("LAKESIDE") - 1}) {
        const AckReport report = Convert277CAReport(whole.substr(0, cut));
        ASSERT_TRUE(report.converted) << report.problem;
        EXPECT_EQ(report.incomplete, "the file ends before its IEA segment");
        EXPECT_EQ(report.lines, expected) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Golden277CA, ::testing::ValuesIn(AckLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Convert277CA, NothingOfOneClaimShowsUnderTheNext)
{
    const AckReport report = Convert277CAReport(AfterProvider("NM1*QC*1*DOE*JANE~\nTRN*2*A1~\n"
                                                              "STC*A7:21*20240316*U*100~\nREF*1K*P1~\nREF*D9*CLM1~\n"
                                                              "REF*BLT*131~\nDTP*472*D8*20240301~\nNM1*QC*1*ROE~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(ClaimLines(report),
              (Lines{Dashes87, "  Patient:\tDOE, JANE\t\tMemberID:\t\tAccount: A1",
                     "   Claim:\tCLM1\t\tDOS: 03-01-2024\t\t\t\tStatus: Rejected",
                     "   Billed Amount: 100\t\tType of Bill: 131", "   Payer Claim Number: P1", "Status Category: A7",
                     "Status Code: 21", Dashes87, "  Patient:\tROE\t\tMemberID:\t\tAccount: ",
                     "   Claim:\t\t\tDOS: \t\t\t\tStatus: ", "   Billed Amount: "}));
}

TEST(Convert277CA, AmountIsShownAsSent)
{
    for (const std::string amount : {"100", "5", "1234.56"}) {
        const AckReport report =
            Convert277CAReport(AfterProvider("NM1*QC*1*DOE*JANE~\nSTC*A1:20*20240316*WQ*" + amount + "~\n"));
        ASSERT_TRUE(report.converted) << report.problem;
        EXPECT_EQ(ClaimLines(report).at(3), "   Billed Amount: " + amount);
    }
}

TEST(Convert277CA, EveryStcIsReadWhateverItsLength)
{
    const AckReport report = Convert277CAReport(
        AfterProvider("NM1*QC*1*DOE*JANE~\nSTC*A1:20*20240316*WQ*80~\nSTC*A7:21*20240316*U~\nSTC*A2~\nSTC~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(ClaimLines(report), (Lines{Dashes87, "  Patient:\tDOE, JANE\t\tMemberID:\t\tAccount: ",
                                         "   Claim:\t\t\tDOS: \t\t\t\tStatus: Rejected", "   Billed Amount: 80",
                                         "Status Category: A1", "Status Code: 20", "Status Category: A7",
                                         "Status Code: 21", "Status Category: A2", "Status Code: "}));
    EXPECT_EQ(report.colour, ReportColour::Red);
}

TEST(Convert277CA, RefBtWritesAnEmptyLineWhereItStands)
{
    const AckReport report = Convert277CAReport(AfterProvider("NM1*QC*1*DOE*JANE~\nREF*BT*1~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    const Lines claim = ClaimLines(report);
    ASSERT_FALSE(claim.empty());
    EXPECT_EQ(claim[0], "");
    EXPECT_EQ(claim[1], Dashes87);
}

TEST(Convert277CA, PatientNameByElementCount)
{
    const AckReport report =
        Convert277CAReport(AfterProvider("NM1*QC*1*SOLO~\nNM1*QC*1~\nNM1*QC*1*LAST*FIRST*M***MI*M9~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    const Lines claim = ClaimLines(report);
    ASSERT_EQ(claim.size(), 12u);
    EXPECT_EQ(claim[1], "  Patient:\tSOLO\t\tMemberID:\t\tAccount: ");
    EXPECT_EQ(claim[5], "  Patient:\t\t\tMemberID:\t\tAccount: ");
    EXPECT_EQ(claim[9], "  Patient:\tLAST, FIRST\t\tMemberID:\tM9\tAccount: ");
}

TEST(Convert277CA, SeRightAfterProviderWritesTheHeader)
{
    const AckReport report = Convert277CAReport(AfterProvider(""));
    ASSERT_TRUE(report.converted) << report.problem;
    ASSERT_EQ(report.lines.size(), 8u);
    EXPECT_EQ(report.lines[3].rfind(" Date Time:\t", 0), 0u);
    EXPECT_EQ(report.lines[7], " Provider:  CLINIC (P1)\t\t");
}

TEST(Convert277CA, TheLastClaimOfAProviderIsWrittenWhenTheNextProviderBegins)
{
    const AckReport report = Convert277CAReport(AfterProvider("NM1*QC*1*DOE*JANE~\nTRN*2*A1~\n"
                                                              "NM1*85*2*OTHER CLINIC*****XX*P2~\nTRN*1*0~\n"
                                                              "NM1*QC*1*ROE*RICHARD~\nTRN*2*A2~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    const Lines claim = ClaimLines(report);
    ASSERT_EQ(claim.size(), 13u);
    EXPECT_EQ(claim[1], "  Patient:\tDOE, JANE\t\tMemberID:\t\tAccount: A1");
    EXPECT_EQ(claim[8], " Provider:  OTHER CLINIC (P2)\t\t");
    EXPECT_EQ(claim[10], "  Patient:\tROE, RICHARD\t\tMemberID:\t\tAccount: A2");
}

TEST(Convert277CA, TmhpTakesBatchIdFromTheFileName)
{
    const std::string file = AfterProvider("");
    struct {
        const char *entry;
        const char *batch;
    } cases[] = {{"/emc/RESP.12345.277", "12345"}, {"/emc/RESP277", ""}, {"/emc/RESP.277", ""}};
    for (const auto &c : cases) {
        const AckReport report = Convert277CAReport(file, "TMHP", c.entry);
        ASSERT_TRUE(report.converted) << report.problem;
        EXPECT_EQ(report.lines.at(5), std::string(" Batch ID:\t") + c.batch + "\t\t\t\t837 Batch ID: B1") << c.entry;
    }
    EXPECT_EQ(Convert277CAReport(file, "CAREVU", "/emc/RESP.12345.277").lines.at(5),
              " Batch ID:\tB1\t\t\t\t837 Batch ID: B1");
}

namespace {

struct StatusCase {
    const char *stc01;
    const char *action;
    const char *status;
    ReportColour colour;
};

class StatusOfClaimAndProvider : public ::testing::TestWithParam<StatusCase> {};

} // namespace

// A rejection category outweighs the action code, at the provider level as
// at the claim's, and only a rejection turns the view red.
TEST_P(StatusOfClaimAndProvider, RejectionCategoriesReadRejected)
{
    const StatusCase &c = GetParam();
    const std::string stc = std::string("STC*") + c.stc01 + "*20240316*" + c.action + "*10~\n";
    const AckReport report = Convert277CAReport(
        Interchange("ST*277*1~\nNM1*85*2*CLINIC*****XX*P1~\nTRN*1*0~\n" + stc + "NM1*QC*1*DOE~\n" + stc + "SE*7*1~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    ASSERT_EQ(report.lines.size(), 17u);
    EXPECT_EQ(report.lines[8], std::string("   Provider Status: ") + c.status);
    EXPECT_EQ(report.lines[9], std::string("Status Category: ") + std::string(c.stc01).substr(0, 2));
    EXPECT_EQ(report.lines[13], std::string("   Claim:\t\t\tDOS: \t\t\t\tStatus: ") + c.status);
    EXPECT_EQ(report.colour, c.colour);
}

INSTANTIATE_TEST_SUITE_P(Categories, StatusOfClaimAndProvider,
                         ::testing::Values(StatusCase{"A1:19", "WQ", "Accepted", ReportColour::Black},
                                           StatusCase{"A2:20", "WQ", "Accepted", ReportColour::Black},
                                           StatusCase{"A3:21", "WQ", "Rejected", ReportColour::Red},
                                           StatusCase{"A6:35", "WQ", "Rejected", ReportColour::Red},
                                           StatusCase{"A7:164", "WQ", "Rejected", ReportColour::Red},
                                           StatusCase{"A8:454", "WQ", "Rejected", ReportColour::Red},
                                           StatusCase{"A2:20", "U", "Rejected", ReportColour::Red},
                                           StatusCase{"A4:21", "XX", "Unknown", ReportColour::Black}),
                         [](const auto &info) {
                             return std::string(info.param.stc01).substr(0, 2) + "_" + info.param.action;
                         });

TEST(Convert277CA, PendingClaimIsWrittenBeforeEveryNewLevel)
{
    // A payer, clearinghouse, receiver or provider level inside the same transaction.
    for (const std::string level : {"NM1*PR*2*PAYER", "NM1*AY*2*CLEARHOUSE", "NM1*41*2*RECEIVER", "NM1*85*2*OTHER"}) {
        const AckReport report = Convert277CAReport(AfterProvider(
            "NM1*QC*1*DOE*JANE~\nREF*D9*C1~\nSTC*A7:21*20240316*WQ*10~\n" + level + "~\nNM1*85*2*LAST~\nTRN*1*0~\n"));
        ASSERT_TRUE(report.converted) << report.problem;
        const Lines claim = ClaimLines(report);
        ASSERT_GE(claim.size(), 5u) << level;
        EXPECT_EQ(claim[1], "  Patient:\tDOE, JANE\t\tMemberID:\t\tAccount: ") << level;
        EXPECT_EQ(claim[2], "   Claim:\tC1\t\tDOS: \t\t\t\tStatus: Rejected") << level;
        // The last provider's header closes the transaction.
        EXPECT_EQ(report.lines.back(), " Provider: LAST ()\t\t") << level;
    }
}

TEST(Convert277CA, ProviderWithoutPatientsGetsItsHeaderBeforeTheNext)
{
    const AckReport report = Convert277CAReport(Interchange(
        "ST*277*1~\nNM1*85*2*NORTH CLINIC*****XX*P1~\nTRN*1*0~\nSTC*A3:85*20240316*U*50~\n"
        "NM1*85*2*SOUTH CLINIC*****XX*P2~\nTRN*1*0~\nNM1*QC*1*DOE~\nSTC*A2:20*20240316*WQ*20~\nSE*9*1~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    ASSERT_EQ(report.lines.size(), 22u);
    EXPECT_EQ(Lines(report.lines.begin() + 7, report.lines.begin() + 10),
              (Lines{" Provider:  NORTH CLINIC (P1)\t\t", "   Provider Status: Rejected", "Status Category: A3"}));
    // The second provider sent no status of its own: none is shown for it.
    EXPECT_EQ(Lines(report.lines.begin() + 15, report.lines.begin() + 17),
              (Lines{" Provider:  SOUTH CLINIC (P2)\t\t", Dashes87}));
    EXPECT_EQ(report.lines[18], "   Claim:\t\t\tDOS: \t\t\t\tStatus: Accepted");
}
