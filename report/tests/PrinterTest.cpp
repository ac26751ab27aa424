// The report printer: runs into the page store and onto a (PDF) printer,
// print ranges, device-mode settings, stored pages, page files, progress and
// preview messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "PageFixtures.h"
#include "RpPrinter.h"
#include "RpTypes.h"

namespace {

// Counts the report printer's messages it receives.
class MessageLog : public QObject {
public:
    std::vector<std::pair<int, int>> Messages; // type, value
    std::function<void(int type)> OnMessage;
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<TRpPrinterMessageEvent *>(e)) {
            Messages.emplace_back(int(e->type()), m->Value);
            if (OnMessage)
                OnMessage(int(e->type()));
            return true;
        }
        return QObject::event(e);
    }
    int Count(int type) const
    {
        return int(std::count_if(Messages.begin(), Messages.end(), [&](auto &m) { return m.first == type; }));
    }
};

class FakeReport : public TRpMasterReport {
public:
    TBandRepPrinterSettings Settings;
    TRpPage PageMeasures{TRpUnit::MM};
    bool Progress = false;
    MessageLog Window;

    TBandRepPrinterSettings &PrinterSettings() override { return Settings; }
    const TRpPage &Page() const override { return PageMeasures; }
    bool ShowProgress() const override { return Progress; }
    bool Exporting() const override { return false; }
    QObject *ReportWindow() override { return &Window; }
};

int PdfPageCount(const std::string &path)
{
    const QString text = QString::fromLatin1(QByteArray::fromStdString(ReadWholeFile(path)));
    return int(text.count(QRegularExpression("/Type\\s*/Page[^s]")));
}

class PrinterTest : public testing::Test {
protected:
    void SetUp() override
    {
        pdf = folder.filePath("printed.pdf").toStdString();
        TPrinter::SetPdfPrinter(pdf);
        report.Settings.UseStandardprinter = true;
    }
    void TearDown() override { TPrinter::SetPdfPrinter(""); }

    // A run of `pages` pages, each saying its number.
    void Run(TRpPrinter &printer, int pages)
    {
        printer.SetPrinterSettings(report.Settings, report.PageMeasures);
        printer.BeginDocument();
        for (int i = 1; i <= pages; ++i) {
            printer.NewPage();
            printer.Canvas()->TextOut(100, 100, "Page " + std::to_string(i));
        }
        printer.EndDocument();
    }

    QTemporaryDir folder;
    std::string pdf;
    FakeReport report;
};

TEST_F(PrinterTest, MemoryRunStoresEveryPage)
{
    TRpPrinter printer(&report);
    ASSERT_TRUE(printer.PrinterAvailable());
    Run(printer, 3);
    EXPECT_EQ(printer.Status(), TRpPrinterStatus::Finished);
    EXPECT_EQ(printer.PageCount(), 3);
    std::unique_ptr<TMetafile> page = printer.GetPage(2);
    ASSERT_TRUE(page);
    EXPECT_EQ(FirstText(*page), "Page 2");
    EXPECT_EQ(page->Width(), 2100);
    EXPECT_EQ(page->Height(), 2970);
    EXPECT_EQ(printer.GetPage(4), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
    // The header was written again with the final count.
    printer.Save(folder.filePath("run.RPP").toStdString());
    TRpPageList loaded;
    loaded.LoadFromFile(folder.filePath("run.RPP").toStdString());
    EXPECT_EQ(loaded.PageCount(), 3);
}

TEST_F(PrinterTest, LandscapePagesAreTurned)
{
    report.PageMeasures.SetOrientation(poLandscape);
    TRpPrinter printer(&report);
    Run(printer, 1);
    EXPECT_EQ(printer.GetPage(1)->Width(), 2970);
    EXPECT_EQ(printer.GetPage(1)->Height(), 2100);
    EXPECT_EQ(printer.PaperLength(), 2970);
}

TEST_F(PrinterTest, CallsOutOfTurnRaise)
{
    TRpPrinter printer(&report);
    try {
        printer.NewPage();
        FAIL();
    } catch (const ERpError &e) {
        EXPECT_STREQ(e.what(), "Illegal call to NewPage");
    }
    printer.BeginDocument();
    try {
        printer.BeginDocument();
        FAIL();
    } catch (const ERpError &e) {
        EXPECT_STREQ(e.what(), "RpPrinter not ready");
    }
    printer.EndDocument();
    EXPECT_THROW(printer.BeginDocument(), ERpError);
    printer.Reset();
    EXPECT_EQ(printer.Status(), TRpPrinterStatus::Idle);
    EXPECT_NO_THROW(printer.BeginDocument());
}

struct RangeCase {
    int first, last, pages, printed;
};

class PrintRange : public PrinterTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(PrintRange, OnlyPagesInTheRangeReachThePrinter)
{
    const RangeCase &c = GetParam();
    report.Settings.FirstPage = c.first;
    report.Settings.LastPage = c.last;
    TRpPrinter printer(&report);
    printer.Destination = TRpDestination::Printer;
    int afterPrint = 0;
    printer.AfterPrintHook = [&] { ++afterPrint; };
    Run(printer, c.pages);
    // Every page is still generated, so numbers and totals stay right.
    EXPECT_EQ(printer.PageCount(), c.pages);
    EXPECT_EQ(afterPrint, 1);
    EXPECT_EQ(PdfPageCount(pdf), c.printed);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PrintRange,
                         testing::Values(RangeCase{2, 3, 5, 2}, RangeCase{0, 0, 3, 3}, RangeCase{4, 0, 5, 2},
                                         RangeCase{0, 1, 5, 1}, RangeCase{7, 0, 3, 0}));

TEST_F(PrinterTest, AbortedPrintLeavesNoFile)
{
    TRpPrinter printer(&report);
    printer.Destination = TRpDestination::Printer;
    printer.SetPrinterSettings(report.Settings, report.PageMeasures);
    printer.BeginDocument();
    printer.NewPage();
    printer.NewPage();
    printer.AbortDocument();
    EXPECT_EQ(printer.Status(), TRpPrinterStatus::Finished);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
}

struct DuplexCase {
    int extended;
    bool duplex;
    int written;
};

class DuplexCode : public PrinterTest, public testing::WithParamInterface<DuplexCase> {};

TEST_P(DuplexCode, WrittenIntoTheDeviceMode)
{
    TRpPrinter printer(&report);
    TPrinterSettings &settings = printer.Settings();
    settings.ExtendedDuplex = GetParam().extended;
    // The PDF printer prints one side only, so its setter would refuse.
    settings.Duplex = GetParam().duplex;
    int written = 0;
    settings.OnApplyPrinterSettings = [&](TPrinterSettings &, bool &, TDevMode &dm) { written = dm.Duplex; };
    settings.ApplyToPrinter();
    EXPECT_EQ(written, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Duplex, DuplexCode,
                         testing::Values(DuplexCase{0, true, 3}, DuplexCase{0, false, 1}, DuplexCase{2, false, 2},
                                         DuplexCase{2, true, 2}));

TEST_F(PrinterTest, SettingsComeFromTheDeviceAndGoBackUnlessCancelled)
{
    TRpPrinter printer(&report);
    TPrinterSettings &settings = printer.Settings();
    EXPECT_EQ(settings.Device, "PDF");
    EXPECT_EQ(settings.XResolution, 1200);
    EXPECT_EQ(settings.LeftOffset, 0);
    EXPECT_TRUE(settings.Supported[size_t(TRpPaperSize::A4)]);
    EXPECT_FALSE(settings.Supported[size_t(TRpPaperSize::Reserved1)]);

    report.Settings.Copies = 3;
    report.Settings.OutputBin = TRpBin::Manual;
    report.PageMeasures.SetPaperSize(TRpPaperSize::Legal);
    printer.SetPrinterSettings(report.Settings, report.PageMeasures);
    settings.OnApplyPrinterSettings = [](TPrinterSettings &, bool &cancel, TDevMode &) { cancel = true; };
    settings.ApplyToPrinter();
    TDevMode dm;
    ASSERT_TRUE(printer.Device().GetDevMode(dm));
    EXPECT_EQ(dm.Copies, 1);

    settings.OnApplyPrinterSettings = nullptr;
    settings.ApplyToPrinter();
    ASSERT_TRUE(printer.Device().GetDevMode(dm));
    EXPECT_EQ(dm.Copies, 3);
    EXPECT_EQ(dm.DefaultSource, 4);
    EXPECT_EQ(dm.PaperSize, 5);
    // A settings read that is cancelled leaves the values as they were.
    settings.OnGetPrinterSettings = [](TPrinterSettings &, bool &cancel, TDevMode &) { cancel = true; };
    settings.Copies = 9;
    settings.ReadPrinter();
    EXPECT_EQ(settings.Copies, 9);
}

TEST_F(PrinterTest, PrinterUnitsFollowTheDestination)
{
    TRpPrinter printer(&report);
    printer.Destination = TRpDestination::Printer;
    printer.SetPrinterSettings(report.Settings, report.PageMeasures);
    printer.BeginDocument();
    EXPECT_DOUBLE_EQ(printer.XFactor(), 1200 / 254.0);
    EXPECT_EQ(printer.DeviceX(254), 1200);
    EXPECT_EQ(printer.DeviceHeight(2540), 12000);
    printer.AbortDocument();

    TRpPrinter screen(&report);
    screen.BeginDocument();
    EXPECT_DOUBLE_EQ(screen.XFactor(), RpScreenPixelsPerInch() / 254);
    EXPECT_EQ(screen.LeftOffset(), 0);
}

TEST_F(PrinterTest, StoredPagesPrintFromThePreview)
{
    TRpPrinter printer(&report);
    Run(printer, 4);
    printer.FinishedRun = true;
    printer.FirstPage = 2;
    int afterPrint = 0;
    printer.AfterPrintHook = [&] { ++afterPrint; };
    printer.PrintStoredPages();
    EXPECT_EQ(PdfPageCount(pdf), 3);
    EXPECT_EQ(afterPrint, 1);
    // A range beyond the last page prints no blank sheets.
    printer.FirstPage = 3;
    printer.LastPage = 9;
    printer.PrintStoredPages();
    EXPECT_EQ(PdfPageCount(pdf), 2);
}

TEST_F(PrinterTest, PagesOfTheReportsOwnRunAskTheReportToPrintAgain)
{
    TRpPrinter printer(&report);
    Run(printer, 2);
    printer.PrintStoredPages();
    QCoreApplication::processEvents();
    EXPECT_EQ(report.Window.Count(RpMsgPrint), 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
    // Unless the report asks for its stored pages.
    printer.Settings().PrintMetaFile = true;
    printer.PrintStoredPages();
    EXPECT_EQ(PdfPageCount(pdf), 2);
}

TEST_F(PrinterTest, WithoutPrintersNothingPrintsButThePreviewWorks)
{
    TPrinter::SetPdfPrinter("");
    if (TPrinter::PrinterCount() > 0)
        GTEST_SKIP() << "this machine has printers";
    TRpPrinter printer(&report);
    EXPECT_FALSE(printer.PrinterAvailable());
    Run(printer, 2);
    EXPECT_EQ(printer.GetPage(2)->Width(), 2100);
    printer.FinishedRun = true;
    // Printing without a printer says so rather than passing for a print;
    // a file to print to stands in for the printer, for that print only.
    EXPECT_THROW(printer.PrintStoredPages(), EPrinter);
    EXPECT_EQ(printer.Status(), TRpPrinterStatus::Finished);
    const std::string pdf = folder.filePath("no-printer.pdf").toStdString();
    printer.OutputFileName = pdf;
    printer.PrintStoredPages();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(pdf)));
    EXPECT_TRUE(printer.OutputFileName.empty());
    EXPECT_THROW(printer.PrintStoredPages(), EPrinter);
}

struct PaperCase {
    int width, height;
    TRpPaperSize size;
    TPrinterOrientation orientation;
};

class LoadedPaper : public PrinterTest, public testing::WithParamInterface<PaperCase> {};

TEST_P(LoadedPaper, IsRecognisedFromPageOne)
{
    const std::string file = folder.filePath("loaded.RPP").toStdString();
    {
        TRpPageList list;
        list.AddPage(TMetafile(GetParam().width, GetParam().height));
        list.AddPage(NumberedPage(2));
        list.Finish();
        list.SaveToFile(file);
    }
    TRpPrinter printer(&report);
    printer.Settings().PaperSize = TRpPaperSize::Executive;
    printer.Settings().Orientation = poPortrait;
    printer.PrinterSetupHook = [](TRpPrinter &) {};
    printer.Load(file);
    EXPECT_EQ(printer.Status(), TRpPrinterStatus::Finished);
    EXPECT_TRUE(printer.FinishedRun);
    EXPECT_EQ(printer.PageCount(), 2);
    EXPECT_FALSE(printer.PrinterSetupHook);
    EXPECT_EQ(printer.Settings().PaperSize, GetParam().size);
    EXPECT_EQ(printer.Settings().Orientation, GetParam().orientation);
    EXPECT_EQ(FirstText(*printer.GetPage(2)), "Page 2");
}

// Of equal sizes among codes 1 to 26 the last one wins; a size that is no
// code leaves the paper as it was.
INSTANTIATE_TEST_SUITE_P(Papers, LoadedPaper,
                         testing::Values(PaperCase{2100, 2970, TRpPaperSize::A4Small, poPortrait},
                                         PaperCase{2970, 2100, TRpPaperSize::A4Small, poLandscape},
                                         PaperCase{2159, 2794, TRpPaperSize::Note, poPortrait},
                                         PaperCase{2159, 3556, TRpPaperSize::Legal, poPortrait},
                                         PaperCase{1000, 1000, TRpPaperSize::Executive, poPortrait}));

TEST_F(PrinterTest, ProgressIsPostedToTheProgressWindow)
{
    MessageLog progress;
    TRpPrinter printer(&report);
    printer.ProgressWindow = &progress;
    printer.BeginDocument();
    printer.NewPage();
    printer.NewPage();
    EXPECT_TRUE(progress.Messages.empty()); // posted, not sent
    printer.NewPage();
    printer.EndDocument();                  // which pumps them through
    printer.SetProgressPercent(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.Messages, (std::vector<std::pair<int, int>>{
                                     {RpMsgProgressPage, 1}, {RpMsgProgressPage, 2}, {RpMsgProgressPage, 3},
                                     {RpMsgProgressPercent, 50}}));
}

TEST_F(PrinterTest, ClosingThePreviewTellsTheReportAndCancelsTheRun)
{
    auto *printer = new TRpPrinter(&report);
    int afterPreview = 0;
    printer->AfterPreviewHook = [&] { ++afterPreview; };
    printer->StartPreview();
    EXPECT_TRUE(printer->PreviewShowing());
    printer->BeginDocument();
    printer->NewPage();
    printer->PreviewClosed();
    EXPECT_EQ(report.Window.Count(RpMsgPreviewClosed), 1);
    EXPECT_TRUE(printer->Cancelled());
    EXPECT_FALSE(printer->PreviewShowing());
    EXPECT_EQ(afterPreview, 1);
    // The report may free the printer while it handles the message.
    report.Window.OnMessage = [&](int type) {
        if (type == RpMsgPreviewClosed)
            delete printer;
    };
    printer->StartPreview();
    printer->PreviewClosed();
    EXPECT_EQ(report.Window.Count(RpMsgPreviewClosed), 2);
}

class RecordingPreview : public TRpPreviewInterface {
public:
    explicit RecordingPreview(int &shown) : shown_(shown) {}
    void Show(TRpPrinter &) override { ++shown_; }

private:
    int &shown_;
};

TEST_F(PrinterTest, PreviewStartsThroughOnPreviewOrTheRegisteredPreview)
{
    int shown = 0, onPreview = 0;
    RpSetPreviewInterface(std::make_unique<RecordingPreview>(shown));
    TRpPrinter printer(&report);
    printer.StartPreview();
    printer.OnPreview = [&](TRpPrinter &) { ++onPreview; };
    printer.StartPreview();
    RpSetPreviewInterface(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(onPreview, 1);
}

} // namespace
