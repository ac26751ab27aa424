#include "AckFixtures.h"
#include "Convert999.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

const std::string Equals81(81, '=');

// The report of golden.999, worked out by hand from the report rules.
const Lines Golden999Report = {
    "",
    "\t\t\t999 5010 Acknowledgment",
    "",
    "File Status: Accepted with errors  Note Code: 022  Reason: Invalid control structure",
    "Interchange: 000000123\tDate: 03-14-24 : 17:30",
    "",
    "File Control ID: 123\tTransaction Type Received: 837 Claim File",
    "Date: 03-15-2024\tSender: CLEARHOUSE\t\tReceiver: SUBMIT12345",
    "",
    Equals81,
    "",
    "Batch: 0001",
    " Segment: NM1  Pos: 14  Loop: 2010BA  Reason: Segment has data element errors",
    " Claim Identifier: PAT0042",
    "",
    " Pos: 9  Reason: Invalid code value",
    "   Bad Data: XX12",
    " Segment: CLM  Pos: 22  Loop: 2300  Reason: Segment has data element errors",
    "Context: SITUATIONAL TRIGGER",
    " Segment: CLM Position in Tran Set: 22 Loop: 2300 Element: 5",
    " Pos: 5 Sub-Pos: 3  Reason: Required data element missing",
    "Batch Status: REJECTED  Reason: One or more segments in error",
    "Error: I5  Reason: Implementation one or more segments in error",
    "",
    "Batch: 0002",
    "Batch Status: Accepted",
    "",
    Equals81,
    "Sent: 2\tReceived: 2\t\tAccepted: 1",
    "Group Status: Partial Acceptance (1 of 2 received sets accepted)",
};

// TA1 warns (blue), the first set is rejected (red), the group is partial (red again).
const std::vector<ColourSet> GoldenColours = {
    {3, ReportColour::Blue}, {21, ReportColour::Red}, {26, ReportColour::Red}};

// The report of golden.997: the TA1 with its note code, AK5 without reason
// text, every error code it carries with its meaning, and the AK3 that left
// out its loop shown without one.
const Lines Golden997Report = {
    "",
    "\t\t\t997 Functional Acknowledgment",
    "",
    "File Status: Accepted with errors  Note Code: 022  Reason: Invalid control structure",
    "Interchange: 000000124\tDate: 03-14-24 : 17:31",
    "",
    "File Control ID: 124\tTransaction Type Received: 837 Claim File",
    "Date: 03-15-2024\tSender: CLEARHOUSE\t\tReceiver: SUBMIT12345",
    "",
    Equals81,
    "",
    "Batch: 0001",
    "Batch Status: Accepted with errors",
    "",
    "Batch: 0002",
    "Loop: 2010BA\tSegment: NM1\tPosition: 8\tCode: 8",
    "Element: 3\tRef: 66\tError: 1",
    "Segment: CLM\tPosition: 22\tCode: 8",
    "Element: 2\tRef: 782\tError: 7",
    "\tData: 99999",
    "Batch Status: REJECTED",
    "Error: 5  Reason: One or more segments in error",
    "Error: 2  Reason: Transaction set trailer missing",
    "",
    "Batch: 0003",
    "Batch Status: Accepted",
    "",
    Equals81,
    "Sent: 3\tReceived: 3\t\tAccepted: 2",
    "Group Status: Partial Acceptance (2 of 3 received sets accepted)",
};

const std::vector<ColourSet> Golden997Colours = {
    {3, ReportColour::Blue}, {12, ReportColour::Blue}, {20, ReportColour::Red}, {26, ReportColour::Red}};

// The 999 read as a 997: envelope, AK1, AK2 and AK9, none of the IK detail.
const Lines Golden999As997Report = {
    "",
    "\t\t\t997 Functional Acknowledgment",
    "",
    "File Status: Accepted with errors  Note Code: 022  Reason: Invalid control structure",
    "Interchange: 000000123\tDate: 03-14-24 : 17:30",
    "",
    "File Control ID: 123\tTransaction Type Received: 837 Claim File",
    "Date: 03-15-2024\tSender: CLEARHOUSE\t\tReceiver: SUBMIT12345",
    "",
    Equals81,
    "",
    "Batch: 0001",
    "",
    "Batch: 0002",
    "",
    Equals81,
    "Sent: 2\tReceived: 2\t\tAccepted: 1",
    "Group Status: Partial Acceptance (1 of 2 received sets accepted)",
};

const std::vector<ColourSet> Golden999As997Colours = {{3, ReportColour::Blue}, {14, ReportColour::Red}};

using Converter = AckReport (*)(const std::string &, ReportColour);

struct GoldenCase {
    const char *name;
    const char *fixture;
    Converter convert;
    const Lines *lines;
    const std::vector<ColourSet> *colours;
};

const GoldenCase GoldenCases[] = {
    {"Ack999", "golden.999", Convert999Report, &Golden999Report, &GoldenColours},
    {"Ack997", "golden.997", Convert997Report, &Golden997Report, &Golden997Colours},
    {"Ack999ReadAs997", "golden.999", Convert997Report, &Golden999As997Report, &Golden999As997Colours},
};

class Golden : public ::testing::TestWithParam<std::tuple<GoldenCase, AckLayout>> {};

} // namespace

TEST_P(Golden, ReportTextAndColoursDoNotDependOnLayoutOrSeparators)
{
    const auto &[golden, layout] = GetParam();
    const AckReport report = golden.convert(layout.apply(ReadFixture(golden.fixture)), ReportColour::Black);
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(report.lines, *golden.lines);
    EXPECT_EQ(report.colourSets, *golden.colours);
    EXPECT_EQ(report.colour, ReportColour::Red);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Golden,
                         ::testing::Combine(::testing::ValuesIn(GoldenCases), ::testing::ValuesIn(AckLayouts)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

namespace {

struct SegmentCase {
    const char *name;
    const char *segments; // between ISA and IEA
    Lines lines;          // written after the leading empty line and the title
    Converter convert = Convert999Report;
};

class SegmentRules : public ::testing::TestWithParam<SegmentCase> {};

} // namespace

TEST_P(SegmentRules, WritesTheLinesOfItsRule)
{
    const AckReport report = GetParam().convert(Interchange(GetParam().segments), ReportColour::Black);
    ASSERT_TRUE(report.converted) << report.problem;
    ASSERT_GE(report.lines.size(), 2u);
    EXPECT_EQ(Lines(report.lines.begin() + 2, report.lines.end()), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SegmentRules,
    ::testing::Values(
        // Without GS the date is the ISA's, month-day-year : hour:minute.
        SegmentCase{"UnknownTypeShowsItsCode", "AK1*XX*123~\n",
                    {"File Control ID: 123\tTransaction Type Received: Unknown (XX)",
                     "Date: 03-15-24 : 14:22\tSender: \t\tReceiver: ", "", Equals81}},
        SegmentCase{"EligibilityTypes", "AK1*HS*1~\nAK1*HB*2~\n",
                    {"File Control ID: 1\tTransaction Type Received: 270 Eligibility Request",
                     "Date: 03-15-24 : 14:22\tSender: \t\tReceiver: ", "", Equals81,
                     "File Control ID: 2\tTransaction Type Received: 271 Eligibility Response",
                     "Date: 03-15-24 : 14:22\tSender: \t\tReceiver: ", "", Equals81}},
        SegmentCase{"IK3WithPositionOnly", "IK3*NM1*5~\n", {" Segment: NM1  Pos: 5"}},
        SegmentCase{"IK3UnlistedCodeAddsNoReason", "IK3*NM1*5*2010AA*9~\n", {" Segment: NM1  Pos: 5  Loop: 2010AA"}},
        SegmentCase{"IK3ImplementationReason", "IK3*REF*30*2300*I4~\n",
                    {" Segment: REF  Pos: 30  Loop: 2300  Reason: Implementation \"Not Used\" segment present"}},
        SegmentCase{"CtxClaimThenSegmentAndPosition", "CTX*CLM01:12345*NM1*5~\n",
                    {" Claim Identifier: 12345", " Segment: NM1 Position in Tran Set: 5"}},
        SegmentCase{"CtxAllParts", "CTX*TRIGGER*REF*7*2400*2*R1~\n",
                    {"Context: TRIGGER", " Segment: REF Position in Tran Set: 7 Loop: 2400 Element: 2 Reference: R1"}},
        SegmentCase{"IK5RejectedWithFurtherCodes", "IK5*R*5*8~\n",
                    {"Batch Status: REJECTED  Reason: One or more segments in error",
                     "Error: 8  Reason: Authentication key name unknown"}},
        SegmentCase{"IK5AcceptedWithErrorsListsThem", "IK5*E*I5*1*23*99~\n",
                    {"Batch Status: Accepted with errors  Reason: Implementation one or more segments in error",
                     "Error: 1  Reason: Transaction set not supported",
                     "Error: 23  Reason: Transaction set control number not unique within the functional group",
                     "Error: 99"}},
        // M, W and X reject for a reason of their own; a lower-case segment is still read.
        SegmentCase{"IK5RejectionsWithTheirMeaning", "IK5*M~\nIK5*W~\nik5*X*5~\nIK5*Q~\n",
                    {"Batch Status: REJECTED (message authentication code failed)",
                     "Batch Status: REJECTED (assurance failed validity tests)",
                     "Batch Status: REJECTED (content after decryption could not be analyzed)  Reason: One or more "
                     "segments in error",
                     "Batch Status: Unknown (Q)"}},
        SegmentCase{"IK4AllComponents", "IK4*2:1:3*66*I12*ABC~\n",
                    {" Pos: 2 Sub-Pos: 1 Repeat: 3  Reason: Implementation pattern match failure", "   Bad Data: ABC"}},
        SegmentCase{"IK4PositionOnly", "IK4*4~\n", {" Pos: 4"}},
        SegmentCase{"TA1Rejected", "TA1*000000871*240315*1422*R*024~\n",
                    {"", "File Status: REJECTED  Note Code: 024  Reason: Invalid interchange content (e.g., invalid GS segment)",
                     "Interchange: 000000871\tDate: 03-15-24 : 14:22", ""}},
        SegmentCase{"TA1Accepted", "TA1*000000872*240315*1422*A*000~\n",
                    {"", "File Status: Accepted but may contain errors  Note Code: 000  Reason: No error",
                     "Interchange: 000000872\tDate: 03-15-24 : 14:22", ""}},
        SegmentCase{"TA1ErrorsNoted", "TA1*000000873*240316*0905*E*025~\n",
                    {"", "File Status: Accepted with errors  Note Code: 025  Reason: Duplicate interchange control number",
                     "Interchange: 000000873\tDate: 03-16-24 : 09:05", ""}},
        SegmentCase{"AK3AndAK4Of997", "AK3*NM1*8*2010BA*8~\nAK4*3*66*1*BAD~\nAK4*2*67*7~\n",
                    {"Loop: 2010BA\tSegment: NM1\tPosition: 8\tCode: 8", "Element: 3\tRef: 66\tError: 1", "\tData: BAD",
                     "Element: 2\tRef: 67\tError: 7"}},
        // The optional elements left out: only what was sent is shown.
        SegmentCase{"AK3AndAK4WithoutTheirOptionalElements", "AK3*CLM*22~\nAK4*2**7~\nAK3*NM1*8**8~\n",
                    {"Segment: CLM\tPosition: 22", "Element: 2\tError: 7", "Segment: NM1\tPosition: 8\tCode: 8"},
                    Convert997Report},
        SegmentCase{"AK9WithErrors", "AK9*R*1*1*0*5*4~\n",
                    {"", Equals81, "Sent: 1\tReceived: 1\t\tAccepted: 0", "Group Status: REJECTED", "Error: 5",
                     "Error: 4"}},
        SegmentCase{"OtherSegmentsWriteNothing", "GS*FA*A*B*20240101*1200*1*X*005010X231A1~\nST*999*1~\nSE*2*1~\nGE*1*1~\n",
                    {}},
        SegmentCase{"AK5IsNo999Segment", "AK5*R*5~\n", {}},
        // The 997 forms.
        SegmentCase{"Ack997TA1RejectedWithoutNoteCode", "TA1*1*240315*1422*R~\n",
                    {"", "File Status: REJECTED", "Interchange: 1\tDate: 03-15-24 : 14:22", ""}, Convert997Report},
        SegmentCase{"Ack997TA1RejectedWithNoteCode", "TA1*000000874*240315*1422*R*006~\n",
                    {"", "File Status: REJECTED  Note Code: 006  Reason: Invalid interchange sender ID",
                     "Interchange: 000000874\tDate: 03-15-24 : 14:22", ""},
                    Convert997Report},
        SegmentCase{"Ack997AK5ErrorsWithoutReason", "AK5*R*5*1*2*3*4*5~\n",
                    {"Batch Status: REJECTED", "Error: 5  Reason: One or more segments in error",
                     "Error: 1  Reason: Transaction set not supported", "Error: 2  Reason: Transaction set trailer missing",
                     "Error: 3  Reason: Transaction set control number in header and trailer do not match",
                     "Error: 4  Reason: Number of included segments does not match actual count"},
                    Convert997Report},
        SegmentCase{"Ack997AK5FirstCodeShown", "AK5*R*4*5~\n",
                    {"Batch Status: REJECTED", "Error: 4  Reason: Number of included segments does not match actual count",
                     "Error: 5  Reason: One or more segments in error"},
                    Convert997Report},
        SegmentCase{"Ack997AK5RejectionsAndErrorsNoted", "AK5*W~\nAK5*X~\nAK5*E~\n",
                    {"Batch Status: REJECTED (assurance failed validity tests)",
                     "Batch Status: REJECTED (content after decryption could not be analyzed)",
                     "Batch Status: Accepted with errors"},
                    Convert997Report},
        SegmentCase{"Ack997IgnoresThe999Detail", "IK3*NM1*5*2010AA*8~\nCTX*CLM01:1~\nIK4*2*66*1~\nIK5*R*5~\n", {},
                    Convert997Report},
        SegmentCase{"Ack997UnknownType", "AK1*BE*13360001~\n",
                    {"File Control ID: 13360001\tTransaction Type Received: Unknown (BE)",
                     "Date: 03-15-24 : 14:22\tSender: \t\tReceiver: ", "", Equals81},
                    Convert997Report}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct ColourCase {
    const char *name;
    ReportColour before;
    const char *segments;
    ReportColour after;
    std::vector<ReportColour> sets;
    Converter convert = Convert999Report;
};

class ColourRules : public ::testing::TestWithParam<ColourCase> {};

} // namespace

TEST_P(ColourRules, AlarmColourFollowsTheWorstStatus)
{
    const ColourCase &c = GetParam();
    const AckReport report = c.convert(Interchange(c.segments), c.before);
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(report.colour, c.after);
    std::vector<ReportColour> sets;
    for (const ColourSet &s : report.colourSets)
        sets.push_back(s.colour);
    EXPECT_EQ(sets, c.sets);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ColourRules,
    ::testing::Values(
        ColourCase{"RejectedStaysRedAfterAccepted", ReportColour::Black, "IK5*R~\nIK5*A~\n", ReportColour::Red,
                   {ReportColour::Red}},
        ColourCase{"WarningDoesNotReplaceRed", ReportColour::Black, "IK5*R~\nIK5*E~\n", ReportColour::Red,
                   {ReportColour::Red}},
        ColourCase{"WarningIsBlue", ReportColour::Black, "IK5*E~\n", ReportColour::Blue, {ReportColour::Blue}},
        ColourCase{"RedBeforeTheRunStaysRed", ReportColour::Red, "TA1*1*2*3*E*4~\n", ReportColour::Red, {}},
        ColourCase{"TA1RejectedIsRed", ReportColour::Black, "TA1*1*2*3*R*4~\n", ReportColour::Red, {ReportColour::Red}},
        ColourCase{"AllAcceptedStaysBlack", ReportColour::Black, "TA1*1*2*3*A*0~\nIK5*A~\nAK9*A*1*1*1~\n",
                   ReportColour::Black, {}},
        ColourCase{"PartialGroupIsRed", ReportColour::Blue, "AK9*P*2*2*1~\n", ReportColour::Red, {ReportColour::Red}},
        ColourCase{"GroupWithErrorsNotedIsBlue", ReportColour::Black, "AK9*E*1*1*1~\n", ReportColour::Blue,
                   {ReportColour::Blue}},
        ColourCase{"EveryRejectionCodeIsRed", ReportColour::Black, "IK5*E~\nIK5*M~\nIK5*W~\nIK5*X~\nAK9*R*4*4*0~\n",
                   ReportColour::Red,
                   {ReportColour::Blue, ReportColour::Red, ReportColour::Red, ReportColour::Red, ReportColour::Red}},
        ColourCase{"LowerCaseRejectionIsRed", ReportColour::Black, "ik5*r~\n", ReportColour::Red, {ReportColour::Red}},
        ColourCase{"Ack997RejectedSetIsRed", ReportColour::Black, "AK5*R~\nAK5*A~\nAK5*E~\n", ReportColour::Red,
                   {ReportColour::Red}, Convert997Report},
        ColourCase{"Ack997WarningIsBlue", ReportColour::Black, "TA1*1*2*3*E~\nAK5*A~\n", ReportColour::Blue,
                   {ReportColour::Blue}, Convert997Report},
        ColourCase{"Ack997TA1RejectedIsRed", ReportColour::Blue, "TA1*1*2*3*R~\n", ReportColour::Red,
                   {ReportColour::Red}, Convert997Report}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Convert999, ConvertingTheReportAgainFindsNoInterchange)
{
    const AckReport first = Convert999Report(ReadFixture("golden.999"));
    const AckReport again = Convert999Report(first.Text());
    EXPECT_FALSE(again.converted);
    EXPECT_EQ(again.lines, Lines{""});
    EXPECT_EQ(again.problem, "the file holds no ISA segment");
}

TEST(Convert999, EachInterchangeBringsItsOwnSeparators)
{
    const std::string second =
        "ISA|00|          |00|          |ZZ|CLEARHOUSE     |ZZ|SUBMIT12345    |240316|0800|^|00501|000000906|0|P|>~\n"
        "CTX|CLM01>PAT0099~\nIEA|1|000000906~\n";
    const AckReport report = Convert999Report(Interchange("CTX*CLM01:PAT0042~\n") + second);
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(report.lines, (Lines{"", "\t\t\t999 5010 Acknowledgment", " Claim Identifier: PAT0042", "",
                                   "\t\t\t999 5010 Acknowledgment", " Claim Identifier: PAT0099", ""}));
}

namespace {

// The report of mailbox.999: two interchanges with the mailbox's notes
// before and between them; the second one brings its own separators.
const Lines MailboxReport = {
    "",
    "\t\t\t999 5010 Acknowledgment",
    "File Control ID: 301\tTransaction Type Received: 837 Claim File",
    "Date: 03-21-2024\tSender: CLEARHOUSE\t\tReceiver: SUBMIT12345",
    "",
    Equals81,
    "",
    "Batch: 0001",
    " Segment: CLM  Pos: 12  Loop: 2300  Reason: Segment has data element errors",
    " Claim Identifier: PAT0061",
    "",
    " Pos: 2  Reason: Invalid character in data element",
    "   Bad Data: 12O.00",
    "Batch Status: REJECTED  Reason: One or more segments in error",
    "",
    Equals81,
    "Sent: 1\tReceived: 1\t\tAccepted: 0",
    "Group Status: REJECTED",
    "\t\t\t999 5010 Acknowledgment",
    "File Control ID: 302\tTransaction Type Received: 837 Claim File",
    "Date: 03-21-2024\tSender: CLEARHOUSE\t\tReceiver: SUBMIT12345",
    "",
    Equals81,
    "",
    "Batch: 0001",
    "Batch Status: Accepted",
    "",
    Equals81,
    "Sent: 1\tReceived: 1\t\tAccepted: 1",
    "Group Status: Accepted",
};

} // namespace

TEST(Convert999, TextBetweenInterchangesHidesNoInterchange)
{
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        const AckReport report = Convert999Report(ReplaceAll(ReadFixture("mailbox.999"), "\n", lineEnd));
        ASSERT_TRUE(report.converted) << report.problem;
        EXPECT_EQ(report.incomplete, "");
        EXPECT_EQ(report.lines, MailboxReport);
        EXPECT_EQ(report.colourSets, (std::vector<ColourSet>{{13, ReportColour::Red}, {14, ReportColour::Red}}));
    }
}

TEST(Convert999, InterchangeEndingBeforeItsIeaShowsWhatWasReadUnderAWarning)
{
    const std::string mailbox = ReadFixture("mailbox.999");
    // The first interchange loses its end (the second one's ISA follows at
    // once), then the file stops inside the second one's AK9.
    const std::string first = mailbox.substr(0, mailbox.find("AK9*R"));
    const std::string second = mailbox.substr(mailbox.find("ISA|"));
    const AckReport report = Convert999Report(first + second.substr(0, second.find("AK9|A|1") + 5));
    ASSERT_TRUE(report.converted) << report.problem;
    EXPECT_EQ(report.incomplete, "an interchange ends without its IEA segment");
    Lines expected = {IncompleteWarning("an interchange ends without its IEA segment")};
    expected.insert(expected.end(), MailboxReport.begin(), MailboxReport.begin() + 14);
    expected.insert(expected.end(), MailboxReport.begin() + 18, MailboxReport.begin() + 26);
    EXPECT_EQ(report.lines, expected);
    EXPECT_EQ(IncompleteWarning("the file ends before its IEA segment"),
              "WARNING: The file is incomplete (the file ends before its IEA segment); the report shows what was read.");
}

// rejected.999 is the demo clearinghouse's answer to a claim file whose
// first set holds an unreadable amount: the set reads rejected with the
// segment, claim and element at fault, and the view turns red.
TEST(Convert999, RejectedSetShowsWhereAndWhyInRed)
{
    const AckReport report = Convert999Report(ReadFixture("rejected.999"));
    ASSERT_TRUE(report.converted) << report.problem;
    ASSERT_EQ(report.lines.size(), 21u);
    EXPECT_EQ(Lines(report.lines.begin() + 7, report.lines.begin() + 17),
              (Lines{"Batch: 0001", " Segment: CLM  Pos: 9  Loop: 2300  Reason: Segment has data element errors",
                     " Claim Identifier: 1001", "", " Pos: 2  Reason: Invalid character in data element",
                     "   Bad Data: 18A4", "Batch Status: REJECTED  Reason: One or more segments in error", "",
                     "Batch: 0002", "Batch Status: Accepted"}));
    EXPECT_EQ(report.lines.back(), "Group Status: Partial Acceptance (1 of 2 received sets accepted)");
    EXPECT_EQ(report.colourSets, (std::vector<ColourSet>{{13, ReportColour::Red}, {17, ReportColour::Red}}));
}
