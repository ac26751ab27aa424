#pragma once
// Report measures: every measure of a report (page size and margins, band
// heights, control positions) is stored in the native unit, 0.1 mm, and read
// and written in the unit the user chose. Also the paper sizes behind a
// report page and the environment entries a report carries for its page and
// column numbers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TRpEvEnvironment;

enum class TRpUnit { MM, Inches, Pixels, Characters, Native };
enum TPrinterOrientation { poPortrait, poLandscape };

// Default, the platform's paper codes 1 to 68 in device-mode order, Custom.
enum class TRpPaperSize {
    Default, Letter, LetterSmall, Tabloid, Ledger, Legal, Statement, Executive, A3, A4, A4Small, A5, B4, B5,
    Folio, Quarto, rp10X14, rp11X17, Note, Env9, Env10, Env11, Env12, Env14, CSheet, DSheet, ESheet, EnvDL,
    EnvC5, EnvC3, EnvC4, EnvC6, EnvC65, EnvB4, EnvB5, EnvB6, EnvItaly, EnvMonarch, EnvPersonal, FanfoldUSStd,
    FanfoldGerStd, FanfoldGerLegal, B4ISO, PostcardJap, rp9X11, rp10X11, rp15X11, EnvInvite, Reserved1,
    Reserved2, LetterExtra, LegalExtra, TabloidExtra, A4Extra, LetterTrans, A4Trans, LetterExtraTrans,
    SuperASuperAA4, SuperBSuperBA3, LetterPlus, A4Plus, A5Trans, B5Trans, A3Extra, A5Extra, B5Extra, A2, A3Trans,
    A3ExtraTrans, Custom
};
constexpr int RpPaperSizeCount = 70;

// Portrait width and length in millimetres of a paper code; 0 x 0 for
// Default, Custom and the two reserved codes, which have no size.
struct TRpPaperDimensions {
    double Width = 0, Length = 0;
};
TRpPaperDimensions RpPaperDimensions(TRpPaperSize size);
// The platform's paper code (1 .. 68; 0 for Default, 256 for Custom).
int RpPaperCode(TRpPaperSize size);
// The paper size of a platform code (256: Custom); Default for any other.
TRpPaperSize RpPaperSizeOfCode(int code);

// The system's measurement setting, read once: US measure makes inches the
// initial unit of every measure, else millimetres.
bool RpMeasurementIsUS();
// The screen's pixels per inch (96 without a screen).
double RpScreenPixelsPerInch();

// A set of measures stored natively and shown in the current unit.
class TRpUnitBase {
public:
    virtual ~TRpUnitBase() = default;

    TRpUnit Units() const { return units_; }
    // Only the shown unit changes; stored values stay.
    void SetUnits(TRpUnit units) { units_ = units; }

    double NativeToUnit(double value, bool horizontal) const;
    double UnitToNative(double value, bool horizontal) const;

    // The screen's pixels per inch, taken at construction, and the zoom in
    // percent, for the Pixels unit.
    double PixelsPerInch;
    int Zoom = 100;
    // The owner's font size in points, for the Characters unit.
    std::function<double()> OwnerFontSize;
    // Called after a value changes: the owner follows (its bounds, a layout).
    std::function<void()> OnUpdate;

    // The stored form ("Values"): every value in native units, index order.
    const std::vector<double> &StoredValues() const { return values_; }
    void LoadStoredValues(const std::vector<double> &values);

    // A value by index, in the current unit.
    double Value(int index) const;
    void SetValue(int index, double value);
    // A value by index, in native units.
    double NativeValue(int index) const { return values_.at(size_t(index)); }
    void SetNativeValue(int index, double value);

protected:
    TRpUnitBase(size_t count, TRpUnit units);
    virtual bool Horizontal(int index) const = 0;
    void Update()
    {
        if (OnUpdate)
            OnUpdate();
    }

private:
    double CharacterFactor(bool horizontal) const;

    TRpUnit units_;
    std::vector<double> values_;
};

// Page size, margins and columns of a report.
class TRpPage : public TRpUnitBase {
public:
    enum Index { iBottomMargin, iLength, iTopMargin, iWidth, iLeftMargin, iRightMargin, iColumnSpace };

    // In the system's unit: Letter with half-inch margins (inches) or A4
    // with 10 mm margins (millimetres).
    TRpPage();
    explicit TRpPage(TRpUnit units);

    double BottomMargin() const { return Value(iBottomMargin); }
    void SetBottomMargin(double v) { SetValue(iBottomMargin, v); }
    double Length() const { return Value(iLength); }
    void SetLength(double v) { SetValue(iLength, v); }
    double TopMargin() const { return Value(iTopMargin); }
    void SetTopMargin(double v) { SetValue(iTopMargin, v); }
    double Width() const { return Value(iWidth); }
    void SetWidth(double v) { SetValue(iWidth, v); }
    double LeftMargin() const { return Value(iLeftMargin); }
    void SetLeftMargin(double v) { SetValue(iLeftMargin, v); }
    double RightMargin() const { return Value(iRightMargin); }
    void SetRightMargin(double v) { SetValue(iRightMargin, v); }
    double ColumnSpace() const { return Value(iColumnSpace); }
    void SetColumnSpace(double v) { SetValue(iColumnSpace, v); }

    int Columns() const { return columns_; }
    // 0 or less is ignored.
    void SetColumns(int columns);
    TPrinterOrientation Orientation() const { return orientation_; }
    // Sets the paper size again, so width and length swap.
    void SetOrientation(TPrinterOrientation orientation);
    TRpPaperSize PaperSize() const { return paperSize_; }
    // A standard size sets Width and Length from the table (swapped in
    // landscape); Default and Custom only record the choice.
    void SetPaperSize(TRpPaperSize size);
    bool Ruler = true;

protected:
    bool Horizontal(int index) const override;

private:
    int columns_ = 1;
    TPrinterOrientation orientation_ = poPortrait;
    TRpPaperSize paperSize_ = TRpPaperSize::Default;
};

// Height and width of a band.
class TRpBandSize : public TRpUnitBase {
public:
    enum Index { iHeight, iWidth };
    explicit TRpBandSize(TRpUnit units);
    double Height() const { return Value(iHeight); }
    void SetHeight(double v) { SetValue(iHeight, v); }
    double Width() const { return Value(iWidth); }
    void SetWidth(double v) { SetValue(iWidth, v); }

protected:
    bool Horizontal(int index) const override { return index == iWidth; }
};

// Bounds of a printable control.
class TRpPrintableSize : public TRpUnitBase {
public:
    enum Index { iHeight, iLeft, iTop, iWidth };
    explicit TRpPrintableSize(TRpUnit units);
    double Height() const { return Value(iHeight); }
    void SetHeight(double v) { SetValue(iHeight, v); }
    double Left() const { return Value(iLeft); }
    void SetLeft(double v) { SetValue(iLeft, v); }
    double Top() const { return Value(iTop); }
    void SetTop(double v) { SetValue(iTop, v); }
    double Width() const { return Value(iWidth); }
    void SetWidth(double v) { SetValue(iWidth, v); }

protected:
    bool Horizontal(int index) const override { return index == iLeft || index == iWidth; }
};

// The entries every report's Functions carry: PAGENUMBER and COLUMNNUMBER
// (integer constants, set as pages and columns start) and REPORTTITLE.
inline constexpr const char *RpPageNumberEntry = "PAGENUMBER";
inline constexpr const char *RpColumnNumberEntry = "COLUMNNUMBER";
inline constexpr const char *RpReportTitleEntry = "REPORTTITLE";
void RpAddReportEntries(TRpEvEnvironment &functions);
