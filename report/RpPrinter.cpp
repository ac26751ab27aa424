#include "RpPrinter.h"

#include <QCoreApplication>
#include <QWidget>
#include <cmath>

#include "RpPrintDialog.h"
#include "RpStream.h"
#include "RpTypes.h"

namespace {

constexpr int BinCodes[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};
static_assert(std::size(BinCodes) == size_t(TRpBin::Last) + 1);

int ToNative(int dots, int dotsPerInch)
{
    return dotsPerInch > 0 ? int(std::lround(double(dots) / dotsPerInch * RpNativePerInch)) : 0;
}

void PumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::unique_ptr<TRpPreviewInterface> &PreviewInterfaceSlot()
{
    static std::unique_ptr<TRpPreviewInterface> slot = RpCreateStandardPreviewInterface();
    return slot;
}

} // namespace

int RpBinCode(TRpBin bin) { return BinCodes[size_t(bin)]; }

TRpBin RpBinOfCode(int code, TRpBin fallback)
{
    for (size_t i = 0; i < std::size(BinCodes); ++i)
        if (BinCodes[i] == code)
            return TRpBin(i);
    return fallback;
}

TRpPreviewInterface &RpPreviewInterface() { return *PreviewInterfaceSlot(); }

void RpSetPreviewInterface(std::unique_ptr<TRpPreviewInterface> previewInterface)
{
    PreviewInterfaceSlot() = previewInterface ? std::move(previewInterface) : RpCreateStandardPreviewInterface();
}

// ===== TPrinterSettings =====

void TPrinterSettings::ReadPrinter()
{
    Device = Printer->DeviceName();
    Driver = Printer->DriverName();
    Port = Printer->Port();
    HasDevMode = Printer->GetDevMode(DevMode);
    if (!HasDevMode)
        return;
    if (OnGetPrinterSettings) {
        bool cancel = false;
        OnGetPrinterSettings(*this, cancel, DevMode);
        if (cancel)
            return;
    }
    Copies = (DevMode.Fields & DM_COPIES) ? DevMode.Copies : 1;
    Bin = RpBinOfCode(DevMode.DefaultSource, TRpBin::First);
    DuplexCode = DevMode.Duplex;
    Duplex = DuplexCode != DMDUP_SIMPLEX;
    XResolution = Printer->XResolution();
    YResolution = Printer->YResolution();
    LeftOffset = ToNative(Printer->PhysicalOffsetX(), XResolution);
    TopOffset = ToNative(Printer->PhysicalOffsetY(), YResolution);
    PaperSize = RpPaperSizeOfCode(DevMode.PaperSize);
    PaperWidth = ToNative(Printer->PhysicalWidth(), XResolution);
    PaperLength = ToNative(Printer->PhysicalHeight(), YResolution);
    Supported.fill(false);
    for (int code : Printer->SupportedPaperCodes())
        if (const TRpPaperSize size = RpPaperSizeOfCode(code); size != TRpPaperSize::Default)
            Supported[size_t(size)] = true;
}

void TPrinterSettings::ApplyToPrinter()
{
    HasDevMode = Printer->GetDevMode(DevMode);
    if (!HasDevMode)
        return;
    if (PaperSize == TRpPaperSize::Default || PaperSize == TRpPaperSize::Custom) {
        DevMode.PaperWidth = PaperWidth;
        DevMode.PaperLength = PaperLength;
    } else {
        const TRpPaperDimensions mm = RpPaperDimensions(PaperSize);
        DevMode.PaperWidth = int(std::lround(mm.Width * RpNativePerMM));
        DevMode.PaperLength = int(std::lround(mm.Length * RpNativePerMM));
    }
    if ((DevMode.Fields & DM_PAPERSIZE) && PaperSize != TRpPaperSize::Default)
        DevMode.PaperSize = UseCustomPaperCode ? CustomPaperCode : RpPaperCode(PaperSize);
    DevMode.Copies = Copies;
    // Two-sided as the device already binds it, else on the short edge.
    DevMode.Duplex = ExtendedDuplex != 0 ? ExtendedDuplex
                     : !Duplex          ? DMDUP_SIMPLEX
                     : DuplexCode != DMDUP_SIMPLEX ? DuplexCode
                                                   : DMDUP_HORIZONTAL;
    DevMode.DefaultSource = UseCustomBinCode ? CustomBinCode : RpBinCode(Bin);
    DevMode.Orientation = Orientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    DevMode.Collate = Collate ? 1 : 0;
    bool cancel = false;
    if (OnApplyPrinterSettings)
        OnApplyPrinterSettings(*this, cancel, DevMode);
    if (!cancel)
        Printer->SetDevMode(DevMode);
}

void TPrinterSettings::SetCopies(int copies)
{
    if (Takes(DM_COPIES))
        Copies = copies;
}

void TPrinterSettings::SetOrientation(TPrinterOrientation orientation)
{
    if (Takes(DM_ORIENTATION))
        Orientation = orientation;
}

void TPrinterSettings::SetDuplex(bool duplex)
{
    if (!Takes(DM_DUPLEX))
        return;
    Duplex = duplex;
    DuplexCode = duplex ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
}

void TPrinterSettings::SetBin(TRpBin bin)
{
    if (Takes(DM_DEFAULTSOURCE))
        Bin = bin;
}

void TPrinterSettings::SetPaperSize(TRpPaperSize size)
{
    if (size == TRpPaperSize::Default || !HasDevMode || Supported[size_t(size)])
        PaperSize = size;
}

// ===== TRpPrinter =====

TRpPrinter::TRpPrinter(TRpMasterReport *master) : master_(master), printer_(nullptr), settings_(nullptr)
{
    printerAvailable_ = TPrinter::PrinterCount() > 0;
    if (master_) {
        settings_.UseStandardprinter = master_->PrinterSettings().UseStandardprinter;
        settings_.MemoryLimit = master_->PrinterSettings().MemoryLimit;
    }
    if (settings_.UseStandardprinter) {
        printer_ = &Printer();
    } else {
        ownPrinter_ = std::make_unique<TPrinter>();
        printer_ = ownPrinter_.get();
    }
    settings_.Printer = printer_;
    if (printerAvailable_)
        settings_.ReadPrinter();
    leftOffset_ = settings_.LeftOffset;
    topOffset_ = settings_.TopOffset;
}

TRpPrinter::~TRpPrinter() { Reset(); }

void TRpPrinter::SetPrinterSettings(const TBandRepPrinterSettings &s, const TRpPage &page)
{
    if (s.PrinterIndex >= 0 && s.PrinterIndex != printer_->PrinterIndex()) {
        printer_->SetPrinterIndex(s.PrinterIndex);
        if (printerAvailable_)
            settings_.ReadPrinter();
    }
    settings_.SetCopies(s.Copies);
    settings_.SetBin(s.OutputBin);
    // A report that says nothing of sides prints as the queue does by default.
    if (s.Duplex || s.ExtendedDuplex != 0)
        settings_.SetDuplex(s.Duplex);
    FirstPage = s.FirstPage;
    LastPage = s.LastPage;
    settings_.UseStandardprinter = s.UseStandardprinter;
    settings_.UseCustomBinCode = s.UseCustomBinCode;
    settings_.CustomBinCode = s.CustomBinCode;
    settings_.ExtendedDuplex = s.ExtendedDuplex;
    settings_.UseCustomPaperCode = s.UseCustomPaperCode;
    settings_.CustomPaperCode = s.CustomPaperCode;
    settings_.PrintMetaFile = s.PrintMetaFile;
    settings_.MemoryLimit = s.MemoryLimit;
    settings_.PrintQuality = s.PrintQuality;
    settings_.Collate = s.Collate;
    settings_.ColorOption = s.ColorOption;

    settings_.SetOrientation(page.Orientation());
    settings_.SetPaperSize(page.PaperSize());
    if (settings_.PaperSize != page.PaperSize())
        return;
    // The paper follows the page: standard sizes and Default as portrait,
    // a custom size as the page lays it out.
    int width = int(std::lround(page.NativeValue(TRpPage::iWidth)));
    int length = int(std::lround(page.NativeValue(TRpPage::iLength)));
    if (page.PaperSize() != TRpPaperSize::Custom && page.Orientation() == poLandscape)
        std::swap(width, length);
    settings_.PaperWidth = width;
    settings_.PaperLength = length;
}

int TRpPrinter::PageWidth() const
{
    const bool turned = settings_.Orientation == poLandscape && settings_.PaperSize != TRpPaperSize::Custom;
    int width = turned ? settings_.PaperLength : settings_.PaperWidth;
    if (width <= 0)
        width = int(std::lround(TRpPage().NativeValue(TRpPage::iWidth)));
    return std::min(width, RpMaxPageMeasure);
}

int TRpPrinter::PageLength() const
{
    const bool turned = settings_.Orientation == poLandscape && settings_.PaperSize != TRpPaperSize::Custom;
    int length = turned ? settings_.PaperWidth : settings_.PaperLength;
    if (length <= 0)
        length = int(std::lround(TRpPage().NativeValue(TRpPage::iLength)));
    return std::min(length, RpMaxPageMeasure);
}

int TRpPrinter::DeviceX(double value) const { return int(std::lround((value - leftOffset_) * xFactor_)); }
int TRpPrinter::DeviceY(double value) const { return int(std::lround((value - topOffset_) * yFactor_)); }
int TRpPrinter::DeviceWidth(double value) const { return int(std::lround(value * xFactor_)); }
int TRpPrinter::DeviceHeight(double value) const { return int(std::lround(value * yFactor_)); }

void TRpPrinter::ScreenFactors() { xFactor_ = yFactor_ = RpScreenPixelsPerInch() / RpNativePerInch; }

void TRpPrinter::DeviceFactors()
{
    xFactor_ = printer_->XResolution() / RpNativePerInch;
    yFactor_ = printer_->YResolution() / RpNativePerInch;
    // Under 25.4 dots per inch the device reports nonsense.
    if (xFactor_ < 0.1)
        xFactor_ = RpDefaultFactor;
    if (yFactor_ < 0.1)
        yFactor_ = RpDefaultFactor;
}

bool TRpPrinter::InRange(int page) const
{
    return (FirstPage == 0 || page >= FirstPage) && (LastPage == 0 || page <= LastPage);
}

void TRpPrinter::BeginDocument()
{
    if (status_ != TRpPrinterStatus::Idle)
        throw ERpError("RpPrinter not ready");
    page_.reset();
    canvas_.reset();
    progressPage_ = 0;
    cancelled_ = false;
    progressPercent_ = 0;
    if (Destination == TRpDestination::Printer) {
        settings_.ApplyToPrinter();
        leftOffset_ = settings_.LeftOffset;
        topOffset_ = settings_.TopOffset;
    } else {
        leftOffset_ = topOffset_ = 0;
    }
    currentPage_ = 0;
    pageCount_ = 0;
    status_ = TRpPrinterStatus::Generating;
    if (Destination == TRpDestination::Memory) {
        KeepPagesPaper();
        pageList_.SetStream(std::make_unique<TRpStream>(settings_.MemoryLimit));
        ScreenFactors();
    } else {
        DeviceFactors();
    }
}

void TRpPrinter::KeepPagesPaper()
{
    pagesPaper_.Size = settings_.PaperSize;
    pagesPaper_.Width = settings_.PaperWidth;
    pagesPaper_.Length = settings_.PaperLength;
    pagesPaper_.Orientation = settings_.Orientation;
    pagesPaper_.Known = true;
}

void TRpPrinter::OpenPage()
{
    page_ = std::make_unique<TMetafile>(PageWidth(), PageLength());
    canvas_ = std::make_unique<TMetafileCanvas>(*page_);
    pageInRange_ = false;
    if (Destination == TRpDestination::Printer) {
        // Pages outside the range are drawn on a page that is thrown away.
        pageInRange_ = InRange(pageCount_);
        if (pageInRange_ && !printer_->Printing()) {
            printer_->Title = Title;
            printer_->BeginDoc();
        }
    }
}

void TRpPrinter::PlayOnPrinter(const TMetafile &page, double width, double length)
{
    const QRectF target(-leftOffset_ * xFactor_, -topOffset_ * yFactor_, width * xFactor_, length * yFactor_);
    page.Draw(printer_->Canvas(), target);
}

void TRpPrinter::ClosePage(bool last)
{
    if (!page_)
        return;
    canvas_.reset();
    if (Destination == TRpDestination::Memory) {
        pageList_.AddPage(*page_);
    } else if (pageInRange_ && printer_->Printing()) {
        PlayOnPrinter(*page_, page_->Width(), page_->Height());
        if (!last && !(LastPage != 0 && pageCount_ == LastPage))
            printer_->NewPage();
    }
    page_.reset();
}

void TRpPrinter::NewPage()
{
    if (status_ != TRpPrinterStatus::Generating)
        throw ERpError("Illegal call to NewPage");
    if (currentPage_ > 0) {
        ClosePage(false);
        SetProgressPage(progressPage_ + 1);
    }
    ++pageCount_;
    ++currentPage_;
    OpenPage();
}

void TRpPrinter::EndDocument()
{
    if (status_ != TRpPrinterStatus::Generating)
        return;
    ClosePage(true);
    if (Destination == TRpDestination::Printer)
        printer_->EndDoc();
    status_ = TRpPrinterStatus::Finished;
    SetProgressPage(progressPage_ + 1);
    PumpMessages();
    if (Destination == TRpDestination::Memory)
        pageList_.Finish();
    else if (AfterPrintHook)
        AfterPrintHook();
}

void TRpPrinter::AbortDocument()
{
    if (status_ != TRpPrinterStatus::Generating)
        return;
    canvas_.reset();
    if (Destination == TRpDestination::Printer) {
        printer_->Abort();
    } else {
        if (page_ && !(master_ && master_->Exporting()))
            pageList_.AddPage(*page_);
        // The header then counts the pages the store kept.
        pageList_.Finish();
    }
    page_.reset();
    status_ = TRpPrinterStatus::Finished;
}

void TRpPrinter::Reset()
{
    if (status_ == TRpPrinterStatus::Generating) {
        Cancel();
        AbortDocument();
    }
    pageList_.Clear();
    pageCount_ = currentPage_ = 0;
    status_ = TRpPrinterStatus::Idle;
    FinishedRun = false;
}

// ----- progress and preview -----

void TRpPrinter::Post(TRpPrinterMessage message, int value, QObject *receiver)
{
    if (receiver && QCoreApplication::instance())
        QCoreApplication::postEvent(receiver, new TRpPrinterMessageEvent(message, value, this));
}

void TRpPrinter::SetProgressPercent(int percent)
{
    progressPercent_ = percent;
    Post(RpMsgProgressPercent, percent, ProgressWindow);
}

void TRpPrinter::SetProgressPage(int page)
{
    progressPage_ = page;
    Post(RpMsgProgressPage, page, ProgressWindow);
}

void TRpPrinter::StartPreview()
{
    previewShowing_ = true;
    if (OnPreview)
        OnPreview(*this);
    else
        RpPreviewInterface().Show(*this);
}

void TRpPrinter::PreviewClosed()
{
    // The report may free this printer while it handles the message.
    QPointer<TRpPrinter> self(this);
    if (master_ && master_->ReportWindow()) {
        TRpPrinterMessageEvent closed(RpMsgPreviewClosed, 0, this);
        QCoreApplication::sendEvent(master_->ReportWindow(), &closed);
    }
    if (self)
        SetPreviewShowing(false);
}

void TRpPrinter::SetPreviewShowing(bool showing)
{
    if (previewShowing_ && !showing) {
        if (status_ == TRpPrinterStatus::Generating)
            Cancel();
        previewShowing_ = false;
        if (AfterPreviewHook)
            AfterPreviewHook();
        return;
    }
    previewShowing_ = showing;
}

// ----- stored pages -----

std::unique_ptr<TMetafile> TRpPrinter::GetPage(int pageNumber)
{
    if (status_ == TRpPrinterStatus::Idle || pageNumber < 1 || pageNumber > pageCount_)
        return nullptr;
    return pageList_.GetPage(pageNumber);
}

void TRpPrinter::PrintStoredPages()
{
    if (master_ && !FinishedRun && !settings_.PrintMetaFile && status_ == TRpPrinterStatus::Finished) {
        if (master_->ReportWindow())
            Post(RpMsgPrint, 0, master_->ReportWindow());
        return;
    }
    if (status_ != TRpPrinterStatus::Finished)
        return;
    // Nothing printed must not pass for a print.
    if (!printerAvailable_ && OutputFileName.empty())
        throw EPrinter(NoPrinterReason());
    // The file holds for this print only.
    printer_->SetOutputFile(OutputFileName);
    struct ToPrinterAgain {
        TRpPrinter &printer;
        ~ToPrinterAgain()
        {
            printer.OutputFileName.clear();
            printer.printer_->SetOutputFile("");
        }
    } toPrinterAgain{*this};

    std::unique_ptr<QWidget> progress;
    if (master_ && master_->ShowProgress()) {
        progress = RpPreviewInterface().CreateProgressWindow(*this);
        if (progress) {
            ProgressWindow = progress.get();
            progress->show();
        }
    }
    auto finish = [&] {
        if (progress)
            progress->hide();
        if (AfterPrintHook)
            AfterPrintHook();
        printer_->EndDoc();
    };

    // The pages were laid out for their paper: whatever the dialog or the
    // queue says, that paper goes with the job.
    if (pagesPaper_.Known) {
        settings_.PaperSize = pagesPaper_.Size;
        settings_.PaperWidth = pagesPaper_.Width;
        settings_.PaperLength = pagesPaper_.Length;
        settings_.Orientation = pagesPaper_.Orientation;
    }
    printer_->Title = Title;
    printer_->Abort();
    settings_.ApplyToPrinter();
    // The chosen pages, in the chosen order; a range past the last page
    // would print blank sheets.
    std::vector<int> numbers;
    for (int number : PrintPages.Pages(pageCount_))
        if (InRange(number))
            numbers.push_back(number);
    if (numbers.empty()) {
        if (progress)
            progress->hide();
        if (AfterPrintHook)
            AfterPrintHook();
        return;
    }
    printer_->BeginDoc();
    const double xf = printer_->XResolution() / RpNativePerInch, yf = printer_->YResolution() / RpNativePerInch;
    const QPointF offset(-printer_->PhysicalOffsetX(), -printer_->PhysicalOffsetY());
    cancelled_ = false;
    for (size_t i = 0; i < numbers.size(); ++i) {
        PumpMessages();
        SetProgressPercent(int(i * 100 / numbers.size()));
        // The page's own measures are those of the paper it was made for.
        if (std::unique_ptr<TMetafile> page = GetPage(numbers[i]))
            page->Draw(printer_->Canvas(), QRectF(offset, QSizeF(page->Width() * xf, page->Height() * yf)));
        if (i + 1 < numbers.size())
            printer_->NewPage();
        if (cancelled_) {
            printer_->Abort();
            break;
        }
    }
    finish();
    if (!printer_->JobFailure().empty())
        throw EPrinter(SReportNotPrinted + printer_->JobFailure());
}

void TRpPrinter::Load(const std::string &fileName)
{
    if (status_ != TRpPrinterStatus::Idle)
        Reset();
    pageList_.LoadFromFile(fileName);
    pageCount_ = pageList_.PageCount();
    currentPage_ = 0;
    ScreenFactors();
    // The paper of page 1, in steps of 4 mm, among the paper codes 1 to 26;
    // the last match wins.
    if (std::unique_ptr<TMetafile> first = pageList_.GetPage(1)) {
        const long width = std::lround(first->Width() / 40.0), length = std::lround(first->Height() / 40.0);
        for (int code = 1; code <= 26; ++code) {
            const TRpPaperDimensions mm = RpPaperDimensions(TRpPaperSize(code));
            const long w = std::lround(mm.Width * RpNativePerMM / 40.0);
            const long l = std::lround(mm.Length * RpNativePerMM / 40.0);
            if (w == width && l == length) {
                settings_.PaperSize = TRpPaperSize(code);
                settings_.Orientation = poPortrait;
            }
            if (l == width && w == length) {
                settings_.PaperSize = TRpPaperSize(code);
                settings_.Orientation = poLandscape;
            }
        }
    }
    KeepPagesPaper();
    status_ = TRpPrinterStatus::Finished;
    FinishedRun = true;
    PrintFromPreviewHook = nullptr;
    PrinterSetupHook = nullptr;
}

void TRpPrinter::Save(const std::string &fileName)
{
    if (status_ == TRpPrinterStatus::Finished)
        pageList_.SaveToFile(fileName);
}

void TRpPrinter::CallPrinterSetup()
{
    if (PrinterSetupHook) {
        PrinterSetupHook(*this);
        return;
    }
    TRpPrintDialog dialog;
    if (ExecutePrintDialog(dialog, true))
        TakePrintDialog(dialog);
}

bool TRpPrinter::ExecutePrintDialog(TRpPrintDialog &dialog, bool setup)
{
    dialog.Setup = setup;
    dialog.PrinterIndex = printer_->PrinterIndex();
    dialog.Orientation = settings_.Orientation;
    dialog.Copies = settings_.Copies;
    dialog.Collate = settings_.Collate;
    // Unless changed, the paper, bin, colour and sides stay as they are.
    if (settings_.PaperSize != TRpPaperSize::Default && settings_.PaperSize != TRpPaperSize::Custom)
        dialog.PaperSize = RpPaperCode(settings_.PaperSize);
    dialog.PaperWidth = settings_.PaperWidth;
    dialog.PaperLength = settings_.PaperLength;
    dialog.PaperBin = RpBinCode(settings_.Bin);
    dialog.Color = settings_.ColorOption == DMCOLOR_MONOCHROME ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    dialog.Duplex = settings_.Duplex;
    dialog.DuplexCode = settings_.ExtendedDuplex != 0 ? settings_.ExtendedDuplex
                        : settings_.Duplex             ? settings_.DuplexCode
                                                       : DMDUP_SIMPLEX;
    dialog.Pages = PrintPages;
    // Printing to a file stands in for a printer where there is none.
    dialog.Options = {poPageNums, poPrintToFile};
    dialog.MaxPage = 9999;
    if (pageCount_ > 0) {
        dialog.MinPage = 1;
        dialog.MaxPage = pageCount_;
        dialog.FromPage = 1;
        dialog.ToPage = pageCount_;
    }
    return dialog.Execute();
}

void TRpPrinter::TakePrintDialog(const TRpPrintDialog &d)
{
    if (d.PrinterIndex >= 0 && d.PrinterIndex != printer_->PrinterIndex()) {
        printer_->SetPrinterIndex(d.PrinterIndex);
        if (printerAvailable_)
            settings_.ReadPrinter();
    }
    settings_.SetCopies(d.Copies);
    settings_.SetBin(d.Bin(settings_.Bin));
    settings_.SetDuplex(d.Duplex);
    // Long or short edge, as chosen.
    if (d.DuplexCode != 0)
        settings_.ExtendedDuplex = d.DuplexCode;
    settings_.SetOrientation(d.Orientation);
    if (const TRpPaperSize paper = RpPaperSizeOfCode(d.PaperSize); paper != TRpPaperSize::Default) {
        settings_.SetPaperSize(paper);
    } else if (d.PaperWidth > 0 && d.PaperLength > 0) {
        // A size of the printer's own.
        settings_.SetPaperSize(TRpPaperSize::Custom);
        if (settings_.PaperSize == TRpPaperSize::Custom) {
            settings_.PaperWidth = d.PaperWidth;
            settings_.PaperLength = d.PaperLength;
        }
    }
    const bool range = d.PrintRange == prPageNums;
    FirstPage = range ? d.FromPage : 0;
    LastPage = range ? d.ToPage : 0;
    PrintPages = d.Pages;
    settings_.Collate = d.Collate;
    settings_.PrintQuality = d.PrintQuality;
    settings_.ColorOption = d.Color;
    OutputFileName = d.PrintToFile ? d.FileName : std::string();
}
