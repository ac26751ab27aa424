#pragma once
// What the verification report decides without a report: the filing-type
// label of a payer group, the background colours that mark doubtful values
// for the operator, and the claim counts and payer total it prints.
#include <cstdint>
#include <functional>
#include <string>

#include "RpMetafile.h"
#include "Variant.h"

// "Type: Medicare", "Type: Medicaid", ... by the payer row's TYPE.
std::string FilingTypeLabel(const std::string &type);

// The values of one claim that the claim band checks.
struct TClaimCheckValues {
    std::string Company;  // the insurance record's COMPANY
    std::string PatRel;   // release of information, "Y" when on file
    std::string ProvSOF;  // provider signature on file, "Y"
    std::string PatAB;    // benefits assigned by the patient, "Y"
    std::string ProvAA;   // provider accepts assignment, "A"
    std::string Diag1;    // the invoice's first diagnosis
    std::string RefPhy;   // referring doctor's code
    bool RefPhyIdNull = true;
};

// Background colours of the claim's captions (white, or red or yellow where
// a value needs checking), and whether the referring doctor's name prints.
struct TClaimMarks {
    TColor Insurance = clWhite;
    TColor PatientRelease = clWhite;
    TColor ProviderSignature = clWhite;
    TColor PatientAssignment = clWhite;
    TColor Diagnosis = clWhite;
    TColor ProviderAccept = clWhite;
    TColor ReferringCode = clWhite;
    bool ShowReferringName = false;
    bool operator==(const TClaimMarks &) const = default;
};

TClaimMarks ClaimMarks(const TClaimCheckValues &claim);

// The service line's procedure code: yellow without a place or type of service.
TColor ProcedureCodeColour(const std::string &medTos, const std::string &medPos);

// The claim total as printed: red when the claim charges nothing.
TColor ClaimTotalColour(const std::string &printedTotal);

// Ends a value cut to fit its column, so a cut value never passes for a
// whole one (two long names cut alike would print alike).
inline constexpr const char *SCutMark = "\u2026";

// A text's width in the column's font.
using TTextMeasure = std::function<double(const std::string &)>;
// The value as a column `width` wide shows it. A column of one line shows
// the value whole when it fits, else what fits and the mark. A column that
// wraps breaks lines after a blank or a "-" and cuts only a word wider than
// the column, to what fits and the mark.
std::string FitToColumn(const std::string &value, double width, bool wraps, const TTextMeasure &measure);

// An amount with the report's money mask "$0.00".
std::string FormatMoney(Currency amount);
// A line amount rounded to cents, halves away from zero, as the claim file writes it.
Currency CentsOf(Currency amount);

// Amounts are summed exactly, each line rounded to cents first as the claim
// file writes it, so the totals are those of the file; the texts are those
// the claim footer, the payer footer and the summary print.
class TVerifyTotals {
public:
    void ReportStart();
    void PayerStart();
    void ClaimStart();
    void AddLine(Currency extended);
    void ClaimPrinted();

    Currency PayerTotal() const { return payerTotal_; }
    std::string ClaimTotalText() const { return FormatMoney(claimTotal_); }
    std::string ReportTotalText() const { return FormatMoney(reportTotal_); }
    int32_t PayerClaimCount() const { return payerClaims_; }
    int32_t ReportClaimCount() const { return reportClaims_; }

    std::string PayerTotalText() const;   // "$0.00"
    std::string PayerCountText() const;   // "Payor Claim Count 3"
    std::string ReportCountText() const;  // "Report Claim Count 12"

private:
    Currency claimTotal_, payerTotal_, reportTotal_;
    int32_t payerClaims_ = 0;
    int32_t reportClaims_ = 0;
};

