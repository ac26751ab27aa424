#include <QPageRanges>
#include <QPrintEngine>
#include <QPrinter>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "PrintJob.h"
#include "TestSpooler.h"

#include <cups/cups.h>

namespace {

struct PagesCase {
    std::vector<std::pair<int, int>> ranges;
    TPrintPages::TPageSet set;
    bool reverse;
    int count;
    std::vector<int> pages;
};

void PrintTo(const PagesCase &c, std::ostream *os) { *os << c.pages.size() << " of " << c.count << " pages"; }

class PrintPagesTest : public testing::TestWithParam<PagesCase> {};

TEST_P(PrintPagesTest, PagesInPrintingOrder)
{
    const PagesCase &c = GetParam();
    TPrintPages chosen{c.ranges, c.set, c.reverse};
    EXPECT_EQ(chosen.Pages(c.count), c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PrintPagesTest,
    testing::Values(PagesCase{{}, TPrintPages::AllPages, false, 3, {1, 2, 3}},
                    PagesCase{{{1, 1}, {3, 3}}, TPrintPages::AllPages, false, 5, {1, 3}},
                    PagesCase{{{1, 1}, {5, 6}}, TPrintPages::AllPages, false, 13, {1, 5, 6}},
                    PagesCase{{}, TPrintPages::OddPages, false, 13, {1, 3, 5, 7, 9, 11, 13}},
                    PagesCase{{}, TPrintPages::EvenPages, true, 5, {4, 2}},
                    PagesCase{{}, TPrintPages::AllPages, true, 3, {3, 2, 1}},
                    // Counted along the chosen pages, as the spooler counts what it is sent.
                    PagesCase{{{2, 5}}, TPrintPages::OddPages, false, 9, {2, 4}},
                    // Pages the document does not have are not printed.
                    PagesCase{{{2, 9}}, TPrintPages::AllPages, false, 3, {2, 3}},
                    PagesCase{{{7, 9}}, TPrintPages::AllPages, false, 3, {}}),
    [](const testing::TestParamInfo<PagesCase> &info) { return "Case" + std::to_string(info.index); });

// The print dialog leaves ranges and order in the printer and the page set
// among the spooler's options.
void ChooseInDialog(QPrinter &printer, const QString &ranges, const QString &set, bool reverse)
{
    printer.setPrintRange(QPrinter::PageRange);
    printer.setPageRanges(QPageRanges::fromString(ranges));
    printer.setPageOrder(reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
    printer.printEngine()->setProperty(QPrintEngine::PrintEnginePropertyKey(0xfe00),
                                       QStringList{"number-up", "1", "page-set", set});
}

// Three pages whose text says their number.
void ThreePages(QTextDocument &document)
{
    document.setHtml("<p>PAGE-ONE</p><p style='page-break-before:always'>PAGE-TWO</p>"
                     "<p style='page-break-before:always'>PAGE-THREE</p>");
}

class SpooledPrint : public testing::Test {
protected:
    void SetUp() override
    {
        if (!spooler.SkipReason().empty())
            GTEST_SKIP() << spooler.SkipReason();
        spooler.AddQueue("letterduplex", "Letter", true);
        printer.setPrinterName("letterduplex");
    }

    std::vector<std::string> Printed(const QTextDocument &document)
    {
        std::string failure;
        EXPECT_TRUE(PrintTextDocument(document, printer, failure)) << failure;
        std::vector<std::string> words;
        for (const std::string &page : spooler.JobPages(spooler.LastJob("letterduplex"))) {
            const size_t at = page.find("PAGE-");
            words.push_back(at == std::string::npos ? "" : page.substr(at + 5, page.find_first_of(" \n", at) - at - 5));
        }
        return words;
    }

    TTestSpooler spooler;
    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(SpooledPrint, ChoiceIsReadFromWhatTheDialogLeftAndTakenFromTheSpooler)
{
    ChooseInDialog(printer, "1,5-6", "odd", true);
    const TPrintPages chosen = ChosenPages(printer);
    EXPECT_EQ(chosen.Ranges, (std::vector<std::pair<int, int>>{{1, 1}, {5, 6}}));
    EXPECT_EQ(chosen.PageSet, TPrintPages::OddPages);
    EXPECT_TRUE(chosen.Reverse);

    ClearSpoolerPageChoice(printer);
    EXPECT_EQ(printer.printEngine()->property(QPrintEngine::PrintEnginePropertyKey(0xfe00)).toStringList(),
              (QStringList{"number-up", "1"}));
    EXPECT_TRUE(ChosenPages(printer).Everything());
}

TEST_F(SpooledPrint, ExactlyThePagesAndOrderChosen)
{
    QTextDocument document;
    ThreePages(document);
    EXPECT_EQ(Printed(document), (std::vector<std::string>{"ONE", "TWO", "THREE"}));

    ChooseInDialog(printer, "1,3", "", false);
    EXPECT_EQ(Printed(document), (std::vector<std::string>{"ONE", "THREE"}));

    ChooseInDialog(printer, "1-3", "odd", true);
    EXPECT_EQ(Printed(document), (std::vector<std::string>{"THREE", "ONE"}));
    // The spooler was given no page choice of its own to apply again.
    const auto job = spooler.JobAttributes(spooler.LastJob("letterduplex"));
    EXPECT_EQ(job.count("page-set"), 0u);
    EXPECT_EQ(job.count("page-ranges"), 0u);
}

TEST_F(SpooledPrint, ARefusedQueueAndAStoppedSpoolerAreSaid)
{
    QTextDocument document;
    ThreePages(document);
    std::string failure;
    spooler.Reject("letterduplex");
    EXPECT_FALSE(PrintTextDocument(document, printer, failure));
    EXPECT_EQ(failure, "The printer \"letterduplex\" is not accepting jobs. Have the administrator let it accept jobs "
                       "again, or choose another printer.");

    spooler.Stop();
    EXPECT_FALSE(PrintTextDocument(document, printer, failure));
    EXPECT_EQ(failure, std::string("The print spooler (") + cupsServer() +
                           ") is not running or cannot be reached; start the print service or ask the administrator to.");
    // Without its spooler no printer is listed, which is not the same as none installed.
    EXPECT_EQ(NoPrinterReason(), failure);
    QPrinter unnamed;
    unnamed.setPrinterName("");
    EXPECT_FALSE(UseListedPrinter(unnamed));
    EXPECT_EQ(PrinterNotReadyReason(unnamed), failure);
}

// A spooler whose queues have no default: the first one listed is used,
// and none at all is said as such.
TEST(ListedPrinter, TheDefaultElseTheFirstListedElseNoPrinterInstalled)
{
    TTestSpooler spooler;
    if (!spooler.SkipReason().empty())
        GTEST_SKIP() << spooler.SkipReason();
    QPrinter printer;
    printer.setPrinterName("");
    EXPECT_FALSE(UseListedPrinter(printer));
    EXPECT_EQ(NoPrinterReason(), "No printer is installed. Have a printer set up on this computer, then print again.");
    EXPECT_EQ(PrinterNotReadyReason(printer), NoPrinterReason());
    spooler.AddQueue("second", "A4", false);
    spooler.AddQueue("first", "A4", false);
    ASSERT_TRUE(UseListedPrinter(printer));
    EXPECT_FALSE(printer.printerName().isEmpty());
    const QString chosen = printer.printerName();
    EXPECT_TRUE(UseListedPrinter(printer));
    EXPECT_EQ(printer.printerName(), chosen);
    EXPECT_EQ(PrinterNotReadyReason(printer), "");
}

} // namespace
