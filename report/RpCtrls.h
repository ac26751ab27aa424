#pragma once
// The printable controls a report designer drops on a band: fixed text
// (TRpLabel), a dataset field's text (TRpDBText), the value of an
// expression (TRpExpr), system data such as the date or the page number
// (TRpSysData), and lines and shapes (TRpShape). The text controls share
// TRpCustomLabel, which breaks the text into lines, sizes the control and
// prints the lines at the band's position, stretching the band or going on
// on the next page when asked to.
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "RpBand.h"
#include "RpDataSetRef.h"
#include "RpExpr.h"

class TDataSet;
class TField;
class TRpCustomLabel;

// (Sender, var Value): the text about to print; may change it for this print.
using TRpLabelOnPrintEvent = std::function<void(TRpCustomLabel &sender, std::string &value)>;

class TRpCustomLabel : public TRpPrintable {
public:
    explicit TRpCustomLabel(std::string name);

    // A renamed control whose caption was empty or its old name takes the
    // new name as its caption.
    void SetName(const std::string &name) override;
    const std::string &Caption() const { return caption_; }
    // Also the text to print; lays the lines out again.
    void SetCaption(const std::string &caption);

    // The control's width follows its widest line; no word wrapping.
    bool AutoSize = true;
    // The control may grow downward with its lines.
    bool AutoStretch = false;
    // Lines are broken at word ends to fit the width.
    bool WordWrap = true;
    // No background fill.
    bool Transparent = false;
    TColor Color = clWhite;
    TRpLabelOnPrintEvent OnPrint;

    // The text the next print shows (the caption, or what the control
    // computed), and the lines it was laid out into.
    const std::string &PrintText() const { return text_; }
    const std::vector<std::string> &Lines() const { return lines_; }
    // Breaks the text into lines; with AutoSize sizes the width; raises the
    // height to one line.
    void Layout();

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    // Lines x line height.
    double RequiredHeight() override;

protected:
    // Works out the text for this print (field, expression, system data).
    virtual void ComputeText() {}
    // Whether left and right alignment swap: in the right-to-left mode.
    virtual bool UseRightToLeftAlignment() const { return BiDiMode() == bdRightToLeft; }
    void SetPrintText(std::string text) { text_ = std::move(text); }
    // Memo fields print their own lines instead of a text.
    bool UseSourceLines = false;
    std::vector<std::string> SourceLines;

private:
    void FormatText(const std::string &text);
    void FormatPiece(const std::string &piece);
    void WrapPiece(const std::string &piece, double width);
    // Whether the line at `y` may be drawn, stretching the band when allowed.
    bool Room(int32_t y, int32_t lineHeight, TRpRect &rect, bool forced);

    std::string caption_, text_;
    std::vector<std::string> lines_;
    size_t nextLine_ = 0;
    double stretch_ = 0;
};

// Fixed text.
class TRpLabel : public TRpCustomLabel {
public:
    using TRpCustomLabel::TRpCustomLabel;
};

// A dataset field's display text, or the field formatted with Mask.
class TRpDBText : public TRpCustomLabel {
public:
    using TRpCustomLabel::TRpCustomLabel;

    // Cleared when the dataset is destroyed.
    TRpDataSetRef DataSet;
    const std::string &DataField() const { return dataField_; }
    // Also sets the caption to the field name.
    void SetDataField(const std::string &name);
    // Float formatting for numbers, date-time formatting for dates.
    std::string Mask;

protected:
    void ComputeText() override;
    // Texts, booleans and blobs align from the right in the right-to-left
    // mode; numbers, dates and times keep their alignment. Without a field,
    // any alignment but centred swaps.
    bool UseRightToLeftAlignment() const override;

private:
    TField *CurrentField() const;
    std::string dataField_;
};

// The value of an expression; with a Master its aggregates count the
// details of that level.
class TRpExpr : public TRpCustomLabel {
public:
    explicit TRpExpr(std::string name);

    const std::string &Expression() const { return expression_; }
    // Also the caption ("(none)" while empty).
    void SetExpression(const std::string &expression);
    const std::string &Mask() const { return mask_; }
    void SetMask(const std::string &mask);
    // The report or a sub-detail band whose details the aggregates count.
    TRpBasePanel *Master = nullptr;
    // A total per band: the aggregates start again after each print.
    bool ResetAfterPrint = false;
    TRpEvaluator &Evaluator() { return evaluator_; }

    void Prepare() override;
    void Print(int ofsX, int ofsY) override;
    // Code 0: one aggregation step.
    void Notify(int code) override;
    void Unprepare() override;

protected:
    void ComputeText() override;

private:
    std::string expression_, mask_;
    TRpEvaluator evaluator_;
};

enum TRpSysDataType {
    rpsTime, rpsDate, rpsDateTime, rpsPageNumber, rpsReportTitle, rpsDetailCount, rpsDetailNo
};

// Text followed by the time, the date, the page number, the report title
// or the detail count or number.
class TRpSysData : public TRpCustomLabel {
public:
    explicit TRpSysData(std::string name);
    TRpSysDataType Data() const { return data_; }
    void SetData(TRpSysDataType data);
    // The prefix.
    const std::string &Text() const { return prefix_; }
    void SetText(const std::string &text);

protected:
    void ComputeText() override;

private:
    void UpdateCaption();
    TRpSysDataType data_ = rpsTime;
    std::string prefix_;
};

// A picture stretched over the control. Placed on the report and named by
// its BackImageControl, it is drawn behind every page.
class TRpImage : public TRpPrintable {
public:
    using TRpPrintable::TRpPrintable;
    QImage Picture;

    void Print(int ofsX, int ofsY) override;
};

enum TRpShapeType { rpsRectangle, rpsCircle, rpsVertLine, rpsHorLine, rpsTopAndBottom, rpsRightAndLeft, rpsRoundRect };

// Lines and shapes, drawn with Pen and Brush inside the control.
class TRpShape : public TRpPrintable {
public:
    explicit TRpShape(std::string name);
    TRpShapeType Shape = rpsRectangle;
    TRpPen Pen;
    TRpBrush Brush;
    float RoundFactor = 0.25f;
    int VertAdjust = 0;

    void Print(int ofsX, int ofsY) override;
};
