#pragma once
// What a print job needs beyond QPrinter: the pages the print dialog chose,
// printed by us in the chosen order, and the spooler's own word on whether it
// took the job (QPainter::end() reports success even when the spooler refused).
#include <string>
#include <utility>
#include <vector>

class QPrintDialog;
class QPrinter;
class QTextDocument;

// Begins the message of a print that failed; the reason follows.
inline constexpr const char *SReportNotPrinted = "The report was not printed. ";
// Said only when the spooler answers and lists no printer.
inline constexpr const char *SNoPrinterInstalled =
    "No printer is installed. Have a printer set up on this computer, then print again.";

// The pages chosen in a print dialog.
struct TPrintPages {
    enum TPageSet { AllPages, OddPages, EvenPages };
    // 1-based inclusive ranges in the order given; empty: every page.
    std::vector<std::pair<int, int>> Ranges;
    // Counted along the pages the ranges give, as a spooler counts the pages
    // it is sent: "odd" of 2-5 is 2 and 4.
    TPageSet PageSet = AllPages;
    bool Reverse = false;

    // The pages to print, in printing order, of a document of pageCount pages.
    std::vector<int> Pages(int pageCount) const;
    bool Everything() const { return Ranges.empty() && PageSet == AllPages && !Reverse; }
};

// The pages the print dialog left in printer (its page ranges, page set and
// page order).
TPrintPages ChosenPages(const QPrinter &printer);
// Takes the page choice away from the spooler: the caller prints exactly the
// chosen pages, so the spooler must not pick among them again.
void ClearSpoolerPageChoice(QPrinter &printer);

// Why no printer is offered: the spooler is not running, or it has none.
std::string NoPrinterReason();
// Keeps printer on a printer the spooler lists: the default one, else the
// first listed where none is the default. False when none is listed.
bool UseListedPrinter(QPrinter &printer);

// Empty when the spooler will take a job for the printer, else why not.
// Printing to a file always can.
std::string PrinterNotReadyReason(const QPrinter &printer);
// After QPainter::end() on printer: empty when the spooler took the job, else
// its reason.
std::string JobNotTakenReason(const QPrinter &printer);

// The pages the document takes on printer's paper.
int TextDocumentPageCount(const QTextDocument &document, const QPrinter &printer);
// Lets the dialog's page box take page numbers and lists ("2-3", "1,3") of
// a document of pageCount pages; without a range offered it refuses every
// entry. All pages stay chosen until the operator picks others.
void OfferPages(QPrintDialog &dialog, int pageCount);

// Prints the pages the print dialog chose (or `pages`) of the document on
// printer in the chosen order. False with the reason when the job could not
// be started, finished or handed over.
bool PrintTextDocument(const QTextDocument &document, QPrinter &printer, std::string &failure);
bool PrintTextDocument(const QTextDocument &document, QPrinter &printer, const TPrintPages &pages,
                       std::string &failure);
