#include "RpBandRep.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "DataSet.h"
#include "Prompter.h"
#include "RpCtrls.h"
#include "RpPrintDialog.h"
#include "RpTypes.h"

namespace {

int Round(double value) { return int(std::lround(value)); }

void PumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

// ===== TBandRepBands =====

bool TBandRepBands::Has(TRpBandType type) const { return report_.BandOfType(type) != nullptr; }

void TBandRepBands::Set(TRpBandType type, bool value)
{
    if (value == Has(type))
        return;
    if (value)
        report_.AddBand(type);
    else
        report_.RemoveBand(*report_.BandOfType(type));
}

// ===== TCustomBandRep =====

TCustomBandRep::TCustomBandRep(const std::string &name)
    : TRpBasePanel(name, false), units_(RpMeasurementIsUS() ? TRpUnit::Inches : TRpUnit::MM), page_(units_)
{
    setObjectName(QString::fromStdString(name));
    controller_ = std::make_unique<TRpCustomController>(*this);
    controller_->SetReport(this);
    RpAddReportEntries(functions_);
    page_.OwnerFontSize = [this] { return Font().Size; };
    // The paper defaults to the printer's current paper.
    if (QCoreApplication::instance() && TPrinter::PrinterCount() > 0) {
        TRpPrinter current;
        const TRpPaperSize paper = current.Settings().PaperSize;
        if (paper != TRpPaperSize::Default && paper != TRpPaperSize::Custom)
            page_.SetPaperSize(paper);
    }
}

TCustomBandRep::~TCustomBandRep()
{
    printer_.reset();
    allBands_.clear();
}

void TCustomBandRep::SetUnits(TRpUnit units)
{
    units_ = units;
    page_.SetUnits(units);
    for (const auto &band : allBands_)
        band->Size().SetUnits(units);
    ForEachPrintable([units](TRpPrintable &control) { control.Size().SetUnits(units); });
}

void TCustomBandRep::ForEachPrintable(const std::function<void(TRpPrintable &)> &action) const
{
    for (const auto &band : allBands_)
        for (const auto &control : band->Controls())
            action(*control);
    for (const auto &control : Controls())
        action(*control);
}

void TCustomBandRep::SetZoom(int zoom)
{
    if (zoom < 1 || zoom > 300)
        return;
    TRpBasePanel::SetZoom(zoom);
    page_.Zoom = zoom;
    for (const auto &band : allBands_)
        band->SetZoom(zoom);
}

// ----- bands -----

TRpBand &TCustomBandRep::AddBand(TRpBandType type, const std::string &name)
{
    auto band = std::make_unique<TRpBand>(*this, name.empty() ? UniqueBandName(type) : name, type);
    return static_cast<TRpBand &>(AdoptBand(std::move(band)));
}

TRpCustomBand &TCustomBandRep::AdoptBand(std::unique_ptr<TRpCustomBand> band)
{
    allBands_.push_back(std::move(band));
    return *allBands_.back();
}

void TCustomBandRep::RemoveBand(TRpCustomBand &band)
{
    for (const auto &other : allBands_)
        if (other.get() != &band)
            other->Notification(band);
    for (const auto &control : Controls())
        control->Notification(band);
    std::erase_if(allBands_, [&](const auto &b) { return b.get() == &band; });
}

TRpCustomBand *TCustomBandRep::FindBand(const std::string &name) const
{
    for (const auto &band : allBands_)
        if (band->Name() == name)
            return band.get();
    return nullptr;
}

TRpCustomBand *TCustomBandRep::BandOfType(TRpBandType type) const
{
    for (const auto &band : allBands_)
        if (band->BandType() == type)
            return band.get();
    return nullptr;
}

std::string TCustomBandRep::UniqueBandName(TRpBandType type) const
{
    for (int n = 1;; ++n) {
        const std::string name = RpBandComponentName(type) + std::to_string(n);
        if (!FindBand(name) && name != Name())
            return name;
    }
}

double TCustomBandRep::ColumnWidth() const
{
    if (const TRpCustomBand *detail = BandOfType(rbDetail))
        if (const double width = detail->Size().NativeValue(TRpBandSize::iWidth); width > 0)
            return width;
    const int columns = page_.Columns();
    const int printable = Round(page_.NativeValue(TRpPage::iWidth) -
                                (page_.NativeValue(TRpPage::iLeftMargin) + page_.NativeValue(TRpPage::iRightMargin)));
    return double((printable - Round((columns - 1) * page_.NativeValue(TRpPage::iColumnSpace))) / columns);
}

// ----- operations -----

void TCustomBandRep::Print()
{
    if (!idle_)
        return;
    PrintFailure.clear();
    // The whole report is laid out into the page store before a page goes
    // to the printer: a run that stops half-way leaves nothing printed.
    auto printer = MakePrinter(TRpDestination::Memory);
    if (!printer->PrinterAvailable()) {
        PrintFailure = SReportNotPrinted + NoPrinterReason();
        return;
    }
    printer->AfterPrintHook = [this] {
        if (AfterPrint)
            AfterPrint(*this);
    };
    std::unique_ptr<QWidget> progress = RpPreviewInterface().CreateProgressWindow(*printer);
    if (progress) {
        printer->ProgressWindow = progress.get();
        if (ShowProgress())
            progress->show();
    }
    std::unique_ptr<TRpPrinter> previous = std::move(printer_);
    printer_ = std::move(printer);
    struct Restore {
        TCustomBandRep &report;
        std::unique_ptr<TRpPrinter> previous;
        std::unique_ptr<QWidget> progress;
        ~Restore()
        {
            report.printer_ = std::move(previous);
            progress.reset();
        }
    } restore{*this, std::move(previous), std::move(progress)};
    try {
        CreateReport();
        if (cancelled_ || printer_->Cancelled() || printer_->Status() != TRpPrinterStatus::Finished)
            return;
        // The pages print with a progress window of their own.
        restore.progress.reset();
        printer_->ProgressWindow = nullptr;
        printer_->FinishedRun = true;
        printer_->PrintStoredPages();
    } catch (const ERpLayoutError &e) {
        PrintFailure = e.what();
    } catch (const EPrinter &e) {
        PrintFailure = e.what();
    }
}

void TCustomBandRep::Preview()
{
    PumpMessages();
    if (!idle_)
        return;
    auto printer = MakePrinter(TRpDestination::Memory);
    InstallPreviewHooks(*printer);
    printer->Title = ReportTitle;
    if (OnPreview)
        printer->OnPreview = OnPreview;
    printer->AfterPreviewHook = [this] {
        if (AfterPreview)
            AfterPreview(*this);
    };
    printer_ = std::move(printer);
    printer_->SetPrinterSettings(printerSettings_, page_);
    printer_->StartPreview();
    try {
        CreateReport();
    } catch (const ERpLayoutError &e) {
        // Without its printer the preview closes: no half report is left
        // on screen to be printed.
        printer_.reset();
        Prompter().error(e.what());
        return;
    }
    if (!printer_)
        return;
    printer_->FinishedRun = true;
    if (cancelled_) {
        printer_.reset();
        return;
    }
    // The preview is modeless; the report waits for it to close.
    while (printer_ && printer_->PreviewShowing() && QCoreApplication::instance() &&
           !QCoreApplication::closingDown())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<TRpPrinter> TCustomBandRep::MakePrinter(TRpDestination destination)
{
    auto printer = std::make_unique<TRpPrinter>(this);
    printer->Destination = destination;
    printer->Settings().OnGetPrinterSettings = OnGetPrinterSettings;
    printer->Settings().OnApplyPrinterSettings = OnApplyPrinterSettings;
    return printer;
}

void TCustomBandRep::Cancel()
{
    if (idle_)
        return;
    cancelled_ = true;
    if (printer_)
        printer_->Cancel();
}

void TCustomBandRep::InstallPreviewHooks(TRpPrinter &printer)
{
    printer.PrintFromPreviewHook = [this](TRpPrinter &p) {
        if (RunPrintDialog(p))
            p.PrintStoredPages();
    };
    printer.PrinterSetupHook = [this](TRpPrinter &p) { RunPrintDialog(p, true); };
}

bool TCustomBandRep::RunPrintDialog(TRpPrinter &printer, bool setup)
{
    TRpPrintDialog dialog;
    if (!printer.ExecutePrintDialog(dialog, setup)) {
        Tag = 1;
        return false;
    }
    Tag = 0;
    // The choices hold for the pages of this preview only: the report's own
    // settings and page stay, so the next run (the same report serves every
    // build) starts from them instead of printing one chosen page.
    printer.TakePrintDialog(dialog);
    return true;
}

bool TCustomBandRep::event(QEvent *event)
{
    switch (int(event->type())) {
    case RpMsgPreviewClosed: {
        auto *message = static_cast<TRpPrinterMessageEvent *>(event);
        if (message->Printer != printer_.get())
            return true;
        if (!idle_) {
            Cancel();
        } else {
            printer_->SetPreviewShowing(false);
            printer_.reset();
        }
        return true;
    }
    case RpMsgPrint:
        Print();
        if (!PrintFailure.empty())
            Prompter().error(PrintFailure);
        return true;
    default: return QObject::event(event);
    }
}

// ----- one run -----

void TCustomBandRep::CollectDataSets()
{
    dataSets_ = FormDataSets;
    controller_->AddDataSet(dataSets_);
    for (const auto &band : allBands_)
        if (auto *controllerBand = dynamic_cast<TRpControllerBand *>(band.get()))
            controllerBand->Controller().AddDataSet(dataSets_);
}

void TCustomBandRep::PrepareRun()
{
    functions_.DataSets() = dataSets_;
    RpGlobalEnvironment().Prepare();
    functions_.Prepare();
    functions_.SetStringConstant(RpReportTitleEntry, ReportTitle);
    controller_->Prepare();
    ForEachPrintable([](TRpPrintable &control) { control.Prepare(); });
}

void TCustomBandRep::UnprepareRun()
{
    ForEachPrintable([](TRpPrintable &control) { control.Unprepare(); });
    controller_->Unprepare();
    functions_.Unprepare();
    RpGlobalEnvironment().Unprepare();
}

void TCustomBandRep::FinishDocument()
{
    // A run the printer's progress window cancelled is cancelled too: a
    // cancelled print must not print what it had so far.
    if (cancelled_ || printer_->Cancelled())
        printer_->AbortDocument();
    else if (renderPages_)
        printer_->EndDocument();
    else
        printer_->AbortDocument();
}

void TCustomBandRep::CreateReport()
{
    if (!idle_ || !printer_)
        return;
    const double width = page_.NativeValue(TRpPage::iWidth), length = page_.NativeValue(TRpPage::iLength);
    if (width - page_.NativeValue(TRpPage::iLeftMargin) - page_.NativeValue(TRpPage::iRightMargin) < 0) {
        page_.SetNativeValue(TRpPage::iLeftMargin, 0);
        page_.SetNativeValue(TRpPage::iRightMargin, 0);
    }
    if (length - page_.NativeValue(TRpPage::iTopMargin) - page_.NativeValue(TRpPage::iBottomMargin) < 0) {
        page_.SetNativeValue(TRpPage::iTopMargin, 0);
        page_.SetNativeValue(TRpPage::iBottomMargin, 0);
    }
    idle_ = false;
    cancelled_ = lastPage_ = skipNextForcedPage_ = columnFlag_ = overflow_ = startingColumn_ = false;
    freshTop_ = -1;
    struct Idle {
        TCustomBandRep &report;
        ~Idle()
        {
            report.dataSets_.clear();
            report.backImage_ = nullptr;
            report.idle_ = true;
        }
    } idle{*this};
    CollectDataSets();
    backImage_ = nullptr;
    for (const auto &control : Controls())
        if (auto *image = dynamic_cast<TRpImage *>(control.get()); image && image->Name() == BackImageControl)
            backImage_ = image;

    bool printReport = true;
    if (BeforePrint)
        BeforePrint(*this, printReport);
    if (!printReport)
        return;

    const TRpUnit savedUnits = units_;
    SetUnits(TRpUnit::Native);
    bool prepared = false;
    try {
        printer_->SetPrinterSettings(printerSettings_, page_);
        printer_->Title = ReportTitle;
        printer_->PageList().SetCompression(Options.Contains(TRpReportOption::Compression));
        printer_->BeginDocument();
        currentY_ = -1;
        pageNumber_ = 0;
        columnNumber_ = page_.Columns();
        columnTop_ = 0;
        pageFooterSpace_ = 0;
        for (const auto &band : allBands_) {
            if (band->BandType() != rbPageFooter || !band->Enabled)
                continue;
            for (const TRpCustomBand *b = band.get(); b; b = b->ChildBand())
                pageFooterSpace_ += b->Size().NativeValue(TRpBandSize::iHeight);
        }
        currentX_ = Round(page_.NativeValue(TRpPage::iLeftMargin));
        controller_->BuildLists();
        PrepareRun();
        prepared = true;
        RunController();
        currentX_ = Round(page_.NativeValue(TRpPage::iLeftMargin));
        lastPage_ = true;
        if (!cancelled_)
            EndPage();
        SetUnits(savedUnits);
        UnprepareRun();
        FinishDocument();
    } catch (...) {
        SetUnits(savedUnits);
        if (prepared)
            UnprepareRun();
        // A run that failed half-way prints nothing.
        printer_->Cancel();
        printer_->AbortDocument();
        throw;
    }
}

int TCustomBandRep::PaperLength() const
{
    return printer_ ? printer_->PageLength() : Round(page_.NativeValue(TRpPage::iLength));
}

int TCustomBandRep::AvailableSpace() const
{
    if (idle_ || currentY_ == -1)
        return 0;
    return Round(PaperLength() - page_.NativeValue(TRpPage::iBottomMargin) - pageFooterSpace_ - currentY_);
}

void TCustomBandRep::PrintBand(TRpCustomBand *band)
{
    if (!band)
        return;
    if (band->AlignToBottom) {
        if (band->BandType() == rbSummary && !Options.Contains(TRpReportOption::LastPageFooter))
            pageFooterSpace_ = 0;
        const double height = band->Size().NativeValue(TRpBandSize::iHeight);
        const int below = Round(page_.NativeValue(TRpPage::iBottomMargin) + pageFooterSpace_);
        if (Round(height + page_.NativeValue(TRpPage::iBottomMargin) + pageFooterSpace_) <= PaperLength() - currentY_)
            currentY_ = PaperLength() - Round(height) - below;
    }
    band->Print();
}

template <class Step>
void TCustomBandRep::StartColumn(Step step)
{
    const bool outermost = !startingColumn_;
    startingColumn_ = true;
    struct Reset {
        bool &flag;
        bool outermost;
        ~Reset()
        {
            if (outermost)
                flag = false;
        }
    } reset{startingColumn_, outermost};
    step();
    if (outermost)
        freshTop_ = currentY_;
}

void TCustomBandRep::NewColumn()
{
    StartColumn([this] { DoNewColumn(); });
}

void TCustomBandRep::NewPage()
{
    StartColumn([this] { DoNewPage(); });
}

void TCustomBandRep::DoNewColumn()
{
    if (columnNumber_ >= page_.Columns()) {
        columnNumber_ = 1;
        currentX_ = Round(page_.NativeValue(TRpPage::iLeftMargin));
        DoNewPage();
    } else {
        currentX_ += int(ColumnWidth()) + Round(page_.NativeValue(TRpPage::iColumnSpace));
        currentY_ = columnTop_;
        ++columnNumber_;
    }
    functions_.SetIntegerConstant(RpColumnNumberEntry, columnNumber_);
    if (columnNumber_ != 1 || pageNumber_ != 1) {
        PrintBand(BandOfType(rbColumnHeader));
        controller_->ReprintGroupHeaders();
    }
}

void TCustomBandRep::DoNewPage()
{
    EndPage();
    ++pageNumber_;
    functions_.SetIntegerConstant(RpPageNumberEntry, pageNumber_);
    if (renderPages_ || pageNumber_ == 1)
        printer_->NewPage();
    currentY_ = Round(page_.NativeValue(TRpPage::iTopMargin));
    if (OnStartPage)
        OnStartPage(*this);
    if (TMetafileCanvas *canvas = printer_->Canvas(); backImage_ && canvas && renderPages_) {
        const TRpPrintableSize &size = backImage_->Size();
        const int left = Round(size.NativeValue(TRpPrintableSize::iLeft));
        const int top = Round(size.NativeValue(TRpPrintableSize::iTop));
        canvas->StretchDraw({left, top, left + Round(size.NativeValue(TRpPrintableSize::iWidth)),
                             top + Round(size.NativeValue(TRpPrintableSize::iHeight))},
                            backImage_->Picture);
    }
    if (pageNumber_ > 1 || Options.Contains(TRpReportOption::FirstPageHeader))
        PrintBand(BandOfType(rbPageHeader));
    columnTop_ = currentY_;
    // The title prints in the first column only; the others start below it.
    if (pageNumber_ == 1)
        if (const TRpCustomBand *title = BandOfType(rbTitle))
            columnTop_ += Round(title->Size().NativeValue(TRpBandSize::iHeight));
}

void TCustomBandRep::EndPage()
{
    if (pageNumber_ == 0)
        return;
    currentY_ = Round(page_.NativeValue(TRpPage::iLength) - page_.NativeValue(TRpPage::iBottomMargin) -
                      pageFooterSpace_);
    currentX_ = Round(page_.NativeValue(TRpPage::iLeftMargin));
    if (!lastPage_ || Options.Contains(TRpReportOption::LastPageFooter))
        PrintBand(BandOfType(rbPageFooter));
    for (const auto &control : Controls())
        if (control.get() != backImage_ && control->IsPrintable())
            control->Print(0, 0);
    if (TMetafileCanvas *canvas = printer_->Canvas(); canvas && renderPages_ && Frame.Any()) {
        const TRpRect margins{Round(page_.NativeValue(TRpPage::iLeftMargin)),
                              Round(page_.NativeValue(TRpPage::iTopMargin)),
                              Round(page_.NativeValue(TRpPage::iWidth) - page_.NativeValue(TRpPage::iRightMargin)),
                              Round(page_.NativeValue(TRpPage::iLength) - page_.NativeValue(TRpPage::iBottomMargin))};
        Frame.Draw(*canvas, margins, printer_->XFactor(), printer_->YFactor());
    }
    if (OnEndPage)
        OnEndPage(*this);
}

void TCustomBandRep::BandNewPage()
{
    if (idle_)
        return;
    if (skipNextForcedPage_) {
        skipNextForcedPage_ = false;
        return;
    }
    do
        NewColumn();
    while (columnNumber_ != 1);
}

void TCustomBandRep::BandNewColumn()
{
    if (idle_)
        return;
    if (!columnFlag_ && columnNumber_ < 2) {
        columnFlag_ = true;
        return;
    }
    NewColumn();
}

// ===== TBandRep =====

TBandRep::TBandRep(const std::string &name) : TCustomBandRep(name)
{
    auto controller = std::make_unique<TRpController>(*this);
    controller->SetReport(this);
    ReplaceController(std::move(controller));
}

void TBandRep::RunController()
{
    TRpController &c = controller();
    c.DetailBand = BandOfType(rbDetail);
    c.HeaderBand = BandOfType(rbTitle);
    c.FooterBand = BandOfType(rbSummary);
    c.OnNeedData = OnNeedData;
    c.Execute();
}
