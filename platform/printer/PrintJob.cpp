#include "PrintJob.h"

#include <QPrintDialog>
#include <QAbstractTextDocumentLayout>
#include <QPageRanges>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <algorithm>
#include <cups/cups.h>
#include <memory>

namespace {

// Where Qt's print dialog keeps the options it hands to the spooler as they
// are (a list of name, value, name, value ...): Qt's own key for them.
constexpr auto SpoolerOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
// The spooler options that choose pages; we choose them ourselves.
const char *const PageOptions[] = {"page-ranges", "page-set", "outputorder"};

QStringList SpoolerOptions(const QPrinter &printer)
{
    return printer.printEngine()->property(SpoolerOptionsKey).toStringList();
}

QString SpoolerOption(const QStringList &options, const char *name)
{
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (options[i] == QLatin1String(name))
            return options[i + 1];
    return {};
}

// "1-3,5" as ranges; an unreadable part is left out.
std::vector<std::pair<int, int>> RangesOfText(const QString &text)
{
    std::vector<std::pair<int, int>> ranges;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split('-');
        bool okFrom = false, okTo = false;
        const int from = ends.value(0).trimmed().toInt(&okFrom);
        const int to = ends.size() > 1 ? ends.value(1).trimmed().toInt(&okTo) : from;
        if (okFrom && (ends.size() == 1 || okTo) && ends.size() <= 2 && from >= 1 && to >= from)
            ranges.emplace_back(from, to);
    }
    return ranges;
}

// Only a job for a named printer goes through the spooler.
bool Spooled(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty() &&
           !printer.printerName().isEmpty();
}

bool SpoolerAnswers()
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

std::string SpoolerDown()
{
    return std::string("The print spooler (") + cupsServer() +
           ") is not running or cannot be reached; start the print service or ask the administrator to.";
}

// The document laid out at the printer's resolution, one page per paint rectangle.
std::unique_ptr<QTextDocument> LaidOut(const QTextDocument &document, const QPrinter &printer)
{
    std::unique_ptr<QTextDocument> doc(document.clone());
    doc->documentLayout()->setPaintDevice(const_cast<QPrinter *>(&printer));
    doc->setPageSize(printer.pageLayout().paintRectPixels(printer.resolution()).size());
    return doc;
}

} // namespace

std::vector<int> TPrintPages::Pages(int pageCount) const
{
    std::vector<int> chosen;
    if (Ranges.empty()) {
        for (int page = 1; page <= pageCount; ++page)
            chosen.push_back(page);
    } else {
        for (const auto &[from, to] : Ranges)
            for (int page = std::max(from, 1); page <= std::min(to, pageCount); ++page)
                chosen.push_back(page);
    }
    if (PageSet != AllPages) {
        std::vector<int> kept;
        for (size_t i = 0; i < chosen.size(); ++i)
            if ((i % 2 == 0) == (PageSet == OddPages))
                kept.push_back(chosen[i]);
        chosen = std::move(kept);
    }
    if (Reverse)
        std::reverse(chosen.begin(), chosen.end());
    return chosen;
}

TPrintPages ChosenPages(const QPrinter &printer)
{
    TPrintPages pages;
    const QStringList options = SpoolerOptions(printer);
    if (printer.printRange() == QPrinter::PageRange) {
        for (const QPageRanges::Range &range : printer.pageRanges().toRangeList())
            pages.Ranges.emplace_back(range.from, range.to);
        if (pages.Ranges.empty() && printer.fromPage() > 0)
            pages.Ranges.emplace_back(printer.fromPage(), std::max(printer.fromPage(), printer.toPage()));
    }
    // The dialog hands a range to the spooler itself when the caller did not
    // offer page numbers.
    if (pages.Ranges.empty())
        pages.Ranges = RangesOfText(SpoolerOption(options, "page-ranges"));
    const QString set = SpoolerOption(options, "page-set");
    pages.PageSet = set == "odd" ? TPrintPages::OddPages : set == "even" ? TPrintPages::EvenPages : TPrintPages::AllPages;
    pages.Reverse = printer.pageOrder() == QPrinter::LastPageFirst || SpoolerOption(options, "outputorder") == "reverse";
    return pages;
}

void ClearSpoolerPageChoice(QPrinter &printer)
{
    const QStringList options = SpoolerOptions(printer);
    QStringList kept;
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (std::none_of(std::begin(PageOptions), std::end(PageOptions),
                         [&](const char *name) { return options[i] == QLatin1String(name); }))
            kept << options[i] << options[i + 1];
    if (kept != options)
        printer.printEngine()->setProperty(SpoolerOptionsKey, kept);
    printer.setPageOrder(QPrinter::FirstPageFirst);
    printer.setPrintRange(QPrinter::AllPages);
}

std::string NoPrinterReason()
{
    return SpoolerAnswers() ? SNoPrinterInstalled : SpoolerDown();
}

bool UseListedPrinter(QPrinter &printer)
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (names.isEmpty())
        return false;
    if (!names.contains(printer.printerName())) {
        const QString fallback = QPrinterInfo::defaultPrinterName();
        printer.setPrinterName(names.contains(fallback) ? fallback : names.front());
    }
    return true;
}

std::string PrinterNotReadyReason(const QPrinter &printer)
{
    // Neither a printer nor a file (Qt turns a printer without a name into a PDF writer).
    if (printer.outputFileName().isEmpty() &&
        (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty()))
        return NoPrinterReason();
    if (!Spooled(printer))
        return {};
    const std::string name = printer.printerName().toStdString();
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) {
        // A spooler that is gone also finds no printer: tell the two apart.
        return SpoolerAnswers() ? "The printer \"" + name
                                      + "\" was not found. Choose a printer that is set up, or have the administrator "
                                        "set this one up again."
                                : SpoolerDown();
    }
    const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool refuses = accepting && std::string(accepting) == "false";
    cupsFreeDests(1, dest);
    if (refuses)
        return "The printer \"" + name
               + "\" is not accepting jobs. Have the administrator let it accept jobs again, or choose another "
                 "printer.";
    return {};
}

std::string JobNotTakenReason(const QPrinter &printer)
{
    // The spooler's answer to the job just handed over is the last one on
    // this thread: Qt submits the job through the same library.
    if (!Spooled(printer) || cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return {};
    return std::string("The print spooler did not take the job (") + cupsLastErrorString()
           + "). Print again, or have the administrator check the printer.";
}

int TextDocumentPageCount(const QTextDocument &document, const QPrinter &printer)
{
    return LaidOut(document, printer)->pageCount();
}

void OfferPages(QPrintDialog &dialog, int pageCount)
{
    const int last = std::max(pageCount, 1);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, last);
    dialog.setFromTo(1, last);
}

bool PrintTextDocument(const QTextDocument &document, QPrinter &printer, std::string &failure)
{
    const TPrintPages chosen = ChosenPages(printer);
    return PrintTextDocument(document, printer, chosen, failure);
}

bool PrintTextDocument(const QTextDocument &document, QPrinter &printer, const TPrintPages &chosen,
                       std::string &failure)
{
    failure.clear();
    ClearSpoolerPageChoice(printer);

    const std::unique_ptr<QTextDocument> doc = LaidOut(document, printer);
    const QSizeF page = doc->pageSize();
    const std::vector<int> pages = chosen.Pages(doc->pageCount());
    if (pages.empty()) {
        failure = "None of the chosen pages is in the document.";
        return false;
    }
    if (failure = PrinterNotReadyReason(printer); !failure.empty())
        return false;

    QPainter painter;
    if (!painter.begin(&printer)) {
        failure = "The printer could not start the job.";
        return false;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            painter.end();
            failure = "The printer could not start a new page.";
            return false;
        }
        const QRectF area(0, (pages[i] - 1) * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -area.top());
        doc->drawContents(&painter, area);
        painter.restore();
    }
    if (!painter.end()) {
        failure = "The printer could not finish the job.";
        return false;
    }
    failure = JobNotTakenReason(printer);
    return failure.empty();
}
