/*
 * Stores a report page as a list of drawing records. It saves the page to a little-endian binary
 * block and loads it back with validation, replays it onto a QPainter, and builds it from canvas
 * calls. TMetafileCanvas sends each pen, brush, font or alignment change as a state record, and
 * only when that state differs from the last one sent, before the draw record that needs it.
 * SaveToBytes writes a fixed header followed by each record as an 8-byte head and a payload.
 * LoadFromBytes checks every size and count before accepting anything. Draw hands each record to
 * Player, which scales report units to the target rectangle and tracks the current state as it
 * goes.
 */
#include "RpMetafile.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "RpBinary.h"
#include "RpTypes.h"
#include "Stream.h"

namespace {

constexpr char Signature[4] = {'R', 'P', 'D', 'L'};
constexpr uint16_t FormatVersion = 1;
// 24 bytes are 4 for the signature, 2 for the version, 2 reserved, 4 each for width and height, 4
// for the record count and 4 for the byte length of the record block, which therefore sits at
// offset 20.
constexpr size_t HeaderSize = 24;

// The shape records are written and read by casting between TRpShapeKind and these numbers, so
// Fill, Rectangle and Ellipse in that enum must keep the values 6, 7 and 8.
enum RecordType : uint16_t {
    rtFont = 1, rtPen = 2, rtBrush = 3, rtTextAlign = 4, rtText = 5, rtFill = 6, rtRectangle = 7, rtEllipse = 8,
    rtRoundRect = 9, rtLine = 10, rtImage = 11
};

// These bits are combined into the single style byte of a font payload, so Bold plus Underline is
// stored as 5.
constexpr uint8_t StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeOut = 8;

// ----- Writing -----

void PutRect(std::string &out, const TRpRect &r)
{
    PutLE(out, r.Left);
    PutLE(out, r.Top);
    PutLE(out, r.Right);
    PutLE(out, r.Bottom);
}

// Writes a 32-bit byte count and then the raw bytes, with no terminator. Image records use it for
// binary PNG data as well as for text.
void PutText(std::string &out, const std::string &text)
{
    PutLE(out, uint32_t(text.size()));
    out += text;
}

void PutReserved(std::string &out, size_t count) { out.append(count, '\0'); }

struct RecordWriter {
    std::string &out;

    // Writes the whole record: a 16-bit type, a 16-bit zero, the 32-bit payload length, then the
    // payload itself.
    void Begin(RecordType type, std::string &payload) const
    {
        PutLE(out, uint16_t(type));
        PutLE(out, uint16_t(0));
        PutLE(out, uint32_t(payload.size()));
        out += payload;
    }
    void operator()(const TRpFontRecord &r) const
    {
        std::string p;
        // The size is stored in hundredths of a point, so 10.5 is saved as 1050 and read back as
        // 1050 / 100.0.
        PutLE(p, int32_t(std::lround(r.Font.Size * 100)));
        PutLE(p, r.Font.Color);
        PutLE(p, uint8_t((r.Font.Bold ? StyleBold : 0) | (r.Font.Italic ? StyleItalic : 0) |
                         (r.Font.Underline ? StyleUnderline : 0) | (r.Font.StrikeOut ? StyleStrikeOut : 0)));
        // Pads the style byte to four bytes. The reader skips the same three bytes, so the two
        // sides must stay in step.
        PutReserved(p, 3);
        PutText(p, r.Font.Name);
        Begin(rtFont, p);
    }
    void operator()(const TRpPenRecord &r) const
    {
        std::string p;
        PutLE(p, r.Pen.Color);
        PutLE(p, r.Pen.Width);
        PutLE(p, uint8_t(r.Pen.Style));
        PutReserved(p, 3);
        Begin(rtPen, p);
    }
    void operator()(const TRpBrushRecord &r) const
    {
        std::string p;
        PutLE(p, r.Brush.Color);
        PutLE(p, uint8_t(r.Brush.Style));
        PutReserved(p, 3);
        Begin(rtBrush, p);
    }
    void operator()(const TRpTextAlignRecord &r) const
    {
        std::string p;
        PutLE(p, uint8_t(r.Align));
        PutLE(p, uint8_t(r.RightToLeft ? 1 : 0));
        PutReserved(p, 2);
        Begin(rtTextAlign, p);
    }
    void operator()(const TRpTextRecord &r) const
    {
        std::string p;
        PutLE(p, r.X);
        PutLE(p, r.Y);
        PutLE(p, uint8_t(r.Clipped ? 1 : 0));
        PutReserved(p, 3);
        PutRect(p, r.Clip);
        PutText(p, r.Text);
        Begin(rtText, p);
    }
    void operator()(const TRpShapeRecord &r) const
    {
        std::string p;
        PutRect(p, r.Rect);
        // Records the shape kind as the record type, relying on the matching values noted on the
        // enum.
        Begin(RecordType(r.Kind), p);
    }
    void operator()(const TRpRoundRectRecord &r) const
    {
        std::string p;
        PutRect(p, r.Rect);
        PutLE(p, r.CornerWidth);
        PutLE(p, r.CornerHeight);
        Begin(rtRoundRect, p);
    }
    void operator()(const TRpLineRecord &r) const
    {
        std::string p;
        PutLE(p, r.X1);
        PutLE(p, r.Y1);
        PutLE(p, r.X2);
        PutLE(p, r.Y2);
        Begin(rtLine, p);
    }
    void operator()(const TRpImageRecord &r) const
    {
        std::string p;
        PutRect(p, r.Rect);
        PutText(p, r.Png);
        Begin(rtImage, p);
    }
};

// ----- Reading -----

TRpRect GetRect(TRpByteReader &in)
{
    TRpRect r;
    r.Left = in.Get<int32_t>();
    r.Top = in.Get<int32_t>();
    r.Right = in.Get<int32_t>();
    r.Bottom = in.Get<int32_t>();
    return r;
}

std::string GetText(TRpByteReader &in) { return in.Bytes(in.Get<uint32_t>()); }

// Accepts a byte from 0 up to the numeric value of `last` and rejects anything larger as an
// unknown style.
template <class E>
E GetEnum(TRpByteReader &in, E last)
{
    const uint8_t value = in.Get<uint8_t>();
    if (value > uint8_t(last))
        in.Fail("style out of range");
    return E(value);
}

TRpRecord ReadRecord(uint16_t type, TRpByteReader &in)
{
    switch (type) {
    case rtFont: {
        TRpFontRecord r;
        const int32_t size = in.Get<int32_t>();
        // The stored hundredths must lie between 1 and 100000, so sizes from 0.01 to 1000 points
        // are accepted.
        if (size <= 0 || size > 100000)
            in.Fail("font size out of range");
        r.Font.Size = size / 100.0;
        r.Font.Color = in.Get<uint32_t>();
        const uint8_t style = in.Get<uint8_t>();
        r.Font.Bold = style & StyleBold;
        r.Font.Italic = style & StyleItalic;
        r.Font.Underline = style & StyleUnderline;
        r.Font.StrikeOut = style & StyleStrikeOut;
        in.Skip(3);
        r.Font.Name = GetText(in);
        return r;
    }
    case rtPen: {
        TRpPenRecord r;
        r.Pen.Color = in.Get<uint32_t>();
        r.Pen.Width = in.Get<int32_t>();
        // A width of zero is allowed. Negative widths and widths beyond the largest page measure
        // are rejected.
        if (r.Pen.Width < 0 || r.Pen.Width > RpMaxPageMeasure)
            in.Fail("pen width out of range");
        r.Pen.Style = GetEnum(in, TRpPenStyle::Clear);
        in.Skip(3);
        return r;
    }
    case rtBrush: {
        TRpBrushRecord r;
        r.Brush.Color = in.Get<uint32_t>();
        r.Brush.Style = GetEnum(in, TRpBrushStyle::Clear);
        in.Skip(3);
        return r;
    }
    case rtTextAlign: {
        TRpTextAlignRecord r;
        r.Align = GetEnum(in, TRpTextAlign::Center);
        // Only the low bit is read, so any other bits in this byte are ignored.
        r.RightToLeft = in.Get<uint8_t>() & 1;
        in.Skip(2);
        return r;
    }
    case rtText: {
        TRpTextRecord r;
        r.X = in.Get<int32_t>();
        r.Y = in.Get<int32_t>();
        r.Clipped = in.Get<uint8_t>() & 1;
        in.Skip(3);
        r.Clip = GetRect(in);
        r.Text = GetText(in);
        return r;
    }
    case rtFill:
    case rtRectangle:
    // One case covers all three shape types because their payloads are just a rectangle.
    case rtEllipse: return TRpShapeRecord{TRpShapeKind(type), GetRect(in)};
    case rtRoundRect: {
        TRpRoundRectRecord r;
        r.Rect = GetRect(in);
        r.CornerWidth = in.Get<int32_t>();
        r.CornerHeight = in.Get<int32_t>();
        return r;
    }
    case rtLine: {
        TRpLineRecord r;
        r.X1 = in.Get<int32_t>();
        r.Y1 = in.Get<int32_t>();
        r.X2 = in.Get<int32_t>();
        r.Y2 = in.Get<int32_t>();
        return r;
    }
    case rtImage: {
        TRpImageRecord r;
        r.Rect = GetRect(in);
        r.Png = GetText(in);
        return r;
    }
    default: in.Fail("unknown record type " + std::to_string(type));
    }
}

// A page side must be at least 1 unit and no more than RpMaxPageMeasure.
bool ValidMeasure(int32_t value) { return value >= 1 && value <= RpMaxPageMeasure; }

} // namespace

void TMetafile::SetSize(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
}

std::string TMetafile::SaveToBytes() const
{
    // The records are serialized first because the header needs both their count and their total
    // byte length.
    std::string records;
    const RecordWriter writer{records};
    for (const TRpRecord &record : records_)
        std::visit(writer, record);
    std::string out(Signature, sizeof Signature);
    PutLE(out, FormatVersion);
    PutLE(out, uint16_t(0));
    PutLE(out, width_);
    PutLE(out, height_);
    PutLE(out, uint32_t(records_.size()));
    PutLE(out, uint32_t(records.size()));
    return out + records;
}

void TMetafile::SaveToStream(TStream &stream) const
{
    const std::string bytes = SaveToBytes();
    if (stream.Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        throw EWriteError("Stream write error");
}

void TMetafile::LoadFromBytes(const std::string &bytes)
{
    // The page is emptied before parsing, and the parsed values are only assigned at the end. If
    // reading stops partway, the page keeps zero size, which Draw skips.
    width_ = height_ = 0;
    records_.clear();
    TRpByteReader in(bytes, "damaged page");
    if (in.Bytes(sizeof Signature) != std::string(Signature, sizeof Signature))
        in.Fail("not a page");
    if (in.Get<uint16_t>() != FormatVersion)
        in.Fail("unknown page format version");
    in.Skip(2);
    const int32_t width = in.Get<int32_t>(), height = in.Get<int32_t>();
    if (!ValidMeasure(width) || !ValidMeasure(height))
        in.Fail("page size out of range");
    const uint32_t count = in.Get<uint32_t>();
    const uint32_t length = in.Get<uint32_t>();
    // The declared block length must account for exactly the bytes left after the header.
    if (length != in.Remaining())
        in.Fail("record length does not match the data");
    // Every record takes at least its 8-byte head.
    if (count > length / 8)
        in.Fail("record count does not match the data");
    // Records are gathered in a local vector so that records_ changes only after the whole block
    // has been validated.
    std::vector<TRpRecord> records;
    // Reserving is bounded because the check above keeps count at no more than length / 8.
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t type = in.Get<uint16_t>();
        in.Skip(2);
        const std::string payload = in.Bytes(in.Get<uint32_t>());
        // Each payload gets its own reader, so a record that reads past its payload fails there
        // instead of consuming the next record's head.
        TRpByteReader record(payload, "damaged page record");
        records.push_back(ReadRecord(type, record));
        // Catches the opposite case, where a payload holds more bytes than its record type reads.
        if (record.Remaining() != 0)
            record.Fail("payload longer than its record");
    }
    // Trailing bytes after the declared count of records are refused, for example three records
    // stored under a count of 2.
    if (in.Remaining() != 0)
        in.Fail("data after the last record");
    width_ = width;
    height_ = height;
    records_ = std::move(records);
}

void TMetafile::LoadFromStream(TStream &stream, int64_t limit)
{
    const int64_t available = stream.Size() - stream.Position();
    // A negative limit, or one larger than what the stream holds, is clamped to the bytes left in
    // the stream.
    if (limit < 0 || limit > available)
        limit = available;
    // Every read is charged against `limit`, so loading never takes more bytes than it allows.
    auto read = [&](size_t count) {
        if (int64_t(count) > limit)
            throw EReadError("damaged page: unexpected end of data");
        std::string bytes(count, '\0');
        if (stream.Read(bytes.data(), int64_t(count)) != int64_t(count))
            throw EReadError("damaged page: unexpected end of data");
        limit -= int64_t(count);
        return bytes;
    };
    std::string bytes = read(HeaderSize);
    // Reads the header, takes the block length at offset 20 and reads exactly that many more
    // bytes. A header declaring 40 gives a 64-byte buffer for LoadFromBytes to check.
    bytes += read(GetLE<uint32_t>(bytes.data() + 20));
    LoadFromBytes(bytes);
}

// ----- Drawing -----

namespace {

// Red is the low byte, green the next and blue the third, so 0x0000FF gives pure red. The top byte
// is ignored.
QColor ToQColor(TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The platform's font names are served by metric-compatible fonts here.
void SubstituteFonts()
{
    // The static initializer registers the substitutions only once per process, however many fonts
    // are made.
    static const bool done = [] {
        QFont::insertSubstitution("Arial", "Liberation Sans");
        QFont::insertSubstitution("Courier New", "Liberation Mono");
        QFont::insertSubstitution("Times New Roman", "Liberation Serif");
        return true;
    }();
    (void)done;
}

// A font whose em is `emHeight` logical units on a device of `dpi`.
QFont MakeQFont(const TRpFont &font, double emHeight, int dpi)
{
    SubstituteFonts();
    QFont q(QString::fromStdString(font.Name));
    // Converts the em height from device units to points: 50 units at 96 dpi gives 37.5 pt. A dpi
    // below 1 is treated as 1, and the size never drops below 0.01.
    q.setPointSizeF(std::max(emHeight * 72.0 / std::max(dpi, 1), 0.01));
    q.setBold(font.Bold);
    q.setItalic(font.Italic);
    q.setUnderline(font.Underline);
    q.setStrikeOut(font.StrikeOut);
    return q;
}

Qt::PenStyle ToQPenStyle(TRpPenStyle style)
{
    switch (style) {
    case TRpPenStyle::Dash: return Qt::DashLine;
    case TRpPenStyle::Dot: return Qt::DotLine;
    case TRpPenStyle::DashDot: return Qt::DashDotLine;
    case TRpPenStyle::DashDotDot: return Qt::DashDotDotLine;
    case TRpPenStyle::Clear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Plays records onto a painter, report units mapped onto the target.
class Player {
public:
    // sx_ and sy_ are device units per report unit, so a target 850 wide for a page 8500 wide
    // gives 0.1. Draw makes sure the page sizes are not zero. The default pen and brush are
    // applied so the painter matches this object's state before the first record.
    Player(QPainter &painter, const QRectF &target, const TMetafile &page)
        : p_(painter), left_(target.left()), top_(target.top()), sx_(target.width() / page.Width()),
          sy_(target.height() / page.Height())
    {
        Apply(pen_);
        Apply(brush_);
    }

    void operator()(const TRpFontRecord &r) { font_ = r.Font; }
    void operator()(const TRpPenRecord &r) { Apply(r.Pen); }
    void operator()(const TRpBrushRecord &r) { Apply(r.Brush); }
    void operator()(const TRpTextAlignRecord &r) { align_ = r; }
    void operator()(const TRpTextRecord &r)
    {
        // Point size times RpNativePerPoint gives report units, and sy_ scales those to the
        // device. MakeQFont then converts back to points at the device's own dpi.
        const QFont font = MakeQFont(font_, font_.Size * RpNativePerPoint * sy_, p_.device()->logicalDpiY());
        const QFontMetricsF metrics(font, p_.device());
        const QString text = QString::fromStdString(r.Text);
        const double width = metrics.horizontalAdvance(text);
        double x = X(r.X);
        // X is the right edge for right alignment and the centre for centred text. For left
        // alignment it is used as is.
        if (align_.Align == TRpTextAlign::Right)
            x -= width;
        else if (align_.Align == TRpTextAlign::Center)
            x -= width / 2;
        // Clip, font, text pen and layout direction are set inside save/restore, so the shape pen
        // and other state are back in place for the next record.
        p_.save();
        if (r.Clipped)
            p_.setClipRect(Map(r.Clip), Qt::IntersectClip);
        p_.setFont(font);
        p_.setPen(ToQColor(font_.Color));
        p_.setLayoutDirection(align_.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // The record's Y is the top of the text, so the baseline is placed one ascent lower.
        p_.drawText(QPointF(x, Y(r.Y) + metrics.ascent()), text);
        p_.restore();
    }
    void operator()(const TRpShapeRecord &r)
    {
        switch (r.Kind) {
        case TRpShapeKind::Fill:
            // A fill paints the brush colour with no outline and does nothing while the brush is
            // clear.
            if (brush_.Style != TRpBrushStyle::Clear)
                p_.fillRect(Map(r.Rect), ToQColor(brush_.Color));
            break;
        case TRpShapeKind::Rectangle: p_.drawRect(Map(r.Rect)); break;
        case TRpShapeKind::Ellipse: p_.drawEllipse(Map(r.Rect)); break;
        }
    }
    void operator()(const TRpRoundRectRecord &r)
    {
        // The stored corner sizes are full widths of the corner ellipse, so they are halved into
        // radii and scaled separately on each axis.
        p_.drawRoundedRect(Map(r.Rect), r.CornerWidth * sx_ / 2, r.CornerHeight * sy_ / 2);
    }
    void operator()(const TRpLineRecord &r) { p_.drawLine(QPointF(X(r.X1), Y(r.Y1)), QPointF(X(r.X2), Y(r.Y2))); }
    void operator()(const TRpImageRecord &r)
    {
        QImage image;
        // Image data that does not decode as PNG is skipped without drawing anything.
        if (image.loadFromData(reinterpret_cast<const uchar *>(r.Png.data()), int(r.Png.size()), "PNG"))
            p_.drawImage(Map(r.Rect), image);
    }

private:
    double X(int32_t x) const { return left_ + x * sx_; }
    double Y(int32_t y) const { return top_ + y * sy_; }
    QRectF Map(const TRpRect &r) const
    {
        return QRectF(QPointF(X(r.Left), Y(r.Top)), QPointF(X(r.Right), Y(r.Bottom)));
    }
    void Apply(const TRpPen &pen)
    {
        pen_ = pen;
        QPen q(ToQColor(pen.Color));
        // The width is scaled by the average of the two axis scales, so it stays between them when
        // the target is stretched unevenly.
        q.setWidthF(pen.Width * (sx_ + sy_) / 2);
        q.setStyle(ToQPenStyle(pen.Style));
        p_.setPen(q);
    }
    void Apply(const TRpBrush &brush)
    {
        brush_ = brush;
        p_.setBrush(brush.Style == TRpBrushStyle::Clear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.Color)));
    }

    QPainter &p_;
    double left_, top_, sx_, sy_;
    TRpFont font_;
    TRpPen pen_;
    TRpBrush brush_;
    TRpTextAlignRecord align_;
};

} // namespace

void TMetafile::Draw(QPainter &painter, const QRectF &target) const
{
    // A page with no valid size draws nothing. This also keeps Player from dividing by zero.
    if (width_ <= 0 || height_ <= 0)
        return;
    // The caller's painter state is saved and restored, so the records' pens, brushes and fonts do
    // not outlast the call.
    painter.save();
    Player player(painter, target, *this);
    for (const TRpRecord &record : records_)
        std::visit(player, record);
    painter.restore();
}

// ----- Canvas -----

void TMetafileCanvas::SyncFont()
{
    // font_ holds the last font sent to the page. Ten TextOut calls with the same font therefore
    // add a single font record.
    if (font_ != Font) {
        font_ = Font;
        page_.Add(TRpFontRecord{Font});
    }
}

void TMetafileCanvas::SyncPen()
{
    if (pen_ != Pen) {
        pen_ = Pen;
        page_.Add(TRpPenRecord{Pen});
    }
}

void TMetafileCanvas::SyncBrush()
{
    if (brush_ != Brush) {
        brush_ = Brush;
        page_.Add(TRpBrushRecord{Brush});
    }
}

void TMetafileCanvas::SyncTextAlign()
{
    // Alignment and direction are compared as one record, so changing either one emits both.
    const TRpTextAlignRecord align{TextAlign, RightToLeft};
    if (align_ != align) {
        align_ = align;
        page_.Add(align);
    }
}

void TMetafileCanvas::TextOut(int32_t x, int32_t y, const std::string &text)
{
    SyncFont();
    SyncTextAlign();
    // Unclipped text carries an empty clip rectangle, which Player ignores because Clipped is
    // false.
    page_.Add(TRpTextRecord{x, y, false, {}, text});
}

void TMetafileCanvas::TextRect(const TRpRect &clip, int32_t x, int32_t y, const std::string &text)
{
    SyncFont();
    SyncTextAlign();
    page_.Add(TRpTextRecord{x, y, true, clip, text});
}

// Only the brush is synced because a fill draws no outline.
void TMetafileCanvas::FillRect(const TRpRect &rect)
{
    SyncBrush();
    page_.Add(TRpShapeRecord{TRpShapeKind::Fill, rect});
}

void TMetafileCanvas::Rectangle(const TRpRect &rect)
{
    SyncPen();
    SyncBrush();
    page_.Add(TRpShapeRecord{TRpShapeKind::Rectangle, rect});
}

void TMetafileCanvas::Ellipse(const TRpRect &rect)
{
    SyncPen();
    SyncBrush();
    page_.Add(TRpShapeRecord{TRpShapeKind::Ellipse, rect});
}

void TMetafileCanvas::RoundRect(const TRpRect &rect, int32_t cornerWidth, int32_t cornerHeight)
{
    SyncPen();
    SyncBrush();
    page_.Add(TRpRoundRectRecord{rect, cornerWidth, cornerHeight});
}

// Only sets the start of the next line; no record is added.
void TMetafileCanvas::MoveTo(int32_t x, int32_t y)
{
    penX_ = x;
    penY_ = y;
}

void TMetafileCanvas::LineTo(int32_t x, int32_t y)
{
    SyncPen();
    page_.Add(TRpLineRecord{penX_, penY_, x, y});
    // The end point becomes the new start, so LineTo calls in a row draw a connected polyline.
    MoveTo(x, y);
}

void TMetafileCanvas::StretchDraw(const TRpRect &rect, const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // If the image cannot be encoded as PNG, nothing is recorded.
    if (image.save(&buffer, "PNG"))
        page_.Add(TRpImageRecord{rect, png.toStdString()});
}

namespace {

// Measures are taken at 1200 dots per inch, fine enough that hinting does
// not shift them, then turned into report units.
constexpr int MeasureDpi = 1200;

QFontMetricsF Metrics(const TRpFont &font)
{
    // One 1x1 image serves as the measuring device for every call. 1200 dpi is about 47244 dots
    // per meter.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(MeasureDpi / 0.0254));
        image.setDotsPerMeterY(qRound(MeasureDpi / 0.0254));
        return image;
    }();
    // The em size is given in 1200-dpi pixels, so a 10 pt font gives 10 * 1200 / 72 ≈ 166.7
    // pixels.
    return QFontMetricsF(MakeQFont(font, font.Size * MeasureDpi / 72.0, MeasureDpi), &device);
}

} // namespace

int32_t TMetafileCanvas::TextWidth(const std::string &text) const
{
    // Qt fonts cannot be used without a QGuiApplication, so measuring returns 0 when none exists.
    if (!QGuiApplication::instance())
        return 0;
    // Converts 1200-dpi pixels to inches and then to report units. A 600-pixel advance is half an
    // inch, so half of RpNativePerInch, rounded.
    return int32_t(std::lround(Metrics(Font).horizontalAdvance(QString::fromStdString(text)) * RpNativePerInch /
                               MeasureDpi));
}

int32_t TMetafileCanvas::TextHeight(const std::string &) const
{
    // The font's line height, whatever the text.
    if (!QGuiApplication::instance())
        return 0;
    return int32_t(std::lround(Metrics(Font).height() * RpNativePerInch / MeasureDpi));
}
