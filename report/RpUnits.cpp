#include "RpUnits.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <cmath>
#include <utility>

#include "RpExpr.h"
#include "RpTypes.h"

namespace {

// The platform's standard sizes of paper codes 1 to 68, in millimetres.
constexpr TRpPaperDimensions PaperTable[] = {
    {215.9, 279.4},   {215.9, 279.4},   {279.4, 431.8},   {431.8, 279.4},   {215.9, 355.6},   {139.7, 215.9},
    {184.15, 266.7},  {297, 420},       {210, 297},       {210, 297},       {148, 210},       {250, 354},
    {182, 257},       {215.9, 330.2},   {215, 275},       {254, 355.6},     {279.4, 431.8},   {215.9, 279.4},
    {98.425, 225.425}, {104.775, 241.3}, {114.3, 263.525}, {120.65, 279.4}, {127, 292.1},     {431.8, 558.8},
    {558.8, 863.6},   {863.6, 1117.6},  {110, 220},       {162, 229},       {324, 458},       {229, 324},
    {114, 162},       {114, 229},       {250, 353},       {176, 250},       {176, 125},       {110, 230},
    {98.425, 190.5},  {92.075, 165.1},  {377.825, 279.4}, {215.9, 304.8},   {215.9, 330.2},   {250, 353},
    {100, 148},       {228.6, 279.4},   {254, 279.4},     {381, 279.4},     {220, 220},       {0, 0},
    {0, 0},           {241.3, 304.8},   {241.3, 381},     {296.926, 457.2}, {235.458, 322.326}, {215.9, 279.4},
    {210, 297},       {241.3, 304.8},   {227, 356},       {305, 487},       {215.9, 322.326}, {210, 330},
    {148, 210},       {182, 257},       {322, 445},       {174, 235},       {201, 276},       {420, 594},
    {297, 420},       {322, 445},
};
static_assert(std::size(PaperTable) == 68);

constexpr int CustomPaperCode = 256;

bool HasSize(TRpPaperSize size) { return RpPaperDimensions(size).Width > 0; }

} // namespace

TRpPaperDimensions RpPaperDimensions(TRpPaperSize size)
{
    const int code = int(size);
    return code >= 1 && code <= 68 ? PaperTable[code - 1] : TRpPaperDimensions{};
}

int RpPaperCode(TRpPaperSize size)
{
    return size == TRpPaperSize::Custom ? CustomPaperCode : int(size);
}

TRpPaperSize RpPaperSizeOfCode(int code)
{
    if (code == CustomPaperCode)
        return TRpPaperSize::Custom;
    return code >= 1 && code <= 68 ? TRpPaperSize(code) : TRpPaperSize::Default;
}

bool RpMeasurementIsUS()
{
    static const bool us = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return us;
}

double RpScreenPixelsPerInch()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QScreen *screen = app->primaryScreen())
            return screen->logicalDotsPerInch();
    return 96;
}

// ----- TRpUnitBase -----

TRpUnitBase::TRpUnitBase(size_t count, TRpUnit units)
    : PixelsPerInch(RpScreenPixelsPerInch()), units_(units), values_(count, 0.0)
{
}

double TRpUnitBase::CharacterFactor(bool horizontal) const
{
    double size = OwnerFontSize ? std::fabs(OwnerFontSize()) : 0;
    // A control without a font measures characters of a 10-point one.
    if (size == 0)
        size = 10;
    return (horizontal ? 80.0 : 145.3) / size / 2.54;
}

double TRpUnitBase::NativeToUnit(double value, bool horizontal) const
{
    switch (units_) {
    case TRpUnit::MM: return value / RpNativePerMM;
    case TRpUnit::Inches: return value / RpNativePerInch;
    case TRpUnit::Pixels: return value / (RpNativePerInch / PixelsPerInch) * Zoom / 100.0;
    case TRpUnit::Characters: return value / CharacterFactor(horizontal) / 10;
    case TRpUnit::Native: break;
    }
    return value;
}

double TRpUnitBase::UnitToNative(double value, bool horizontal) const
{
    switch (units_) {
    case TRpUnit::MM: return value * RpNativePerMM;
    case TRpUnit::Inches: return value * RpNativePerInch;
    case TRpUnit::Pixels: return RpNativePerInch / PixelsPerInch * value / Zoom * 100.0;
    case TRpUnit::Characters: return CharacterFactor(horizontal) * value * 10;
    case TRpUnit::Native: break;
    }
    return value;
}

double TRpUnitBase::Value(int index) const { return NativeToUnit(NativeValue(index), Horizontal(index)); }

void TRpUnitBase::SetValue(int index, double value) { SetNativeValue(index, UnitToNative(value, Horizontal(index))); }

void TRpUnitBase::SetNativeValue(int index, double value)
{
    values_.at(size_t(index)) = value;
    Update();
}

void TRpUnitBase::LoadStoredValues(const std::vector<double> &values)
{
    for (size_t i = 0; i < values.size() && i < values_.size(); ++i)
        values_[i] = values[i];
    Update();
}

// ----- TRpPage -----

TRpPage::TRpPage() : TRpPage(RpMeasurementIsUS() ? TRpUnit::Inches : TRpUnit::MM) {}

TRpPage::TRpPage(TRpUnit units) : TRpUnitBase(7, units)
{
    const bool inches = units == TRpUnit::Inches;
    SetPaperSize(inches ? TRpPaperSize::Letter : TRpPaperSize::A4);
    const double margin = inches ? 0.5 * RpNativePerInch : 10 * RpNativePerMM;
    for (Index i : {iTopMargin, iBottomMargin, iLeftMargin, iRightMargin})
        SetNativeValue(i, margin);
}

bool TRpPage::Horizontal(int index) const
{
    return index == iWidth || index == iLeftMargin || index == iRightMargin || index == iColumnSpace;
}

void TRpPage::SetColumns(int columns)
{
    if (columns > 0)
        columns_ = columns;
}

void TRpPage::SetOrientation(TPrinterOrientation orientation)
{
    orientation_ = orientation;
    SetPaperSize(paperSize_);
}

void TRpPage::SetPaperSize(TRpPaperSize size)
{
    // The reserved codes have no size: they are recorded like Custom.
    if (HasSize(size)) {
        const TRpUnit saved = Units();
        SetUnits(TRpUnit::MM);
        // Custom while the measures change, so an owner that follows them
        // does not take them for its own custom size.
        paperSize_ = TRpPaperSize::Custom;
        TRpPaperDimensions mm = RpPaperDimensions(size);
        if (orientation_ == poLandscape)
            std::swap(mm.Width, mm.Length);
        SetWidth(mm.Width);
        SetLength(mm.Length);
        SetUnits(saved);
        Update();
    }
    paperSize_ = size;
}

// ----- Band and printable sizes -----

TRpBandSize::TRpBandSize(TRpUnit units) : TRpUnitBase(2, units) {}

TRpPrintableSize::TRpPrintableSize(TRpUnit units) : TRpUnitBase(4, units) {}

// ----- Report environment -----

void RpAddReportEntries(TRpEvEnvironment &functions)
{
    functions.SetEntry(RpPageNumberEntry, "0");
    functions.SetEntry(RpColumnNumberEntry, "0");
    functions.SetEntry(RpReportTitleEntry, "''");
}
