// A report of the verification report's shape, three levels deep: payers
// (a sub-detail over the report's own dataset, each on a new page), the
// claims of a payer (with a header band that shows the group's first claim,
// a linked line header and a payer footer) and the service lines of a claim
// (with a claim-total footer), counters kept by band events, and report
// totals in the summary.
#include <gtest/gtest.h>

#include "FormatFloat.h"
#include "ReportFixtures.h"

namespace {

class VerificationShapeTest : public testing::Test {
protected:
    void SetUp() override
    {
        payors = MakeDataSet("qryVerifyPayors", {{"PAYOR", ftString, 10}, {"TYPE", ftString, 1}},
                             {{"AETNA", "5"}, {"MCARE", "0"}});
        claims = MakeDataSet("tblKVVerify", {{"PAYOR", ftString, 10}, {"TYPE", ftString, 1}, {"INVOICE", ftInteger}},
                             {{"AETNA", "5", 1001}, {"AETNA", "5", 1002}, {"MCARE", "0", 2001}});
        lines = MakeDataSet("tblBillDetail", {{"INVOICE", ftInteger}, {"CPT_CODE", ftString, 5}, {"EXTENDED", ftFloat}},
                            {{1001, "99213", 75.0}, {1001, "97110", 30.5}, {2001, "99214", 110.0}});
        claimLink = std::make_unique<DetailLink>(*claims, *payors, "PAYOR;TYPE", "PAYOR;TYPE");
        lineLink = std::make_unique<DetailLink>(*lines, *claims, "INVOICE", "INVOICE");
        Build();
    }

    void Build()
    {
        report.SetUnits(TRpUnit::Inches);
        report.Page().SetPaperSize(TRpPaperSize::Letter);
        for (auto setMargin : {&TRpPage::SetTopMargin, &TRpPage::SetBottomMargin, &TRpPage::SetLeftMargin,
                               &TRpPage::SetRightMargin})
            (report.Page().*setMargin)(0.5);
        report.SetShowProgress(false);
        report.ReportTitle = "EMC Verification";
        report.SetDataSet(payors.get());

        TRpBand &title = AddBand(report, rbTitle, 0.5, "RpBand1");
        AddLabel(title, "EMC Verification", 0);

        TRpSubDetail &payer = Level("RpSubDetail3", report, *payors, 0.3);
        payer.ForceNewPage = true;
        AddField(payer, *payors, "PAYOR", 1);
        TRpLabel &typeLabel = AddLabel(payer, "", 3);
        payer.BeforePrint = [&, this](TRpCustomBand &, bool &) {
            payerTotal = 0;
            payerClaims = 0;
            typeLabel.SetCaption(payors->FieldByName("TYPE").AsString() == "0" ? "Type: Medicare"
                                                                                : "Type: Commercial");
        };

        TRpSubDetail &claim = Level("RpSubDetail1", payer, *claims, 0.3);
        AddField(claim, *claims, "INVOICE", 0);
        TRpBand &claimHeader = AddBand(report, rbGroupHeader, 0.3, "RpBand3");
        AddLabel(claimHeader, "First claim", 0);
        AddField(claimHeader, *claims, "INVOICE", 2);
        claim.SetHeaderBand(&claimHeader);
        TRpBand &payerFooter = AddBand(report, rbGroupFooter, 0.3, "RpBand7");
        TRpLabel &claimCount = AddLabel(payerFooter, "", 0);
        TRpLabel &payerAmount = AddLabel(payerFooter, "", 3);
        payerFooter.BeforePrint = [&, this](TRpCustomBand &, bool &) {
            claimCount.SetCaption("Payor Claim Count " + std::to_string(payerClaims));
            payerAmount.SetCaption(FormatFloat("$0.00", payerTotal));
        };
        claim.SetFooterBand(&payerFooter);

        TRpSubDetail &line = Level("RpSubDetail2", claim, *lines, 0.2);
        AddField(line, *lines, "CPT_CODE", 1);
        AddField(line, *lines, "EXTENDED", 3, "$0.00");
        line.AfterPrint = [this](TRpCustomBand &, bool) { payerTotal += lines->FieldByName("EXTENDED").AsFloat(); };
        TRpBand &lineHeader = AddBand(report, rbGroupHeader, 0.2, "RpBand4");
        AddLabel(lineHeader, "Procedure", 1);
        line.SetHeaderBand(&lineHeader);
        EXPECT_TRUE(claim.SetLinkBand(&lineHeader));
        TRpBand &claimFooter = AddBand(report, rbGroupFooter, 0.3, "RpBand5");
        claimFooter.BeforePrint = [this](TRpCustomBand &, bool &) {
            ++payerClaims;
            ++reportClaims;
        };
        AddLabel(claimFooter, "Claim Total: ", 1);
        TRpExpr &claimTotal = AddExpr(claimFooter, "SUM(EXTENDED)", 3, "$0.00");
        claimTotal.SetName("calcClaimTotal");
        claimTotal.Master = &line;
        claimTotal.ResetAfterPrint = true;
        claimTotal.OnPrint = [&claimTotal](TRpCustomLabel &, std::string &value) {
            claimTotal.Color = value == "$0.00" ? clRed : clWhite;
        };
        line.SetFooterBand(&claimFooter);

        TRpBand &summary = AddBand(report, rbSummary, 0.3, "RpBand6");
        TRpLabel &reportCount = AddLabel(summary, "", 0);
        summary.BeforePrint = [&, this](TRpCustomBand &, bool &) {
            reportCount.SetCaption("Report Claim Count " + std::to_string(reportClaims));
        };
        AddExpr(summary, "SUM(EXTENDED)", 3, "$0.00").Master = &line;

        TRpBand &pageFooter = AddBand(report, rbPageFooter, 0.3, "RpBand2");
        Place<TRpSysData>(pageFooter, "RpSysData2", 6).SetData(rpsPageNumber);
        report.BeforePrint = [this](TCustomBandRep &, bool &) { payerTotal = 0, payerClaims = reportClaims = 0; };
    }

    TRpSubDetail &Level(const std::string &name, TRpBasePanel &master, TDataSet &data, double height)
    {
        TRpSubDetail &level = report.AddBand<TRpSubDetail>(name);
        level.Size().SetHeight(height);
        level.SetDataSet(&data);
        EXPECT_TRUE(level.SetMaster(&master));
        return level;
    }

    std::unique_ptr<TVectorDataSet> payors, claims, lines;
    std::unique_ptr<DetailLink> claimLink, lineLink;
    TBandRep report;
    double payerTotal = 0;
    int payerClaims = 0, reportClaims = 0;
};

TEST_F(VerificationShapeTest, EachPayerOnItsOwnPageWithClaimLineAndPayerTotals)
{
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(TextsOnly(pages[0]),
              (std::vector<std::string>{"EMC Verification", "AETNA", "Type: Commercial", "First claim", "1001",
                                        "1001", "Procedure", "99213", "$75.00", "97110", "$30.50", "Claim Total: ",
                                        "$105.50",
                                        // A claim without lines prints its empty line and a red zero total.
                                        "1002", "Procedure", "", "$0.00", "Claim Total: ", "$0.00",
                                        "Payor Claim Count 2", "$105.50", "1"}));
    EXPECT_EQ(TextsOnly(pages[1]),
              (std::vector<std::string>{"MCARE", "Type: Medicare", "First claim", "2001", "2001", "Procedure",
                                        "99214", "$110.00", "Claim Total: ", "$110.00", "Payor Claim Count 1",
                                        "$110.00", "Report Claim Count 3", "$215.50", "2"}));
    // The second payer starts at the top of its page.
    EXPECT_EQ(Find(pages[1], "MCARE").Y, 127);

    // The zero claim total is the one printed on red.
    std::vector<TColor> totalBackgrounds;
    TColor brush = clWhite;
    for (const TRpRecord &record : pages[0].Records()) {
        if (const auto *b = std::get_if<TRpBrushRecord>(&record))
            brush = b->Brush.Color;
        if (const auto *t = std::get_if<TRpTextRecord>(&record); t && t->Text.rfind("$", 0) == 0 && t->X > 800)
            totalBackgrounds.push_back(brush);
    }
    EXPECT_EQ(totalBackgrounds, (std::vector<TColor>{clWhite, clWhite, clWhite, clWhite, clRed, clWhite}));
}

TEST_F(VerificationShapeTest, PrintsToPdfAndReadsBack)
{
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("verify.pdf").toStdString();
    TPrinter::SetPdfPrinter(pdf);
    int afterPrint = 0;
    report.AfterPrint = [&](TCustomBandRep &) { ++afterPrint; };
    report.Print();
    TPrinter::SetPdfPrinter("");
    EXPECT_EQ(afterPrint, 1);
    const std::string text = PdfText(pdf);
    for (const char *expected : {"EMC Verification", "AETNA", "Type: Commercial", "Claim Total:", "$105.50",
                                 "Payor Claim Count 2", "MCARE", "Type: Medicare", "Report Claim Count 3", "$215.50"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // One page per payer.
    EXPECT_NE(text.find('\f'), std::string::npos);
    EXPECT_EQ(text.find('\f'), text.rfind('\f', text.size() - 2));
    EXPECT_LT(text.find("AETNA"), text.find('\f'));
    EXPECT_GT(text.find("MCARE"), text.find('\f'));
}

} // namespace
