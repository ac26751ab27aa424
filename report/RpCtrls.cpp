#include "RpCtrls.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Clock.h"
#include "DataSet.h"
#include "FormatDateTime.h"
#include "FormatFloat.h"
#include "RpBandRep.h"
#include "RpController.h"

namespace {

int32_t Round(double value) { return int32_t(std::lround(value)); }

int32_t MeasureWidth(const TRpFont &font, const std::string &text)
{
    TMetafile scratch;
    TMetafileCanvas canvas(scratch);
    canvas.Font = font;
    return canvas.TextWidth(text);
}

int32_t LineHeight(const TRpFont &font)
{
    TMetafile scratch;
    TMetafileCanvas canvas(scratch);
    canvas.Font = font;
    return canvas.TextHeight("W");
}

// Length of the UTF-8 character starting at `at`.
size_t CharLength(const std::string &text, size_t at)
{
    size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

void PopChar(std::string &text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// A memo's lines: split at CR LF, CR or LF.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The platform's format function for "%m" (money) in an expression mask:
// each "%m" or "%.Nm" becomes the value as money with N decimals (2).
std::string FormatMoney(const std::string &mask, double value)
{
    std::string out;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '%') {
            size_t j = i + 1;
            int decimals = 2;
            if (j < mask.size() && mask[j] == '.') {
                size_t k = j + 1;
                while (k < mask.size() && std::isdigit(static_cast<unsigned char>(mask[k])))
                    ++k;
                if (k > j + 1 && k < mask.size() && mask[k] == 'm') {
                    decimals = std::min(std::stoi(mask.substr(j + 1, k - j - 1)), 18);
                    j = k;
                }
            }
            if (j < mask.size() && mask[j] == 'm') {
                const std::string number = "$#,##0" + (decimals > 0 ? "." + std::string(size_t(decimals), '0') : "");
                out += FormatFloat(number + ";(" + number + ")", value);
                i = j;
                continue;
            }
        }
        out += mask[i];
    }
    return out;
}

} // namespace

// ===== TRpCustomLabel =====

TRpCustomLabel::TRpCustomLabel(std::string name) : TRpPrintable(std::move(name)), caption_(Name()), text_(Name()) {}

void TRpCustomLabel::SetName(const std::string &name)
{
    if (caption_.empty() || caption_ == Name())
        SetCaption(name);
    TRpPrintable::SetName(name);
}

void TRpCustomLabel::SetCaption(const std::string &caption)
{
    caption_ = caption;
    text_ = caption;
    Layout();
}

void TRpCustomLabel::Layout()
{
    lines_.clear();
    if (UseSourceLines) {
        if (AutoSize)
            lines_ = SourceLines;
        else
            for (const std::string &line : SourceLines)
                FormatText(line);
    } else {
        FormatText(text_);
    }
    TRpPrintableSize &size = Size();
    const TRpFont font = Font();
    if (AutoSize && !lines_.empty()) {
        int32_t widest = 0;
        for (const std::string &line : lines_)
            widest = std::max(widest, MeasureWidth(font, line));
        double width = widest;
        if (Frame.DrawLeft)
            width += Frame.Width;
        if (Frame.DrawRight)
            width += Frame.Width;
        // A right-aligned control keeps its right edge, a centred one its centre.
        const double change = width - size.NativeValue(TRpPrintableSize::iWidth);
        if (Alignment() == taRightJustify)
            size.SetNativeValue(TRpPrintableSize::iLeft, size.NativeValue(TRpPrintableSize::iLeft) - change);
        else if (Alignment() == taCenter)
            size.SetNativeValue(TRpPrintableSize::iLeft, size.NativeValue(TRpPrintableSize::iLeft) - change / 2);
        size.SetNativeValue(TRpPrintableSize::iWidth, width);
    }
    const double lineHeight = LineHeight(font) + RpNativePerPixel;
    if (size.NativeValue(TRpPrintableSize::iHeight) < lineHeight)
        size.SetNativeValue(TRpPrintableSize::iHeight, lineHeight);
}

void TRpCustomLabel::FormatText(const std::string &text)
{
    std::string piece;
    for (char c : text) {
        if (c == '\n')
            continue;
        if (c == '\r') {
            FormatPiece(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    FormatPiece(piece);
}

void TRpCustomLabel::FormatPiece(const std::string &piece)
{
    // Without word wrapping a piece is one line, cut by the control's edge.
    if (AutoSize || !WordWrap)
        lines_.push_back(piece);
    else
        WrapPiece(piece, Size().NativeValue(TRpPrintableSize::iWidth));
}

void TRpCustomLabel::WrapPiece(const std::string &piece, double width)
{
    const TRpFont font = Font();
    auto wide = [&](const std::string &text) { return double(MeasureWidth(font, text)); };
    // Words end after a blank or a "-".
    std::vector<std::string> words;
    std::string word;
    for (char c : piece) {
        word += c;
        if (c == ' ' || c == '-') {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty() || words.empty())
        words.push_back(word);

    const size_t first = lines_.size();
    std::string line;
    for (std::string w : words) {
        if (wide(line + w) <= width) {
            line += w;
            continue;
        }
        if (line.empty()) {
            // A word wider than the control: what fits, the rest is dropped.
            size_t n = 0;
            while (n < w.size() && wide(w.substr(0, n + CharLength(w, n))) < width)
                n += CharLength(w, n);
            line = w.substr(0, n);
            w.clear();
        }
        lines_.push_back(line);
        line.clear();
        if (wide(w) > width) {
            if (width > 0) {
                while (!w.empty() && wide(w) > width)
                    PopChar(w);
                lines_.push_back(w);
            }
            w.clear();
        }
        line = w;
    }
    // An emptied last line after lines of this piece adds nothing.
    if (!line.empty() || lines_.size() == first)
        lines_.push_back(line);
}

void TRpCustomLabel::Prepare()
{
    TRpPrintable::Prepare();
    text_ = caption_;
    nextLine_ = 0;
}

bool TRpCustomLabel::Room(int32_t y, int32_t lineHeight, TRpRect &rect, bool forced)
{
    if (y + lineHeight <= rect.Bottom)
        return true;
    if (forced) {
        rect.Bottom = y + lineHeight;
        return true;
    }
    TRpCustomBand *band = ParentBand();
    if (!AutoStretch || !band || !band->StretchRequest(lineHeight, stretch_))
        return false;
    TMetafileCanvas *canvas = Canvas();
    if (!Transparent && ParentReport()->RenderPages()) {
        canvas->Brush = TRpBrush{Color, TRpBrushStyle::Solid};
        canvas->FillRect({rect.Left, rect.Bottom, rect.Right, rect.Bottom + lineHeight});
    }
    rect.Bottom += lineHeight;
    return true;
}

void TRpCustomLabel::Print(int ofsX, int ofsY)
{
    TMetafileCanvas *canvas = Canvas();
    TCustomBandRep *report = ParentReport();
    if (!IsPrintable() || !canvas || !report)
        return;
    // An unfinished control goes on with the lines it laid out before.
    const bool continuing = !finished_;
    std::string computed;
    if (!continuing) {
        ComputeText();
        computed = text_;
        if (OnPrint) {
            std::string value = text_;
            OnPrint(*this, value);
            text_ = value;
        }
        Layout();
        DoAlignToBand();
        nextLine_ = 0;
    }
    stretch_ = 0;
    TRpRect rect = PrintRect(ofsX, ofsY);
    canvas->Font = Font();
    const int32_t lineHeight = canvas->TextHeight("W");
    if (report->RenderPages() && !Transparent) {
        canvas->Brush = TRpBrush{Color, TRpBrushStyle::Solid};
        canvas->FillRect(rect);
    }
    int32_t x = rect.Left;
    canvas->TextAlign = TRpTextAlign::Left;
    canvas->RightToLeft = BiDiMode() != bdLeftToRight;
    TAlignment alignment = Alignment();
    if (alignment != taCenter && UseRightToLeftAlignment())
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    if (alignment == taRightJustify) {
        canvas->TextAlign = TRpTextAlign::Right;
        x = rect.Right;
    } else if (alignment == taCenter) {
        canvas->TextAlign = TRpTextAlign::Center;
        x = (rect.Left + rect.Right) / 2;
    }
    bool stopped = false;
    for (int32_t y = rect.Top; nextLine_ < lines_.size(); ++nextLine_, y += lineHeight) {
        if (!Room(y, lineHeight, rect, continuing && y == rect.Top)) {
            stopped = true;
            break;
        }
        if (report->RenderPages())
            canvas->TextRect(rect, x, y, lines_[nextLine_]);
    }
    // Without AutoStretch the rest of the text is simply not printed.
    finished_ = !stopped || !AutoStretch;
    // The text OnPrint gave holds for this print only.
    if (!continuing)
        text_ = computed;
    DrawFrame(rect);
}

double TRpCustomLabel::RequiredHeight()
{
    ComputeText();
    Layout();
    return double(lines_.size()) * LineHeight(Font());
}

// ===== TRpDBText =====

void TRpDBText::SetDataField(const std::string &name)
{
    dataField_ = name;
    SetCaption(name);
}

bool TRpDBText::UseRightToLeftAlignment() const
{
    if (BiDiMode() != bdRightToLeft)
        return false;
    const TField *field = CurrentField();
    if (!field)
        return Alignment() != taCenter;
    switch (field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftDate:
    case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint: case ftTimeStamp: case ftFMTBcd:
        return false;
    default:
        return true;
    }
}

TField *TRpDBText::CurrentField() const
{
    // The dataset makes its default fields anew on each open: look the
    // field up at every print.
    return DataSet && !dataField_.empty() ? DataSet->FindField(dataField_) : nullptr;
}

void TRpDBText::ComputeText()
{
    UseSourceLines = false;
    SourceLines.clear();
    TField *field = CurrentField();
    if (!field) {
        SetPrintText("");
        return;
    }
    try {
        if (IsBlobFieldType(field->DataType())) {
            UseSourceLines = true;
            SourceLines = SplitLines(field->AsString());
            SetPrintText("");
            return;
        }
        if (Mask.empty() || dynamic_cast<TStringField *>(field)) {
            SetPrintText(field->DisplayText());
            return;
        }
        switch (field->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint: SetPrintText(FormatFloat(Mask, double(field->AsLargeInt()))); break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: SetPrintText(FormatFloat(Mask, field->AsFloat())); break;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: SetPrintText(FormatDateTime(Mask, field->AsDateTime())); break;
        // A mask means nothing to other fields: their display text.
        default: SetPrintText(field->DisplayText());
        }
    } catch (const std::exception &) {
        SetPrintText("");
    }
}

// ===== TRpExpr =====

TRpExpr::TRpExpr(std::string name) : TRpCustomLabel(std::move(name)) { SetExpression(""); }

void TRpExpr::SetExpression(const std::string &expression)
{
    expression_ = expression;
    SetCaption(expression.empty() ? "(none)" : expression);
}

void TRpExpr::SetMask(const std::string &mask)
{
    mask_ = mask;
    SetCaption(expression_.empty() ? "(none)" : expression_);
}

void TRpExpr::Prepare()
{
    TRpCustomLabel::Prepare();
    TCustomBandRep *report = ParentReport();
    if (!report)
        return;
    evaluator_.SetDataSets(&report->DataSetList());
    evaluator_.Environment = &report->Functions();
    evaluator_.Prepare(expression_);
    if (auto *masterReport = dynamic_cast<TCustomBandRep *>(Master))
        masterReport->AddAggregateClient(*this);
    else if (auto *band = dynamic_cast<TRpControllerBand *>(Master))
        band->Controller().AddAggregateClient(*this);
    else if (!Master && evaluator_.IsAggreg())
        report->AddAggregateClient(*this);
    evaluator_.Reset();
}

void TRpExpr::ComputeText()
{
    if (!evaluator_.Prepared())
        return;
    const TRpEvResult value = evaluator_.Value();
    switch (value.Kind) {
    case rpvInteger: SetPrintText(FormatFloat(mask_, value.IntValue)); break;
    case rpvDouble:
        SetPrintText(mask_.find("%m") != std::string::npos ? FormatMoney(mask_, value.DoubleValue)
                                                          : FormatFloat(mask_, value.DoubleValue));
        break;
    case rpvBoolean: SetPrintText(value.BoolValue ? "True" : "False"); break;
    case rpvString:
    case rpvError: SetPrintText(value.StrValue); break;
    }
}

void TRpExpr::Print(int ofsX, int ofsY)
{
    TRpCustomLabel::Print(ofsX, ofsY);
    if (ResetAfterPrint && Finished() && evaluator_.Prepared())
        evaluator_.Reset();
}

void TRpExpr::Notify(int code)
{
    if (code == 0 && evaluator_.Prepared())
        evaluator_.DoAggregate();
    else
        TRpCustomLabel::Notify(code);
}

void TRpExpr::Unprepare()
{
    evaluator_.Unprepare();
    evaluator_.SetDataSets(nullptr);
    TRpCustomLabel::Unprepare();
}

// ===== TRpSysData =====

TRpSysData::TRpSysData(std::string name) : TRpCustomLabel(std::move(name)) { UpdateCaption(); }

void TRpSysData::SetData(TRpSysDataType data)
{
    data_ = data;
    UpdateCaption();
}

void TRpSysData::SetText(const std::string &text)
{
    prefix_ = text;
    UpdateCaption();
}

void TRpSysData::UpdateCaption()
{
    static const char *const Names[] = {"Time", "Date", "Date/Time", "Page#", "Report title", "Detail count",
                                        "Detail no"};
    SetCaption(prefix_ + "(" + Names[data_] + ")");
}

void TRpSysData::ComputeText()
{
    TCustomBandRep *report = ParentReport();
    if (!report)
        return;
    const TDateTime now = RpClock().Now();
    auto *bandRep = dynamic_cast<TBandRep *>(report);
    switch (data_) {
    case rpsTime: SetPrintText(prefix_ + FormatDateTime("t", now)); break;
    case rpsDate: SetPrintText(prefix_ + FormatDateTime("c", DateOf(now))); break;
    case rpsDateTime: SetPrintText(prefix_ + FormatDateTime("c", now)); break;
    case rpsPageNumber: SetPrintText(prefix_ + std::to_string(report->PageNumber())); break;
    case rpsReportTitle: SetPrintText(prefix_ + report->ReportTitle); break;
    // Only a report with a data loop of its own counts records.
    case rpsDetailCount:
        if (bandRep)
            SetPrintText(prefix_ + std::to_string(bandRep->DetailCount()));
        break;
    case rpsDetailNo:
        if (bandRep)
            SetPrintText(prefix_ + std::to_string(bandRep->DetailNo()));
        break;
    }
}

// ===== TRpImage =====

void TRpImage::Print(int ofsX, int ofsY)
{
    TMetafileCanvas *canvas = Canvas();
    TCustomBandRep *report = ParentReport();
    if (!IsPrintable() || !canvas || !report || !report->RenderPages())
        return;
    if (!Picture.isNull())
        canvas->StretchDraw(PrintRect(ofsX, ofsY), Picture);
    TRpPrintable::Print(ofsX, ofsY);
}

// ===== TRpShape =====

TRpShape::TRpShape(std::string name) : TRpPrintable(std::move(name))
{
    Size().SetNativeValue(TRpPrintableSize::iWidth, 65 * RpNativePerPixel);
    Size().SetNativeValue(TRpPrintableSize::iHeight, 65 * RpNativePerPixel);
}

void TRpShape::Print(int ofsX, int ofsY)
{
    TMetafileCanvas *canvas = Canvas();
    TCustomBandRep *report = ParentReport();
    if (!IsPrintable() || !canvas || !report || !report->RenderPages())
        return;
    const TRpRect r = PrintRect(ofsX, ofsY);
    canvas->Pen = Pen;
    canvas->Brush = Brush;
    auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        canvas->MoveTo(x1, y1);
        canvas->LineTo(x2, y2);
    };
    switch (Shape) {
    case rpsRectangle: canvas->Rectangle(r); break;
    case rpsCircle: canvas->Ellipse(r); break;
    case rpsVertLine: line((r.Left + r.Right) / 2, r.Top, (r.Left + r.Right) / 2, r.Bottom); break;
    case rpsHorLine: line(r.Left, (r.Top + r.Bottom) / 2, r.Right, (r.Top + r.Bottom) / 2); break;
    case rpsTopAndBottom:
        line(r.Left, r.Top, r.Right, r.Top);
        line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1);
        break;
    case rpsRightAndLeft:
        line(r.Left, r.Top, r.Left, r.Bottom);
        line(r.Right - 1, r.Top, r.Right - 1, r.Bottom);
        break;
    case rpsRoundRect: {
        const int32_t corner = Round((r.Right - r.Left) * double(RoundFactor));
        canvas->RoundRect(r, corner, corner);
        break;
    }
    }
    TRpPrintable::Print(ofsX, ofsY);
}
