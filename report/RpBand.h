#pragma once
// Bands and the printable controls' base. A band is a horizontal strip of
// the page holding printable controls; the report (RpBandRep.h) and the
// controllers (RpController.h) decide when a band prints, and one band print
// is done here: events, enabled state, forced breaks, the fit test,
// height pre-calculation, the printables, overflow of stretching controls,
// the child band and the aggregate controls of a detail.
//
// All measures are held natively (0.1 mm) in Size objects and shown in the
// report's unit. Printables draw in report units on the report printer's
// page canvas.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RpMetafile.h"
#include "RpUnits.h"

class TCustomBandRep;
class TRpCustomController;
class TRpPrintable;
class TRpPrinter;
class TRpChildBand;

// Report units per pixel of a 96-per-inch screen (1 / 0.37795): sizes
// given in pixels (the default sizes of bands and controls) are kept natively.
constexpr double RpNativePerPixel = 1 / 0.37795;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Reading order and alignment of text, as the platform's controls have it:
// bdRightToLeft reads and aligns from the right, the other two right-to-left
// modes only read from the right.
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

// Lines drawn along the sides of a control, a band or the page.
struct TRpFrame {
    TColor Color = clBlack;
    bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
    TRpPenStyle Style = TRpPenStyle::Solid;
    // In 0.1 mm; at least one device dot when positive, one dot for -1.
    int Width = 1;

    bool Any() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
    // Each side that is on, as a filled strip inside `rect`; the factors are
    // the device's dots per 0.1 mm.
    void Draw(TMetafileCanvas &canvas, const TRpRect &rect, double xFactor, double yFactor) const;
};

// What bands and the report share: a name, a frame, a zoom, a font that
// children may take over, and the printables placed on it.
class TRpBasePanel {
public:
    virtual ~TRpBasePanel();
    TRpBasePanel(const TRpBasePanel &) = delete;
    TRpBasePanel &operator=(const TRpBasePanel &) = delete;

    const std::string &Name() const { return name_; }
    void SetName(const std::string &name) { name_ = name; }
    TRpFrame Frame;

    int Zoom() const { return zoom_; }
    // Passes the zoom to every child printable's Size.
    virtual void SetZoom(int zoom);

    // The font in use: its own, or its parent's while ParentFont is set.
    TRpFont Font() const;
    // A font of its own (clears ParentFont).
    void SetFont(const TRpFont &font);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont) { parentFont_ = parentFont; }
    // Its own, or its parent's while ParentBiDiMode is set.
    TBiDiMode BiDiMode() const;
    // A mode of its own (clears ParentBiDiMode).
    void SetBiDiMode(TBiDiMode mode);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool parentBiDiMode) { parentBiDiMode_ = parentBiDiMode; }

    // The report this panel belongs to (itself for the report).
    virtual TCustomBandRep *Report() const = 0;
    // The unit of the measures of this panel and its printables.
    virtual TRpUnit Units() const;

    // Printables placed on the panel, which owns them; they take the panel's
    // unit and zoom.
    template <class T>
    T &AddControl(const std::string &name);
    const std::vector<std::unique_ptr<TRpPrintable>> &Controls() const { return controls_; }
    TRpPrintable *FindControl(const std::string &name) const;
    void RemoveControl(TRpPrintable &control);

protected:
    TRpBasePanel(std::string name, bool parentFont);
    // Where a panel with ParentFont or ParentBiDiMode takes them from.
    virtual const TRpBasePanel *ParentPanel() const = 0;
    TRpPrintable &Adopt(std::unique_ptr<TRpPrintable> control);

private:
    std::string name_;
    int zoom_ = 100;
    TRpFont font_;
    bool parentFont_;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_;
    std::vector<std::unique_ptr<TRpPrintable>> controls_;
};

// A control that prints itself when its band prints.
class TRpPrintable {
public:
    explicit TRpPrintable(std::string name);
    virtual ~TRpPrintable();
    TRpPrintable(const TRpPrintable &) = delete;
    TRpPrintable &operator=(const TRpPrintable &) = delete;

    const std::string &Name() const { return name_; }
    virtual void SetName(const std::string &name) { name_ = name; }

    bool Enabled = true;
    TRpFrame Frame;
    // The band's font while ParentFont is set.
    TRpFont Font() const;
    void SetFont(const TRpFont &font);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont) { parentFont_ = parentFont; }
    // The band's mode while ParentBiDiMode is set.
    TBiDiMode BiDiMode() const;
    void SetBiDiMode(TBiDiMode mode);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool parentBiDiMode) { parentBiDiMode_ = parentBiDiMode; }
    TRpPrintableSize &Size() { return size_; }
    const TRpPrintableSize &Size() const { return size_; }

    TAlignment Alignment() const { return alignment_; }
    // Realigns to the band when AlignToBand is set.
    virtual void SetAlignment(TAlignment alignment);
    bool AlignToBand() const { return alignToBand_; }
    void SetAlignToBand(bool alignToBand);

    TRpBasePanel *Parent() const { return parent_; }
    class TRpCustomBand *ParentBand() const;
    TCustomBandRep *ParentReport() const { return parent_ ? parent_->Report() : nullptr; }
    // The report printer, taken at Prepare.
    TRpPrinter *Printer() const { return printer_; }
    bool Prepared() const { return prepared_; }
    // False while the control still has text to print after an overflow.
    bool Finished() const { return finished_; }

    // Whether the control prints.
    virtual bool IsPrintable() const { return Enabled; }
    // Left := 0, band width - width or half the difference, by Alignment.
    virtual void DoAlignToBand();
    virtual void Prepare();
    // At the band's offset on the page (report units); the base draws the
    // frame.
    virtual void Print(int ofsX, int ofsY);
    // Code 0: a detail of the control's level printed (aggregates); code 2:
    // the band changed (realign).
    virtual void Notify(int code);
    virtual void Unprepare();
    // A band of the report is going away.
    virtual void Notification(class TRpCustomBand &) {}
    // The next print starts from the beginning again.
    void Restart() { finished_ = true; }
    // The height the control's content needs (report units); used by the
    // band's height pre-calculation.
    virtual double RequiredHeight() { return 0; }

protected:
    // The page being drawn; nullptr outside a run's page.
    TMetafileCanvas *Canvas() const;
    // The frame around `rect`, when the report renders pages.
    void DrawFrame(const TRpRect &rect) const;
    // The control's rectangle at the offset, in whole report units.
    TRpRect PrintRect(int ofsX, int ofsY, double extraHeight = 0) const;
    bool finished_ = true;

private:
    friend class TRpBasePanel;
    std::string name_;
    TRpFont font_;
    bool parentFont_ = true;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    TRpPrintableSize size_;
    TAlignment alignment_ = taLeftJustify;
    bool alignToBand_ = false;
    bool aligning_ = false;
    bool prepared_ = false;
    TRpBasePanel *parent_ = nullptr;
    TRpPrinter *printer_ = nullptr;
};

template <class T>
T &TRpBasePanel::AddControl(const std::string &name)
{
    return static_cast<T &>(Adopt(std::make_unique<T>(name)));
}

enum TRpBandType {
    rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader, rbGroupFooter, rbSubDetail,
    rbColumnHeader, rbOverlay, rbChild
};
// "Title", "Page Header", ...
const char *RpBandDisplayName(TRpBandType type);
// "TitleBand", "PageHeaderBand", ...: bands the report makes are named with
// it and the smallest number that makes the name unique.
const char *RpBandComponentName(TRpBandType type);

class TRpCustomBand : public TRpBasePanel {
public:
    ~TRpCustomBand() override;

    // (Sender, BandPrinted): also for a band that did not print.
    std::function<void(TRpCustomBand &, bool bandPrinted)> AfterPrint;
    // (Sender, var PrintBand): false skips the band.
    std::function<void(TRpCustomBand &, bool &printBand)> BeforePrint;
    bool AlignToBottom = false;
    TColor Color = clWhite;
    bool Enabled = true;
    bool TransparentBand = false;
    bool ForceNewColumn = false;
    bool ForceNewPage = false;
    bool PreCaluculateBandHeight = false;
    bool KeepOnOnePage = false;

    // True makes a child band (printed right after this one); false
    // destroys it and adopts the child's own child.
    bool HasChild() const { return child_ != nullptr; }
    void SetHasChild(bool hasChild);
    TRpChildBand *ChildBand() const { return child_; }
    // A band kept on the same page as this one. A chain that leads back
    // here is refused (false), the old link stays.
    TRpCustomBand *LinkBand() const { return linkBand_; }
    bool SetLinkBand(TRpCustomBand *band);

    TRpBandSize &Size() { return size_; }
    const TRpBandSize &Size() const { return size_; }
    TRpBandType BandType() const { return bandType_; }

    TCustomBandRep *Report() const override { return report_; }
    void SetZoom(int zoom) override;
    // The controller whose detail band this is, set at each run.
    TRpCustomController *Controller() const { return controller_; }
    void SetController(TRpCustomController *controller) { controller_ = controller; }

    // Size.Height plus the linked bands' heights (report units).
    double RequiredHeight() const;
    // The width the band prints in: Size.Width, or the report's column
    // width while that is 0.
    double PrintWidth() const;
    // A stretching control asks for `extra` height beyond what it already
    // took (`controlStretch`); refused when the band would not fit the
    // space left on the page. The band grows by the largest stretch any of
    // its controls took.
    bool StretchRequest(double extra, double &controlStretch);
    // Size.Height, raised to what the field texts need.
    double PreCalculateHeight();

    // One print at the report's position; only through the report's PrintBand.
    virtual void Print();
    // A band of the report is going away: forget references to it.
    virtual void Notification(TRpCustomBand &removed);

protected:
    TRpCustomBand(TCustomBandRep &report, std::string name, TRpBandType type);
    const TRpBasePanel *ParentPanel() const override;
    void SetBandTypeValue(TRpBandType type) { bandType_ = type; }

private:
    friend class TCustomBandRep;
    friend class TRpSubDetail;
    friend class TRpGroup;
    friend class TRpChildBand;
    void FitTest();
    void PrintControls();
    void NotifyAggregates();
    TRpRect BandRect(double height) const;

    TCustomBandRep *report_;
    TRpBandType bandType_;
    TRpBandSize size_;
    TRpChildBand *child_ = nullptr;
    TRpCustomBand *linkBand_ = nullptr;
    TRpCustomController *controller_ = nullptr;
    double calculatedHeight_ = 0;
    double stretch_ = 0;
};

// A band of a kind the report prints by itself (title, page header, detail,
// page footer, summary, column header) or a group's header or footer.
class TRpBand : public TRpCustomBand {
public:
    TRpBand(TCustomBandRep &report, std::string name, TRpBandType type = rbDetail)
        : TRpCustomBand(report, std::move(name), type) {}
    void SetBandType(TRpBandType type) { SetBandTypeValue(type); }
};

// Printed right after its parent band.
class TRpChildBand : public TRpCustomBand {
public:
    TRpChildBand(TCustomBandRep &report, std::string name) : TRpCustomBand(report, std::move(name), rbChild) {}
    TRpCustomBand *ParentBand() const { return parentBand_; }
    // A chain of child bands that leads back here is refused (false).
    bool SetParentBand(TRpCustomBand *band);
    void Notification(TRpCustomBand &removed) override;

private:
    friend class TRpCustomBand;
    // A page footer's child prints as a page footer for the moment.
    void SetPrintingKind(TRpBandType type) { SetBandTypeValue(type); }
    TRpCustomBand *parentBand_ = nullptr;
};
