#pragma once
// The form of the claim verification report; never shown itself. It holds
// the report RpVerify: per payer, filing type and file ID, every claim just
// written with its service lines, claim and payer totals and the report's
// counts, with coloured backgrounds on the values the operator should check
// before sending. The send road sets RpLabel28 (the mode) and RpLabel38 (the
// builder's note on the provider signature) and calls RpVerify.Print or
// RpVerify.Preview.
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "RpBandRep.h"
#include "RpCtrls.h"
#include "VerifyRules.h"

class TVerifyDataSets;

class TfrmVerificationRpt : public QWidget {
public:
    explicit TfrmVerificationRpt(QWidget *parent = nullptr);
    ~TfrmVerificationRpt() override;

    // The datasets the report walks (the claim builder's); the fields and
    // levels of the report are bound to them by name.
    void SetDataSets(TVerifyDataSets *dataSets);

    TBandRep RpVerify{"RpVerify"};

    // Bands, top to bottom.
    TRpBand *RpBand1 = nullptr;            // title
    TRpSubDetail *RpSubDetail3 = nullptr;  // payer group
    TRpBand *RpBand3 = nullptr;            // claim header
    TRpSubDetail *RpSubDetail1 = nullptr;  // claim: its first row
    TRpChildBand *RpClaimRows = nullptr;   // claim: rows 2 to 4
    TRpChildBand *RpClaimRowsEnd = nullptr; // claim: rows 5 and 6
    TRpBand *RpBand4 = nullptr;            // service-line header
    TRpSubDetail *RpSubDetail2 = nullptr;  // service line
    TRpBand *RpBand5 = nullptr;            // claim footer
    TRpBand *RpBand7 = nullptr;            // payer footer
    TRpBand *RpBand6 = nullptr;            // summary
    TRpBand *RpBand2 = nullptr;            // page footer
    TRpBand *RpBand8 = nullptr;            // page header: the payer group a page continues
    TRpChildBand *RpBand9 = nullptr;       // page header: the claim a page continues
    TRpChildBand *RpBand10 = nullptr;      // page header: that claim's service-line captions

    TRpLabel *RpLabel28 = nullptr; // "MODE: " and the setup mode
    TRpLabel *RpLabel29 = nullptr; // filing type
    TRpLabel *RpLabel16 = nullptr; // "Insurance"
    TRpLabel *RpLabel9 = nullptr;  // "Provider Signature On File:"
    TRpLabel *RpLabel7 = nullptr;  // "Patient Release Of Info"
    TRpLabel *RpLabel6 = nullptr;  // "Patient Assignment: "
    TRpLabel *RpLabel8 = nullptr;  // "Provider Accept Assignment: "
    TRpLabel *RpLabel10 = nullptr; // "Diagnosis"
    TRpDBText *RpDBText26 = nullptr; // referring doctor's name
    TRpDBText *dbtREF_CODE = nullptr;
    TRpDBText *RpDBText13 = nullptr; // the service line's procedure code
    TRpExpr *calcClaimTotal = nullptr;
    TRpLabel *RpLabel5 = nullptr;  // payer claim count
    TRpLabel *RpLabel32 = nullptr; // payer total
    TRpLabel *RpLabel35 = nullptr; // report claim count
    TRpExpr *RpExpr2 = nullptr;    // report total
    TRpLabel *RpLabel38 = nullptr; // the builder's provider-signature note

private:
    void BuildBands();
    void BuildControls();
    void BindEvents();

    void RpVerifyBeforePrint(TCustomBandRep &Sender, bool &PrintReport);
    void RpSubDetail3BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void RpBand3BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void RpSubDetail1BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void RpSubDetail2BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void RpSubDetail2AfterPrint(TRpCustomBand &Sender, bool BandPrinted);
    void RpBand5BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void RpBand7BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void RpBand6BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void RpBand8BeforePrint(TRpCustomBand &Sender, bool &PrintBand);
    void calcClaimTotalPrint(TRpCustomLabel &Sender, std::string &Value);

    // The current claim's checked values.
    TClaimMarks CurrentClaimMarks() const;

    TVerifyDataSets *data_ = nullptr;
    // Each field control and the name of the dataset it shows.
    std::vector<std::pair<TRpDBText *, std::string>> fieldSources_;
    TVerifyTotals totals_;
    // A payer group has begun and its footer is still to come; its payer
    // band is printing (the page it starts needs no repeated header).
    bool payerOpen_ = false, payerStarting_ = false;
    // A claim's first row has begun printing, its service-line captions
    // have printed, and its footer is still to come.
    bool claimOpen_ = false, linesOpen_ = false;
};
