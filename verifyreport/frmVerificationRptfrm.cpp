#include "frmVerificationRptfrm.h"

#include <string>
#include <utility>
#include <vector>

#include "DataSet.h"
#include "Field.h"
#include "RpController.h"
#include "VerifyDataSets.h"

namespace {

// Measures in inches, the report's unit.
constexpr double PrintWidth = 7.5;
constexpr double Row = 0.19;

enum class TKind { Label, Field };

// One text control of the layout: a fixed caption, or a field of a named
// dataset. A right-aligned control is placed by its right edge.
struct TPlace {
    TKind Kind;
    std::string Name;
    const char *Text; // caption, or field name
    const char *DataSet;
    double Left, Top;
    TAlignment Align = taLeftJustify;
    // A column of its own: the width the text is clipped to (0: as wide as
    // the text), and a smaller font where the column's widest value needs it.
    double Width = 0;
    int FontSize = 0;
};

// The columns of a claim's first row, shared by the captions above them:
// each as wide as the widest value its field holds (a chart number of 10,
// a policy number of 25, a group number of 20 characters); the patient's
// name wraps within its column.
struct TColumn {
    double Left, Width;
    int FontSize;
};
constexpr TColumn InvoiceColumn{0, 0.75, 0}, ChartColumn{0.8, 0.95, 0}, NameColumn{1.8, 2.05, 0},
    PolicyColumn{3.9, 2.05, 8}, GroupColumn{6.0, 1.5, 8};

TPlace Column(TPlace place, const TColumn &column)
{
    place.Left = column.Left;
    place.Width = column.Width;
    place.FontSize = column.FontSize;
    return place;
}

TPlace Caption(const char *name, const char *text, double left, double top, TAlignment align = taLeftJustify)
{
    return {TKind::Label, name, text, "", left, top, align};
}

TPlace Field(const char *name, const char *dataSet, const char *field, double left, double top,
             TAlignment align = taLeftJustify)
{
    return {TKind::Field, name, field, dataSet, left, top, align};
}

// Controls whose names take `suffix`: the payer band's and the page
// header's copies of one row.
std::vector<TPlace> Named(std::vector<TPlace> places, const std::string &suffix)
{
    for (TPlace &place : places)
        place.Name += suffix;
    return places;
}

// The payer line: payer ID, file ID and filing type.
std::vector<TPlace> PayerLine(const std::string &suffix)
{
    return Named({Caption("lblPayorID", "Payor ID: ", 0, 0.05),
                  Field("dbtPAYOR", "qryVerifyPayors", "PAYOR", 0.85, 0.05),
                  Caption("lblFileID", "FileID: ", 2.6, 0.05),
                  Field("dbtFILEID", "qryVerifyPayors", "FILEID", 3.2, 0.05),
                  Caption("RpLabel29", "Type: Commercial", 5.0, 0.05)},
                 suffix);
}

// The captions of the claim columns, on a row of the band at `top`.
std::vector<TPlace> ClaimCaptions(const std::string &suffix, double top)
{
    const char *captions[][2] = {{"lblInvoice", "Invoice"},
                                 {"lblChart", "Chart"},
                                 {"lblPatientName", "Patient Name"},
                                 {"lblPolicy", "Policy Number"},
                                 {"lblGroup", "Group Number"}};
    const TColumn *columns[] = {&InvoiceColumn, &ChartColumn, &NameColumn, &PolicyColumn, &GroupColumn};
    std::vector<TPlace> places;
    for (size_t i = 0; i < std::size(captions); ++i)
        places.push_back(Caption(captions[i][0], captions[i][1], columns[i]->Left, top));
    return Named(std::move(places), suffix);
}

// The claim's first row: invoice, chart, patient's name, policy and group.
std::vector<TPlace> ClaimFirstRow(const std::string &suffix, double top)
{
    return Named({Column(Field("dbtINVOICE", "tblKVVerify", "INVOICE", 0, top), InvoiceColumn),
                  Column(Field("dbtPATIENT", "tblInvoice", "PATIENT", 0, top), ChartColumn),
                  Column(Field("dbtFULLNAME", "tblPatient", "FULLNAME", 0, top), NameColumn),
                  Column(Field("dbtINS1_ID", "tblInvoice", "INS1_ID", 0, top), PolicyColumn),
                  Column(Field("dbtINS1_GROUP", "tblInvoice", "INS1_GROUP", 0, top), GroupColumn)},
                 suffix);
}

// The column captions of the service lines.
std::vector<TPlace> LineCaptions(const std::string &suffix)
{
    return Named({Caption("lblDate", "Date", 0.3, 0.02),
                  Caption("lblProcedure", "Procedure", 1.3, 0.02),
                  Caption("lblUnits", "Units", 2.3, 0.02),
                  Caption("lblDiagnosis", "Diagnosis", 2.9, 0.02),
                  Caption("lblPlace", "Place", 3.8, 0.02),
                  Caption("lblType", "Type", 4.4, 0.02),
                  Caption("lblModifiers", "Modifiers", 5.0, 0.02),
                  Caption("lblAmount", "Amount", PrintWidth, 0.02, taRightJustify)},
                 suffix);
}

void Bold(TRpBasePanel &panel)
{
    TRpFont font = panel.Font();
    font.Bold = true;
    panel.SetFont(font);
}

void SetPosition(TRpPrintable &control, double left, double top, TAlignment align)
{
    control.Size().SetTop(top);
    if (align == taRightJustify) {
        // Autosized text grows to the left of its right edge.
        control.Size().SetWidth(1);
        control.Size().SetLeft(left - 1);
    } else {
        control.Size().SetLeft(left);
    }
    control.SetAlignment(align);
}

// A column's value as it fits the column, a cut marked as such.
void MarkCuts(TRpCustomLabel &column, std::string &value)
{
    const TRpFont font = column.Font();
    const auto measure = [&font](const std::string &text) {
        TMetafile scratch;
        TMetafileCanvas canvas(scratch);
        canvas.Font = font;
        return double(canvas.TextWidth(text));
    };
    value = FitToColumn(value, column.Size().NativeValue(TRpPrintableSize::iWidth), column.AutoStretch, measure);
}

// Field controls with the name of their dataset, bound when the datasets come.
using TFieldSources = std::vector<std::pair<TRpDBText *, std::string>>;

void Place(TRpCustomBand &band, const std::vector<TPlace> &places, TFieldSources *sources = nullptr)
{
    for (const TPlace &place : places) {
        TRpCustomLabel *control;
        if (place.Kind == TKind::Label) {
            control = &band.AddControl<TRpLabel>(place.Name);
            control->SetCaption(place.Text);
        } else {
            auto &field = band.AddControl<TRpDBText>(place.Name);
            field.SetDataField(place.Text);
            if (sources)
                sources->emplace_back(&field, place.DataSet);
            control = &field;
        }
        SetPosition(*control, place.Left, place.Top, place.Align);
        if (place.Width > 0) {
            control->AutoSize = false;
            control->Size().SetWidth(place.Width);
            control->OnPrint = MarkCuts;
        }
        if (place.FontSize > 0) {
            TRpFont font = control->Font();
            font.Size = place.FontSize;
            control->SetFont(font);
        }
    }
}

void RuledLine(TRpCustomBand &band, const char *name, double left, double top, double width)
{
    auto &line = band.AddControl<TRpShape>(name);
    line.Shape = rpsHorLine;
    line.Size().SetLeft(left);
    line.Size().SetTop(top);
    line.Size().SetWidth(width);
    line.Size().SetHeight(0.04);
}

TRpExpr &Total(TRpCustomBand &band, const char *name, TRpBasePanel &master, bool resetAfterPrint, double right,
               double top)
{
    auto &total = band.AddControl<TRpExpr>(name);
    total.SetExpression("SUM(EXTENDED)");
    total.SetMask("$0.00");
    total.Master = &master;
    total.ResetAfterPrint = resetAfterPrint;
    SetPosition(total, right, top, taRightJustify);
    return total;
}

// A field's text on the dataset's current record; empty without one.
std::string Text(const TDataSet &dataSet, const char *field)
{
    if (!dataSet.Active() || dataSet.IsEmpty())
        return {};
    return dataSet.FieldByName(field).AsString();
}

} // namespace

TfrmVerificationRpt::TfrmVerificationRpt(QWidget *parent) : QWidget(parent)
{
    setObjectName("frmVerificationRpt");
    RpVerify.ReportTitle = "EMC Verification";
    RpVerify.SetUnits(TRpUnit::Inches);
    RpVerify.Page().SetPaperSize(TRpPaperSize::Letter);
    RpVerify.Page().SetOrientation(poPortrait);
    RpVerify.Page().SetColumns(1);
    RpVerify.Page().SetLeftMargin(0.5);
    RpVerify.Page().SetRightMargin(0.5);
    RpVerify.Page().SetTopMargin(0.5);
    RpVerify.Page().SetBottomMargin(0.5);
    RpVerify.Options = {TRpReportOption::FirstPageHeader, TRpReportOption::LastPageFooter};
    RpVerify.SetPrintIfEmpty(true);
    RpVerify.SetFont(TRpFont{"Arial", 10});
    RpVerify.PreviewInitialState = TRpWindowState::wsMaximized;
    RpVerify.PrevInitialZoom = rpZoomToFit;
    RpVerify.PrevShowThumbs = false;
    RpVerify.PrevShowSearch = false;
    BuildBands();
    BuildControls();
    BindEvents();
}

TfrmVerificationRpt::~TfrmVerificationRpt() = default;

void TfrmVerificationRpt::BuildBands()
{
    RpBand1 = &RpVerify.AddBand(rbTitle, "RpBand1");
    RpBand1->Size().SetHeight(0.5);

    // The report and its payer band walk the same payer query: the band's
    // pass runs the query to its end, so the report's own loop runs once.
    RpSubDetail3 = &RpVerify.AddBand<TRpSubDetail>("RpSubDetail3");
    RpSubDetail3->SetMaster(&RpVerify);
    RpSubDetail3->ForceNewPage = true;
    RpSubDetail3->SetPrintIfEmpty(true);
    RpSubDetail3->Size().SetHeight(0.3);
    Bold(*RpSubDetail3);

    RpBand3 = &RpVerify.AddBand(rbGroupHeader, "RpBand3");
    RpBand3->Size().SetHeight(5 * Row + 0.08);
    Bold(*RpBand3);
    RpBand4 = &RpVerify.AddBand(rbGroupHeader, "RpBand4");
    RpBand4->Size().SetHeight(Row + 0.04);
    Bold(*RpBand4);
    RpBand5 = &RpVerify.AddBand(rbGroupFooter, "RpBand5");
    RpBand5->Size().SetHeight(Row + 0.14);
    RpBand7 = &RpVerify.AddBand(rbGroupFooter, "RpBand7");
    RpBand7->Size().SetHeight(Row + 0.1);

    RpSubDetail1 = &RpVerify.AddBand<TRpSubDetail>("RpSubDetail1");
    RpSubDetail1->SetMaster(RpSubDetail3);
    RpSubDetail1->SetHeaderBand(RpBand3);
    RpSubDetail1->SetFooterBand(RpBand7);
    RpSubDetail1->SetPrintIfEmpty(true);
    // The claim's first row stretches with a long patient name, its fourth
    // with a long referring doctor's name; the rows after each follow in a
    // child band, below however many lines the name took.
    RpSubDetail1->Size().SetHeight(Row + 0.08);
    RpSubDetail1->SetHasChild(true);
    RpClaimRows = RpSubDetail1->ChildBand();
    RpClaimRows->Size().SetHeight(3 * Row + 0.02);
    RpClaimRows->SetHasChild(true);
    RpClaimRowsEnd = RpClaimRows->ChildBand();
    RpClaimRowsEnd->Size().SetHeight(2 * Row + 0.02);
    // The claim keeps its rows and the service-line header together.
    RpClaimRowsEnd->SetLinkBand(RpBand4);
    RpClaimRows->SetLinkBand(RpClaimRowsEnd);
    RpSubDetail1->SetLinkBand(RpClaimRows);

    RpSubDetail2 = &RpVerify.AddBand<TRpSubDetail>("RpSubDetail2");
    RpSubDetail2->SetMaster(RpSubDetail1);
    RpSubDetail2->SetHeaderBand(RpBand4);
    RpSubDetail2->SetFooterBand(RpBand5);
    RpSubDetail2->SetPrintIfEmpty(true);
    RpSubDetail2->Size().SetHeight(Row);

    RpBand6 = &RpVerify.AddBand(rbSummary, "RpBand6");
    RpBand6->Size().SetHeight(Row + 0.2);
    RpBand2 = &RpVerify.AddBand(rbPageFooter, "RpBand2");
    RpBand2->Size().SetHeight(2 * Row + 0.05);

    // A page that continues a payer group says whose claims it lists, and
    // one that continues a claim whose claim it is.
    RpBand8 = &RpVerify.AddBand(rbPageHeader, "RpBand8");
    RpBand8->Size().SetHeight(2 * Row + 0.1);
    Bold(*RpBand8);
    RpBand8->SetHasChild(true);
    RpBand9 = RpBand8->ChildBand();
    RpBand9->SetName("RpBand9");
    RpBand9->Size().SetHeight(Row + 0.06);
    RpBand9->SetHasChild(true);
    RpBand10 = RpBand9->ChildBand();
    RpBand10->SetName("RpBand10");
    RpBand10->Size().SetHeight(Row + 0.04);
    Bold(*RpBand10);
}

void TfrmVerificationRpt::BuildControls()
{
    auto &title = RpBand1->AddControl<TRpLabel>("RpLabel1");
    title.SetCaption("EMC Verification");
    title.SetFont(TRpFont{"Arial", 12, clBlack, true});
    title.SetAlignment(taCenter);
    title.SetAlignToBand(true);
    RpLabel28 = &RpBand1->AddControl<TRpLabel>("RpLabel28");
    RpLabel28->SetCaption("MODE: ");
    RpLabel28->Size().SetTop(0.25);
    RpLabel28->SetAlignment(taCenter);
    RpLabel28->SetAlignToBand(true);

    Place(*RpSubDetail3, PayerLine(""), &fieldSources_);
    RpLabel29 = static_cast<TRpLabel *>(RpSubDetail3->FindControl("RpLabel29"));

    Place(*RpBand3, {
        Caption("RpLabel16", "Insurance", 0, 0.02),
        Field("dbtINS1_CODE", "tblInvoice", "INS1_CODE", 0.9, 0.02),
        Field("dbtCOMPANY", "tblInsurance", "COMPANY", 2.0, 0.02),
        Caption("lblProvider", "Provider: ", 0, 0.02 + Row),
        Field("dbtEMPLOYEE", "tblInvoice", "EMPLOYEE", 0.9, 0.02 + Row),
        Field("dbtTITLE", "tblProvider", "TITLE", 2.0, 0.02 + Row),
        Caption("lblProvID", "ID:", 0, 0.02 + 2 * Row),
        Field("dbtPROV_ID", "tblKVVerify", "PROV_ID", 0.9, 0.02 + 2 * Row),
        Caption("lblGroupID", "Group ID: ", 2.6, 0.02 + 2 * Row),
        Field("dbtPROV_GRP", "tblKVVerify", "PROV_GRP", 3.4, 0.02 + 2 * Row),
        Caption("RpLabel9", "Provider Signature On File:", 0, 0.02 + 3 * Row),
        Field("dbtPROVSOF", "tblKVVerify", "PROVSOF", 2.3, 0.02 + 3 * Row),
    }, &fieldSources_);
    Place(*RpBand3, ClaimCaptions("", 0.06 + 4 * Row));

    RuledLine(*RpSubDetail1, "shpClaim", 0, 0, PrintWidth);
    Place(*RpSubDetail1, ClaimFirstRow("", 0.06), &fieldSources_);
    static_cast<TRpDBText *>(RpSubDetail1->FindControl("dbtFULLNAME"))->AutoStretch = true;

    // The claim's rows 2 to 4 and 5 to 6.
    const auto rowTop = [](int row) { return 0.02 + (row - 2) * Row; };
    Place(*RpClaimRows, {
        Caption("RpLabel7", "Patient Release Of Info", 0, rowTop(2)),
        Field("dbtPATREL", "tblKVVerify", "PATREL", 2.1, rowTop(2)),
        Caption("RpLabel6", "Patient Assignment: ", 0, rowTop(3)),
        Field("dbtPATAB", "tblKVVerify", "PATAB", 2.1, rowTop(3)),
        Caption("RpLabel8", "Provider Accept Assignment: ", 2.6, rowTop(3)),
        Field("dbtPROVAA", "tblKVVerify", "PROVAA", 4.8, rowTop(3)),
        Caption("lblReferring", "Referring Doctor: ", 0, rowTop(4)),
        Field("dbtREF_CODE", "tblKVVerify", "REF_PHY", 2.1, rowTop(4)),
        Column(Field("RpDBText26", "tblReferringDr", "FULLNAME", 0, rowTop(4)), {3.1, 2.35, 0}),
        Caption("lblRefID", "ID: ", 5.5, rowTop(4)),
        Field("dbtREF_PHY_ID", "tblKVVerify", "REF_PHY_ID", 5.8, rowTop(4)),
    }, &fieldSources_);
    static_cast<TRpDBText *>(RpClaimRows->FindControl("RpDBText26"))->AutoStretch = true;
    Place(*RpClaimRowsEnd, {
        Caption("lblFacility", "Facility: ", 0, rowTop(2)),
        Field("dbtFACILITY", "tblInvoice", "FACILITY", 2.1, rowTop(2)),
        Caption("lblFacID", "ID: ", 5.5, rowTop(2)),
        Field("dbtFAC_ID", "tblKVVerify", "FAC_ID", 5.8, rowTop(2)),
        Caption("RpLabel10", "Diagnosis", 0, rowTop(3)),
        Field("dbtDIAG1", "tblInvoice", "DIAG1", 2.1, rowTop(3)),
        Field("dbtDIAG2", "tblInvoice", "DIAG2", 3.1, rowTop(3)),
        Field("dbtDIAG3", "tblInvoice", "DIAG3", 4.1, rowTop(3)),
        Field("dbtDIAG4", "tblInvoice", "DIAG4", 5.1, rowTop(3)),
    }, &fieldSources_);

    Place(*RpBand4, LineCaptions(""));

    Place(*RpSubDetail2, {
        Field("dbtDATE", "tblBillDetail", "DATE", 0.3, 0),
        Field("RpDBText13", "tblProcedureCode", "CPT_CODE", 1.3, 0),
        Field("dbtUNITS", "tblBillDetail", "UNITS", 2.3, 0),
        Field("dbtDIAG", "tblBillDetail", "DIAG", 2.9, 0),
        Field("dbtMED_POS", "tblBillDetail", "MED_POS", 3.8, 0),
        Field("dbtMED_TOS", "tblBillDetail", "MED_TOS", 4.4, 0),
        Field("dbtMOD1", "tblBillDetail", "MOD1", 5.0, 0),
        Field("dbtMOD2", "tblBillDetail", "MOD2", 5.35, 0),
        Field("dbtMOD3", "tblBillDetail", "MOD3", 5.7, 0),
        Field("dbtMOD4", "tblBillDetail", "MOD4", 6.05, 0),
        Field("dbtEXTENDED", "tblBillDetail", "EXTENDED", PrintWidth, 0, taRightJustify),
    }, &fieldSources_);
    static_cast<TRpDBText *>(RpSubDetail2->FindControl("dbtEXTENDED"))->Mask = "$0.00";

    RuledLine(*RpBand5, "shpClaimTotal", 5.5, 0, PrintWidth - 5.5);
    Place(*RpBand5, {Caption("lblClaimTotal", "Claim Total: ", 5.5, 0.05)});
    calcClaimTotal = &Total(*RpBand5, "calcClaimTotal", *RpSubDetail2, true, PrintWidth, 0.05);
    RuledLine(*RpBand5, "shpClaimEnd", 0, Row + 0.08, PrintWidth);

    Place(*RpBand7, {
        Caption("RpLabel5", "Payor Claim Count 0", 0, 0.05),
        Caption("lblPayorTotal", "Payor Total: ", 5.3, 0.05),
        Caption("RpLabel32", "$0.00", PrintWidth, 0.05, taRightJustify),
    });

    Place(*RpBand6, {
        Caption("RpLabel35", "Report Claim Count 0", 0, 0.1),
        Caption("lblReportTotal", "Report Total", 5.3, 0.1),
    });
    RpExpr2 = &Total(*RpBand6, "RpExpr2", *RpSubDetail2, false, PrintWidth, 0.1);

    auto &printed = RpBand2->AddControl<TRpSysData>("RpSysData1");
    printed.SetData(rpsDateTime);
    printed.Size().SetTop(0.05);
    auto &page = RpBand2->AddControl<TRpSysData>("RpSysData2");
    page.SetData(rpsPageNumber);
    SetPosition(page, PrintWidth, 0.05, taRightJustify);
    Place(*RpBand2, {Caption("RpLabel38", "-", 0, 0.05 + Row)});

    Place(*RpBand8, PayerLine("Page"), &fieldSources_);
    Place(*RpBand8, ClaimCaptions("Page", 0.07 + Row));
    // The claim a page continues: its invoice, chart and patient, saying so
    // (one line: the name is cut to its column here), and the captions of
    // its service lines while they go on.
    std::vector<TPlace> heading = ClaimFirstRow("Page", 0.02);
    heading.resize(3);
    heading.push_back(Caption("lblContinued", "(continued)", PolicyColumn.Left, 0.02));
    Place(*RpBand9, heading, &fieldSources_);
    TRpCustomLabel &continued = *static_cast<TRpLabel *>(RpBand9->FindControl("lblContinued"));
    TRpFont italic = continued.Font();
    italic.Italic = true;
    continued.SetFont(italic);
    Place(*RpBand10, LineCaptions("Page"));

    auto label = [](TRpCustomBand *band, const char *name) {
        return static_cast<TRpLabel *>(band->FindControl(name));
    };
    auto field = [](TRpCustomBand *band, const char *name) {
        return static_cast<TRpDBText *>(band->FindControl(name));
    };
    RpLabel16 = label(RpBand3, "RpLabel16");
    RpLabel9 = label(RpBand3, "RpLabel9");
    RpLabel7 = label(RpClaimRows, "RpLabel7");
    RpLabel6 = label(RpClaimRows, "RpLabel6");
    RpLabel8 = label(RpClaimRows, "RpLabel8");
    RpLabel10 = label(RpClaimRowsEnd, "RpLabel10");
    RpDBText26 = field(RpClaimRows, "RpDBText26");
    dbtREF_CODE = field(RpClaimRows, "dbtREF_CODE");
    RpDBText13 = field(RpSubDetail2, "RpDBText13");
    RpLabel5 = label(RpBand7, "RpLabel5");
    RpLabel32 = label(RpBand7, "RpLabel32");
    RpLabel35 = label(RpBand6, "RpLabel35");
    RpLabel38 = label(RpBand2, "RpLabel38");
}

void TfrmVerificationRpt::BindEvents()
{
    RpVerify.BeforePrint = [this](TCustomBandRep &s, bool &p) { RpVerifyBeforePrint(s, p); };
    RpSubDetail3->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpSubDetail3BeforePrint(s, p); };
    RpBand3->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpBand3BeforePrint(s, p); };
    RpSubDetail1->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpSubDetail1BeforePrint(s, p); };
    RpSubDetail2->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpSubDetail2BeforePrint(s, p); };
    RpSubDetail2->AfterPrint = [this](TRpCustomBand &s, bool printed) { RpSubDetail2AfterPrint(s, printed); };
    RpBand5->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpBand5BeforePrint(s, p); };
    RpBand7->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpBand7BeforePrint(s, p); };
    RpBand6->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpBand6BeforePrint(s, p); };
    RpBand8->BeforePrint = [this](TRpCustomBand &s, bool &p) { RpBand8BeforePrint(s, p); };
    // Whether a page continues a payer group: from the payer band until the
    // group's footer has printed; the page the payer band starts is its own.
    const auto verifyBeforePrint = RpVerify.BeforePrint;
    RpVerify.BeforePrint = [this, verifyBeforePrint](TCustomBandRep &s, bool &p) {
        payerOpen_ = payerStarting_ = claimOpen_ = linesOpen_ = false;
        verifyBeforePrint(s, p);
    };
    const auto payerBeforePrint = RpSubDetail3->BeforePrint;
    RpSubDetail3->BeforePrint = [this, payerBeforePrint](TRpCustomBand &s, bool &p) {
        payerBeforePrint(s, p);
        payerOpen_ = payerStarting_ = p;
    };
    RpSubDetail3->AfterPrint = [this](TRpCustomBand &, bool) { payerStarting_ = false; };
    RpBand7->AfterPrint = [this](TRpCustomBand &, bool) { payerOpen_ = false; };
    // Whether a page continues a claim: from the moment its first row is
    // drawn (a long name may carry that row over a page) until its footer
    // has printed. The invoice is the row's first text.
    auto *invoice = static_cast<TRpDBText *>(RpSubDetail1->FindControl("dbtINVOICE"));
    invoice->OnPrint = [this, markCuts = invoice->OnPrint](TRpCustomLabel &s, std::string &v) {
        markCuts(s, v);
        claimOpen_ = data_ && data_->tblKVVerify.Active() && !data_->tblKVVerify.IsEmpty();
    };
    RpBand4->AfterPrint = [this](TRpCustomBand &, bool printed) { linesOpen_ = printed && claimOpen_; };
    RpBand5->AfterPrint = [this](TRpCustomBand &, bool) { claimOpen_ = linesOpen_ = false; };
    RpBand9->BeforePrint = [this](TRpCustomBand &, bool &p) { p = claimOpen_; };
    RpBand10->BeforePrint = [this](TRpCustomBand &, bool &p) { p = linesOpen_; };
    calcClaimTotal->OnPrint = [this](TRpCustomLabel &s, std::string &v) { calcClaimTotalPrint(s, v); };
    // The totals print the sums of the lines as the claim file rounds them.
    RpExpr2->OnPrint = [this](TRpCustomLabel &, std::string &v) { v = totals_.ReportTotalText(); };
}

void TfrmVerificationRpt::SetDataSets(TVerifyDataSets *dataSets)
{
    data_ = dataSets;
    for (const auto &[field, dataSet] : fieldSources_)
        field->DataSet = data_ ? data_->FindDataSet(dataSet) : nullptr;
    if (!data_) {
        RpVerify.SetDataSet(nullptr);
        RpVerify.FormDataSets.clear();
        RpSubDetail3->SetDataSet(nullptr);
        RpSubDetail1->SetDataSet(nullptr);
        RpSubDetail2->SetDataSet(nullptr);
        return;
    }
    RpVerify.FormDataSets = data_->All();
    RpVerify.SetDataSet(&data_->qryVerifyPayors);
    RpSubDetail3->SetDataSet(&data_->qryVerifyPayors);
    RpSubDetail1->SetDataSet(&data_->tblKVVerify);
    RpSubDetail2->SetDataSet(&data_->tblBillDetail);
}

TClaimMarks TfrmVerificationRpt::CurrentClaimMarks() const
{
    TClaimCheckValues claim;
    claim.Company = Text(data_->tblInsurance, "COMPANY");
    claim.PatRel = Text(data_->tblKVVerify, "PATREL");
    claim.ProvSOF = Text(data_->tblKVVerify, "PROVSOF");
    claim.PatAB = Text(data_->tblKVVerify, "PATAB");
    claim.ProvAA = Text(data_->tblKVVerify, "PROVAA");
    claim.Diag1 = Text(data_->tblInvoice, "DIAG1");
    claim.RefPhy = Text(data_->tblKVVerify, "REF_PHY");
    const TDataSet &row = data_->tblKVVerify;
    claim.RefPhyIdNull = !row.Active() || row.IsEmpty() || row.FieldByName("REF_PHY_ID").IsNull();
    return ClaimMarks(claim);
}

void TfrmVerificationRpt::RpVerifyBeforePrint(TCustomBandRep &, bool &)
{
    totals_.ReportStart();
}

void TfrmVerificationRpt::RpSubDetail3BeforePrint(TRpCustomBand &, bool &)
{
    totals_.PayerStart();
    RpLabel29->SetCaption(FilingTypeLabel(data_ ? Text(data_->qryVerifyPayors, "TYPE") : std::string()));
}

// The header shows the group's first claim, so its captions are marked by
// that claim (not by the last claim of the group before).
void TfrmVerificationRpt::RpBand3BeforePrint(TRpCustomBand &, bool &)
{
    if (!data_)
        return;
    const TClaimMarks marks = CurrentClaimMarks();
    RpLabel16->Color = marks.Insurance;
    RpLabel9->Color = marks.ProviderSignature;
}

void TfrmVerificationRpt::RpSubDetail1BeforePrint(TRpCustomBand &, bool &)
{
    totals_.ClaimStart();
    if (!data_)
        return;
    const TClaimMarks marks = CurrentClaimMarks();
    RpDBText26->Enabled = marks.ShowReferringName;
    RpLabel16->Color = marks.Insurance;
    RpLabel7->Color = marks.PatientRelease;
    RpLabel9->Color = marks.ProviderSignature;
    RpLabel6->Color = marks.PatientAssignment;
    RpLabel10->Color = marks.Diagnosis;
    RpLabel8->Color = marks.ProviderAccept;
    dbtREF_CODE->Color = marks.ReferringCode;
}

void TfrmVerificationRpt::RpSubDetail2BeforePrint(TRpCustomBand &, bool &)
{
    if (!data_)
        return;
    RpDBText13->Color =
        ProcedureCodeColour(Text(data_->tblBillDetail, "MED_TOS"), Text(data_->tblBillDetail, "MED_POS"));
}

void TfrmVerificationRpt::RpSubDetail2AfterPrint(TRpCustomBand &, bool)
{
    if (!data_ || !data_->tblBillDetail.Active() || data_->tblBillDetail.IsEmpty())
        return;
    totals_.AddLine(data_->tblBillDetail.FieldByName("EXTENDED").AsCurrency());
}

// The empty form of the claim level (a group without rows) is no claim.
void TfrmVerificationRpt::RpBand5BeforePrint(TRpCustomBand &, bool &)
{
    if (data_ && data_->tblKVVerify.Active() && !data_->tblKVVerify.IsEmpty())
        totals_.ClaimPrinted();
}

void TfrmVerificationRpt::RpBand7BeforePrint(TRpCustomBand &, bool &)
{
    RpLabel32->SetCaption(totals_.PayerTotalText());
    RpLabel5->SetCaption(totals_.PayerCountText());
}

void TfrmVerificationRpt::RpBand6BeforePrint(TRpCustomBand &, bool &)
{
    RpLabel35->SetCaption(totals_.ReportCountText());
}

void TfrmVerificationRpt::RpBand8BeforePrint(TRpCustomBand &, bool &PrintBand)
{
    PrintBand = payerOpen_ && !payerStarting_;
    static_cast<TRpLabel *>(RpBand8->FindControl("RpLabel29Page"))->SetCaption(RpLabel29->Caption());
}

void TfrmVerificationRpt::calcClaimTotalPrint(TRpCustomLabel &Sender, std::string &Value)
{
    Value = totals_.ClaimTotalText();
    static_cast<TRpExpr &>(Sender).Color = ClaimTotalColour(Value);
}
