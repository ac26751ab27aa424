#include "RpBand.h"

#include <algorithm>
#include <cmath>

#include "RpBandRep.h"
#include "RpController.h"
#include "RpCtrls.h"
#include "RpPrinter.h"
#include "RpTypes.h"

namespace {

struct BandKindNames {
    const char *Display;
    const char *Component;
};
constexpr BandKindNames KindNames[] = {
    {"Title", "TitleBand"},
    {"Page Header", "PageHeaderBand"},
    {"Detail", "DetailBand"},
    {"Page Footer", "PageFooterBand"},
    {"Summary", "SummaryBand"},
    {"Group Header", "GroupHeaderBand"},
    {"Group Footer", "GroupFooterBand"},
    {"Sub Detail", "SubDetailBand"},
    {"Column Header", "ColumnHeaderBand"},
    {"Overlay", "OverlayBand"},
    {"Child", "ChildBand"},
};
static_assert(std::size(KindNames) == rbChild + 1);

int32_t Round(double value) { return int32_t(std::lround(value)); }

} // namespace

const char *RpBandDisplayName(TRpBandType type) { return KindNames[type].Display; }
const char *RpBandComponentName(TRpBandType type) { return KindNames[type].Component; }

// ===== TRpFrame =====

void TRpFrame::Draw(TMetafileCanvas &canvas, const TRpRect &rect, double xFactor, double yFactor) const
{
    if (!Any())
        return;
    // Thickness in device dots, then back in report units.
    auto thickness = [this](double factor) -> int32_t {
        double dots = Width == -1 ? 1 : std::round(Width * factor);
        if (Width > 0 && dots < 1)
            dots = 1;
        if (dots <= 0)
            return 0;
        return std::max<int32_t>(1, Round(dots / factor));
    };
    const int32_t horizontal = thickness(yFactor), vertical = thickness(xFactor);
    canvas.Pen = TRpPen{Color, 0, Style};
    canvas.Brush = TRpBrush{Color, TRpBrushStyle::Solid};
    if (DrawTop && horizontal)
        canvas.FillRect({rect.Left, rect.Top, rect.Right, rect.Top + horizontal});
    if (DrawBottom && horizontal)
        canvas.FillRect({rect.Left, rect.Bottom - horizontal, rect.Right, rect.Bottom});
    if (DrawLeft && vertical)
        canvas.FillRect({rect.Left, rect.Top, rect.Left + vertical, rect.Bottom});
    if (DrawRight && vertical)
        canvas.FillRect({rect.Right - vertical, rect.Top, rect.Right, rect.Bottom});
}

// ===== TRpBasePanel =====

TRpBasePanel::TRpBasePanel(std::string name, bool parentFont)
    : name_(std::move(name)), parentFont_(parentFont), parentBiDiMode_(parentFont)
{
}

TRpBasePanel::~TRpBasePanel() = default;

void TRpBasePanel::SetZoom(int zoom)
{
    zoom_ = zoom;
    for (auto &control : controls_)
        control->Size().Zoom = zoom;
}

TRpFont TRpBasePanel::Font() const
{
    if (parentFont_)
        if (const TRpBasePanel *parent = ParentPanel())
            return parent->Font();
    return font_;
}

void TRpBasePanel::SetFont(const TRpFont &font)
{
    font_ = font;
    parentFont_ = false;
}

TBiDiMode TRpBasePanel::BiDiMode() const
{
    if (parentBiDiMode_)
        if (const TRpBasePanel *parent = ParentPanel())
            return parent->BiDiMode();
    return biDiMode_;
}

void TRpBasePanel::SetBiDiMode(TBiDiMode mode)
{
    biDiMode_ = mode;
    parentBiDiMode_ = false;
}

TRpUnit TRpBasePanel::Units() const
{
    const TCustomBandRep *report = Report();
    return report ? report->Units() : TRpUnit::Native;
}

TRpPrintable &TRpBasePanel::Adopt(std::unique_ptr<TRpPrintable> control)
{
    control->parent_ = this;
    control->size_.SetUnits(Units());
    control->size_.Zoom = zoom_;
    controls_.push_back(std::move(control));
    return *controls_.back();
}

TRpPrintable *TRpBasePanel::FindControl(const std::string &name) const
{
    for (const auto &control : controls_)
        if (control->Name() == name)
            return control.get();
    return nullptr;
}

void TRpBasePanel::RemoveControl(TRpPrintable &control)
{
    std::erase_if(controls_, [&](const auto &c) { return c.get() == &control; });
}

// ===== TRpPrintable =====

TRpPrintable::TRpPrintable(std::string name) : name_(std::move(name)), size_(TRpUnit::Native)
{
    size_.SetNativeValue(TRpPrintableSize::iWidth, 10 * RpNativePerPixel);
    size_.SetNativeValue(TRpPrintableSize::iHeight, 10 * RpNativePerPixel);
    size_.OwnerFontSize = [this] { return Font().Size; };
}

TRpPrintable::~TRpPrintable() = default;

TRpFont TRpPrintable::Font() const
{
    if (parentFont_ && parent_)
        return parent_->Font();
    return font_;
}

void TRpPrintable::SetFont(const TRpFont &font)
{
    font_ = font;
    parentFont_ = false;
}

TBiDiMode TRpPrintable::BiDiMode() const
{
    if (parentBiDiMode_ && parent_)
        return parent_->BiDiMode();
    return biDiMode_;
}

void TRpPrintable::SetBiDiMode(TBiDiMode mode)
{
    biDiMode_ = mode;
    parentBiDiMode_ = false;
}

TRpCustomBand *TRpPrintable::ParentBand() const { return dynamic_cast<TRpCustomBand *>(parent_); }

void TRpPrintable::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    DoAlignToBand();
}

void TRpPrintable::SetAlignToBand(bool alignToBand)
{
    alignToBand_ = alignToBand;
    DoAlignToBand();
}

void TRpPrintable::DoAlignToBand()
{
    TRpCustomBand *band = ParentBand();
    if (!alignToBand_ || aligning_ || !band)
        return;
    aligning_ = true;
    const double free = band->PrintWidth() - size_.NativeValue(TRpPrintableSize::iWidth);
    double left = 0;
    if (alignment_ == taRightJustify)
        left = free;
    else if (alignment_ == taCenter)
        left = std::trunc(free / 2);
    size_.SetNativeValue(TRpPrintableSize::iLeft, left);
    aligning_ = false;
}

void TRpPrintable::Prepare()
{
    prepared_ = true;
    finished_ = true;
    TCustomBandRep *report = ParentReport();
    printer_ = report ? report->ReportPrinter() : nullptr;
}

void TRpPrintable::Print(int ofsX, int ofsY) { DrawFrame(PrintRect(ofsX, ofsY)); }

void TRpPrintable::DrawFrame(const TRpRect &rect) const
{
    TMetafileCanvas *canvas = Canvas();
    TCustomBandRep *report = ParentReport();
    if (canvas && report && report->RenderPages() && Frame.Any())
        Frame.Draw(*canvas, rect, printer_->XFactor(), printer_->YFactor());
}

void TRpPrintable::Notify(int code)
{
    if (code == 2)
        DoAlignToBand();
}

void TRpPrintable::Unprepare()
{
    prepared_ = false;
    printer_ = nullptr;
}

TMetafileCanvas *TRpPrintable::Canvas() const { return printer_ ? printer_->Canvas() : nullptr; }

TRpRect TRpPrintable::PrintRect(int ofsX, int ofsY, double extraHeight) const
{
    const int32_t left = Round(ofsX + size_.NativeValue(TRpPrintableSize::iLeft));
    const int32_t top = Round(ofsY + size_.NativeValue(TRpPrintableSize::iTop));
    return {left, top, left + Round(size_.NativeValue(TRpPrintableSize::iWidth)),
            top + Round(size_.NativeValue(TRpPrintableSize::iHeight) + extraHeight)};
}

// ===== TRpCustomBand =====

TRpCustomBand::TRpCustomBand(TCustomBandRep &report, std::string name, TRpBandType type)
    : TRpBasePanel(std::move(name), true), report_(&report), bandType_(type), size_(report.Units())
{
    size_.SetNativeValue(TRpBandSize::iHeight, 40 * RpNativePerPixel);
    size_.OwnerFontSize = [this] { return Font().Size; };
    size_.Zoom = report.Zoom();
    TRpBasePanel::SetZoom(report.Zoom());
}

TRpCustomBand::~TRpCustomBand() = default;

const TRpBasePanel *TRpCustomBand::ParentPanel() const { return report_; }

void TRpCustomBand::SetZoom(int zoom)
{
    TRpBasePanel::SetZoom(zoom);
    size_.Zoom = zoom;
}

void TRpCustomBand::SetHasChild(bool hasChild)
{
    if (hasChild == HasChild())
        return;
    if (hasChild) {
        report_->AddBand<TRpChildBand>().SetParentBand(this);
        return;
    }
    // The child's own child moves up to this band.
    TRpChildBand *old = child_;
    TRpChildBand *grandChild = old->child_;
    old->child_ = nullptr;
    child_ = grandChild;
    if (grandChild)
        grandChild->parentBand_ = this;
    report_->RemoveBand(*old);
}

bool TRpCustomBand::SetLinkBand(TRpCustomBand *band)
{
    for (TRpCustomBand *b = band; b; b = b->linkBand_)
        if (b == this)
            return false;
    linkBand_ = band;
    return true;
}

void TRpCustomBand::Notification(TRpCustomBand &removed)
{
    if (linkBand_ == &removed)
        linkBand_ = nullptr;
    if (child_ == &removed)
        child_ = nullptr;
    for (const auto &control : Controls())
        control->Notification(removed);
}

double TRpCustomBand::RequiredHeight() const
{
    // The linked band counts once, with the bands linked to it.
    double height = size_.NativeValue(TRpBandSize::iHeight);
    if (linkBand_)
        height += linkBand_->RequiredHeight();
    return height;
}

double TRpCustomBand::PrintWidth() const
{
    const double width = size_.NativeValue(TRpBandSize::iWidth);
    return width > 0 ? width : report_->ColumnWidth();
}

bool TRpCustomBand::StretchRequest(double extra, double &controlStretch)
{
    // Controls stretch side by side: the band takes the largest stretch.
    const double wanted = controlStretch + extra;
    const double total = std::max(stretch_, wanted);
    if (Round(size_.NativeValue(TRpBandSize::iHeight) + total) > report_->AvailableSpace())
        return false;
    controlStretch = wanted;
    stretch_ = total;
    return true;
}

double TRpCustomBand::PreCalculateHeight()
{
    const double height = size_.NativeValue(TRpBandSize::iHeight);
    double calculated = height, below = 0;
    for (const auto &control : Controls()) {
        auto *text = dynamic_cast<TRpDBText *>(control.get());
        if (!text || !text->Enabled)
            continue;
        const double top = text->Size().NativeValue(TRpPrintableSize::iTop);
        const double bottom = top + text->RequiredHeight();
        if (bottom > calculated) {
            calculated = bottom;
            below = std::max(0.0, height - top - text->Size().NativeValue(TRpPrintableSize::iHeight));
        }
    }
    return calculated + below;
}

TRpRect TRpCustomBand::BandRect(double height) const
{
    const int32_t left = report_->CurrentX(), top = report_->CurrentY();
    return {left, top, left + Round(PrintWidth()), top + Round(height)};
}

void TRpCustomBand::NotifyAggregates()
{
    if (controller_)
        for (TRpPrintable *client : controller_->AggregateClients())
            client->Notify(0);
}

void TRpCustomBand::FitTest()
{
    TCustomBandRep &report = *report_;
    if (bandType_ == rbPageFooter)
        return;
    // A band that does not fit moves on, unless it prints as part of a new
    // column (a page or column header) or the column is one just begun: a
    // further column offers no more room, and moving on would never end.
    if (!report.HasPage() || (Round(RequiredHeight()) > report.AvailableSpace() && !report.StartingColumn() &&
                              !report.ColumnIsFresh())) {
        if (bandType_ == rbDetail)
            report.SetOverflow(true);
        report.NewColumn();
    } else if (bandType_ == rbDetail) {
        report.SetOverflow(false);
    }
    const int height = Round(size_.NativeValue(TRpBandSize::iHeight));
    const int room = report.AvailableSpace();
    if (height > room) {
        auto mm = [](int units) {
            const int tenths = std::max(units, 0);
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        };
        throw ERpLayoutError("The " + std::string(RpBandDisplayName(bandType_)) + " band " + Name() + " is " + mm(height) +
                       " mm high but a page has only " + mm(room) + " mm for it " +
                       (report.StartingColumn() ? "above the page footer" : "between the page header and footer") +
                       ": the report cannot be printed.");
    }
}

void TRpCustomBand::PrintControls()
{
    TCustomBandRep &report = *report_;
    const double height = size_.NativeValue(TRpBandSize::iHeight);
    if (Round(height) == 0 || !Enabled)
        return;
    auto canvas = [&]() -> TMetafileCanvas * {
        TRpPrinter *printer = report.ReportPrinter();
        return printer && report.RenderPages() ? printer->Canvas() : nullptr;
    };
    // The background covers what the fields need when that was worked out.
    const double background = PreCaluculateBandHeight ? PreCalculateHeight() : height;
    auto fillBackground = [&] {
        if (TMetafileCanvas *c = canvas(); c && !TransparentBand) {
            c->Brush = TRpBrush{Color, TRpBrushStyle::Solid};
            c->FillRect(BandRect(background));
        }
    };
    fillBackground();
    stretch_ = 0;
    for (auto &control : Controls())
        control->Restart();
    for (bool firstPass = true;; firstPass = false) {
        for (auto &control : Controls())
            if (control->IsPrintable() && (firstPass || !control->Finished()))
                control->Print(report.CurrentX(), report.CurrentY());
        if (TMetafileCanvas *c = canvas(); c && Frame.Any())
            Frame.Draw(*c, BandRect(height + stretch_ + 1), report.ReportPrinter()->XFactor(),
                       report.ReportPrinter()->YFactor());
        const bool unfinished = std::any_of(Controls().begin(), Controls().end(), [](const auto &control) {
            return control->IsPrintable() && !control->Finished();
        });
        // Page and column headers and footers, and group headers printed
        // again on a new page, print as part of a new page: what does not
        // fit them is left out, or their overflow would start a page that
        // prints them again without end.
        if (!unfinished || bandType_ == rbPageFooter || bandType_ == rbPageHeader || bandType_ == rbColumnHeader ||
            report.StartingColumn())
            break;
        report.SetOverflow(true);
        report.NewColumn();
        report.SetOverflow(false);
        stretch_ = 0;
        fillBackground();
    }
    report.SetCurrentY(report.CurrentY() + Round(height + stretch_));
    stretch_ = 0;
}

void TRpCustomBand::Print()
{
    TCustomBandRep &report = *report_;
    bool printBand = Enabled;
    if (Enabled && BeforePrint)
        BeforePrint(*this, printBand);
    if (!printBand) {
        // A disabled detail still counts for its level's totals; one that
        // BeforePrint skipped does not.
        if (!Enabled)
            NotifyAggregates();
    } else {
        const bool breakable = bandType_ != rbTitle && bandType_ != rbPageHeader && bandType_ != rbPageFooter &&
                               bandType_ != rbOverlay && report.HasPage();
        if (ForceNewPage && breakable && !report.Overflow()) {
            report.SetOverflow(false);
            report.BandNewPage();
        } else if (ForceNewColumn && breakable) {
            report.BandNewColumn();
        } else {
            FitTest();
        }
        NotifyAggregates();
        if (KeepOnOnePage) {
            calculatedHeight_ = PreCalculateHeight();
            if (calculatedHeight_ > report.AvailableSpace())
                report.NewColumn();
        }
        PrintControls();
    }
    if (AfterPrint)
        AfterPrint(*this, printBand);
    if (child_) {
        if (bandType_ == rbPageFooter) {
            child_->SetPrintingKind(rbPageFooter);
            report.PrintBand(child_);
            child_->SetPrintingKind(rbChild);
        } else {
            report.PrintBand(child_);
        }
    }
    report.SetOverflow(false);
}

// ===== TRpChildBand =====

bool TRpChildBand::SetParentBand(TRpCustomBand *band)
{
    for (TRpCustomBand *b = band; b;) {
        if (b == this)
            return false;
        auto *child = dynamic_cast<TRpChildBand *>(b);
        b = child ? child->parentBand_ : nullptr;
    }
    if (parentBand_ && parentBand_->child_ == this)
        parentBand_->child_ = nullptr;
    parentBand_ = band;
    if (band) {
        if (band->child_ && band->child_ != this)
            band->child_->parentBand_ = nullptr;
        band->child_ = this;
    }
    return true;
}

void TRpChildBand::Notification(TRpCustomBand &removed)
{
    TRpCustomBand::Notification(removed);
    if (parentBand_ == &removed)
        parentBand_ = nullptr;
}
