#include "AckFixtures.h"
#include "PostTransmit.h"
#include "PrintDialogAnswer.h"
#include "ScriptedPrompter.h"
#include "Shared.h"
#include "TestSpooler.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QListView>
#include <QThread>
#include <QMenuBar>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QPrinter>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

// The open dialog answers from a script; the print dialog picks a PDF
// printer and every job lands in its own numbered PDF file.
class FakeDevices : public PostTransmitDevices {
public:
    bool ChooseFiles(QWidget *, const QString &folder, int filterIndex, QStringList &files) override
    {
        ++chooseCalls;
        lastFolder = folder;
        lastFilterIndex = filterIndex;
        if (!openAnswer)
            return false;
        files = toChoose;
        return true;
    }
    bool SetupPrinter(QWidget *, QPrinter &printer, int) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        return printAnswer;
    }
    std::string PrintDocument(QPrinter &printer, QTextDocument &document, const QString &title,
                              const TPrintPages &pages) override
    {
        if (static_cast<int>(titles.size()) == failAtJob)
            throw std::runtime_error("the printer went away");
        titles.push_back(title.toStdString());
        menuEnabledWhilePrinting.push_back(form->MainMenu1->isEnabled());
        const QString pdf = QString::fromStdString((pdfFolder / (std::to_string(titles.size()) + ".pdf")).string());
        printer.setOutputFileName(pdf);
        const std::string failure = PostTransmitDevices::PrintDocument(printer, document, title, pages);
        pdfs.push_back(pdf);
        return failure;
    }

    TfrmPostTransmit *form = nullptr;
    fs::path pdfFolder;
    bool openAnswer = false;
    QStringList toChoose;
    int chooseCalls = 0;
    QString lastFolder;
    int lastFilterIndex = -1;
    bool printAnswer = true;
    int failAtJob = -1; // 0-based job that fails
    std::vector<std::string> titles;
    std::vector<bool> menuEnabledWhilePrinting;
    QStringList pdfs;
};

std::string PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

// Pixels of page 1 above its foot (where the page number goes) that are
// black or grey, and that are clearly red.
struct InkCount {
    int dark = 0;
    int red = 0;
};

InkCount PdfInk(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
                                          QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf});
    p.waitForFinished(30000);
    const QByteArray ppm = p.readAllStandardOutput();
    // "P6\n<width> <height>\n255\n" then RGB bytes.
    const QList<QByteArray> header = ppm.left(32).split('\n');
    if (header.size() < 4 || header[0] != "P6")
        return {};
    const QList<QByteArray> size = header[1].split(' ');
    const qsizetype width = size.value(0).toInt(), height = size.value(1).toInt();
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    InkCount ink;
    for (qsizetype pixel = 0; pixel < width * height * 9 / 10; ++pixel) {
        const qsizetype i = start + pixel * 3;
        if (i + 2 >= ppm.size())
            break;
        const int r = static_cast<unsigned char>(ppm[i]), g = static_cast<unsigned char>(ppm[i + 1]),
                  b = static_cast<unsigned char>(ppm[i + 2]);
        if (r < 110 && g < 110 && b < 110)
            ++ink.dark;
        else if (r > 150 && g < 110 && b < 110)
            ++ink.red;
    }
    return ink;
}

class PostTransmit : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = FreshTempFolder("responses-viewer");
        fs::create_directories(root / "EMC" / "encoded");
        fs::create_directories(root / "pdf");
        devices.form = &form;
        devices.pdfFolder = root / "pdf";
        form.SetDevices(&devices);
        form.SetProgramPath("/opt/corvasta/corvastaemc");
        Clearinghouse.clear();
        EMCFolder.clear();
    }
    void TearDown() override { fs::remove_all(root); }

    std::string File(const std::string &name, const std::string &text) { return WriteTestFile(root / "EMC" / name, text); }
    std::string Missing(const std::string &name) const { return (root / "EMC" / name).string(); }
    std::string Emc() const { return (root / "EMC").string() + "/"; }
    std::string Caption() const { return form.windowTitle().toStdString(); }
    std::string View() const { return form.RichEdit1->toPlainText().toStdString(); }

    // Shows the window modally and runs the step once it is up.
    void WhileShown(const std::function<void()> &step)
    {
        QTimer::singleShot(0, &form, step);
        form.ShowReports(Emc());
    }

    fs::path root;
    ScriptedPrompter prompter;
    FakeDevices devices;
    TfrmPostTransmit form;
};

} // namespace

TEST_F(PostTransmit, MenuItemsStandWhereTheProgramAddressesThem)
{
    const QList<QAction *> items = form.MainMenu1->actions();
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items[2], form.Previous1);
    EXPECT_EQ(items[3], form.Next1);
    EXPECT_EQ(form.windowTitle().toStdString(), "Post Transmit");
}

TEST_F(PostTransmit, CaptionShowsPositionCountAndPath)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i)
        paths.push_back(File("R" + std::to_string(i) + ".RSP", "REPORT " + std::to_string(i)));
    for (const std::string &p : paths)
        form.AddFile(p, 0, 0);
    form.FormShow();
    EXPECT_EQ(Caption(), "1 of 5 " + paths[0]);
    EXPECT_FALSE(form.Previous1->isEnabled());
    EXPECT_TRUE(form.Next1->isEnabled());

    form.Next1->trigger(); // through the menu
    EXPECT_EQ(Caption(), "2 of 5 " + paths[1]);
    EXPECT_EQ(View(), "REPORT 2");
    EXPECT_TRUE(form.Previous1->isEnabled());
    EXPECT_TRUE(form.Next1->isEnabled());
}

TEST_F(PostTransmit, MissingFileShowsItsCaptionAndAnEmptyView)
{
    const std::string first = File("A.RSP", "FIRST"), third = File("C.RSP", "THIRD");
    form.AddFile(first);
    form.AddFile(Missing("B.RSP"));
    form.AddFile(third);
    form.FormShow();
    form.Next1Click();
    EXPECT_EQ(Caption(), "File does not exists.");
    EXPECT_EQ(View(), "");
    form.Next1Click();
    EXPECT_EQ(Caption(), "3 of 3 " + third);
    EXPECT_EQ(View(), "THIRD");
    EXPECT_FALSE(form.Next1->isEnabled());
    form.Previous1Click();
    EXPECT_EQ(Caption(), "File does not exists.");
}

TEST_F(PostTransmit, OneFileLeavesBothStepsDisabled)
{
    form.AddFile(File("A.RSP", "ONLY"));
    form.FormShow();
    EXPECT_FALSE(form.Previous1->isEnabled());
    EXPECT_FALSE(form.Next1->isEnabled());
}

TEST_F(PostTransmit, PrintAllSkipsAMissingFileAndEndsOnTheLast)
{
    const std::string first = File("A.RSP", "FIRST RESPONSE"), third = File("C.RSP", "THIRD RESPONSE");
    form.AddFile(first);
    form.AddFile(Missing("B.RSP"));
    form.AddFile(third);
    form.FormShow();
    form.PrintAll1Click();

    EXPECT_EQ(devices.titles, (std::vector<std::string>{"A.RSP", "C.RSP"}));
    EXPECT_EQ(devices.menuEnabledWhilePrinting, (std::vector<bool>{false, false}));
    EXPECT_TRUE(form.MainMenu1->isEnabled());
    EXPECT_EQ(Caption(), "3 of 3 " + third);
    EXPECT_EQ(form.FileList().CurrentIndex(), 2);
    ASSERT_EQ(devices.pdfs.size(), 2);
    EXPECT_NE(PdfText(devices.pdfs[0]).find("FIRST RESPONSE"), std::string::npos);
    EXPECT_NE(PdfText(devices.pdfs[1]).find("THIRD RESPONSE"), std::string::npos);
}

TEST_F(PostTransmit, PrintingOffersRejectProcessingOnlyForTextReportClearinghouses)
{
    form.AddFile(File("A.RSP", "REPORT"));
    form.FormShow();

    Clearinghouse = "AVAILITY"; // no question: an unscripted one would throw
    form.Print1Click();
    EXPECT_TRUE(prompter.shown.empty());
    ASSERT_EQ(devices.pdfs.size(), 1);
    EXPECT_NE(PdfText(devices.pdfs[0]).find("REPORT"), std::string::npos);

    // Cancelling the print dialog still asks.
    Clearinghouse = "CAREVU";
    devices.printAnswer = false;
    prompter.answer(true);
    form.Print1Click();
    prompter.answer(false);
    Clearinghouse = "MCSI";
    form.PrintAll1Click();
    EXPECT_EQ(devices.titles.size(), 1u);
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"Would you like to process the current response file for rejects?",
                                                          "Processing of reports is not supported at this time.",
                                                          "Would you like to process the current list of response files for rejects?"}));
}

TEST_F(PostTransmit, RejectMenuNeedsCareVuOrMcsiAndTheBrantolName)
{
    form.AddFile(File("A.RSP", "REPORT"));
    form.FormShow();
    Clearinghouse = "AVAILITY";
    form.ProcessCurrentFile1Click();
    Clearinghouse = "CAREVU";
    form.ProcessAllFiles1Click();
    form.SetProgramPath("/opt/corvasta/BRANTOL.EXE");
    form.ProcessCurrentFile1Click();
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"This Program will only process Claims for CareVu and MCSI.",
                                                          "Processing of reports is not supported at this time.",
                                                          "Done."}));
    // A scan that is refused opens nothing.
    Clearinghouse = "GENERIC";
    form.ProcessRejects(form.FileList().Files(), -1);
    EXPECT_EQ(prompter.shown.size(), 3u);
}

TEST_F(PostTransmit, RejectScanStoresEveryClaimInMemRejections)
{
    Clearinghouse = "MCSI";
    form.SetProgramPath("/opt/corvasta/brantol.exe");
    const std::string carevu = File("CAREVU.RSP", ReadFixture("carevu.rsp"));
    form.AddFile(File("MCSI.RSP", ReadFixture("mcsi.rsp")));
    form.AddFile(carevu);
    form.FormShow();
    EXPECT_FALSE(form.memRejections.Active());

    form.ProcessAllFiles1Click();
    form.ProcessAllFiles1Click(); // the same claims again: no new rows
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"Done.", "Done."}));

    TMemData &rows = form.memRejections;
    ASSERT_TRUE(rows.Active());
    std::vector<std::string> claims;
    std::vector<bool> rejected;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        claims.push_back(rows.FieldByName("ClaimNumber").AsString());
        rejected.push_back(rows.FieldByName("Rejected").AsBoolean());
    }
    EXPECT_EQ(claims, (std::vector<std::string>{"INV1001", "INV1002", "PAT0042", "PAT0043"}));
    EXPECT_EQ(rejected, (std::vector<bool>{true, false, false, true}));
    ASSERT_TRUE(rows.Locate("ClaimNumber", "PAT0043", {}));
    EXPECT_EQ(rows.FieldByName("Message").AsString(),
              " RESPONSE DATE: 031524  \n RESPONSE FILE: CAREVU.RSP\nR MSG-562 BILLING PROVIDER NPI\n"
              "MISSING OR INVALID\nR MESSAGE: SUBSCRIBER ID INVALID\n\n");

    // After printing, Yes scans the file shown; its claims are there already.
    form.Next1Click();
    prompter.answer(true);
    form.Print1Click();
    EXPECT_EQ(prompter.texts().back(), "Done.");
    EXPECT_EQ(rows.RecordCount(), 4);
}

TEST_F(PostTransmit, ClosingEmptiesTheListWhicheverWay)
{
    const std::vector<std::function<void(TfrmPostTransmit &)>> ways = {
        [](TfrmPostTransmit &f) { f.close(); },
        [](TfrmPostTransmit &f) { f.Close1Click(); },
        [](TfrmPostTransmit &f) { f.reject(); },
    };
    const std::string path = File("A.RSP", "REPORT");
    for (const auto &way : ways) {
        form.AddFile(path);
        form.AddFile(path);
        std::string shownCaption;
        WhileShown([&] {
            shownCaption = Caption();
            way(form);
        });
        EXPECT_EQ(shownCaption, "1 of 2 " + path);
        EXPECT_TRUE(form.FileList().Empty());
        EXPECT_EQ(EMCFolder, Emc());
    }
}

TEST_F(PostTransmit, EmptyListOpensTheDialogAtTheWorkingFolder)
{
    Clearinghouse = "CAREVU";
    form.AddFile("mmoFileList"); // the old placeholder counts as nothing
    WhileShown([&] { form.close(); });
    EXPECT_EQ(devices.chooseCalls, 1);
    EXPECT_EQ(devices.lastFolder.toStdString(), Emc());
    EXPECT_EQ(devices.lastFilterIndex, 3);
    EXPECT_EQ(Caption(), "Post Transmit");
    EXPECT_EQ(View(), "");
}

TEST_F(PostTransmit, OpenReplacesTheList)
{
    const std::string a = File("A.RSP", "AAA"), b = File("B.RSP", "BBB");
    form.AddFile(a);
    form.FormShow();
    devices.openAnswer = true;
    devices.toChoose = {QString::fromStdString(b), QString::fromStdString(a)};
    form.Open1Click();
    EXPECT_EQ(form.FileList().Files(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(Caption(), "1 of 2 " + b);
    EXPECT_EQ(View(), "BBB");
    EXPECT_TRUE(form.Next1->isEnabled());
    EXPECT_FALSE(form.Previous1->isEnabled());

    // A first file that cannot be read: the view lists the chosen paths.
    devices.toChoose = {QString::fromStdString(Missing("GONE.RSP")), QString::fromStdString(a)};
    form.Open1Click();
    EXPECT_EQ(View(), Missing("GONE.RSP") + "\n" + a);
}

TEST_F(PostTransmit, ConvertReplacesTheViewAndColoursIt)
{
    const std::string ack = File("ACK.999", ReadFixture("golden.999"));
    const std::string plain = File("B.RSP", "PLAIN TEXT REPORT");
    form.AddFile(ack);
    form.AddFile(plain);
    form.FormShow();
    form.Convert999();
    EXPECT_EQ(View().rfind("\n\t\t\t999 5010 Acknowledgment\n", 0), 0u);
    EXPECT_EQ(form.ViewColour(), ReportColour::Red);
    EXPECT_EQ(form.RichEdit1->palette().color(QPalette::Text), QColor(Qt::red));

    // The report is no acknowledgment: it stays, and the operator is told.
    const std::string report = View();
    form.Convert999();
    EXPECT_EQ(View(), report);
    EXPECT_EQ(form.ViewColour(), ReportColour::Red);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "warning");
    EXPECT_EQ(prompter.shown[0].text,
              "The shown file could not be converted to a 999 report: the file holds no ISA segment.");

    // The next file starts black again.
    form.Next1Click();
    EXPECT_EQ(form.ViewColour(), ReportColour::Black);
    form.Convert277CA();
    EXPECT_EQ(View(), "PLAIN TEXT REPORT");
    EXPECT_EQ(prompter.shown.size(), 2u);
}

// The demo clearinghouse's answer to a broken upload, and a batch rejected at
// the receiver's level, read red in the viewer.
TEST_F(PostTransmit, RejectionsOfEveryKindTurnTheViewRed)
{
    form.AddFile(File("BROKEN.999", ReadFixture("rejected.999")));
    form.AddFile(File("BATCH.277", ReadFixture("statuses.277")));
    form.FormShow();
    form.Convert999();
    EXPECT_NE(View().find("Batch Status: REJECTED  Reason: One or more segments in error"), std::string::npos);
    EXPECT_EQ(form.RichEdit1->palette().color(QPalette::Text), QColor(Qt::red));
    form.Next1Click();
    form.Convert277CA();
    EXPECT_NE(View().find("   Receiver Status: Rejected\nStatus Category: A3\nStatus Code: 24\tEntity: 41\n"),
              std::string::npos);
    EXPECT_EQ(form.RichEdit1->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(prompter.shown.empty());
}

// The left edge of the first occurrence of text in the view at or after from, in pixels.
int LeftOf(QPlainTextEdit &view, const QString &text, bool end = false, int from = 0)
{
    const int at = view.toPlainText().indexOf(text, from);
    EXPECT_GE(at, 0) << text.toStdString();
    QTextCursor cursor(view.document());
    cursor.setPosition(at + (end ? int(text.size()) : 0));
    return view.cursorRect(cursor).left();
}

TEST_F(PostTransmit, The277CAReportIsShownWholeWithItsColumnsApart)
{
    form.AddFile(File("ACK.277", ReadFixture("golden.277")));
    WhileShown([this] {
        form.Convert277CA();
        QCoreApplication::processEvents();
        QPlainTextEdit &view = *form.RichEdit1;
        const int blank = QFontMetrics(view.font()).horizontalAdvance(QLatin1Char(' '));
        // Each tab-separated pair of the claim lines keeps a blank between them.
        const std::pair<const char *, const char *> neighbours[] = {
            {"W123456789", "Account: PAT0042"}, {"DOE, JANE", "MemberID:"}, {"03-01-2024", "Status: Accepted"},
            {"Patient:", "DOE, JANE"}, {"Date Time:", "03-16-24"}};
        for (const auto &[left, right] : neighbours) {
            const int leftAt = view.toPlainText().indexOf(left); // its neighbour follows on the same line
            EXPECT_GE(LeftOf(view, right, false, leftAt) - LeftOf(view, left, true), blank) << left << " | " << right;
        }
        // The end of the widest line can be scrolled to.
        const int end = LeftOf(view, "(SUBMIT12345)", true);
        EXPECT_LE(end, view.viewport()->width() + view.horizontalScrollBar()->maximum());
        EXPECT_NE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
        form.Close1Click();
    });
}

TEST_F(PostTransmit, Convert997ReportsTheOlderAcknowledgment)
{
    form.AddFile(File("ACK.997", ReadFixture("golden.997")));
    form.FormShow();
    form.Convert997();
    EXPECT_EQ(View().rfind("\n\t\t\t997 Functional Acknowledgment\n", 0), 0u);
    EXPECT_NE(View().find("Batch Status: REJECTED\nError: 5  Reason: One or more segments in error\n"), std::string::npos);
    EXPECT_EQ(form.ViewColour(), ReportColour::Red);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(PostTransmit, ArchiveCleansOnlyUnderTheBrantolName)
{
    const fs::path encoded = root / "EMC" / "encoded" / "X.ENC";
    std::ofstream(encoded) << "x";
    form.AddFile(File("A.RSP", "REPORT"));
    std::string view;
    WhileShown([&] {
        form.ArchiveFiles1Click();
        view = View();
    });
    EXPECT_TRUE(fs::exists(encoded));
    EXPECT_EQ(view, "ARCHVIVING FILES PLEASE WAIT.\nARCHIVE COMPLETE.");
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.MainMenu1->isEnabled());

    form.SetProgramPath("/opt/corvasta/Brantol.exe");
    form.AddFile(File("A.RSP", "REPORT"));
    WhileShown([&] { form.ArchiveFiles1Click(); });
    EXPECT_FALSE(fs::exists(encoded));
    EXPECT_TRUE(fs::exists(root / "EMC" / "A.RSP"));
}

TEST_F(PostTransmit, MissingFirstFileIsShownAsMissing)
{
    const std::string second = File("B.RSP", "SECOND");
    form.AddFile(Missing("GONE.RSP"));
    form.AddFile(second);
    std::string caption, view;
    bool next = false, previous = true;
    WhileShown([&] {
        caption = Caption();
        view = View();
        next = form.Next1->isEnabled();
        previous = form.Previous1->isEnabled();
        form.Next1Click();
        view += "|" + View();
        form.close();
    });
    EXPECT_EQ(caption, "File does not exists.");
    EXPECT_EQ(view, "|SECOND");
    EXPECT_TRUE(next);
    EXPECT_FALSE(previous);
    EXPECT_EQ(devices.chooseCalls, 0);
}

TEST_F(PostTransmit, ConvertedReportPrintsInItsColour)
{
    form.AddFile(File("ACK.999", ReadFixture("golden.999")));
    form.FormShow();
    form.Convert999();
    ASSERT_EQ(form.ViewColour(), ReportColour::Red);
    form.Print1Click();
    ASSERT_EQ(devices.pdfs.size(), 1);
    EXPECT_NE(PdfText(devices.pdfs[0]).find("999 5010 Acknowledgment"), std::string::npos);
    const InkCount ink = PdfInk(devices.pdfs[0]);
    EXPECT_GT(ink.red, 0);
    EXPECT_EQ(ink.dark, 0);

    // The file as it came, printed before any conversion, is black.
    form.AddFile(File("B.RSP", "PLAIN TEXT REPORT"));
    form.Next1Click();
    form.Print1Click();
    ASSERT_EQ(devices.pdfs.size(), 2);
    const InkCount plain = PdfInk(devices.pdfs[1]);
    EXPECT_GT(plain.dark, 0);
    EXPECT_EQ(plain.red, 0);
}

TEST_F(PostTransmit, PrintAllRestoresTheMenuAfterAnError)
{
    const std::string a = File("A.RSP", "FIRST"), b = File("B.RSP", "SECOND"), c = File("C.RSP", "THIRD");
    for (const std::string &path : {a, b, c})
        form.AddFile(path);
    form.FormShow();
    devices.failAtJob = 1;
    EXPECT_THROW(form.PrintAll1Click(), std::runtime_error);
    EXPECT_EQ(devices.titles, (std::vector<std::string>{"A.RSP"}));
    EXPECT_TRUE(form.MainMenu1->isEnabled());
    EXPECT_EQ(Caption(), "2 of 3 " + b);
    EXPECT_TRUE(form.Previous1->isEnabled());
    EXPECT_TRUE(form.Next1->isEnabled());
}

TEST_F(PostTransmit, OpenDialogOffersEveryFilterAndPreselectsTheClearinghouses)
{
    struct {
        int index;
        const char *selected;
    } cases[] = {{0, "Response Reports"}, {1, "Response Reports"}, {2, "Archived Responses *.txt"},
                 {3, "RSP Files"}, {4, "All Files"}};
    const QStringList all = {
        "Response Reports (*.rsp *.ibt *.ebt *.rpt *.dpt *.TAT *.TA1 *.IBR *.EBR *.DPR *.999 *.277 *.997)",
        "Archived Responses *.txt (*.txt)", "RSP Files (*.RSP)", "All Files (*)"};
    PostTransmitDevices real;
    for (const auto &c : cases) {
        QStringList filters;
        QString selected;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            dialog->reject();
        });
        QStringList chosen;
        EXPECT_FALSE(real.ChooseFiles(&form, QString::fromStdString(Emc()), c.index, chosen));
        EXPECT_EQ(filters, all);
        EXPECT_TRUE(selected.startsWith(QString::fromLatin1(c.selected) + " (")) << c.index;
    }
}

// What the open dialog lists in the working folder under its first filter:
// the acknowledgments the program fetches itself are among them.
TEST_F(PostTransmit, ResponseReportsFilterListsTheAcknowledgments)
{
    for (const char *name : {"A.999", "B.277", "C.997", "D.RSP", "E.ibt", "notes.doc", "F.txt"})
        File(name, "X");
    QStringList listed;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *view = dialog->findChild<QListView *>("listView");
        ASSERT_NE(view, nullptr);
        // The folder is read in the background: five reports and the "encoded" folder.
        for (int i = 0; i < 200 && view->model()->rowCount(view->rootIndex()) < 6; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        QCoreApplication::processEvents();
        const QModelIndex folder = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(folder); ++row) {
            const QModelIndex item = view->model()->index(row, 0, folder);
            if (item.flags() & Qt::ItemIsEnabled)
                listed << item.data().toString();
        }
        dialog->reject();
    });
    PostTransmitDevices real;
    QStringList chosen;
    EXPECT_FALSE(real.ChooseFiles(&form, QString::fromStdString(Emc()), 1, chosen));
    listed.removeAll("encoded");
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"A.999", "B.277", "C.997", "D.RSP", "E.ibt"}));
}

TEST_F(PostTransmit, FitsTheScreenAndCtrlHomeEndReachBothEndsOfAReport)
{
    std::string text;
    for (int i = 1; i <= 3000; ++i)
        text += "CLAIM " + std::to_string(i) + "\n";
    form.AddFile(File("LONG.RSP", text));
    form.show();
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form.frameGeometry())) << form.width() << "x" << form.height();
    EXPECT_LT(form.height(), screen.height()) << "no room left for the title bar";

    QScrollBar *bar = form.RichEdit1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(form.RichEdit1, &event);
    };
    press(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    press(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    form.hide();
}

TEST_F(PostTransmit, AcknowledgmentWithControlSeparatorsConvertsInTheView)
{
    const std::string separators = ReplaceAll(
        ReplaceAll(ReplaceAll(ReadFixture("providers.277"), "*", "\x1D"), ":", "\x1F"), "~", "\x1C");
    form.AddFile(File("ACK.277", separators));
    // Cut inside the last claim, the file ends before its IEA.
    form.AddFile(File("CUT.277", separators.substr(0, separators.find("PAT0050"))));
    form.FormShow();
    form.Convert277CA();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_NE(View().find("Status: Rejected"), std::string::npos);
    EXPECT_NE(View().find(" Provider:  LAKESIDE PHYSICAL MEDICINE (1987654320)"), std::string::npos);
    EXPECT_EQ(form.ViewColour(), ReportColour::Red);

    form.Next1Click();
    form.Convert277CA();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(View().rfind("WARNING: The file is incomplete (the file ends before its IEA segment); the report shows "
                           "what was read.\n\n\t\t277CA Health Care Claim Acknowledgement\n",
                           0),
              0u);
    EXPECT_NE(View().find("  Patient:\tPOE, EDGAR"), std::string::npos);
}

// Printing through the test's spooler with the system's print dialog, as
// an operator answers it.
class PostTransmitPrintDialog : public PostTransmit {
protected:
    void SetUp() override
    {
        if (!spooler.SkipReason().empty())
            GTEST_SKIP() << spooler.SkipReason();
        PostTransmit::SetUp();
        form.SetDevices(nullptr);
        spooler.AddQueue("responses", "Letter", false);
    }

    // A report of `lines` numbered lines, each saying its file.
    std::string Report(const std::string &name, int lines)
    {
        std::string text;
        for (int i = 1; i <= lines; ++i)
            text += name + " LINE " + std::to_string(1000 + i) + "\n";
        return File(name, text);
    }

    // The first line of each page of the queue's jobs after job `after`.
    std::vector<std::string> PrintedPages(int after = 0)
    {
        std::vector<std::string> firsts;
        for (int job = after + 1; job <= spooler.LastJob("responses"); ++job)
            for (const std::string &page : spooler.JobPages(job)) {
                const size_t at = page.find(" LINE ");
                firsts.push_back(at == std::string::npos ? "" : page.substr(at - 5, 15));
            }
        return firsts;
    }

    TTestSpooler spooler;
};

TEST_F(PostTransmitPrintDialog, ThePagesBoxTakesPageListsForOneFileAndForAll)
{
    form.AddFile(Report("A.RSP", 150));
    form.AddFile(Report("B.RSP", 150));
    form.FormShow();
    ExpectPageEntriesPrintTheirPages([this] { form.Print1Click(); },
                                     [this] { return PrintedPages(spooler.LastJob("responses") - 1); });
    const std::vector<std::string> pages = PrintedPages(spooler.LastJob("responses") - 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].substr(0, 11), "A.RSP LINE ");

    // Print All: the pages chosen of every file.
    const int before = spooler.LastJob("responses");
    TPrintDialogAnswer second("2");
    form.PrintAll1Click();
    EXPECT_EQ(second.Refusal.toStdString(), "");
    std::vector<std::string> expected{pages[0], pages[0]};
    expected[1].replace(0, 1, "B");
    EXPECT_EQ(PrintedPages(before), expected);
    EXPECT_TRUE(prompter.texts().empty());
}

TEST_F(PostTransmitPrintDialog, ASpoolerStoppedWhileTheDialogIsOpenIsNamed)
{
    form.AddFile(Report("A.RSP", 10));
    form.FormShow();
    TPrintDialogAnswer stopping("", [this] { spooler.Stop(); });
    form.Print1Click();
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(prompter.texts()[0].rfind("The report was not printed. The print spooler (", 0), 0u) << prompter.texts()[0];
}

// Print All with the spooler gone: the files are named and the reason, the
// same for each, is said once.
TEST_F(PostTransmitPrintDialog, PrintAllSaysAReasonAllFilesShareOnce)
{
    form.AddFile(Report("A.RSP", 10));
    form.AddFile(Report("B.RSP", 10));
    form.FormShow();
    TPrintDialogAnswer stopping("", [this] { spooler.Stop(); });
    form.PrintAll1Click();
    ASSERT_EQ(prompter.texts().size(), 1u);
    const std::string text = prompter.texts()[0];
    EXPECT_EQ(text.rfind("The response files A.RSP, B.RSP were not printed. The print spooler (", 0), 0u) << text;
    EXPECT_EQ(text.find("The print spooler ("), text.rfind("The print spooler (")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}
