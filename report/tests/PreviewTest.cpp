// The preview, search, progress and print windows, headless: the texts and
// numbers they work out, the preview control's zoom, and the standard
// preview window over a report run: navigation by buttons and keys, go to
// page, find, zoom, saving and loading page files, printing from the
// preview, and closing it while the report still runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <deque>

#include "PageFixtures.h"
#include "RpPrgres.h"
#include "RpPreview.h"
#include "RpPreviewDialogs.h"
#include "RpPreviewLogic.h"
#include "RpPrintDialog.h"
#include "RpStandardPreview.h"
#include "ReportFixtures.h"
#include "ScriptedPrompter.h"
#include "TestSpooler.h"

#include <cups/cups.h>

namespace {

// ----- what the windows work out -----

struct GotoCase {
    const char *entry;
    int page;
};

std::ostream &operator<<(std::ostream &out, const GotoCase &c) { return out << '"' << c.entry << '"'; }

class GotoPageTest : public testing::TestWithParam<GotoCase> {};

TEST_P(GotoPageTest, AnythingButAPageNumberGoesToPageOne)
{
    EXPECT_EQ(RpGotoPageNumber(GetParam().entry, 5), GetParam().page) << GetParam().entry;
}

const GotoCase GotoCases[] = {{"3", 3}, {" 5", 5}, {"", 1}, {"abc", 1}, {"0", 1}, {"6", 1}, {"-2", 1}, {"2.5", 1}};
INSTANTIATE_TEST_SUITE_P(Entries, GotoPageTest, testing::ValuesIn(GotoCases));

TEST(PreviewTextsTest, StatusProgressAndDialogTexts)
{
    EXPECT_EQ(RpPageStatusText(2, 12), "Page 2 of 12");
    EXPECT_EQ(RpGotoPageCaption(12), "Select a page from 1 to 12");
    EXPECT_EQ(RpGenerationProgressText(0), "");
    EXPECT_EQ(RpGenerationProgressText(40), "40%");
    EXPECT_EQ(RpGenerationProgressText(100), "");
    EXPECT_EQ(RpProgressText(50), "50%  Completed");
    EXPECT_TRUE(RpProgressShown(55));
    EXPECT_FALSE(RpProgressShown(52));
    EXPECT_EQ(RpSaveFilter(), "Tamberline file(*.RPP)|*.RPP");
    EXPECT_EQ(RpLoadFilter(), "Tamberline file (*.RPP)|*.RPP");
}

TEST(PreviewZoomTest, ZoomLimitsAndThePrinterlessDefaultPage)
{
    const TRpPageExtent letter = RpPageExtent(nullptr, nullptr, 96);
    EXPECT_NEAR(letter.Width, 816, 0.01);
    EXPECT_EQ(RpZoomToWidth(816, letter, false), 95);
    EXPECT_EQ(RpZoomToWidth(816, letter, true), 90);
    EXPECT_EQ(RpZoomToFit(816, 528, letter), 48);

    TRpPreview preview;
    preview.resize(400, 300);
    for (int refused : {1, 2001}) {
        preview.SetZoom(refused);
        EXPECT_EQ(preview.Zoom(), 100);
    }
    for (int accepted : {2, 2000}) {
        preview.SetZoom(accepted);
        EXPECT_EQ(preview.Zoom(), accepted);
    }
    preview.ZoomToWidth();
    EXPECT_EQ(preview.ZoomState(), rpZoomToWidth);
    const TRpPageExtent extent = RpPageExtent(nullptr, nullptr, preview.logicalDpiX());
    EXPECT_EQ(preview.Zoom(), RpZoomToWidth(preview.viewport()->width(), extent, false));
    preview.SetZoom(50);
    EXPECT_EQ(preview.ZoomState(), rpZoomOther);
    // The page image is the page at the zoom and a little room for its shadow.
    EXPECT_NEAR(preview.Image()->width(), extent.Width / 2 + 4, 1);
    // Page numbers outside the pages are ignored.
    preview.SetPageNumber(1);
    EXPECT_EQ(preview.PageNumber(), 0);
}

TEST(ProgressFormTest, ShowsProgressInStepsOfFiveAndCancels)
{
    TRpPrinter printer;
    TRpProgressForm form(&printer);
    EXPECT_EQ(form.windowTitle(), "Printing progress");
    printer.ProgressWindow = &form;
    printer.SetProgressPercent(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Info->text(), "50%  Completed");
    EXPECT_EQ(form.Gauge->value(), 50);
    printer.SetProgressPercent(52);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Info->text(), "50%  Completed");
    form.CancelButton->click();
    EXPECT_TRUE(printer.Cancelled());
}

// ----- the standard preview over a report -----

// Answers the preview's dialogs from the test.
class ScriptedDialogs : public IRpPreviewDialogs {
public:
    ScriptedDialogs() : previous_(RpSetPreviewDialogs(this)) {}
    ~ScriptedDialogs() override { RpSetPreviewDialogs(previous_); }

    std::deque<std::string> Inputs; // an empty deque cancels
    std::vector<std::string> Asked;
    std::string SearchFor;
    bool MatchCase = false;
    std::string SaveName, OpenName;
    std::function<bool(TRpPrintDialog &)> PrintAnswer;

    bool InputQuery(QWidget *, const std::string &caption, const std::string &prompt, std::string &value) override
    {
        Asked.push_back(caption + "|" + prompt + "|" + value);
        if (Inputs.empty())
            return false;
        value = Inputs.front();
        Inputs.pop_front();
        return true;
    }
    bool AskSearch(QWidget *, std::string &text, bool &matchCase) override
    {
        text = SearchFor;
        matchCase = MatchCase;
        return !text.empty();
    }
    bool AskSaveFile(QWidget *, const std::string &filter, const std::string &extension, std::string &fileName,
                     int &filterIndex) override
    {
        Asked.push_back(filter + "|" + extension);
        fileName = SaveName;
        filterIndex = 1;
        return !fileName.empty();
    }
    bool AskOpenFile(QWidget *, const std::string &filter, std::string &fileName) override
    {
        Asked.push_back(filter);
        fileName = OpenName;
        return !fileName.empty();
    }
    bool RunPrintDialog(QWidget *, TRpPrintDialog &dialog) override
    {
        return PrintAnswer ? PrintAnswer(dialog) : false;
    }

private:
    IRpPreviewDialogs *previous_;
};

TRpStandardPreview *OpenPreview()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *preview = dynamic_cast<TRpStandardPreview *>(widget); preview && preview->isVisible())
            return preview;
    return nullptr;
}

void Press(QWidget &window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&window, &event);
}

class StandardPreviewTest : public testing::Test {
protected:
    void SetUp() override
    {
        words = MakeDataSet("Words", {{"WORD", ftString, 20}}, {{"alpha"}, {"Beta"}, {"ALPHA beta"}});
        MillimetreA4(report);
        report.ReportTitle = "Words";
        report.SetDataSet(words.get());
        TRpBand &detail = AddBand(report, rbDetail, 10);
        detail.ForceNewPage = true;
        AddField(detail, *words, "WORD", 0);
        report.AfterPreview = [this](TCustomBandRep &) { ++afterPreview; };
    }

    // Runs the preview and, once the report has run, the steps in the
    // preview window; closes the window after them if they did not.
    void WithPreview(const std::function<void(TRpStandardPreview &)> &steps)
    {
        bool ran = false;
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll] {
            TRpStandardPreview *window = OpenPreview();
            if (!window || !window->Printer() || !window->Printer()->FinishedRun) {
                QTimer::singleShot(1, *poll);
                return;
            }
            ran = true;
            QPointer<TRpStandardPreview> guard(window);
            steps(*window);
            if (guard && guard->isVisible())
                guard->close();
            *poll = nullptr;
        };
        QTimer::singleShot(0, *poll);
        report.Preview();
        EXPECT_TRUE(ran);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TVectorDataSet> words;
    TBandRep report;
    ScriptedDialogs dialogs;
    ScriptedPrompter prompter;
    int afterPreview = 0;
};

TEST_F(StandardPreviewTest, NavigatesByButtonsKeysAndGoToPage)
{
    // While the report runs the preview shows; printing waits for the end.
    std::vector<bool> printEnabled;
    report.BandOfType(rbDetail)->BeforePrint = [&](TRpCustomBand &, bool &) {
        if (TRpStandardPreview *window = OpenPreview())
            printEnabled.push_back(window->Print->isEnabled());
    };
    EXPECT_NE(dynamic_cast<TRpStandardPreviewInterface *>(&RpPreviewInterface()), nullptr);
    WithPreview([&](TRpStandardPreview &w) {
        EXPECT_EQ(w.windowTitle(), "Report Preview : Words");
        EXPECT_EQ(w.StatusPage->text(), "Page 1 of 3");
        EXPECT_EQ(w.StatusTitle->text(), "Words");
        EXPECT_EQ(w.StatusProgress->text(), "");
        EXPECT_TRUE(w.Print->isEnabled());
        EXPECT_TRUE(w.PrintSetup->isEnabled());
        EXPECT_EQ(w.ThumbGrid->rowCount(), 3);

        auto page = [&] { return w.Preview->PageNumber(); };
        w.NextPage->trigger();
        EXPECT_EQ(page(), 2);
        EXPECT_EQ(w.StatusPage->text(), "Page 2 of 3");
        w.LastPage->trigger();
        w.NextPage->trigger();
        EXPECT_EQ(page(), 3);
        w.FirstPage->trigger();
        w.PreviousPage->trigger();
        EXPECT_EQ(page(), 1);

        Press(w, Qt::Key_PageDown);
        EXPECT_EQ(page(), 2);
        Press(w, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(page(), 3);
        Press(w, Qt::Key_PageUp);
        EXPECT_EQ(page(), 2);
        Press(w, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(page(), 1);
        Press(w, Qt::Key_End);
        EXPECT_EQ(page(), 3);
        Press(*w.Preview, Qt::Key_Home);
        EXPECT_EQ(page(), 1);
        // Down at the bottom of a page turns to the next one.
        Press(w, Qt::Key_Down);
        EXPECT_EQ(page(), w.Preview->verticalScrollBar()->maximum() > 0 ? 1 : 2);

        w.ThumbGrid->setCurrentCell(2, 0);
        EXPECT_EQ(page(), 3);

        dialogs.Inputs = {"2", "", "abc", "99"};
        w.GotoPageButton->trigger();
        EXPECT_EQ(page(), 2);
        for (int i = 0; i < 3; ++i) {
            w.GotoPageButton->trigger();
            EXPECT_EQ(page(), 1);
        }
        EXPECT_EQ(dialogs.Asked.front(), "Select a page from 1 to 3|Enter page number|3");
        // Cancelled: the page stays.
        w.NextPage->trigger();
        w.GotoPageButton->trigger();
        EXPECT_EQ(page(), 2);

        Press(w, Qt::Key_Escape);
    });
    EXPECT_EQ(printEnabled, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(afterPreview, 1);
    EXPECT_EQ(report.ReportPrinter(), nullptr);
    EXPECT_EQ(OpenPreview(), nullptr);
}

TEST_F(StandardPreviewTest, FindListsThePagesWithTheText)
{
    WithPreview([&](TRpStandardPreview &w) {
        dialogs.SearchFor = "alpha";
        w.FindButton->trigger();
        EXPECT_EQ(w.SearchText->text(), "alpha");
        EXPECT_EQ(w.PageControl->currentWidget(), w.SearchTab);
        ASSERT_EQ(w.SearchResultBox->count(), 2);
        EXPECT_EQ(w.SearchResultBox->item(0)->text(), "Page 1");
        EXPECT_EQ(w.SearchResultBox->item(1)->text(), "Page 3");
        emit w.SearchResultBox->itemClicked(w.SearchResultBox->item(1));
        EXPECT_EQ(w.Preview->PageNumber(), 3);

        dialogs.SearchFor = "Beta";
        dialogs.MatchCase = true;
        w.FindButton->trigger();
        ASSERT_EQ(w.SearchResultBox->count(), 1);
        EXPECT_EQ(w.SearchResultBox->item(0)->data(Qt::UserRole).toInt(), 2);

        dialogs.SearchFor = "gamma";
        w.FindButton->trigger();
        ASSERT_EQ(w.SearchResultBox->count(), 1);
        EXPECT_EQ(w.SearchResultBox->item(0)->text(), "No matching text");
        EXPECT_FALSE(w.SearchResultBox->isEnabled());
    });
}

TEST_F(StandardPreviewTest, TheReportSetsZoomTabsAndWindowState)
{
    report.PrevInitialZoom = rpZoomToWidth;
    report.PrevShowThumbs = false;
    report.PrevShowSearch = false;
    report.PreviewInitialState = TRpWindowState::wsMaximized;
    WithPreview([&](TRpStandardPreview &w) {
        EXPECT_TRUE(w.ZoomToWidth->isChecked());
        EXPECT_EQ(w.Preview->ZoomState(), rpZoomToWidth);
        EXPECT_FALSE(w.PageControl->isVisible());
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        w.Zoom100->trigger();
        EXPECT_EQ(w.Preview->Zoom(), 100);
        EXPECT_EQ(w.Preview->ZoomState(), rpZoomOther);
        w.ZoomFit->trigger();
        EXPECT_EQ(w.Preview->ZoomState(), rpZoomToFit);
    });
}

TEST_F(StandardPreviewTest, SavesAndLoadsPageFiles)
{
    QTemporaryDir folder;
    const std::string saved = folder.filePath("words.rpp").toStdString();
    std::string generated;
    WithPreview([&](TRpStandardPreview &w) {
        TRpMemoryStream stream;
        w.Printer()->PageList().Stream()->SaveToStream(stream);
        generated = stream.Bytes();
        dialogs.SaveName = saved;
        w.SaveReport->trigger();
        EXPECT_EQ(dialogs.Asked.back(), "Tamberline file(*.RPP)|*.RPP|RPP");

        dialogs.OpenName = folder.filePath("missing.rpp").toStdString();
        w.LoadReport->trigger();
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{"File does not exist"});
        EXPECT_EQ(dialogs.Asked.back(), "Tamberline file (*.RPP)|*.RPP");

        w.LastPage->trigger();
        dialogs.OpenName = saved;
        w.LoadReport->trigger();
        EXPECT_EQ(w.StatusTitle->text(), "words.rpp");
        EXPECT_EQ(w.Preview->PageNumber(), 1);
        EXPECT_EQ(w.StatusPage->text(), "Page 1 of 3");
        EXPECT_TRUE(w.Print->isEnabled());
        EXPECT_EQ(FirstText(*w.Printer()->GetPage(3)), "ALPHA beta");
    });
    EXPECT_EQ(ReadWholeFile(saved), generated);
}

TEST_F(StandardPreviewTest, PrintsTheChosenPagesThroughThePrintDialog)
{
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("preview.pdf").toStdString();
    TPrinter::SetPdfPrinter(pdf);
    std::vector<int> offered;
    WithPreview([&](TRpStandardPreview &w) {
        dialogs.PrintAnswer = [&](TRpPrintDialog &dialog) {
            offered = {dialog.MinPage, dialog.MaxPage, dialog.FromPage, dialog.ToPage, dialog.Copies};
            return false;
        };
        w.Print->trigger();
        EXPECT_EQ(report.Tag, 1);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));

        dialogs.PrintAnswer = [](TRpPrintDialog &dialog) {
            dialog.PrintRange = prPageNums;
            dialog.FromPage = 2;
            dialog.ToPage = 3;
            return true;
        };
        w.Print->trigger();
        EXPECT_EQ(report.Tag, 0);
    });
    EXPECT_EQ(offered, (std::vector<int>{1, 3, 1, 3, 1}));
    const std::string text = PdfText(pdf);
    EXPECT_EQ(text.find("alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("Beta"), std::string::npos);
    EXPECT_NE(text.find("ALPHA beta"), std::string::npos);

    // The range held for that print only: the next run prints every page.
    EXPECT_EQ(report.PrinterSettings().FirstPage, 0);
    EXPECT_EQ(report.PrinterSettings().LastPage, 0);
    const std::string next = folder.filePath("next.pdf").toStdString();
    TPrinter::SetPdfPrinter(next);
    report.Print();
    TPrinter::SetPdfPrinter("");
    const std::string all = PdfText(next);
    EXPECT_NE(all.find("alpha"), std::string::npos) << all;
    EXPECT_NE(all.find("ALPHA beta"), std::string::npos) << all;
}

// Setup copies the dialog's choices into the preview's printer, through the
// report's dialog while the report's own pages show and through the
// printer's own once a page file is loaded; the report's settings and page
// stay as they were, for the next run.
TEST_F(StandardPreviewTest, PrinterSetupReachesThePreviewsPrinterBeforeAndAfterLoading)
{
    QTemporaryDir folder;
    const std::string saved = folder.filePath("words.rpp").toStdString();
    TPrinter::SetPdfPrinter(folder.filePath("unused.pdf").toStdString());
    std::vector<bool> saveEnabled;
    report.BandOfType(rbDetail)->BeforePrint = [&](TRpCustomBand &, bool &) {
        if (TRpStandardPreview *window = OpenPreview())
            saveEnabled.push_back(window->SaveReport->isEnabled());
    };
    int asked = 0;
    std::vector<TPrintDialogOptions> options;
    dialogs.PrintAnswer = [&](TRpPrintDialog &dialog) {
        ++asked;
        options.push_back(dialog.Options);
        dialog.PaperSize = RpPaperCode(TRpPaperSize::Legal);
        dialog.PaperBin = RpBinCode(TRpBin::Manual);
        dialog.Color = DMCOLOR_MONOCHROME;
        dialog.Copies = 2;
        dialog.Orientation = poLandscape;
        dialog.PrintRange = prPageNums;
        dialog.FromPage = 2;
        dialog.ToPage = 2;
        return true;
    };
    auto expectTaken = [](TRpPrinter &printer) {
        EXPECT_EQ(printer.Settings().PaperSize, TRpPaperSize::Legal);
        EXPECT_EQ(printer.Settings().Bin, TRpBin::Manual);
        EXPECT_EQ(printer.Settings().ColorOption, DMCOLOR_MONOCHROME);
        EXPECT_EQ(printer.Settings().Copies, 2);
        EXPECT_EQ(printer.Settings().Orientation, poLandscape);
        EXPECT_EQ(printer.FirstPage, 2);
        EXPECT_EQ(printer.LastPage, 2);
    };
    WithPreview([&](TRpStandardPreview &w) {
        EXPECT_TRUE(w.SaveReport->isEnabled());
        w.PrintSetup->trigger();
        EXPECT_EQ(asked, 1);
        expectTaken(*w.Printer());
        EXPECT_EQ(report.PrinterSettings().Copies, 1);
        EXPECT_EQ(report.PrinterSettings().FirstPage, 0);
        EXPECT_EQ(report.PrinterSettings().LastPage, 0);
        EXPECT_EQ(report.Page().Orientation(), poPortrait);
        dialogs.SaveName = saved;
        w.SaveReport->trigger();

        report.PrinterSettings() = TBandRepPrinterSettings();
        dialogs.OpenName = saved;
        w.LoadReport->trigger();
        ASSERT_EQ(w.StatusTitle->text(), "words.rpp");
        EXPECT_TRUE(w.PrintSetup->isEnabled());
        w.PrintSetup->trigger();
        EXPECT_EQ(asked, 2);
        expectTaken(*w.Printer());
        EXPECT_EQ(report.PrinterSettings().Copies, 1);
        EXPECT_EQ(report.PrinterSettings().FirstPage, 0);
    });
    TPrinter::SetPdfPrinter("");
    EXPECT_EQ(saveEnabled, (std::vector<bool>{false, false, false}));
    ASSERT_EQ(options.size(), 2u);
    for (const TPrintDialogOptions &offered : options)
        EXPECT_TRUE(offered.Contains(poPrintToFile));
}

// With no printer installed: setup says so; print offers a PDF file and
// says so when none was chosen; and Find shows its results even where the
// report hides the search tab.
TEST_F(StandardPreviewTest, WithoutAPrinterSetupAndPrintSaySoAndPrintToAFile)
{
    TPrinter::SetPdfPrinter("");
    // A spooler that runs and has no printer.
    TTestSpooler spooler;
    if (!spooler.SkipReason().empty())
        GTEST_SKIP() << spooler.SkipReason();
    ASSERT_EQ(TPrinter::PrinterCount(), 0);
    QTemporaryDir folder;
    const std::string pdf = folder.filePath("words.pdf").toStdString();
    report.PrevShowThumbs = false;
    report.PrevShowSearch = false;
    int asked = 0;
    WithPreview([&](TRpStandardPreview &w) {
        dialogs.PrintAnswer = [&](TRpPrintDialog &dialog) {
            ++asked;
            EXPECT_TRUE(dialog.Options.Contains(poPrintToFile));
            return true;
        };
        w.PrintSetup->trigger();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{SNoPrinterInstalled});

        w.Print->trigger();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(prompter.texts().size(), 2u);
        EXPECT_EQ(prompter.texts().back(), SNoPrinterInstalled);

        dialogs.PrintAnswer = [&](TRpPrintDialog &dialog) {
            dialog.PrintToFile = true;
            dialog.FileName = pdf;
            return true;
        };
        w.Print->trigger();
        EXPECT_EQ(prompter.texts().size(), 2u);
        EXPECT_TRUE(w.Printer()->OutputFileName.empty());

        EXPECT_FALSE(w.PageControl->isVisible());
        dialogs.SearchFor = "beta";
        w.FindButton->trigger();
        EXPECT_TRUE(w.PageControl->isVisible());
        EXPECT_EQ(w.PageControl->currentWidget(), w.SearchTab);
        ASSERT_EQ(w.SearchResultBox->count(), 2);
        EXPECT_EQ(w.SearchResultBox->item(0)->text(), "Page 2");
        dialogs.SearchFor = "gamma";
        w.FindButton->trigger();
        EXPECT_EQ(w.SearchResultBox->item(0)->text(), "No matching text");
    });
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("ALPHA beta"), std::string::npos);
}

TEST_F(StandardPreviewTest, ClosingThePreviewWhileTheReportRunsCancelsIt)
{
    std::vector<VariantList> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back({"word " + std::to_string(i)});
    words = MakeDataSet("Words", {{"WORD", ftString, 20}}, rows);
    report.SetDataSet(words.get());
    TRpCustomBand &detail = *report.BandOfType(rbDetail);
    static_cast<TRpDBText &>(*detail.Controls().front()).DataSet = words.get();
    int printed = 0;
    detail.BeforePrint = [&](TRpCustomBand &, bool &) {
        if (++printed == 3)
            OpenPreview()->close();
    };
    report.Preview();
    EXPECT_EQ(printed, 3);
    EXPECT_EQ(afterPreview, 1);
    EXPECT_FALSE(report.Running());
    EXPECT_EQ(report.ReportPrinter(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenPreview(), nullptr);
}

// ----- printing through a print spooler -----

// What a print says when the spooler it was set to use is gone.
std::string SpoolerDown()
{
    return std::string("The report was not printed. The print spooler (") + cupsServer() +
           ") is not running or cannot be reached; start the print service or ask the administrator to.";
}

// The words report on Letter paper, printed through the test's spooler.
class SpooledPreviewTest : public StandardPreviewTest {
protected:
    void SetUp() override
    {
        if (!spooler.SkipReason().empty())
            GTEST_SKIP() << spooler.SkipReason();
        StandardPreviewTest::SetUp();
        report.Page().SetPaperSize(TRpPaperSize::Letter);
    }

    // The word each page of the queue's last job shows.
    std::vector<std::string> PrintedWords(const std::string &queue)
    {
        std::vector<std::string> words;
        for (const std::string &page : spooler.JobPages(spooler.LastJob(queue))) {
            const size_t first = page.find_first_not_of(" \n");
            words.push_back(first == std::string::npos ? "" : page.substr(first, page.find('\n', first) - first));
        }
        return words;
    }

    // Prints from the preview with the dialog's answer set by choose.
    void PrintFromPreview(const std::function<void(TRpPrintDialog &)> &choose)
    {
        WithPreview([&](TRpStandardPreview &w) {
            dialogs.PrintAnswer = [&](TRpPrintDialog &dialog) {
                choose(dialog);
                return true;
            };
            w.Print->trigger();
        });
    }

    TTestSpooler spooler;
};

TEST_F(SpooledPreviewTest, ThePagesOrderSidesAndPaperChosenAreWhatThePrinterGets)
{
    // An A4 queue that prints one side only; the report is on Letter.
    spooler.AddQueue("a4", "A4", false);
    PrintFromPreview([](TRpPrintDialog &d) { d.Pages.Ranges = {{1, 1}, {3, 3}}; });
    EXPECT_EQ(PrintedWords("a4"), (std::vector<std::string>{"alpha", "ALPHA beta"}));
    auto job = spooler.JobAttributes(spooler.LastJob("a4"));
    EXPECT_NE(job["media"].find("etter"), std::string::npos) << job["media"];

    PrintFromPreview([](TRpPrintDialog &d) {
        d.Pages.PageSet = TPrintPages::OddPages;
        d.Pages.Reverse = true;
    });
    EXPECT_EQ(PrintedWords("a4"), (std::vector<std::string>{"ALPHA beta", "alpha"}));
    EXPECT_TRUE(prompter.texts().empty());
}

TEST_F(SpooledPreviewTest, LongAndShortEdgeBindingAreKeptApart)
{
    spooler.AddQueue("duplex", "Letter", true);
    for (const auto &[code, sides] : {std::pair{DMDUP_VERTICAL, "two-sided-long-edge"},
                                      std::pair{DMDUP_HORIZONTAL, "two-sided-short-edge"},
                                      std::pair{DMDUP_SIMPLEX, "one-sided"}}) {
        PrintFromPreview([code = code](TRpPrintDialog &d) { d.DuplexCode = code; });
        EXPECT_EQ(spooler.JobAttributes(spooler.LastJob("duplex"))["sides"], sides);
    }
}

TEST_F(SpooledPreviewTest, DirectPrintTakesTheQueuesSidesAndSaysWhenNothingWasPrinted)
{
    spooler.AddQueue("duplex", "Letter", true);
    report.Print();
    EXPECT_EQ(report.PrintFailure, "");
    const auto job = spooler.JobAttributes(spooler.LastJob("duplex"));
    EXPECT_EQ(job.at("sides"), "two-sided-long-edge") << "the queue's default";
    EXPECT_NE(job.at("media").find("etter"), std::string::npos);

    spooler.Reject("duplex");
    report.Print();
    EXPECT_EQ(report.PrintFailure, "The report was not printed. The printer \"duplex\" is not accepting jobs. Have the "
                                  "administrator let it accept jobs again, or choose another printer.");

    // Without its spooler the machine has no printer to offer, and that is
    // what is said, not that none is installed.
    spooler.Stop();
    report.Print();
    EXPECT_EQ(report.PrintFailure, SpoolerDown());
}

// A band found too tall once page 1 is full: the report is laid out whole
// before anything is printed, so the printer gets nothing.
TEST_F(SpooledPreviewTest, ADirectPrintThatCannotBeLaidOutPrintsNothingAndSaysSo)
{
    spooler.AddQueue("a4", "A4", false);
    TRpCustomBand &detail = *report.BandOfType(rbDetail);
    detail.ForceNewPage = false;
    int afterPrint = 0;
    report.AfterPrint = [&](TCustomBandRep &) { ++afterPrint; };
    detail.BeforePrint = [&](TRpCustomBand &band, bool &) {
        if (words->FieldByName("WORD").AsString() == "ALPHA beta")
            band.Size().SetNativeValue(TRpBandSize::iHeight, 4000);
    };
    report.Print();
    EXPECT_EQ(spooler.LastJob("a4"), 0);
    EXPECT_EQ(report.PrintFailure.rfind("The Detail band DetailBand1 is 400.0 mm high", 0), 0u) << report.PrintFailure;
    EXPECT_NE(report.PrintFailure.find("the report cannot be printed."), std::string::npos);
    EXPECT_EQ(afterPrint, 0);
    EXPECT_FALSE(report.Running());
    EXPECT_TRUE(prompter.texts().empty());

    // Mended, the same report prints every page in one job.
    detail.BeforePrint = nullptr;
    detail.ForceNewPage = true;
    detail.Size().SetNativeValue(TRpBandSize::iHeight, 100);
    report.Print();
    EXPECT_EQ(report.PrintFailure, "");
    EXPECT_EQ(PrintedWords("a4"), (std::vector<std::string>{"alpha", "Beta", "ALPHA beta"}));
    EXPECT_EQ(afterPrint, 1);
}

// Laid out whole first, a direct print still sends only the report's page range.
TEST_F(SpooledPreviewTest, ADirectPrintSendsOnlyThePageRange)
{
    spooler.AddQueue("a4", "A4", false);
    report.PrinterSettings().FirstPage = 2;
    report.PrinterSettings().LastPage = 3;
    report.Print();
    EXPECT_EQ(report.PrintFailure, "");
    EXPECT_EQ(PrintedWords("a4"), (std::vector<std::string>{"Beta", "ALPHA beta"}));
    report.PrinterSettings().FirstPage = 3;
    report.PrinterSettings().LastPage = 0;
    report.Print();
    EXPECT_EQ(PrintedWords("a4"), std::vector<std::string>{"ALPHA beta"});
}

// The spooler stops while the print dialog is open: the message names it.
TEST_F(SpooledPreviewTest, ASpoolerStoppedWhileThePrintDialogIsOpenIsNamed)
{
    spooler.AddQueue("a4", "A4", false);
    PrintFromPreview([this](TRpPrintDialog &) { spooler.Stop(); });
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{SpoolerDown()});
}

TEST_F(SpooledPreviewTest, APrintFromThePreviewThatIsRefusedIsSaid)
{
    spooler.AddQueue("a4", "A4", false);
    spooler.Reject("a4");
    PrintFromPreview([](TRpPrintDialog &) {});
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{
                                    "The report was not printed. The printer \"a4\" is not accepting jobs. Have the "
                                    "administrator let it accept jobs again, or choose another printer."}));
}

TEST(PrintDialogTest, SetupConfirmsWithOkNotPrint)
{
    TTestSpooler spooler;
    if (!spooler.SkipReason().empty())
        GTEST_SKIP() << spooler.SkipReason();
    spooler.AddQueue("a4", "A4", false);
    IRpPreviewDialogs *scripted = RpSetPreviewDialogs(nullptr);
    for (const bool setup : {true, false}) {
        QString label;
        QTimer::singleShot(0, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
                    if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
                        label = buttons->button(QDialogButtonBox::Ok)->text();
                    dialog->reject();
                }
        });
        TRpPrintDialog dialog;
        dialog.Setup = setup;
        EXPECT_FALSE(RpPreviewDialogs().RunPrintDialog(nullptr, dialog));
        EXPECT_EQ(label.remove('&'), setup ? "OK" : "Print");
    }
    RpSetPreviewDialogs(scripted);
}

} // namespace
