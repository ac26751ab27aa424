#include "AckFixtures.h"
#include "PostTransmit.h"
#include "ScriptedPrompter.h"
#include "Shared.h"

#include <QMenuBar>
#include <QPlainTextEdit>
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
    bool SetupPrinter(QWidget *, QPrinter &printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        return printAnswer;
    }
    void PrintDocument(QPrinter &printer, QTextDocument &document, const QString &title) override
    {
        titles.push_back(title.toStdString());
        menuEnabledWhilePrinting.push_back(form->MainMenu1->isEnabled());
        const QString pdf = QString::fromStdString((pdfFolder / (std::to_string(titles.size()) + ".pdf")).string());
        printer.setOutputFileName(pdf);
        PostTransmitDevices::PrintDocument(printer, document, title);
        pdfs.push_back(pdf);
    }

    TfrmPostTransmit *form = nullptr;
    fs::path pdfFolder;
    bool openAnswer = false;
    QStringList toChoose;
    int chooseCalls = 0;
    QString lastFolder;
    int lastFilterIndex = -1;
    bool printAnswer = true;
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

TEST_F(PostTransmit, Convert997ReportsTheOlderAcknowledgment)
{
    form.AddFile(File("ACK.997", ReadFixture("golden.997")));
    form.FormShow();
    form.Convert997();
    EXPECT_EQ(View().rfind("\n\t\t\t997 Functional Acknowledgment\n", 0), 0u);
    EXPECT_NE(View().find("Batch Status: REJECTED\nError: 5\nError: 2\n"), std::string::npos);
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
