#include "AckFixtures.h"
#include "Convert277CA.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

const std::string Dashes87(87, '-');

// The report of golden.277, worked out by hand: the provider header with the
// provider's own status comes with the first patient, each claim block with
// the next patient or the SE.
const Lines Golden277Report = {
    "",
    "\t\t277CA Health Care Claim Acknowledgement",
    "",
    " Date Time:\t03-16-24 : 09:05\t\tInterchange: 000000777\tBilled Amount: 270",
    " Sender:\tCLEARHOUSE INC, (CH0001)\t\t   Receiver: \tSPRINGFIELD CHIROPRACTIC, (SUBMIT12345)",
    " Batch ID:\t240315142200\t\t\t\t837 Batch ID: 240315142200",
    Dashes87,
    " Provider:  SPRINGFIELD CHIROPRACTIC (1234567893)\t\t",
    "   Provider Status: Accepted",
    "Status Category: A1",
    "Status Code: 19",
    Dashes87,
    "  Patient:\tDOE, JANE\t\tMemberID:\tW123456789\tAccount: PAT0042",
    "   Claim:\tCLM0042\t\tDOS: 03-01-2024\t\t\t\tStatus: Accepted",
    "   Billed Amount: 150",
    "Status Category: A2",
    "Status Code: 20",
    Dashes87,
    "  Patient:\tROE, RICHARD\t\tMemberID:\tW987654321\tAccount: PAT0043",
    "   Claim:\tCLM0043\t\tDOS: 20240301-20240305\t\t\t\tStatus: Rejected",
    "   Billed Amount: 120.50",
    "Status Category: A7",
    "Status Code: 562",
    "STC12 Message: NPI MISSING OR INVALID",
};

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
    EXPECT_EQ(report.colourSets, (std::vector<ColourSet>{{19, ReportColour::Red}}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Golden277CA, ::testing::ValuesIn(AckLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Convert277CA, ClaimWithoutClaimNumberShowsThePreviousOne)
{
    const AckReport report = Convert277CAReport(AfterProvider(
        "NM1*QC*1*DOE*JANE~\nREF*D9*CLM1~\nNM1*QC*1*ROE~\nSTC*A1:20*20240316*WQ*100~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(ClaimLines(report),
              (Lines{Dashes87, "  Patient:\tDOE, JANE\t\tMemberID:\t\tAccount: ", "   Claim:\tCLM1\t\tDOS: \t\t\t\tStatus: ",
                     "   Billed Amount: ", Dashes87, "  Patient:\tROE\t\tMemberID:\t\tAccount: ",
                     "   Claim:\tCLM1\t\tDOS: \t\t\t\tStatus: Accepted", "   Billed Amount: 100",
                     "Status Category: A1", "Status Code: 20"}));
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

TEST(Convert277CA, ShortStcChangesNothingAndBillTypeIsShown)
{
    const AckReport report = Convert277CAReport(
        AfterProvider("NM1*QC*1*DOE*JANE~\nSTC*A1:20*20240316*WQ*80~\nSTC*A7:21*20240316*U~\nREF*BLT*131~\n"));
    ASSERT_TRUE(report.converted) << report.problem;
    const Lines claim = ClaimLines(report);
    ASSERT_EQ(claim.size(), 6u);
    EXPECT_EQ(claim[2], "   Claim:\t\t\tDOS: \t\t\t\tStatus: Accepted");
    EXPECT_EQ(claim[3], "   Billed Amount: 80\t\tType of Bill: 131");
    EXPECT_EQ(claim[4], "Status Category: A1");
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
