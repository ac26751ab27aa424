#pragma once
// One generated report page: a display list of drawing commands in report
// units (0.1 mm, origin at the paper's top-left corner, y downwards). It is
// what the page store keeps, the page file holds, the preview and the printer
// draw (with QPainter, on screen, printer and PDF alike) and the page-text
// search reads. The engine's page stand-in for the platform's metafile.
//
// Stored form, little-endian throughout; integers are signed unless marked u:
//
//   offset  width  header
//   0       4      signature "RPDL"
//   4       u16    format version, 1
//   6       u16    reserved, 0
//   8       4      page width  (0.1 mm, 1 .. RpMaxPageMeasure)
//   12      4      page height (0.1 mm, 1 .. RpMaxPageMeasure)
//   16      u32    number of records
//   20      u32    byte length of the records that follow
//   24      ...    the records, in drawing order
//
//   record: u16 type, u16 reserved (0), u32 payload length, payload.
//   A rectangle is four 4-byte values: left, top, right, bottom.
//   A colour is u32 0x00BBGGRR (the platform's colour encoding).
//   A text is u32 byte length and that many bytes of UTF-8.
//
//   type  record      payload
//   1     font        4 size (1/100 point), u32 colour, u8 style (1 bold,
//                     2 italic, 4 underline, 8 strike-out), 3 reserved, name
//                     (text)
//   2     pen         u32 colour, 4 width (0.1 mm; 0 the device's thinnest
//                     line), u8 style (TRpPenStyle), 3 reserved
//   3     brush       u32 colour, u8 style (TRpBrushStyle), 3 reserved
//   4     text align  u8 alignment (TRpTextAlign), u8 flags (1 right-to-left
//                     reading), 2 reserved
//   5     text        4 x, 4 y, u8 clipped (0/1), 3 reserved, clip rectangle,
//                     text. x is the left edge, the right edge or the centre
//                     as the text alignment says; y is the top of the text.
//                     Drawn in the font's colour, with no background.
//   6     fill        rectangle, filled with the brush (no outline)
//   7     rectangle   rectangle, outlined with the pen, filled with the brush
//   8     ellipse     bounding rectangle, as the rectangle
//   9     round rect  rectangle, 4 corner-ellipse width, 4 corner-ellipse
//                     height, as the rectangle
//   10    line        4 x1, 4 y1, 4 x2, 4 y2, drawn with the pen
//   11    image       rectangle, u32 byte length, PNG bytes, stretched over
//                     the rectangle
//
// Pen, brush, font and text alignment are state: they hold for the records
// after them, from defaults at the start of every page (black solid pen of
// width 0, white solid brush, "Arial" 10 points black, left alignment).
// Reading refuses anything else (another signature or version, an unknown
// record type, a payload of the wrong length, a text longer than its payload,
// measures out of range) with EReadError, never reading past the data.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QImage;
class QPainter;
class QRectF;
class TStream;

// Colours in the platform's blue-green-red encoding.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clYellow = 0x00FFFF;

// Upper bound of a page's width and height: 10 metres.
constexpr int32_t RpMaxPageMeasure = 100000;

struct TRpRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRpRect &) const = default;
};

enum class TRpPenStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Clear };
enum class TRpBrushStyle : uint8_t { Solid, Clear };
enum class TRpTextAlign : uint8_t { Left, Right, Center };

struct TRpFont {
    std::string Name = "Arial";
    double Size = 10; // points
    TColor Color = clBlack;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    bool operator==(const TRpFont &) const = default;
};

struct TRpPen {
    TColor Color = clBlack;
    int32_t Width = 0;
    TRpPenStyle Style = TRpPenStyle::Solid;
    bool operator==(const TRpPen &) const = default;
};

struct TRpBrush {
    TColor Color = clWhite;
    TRpBrushStyle Style = TRpBrushStyle::Solid;
    bool operator==(const TRpBrush &) const = default;
};

// ----- Records -----
struct TRpFontRecord {
    TRpFont Font;
    bool operator==(const TRpFontRecord &) const = default;
};
struct TRpPenRecord {
    TRpPen Pen;
    bool operator==(const TRpPenRecord &) const = default;
};
struct TRpBrushRecord {
    TRpBrush Brush;
    bool operator==(const TRpBrushRecord &) const = default;
};
struct TRpTextAlignRecord {
    TRpTextAlign Align = TRpTextAlign::Left;
    bool RightToLeft = false;
    bool operator==(const TRpTextAlignRecord &) const = default;
};
struct TRpTextRecord {
    int32_t X = 0, Y = 0;
    bool Clipped = false;
    TRpRect Clip;
    std::string Text;
    bool operator==(const TRpTextRecord &) const = default;
};
enum class TRpShapeKind : uint8_t { Fill = 6, Rectangle = 7, Ellipse = 8 };
struct TRpShapeRecord {
    TRpShapeKind Kind = TRpShapeKind::Rectangle;
    TRpRect Rect;
    bool operator==(const TRpShapeRecord &) const = default;
};
struct TRpRoundRectRecord {
    TRpRect Rect;
    int32_t CornerWidth = 0, CornerHeight = 0;
    bool operator==(const TRpRoundRectRecord &) const = default;
};
struct TRpLineRecord {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const TRpLineRecord &) const = default;
};
struct TRpImageRecord {
    TRpRect Rect;
    std::string Png;
    bool operator==(const TRpImageRecord &) const = default;
};
using TRpRecord = std::variant<TRpFontRecord, TRpPenRecord, TRpBrushRecord, TRpTextAlignRecord, TRpTextRecord,
                               TRpShapeRecord, TRpRoundRectRecord, TRpLineRecord, TRpImageRecord>;

class TMetafile {
public:
    TMetafile() = default;
    TMetafile(int32_t width, int32_t height) : width_(width), height_(height) {}

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void SetSize(int32_t width, int32_t height);
    const std::vector<TRpRecord> &Records() const { return records_; }
    void Add(TRpRecord record) { records_.push_back(std::move(record)); }
    void Clear() { records_.clear(); }

    // The stored form.
    std::string SaveToBytes() const;
    void SaveToStream(TStream &stream) const;
    // Raises EReadError for damaged data; the page is left empty then.
    void LoadFromBytes(const std::string &bytes);
    // Reads one stored page from the stream's position, no further than
    // `limit` bytes (the rest of the stream when negative).
    void LoadFromStream(TStream &stream, int64_t limit = -1);

    // Draws the page stretched over `target` (device coordinates).
    void Draw(QPainter &painter, const QRectF &target) const;

private:
    int32_t width_ = 0, height_ = 0;
    std::vector<TRpRecord> records_;
};

// Records drawing into a page, in report units. The current Font, Pen,
// Brush and text alignment are written into the page when a drawing command
// needs them and they are new to the page or changed.
class TMetafileCanvas {
public:
    explicit TMetafileCanvas(TMetafile &page) : page_(page) {}

    TRpFont Font;
    TRpPen Pen;
    TRpBrush Brush;
    TRpTextAlign TextAlign = TRpTextAlign::Left;
    bool RightToLeft = false;

    void TextOut(int32_t x, int32_t y, const std::string &text);
    // The text clipped to `clip`.
    void TextRect(const TRpRect &clip, int32_t x, int32_t y, const std::string &text);
    void FillRect(const TRpRect &rect);
    void Rectangle(const TRpRect &rect);
    void Ellipse(const TRpRect &rect);
    void RoundRect(const TRpRect &rect, int32_t cornerWidth, int32_t cornerHeight);
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void StretchDraw(const TRpRect &rect, const QImage &image);

    // Measures of a text in the current font, in report units (0 without a
    // running GUI application, which font metrics need).
    int32_t TextWidth(const std::string &text) const;
    int32_t TextHeight(const std::string &text) const;

    TMetafile &Page() { return page_; }

private:
    void SyncFont();
    void SyncPen();
    void SyncBrush();
    void SyncTextAlign();

    TMetafile &page_;
    std::optional<TRpFont> font_;
    std::optional<TRpPen> pen_;
    std::optional<TRpBrush> brush_;
    std::optional<TRpTextAlignRecord> align_;
    int32_t penX_ = 0, penY_ = 0;
};
