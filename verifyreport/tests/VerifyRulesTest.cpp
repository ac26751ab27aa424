// The verification report's decisions that need no report: filing-type
// labels, the marks on doubtful values, and the counts and payer total.
#include <gtest/gtest.h>

#include <ostream>

#include "VerifyRules.h"

namespace {

TEST(FilingTypeLabelTest, PayerTypeCodes)
{
    const std::pair<const char *, const char *> cases[] = {
        {"0", "Type: Medicare"},
        {"1", "Type: Medicaid"},
        {"7", "Type: Blue Cross/Blue Shield"},
        {"2", "Type: Champus"},
        {"3", "Type: Champus"},
        {"5", "Type: Commercial"},
        {"", "Type: Commercial"},
        {"00", "Type: Commercial"}, // exact text, not a number
        {"0 ", "Type: Commercial"},
    };
    for (const auto &[type, label] : cases)
        EXPECT_EQ(FilingTypeLabel(type), label) << '"' << type << '"';
}

// A claim on file in every respect.
TClaimCheckValues SoundClaim()
{
    TClaimCheckValues c;
    c.Company = "MEDICARE PART B";
    c.PatRel = c.ProvSOF = c.PatAB = "Y";
    c.ProvAA = "A";
    c.Diag1 = "I10";
    c.RefPhy = "REF001";
    c.RefPhyIdNull = false;
    return c;
}

TEST(ClaimMarksTest, ASoundClaimIsAllWhite)
{
    const TClaimMarks marks = ClaimMarks(SoundClaim());
    EXPECT_EQ(marks, (TClaimMarks{clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, true}));
}

struct MarkCase {
    const char *what;
    void (*change)(TClaimCheckValues &);
    TColor TClaimMarks::*mark;
    TColor colour;
};

void PrintTo(const MarkCase &c, std::ostream *os)
{
    *os << c.what;
}

class ClaimMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(ClaimMarkTest, OnlyTheDoubtfulCaptionIsMarked)
{
    TClaimCheckValues claim = SoundClaim();
    GetParam().change(claim);
    TClaimMarks expected = ClaimMarks(SoundClaim());
    expected.*GetParam().mark = GetParam().colour;
    EXPECT_EQ(ClaimMarks(claim), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ClaimMarkTest,
    testing::Values(
        MarkCase{"NoCompany", [](TClaimCheckValues &c) { c.Company.clear(); }, &TClaimMarks::Insurance, clRed},
        MarkCase{"ReleaseN", [](TClaimCheckValues &c) { c.PatRel = "N"; }, &TClaimMarks::PatientRelease, clYellow},
        MarkCase{"ReleaseLowerCase", [](TClaimCheckValues &c) { c.PatRel = "y"; }, &TClaimMarks::PatientRelease,
                 clYellow},
        MarkCase{"SignatureN", [](TClaimCheckValues &c) { c.ProvSOF = "N"; }, &TClaimMarks::ProviderSignature,
                 clYellow},
        MarkCase{"AssignmentN", [](TClaimCheckValues &c) { c.PatAB = "N"; }, &TClaimMarks::PatientAssignment,
                 clYellow},
        MarkCase{"NoDiagnosis", [](TClaimCheckValues &c) { c.Diag1.clear(); }, &TClaimMarks::Diagnosis, clRed},
        MarkCase{"AcceptC", [](TClaimCheckValues &c) { c.ProvAA = "C"; }, &TClaimMarks::ProviderAccept, clYellow},
        MarkCase{"AcceptY", [](TClaimCheckValues &c) { c.ProvAA = "Y"; }, &TClaimMarks::ProviderAccept, clYellow},
        MarkCase{"ReferringWithoutID", [](TClaimCheckValues &c) { c.RefPhyIdNull = true; },
                 &TClaimMarks::ReferringCode, clRed}),
    [](const testing::TestParamInfo<MarkCase> &info) { return info.param.what; });

TEST(ClaimMarksTest, NoReferringDoctorPrintsNoNameAndMarksNoCode)
{
    TClaimCheckValues claim = SoundClaim();
    claim.RefPhy.clear();
    claim.RefPhyIdNull = true;
    const TClaimMarks marks = ClaimMarks(claim);
    EXPECT_FALSE(marks.ShowReferringName);
    EXPECT_EQ(marks.ReferringCode, clWhite);
}

TEST(ServiceLineMarksTest, ProcedureCodeWantsPlaceAndType)
{
    EXPECT_EQ(ProcedureCodeColour("1", "11"), clWhite);
    EXPECT_EQ(ProcedureCodeColour("", "11"), clYellow);
    EXPECT_EQ(ProcedureCodeColour("1", ""), clYellow);
    EXPECT_EQ(ProcedureCodeColour("", ""), clYellow);
}

TEST(ServiceLineMarksTest, ZeroClaimTotalIsRed)
{
    EXPECT_EQ(ClaimTotalColour("$0.00"), clRed);
    EXPECT_EQ(ClaimTotalColour("$0.01"), clWhite);
    EXPECT_EQ(ClaimTotalColour("$110.00"), clWhite);
}

TEST(VerifyTotalsTest, EachLineIsRoundedToCentsOnceAsInTheClaimFile)
{
    TVerifyTotals totals;
    totals.ReportStart();
    totals.PayerStart();
    totals.ClaimStart();
    for (int i = 0; i < 3; ++i)
        totals.AddLine(Currency::FromUnits(100050)); // 10.005
    EXPECT_EQ(totals.ClaimTotalText(), "$30.03");
    totals.ClaimPrinted();
    totals.ClaimStart();
    totals.AddLine(Currency::FromUnits(49));
    EXPECT_EQ(totals.ClaimTotalText(), "$0.00");
    EXPECT_EQ(totals.PayerTotalText(), "$30.03");
    EXPECT_EQ(totals.ReportTotalText(), "$30.03");
    EXPECT_EQ(CentsOf(Currency::FromUnits(-100050)).Units, -100100);
}

TEST(VerifyTotalsTest, PayerGroupsAndTheWholeReport)
{
    TVerifyTotals totals;
    totals.ReportStart();
    totals.PayerStart();
    // Ten lines of 0.10: a double sum would not give 1.00 exactly.
    for (int i = 0; i < 10; ++i)
        totals.AddLine(Currency::FromUnits(1000));
    totals.ClaimPrinted();
    totals.AddLine(Currency::FromUnits(1234500));
    totals.ClaimPrinted();
    EXPECT_EQ(totals.PayerTotal().Units, 1244500);
    EXPECT_EQ(totals.PayerTotalText(), "$124.45");
    EXPECT_EQ(totals.PayerCountText(), "Payor Claim Count 2");

    totals.PayerStart();
    EXPECT_EQ(totals.PayerTotalText(), "$0.00");
    totals.AddLine(Currency::FromUnits(45000));
    totals.ClaimPrinted();
    EXPECT_EQ(totals.PayerTotalText(), "$4.50");
    EXPECT_EQ(totals.PayerCountText(), "Payor Claim Count 1");
    EXPECT_EQ(totals.ReportCountText(), "Report Claim Count 3");

    totals.ReportStart();
    EXPECT_EQ(totals.ReportCountText(), "Report Claim Count 0");
    EXPECT_EQ(totals.PayerCountText(), "Payor Claim Count 0");
}

TEST(VerifyTotalsTest, MoneyMask)
{
    EXPECT_EQ(FormatMoney(Currency::FromUnits(0)), "$0.00");
    EXPECT_EQ(FormatMoney(Currency::FromUnits(1500000)), "$150.00");
    EXPECT_EQ(FormatMoney(Currency::FromUnits(99950)), "$10.00"); // 9.995 rounds half away from zero
}

// Column widths counted in characters: one unit a character, the mark one too.
double Characters(const std::string &text)
{
    double n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

struct FitCase {
    const char *value;
    double width;
    bool wraps;
    const char *shown;
};

std::ostream &operator<<(std::ostream &out, const FitCase &c)
{
    return out << '"' << c.value << "\" in " << c.width << (c.wraps ? " wrapping" : "");
}

class FitToColumnTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitToColumnTest, ACutValueEndsWithTheMark)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(FitToColumn(c.value, c.width, c.wraps, Characters), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FitToColumnTest,
    testing::Values(
        // One line: whole when it fits, else what fits and the mark.
        FitCase{"XQW98765", 8, false, "XQW98765"}, FitCase{"XQW9876543210", 8, false, "XQW9876\u2026"},
        FitCase{"AB CDEFGHIJ", 6, false, "AB CD\u2026"}, FitCase{"AB   CDEFGH", 6, false, "AB\u2026"},
        // Wrapping: names break between words; only a word wider than the
        // column is cut, narrower than the column with its mark.
        FitCase{"SMITH, JOHN Q", 8, true, "SMITH, JOHN Q"},
        FitCase{"MONTGOMERY-WORTHINGTON, MAX", 13, true, "MONTGOMERY-WORTHINGTON, MAX"},
        FitCase{"WOLFESCHLEGELSTEINHAUSEN, HUBERT", 12, true, "WOLFESCHLE\u2026 HUBERT"},
        FitCase{"WOLFESCHLEGELSTEINHAUSEN", 12, true, "WOLFESCHLE\u2026"},
        // As wide as the column: whole at the end, cut where its blank
        // would push the last letter out.
        FitCase{"JO ABCDEFGHIJ", 10, true, "JO ABCDEFGHIJ"}, FitCase{"ABCDEFGHIJ K", 10, true, "ABCDEFGH\u2026 K"},
        // Characters are never split; a column too narrow for the mark shows nothing.
        FitCase{"\u00C4\u00D6\u00DC\u00C4\u00D6\u00DC\u00C4", 5, false, "\u00C4\u00D6\u00DC\u00C4\u2026"},
        FitCase{"ABC", 0, false, ""}));

} // namespace
