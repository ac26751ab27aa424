#pragma once
// The report printer: the page producer of one report run. It begins and
// ends the document, opens each page either into the page store (memory
// destination, for the preview and for a report's print, which prints the
// stored pages once all are laid out) or on the printer (printer
// destination), converts report units to device dots, reports progress,
// and later prints stored pages from the preview or loads and saves them as
// a page file. Also its view of one printer (TPrinterSettings) and the
// report's printer choices (TBandRepPrinterSettings).
//
// Pages are drawn in report units on a TMetafileCanvas in both
// destinations; on the printer each page in the print range is played onto
// the device as it closes, shifted by the device's unprintable edges.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "PrintJob.h"
#include "RpDevice.h"
#include "RpMetafile.h"
#include "RpPageList.h"
#include "RpUnits.h"

class TRpPrinter;

enum class TRpBin {
    First, Upper, Lower, Middle, Manual, Envelope, EnvManual, Auto, Tractor, SmallFormat, LargeFormat,
    LargeCapacity, Cassette, Last
};
// The platform's bin code of each TRpBin.
int RpBinCode(TRpBin bin);
// The first bin with the code; `fallback` when none has it.
TRpBin RpBinOfCode(int code, TRpBin fallback);

class TRpPrintDialog;

// The report's printer choices.
struct TRpPrinterSettings {
    int Copies = 1;
    TRpBin OutputBin = TRpBin::Auto;
    bool Duplex = false;
    int FirstPage = 0, LastPage = 0; // 0: no limit
    bool UseStandardprinter = false;
    bool UseCustomBinCode = false;
    int CustomBinCode = 0;
    int ExtendedDuplex = 0; // a device duplex code; 0: from Duplex
    bool UseCustomPaperCode = false;
    int CustomPaperCode = 0;
    bool PrintMetaFile = false;
    int64_t MemoryLimit = 250000;
    int PrintQuality = 0;
    bool Collate = false;
    int ColorOption = 0;
    int PrinterIndex = -1; // -1: the current printer
};
struct TBandRepPrinterSettings : TRpPrinterSettings {};

class TPrinterSettings;
// (Sender, var Cancel, DevMode)
using TRpPrinterEvent = std::function<void(TPrinterSettings &sender, bool &cancel, TDevMode &devMode)>;

// The report printer's view of one printer.
class TPrinterSettings {
public:
    explicit TPrinterSettings(TPrinter *printer) : Printer(printer) {}

    // Reads device, driver, port and device mode and from it the settings
    // below (unless OnGetPrinterSettings cancels).
    void ReadPrinter();
    // Writes the report's wishes into the device mode and hands it back to
    // the printer (unless OnApplyPrinterSettings cancels).
    void ApplyToPrinter();

    // Each takes the value only when the device takes the setting (without
    // a device there is nothing to refuse it). Default paper is always taken.
    void SetCopies(int copies);
    void SetOrientation(TPrinterOrientation orientation);
    void SetDuplex(bool duplex);
    void SetBin(TRpBin bin);
    void SetPaperSize(TRpPaperSize size);

    std::string Device, Driver, Port;
    bool HasDevMode = false;
    TDevMode DevMode;
    int Copies = 1;
    bool Duplex = false;
    int DuplexCode = DMDUP_SIMPLEX;
    bool PrintMetaFile = false;
    bool UseStandardprinter = false;
    TRpPrinterEvent OnGetPrinterSettings, OnApplyPrinterSettings;
    int ExtendedDuplex = 0;
    bool UseCustomBinCode = false;
    int CustomBinCode = 0;
    bool UseCustomPaperCode = false;
    int CustomPaperCode = 0;
    int PrintQuality = 0;
    bool Collate = false;
    int ColorOption = 0;
    int64_t MemoryLimit = 250000;
    TPrinterOrientation Orientation = poPortrait;
    TRpBin Bin = TRpBin::First;
    TRpPaperSize PaperSize = TRpPaperSize::Default;
    std::array<bool, RpPaperSizeCount> Supported{};
    int PaperWidth = 0, PaperLength = 0; // 0.1 mm, as the device reports them
    int XResolution = 0, YResolution = 0;
    int TopOffset = 0, LeftOffset = 0;   // 0.1 mm
    TPrinter *Printer;

private:
    bool Takes(uint32_t field) const { return !HasDevMode || (DevMode.Fields & field); }
};

// What the report printer needs of the report that drives it.
class TRpMasterReport {
public:
    virtual ~TRpMasterReport() = default;
    virtual TBandRepPrinterSettings &PrinterSettings() = 0;
    virtual const TRpPage &Page() const = 0;
    virtual bool ShowProgress() const = 0;
    virtual bool Exporting() const = 0;
    // Receives RpMsgPrint and RpMsgPreviewClosed.
    virtual QObject *ReportWindow() = 0;
};

// The report printer's messages (the platform's WM_USER and on).
enum TRpPrinterMessage {
    RpMsgProgressPercent = QEvent::User,  // posted to the progress window
    RpMsgProgressPage = QEvent::User + 1, // posted to the progress window
    RpMsgPrint = QEvent::User + 2,        // posted to the report: print again to the printer
    RpMsgPreviewClosed = QEvent::User + 4 // sent to the report
};

class TRpPrinterMessageEvent : public QEvent {
public:
    TRpPrinterMessageEvent(TRpPrinterMessage message, int value, TRpPrinter *printer)
        : QEvent(QEvent::Type(message)), Value(value), Printer(printer) {}
    int Value;
    TRpPrinter *Printer;
};

// Shows a report printer's pages. The process-wide one is the standard
// preview window from start-up; this base shows nothing.
class TRpPreviewInterface {
public:
    virtual ~TRpPreviewInterface() = default;
    virtual void Show(TRpPrinter &) {}
    virtual void ShowModal(TRpPrinter &) {}
    // The progress window shown while stored pages print; none here.
    virtual std::unique_ptr<QWidget> CreateProgressWindow(TRpPrinter &) { return nullptr; }
};
TRpPreviewInterface &RpPreviewInterface();
// nullptr goes back to the standard preview window.
void RpSetPreviewInterface(std::unique_ptr<TRpPreviewInterface> previewInterface);
// The standard preview window's interface (RpStandardPreview.h).
std::unique_ptr<TRpPreviewInterface> RpCreateStandardPreviewInterface();

enum class TRpDestination { Memory = 0, Printer = 1 };
enum class TRpPrinterStatus { Idle = 0, Generating = 1, Finished = 2 };

// Pixels per 0.1 mm at 96 dots per inch, the factor before any device.
constexpr double RpDefaultFactor = 0.37795;

class TRpPrinter : public QObject {
public:
    // A report as the owner is the master: its UseStandardprinter and
    // MemoryLimit decide the printer object and the page stream.
    explicit TRpPrinter(TRpMasterReport *master = nullptr);
    ~TRpPrinter() override;

    // ----- a run -----
    // Raises ERpError "RpPrinter not ready" unless idle.
    void BeginDocument();
    // Raises ERpError "Illegal call to NewPage" unless generating; on the
    // printer, EPrinter when the device cannot print.
    void NewPage();
    void EndDocument();
    // Ends without the printer's end of document; in memory the open page
    // is still stored (unless the report is exporting).
    void AbortDocument();
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    // Back to idle: a run still generating is cancelled, the pages go.
    void Reset();

    // The page being drawn (report units); nullptr outside a page.
    TMetafileCanvas *Canvas() { return canvas_.get(); }
    // Copies the report's printer choices and page into the settings.
    void SetPrinterSettings(const TBandRepPrinterSettings &settings, const TRpPage &page);

    // ----- progress and preview -----
    QPointer<QObject> ProgressWindow;
    void SetProgressPercent(int percent);
    void SetProgressPage(int page);
    int ProgressPercent() const { return progressPercent_; }
    int ProgressPage() const { return progressPage_; }
    void StartPreview();
    // Called by the preview window when it closes.
    void PreviewClosed();
    bool PreviewShowing() const { return previewShowing_; }
    // Clearing it while set cancels a run still generating and fires
    // AfterPreviewHook.
    void SetPreviewShowing(bool showing);

    // ----- stored pages -----
    // A copy of page n while generating or finished, else nullptr.
    std::unique_ptr<TMetafile> GetPage(int pageNumber);
    // The preview's print: the stored pages to the printer, or (for the
    // report's own unfinished-run pages) a request to the report to print.
    void PrintStoredPages();
    // Loads a page file (recognising its paper); raises as the page list does.
    void Load(const std::string &fileName);
    // Saves the pages, only once finished.
    void Save(const std::string &fileName);
    // The report's printer-setup dialog; without one (a loaded page file)
    // the print dialog for these pages, its choices taken for their print.
    void CallPrinterSetup();
    // The print dialog preset with these pages' settings and range; false
    // when cancelled. `setup` only takes choices and prints nothing.
    bool ExecutePrintDialog(TRpPrintDialog &dialog, bool setup = false);
    // The print dialog's choices for printing the stored pages: copies, bin,
    // duplex, paper size, orientation, page range, collation, quality,
    // colour and the file to print to.
    void TakePrintDialog(const TRpPrintDialog &dialog);
    // Where the next print of the stored pages goes instead of the printer;
    // empty for the printer.
    std::string OutputFileName;

    // ----- hooks the report installs -----
    std::function<void()> AfterPrintHook, AfterPreviewHook;
    std::function<void(TRpPrinter &)> PrintFromPreviewHook, PrinterSetupHook, OnPreview;

    // ----- state -----
    TRpMasterReport *Master() const { return master_; }
    TRpDestination Destination = TRpDestination::Memory;
    std::string Title;
    bool FinishedRun = false; // holds the pages of a finished run (or a loaded file)
    int FirstPage = 0, LastPage = 0;
    // The pages the print dialog chose for printing the stored pages.
    TPrintPages PrintPages;
    TRpPrinterStatus Status() const { return status_; }
    int PageCount() const { return pageCount_; }
    int CurrentPage() const { return currentPage_; }
    bool PrinterAvailable() const { return printerAvailable_; }
    TPrinterSettings &Settings() { return settings_; }
    TRpPageList &PageList() { return pageList_; }
    TPrinter &Device() { return *printer_; }

    // ----- units -----
    // Dots per 0.1 mm; device = (value - offset) x factor, rounded.
    double XFactor() const { return xFactor_; }
    double YFactor() const { return yFactor_; }
    int LeftOffset() const { return leftOffset_; }
    int TopOffset() const { return topOffset_; }
    int DeviceX(double value) const;
    int DeviceY(double value) const;
    int DeviceWidth(double value) const;
    int DeviceHeight(double value) const;
    // The paper as the settings hold it (portrait for standard sizes).
    int PaperWidth() const { return settings_.PaperWidth; }
    int PaperLength() const { return settings_.PaperLength; }
    // The page as drawn: the paper turned for landscape.
    int PageWidth() const;
    int PageLength() const;

private:
    void OpenPage();
    void ClosePage(bool last);
    void PlayOnPrinter(const TMetafile &page, double width, double length);
    void ScreenFactors();
    void DeviceFactors();
    void Post(TRpPrinterMessage message, int value, QObject *receiver);
    bool InRange(int page) const;
    // The stored pages were laid out on this paper.
    void KeepPagesPaper();

    TRpMasterReport *master_;
    std::unique_ptr<TPrinter> ownPrinter_;
    TPrinter *printer_;
    TPrinterSettings settings_;
    TRpPageList pageList_;
    std::unique_ptr<TMetafile> page_;
    std::unique_ptr<TMetafileCanvas> canvas_;
    bool pageInRange_ = false;
    bool cancelled_ = false;
    bool previewShowing_ = false;
    bool printerAvailable_ = false;
    TRpPrinterStatus status_ = TRpPrinterStatus::Idle;
    int pageCount_ = 0, currentPage_ = 0;
    int progressPercent_ = 0, progressPage_ = 0;
    int leftOffset_ = 0, topOffset_ = 0;
    double xFactor_ = RpDefaultFactor, yFactor_ = RpDefaultFactor;
    struct {
        TRpPaperSize Size = TRpPaperSize::Default;
        int Width = 0, Length = 0;
        TPrinterOrientation Orientation = poPortrait;
        bool Known = false;
    } pagesPaper_;
};
