// One report run: a banded report over a dataset with a group header and
// footer, totals, page header and footer, generated into the page store and
// checked by the texts and positions it draws; page and column breaks; the
// report's options; printing to PDF; runs that are skipped or cancelled.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "ReportFixtures.h"

namespace {

// Claims of two payers: three of ACME, two of BETA.
std::unique_ptr<TVectorDataSet> Claims()
{
    return MakeDataSet("Claims", {{"PAYER", ftString, 10}, {"INVOICE", ftInteger}, {"AMOUNT", ftFloat}},
                       {{"ACME", 101, 10.5}, {"ACME", 102, 20.0}, {"ACME", 103, 1.25}, {"BETA", 201, 100.0},
                        {"BETA", 202, 0.75}});
}

// Rows 1 .. count, each one number.
std::unique_ptr<TVectorDataSet> Numbers(int count)
{
    std::vector<VariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i});
    return MakeDataSet("Numbers", {{"N", ftInteger}}, rows);
}

class ClaimsReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        claims = Claims();
        MillimetreA4(report);
        report.SetDataSet(claims.get());
        AddLabel(AddBand(report, rbTitle, 20), "Claims report", 0);
        TRpGroup &group = report.AddBand<TRpGroup>("PayerGroup");
        group.Size().SetHeight(10);
        group.Expression = "PAYER";
        AddField(group, *claims, "PAYER", 0);
        TRpBand &groupFooter = AddBand(report, rbGroupFooter, 10);
        group.SetFooterBand(&groupFooter);
        AddLabel(groupFooter, "Payer total", 0);
        TRpExpr &payerTotal = AddExpr(groupFooter, "SUM(AMOUNT)", 100, "$0.00");
        payerTotal.Master = &report;
        payerTotal.ResetAfterPrint = true;
        TRpBand &detail = AddBand(report, rbDetail, 8);
        AddField(detail, *claims, "INVOICE", 10);
        AddField(detail, *claims, "AMOUNT", 100, "$0.00");
        TRpBand &summary = AddBand(report, rbSummary, 10);
        AddLabel(summary, "Report total", 0);
        AddExpr(summary, "SUM(AMOUNT)", 100, "$0.00").Master = &report;
    }

    std::unique_ptr<TVectorDataSet> claims;
    TBandRep report;
};

TEST_F(ClaimsReportTest, GroupsDetailsAndTotalsStandWhereTheirBandsPutThem)
{
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    struct Expected {
        const char *text;
        int x, y;
    };
    // Margins 10 mm; title 20 mm, group header, footer and summary 10 mm,
    // details 8 mm.
    const Expected expected[] = {
        {"Claims report", 100, 100}, {"ACME", 100, 300},     {"101", 200, 400},        {"$10.50", 1100, 400},
        {"102", 200, 480},           {"$20.00", 1100, 480},  {"103", 200, 560},        {"$1.25", 1100, 560},
        {"Payer total", 100, 640},   {"$31.75", 1100, 640},  {"BETA", 100, 740},       {"201", 200, 840},
        {"$100.00", 1100, 840},      {"202", 200, 920},      {"$0.75", 1100, 920},     {"Payer total", 100, 1000},
        {"$100.75", 1100, 1000},     {"Report total", 100, 1100}, {"$132.50", 1100, 1100},
    };
    const std::vector<PageText> texts = Texts(pages[0]);
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].Text, expected[i].text) << i;
        EXPECT_EQ(texts[i].X, expected[i].x) << expected[i].text;
        EXPECT_EQ(texts[i].Y, expected[i].y) << expected[i].text;
    }
}

TEST_F(ClaimsReportTest, PrintsToPdf)
{
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("claims.pdf").toStdString();
    TPrinter::SetPdfPrinter(pdf);
    int applied = 0;
    report.OnApplyPrinterSettings = [&](TPrinterSettings &, bool &, TDevMode &devMode) {
        ++applied;
        EXPECT_EQ(devMode.PaperSize, RpPaperCode(TRpPaperSize::A4));
    };
    report.SetShowProgress(true);
    report.Print();
    TPrinter::SetPdfPrinter("");
    EXPECT_EQ(applied, 1);
    const std::string text = PdfText(pdf);
    size_t at = 0;
    // In order, one after another.
    for (const char *expected : {"Claims report", "ACME", "101", "$10.50", "Payer total", "$31.75", "BETA",
                                 "$100.00", "Payer total", "$100.75", "Report total", "$132.50"}) {
        const size_t found = text.find(expected, at);
        ASSERT_NE(found, std::string::npos) << expected << "\n" << text;
        at = found + 1;
    }
}

TEST_F(ClaimsReportTest, BeforePrintCanSkipTheRunAndTheReportIsIdleAfterwards)
{
    report.BeforePrint = [](TCustomBandRep &, bool &printReport) { printReport = false; };
    EXPECT_TRUE(GeneratePages(report).empty());
    EXPECT_FALSE(report.Running());
    report.BeforePrint = nullptr;
    EXPECT_EQ(GeneratePages(report).size(), 1u);
}

TEST_F(ClaimsReportTest, PrintAndPreviewDoNothingWhileTheReportRuns)
{
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("nested.pdf").toStdString();
    TPrinter::SetPdfPrinter(pdf);
    int calls = 0;
    report.BeforePrint = [&](TCustomBandRep &r, bool &) {
        ++calls;
        r.Print();
        r.Preview();
    };
    EXPECT_EQ(GeneratePages(report).size(), 1u);
    TPrinter::SetPdfPrinter("");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
}

TEST_F(ClaimsReportTest, CancellingEndsTheRunWithoutPages)
{
    report.BandOfType(rbDetail)->AfterPrint = [this](TRpCustomBand &, bool) { report.Cancel(); };
    EXPECT_TRUE(GeneratePages(report).empty());
    EXPECT_FALSE(report.Running());

    // A cancelled print prints nothing either.
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("cancelled.pdf").toStdString();
    TPrinter::SetPdfPrinter(pdf);
    report.Print();
    TPrinter::SetPdfPrinter("");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
}

TEST_F(ClaimsReportTest, ARunThatFailsLeavesTheReportIdleAndPrintsNothing)
{
    report.SetUnits(TRpUnit::Inches);
    report.BandOfType(rbDetail)->AfterPrint = [](TRpCustomBand &, bool) { throw std::runtime_error("broken"); };
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("failed.pdf").toStdString();
    TPrinter::SetPdfPrinter(pdf);
    EXPECT_THROW(report.Print(), std::runtime_error);
    TPrinter::SetPdfPrinter("");
    EXPECT_FALSE(report.Running());
    EXPECT_EQ(report.Units(), TRpUnit::Inches);
    EXPECT_EQ(report.ReportPrinter(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
    report.BandOfType(rbDetail)->AfterPrint = nullptr;
    EXPECT_EQ(GeneratePages(report).size(), 1u);
}

// A report in millimetres on A4 over the numbers 1 .. count.
class ReportPagesTest : public testing::Test {
protected:
    void Use(int count)
    {
        numbers = Numbers(count);
        MillimetreA4(report);
        report.SetDataSet(numbers.get());
    }
    std::unique_ptr<TVectorDataSet> numbers;
    TBandRep report;
};

TEST_F(ReportPagesTest, DetailsBreakIntoPagesUnderTheHeaderAndAboveTheFooter)
{
    Use(20);
    AddLabel(AddBand(report, rbTitle, 20), "title", 0);
    AddLabel(AddBand(report, rbPageHeader, 10), "header", 0);
    TRpBand &footer = AddBand(report, rbPageFooter, 10);
    TRpSysData &page = Place<TRpSysData>(footer, "PageNo", 0);
    page.SetText("Page ");
    page.SetData(rpsPageNumber);
    AddField(AddBand(report, rbDetail, 30), *numbers, "N", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    // 277 mm less header and footer: 257 mm, eight 30 mm details (seven
    // below the title on page 1).
    ASSERT_EQ(pages.size(), 3u);
    int next = 1;
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::vector<PageText> texts = Texts(pages[p]);
        EXPECT_EQ(texts.front().Text, "header");
        EXPECT_EQ(texts.front().Y, 100);
        EXPECT_EQ(texts.back().Text, "Page " + std::to_string(p + 1));
        EXPECT_EQ(texts.back().Y, 2970 - 100 - 100);
        for (const PageText &t : texts) {
            if (t.Text == "header" || t.Text == "title" || t.Text.rfind("Page ", 0) == 0)
                continue;
            EXPECT_EQ(t.Text, std::to_string(next++));
            EXPECT_LE(t.Y + 300, 2970 - 100 - 100);
        }
    }
    EXPECT_EQ(next, 21);
    EXPECT_EQ(Find(pages[0], "1").Y, 100 + 100 + 200);
    EXPECT_EQ(Find(pages[0], "7").Y, 400 + 6 * 300);
    EXPECT_EQ(Find(pages[1], "8").Y, 200);
}

TEST_F(ReportPagesTest, ColumnsRunSideBySideAndTheTitleOnlyTopsTheFirst)
{
    Use(12);
    report.Page().SetColumns(2);
    report.Page().SetColumnSpace(10);
    AddLabel(AddBand(report, rbTitle, 50), "title", 0);
    AddLabel(AddBand(report, rbColumnHeader, 10), "column", 0);
    AddField(AddBand(report, rbDetail, 50), *numbers, "N", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    // Column 1 of page 1: title, column header, four details (60 + 200 mm);
    // column 2 starts below the title: its header and four details.
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"title", "column", "1", "2", "3", "4", "column", "5", "6",
                                                             "7", "8"}));
    EXPECT_EQ(Find(pages[0], "title").X, 100);
    // Columns are (210 - 20 - 10) / 2 = 90 mm wide.
    EXPECT_EQ(Find(pages[0], "5").X, 100 + 900 + 100);
    EXPECT_EQ(Find(pages[0], "1").Y, 100 + 500 + 100);
    EXPECT_EQ(Texts(pages[0])[6].Y, 600);
    EXPECT_EQ(Find(pages[0], "5").Y, 700);
    EXPECT_EQ(TextsOnly(pages[1]).front(), "column");
    EXPECT_EQ(Find(pages[1], "9").Y, 200);
}

TEST_F(ReportPagesTest, AnEmptyDatasetPrintsTheEmptyFormOnlyWhenAsked)
{
    Use(0);
    AddLabel(AddBand(report, rbTitle, 10), "title", 0);
    AddLabel(AddBand(report, rbPageHeader, 10), "header", 0);
    AddLabel(AddBand(report, rbPageFooter, 10), "footer", 0);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddLabel(detail, "detail", 0);
    AddField(detail, *numbers, "N", 20);
    AddLabel(AddBand(report, rbSummary, 10), "summary", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextsOnly(pages[0]),
              (std::vector<std::string>{"header", "title", "detail", "", "summary", "footer"}));
    report.SetPrintIfEmpty(false);
    EXPECT_TRUE(GeneratePages(report).empty());
}

TEST_F(ReportPagesTest, FirstPageHeaderAndLastPageFooterOptions)
{
    Use(12);
    AddLabel(AddBand(report, rbPageHeader, 10), "header", 0);
    AddLabel(AddBand(report, rbPageFooter, 20), "footer", 0);
    AddField(AddBand(report, rbDetail, 30), *numbers, "N", 0);
    TRpBand &summary = AddBand(report, rbSummary, 10);
    summary.AlignToBottom = true;
    AddLabel(summary, "summary", 0);
    report.Options = {};
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Find(pages[0], "header").Y, -1);
    EXPECT_EQ(Find(pages[0], "footer").Y, 2970 - 100 - 200);
    EXPECT_EQ(Find(pages[1], "header").Y, 100);
    EXPECT_EQ(Find(pages[1], "footer").Y, -1);
    // Without the last footer the summary takes its place at the bottom.
    EXPECT_EQ(Find(pages[1], "summary").Y, 2970 - 100 - 100);
}

TEST_F(ReportPagesTest, MarginsThatLeaveNoRoomAreResetAtTheStartOfARun)
{
    MillimetreA4(report);
    report.Page().SetLeftMargin(150);
    report.Page().SetRightMargin(150);
    report.Page().SetTopMargin(20);
    AddLabel(AddBand(report, rbTitle, 10), "title", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(report.Page().LeftMargin(), 0);
    EXPECT_EQ(report.Page().RightMargin(), 0);
    EXPECT_EQ(report.Page().TopMargin(), 20);
    EXPECT_EQ(Find(pages[0], "title").X, 0);
    EXPECT_EQ(Find(pages[0], "title").Y, 200);
}

TEST(ReportPropertiesTest, ZoomUnitsBandsAndEnvironment)
{
    TBandRep report;
    report.SetZoom(150);
    report.SetZoom(0);
    report.SetZoom(301);
    EXPECT_EQ(report.Zoom(), 150);
    report.SetUnits(TRpUnit::Inches);
    TRpBand &band = report.AddBand(rbDetail);
    EXPECT_EQ(band.Name(), "DetailBand1");
    EXPECT_EQ(band.Size().Units(), TRpUnit::Inches);
    EXPECT_EQ(band.Size().Zoom, 150);
    band.Size().SetHeight(1);
    report.SetUnits(TRpUnit::MM);
    EXPECT_DOUBLE_EQ(band.Size().Height(), 25.4);
    EXPECT_TRUE(report.Bands().HasDetail());
    EXPECT_FALSE(report.Bands().HasTitle());
    report.Bands().SetHasTitle(true);
    EXPECT_EQ(report.BandOfType(rbTitle)->Name(), "TitleBand1");
    report.Bands().SetHasDetail(false);
    EXPECT_EQ(report.BandOfType(rbDetail), nullptr);
    EXPECT_EQ(report.Functions().Names(), (std::vector<std::string>{"PAGENUMBER", "COLUMNNUMBER", "REPORTTITLE"}));
    report.SetPreviewWidth(0);
    EXPECT_EQ(report.PreviewWidth(), 500);
}

TEST_F(ReportPagesTest, ExpressionsReadPageNumberAndTitle)
{
    Use(3);
    report.ReportTitle = "Verification";
    TRpBand &detail = AddBand(report, rbDetail, 10);
    detail.ForceNewPage = true;
    AddExpr(detail, "REPORTTITLE+' page '+STR(PAGENUMBER)+' col '+STR(COLUMNNUMBER)+' '+STR(N)", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"Verification page 1 col 1 1"}));
    EXPECT_EQ(TextsOnly(pages[2]), (std::vector<std::string>{"Verification page 3 col 1 3"}));
}

// The picture BackImageControl names lies under everything else on every
// page; the other printables placed on the report print at each page's end,
// after the page footer, and OnStartPage and OnEndPage frame each page.
TEST_F(ReportPagesTest, BackImageAndReportLevelPrintablesOnEveryPage)
{
    Use(3);
    AddLabel(AddBand(report, rbPageHeader, 10), "header", 0);
    AddLabel(AddBand(report, rbPageFooter, 10), "footer", 0);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    detail.ForceNewPage = true;
    AddField(detail, *numbers, "N", 0);
    TRpImage &back = Place<TRpImage>(report, "Back", 20, 30);
    back.Size().SetWidth(50);
    back.Size().SetHeight(40);
    back.Picture = QImage(4, 4, QImage::Format_RGB32);
    back.Picture.fill(Qt::red);
    AddLabel(report, "stamp", 10, 260);
    report.BackImageControl = "Back";
    std::vector<std::string> events;
    report.OnStartPage = [&](TCustomBandRep &r) { events.push_back("start " + std::to_string(r.PageNumber())); };
    report.OnEndPage = [&](TCustomBandRep &r) { events.push_back("end " + std::to_string(r.PageNumber())); };

    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto &records = pages[p].Records();
        std::vector<size_t> images;
        size_t firstText = records.size();
        for (size_t i = 0; i < records.size(); ++i) {
            if (const auto *image = std::get_if<TRpImageRecord>(&records[i])) {
                images.push_back(i);
                EXPECT_EQ(image->Rect, (TRpRect{200, 300, 700, 700}));
            } else if (std::holds_alternative<TRpTextRecord>(records[i]) && firstText == records.size()) {
                firstText = i;
            }
        }
        ASSERT_EQ(images.size(), 1u) << p;
        EXPECT_LT(images[0], firstText);
        EXPECT_EQ(TextsOnly(pages[p]),
                  (std::vector<std::string>{"header", std::to_string(p + 1), "footer", "stamp"}));
        EXPECT_EQ(Find(pages[p], "stamp").Y, 2600);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3"}));

    // Without the name the picture is one more printable at the page's end.
    report.BackImageControl = "NoSuchControl";
    const std::vector<TMetafile> plain = GeneratePages(report);
    ASSERT_EQ(plain.size(), 3u);
    const auto &records = plain[0].Records();
    const auto image = std::find_if(records.begin(), records.end(),
                                    [](const TRpRecord &r) { return std::holds_alternative<TRpImageRecord>(r); });
    const auto footer = std::find_if(records.begin(), records.end(), [](const TRpRecord &r) {
        const auto *text = std::get_if<TRpTextRecord>(&r);
        return text && text->Text == "footer";
    });
    EXPECT_GT(image - records.begin(), footer - records.begin());
}

} // namespace
