// The page display list: its stored form, the recording canvas and drawing
// with QPainter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "PageFixtures.h"
#include "RpTypes.h"

namespace {

TMetafile EveryRecordKind()
{
    TMetafile page(2159, 2794);
    page.Add(TRpFontRecord{{"Courier New", 8.5, clRed, true, true, true, true}});
    page.Add(TRpPenRecord{{0x123456, 5, TRpPenStyle::DashDotDot}});
    page.Add(TRpBrushRecord{{clYellow, TRpBrushStyle::Clear}});
    page.Add(TRpTextAlignRecord{TRpTextAlign::Center, true});
    page.Add(TRpTextRecord{-5, 7, true, {1, 2, 3, 4}, "Payor Total: $1,234.50 \xC3\xA4"});
    page.Add(TRpTextRecord{10, 20, false, {}, ""});
    page.Add(TRpShapeRecord{TRpShapeKind::Fill, {0, 0, 10, 10}});
    page.Add(TRpShapeRecord{TRpShapeKind::Rectangle, {1, 1, 11, 11}});
    page.Add(TRpShapeRecord{TRpShapeKind::Ellipse, {2, 2, 12, 12}});
    page.Add(TRpRoundRectRecord{{3, 3, 13, 13}, 6, 4});
    page.Add(TRpLineRecord{0, 0, 2159, 2794});
    page.Add(TRpImageRecord{{5, 5, 50, 50}, std::string("\x89PNG\0\1", 6)});
    return page;
}

TEST(MetafileTest, EveryRecordKindComesBackFromItsStoredForm)
{
    const TMetafile page = EveryRecordKind();
    TMetafile loaded;
    loaded.LoadFromBytes(page.SaveToBytes());
    EXPECT_EQ(loaded.Width(), 2159);
    EXPECT_EQ(loaded.Height(), 2794);
    EXPECT_EQ(loaded.Records(), page.Records());

    // From a stream, it reads its own bytes and no further.
    TRpMemoryStream stream(page.SaveToBytes() + "next record");
    TMetafile fromStream;
    fromStream.LoadFromStream(stream);
    EXPECT_EQ(fromStream.Records(), page.Records());
    EXPECT_EQ(stream.Position(), int64_t(page.SaveToBytes().size()));
}

TEST(MetafileTest, StoredFormIsLittleEndianAsDocumented)
{
    TMetafile page(100, 200);
    page.Add(TRpBrushRecord{{clRed, TRpBrushStyle::Solid}});
    page.Add(TRpShapeRecord{TRpShapeKind::Fill, {1, 2, 3, 4}});
    const std::string expected = std::string("RPDL\x01\x00\x00\x00", 8) +
                                 std::string("\x64\x00\x00\x00\xC8\x00\x00\x00", 8) +
                                 std::string("\x02\x00\x00\x00\x28\x00\x00\x00", 8) +
                                 std::string("\x03\x00\x00\x00\x08\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00\x00", 16) +
                                 std::string("\x06\x00\x00\x00\x10\x00\x00\x00", 8) +
                                 std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x04\x00\x00\x00", 16);
    EXPECT_EQ(page.SaveToBytes(), expected);
}

TEST(MetafileTest, CanvasWritesStateOnlyWhenNeededAndChanged)
{
    TMetafile page(2100, 2970);
    TMetafileCanvas canvas(page);
    canvas.TextOut(0, 0, "Invoice");
    canvas.TextOut(0, 50, "Chart");
    canvas.Font.Bold = true;
    canvas.TextOut(0, 100, "Patient Name");
    canvas.MoveTo(10, 20);
    canvas.LineTo(30, 40);
    canvas.LineTo(50, 60);
    ASSERT_EQ(page.Records().size(), 9u);
    EXPECT_TRUE(std::holds_alternative<TRpFontRecord>(page.Records()[0]));
    EXPECT_TRUE(std::holds_alternative<TRpTextAlignRecord>(page.Records()[1]));
    EXPECT_EQ(std::get<TRpFontRecord>(page.Records()[4]).Font.Bold, true);
    EXPECT_TRUE(std::holds_alternative<TRpPenRecord>(page.Records()[6]));
    EXPECT_EQ(std::get<TRpLineRecord>(page.Records()[7]), (TRpLineRecord{10, 20, 30, 40}));
    EXPECT_EQ(std::get<TRpLineRecord>(page.Records()[8]), (TRpLineRecord{30, 40, 50, 60}));
}

// A page of 1000 x 1000 units drawn onto 500 x 500 pixels.
QImage Render(const TMetafile &page)
{
    QImage image(500, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    page.Draw(painter, QRectF(0, 0, 500, 500));
    return image;
}

bool InkIn(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

TEST(MetafileTest, DrawsWhereTheRecordsSay)
{
    TMetafile page(1000, 1000);
    TMetafileCanvas canvas(page);
    canvas.Brush.Color = clRed;
    canvas.FillRect({100, 100, 300, 300});
    canvas.Font.Size = 40;
    canvas.TextAlign = TRpTextAlign::Right;
    canvas.TextOut(900, 600, "TOTAL");
    const QImage image = Render(page);
    EXPECT_EQ(image.pixel(100, 100), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(25, 25), qRgb(255, 255, 255));
    // Right-aligned text stands left of its reference point, below its top.
    EXPECT_TRUE(InkIn(image, QRect(300, 300, 150, 60)));
    EXPECT_FALSE(InkIn(image, QRect(455, 290, 40, 80)));
    EXPECT_FALSE(InkIn(image, QRect(300, 250, 150, 48)));
}

TEST(MetafileTest, ClippedTextStaysInsideItsRectangle)
{
    TMetafile page(1000, 1000);
    TMetafileCanvas canvas(page);
    canvas.Font.Size = 40;
    canvas.TextRect({100, 100, 200, 300}, 100, 100, "WWWWWWWWWW");
    const QImage image = Render(page);
    EXPECT_TRUE(InkIn(image, QRect(50, 55, 50, 40)));
    EXPECT_FALSE(InkIn(image, QRect(101, 40, 300, 100)));
}

TEST(MetafileTest, TextIsMeasuredInReportUnits)
{
    TMetafile page(1000, 1000);
    TMetafileCanvas canvas(page);
    // Liberation Sans, as Arial: "W" is 0.944 em, the line 1.15 em.
    const int32_t w = canvas.TextWidth("W");
    EXPECT_NEAR(w, 0.944 * 10 * RpNativePerPoint, 2);
    EXPECT_NEAR(canvas.TextWidth("WWWW"), 4 * w, 2);
    EXPECT_NEAR(canvas.TextHeight("W"), 1.15 * 10 * RpNativePerPoint, 2);
    canvas.Font.Size = 20;
    EXPECT_NEAR(canvas.TextWidth("W"), 2 * w, 2);
    EXPECT_EQ(canvas.TextWidth(""), 0);
}

TEST(MetafileTest, ImagesAreStoredAsPngAndDrawn)
{
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    TMetafile page(1000, 1000);
    TMetafileCanvas canvas(page);
    canvas.StretchDraw({0, 0, 500, 500}, blue);
    TMetafile loaded;
    loaded.LoadFromBytes(page.SaveToBytes());
    EXPECT_EQ(Render(loaded).pixel(100, 100), qRgb(0, 0, 255));
    // An image that does not decode is left out.
    loaded.Add(TRpImageRecord{{600, 600, 900, 900}, "not a PNG"});
    EXPECT_FALSE(InkIn(Render(loaded), QRect(310, 310, 130, 130)));
}

} // namespace
