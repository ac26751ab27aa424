#include "frmOutputfrm.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "ScriptedPrompter.h"
#include "PrintDialogAnswer.h"
#include "TestSpooler.h"

namespace {

// Prints to a PDF file; the print dialog answers as told.
class TPdfPrinterChoice : public IPrinterChoice {
public:
    TPdfPrinterChoice(const QString &file, bool installed, bool confirm) : installed_(installed), confirm_(confirm)
    {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(file);
    }
    QPrinter *Printer() override { return installed_ ? &printer_ : nullptr; }
    bool Execute(QPrinter &, int, QWidget *) override
    {
        ++dialogs;
        return confirm_;
    }
    int dialogs = 0;

private:
    QPrinter printer_{QPrinter::HighResolution};
    bool installed_, confirm_;
};

QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text, with its title in the HTML head.
QString PdfText(const QString &file)
{
    return Run("pdftotext", {"-htmlmeta", "-layout", file, "-"});
}

int PdfPages(const QString &file)
{
    for (const QString &line : Run("pdfinfo", {file}).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return 0;
}

struct PrintCase {
    const char *name;
    bool installed, ask, confirm, writable;
    bool printed;
    int dialogs;
    // What the operator is told; empty: nothing.
    const char *told;
};

void PrintTo(const PrintCase &c, std::ostream *os) { *os << c.name; }

class PrintReportTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintReportTest, ReturnsWhetherItPrinted)
{
    const PrintCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(c.writable ? "out.pdf" : "missing/out.pdf");
    TPdfPrinterChoice printers(file, c.installed, c.confirm);
    TfrmOutput frm;
    frm.SetPrinterChoice(&printers);
    frm.mmoOutput->setPlainText("Invoice 1200: no payer ID");
    ScriptedPrompter prompter;

    EXPECT_EQ(frm.PrintReport("Claim errors", c.ask), c.printed);
    EXPECT_EQ(printers.dialogs, c.dialogs);
    EXPECT_EQ(QFile::exists(file), c.printed);
    const std::vector<std::string> told = prompter.texts();
    EXPECT_EQ(told.empty() ? std::string() : told.front().substr(0, std::string(c.told).size()), c.told);
}

const PrintCase kPrintCases[] = {
    {"AtOnce", true, false, false, true, true, 0, ""},
    {"DialogConfirmed", true, true, true, true, true, 1, ""},
    {"DialogCancelled", true, true, false, true, false, 1, ""},
    {"OutputNotWritable", true, false, false, false, false, 0, "The report was not printed. The printer could not"},
    // Why there is none is the spooler's to say (below).
    {"NoPrinter", false, true, true, true, false, 0, "The report was not printed. "},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintReportTest, ::testing::ValuesIn(kPrintCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The window printing to report.pdf, the print dialog confirmed.
class TfrmOutputPdf : public ::testing::Test {
protected:
    void SetUp() override { frm.SetPrinterChoice(&printers); }

    QTemporaryDir dir;
    QString file = dir.filePath("report.pdf");
    TPdfPrinterChoice printers{file, true, true};
    TfrmOutput frm;
};

TEST_F(TfrmOutputPdf, PrintMenuPrintsTitleAndEveryLine)
{
    frm.mmoOutput->setPlainText("Invoice 1200: no payer ID\nInvoice 1201: provider NPI missing");

    frm.Print1->trigger();

    EXPECT_EQ(printers.dialogs, 1);
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains("<title>DunmarelMX Report</title>")) << text.toStdString();
    EXPECT_TRUE(text.contains("Invoice 1200: no payer ID"));
    EXPECT_TRUE(text.contains("Invoice 1201: provider NPI missing"));
}

TEST_F(TfrmOutputPdf, LongReportRunsOverSeveralPagesWithoutLosingLines)
{
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QString("Error line %1 of the build").arg(i, 3, 10, QChar('0'));
    frm.mmoOutput->setPlainText(lines.join('\n'));

    ASSERT_TRUE(frm.PrintReport("Long", false));

    EXPECT_GE(PdfPages(file), 2);
    const QString text = PdfText(file);
    for (const QString &line : lines)
        EXPECT_EQ(text.count(line), 1) << line.toStdString();
}

// The print dialog chose pages 2 to 2 of the spooler's queue.
class TSecondPageChoice : public IPrinterChoice {
public:
    QPrinter *Printer() override { return &printer_; }
    bool Execute(QPrinter &printer, int, QWidget *) override
    {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        return true;
    }
    QPrinter printer_{QPrinter::HighResolution};
};

TEST(TfrmOutputSpooled, PrintsThePageRangeChosen)
{
    TTestSpooler spooler;
    if (!spooler.SkipReason().empty())
        GTEST_SKIP() << spooler.SkipReason();
    spooler.AddQueue("errors", "Letter", false);
    TSecondPageChoice printers;
    printers.printer_.setPrinterName("errors");
    TfrmOutput frm;
    frm.SetPrinterChoice(&printers);
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QString("Error line %1").arg(i, 3, 10, QChar('0'));
    frm.mmoOutput->setPlainText(lines.join('\n'));

    ASSERT_TRUE(frm.PrintReport("Claim errors", true));

    const std::vector<std::string> pages = spooler.JobPages(spooler.LastJob("errors"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].find("Error line 001"), std::string::npos);
    EXPECT_NE(pages[0].find("Error line 1"), std::string::npos) << pages[0];
}

// The error lines of a long build, printed through the test's spooler with
// the system's printer and print dialog.
class TfrmOutputPrintDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!spooler.SkipReason().empty())
            GTEST_SKIP() << spooler.SkipReason();
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines << QString("Error line %1").arg(i, 3, 10, QChar('0'));
        frm.mmoOutput->setPlainText(lines.join('\n'));
    }

    // The first error line of each page of the queue's last job.
    std::vector<std::string> PrintedPages()
    {
        std::vector<std::string> firsts;
        for (const std::string &page : spooler.JobPages(spooler.LastJob("errors"))) {
            const size_t at = page.find("Error line ");
            firsts.push_back(at == std::string::npos ? "" : page.substr(at, 14));
        }
        return firsts;
    }

    TTestSpooler spooler;
    ScriptedPrompter prompter;
    TfrmOutput frm;
};

TEST_F(TfrmOutputPrintDialog, ThePagesBoxTakesPageListsAndPrintsThosePages)
{
    spooler.AddQueue("errors", "Letter", false);
    ExpectPageEntriesPrintTheirPages([this] { EXPECT_TRUE(frm.PrintReport("Claim errors", true)); },
                                     [this] { return PrintedPages(); });
    EXPECT_TRUE(prompter.texts().empty());
}

TEST_F(TfrmOutputPrintDialog, ASpoolerStoppedWhileTheDialogIsOpenIsNamed)
{
    spooler.AddQueue("errors", "Letter", false);
    TPrintDialogAnswer stopping("", [this] { spooler.Stop(); });
    EXPECT_FALSE(frm.PrintReport("Claim errors", true));
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(prompter.texts()[0].rfind("The report was not printed. The print spooler (", 0), 0u) << prompter.texts()[0];
    EXPECT_NE(prompter.texts()[0].find(") is not running or cannot be reached; start the print service"),
              std::string::npos);
}

// "No printer is installed." only where the spooler runs and lists none.
TEST_F(TfrmOutputPrintDialog, NoPrinterIsSaidOnlyWhenTheSpoolerListsNone)
{
    EXPECT_FALSE(frm.PrintReport("Claim errors", false));
    spooler.Stop();
    EXPECT_FALSE(frm.PrintReport("Claim errors", false));
    ASSERT_EQ(prompter.texts().size(), 2u);
    EXPECT_EQ(prompter.texts()[0], "The report was not printed. No printer is installed. Have a printer set up on this "
                                   "computer, then print again.");
    EXPECT_NE(prompter.texts()[1].find("The print spooler ("), std::string::npos) << prompter.texts()[1];
}

TEST(TfrmOutput, ShowMaximises)
{
    TfrmOutput frm;
    frm.show();
    EXPECT_TRUE(frm.windowState() & Qt::WindowMaximized);
}

TEST(TfrmOutput, AnErrorLineFitsTheWindowEvenWhereItIsNotMaximised)
{
    TfrmOutput frm;
    const QString line = "The setting Interchange Sender ID (ISA06) is empty. Fill it in Setup.";
    frm.mmoOutput->setPlainText(line + "\nThe setting Application Sender Code (GS02) is empty. Fill it in Setup.");
    frm.show();
    frm.setWindowState(Qt::WindowNoState);
    EXPECT_GT(frm.mmoOutput->viewport()->width(), QFontMetrics(frm.mmoOutput->font()).horizontalAdvance(line));
}

} // namespace
