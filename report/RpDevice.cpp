#include "RpDevice.h"

#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

#include "PrintJob.h"

namespace {

std::string pdfPrinterFile;
int platformGeneration = 0;

// The platform's bin codes by QPrinter's paper sources.
struct SourceCode {
    QPrinter::PaperSource source;
    int code;
};
constexpr SourceCode SourceCodes[] = {
    {QPrinter::OnlyOne, 1},      {QPrinter::Lower, 2},         {QPrinter::Middle, 3},
    {QPrinter::Manual, 4},       {QPrinter::Envelope, 5},      {QPrinter::EnvelopeManual, 6},
    {QPrinter::Auto, 7},         {QPrinter::Tractor, 8},       {QPrinter::SmallFormat, 9},
    {QPrinter::LargeFormat, 10}, {QPrinter::LargeCapacity, 11}, {QPrinter::Cassette, 14},
    {QPrinter::FormSource, 15},
};

int BinCode(QPrinter::PaperSource source)
{
    for (const SourceCode &s : SourceCodes)
        if (s.source == source)
            return s.code;
    return DMBIN_AUTO;
}

bool SourceOfCode(int code, QPrinter::PaperSource &source)
{
    for (const SourceCode &s : SourceCodes)
        if (s.code == code) {
            source = s.source;
            return true;
        }
    return false;
}

} // namespace

int RpBinCodeOfPaperSource(int source) { return BinCode(QPrinter::PaperSource(source)); }

int RpPaperSourceOfBinCode(int code)
{
    QPrinter::PaperSource source;
    return SourceOfCode(code, source) ? int(source) : -1;
}

TPrinter::TPrinter() { SelectDevice(); }

TPrinter::~TPrinter()
{
    if (printing_)
        painter_.end();
}

std::vector<std::string> TPrinter::Printers()
{
    if (!pdfPrinterFile.empty())
        return {"PDF"};
    std::vector<std::string> names;
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}

void TPrinter::SetPdfPrinter(const std::string &fileName)
{
    pdfPrinterFile = fileName;
    ++platformGeneration;
}

void TPrinter::SetPrinterIndex(int index)
{
    if (printing_ || index == index_)
        return;
    index_ = index;
    SelectDevice();
}

void TPrinter::Refresh()
{
    if (!printing_ && generation_ != platformGeneration)
        SelectDevice();
}

void TPrinter::SetOutputFile(const std::string &fileName)
{
    if (printing_ || fileName == outputFile_)
        return;
    outputFile_ = fileName;
    SelectDevice();
}

void TPrinter::SelectDevice()
{
    generation_ = platformGeneration;
    const std::string &pdfFile = outputFile_.empty() ? pdfPrinterFile : outputFile_;
    pdf_ = !pdfFile.empty();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (pdf_) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(QString::fromStdString(pdfFile));
    } else {
        const std::vector<std::string> names = Printers();
        std::string name = QPrinterInfo::defaultPrinterName().toStdString();
        if (index_ >= 0 && index_ < int(names.size()))
            name = names[size_t(index_)];
        else if (name.empty() && !names.empty())
            name = names.front();
        if (!name.empty())
            printer_->setPrinterName(QString::fromStdString(name));
    }
    // Drawing starts at the printable area, as on the platform's printers.
    printer_->setFullPage(false);
    printer_->setPageMargins(printer_->pageLayout().minimumMargins());
}

bool TPrinter::Valid() const { return pdf_ || (printer_->isValid() && !printer_->printerName().isEmpty()); }

std::string TPrinter::DeviceName() const { return pdf_ ? "PDF" : printer_->printerName().toStdString(); }

std::string TPrinter::DriverName() const { return pdf_ ? "PDF" : std::string(); }

std::string TPrinter::Port() const { return printer_->outputFileName().toStdString(); }

bool TPrinter::GetDevMode(TDevMode &dm) const
{
    if (!Valid())
        return false;
    dm = TDevMode();
    dm.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE |
                DM_PRINTQUALITY | DM_COLOR | DM_COLLATE;
    // The PDF printer prints one side only.
    if (!pdf_ && QPrinterInfo(*printer_).supportedDuplexModes().size() > 1)
        dm.Fields |= DM_DUPLEX;
    const QPageLayout layout = printer_->pageLayout();
    dm.Orientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const QPageSize size = layout.pageSize();
    dm.PaperSize = size.windowsId() > 0 ? size.windowsId() : DMPAPER_USER;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    dm.PaperWidth = int(std::lround(mm.width() * 10));
    dm.PaperLength = int(std::lround(mm.height() * 10));
    dm.Copies = printer_->copyCount();
    dm.DefaultSource = BinCode(printer_->paperSource());
    dm.Color = printer_->colorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    switch (printer_->duplex()) {
    case QPrinter::DuplexLongSide: dm.Duplex = DMDUP_VERTICAL; break;
    case QPrinter::DuplexShortSide: dm.Duplex = DMDUP_HORIZONTAL; break;
    default: dm.Duplex = DMDUP_SIMPLEX;
    }
    dm.Collate = printer_->collateCopies() ? 1 : 0;
    return true;
}

void TPrinter::SetDevMode(const TDevMode &dm)
{
    if (printing_)
        return;
    printer_->setPageOrientation(dm.Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QPageSize::PageSizeId id = dm.PaperSize > 0 ? QPageSize::id(dm.PaperSize) : QPageSize::Custom;
    if (dm.PaperSize != DMPAPER_USER && id != QPageSize::Custom)
        printer_->setPageSize(QPageSize(id));
    else if (dm.PaperWidth > 0 && dm.PaperLength > 0)
        printer_->setPageSize(QPageSize(QSizeF(dm.PaperWidth / 10.0, dm.PaperLength / 10.0), QPageSize::Millimeter));
    printer_->setPageMargins(printer_->pageLayout().minimumMargins());
    printer_->setCopyCount(std::max(dm.Copies, 1));
    QPrinter::PaperSource source;
    if (SourceOfCode(dm.DefaultSource, source))
        printer_->setPaperSource(source);
    printer_->setDuplex(dm.Duplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                        : dm.Duplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                        : QPrinter::DuplexNone);
    printer_->setCollateCopies(dm.Collate != 0);
    printer_->setColorMode(dm.Color == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
}

std::vector<int> TPrinter::SupportedPaperCodes() const
{
    std::vector<int> codes;
    if (pdf_) {
        for (int code = 1; code <= 68; ++code)
            if (QPageSize::id(code) != QPageSize::Custom)
                codes.push_back(code);
        codes.push_back(DMPAPER_USER);
        return codes;
    }
    const QPrinterInfo info(*printer_);
    for (const QPageSize &size : info.supportedPageSizes())
        if (size.windowsId() > 0)
            codes.push_back(size.windowsId());
    if (info.supportsCustomPageSizes())
        codes.push_back(DMPAPER_USER);
    return codes;
}

int TPrinter::XResolution() const { return printer_->resolution(); }

int TPrinter::YResolution() const { return printer_->resolution(); }

int TPrinter::PhysicalWidth() const { return printer_->pageLayout().fullRectPixels(printer_->resolution()).width(); }

int TPrinter::PhysicalHeight() const { return printer_->pageLayout().fullRectPixels(printer_->resolution()).height(); }

int TPrinter::PhysicalOffsetX() const { return printer_->pageLayout().marginsPixels(printer_->resolution()).left(); }

int TPrinter::PhysicalOffsetY() const { return printer_->pageLayout().marginsPixels(printer_->resolution()).top(); }

void TPrinter::BeginDoc()
{
    if (printing_)
        throw EPrinter("Printing in progress");
    aborted_ = false;
    jobFailure_.clear();
    printer_->setDocName(QString::fromStdString(Title));
    // Why the printer cannot print, where the spooler can tell (a spooler
    // stopped while the print dialog was open leaves the printer invalid).
    if (const std::string why = PrinterNotReadyReason(*printer_); !why.empty())
        throw EPrinter(SReportNotPrinted + why);
    if (!Valid())
        throw EPrinter("Printer selected is not valid");
    if (!painter_.begin(printer_.get()))
        throw EPrinter("Printer selected is not valid");
    printing_ = true;
    pageNumber_ = 1;
}

void TPrinter::NewPage()
{
    if (!printing_)
        return;
    printer_->newPage();
    ++pageNumber_;
}

void TPrinter::EndDoc()
{
    if (!printing_)
        return;
    const bool ended = painter_.end();
    printing_ = false;
    jobFailure_ = ended ? JobNotTakenReason(*printer_) : "The printer could not finish the job.";
}

void TPrinter::Abort()
{
    if (!printing_)
        return;
    printer_->abort();
    painter_.end();
    printing_ = false;
    aborted_ = true;
    if (pdf_)
        QFile::remove(printer_->outputFileName());
}

TPrinter &Printer()
{
    // Lives for the whole process; its device follows the platform's list.
    static TPrinter *printer = new TPrinter;
    printer->Refresh();
    return *printer;
}
