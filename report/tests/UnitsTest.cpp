// Report measures: units, paper sizes, the report's environment entries.
#include <gtest/gtest.h>

#include "RpExpr.h"
#include "RpTypes.h"
#include "RpUnits.h"

namespace {

TEST(UnitsTest, A4InLandscapeSwapsWidthAndLength)
{
    TRpPage page(TRpUnit::MM);
    page.SetPaperSize(TRpPaperSize::A4);
    page.SetOrientation(poLandscape);
    EXPECT_DOUBLE_EQ(page.Width(), 297);
    EXPECT_DOUBLE_EQ(page.Length(), 210);
    EXPECT_EQ(page.PaperSize(), TRpPaperSize::A4);
    page.SetOrientation(poPortrait);
    EXPECT_DOUBLE_EQ(page.Width(), 210);
}

TEST(UnitsTest, ChangingTheUnitKeepsTheStoredValue)
{
    TRpPage page(TRpUnit::MM);
    page.SetUnits(TRpUnit::Inches);
    EXPECT_NEAR(page.Width(), 8.2677, 1e-4);
    EXPECT_DOUBLE_EQ(page.NativeValue(TRpPage::iWidth), 2100);
    page.SetUnits(TRpUnit::Native);
    EXPECT_DOUBLE_EQ(page.Width(), 2100);
}

struct UnitCase {
    TRpUnit unit;
    double pixelsPerInch;
    int zoom;
    double fontSize;
    bool horizontal;
    double nativePerUnit;
};

class UnitConversion : public testing::TestWithParam<UnitCase> {};

TEST_P(UnitConversion, OneUnitInNativeAndBack)
{
    const UnitCase &c = GetParam();
    TRpBandSize size(c.unit);
    size.PixelsPerInch = c.pixelsPerInch;
    size.Zoom = c.zoom;
    size.OwnerFontSize = [&] { return c.fontSize; };
    EXPECT_NEAR(size.UnitToNative(1, c.horizontal), c.nativePerUnit, 1e-4);
    EXPECT_NEAR(size.NativeToUnit(size.UnitToNative(1, c.horizontal), c.horizontal), 1, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Units, UnitConversion,
                         testing::Values(UnitCase{TRpUnit::MM, 96, 100, 10, true, 10},
                                         UnitCase{TRpUnit::Inches, 96, 100, 10, false, 254},
                                         UnitCase{TRpUnit::Pixels, 96, 100, 10, true, 2.6458333},
                                         UnitCase{TRpUnit::Pixels, 96, 200, 10, true, 1.3229167},
                                         UnitCase{TRpUnit::Pixels, 120, 100, 10, false, 2.1166667},
                                         UnitCase{TRpUnit::Characters, 96, 100, 10, true, 31.496063},
                                         UnitCase{TRpUnit::Characters, 96, 100, -10, false, 57.204724},
                                         UnitCase{TRpUnit::Characters, 96, 100, 20, true, 15.748031},
                                         UnitCase{TRpUnit::Native, 96, 100, 10, true, 1}));

TEST(UnitsTest, DefaultsFollowTheUnit)
{
    TRpPage inches(TRpUnit::Inches);
    EXPECT_EQ(inches.PaperSize(), TRpPaperSize::Letter);
    EXPECT_DOUBLE_EQ(inches.Width(), 8.5);
    EXPECT_DOUBLE_EQ(inches.Length(), 11);
    for (double margin : {inches.TopMargin(), inches.BottomMargin(), inches.LeftMargin(), inches.RightMargin()})
        EXPECT_DOUBLE_EQ(margin, 0.5);
    TRpPage mm(TRpUnit::MM);
    EXPECT_EQ(mm.PaperSize(), TRpPaperSize::A4);
    EXPECT_DOUBLE_EQ(mm.Length(), 297);
    for (double margin : {mm.TopMargin(), mm.BottomMargin(), mm.LeftMargin(), mm.RightMargin()})
        EXPECT_DOUBLE_EQ(margin, 10);
    EXPECT_EQ(mm.Columns(), 1);
    EXPECT_TRUE(mm.Ruler);
    TRpPage system;
    EXPECT_EQ(system.Units(), RpMeasurementIsUS() ? TRpUnit::Inches : TRpUnit::MM);
}

TEST(UnitsTest, PaperSizesWithoutAStandardSizeOnlyRecordTheChoice)
{
    TRpPage page(TRpUnit::MM);
    int updates = 0;
    page.OnUpdate = [&] { ++updates; };
    page.SetWidth(100);
    page.SetLength(150);
    updates = 0;
    for (TRpPaperSize size : {TRpPaperSize::Custom, TRpPaperSize::Default, TRpPaperSize::Reserved1}) {
        page.SetPaperSize(size);
        EXPECT_EQ(page.PaperSize(), size);
        EXPECT_DOUBLE_EQ(page.Width(), 100);
        EXPECT_DOUBLE_EQ(page.Length(), 150);
    }
    EXPECT_EQ(updates, 0);
    page.SetPaperSize(TRpPaperSize::Legal);
    EXPECT_DOUBLE_EQ(page.Width(), 215.9);
    EXPECT_DOUBLE_EQ(page.Length(), 355.6);
    EXPECT_GT(updates, 0);
}

TEST(UnitsTest, ColumnsBelowOneAreIgnored)
{
    TRpPage page(TRpUnit::MM);
    page.SetColumns(2);
    page.SetColumns(0);
    page.SetColumns(-1);
    EXPECT_EQ(page.Columns(), 2);
}

TEST(UnitsTest, StoredValuesAreNativeInIndexOrder)
{
    TRpPrintableSize size(TRpUnit::Inches);
    size.SetHeight(1);
    size.SetLeft(0.5);
    size.SetTop(0.25);
    size.SetWidth(2);
    EXPECT_EQ(size.StoredValues(), (std::vector<double>{254, 127, 63.5, 508}));
    TRpPrintableSize copy(TRpUnit::MM);
    copy.LoadStoredValues(size.StoredValues());
    EXPECT_DOUBLE_EQ(copy.Width(), 50.8);
}

TEST(UnitsTest, PaperTableAndCodes)
{
    EXPECT_DOUBLE_EQ(RpPaperDimensions(TRpPaperSize::Letter).Width, 215.9);
    EXPECT_DOUBLE_EQ(RpPaperDimensions(TRpPaperSize::Letter).Length, 279.4);
    EXPECT_DOUBLE_EQ(RpPaperDimensions(TRpPaperSize::A4).Width, 210);
    EXPECT_DOUBLE_EQ(RpPaperDimensions(TRpPaperSize::A2).Length, 594);
    EXPECT_DOUBLE_EQ(RpPaperDimensions(TRpPaperSize::Custom).Width, 0);
    EXPECT_EQ(RpPaperCode(TRpPaperSize::A3ExtraTrans), 68);
    EXPECT_EQ(RpPaperCode(TRpPaperSize::Custom), 256);
    EXPECT_EQ(RpPaperSizeOfCode(9), TRpPaperSize::A4);
    EXPECT_EQ(RpPaperSizeOfCode(256), TRpPaperSize::Custom);
    EXPECT_EQ(RpPaperSizeOfCode(300), TRpPaperSize::Default);
    EXPECT_EQ(RpPaperSizeOfCode(0), TRpPaperSize::Default);
}

TEST(UnitsTest, ReportEntriesCarryPageColumnAndTitle)
{
    TRpEvEnvironment functions;
    RpAddReportEntries(functions);
    functions.Prepare();
    TRpEvaluator evaluator;
    evaluator.Environment = &functions;
    evaluator.Prepare("'Page ' + PAGENUMBER + ', column ' + COLUMNNUMBER + REPORTTITLE");
    EXPECT_EQ(evaluator.Value().StrValue, "Page 0, column 0");
    functions.SetIntegerConstant(RpPageNumberEntry, 2);
    functions.SetIntegerConstant(RpColumnNumberEntry, 1);
    functions.SetStringConstant(RpReportTitleEntry, " - EMC Verification");
    EXPECT_EQ(evaluator.Value().StrValue, "Page 2, column 1 - EMC Verification");
}

} // namespace
