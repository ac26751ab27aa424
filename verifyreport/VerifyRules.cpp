#include "VerifyRules.h"

#include <cstdlib>
#include <utility>

#include "FormatFloat.h"

namespace {

// Payer type codes as the practice system files them; the rest is commercial.
const std::pair<const char *, const char *> filingTypes[] = {
    {"0", "Type: Medicare"},
    {"1", "Type: Medicaid"},
    {"7", "Type: Blue Cross/Blue Shield"},
    {"2", "Type: Champus"},
    {"3", "Type: Champus"},
};

TColor MarkedWhen(bool doubtful, TColor mark)
{
    return doubtful ? mark : clWhite;
}

// What fits of text with the cut mark after it; "" only when not even the
// mark fits.
std::string CutToFit(std::string text, double width, const TTextMeasure &measure)
{
    while (!text.empty()) {
        // A whole character: its continuation bytes, then its first.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty())
            text.pop_back();
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (measure(text + SCutMark) <= width)
            return text + SCutMark;
    }
    return measure(SCutMark) <= width ? SCutMark : "";
}

} // namespace

std::string FilingTypeLabel(const std::string &type)
{
    for (const auto &[code, label] : filingTypes)
        if (type == code)
            return label;
    return "Type: Commercial";
}

TClaimMarks ClaimMarks(const TClaimCheckValues &claim)
{
    TClaimMarks marks;
    marks.ShowReferringName = !claim.RefPhy.empty();
    marks.Insurance = MarkedWhen(claim.Company.empty(), clRed);
    marks.PatientRelease = MarkedWhen(claim.PatRel != "Y", clYellow);
    marks.ProviderSignature = MarkedWhen(claim.ProvSOF != "Y", clYellow);
    marks.PatientAssignment = MarkedWhen(claim.PatAB != "Y", clYellow);
    marks.Diagnosis = MarkedWhen(claim.Diag1.empty(), clRed);
    marks.ProviderAccept = MarkedWhen(claim.ProvAA != "A", clYellow);
    marks.ReferringCode = MarkedWhen(claim.RefPhyIdNull && !claim.RefPhy.empty(), clRed);
    return marks;
}

TColor ProcedureCodeColour(const std::string &medTos, const std::string &medPos)
{
    return MarkedWhen(medTos.empty() || medPos.empty(), clYellow);
}

TColor ClaimTotalColour(const std::string &printedTotal)
{
    return MarkedWhen(printedTotal == "$0.00", clRed);
}

std::string FormatMoney(Currency amount)
{
    return FormatFloat("$0.00", amount.ToDouble());
}

Currency CentsOf(Currency amount)
{
    const int64_t cent = Currency::Scale / 100;
    const int64_t magnitude = (std::llabs(amount.Units) + cent / 2) / cent * cent;
    return Currency::FromUnits(amount.Units < 0 ? -magnitude : magnitude);
}

void TVerifyTotals::ReportStart()
{
    claimTotal_ = {};
    reportTotal_ = {};
    payerTotal_ = {};
    payerClaims_ = 0;
    reportClaims_ = 0;
}

void TVerifyTotals::PayerStart()
{
    payerTotal_ = {};
    payerClaims_ = 0;
}

void TVerifyTotals::ClaimStart()
{
    claimTotal_ = {};
}

void TVerifyTotals::AddLine(Currency extended)
{
    const int64_t cents = CentsOf(extended).Units;
    claimTotal_.Units += cents;
    payerTotal_.Units += cents;
    reportTotal_.Units += cents;
}

void TVerifyTotals::ClaimPrinted()
{
    ++payerClaims_;
    ++reportClaims_;
}

std::string TVerifyTotals::PayerTotalText() const
{
    return FormatMoney(payerTotal_);
}

std::string TVerifyTotals::PayerCountText() const
{
    return "Payor Claim Count " + std::to_string(payerClaims_);
}

std::string TVerifyTotals::ReportCountText() const
{
    return "Report Claim Count " + std::to_string(reportClaims_);
}

std::string FitToColumn(const std::string &value, double width, bool wraps, const TTextMeasure &measure)
{
    if (!wraps)
        return measure(value) <= width ? value : CutToFit(value, width, measure);
    // Words end after a blank or a "-", as the lines break. A word fits
    // when it does with its blank, or without the blank narrower than the
    // column (a word as wide as the column loses its last letter otherwise).
    std::string fitted, word;
    auto take = [&] {
        std::string core = word;
        while (!core.empty() && core.back() == ' ')
            core.pop_back();
        const bool fits = measure(word) <= width || measure(core) < width;
        fitted += fits ? word : CutToFit(core, width - 1, measure) + word.substr(core.size());
        word.clear();
    };
    for (char c : value) {
        word += c;
        if (c == ' ' || c == '-')
            take();
    }
    if (!word.empty())
        take();
    return fitted;
}
