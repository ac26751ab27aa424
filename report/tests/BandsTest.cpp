// One band print: events and the enabled state, forced page breaks, the fit
// test, linked and child bands, and bands that can never fit.
#include <gtest/gtest.h>

#include "ReportFixtures.h"
#include "ScriptedPrompter.h"

namespace {

class BandTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<VariantList> rows;
        for (int i = 1; i <= 6; ++i)
            rows.push_back({i, double(i)});
        data = MakeDataSet("Data", {{"N", ftInteger}, {"AMOUNT", ftFloat}}, rows);
        MillimetreA4(report);
        report.SetDataSet(data.get());
    }

    // The texts of all pages, page by page.
    std::vector<std::vector<std::string>> RunTexts()
    {
        std::vector<std::vector<std::string>> texts;
        for (const TMetafile &page : GeneratePages(report))
            texts.push_back(TextsOnly(page));
        return texts;
    }

    std::unique_ptr<TVectorDataSet> data;
    TBandRep report;
};

TEST_F(BandTest, ADisabledDetailStillCountsButOneBeforePrintSkipsDoesNot)
{
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 0);
    TRpBand &summary = AddBand(report, rbSummary, 10);
    AddExpr(summary, "SUM(AMOUNT)", 0).Master = &report;
    std::vector<bool> printed;
    detail.AfterPrint = [&](TRpCustomBand &, bool bandPrinted) { printed.push_back(bandPrinted); };

    detail.Enabled = false;
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"21"}}));
    EXPECT_EQ(printed, std::vector<bool>(6, false));

    detail.Enabled = true;
    printed.clear();
    // Odd numbers are skipped and do not count.
    detail.BeforePrint = [&](TRpCustomBand &, bool &print) { print = data->FieldByName("N").AsInteger() % 2 == 0; };
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"2", "4", "6", "12"}}));
    EXPECT_EQ(printed, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST_F(BandTest, ForceNewPageIsIgnoredOnTitleHeaderAndFooterAndOnceAfterTheTitle)
{
    TRpBand &title = AddBand(report, rbTitle, 10);
    AddLabel(title, "title", 0);
    title.ForceNewPage = true;
    TRpBand &header = AddBand(report, rbPageHeader, 10);
    AddLabel(header, "header", 0);
    header.ForceNewPage = true;
    TRpBand &footer = AddBand(report, rbPageFooter, 10);
    AddLabel(footer, "footer", 0);
    footer.ForceNewPage = true;
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 0);
    detail.ForceNewPage = true;
    const auto pages = RunTexts();
    // The first detail stays under the title; every later one starts a page.
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"header", "title", "1", "footer"}));
    EXPECT_EQ(pages[5], (std::vector<std::string>{"header", "6", "footer"}));
}

TEST_F(BandTest, ADetailThatDoesNotFitMovesOnAndTheFooterStaysAtTheBottom)
{
    // 277 mm between the margins, 20 mm of footer: four 60 mm details a page.
    TRpBand &detail = AddBand(report, rbDetail, 60);
    AddField(detail, *data, "N", 0);
    TRpBand &footer = AddBand(report, rbPageFooter, 10);
    AddLabel(footer, "footer", 0);
    footer.SetHasChild(true);
    footer.ChildBand()->Size().SetHeight(10);
    AddLabel(*footer.ChildBand(), "footer child", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"1", "2", "3", "4", "footer", "footer child"}));
    EXPECT_EQ(TextsOnly(pages[1]), (std::vector<std::string>{"5", "6", "footer", "footer child"}));
    EXPECT_EQ(Find(pages[0], "4").Y, 100 + 3 * 600);
    EXPECT_EQ(Find(pages[1], "5").Y, 100);
    for (const TMetafile &page : pages) {
        EXPECT_EQ(Find(page, "footer").Y, 2970 - 100 - 200);
        EXPECT_EQ(Find(page, "footer child").Y, 2970 - 100 - 100);
    }
}

TEST_F(BandTest, ALinkedBandKeepsItsBandCompanyAndCircularLinksAreRefused)
{
    // Each detail 60 mm with a 40 mm header linked: the fourth detail would
    // fit alone but not with its link, so it moves to the next page.
    TRpBand &detail = AddBand(report, rbDetail, 60);
    AddField(detail, *data, "N", 0);
    TRpBand &linked = AddBand(report, rbGroupHeader, 40);
    EXPECT_TRUE(detail.SetLinkBand(&linked));
    EXPECT_FALSE(linked.SetLinkBand(&detail));
    EXPECT_FALSE(detail.SetLinkBand(&detail));
    EXPECT_EQ(linked.LinkBand(), nullptr);
    EXPECT_EQ(detail.RequiredHeight(), 1000);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(BandTest, ChildBandsFollowTheirParentAndMoveUpWhenTheChildGoes)
{
    TRpBand &title = AddBand(report, rbTitle, 10);
    AddLabel(title, "title", 0);
    title.SetHasChild(true);
    TRpChildBand *child = title.ChildBand();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Name(), "ChildBand1");
    EXPECT_EQ(child->ParentBand(), &title);
    child->Size().SetHeight(10);
    AddLabel(*child, "child", 0);
    child->SetHasChild(true);
    TRpChildBand *grandChild = child->ChildBand();
    grandChild->Size().SetHeight(10);
    AddLabel(*grandChild, "grandchild", 0);
    EXPECT_FALSE(child->SetParentBand(grandChild));
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"title", "child", "grandchild"}}));

    title.SetHasChild(false);
    EXPECT_EQ(title.ChildBand(), grandChild);
    EXPECT_EQ(grandChild->ParentBand(), &title);
    EXPECT_EQ(report.FindBand("ChildBand1"), nullptr);
    EXPECT_EQ(RunTexts(), (std::vector<std::vector<std::string>>{{"title", "grandchild"}}));
}

// A4 with 10 mm margins and a 10 mm page footer: 267 mm of a page lie
// between the top margin and the footer. A page header either leaves room
// for a 10 mm detail, and every record prints inside that room, or the run
// ends with a message; it never recurses, never draws below the footer.
struct HeaderCase {
    const char *name;
    double headerMM;
    const char *message; // empty: the run completes
};

std::ostream &operator<<(std::ostream &out, const HeaderCase &c) { return out << c.name; }

class HeaderRoomTest : public BandTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderRoomTest, EveryRecordPrintsBetweenHeaderAndFooterOrTheRunStopsWithAMessage)
{
    const HeaderCase &c = GetParam();
    TRpBand &header = AddBand(report, rbPageHeader, c.headerMM);
    AddLabel(header, "header", 0);
    TRpBand &footer = AddBand(report, rbPageFooter, 10);
    AddLabel(footer, "footer", 0);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 0);

    ScriptedPrompter prompter;
    const std::vector<TMetafile> pages = GeneratePages(report);
    if (*c.message) {
        // The run ends and says why; no half report is left.
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, "error");
        EXPECT_NE(prompter.shown[0].text.find(c.message), std::string::npos) << prompter.shown[0].text;
        EXPECT_TRUE(pages.empty());
        EXPECT_FALSE(report.Running());
        return;
    }
    EXPECT_TRUE(prompter.shown.empty());
    const int headerBottom = 100 + int(c.headerMM * 10), footerTop = 2970 - 100 - 100;
    std::vector<std::string> numbers;
    for (const TMetafile &page : pages) {
        EXPECT_EQ(Find(page, "header").Y, 100);
        EXPECT_EQ(Find(page, "footer").Y, footerTop);
        for (const PageText &text : Texts(page)) {
            if (text.Text == "header" || text.Text == "footer")
                continue;
            numbers.push_back(text.Text);
            EXPECT_GE(text.Y, headerBottom) << text.Text;
            EXPECT_LE(text.Y + 100, footerTop) << text.Text;
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

const HeaderCase HeaderCases[] = {
    {"RoomForOneDetail", 257, ""},
    {"RoomForTwoDetails", 247, ""},
    {"NoRoomForADetail", 260, "The Detail band DetailBand1 is 10.0 mm high but a page has only 7.0 mm"},
    {"FillsThePageAboveTheFooter", 267, "only 0.0 mm for it between the page header and footer"},
    {"OverlapsTheFooter", 268, "The Page Header band PageHeaderBand1 is 268.0 mm high but a page has only 267.0 mm"},
    {"FitsAnEmptyPageOnly", 276, "above the page footer"},
    {"TallerThanThePage", 300, "above the page footer"},
};
INSTANTIATE_TEST_SUITE_P(Bands, HeaderRoomTest, testing::ValuesIn(HeaderCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BandTest, ABandTallerThanAPageStopsTheRunWithAMessage)
{
    TRpBand &title = AddBand(report, rbTitle, 400);
    AddLabel(title, "huge", 0);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 0);
    ScriptedPrompter prompter;
    EXPECT_TRUE(GeneratePages(report).empty());
    EXPECT_EQ(prompter.texts().size(), 1u);
    // The report is idle again and runs once the layout is mended.
    title.Size().SetHeight(20);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"huge", "1", "2", "3", "4", "5", "6"}));
}

// A stretching text taller than a page in a band that every new page or
// column prints again leaves no room for a detail: the run ends with a
// message instead of starting pages without end or drawing records under
// the footer.
class HeaderTallerThanAPage : public BandTest, public testing::WithParamInterface<TRpBandType> {};

TEST_P(HeaderTallerThanAPage, TheRunEndsWithAMessage)
{
    report.Page().SetColumns(2);
    TRpBand &header = AddBand(report, GetParam(), 10);
    TRpLabel &tall = AddLabel(header, "", 0);
    tall.AutoSize = false;
    tall.AutoStretch = true;
    tall.Size().SetWidth(50);
    std::string lines;
    for (int i = 1; i <= 200; ++i)
        lines += "line " + std::to_string(i) + "\r";
    tall.SetCaption(lines);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    AddField(detail, *data, "N", 100);

    ScriptedPrompter prompter;
    EXPECT_TRUE(GeneratePages(report).empty());
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_NE(prompter.texts()[0].find("The Detail band DetailBand1 is 10.0 mm high"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bands, HeaderTallerThanAPage, testing::Values(rbPageHeader, rbColumnHeader),
                         [](const auto &info) { return std::string(RpBandComponentName(info.param)); });

TEST_F(BandTest, KeepOnOnePageMovesABandWhoseFieldsNeedMoreRoom)
{
    auto notes = MakeDataSet("Notes", {{"NOTE", ftMemo}},
                             {{std::string("a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk\rl\rm\rn\ro\rp\rq\rr\rs\rt")}});
    TRpBand &title = AddBand(report, rbTitle, 240);
    AddLabel(title, "title", 0);
    TRpBand &summary = AddBand(report, rbSummary, 10);
    summary.KeepOnOnePage = true;
    TRpDBText &note = AddField(summary, *notes, "NOTE", 0);
    note.AutoStretch = true;
    EXPECT_GT(summary.PreCalculateHeight(), 10 * 40);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Find(pages[1], "a").Y, 100);
    EXPECT_EQ(Find(pages[1], "t").Y > 100, true);
}

// ----- frames and backgrounds -----

constexpr TColor FrameColour = 0x123456;

// The rectangles filled in `colour`, in drawing order.
std::vector<TRpRect> FillsIn(const TMetafile &page, TColor colour)
{
    std::vector<TRpRect> fills;
    TColor brush = clWhite;
    for (const TRpRecord &record : page.Records()) {
        if (const auto *b = std::get_if<TRpBrushRecord>(&record))
            brush = b->Brush.Color;
        else if (const auto *f = std::get_if<TRpShapeRecord>(&record); f && f->Kind == TRpShapeKind::Fill && brush == colour)
            fills.push_back(f->Rect);
    }
    return fills;
}

struct FrameCase {
    const char *name;
    bool top, bottom, left, right;
    int width;
    std::vector<TRpRect> sides;
};

std::ostream &operator<<(std::ostream &out, const FrameCase &c) { return out << c.name; }

class ControlFrameTest : public BandTest, public testing::WithParamInterface<FrameCase> {};

// On a 96-per-inch page a report unit is 0.378 dots: a side is at least one
// dot (3 units) thick, -1 is exactly one dot, 10 units are 4 dots (11 units).
TEST_P(ControlFrameTest, DrawsEachSideThatIsOnInsideTheControl)
{
    if (RpScreenPixelsPerInch() != 96)
        GTEST_SKIP() << "the thicknesses are worked out for 96 dots per inch";
    const FrameCase &c = GetParam();
    TRpBand &title = AddBand(report, rbTitle, 20);
    TRpLabel &label = AddLabel(title, "framed", 10, 5);
    label.AutoSize = false;
    label.Size().SetWidth(40);
    label.Size().SetHeight(8);
    label.Frame = TRpFrame{FrameColour, c.top, c.bottom, c.left, c.right, TRpPenStyle::Solid, c.width};
    data->Close();
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    // The control stands at 200,150 and is 400 x 80.
    EXPECT_EQ(FillsIn(pages[0], FrameColour), c.sides);
}

const FrameCase FrameCases[] = {
    {"TopOnly", true, false, false, false, 1, {{200, 150, 600, 153}}},
    {"ThickBottom", false, true, false, false, 10, {{200, 219, 600, 230}}},
    {"LeftAndRight", false, false, true, true, 1, {{200, 150, 203, 230}, {597, 150, 600, 230}}},
    {"MinusOneIsOneDot",
     true,
     true,
     true,
     true,
     -1,
     {{200, 150, 600, 153}, {200, 227, 600, 230}, {200, 150, 203, 230}, {597, 150, 600, 230}}},
    {"ZeroWidthDrawsNothing", true, true, true, true, 0, {}},
};
INSTANTIATE_TEST_SUITE_P(Frames, ControlFrameTest, testing::ValuesIn(FrameCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A band's frame runs around the band as printed, stretch included; its
// background is its colour unless transparent, as tall as its fields need
// when PreCaluculateBandHeight is set.
TEST_F(BandTest, BandFramesAndBackgrounds)
{
    if (RpScreenPixelsPerInch() != 96)
        GTEST_SKIP() << "the thicknesses are worked out for 96 dots per inch";
    auto notes = MakeDataSet("Notes", {{"NOTE", ftMemo}}, {{std::string("a\rb\rc\rd\re")}});
    TRpBand &title = AddBand(report, rbTitle, 20);
    title.Color = clYellow;
    title.Frame = TRpFrame{FrameColour, false, true, true, false, TRpPenStyle::Solid, 1};
    AddLabel(title, "title", 0);
    TRpBand &summary = AddBand(report, rbSummary, 10);
    summary.Color = clRed;
    TRpDBText &note = AddField(summary, *notes, "NOTE", 0);
    note.Transparent = true;
    data->Close();

    std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    // The title from y 100 to 300 (and one unit more for the frame).
    EXPECT_EQ(FillsIn(pages[0], clYellow), (std::vector<TRpRect>{{100, 100, 2000, 300}}));
    EXPECT_EQ(FillsIn(pages[0], FrameColour), (std::vector<TRpRect>{{100, 298, 2000, 301}, {100, 100, 103, 301}}));
    EXPECT_EQ(FillsIn(pages[0], clRed), (std::vector<TRpRect>{{100, 300, 2000, 400}}));

    summary.PreCaluculateBandHeight = true;
    const int needed = int(std::lround(summary.PreCalculateHeight()));
    ASSERT_GT(needed, 100);
    pages = GeneratePages(report);
    EXPECT_EQ(FillsIn(pages[0], clRed), (std::vector<TRpRect>{{100, 300, 2000, 300 + needed}}));

    title.TransparentBand = true;
    summary.TransparentBand = true;
    pages = GeneratePages(report);
    EXPECT_TRUE(FillsIn(pages[0], clYellow).empty());
    EXPECT_TRUE(FillsIn(pages[0], clRed).empty());
    EXPECT_EQ(FillsIn(pages[0], FrameColour).size(), 2u);
}

// ----- forced columns and alignment to the band -----

TEST_F(BandTest, ForceNewColumnPassesOverTheFirstRequestOfARun)
{
    report.Page().SetColumns(2);
    report.Page().SetColumnSpace(10);
    TRpBand &detail = AddBand(report, rbDetail, 10);
    detail.ForceNewColumn = true;
    AddField(detail, *data, "N", 0);
    // Columns are 90 mm wide and 10 mm apart.
    const int second = 100 + 900 + 100;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::vector<TMetafile> pages = GeneratePages(report);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(Find(pages[0], "2").X, 100);
        EXPECT_EQ(Find(pages[0], "2").Y, 200);
        EXPECT_EQ(Find(pages[0], "3").X, second);
        EXPECT_EQ(TextsOnly(pages[1]), (std::vector<std::string>{"4", "5"}));
        EXPECT_EQ(Find(pages[1], "4").X, 100);
        EXPECT_EQ(Find(pages[1], "5").X, second);
        EXPECT_EQ(TextsOnly(pages[2]), (std::vector<std::string>{"6"}));
    }
}

struct AlignCase {
    TAlignment alignment;
    const char *name;
};

class AlignToBandTest : public BandTest, public testing::WithParamInterface<AlignCase> {};

TEST_P(AlignToBandTest, PlacesTheControlAgainstTheBand)
{
    TRpBand &title = AddBand(report, rbTitle, 10);
    TRpLabel &label = AddLabel(title, "aligned", 30);
    label.SetAlignment(GetParam().alignment);
    const double width = label.Size().NativeValue(TRpPrintableSize::iWidth);
    // The band is as wide as its column: 190 mm.
    const double free = 1900 - width;
    const double left = GetParam().alignment == taLeftJustify    ? 0
                        : GetParam().alignment == taRightJustify ? free
                                                                 : std::trunc(free / 2);
    EXPECT_DOUBLE_EQ(label.Size().NativeValue(TRpPrintableSize::iLeft), 300);
    label.SetAlignToBand(true);
    EXPECT_DOUBLE_EQ(label.Size().NativeValue(TRpPrintableSize::iLeft), left);

    label.Size().SetLeft(30);
    data->Close();
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    const int x = Find(pages[0], "aligned").X;
    const int rectLeft = 100 + int(std::lround(left)), rectRight = rectLeft + int(std::lround(width));
    EXPECT_EQ(x, GetParam().alignment == taLeftJustify    ? rectLeft
                 : GetParam().alignment == taRightJustify ? rectRight
                                                          : (rectLeft + rectRight) / 2);
}

INSTANTIATE_TEST_SUITE_P(Alignments, AlignToBandTest,
                         testing::Values(AlignCase{taLeftJustify, "Left"}, AlignCase{taRightJustify, "Right"},
                                         AlignCase{taCenter, "Centre"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
