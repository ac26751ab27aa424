// The printable controls: line layout and sizing of the text controls, what
// field, expression and system-data controls print, the print event,
// backgrounds, shapes, and text that stretches over a page break.
#include <gtest/gtest.h>

#include "Clock.h"
#include "ReportFixtures.h"

namespace {

int32_t WidthOf(const std::string &text)
{
    TMetafile scratch;
    TMetafileCanvas canvas(scratch);
    return canvas.TextWidth(text);
}

// ----- line layout -----

struct LayoutCase {
    const char *name;
    const char *text;
    bool autoSize;
    bool wordWrap;
    // The control's width: the width of this text plus 1 (0: 0 wide).
    const char *widthOf;
    std::vector<std::string> lines;
};

std::ostream &operator<<(std::ostream &out, const LayoutCase &c) { return out << c.name; }

class LabelLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LabelLayoutTest, BreaksTheTextIntoLines)
{
    const LayoutCase &c = GetParam();
    TRpLabel label("Label1");
    label.AutoSize = c.autoSize;
    label.WordWrap = c.wordWrap;
    label.Size().SetUnits(TRpUnit::Native);
    label.Size().SetWidth(std::string(c.widthOf).empty() ? 0 : WidthOf(c.widthOf) + 1);
    label.SetCaption(c.text);
    EXPECT_EQ(label.Lines(), c.lines);
}

const LayoutCase LayoutCases[] = {
    {"AutoSizeOneLine", "Claim total for the payer", true, true, "Claim", {"Claim total for the payer"}},
    {"BreakAfterBlank", "Patient Release", false, true, "Patient Rel", {"Patient ", "Release"}},
    {"BothWordsFit", "Patient Release", false, true, "Patient Release", {"Patient Release"}},
    {"BreakAfterHyphen", "Blue-Cross", false, true, "Blue-Cr", {"Blue-", "Cross"}},
    {"WideWordCut", "Supercalifragilistic", false, true, "Supercal", {"Supercal"}},
    {"WideWordAfterLine", "ab Supercalifragilistic", false, true, "Supercal", {"ab ", "Supercal"}},
    {"ZeroWidthDropsWord", "Word", false, true, "", {""}},
    {"CarriageReturnsSplit", "First\r\nSecond\r\nThird", true, true, "x", {"First", "Second", "Third"}},
    {"LineFeedsDropped", "One\nTwo", true, true, "x", {"OneTwo"}},
    {"EmptyPieceKept", "One\r\r\nTwo", true, true, "x", {"One", "", "Two"}},
    {"NoWordWrapOneLine", "Patient Release Of Info", false, false, "Patient", {"Patient Release Of Info"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, LabelLayoutTest, testing::ValuesIn(LayoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LabelSizeTest, AutoSizeFollowsTheWidestLineAndKeepsTheRightEdgeWhenRightAligned)
{
    TRpLabel label("Label1");
    label.Size().SetUnits(TRpUnit::Native);
    label.Size().SetLeft(1000);
    label.Size().SetWidth(500);
    label.SetAlignment(taRightJustify);
    label.SetCaption("Wide\rWider text");
    const double width = label.Size().Width();
    EXPECT_EQ(width, WidthOf("Wider text"));
    EXPECT_DOUBLE_EQ(label.Size().Left() + width, 1500);
    // The height is raised to one line, never lowered.
    EXPECT_GT(label.Size().Height(), 26);
    label.Size().SetHeight(400);
    label.SetCaption("x");
    EXPECT_EQ(label.Size().Height(), 400);
}

TEST(LabelCaptionTest, RenamingTakesTheNewNameOnlyWhileTheCaptionWasTheName)
{
    TRpLabel label("RpLabel1");
    EXPECT_EQ(label.Caption(), "RpLabel1");
    label.SetName("RpLabel2");
    EXPECT_EQ(label.Caption(), "RpLabel2");
    label.SetCaption("Invoice");
    label.SetName("RpLabel3");
    EXPECT_EQ(label.Caption(), "Invoice");
}

TEST(ExprCaptionTest, ShowsTheExpressionOrNone)
{
    TRpExpr expr("calcClaimTotal");
    EXPECT_EQ(expr.Caption(), "(none)");
    expr.SetExpression("SUM(EXTENDED)");
    EXPECT_EQ(expr.Caption(), "SUM(EXTENDED)");
    TRpSysData sys("RpSysData1");
    sys.SetText("Report Date: ");
    sys.SetData(rpsDate);
    EXPECT_EQ(sys.Caption(), "Report Date: (Date)");
}

// ----- what the controls print -----

class ControlPrintTest : public testing::Test {
protected:
    void SetUp() override
    {
        lines = MakeDataSet("Lines",
                            {{"CODE", ftString, 10},
                             {"UNITS", ftInteger},
                             {"EXTENDED", ftFloat},
                             {"DOS", ftDate},
                             {"NOTE", ftMemo}},
                            {{"99213", 1, 75.0, Variant::FromDateTime(EncodeDate(2024, 3, 5)), "first\r\nsecond"},
                             {"97110", 2, 0.5, Variant::FromDateTime(EncodeDate(2024, 3, 6)), Variant()}});
        MillimetreA4(report);
        report.SetDataSet(lines.get());
        detail = &AddBand(report, rbDetail, 10);
    }

    std::vector<TMetafile> Run() { return GeneratePages(report); }

    std::unique_ptr<TVectorDataSet> lines;
    TBandRep report;
    TRpBand *detail = nullptr;
};

TEST_F(ControlPrintTest, FieldsPrintTheirTextsMaskedByKind)
{
    AddField(*detail, *lines, "CODE", 0, "$0.00");   // a string keeps its text
    AddField(*detail, *lines, "UNITS", 20, "000");
    AddField(*detail, *lines, "EXTENDED", 40, "$0.00");
    AddField(*detail, *lines, "DOS", 60, "yyyy-mm-dd");
    AddField(*detail, *lines, "MISSING", 80);
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"99213", "001", "$75.00", "2024-03-05", "",
                                                             "97110", "002", "$0.50", "2024-03-06", ""}));
}

TEST_F(ControlPrintTest, AMemoFieldPrintsItsLines)
{
    TRpDBText &note = AddField(*detail, *lines, "NOTE", 0);
    note.Size().SetHeight(20);
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    const PageText first = Find(pages[0], "first"), second = Find(pages[0], "second");
    EXPECT_EQ(first.Y, 100);
    EXPECT_GT(second.Y, first.Y);
}

TEST_F(ControlPrintTest, ExpressionsFormatTheirValueAndPrintErrorsAsText)
{
    AddExpr(*detail, "UNITS*2", 0, "0.0");
    AddExpr(*detail, "EXTENDED/4", 30, "%m each");
    AddExpr(*detail, "UNITS>1", 60);
    AddExpr(*detail, "1/0", 90);
    AddExpr(*detail, "UPPER('ab')", 130);
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextsOnly(pages[0]),
              (std::vector<std::string>{"2.0", "$18.75 each", "False", "Cannot divide by 0", "AB", "4.0",
                                        "$0.13 each", "True", "Cannot divide by 0", "AB"}));
}

TEST_F(ControlPrintTest, RunningTotalsAndTotalsResetAfterEachPrint)
{
    TRpExpr &running = AddExpr(*detail, "SUM(EXTENDED)", 0, "$0.00");
    running.Master = &report;
    TRpExpr &perLine = AddExpr(*detail, "SUM(EXTENDED)", 40, "$0.00");
    perLine.Master = &report;
    perLine.ResetAfterPrint = true;
    // Without a master an aggregate counts the report's details.
    AddExpr(*detail, "COUNT", 80);
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextsOnly(pages[0]),
              (std::vector<std::string>{"$75.00", "$75.00", "1", "$75.50", "$0.50", "2"}));
}

TEST_F(ControlPrintTest, SystemDataPrintsItsPrefixAndValue)
{
    FixedClock clock(EncodeDateTime(2024, 7, 4, 9, 30, 0, 0));
    SetRpClock(&clock);
    report.ReportTitle = "EMC Verification";
    const std::pair<TRpSysDataType, const char *> kinds[] = {
        {rpsDate, "Report Date: "}, {rpsTime, "at "},          {rpsDateTime, "Now "},   {rpsPageNumber, "Page "},
        {rpsReportTitle, "Title "}, {rpsDetailCount, "of "}, {rpsDetailNo, "No "}};
    double left = 0;
    for (const auto &[kind, prefix] : kinds) {
        TRpSysData &sys = Place<TRpSysData>(*detail, "Sys" + std::to_string(kind), left);
        sys.SetData(kind);
        sys.SetText(prefix);
        left += 25;
    }
    const std::vector<TMetafile> pages = Run();
    SetRpClock(nullptr);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::string> texts = TextsOnly(pages[0]);
    ASSERT_EQ(texts.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 7),
              (std::vector<std::string>{"Report Date: 07/04/2024", "at 09:30", "Now 07/04/2024 09:30:00", "Page 1",
                                        "Title EMC Verification", "of 2", "No 1"}));
    EXPECT_EQ(texts[13], "No 2");
}

TEST_F(ControlPrintTest, OnPrintChangesTheTextOfOnePrintOnly)
{
    TRpDBText &code = AddField(*detail, *lines, "CODE", 0);
    std::vector<std::string> seen;
    code.OnPrint = [&](TRpCustomLabel &, std::string &value) {
        seen.push_back(value);
        if (value == "99213")
            value = "office visit";
    };
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextsOnly(pages[0]), (std::vector<std::string>{"office visit", "97110"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"99213", "97110"}));
    EXPECT_EQ(code.PrintText(), "97110");
}

TEST_F(ControlPrintTest, BackgroundsFillUnlessTransparentAndTextIsAligned)
{
    TRpLabel &red = AddLabel(*detail, "red", 0);
    red.Color = clRed;
    TRpLabel &clear = AddLabel(*detail, "clear", 50);
    clear.Transparent = true;
    TRpLabel &right = AddLabel(*detail, "right", 100);
    right.AutoSize = false;
    right.Size().SetWidth(30);
    right.SetAlignment(taRightJustify);
    detail->Color = clYellow;
    lines->Close();
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::pair<TColor, TRpRect>> fills;
    TColor brush = clWhite;
    for (const TRpRecord &record : pages[0].Records()) {
        if (const auto *b = std::get_if<TRpBrushRecord>(&record))
            brush = b->Brush.Color;
        if (const auto *s = std::get_if<TRpShapeRecord>(&record); s && s->Kind == TRpShapeKind::Fill)
            fills.emplace_back(brush, s->Rect);
    }
    // The band, then the red label; the transparent one fills nothing; the
    // right-aligned label fills white.
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].first, clYellow);
    EXPECT_EQ(fills[0].second.Top, 100);
    EXPECT_EQ(fills[0].second.Bottom, 200);
    EXPECT_EQ(fills[1].first, clRed);
    EXPECT_EQ(fills[1].second.Left, 100);
    EXPECT_EQ(fills[2].first, clWhite);
    EXPECT_EQ(Find(pages[0], "right").X, 100 + 1000 + 300);
}

// ----- right-to-left -----

struct BiDiCase {
    const char *name;
    const char *field; // "" for a control without a field
    TBiDiMode mode;
    TAlignment alignment;
    TRpTextAlign drawn;
    bool rightToLeft;
};

std::ostream &operator<<(std::ostream &out, const BiDiCase &c) { return out << c.name; }

class BiDiPrintTest : public ControlPrintTest, public testing::WithParamInterface<BiDiCase> {};

// The alignment and reading order the first text of the page is drawn with.
TRpTextAlignRecord FirstTextAlign(const TMetafile &page)
{
    TRpTextAlignRecord align;
    for (const TRpRecord &record : page.Records()) {
        if (const auto *a = std::get_if<TRpTextAlignRecord>(&record))
            align = *a;
        if (std::holds_alternative<TRpTextRecord>(record))
            break;
    }
    return align;
}

TEST_P(BiDiPrintTest, FieldKindsDecideWhetherTheAlignmentTurns)
{
    const BiDiCase &c = GetParam();
    TRpDBText &text = Place<TRpDBText>(*detail, "RpDBText1", 0);
    if (*c.field) {
        text.DataSet = lines.get();
        text.SetDataField(c.field);
    }
    text.AutoSize = false;
    text.Size().SetWidth(60);
    text.SetAlignment(c.alignment);
    // The band, and through it the control, takes the report's mode.
    report.SetBiDiMode(c.mode);
    EXPECT_TRUE(text.ParentBiDiMode());
    EXPECT_EQ(text.BiDiMode(), c.mode);
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    const TRpTextAlignRecord align = FirstTextAlign(pages[0]);
    EXPECT_EQ(align.Align, c.drawn);
    EXPECT_EQ(align.RightToLeft, c.rightToLeft);
}

const BiDiCase BiDiCases[] = {
    {"StringTurns", "CODE", bdRightToLeft, taLeftJustify, TRpTextAlign::Right, true},
    {"RightStringTurnsLeft", "CODE", bdRightToLeft, taRightJustify, TRpTextAlign::Left, true},
    {"MemoTurns", "NOTE", bdRightToLeft, taLeftJustify, TRpTextAlign::Right, true},
    {"IntegerKeeps", "UNITS", bdRightToLeft, taLeftJustify, TRpTextAlign::Left, true},
    {"FloatKeeps", "EXTENDED", bdRightToLeft, taRightJustify, TRpTextAlign::Right, true},
    {"DateKeeps", "DOS", bdRightToLeft, taLeftJustify, TRpTextAlign::Left, true},
    {"NoFieldTurns", "", bdRightToLeft, taLeftJustify, TRpTextAlign::Right, true},
    {"NoFieldCentredStays", "", bdRightToLeft, taCenter, TRpTextAlign::Center, true},
    {"ReadingOnlyKeeps", "CODE", bdRightToLeftReadingOnly, taLeftJustify, TRpTextAlign::Left, true},
    {"LeftToRight", "CODE", bdLeftToRight, taLeftJustify, TRpTextAlign::Left, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, BiDiPrintTest, testing::ValuesIn(BiDiCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ControlPrintTest, AControlsOwnBiDiModeOverridesItsBand)
{
    TRpLabel &label = AddLabel(*detail, "own", 0);
    detail->SetBiDiMode(bdRightToLeft);
    EXPECT_FALSE(detail->ParentBiDiMode());
    EXPECT_EQ(label.BiDiMode(), bdRightToLeft);
    label.SetBiDiMode(bdLeftToRight);
    EXPECT_FALSE(label.ParentBiDiMode());
    EXPECT_EQ(label.BiDiMode(), bdLeftToRight);
    lines->Close();
    EXPECT_FALSE(FirstTextAlign(Run()[0]).RightToLeft);
}

// A dataset destroyed before the report leaves no dangling pointer in the
// controls and controllers that named it (run under the sanitizers).
TEST_F(ControlPrintTest, ADestroyedDatasetIsClearedFromControlsAndControllers)
{
    auto doomed = MakeDataSet("Doomed", {{"CODE", ftString, 10}}, {{"gone"}});
    TRpDBText &text = AddField(*detail, *doomed, "CODE", 0);
    TRpSubDetail &sub = report.AddBand<TRpSubDetail>();
    sub.SetDataSet(doomed.get());
    AddField(sub, *doomed, "CODE", 0);
    TBandRep other;
    other.SetDataSet(doomed.get());
    doomed.reset();
    EXPECT_EQ(text.DataSet, nullptr);
    EXPECT_EQ(sub.DataSet(), nullptr);
    EXPECT_EQ(other.DataSet(), nullptr);
    const std::vector<TMetafile> pages = Run();
    ASSERT_EQ(pages.size(), 1u);
    for (const std::string &printed : TextsOnly(pages[0]))
        EXPECT_NE(printed, "gone");
}

struct ShapeCase {
    TRpShapeType shape;
    std::vector<TRpRecord> drawn;
};

std::ostream &operator<<(std::ostream &out, const ShapeCase &c) { return out << "shape " << int(c.shape); }

class ShapePrintTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapePrintTest, DrawsTheFigureInsideTheControl)
{
    TBandRep report;
    MillimetreA4(report);
    TRpBand &title = AddBand(report, rbTitle, 30);
    TRpShape &shape = Place<TRpShape>(title, "RpShape1", 10, 5);
    shape.Size().SetWidth(40);
    shape.Size().SetHeight(20);
    shape.Shape = GetParam().shape;
    shape.RoundFactor = 0.5f;
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<TRpRecord> drawn;
    for (const TRpRecord &record : pages[0].Records())
        if (std::holds_alternative<TRpLineRecord>(record) || std::holds_alternative<TRpRoundRectRecord>(record) ||
            (std::holds_alternative<TRpShapeRecord>(record) &&
             std::get<TRpShapeRecord>(record).Kind != TRpShapeKind::Fill))
            drawn.push_back(record);
    EXPECT_EQ(drawn, GetParam().drawn);
}

// The control stands at 200,150 and is 400 x 200 (report units).
const TRpRect Box{200, 150, 600, 350};
const ShapeCase ShapeCases[] = {
    {rpsRectangle, {TRpShapeRecord{TRpShapeKind::Rectangle, Box}}},
    {rpsCircle, {TRpShapeRecord{TRpShapeKind::Ellipse, Box}}},
    {rpsVertLine, {TRpLineRecord{400, 150, 400, 350}}},
    {rpsHorLine, {TRpLineRecord{200, 250, 600, 250}}},
    {rpsTopAndBottom, {TRpLineRecord{200, 150, 600, 150}, TRpLineRecord{200, 349, 600, 349}}},
    {rpsRightAndLeft, {TRpLineRecord{200, 150, 200, 350}, TRpLineRecord{599, 150, 599, 350}}},
    {rpsRoundRect, {TRpRoundRectRecord{Box, 200, 200}}},
};
INSTANTIATE_TEST_SUITE_P(Shapes, ShapePrintTest, testing::ValuesIn(ShapeCases));

TEST(StretchTest, StretchingTextGrowsTheBandAndGoesOnOnTheNextPage)
{
    // 40 lines in a band placed 20 mm above the page's bottom margin.
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "Line " + std::to_string(i) + "\r\n";
    TBandRep report;
    MillimetreA4(report);
    TRpBand &title = AddBand(report, rbTitle, 257);
    AddLabel(title, "top", 0);
    TRpBand &summary = AddBand(report, rbSummary, 10);
    TRpLabel &memo = AddLabel(summary, "", 0);
    memo.AutoStretch = true;
    memo.SetCaption(text);
    AddLabel(AddBand(report, rbPageFooter, 5), "footer", 0);
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_GE(pages.size(), 2u);
    std::vector<std::string> printed;
    for (const TMetafile &page : pages)
        for (const PageText &t : Texts(page))
            if (t.Text.rfind("Line ", 0) == 0) {
                printed.push_back(t.Text);
                // Nothing runs into the page footer (bottom margin and footer: 15 mm).
                EXPECT_LE(t.Y, 2970 - 150) << t.Text;
            }
    ASSERT_EQ(printed.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(printed[size_t(i)], "Line " + std::to_string(i + 1));
    // Page 2 goes on at the top margin.
    EXPECT_EQ(Texts(pages[1]).front().Y, 100);
    for (const TMetafile &page : pages)
        EXPECT_NE(Find(page, "footer").Y, -1);
}

TEST(StretchTest, WithoutAutoStretchTheLinesBelowTheControlAreLeftOut)
{
    TBandRep report;
    MillimetreA4(report);
    TRpBand &title = AddBand(report, rbTitle, 30);
    TRpLabel &memo = AddLabel(title, "", 0);
    memo.SetCaption("one\rtwo\rthree");
    const std::vector<TMetafile> pages = GeneratePages(report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(TextsOnly(pages[0]), std::vector<std::string>{"one"});
}

} // namespace
