#include "PostTransmit.h"

#include "PrintJob.h"
#include "Prompter.h"
#include "RejectTable.h"
#include "Shared.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Exchange files are plain ASCII; Latin-1 keeps any stray byte as it is.
bool LoadTextFile(const std::string &path, QString &text)
{
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromLatin1(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return true;
}

QColor ColourOf(ReportColour colour)
{
    switch (colour) {
    case ReportColour::Red:
        return Qt::red;
    case ReportColour::Blue:
        return Qt::blue;
    case ReportColour::Black:
        break;
    }
    return Qt::black;
}

QFont ViewFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    return font;
}

// A text as the viewer prints it: in the view's font and colour.
std::unique_ptr<QTextDocument> PrintedDocument(const QString &text, ReportColour colour)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(ViewFont());
    document->setPlainText(text);
    QTextCharFormat format;
    format.setForeground(ColourOf(colour));
    QTextCursor all(document.get());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    return document;
}

// The files Print All could not print: a reason they share is said once,
// others each beside its file.
std::string NotPrintedText(const std::vector<std::pair<std::string, std::string>> &failed)
{
    const bool shared = std::all_of(failed.begin(), failed.end(),
                                    [&](const auto &f) { return f.second == failed.front().second; });
    std::string text;
    if (shared) {
        for (const auto &[file, why] : failed)
            text += (text.empty() ? "" : ", ") + file;
        return (failed.size() == 1 ? "The response file " + text + " was not printed. "
                                   : "The response files " + text + " were not printed. ")
               + failed.front().second;
    }
    text = "These response files were not printed:";
    for (const auto &[file, why] : failed)
        text += "\n" + file + ": " + why;
    return text;
}

PostTransmitDevices &QtDevices()
{
    static PostTransmitDevices devices;
    return devices;
}

} // namespace

bool PostTransmitDevices::ChooseFiles(QWidget *parent, const QString &folder, int filterIndex, QStringList &files)
{
    QStringList filters;
    for (const OpenFilter &f : OpenFilters())
        filters << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(f.caption), QString::fromLatin1(f.patterns));
    QFileDialog dialog(parent, QStringLiteral("Open"), folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(std::max(filterIndex, 1) - 1));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    files = dialog.selectedFiles();
    return true;
}

bool PostTransmitDevices::SetupPrinter(QWidget *parent, QPrinter &printer, int pageCount)
{
    QPrintDialog dialog(&printer, parent);
    OfferPages(dialog, pageCount);
    return dialog.exec() == QDialog::Accepted;
}

std::string PostTransmitDevices::PrintDocument(QPrinter &printer, QTextDocument &document, const QString &title,
                                               const TPrintPages &pages)
{
    printer.setDocName(title);
    std::string failure;
    PrintTextDocument(document, printer, pages, failure);
    return failure;
}

TfrmPostTransmit::TfrmPostTransmit(QWidget *parent)
    : QDialog(parent), programPath(QCoreApplication::applicationFilePath().toStdString())
{
    setWindowTitle(QStringLiteral("Post Transmit"));
    resize(820, 600);

    MainMenu1 = new QMenuBar(this);
    Close1 = MainMenu1->addAction(QStringLiteral("&Close"));
    Open1 = MainMenu1->addAction(QStringLiteral("&Open"));
    Previous1 = MainMenu1->addAction(QStringLiteral("Pre&vious"));
    Next1 = MainMenu1->addAction(QStringLiteral("&Next"));
    Print1 = MainMenu1->addAction(QStringLiteral("&Print"));
    PrintAll1 = MainMenu1->addAction(QStringLiteral("Print &All"));
    Maintenance1 = MainMenu1->addMenu(QStringLiteral("Maintenance"));
    ArchiveFiles1 = Maintenance1->addAction(QStringLiteral("Archive Response Files"));
    ProcessRejects1 = MainMenu1->addMenu(QStringLiteral("Process Rejects"));
    ProcessCurrentFile1 = ProcessRejects1->addAction(QStringLiteral("Process Current File"));
    ProcessAllFiles1 = ProcessRejects1->addAction(QStringLiteral("Process All Files"));
    Convert9991 = MainMenu1->addAction(QStringLiteral("Convert 999"));
    Convert277CA1 = MainMenu1->addAction(QStringLiteral("Convert 277CA"));

    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setReadOnly(true);
    // Read-only, yet the keys move through a long report (Ctrl+Home, Ctrl+End).
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(ViewFont());
    // Reports line their columns up with tabs: stops every eight characters
    // keep at least one blank between columns, and a line wider than the
    // window is scrolled to, never cut.
    RichEdit1->setTabStopDistance(8 * QFontMetricsF(RichEdit1->font()).horizontalAdvance(QLatin1Char(' ')));
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    DefineRejectionTable(memRejections);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(RichEdit1);

    using Handler = void (TfrmPostTransmit::*)();
    const std::pair<QAction *, Handler> handlers[] = {
        {Close1, &TfrmPostTransmit::Close1Click},
        {Open1, &TfrmPostTransmit::Open1Click},
        {Previous1, &TfrmPostTransmit::Previous1Click},
        {Next1, &TfrmPostTransmit::Next1Click},
        {Print1, &TfrmPostTransmit::Print1Click},
        {PrintAll1, &TfrmPostTransmit::PrintAll1Click},
        {ArchiveFiles1, &TfrmPostTransmit::ArchiveFiles1Click},
        {ProcessCurrentFile1, &TfrmPostTransmit::ProcessCurrentFile1Click},
        {ProcessAllFiles1, &TfrmPostTransmit::ProcessAllFiles1Click},
        {Convert9991, &TfrmPostTransmit::Convert999},
        {Convert277CA1, &TfrmPostTransmit::Convert277CA},
    };
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
}

void TfrmPostTransmit::AddFile(const std::string &fileName, int, int)
{
    fileList.AddFile(fileName);
}

void TfrmPostTransmit::ShowReports(const std::string &folder)
{
    EMCFolder = folder;
    dlgInitialDir = QString::fromStdString(folder);
    dlgFilterIndex = OpenFilterIndex(Clearinghouse);
    exec();
}

void TfrmPostTransmit::SetDevices(PostTransmitDevices *d)
{
    devices = d;
}

PostTransmitDevices &TfrmPostTransmit::Devices()
{
    return devices ? *devices : QtDevices();
}

void TfrmPostTransmit::setVisible(bool visible)
{
    if (visible && !isVisible())
        FitToScreen();
    QDialog::setVisible(visible);
}

// The design size is taller than a small laptop screen once the title bar is
// added; the window is made to fit the screen it opens on, scroll bar in view.
void TfrmPostTransmit::FitToScreen()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    // The window system tells the frame once the window has been on screen;
    // before that the title bar is estimated.
    create();
    QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    resize(size().boundedTo(room.size()));
}

void TfrmPostTransmit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmPostTransmit::done(int result)
{
    fileList.Clear();
    QDialog::done(result);
}

void TfrmPostTransmit::FormShow()
{
    fileList.DropPlaceholder();
    fileList.SetCurrentIndex(0);
    ApplyMenuState();
    if (fileList.Empty()) {
        RichEdit1->clear();
        Open1Click();
        return;
    }
    // A first file that has gone since it was listed is shown as missing,
    // as Next and Previous show it.
    ShowCurrentFile();
}

// Loads the file at the current index; a missing one leaves an empty view.
void TfrmPostTransmit::ShowCurrentFile()
{
    QString text;
    const bool loaded = LoadTextFile(fileList.Current(), text);
    LoadIntoView(text);
    setWindowTitle(loaded ? QString::fromStdString(fileList.CaptionText()) : QString::fromLatin1(MissingFileCaption));
}

// A newly loaded file starts black: the alarm colour belongs to the report
// it was set for.
void TfrmPostTransmit::LoadIntoView(const QString &text)
{
    SetViewColour(ReportColour::Black);
    RichEdit1->setPlainText(text);
}

void TfrmPostTransmit::SetViewColour(ReportColour colour)
{
    viewColour = colour;
    QPalette palette = RichEdit1->palette();
    palette.setColor(QPalette::Text, ColourOf(colour));
    RichEdit1->setPalette(palette);
}

void TfrmPostTransmit::ApplyMenuState()
{
    Previous1->setEnabled(fileList.CanPrevious());
    Next1->setEnabled(fileList.CanNext());
}

void TfrmPostTransmit::Next1Click()
{
    fileList.StepNext();
    ShowCurrentFile();
    ApplyMenuState();
}

void TfrmPostTransmit::Previous1Click()
{
    fileList.StepPrevious();
    ShowCurrentFile();
    ApplyMenuState();
}

void TfrmPostTransmit::Open1Click()
{
    QStringList chosen;
    if (!Devices().ChooseFiles(this, dlgInitialDir, dlgFilterIndex, chosen))
        return;
    std::vector<std::string> paths;
    for (const QString &f : chosen)
        paths.push_back(f.toStdString());
    fileList.Replace(std::move(paths));
    if (fileList.Empty()) {
        RichEdit1->clear();
    } else {
        QString text;
        if (LoadTextFile(fileList.Current(), text)) {
            LoadIntoView(text);
            setWindowTitle(QString::fromStdString(fileList.CaptionText()));
        } else {
            LoadIntoView(chosen.join(QLatin1Char('\n')));
        }
    }
    ApplyMenuState();
}

void TfrmPostTransmit::Close1Click()
{
    // The open dialog keeps no chosen files between runs; only the list needs emptying.
    fileList.Clear();
    close();
}

std::string TfrmPostTransmit::PrintView(QPrinter &printer, const TPrintPages &pages)
{
    const std::unique_ptr<QTextDocument> document = PrintedDocument(RichEdit1->toPlainText(), viewColour);
    return Devices().PrintDocument(printer, *document, QString::fromStdString(FileNameOnly(fileList.Current())), pages);
}

bool TfrmPostTransmit::AskPrinter(QPrinter &printer, const QStringList &texts)
{
    UseListedPrinter(printer);
    int pageCount = 1;
    for (const QString &text : texts)
        pageCount = std::max(pageCount, TextDocumentPageCount(*PrintedDocument(text, viewColour), printer));
    return Devices().SetupPrinter(this, printer, pageCount);
}

void TfrmPostTransmit::Print1Click()
{
    if (fileList.Empty())
        return;
    QPrinter printer;
    if (AskPrinter(printer, {RichEdit1->toPlainText()})) {
        if (const std::string failure = PrintView(printer, ChosenPages(printer)); !failure.empty())
            Prompter().warning(SReportNotPrinted + failure);
    }
    if (OffersRejectProcessing(Clearinghouse) &&
        Prompter().askYesNo("Would you like to process the current response file for rejects?"))
        ProcessRejects(fileList.Files(), fileList.CurrentIndex());
}

void TfrmPostTransmit::PrintAll1Click()
{
    if (fileList.Empty())
        return;
    MainMenu1->setEnabled(false);
    const auto restore = qScopeGuard([this] {
        setWindowTitle(QString::fromStdString(fileList.CaptionText()));
        ApplyMenuState();
        MainMenu1->setEnabled(true);
    });
    // The pages chosen apply to every file: the dialog offers those of the longest.
    QStringList texts;
    for (const std::string &file : fileList.Files())
        if (QString text; LoadTextFile(file, text))
            texts << text;
    QPrinter printer;
    if (AskPrinter(printer, texts)) {
        const TPrintPages pages = ChosenPages(printer);
        std::vector<std::pair<std::string, std::string>> failed;
        for (int i = 0; i < fileList.Count(); ++i) {
            QString text;
            if (!LoadTextFile(fileList.Files()[static_cast<size_t>(i)], text))
                continue;
            fileList.SetCurrentIndex(i);
            LoadIntoView(text);
            if (const std::string failure = PrintView(printer, pages); !failure.empty())
                failed.emplace_back(FileNameOnly(fileList.Current()), failure);
        }
        if (!failed.empty())
            Prompter().warning(NotPrintedText(failed));
    }
    if (OffersRejectProcessing(Clearinghouse) &&
        Prompter().askYesNo("Would you like to process the current list of response files for rejects?"))
        ProcessRejects(fileList.Files(), -1);
}

void TfrmPostTransmit::ArchiveFiles1Click()
{
    MainMenu1->setEnabled(false);
    RichEdit1->clear();
    RichEdit1->appendPlainText(QStringLiteral("ARCHVIVING FILES PLEASE WAIT."));
    QCoreApplication::processEvents();
    WorkingFolderCleanUp();
    RichEdit1->appendPlainText(QStringLiteral("ARCHIVE COMPLETE."));
    QCoreApplication::processEvents();
    MainMenu1->setEnabled(true);
    close();
}

void TfrmPostTransmit::WorkingFolderCleanUp()
{
    if (!RunsAsBrantol(programPath))
        return;
    EMCFolder = IncludeTrailingBackslashUpper(EMCFolder);
    CleanWorkingFolder(EMCFolder, ArchiveFolder);
}

void TfrmPostTransmit::ProcessCurrentFile1Click()
{
    ProcessRejectsFromMenu(fileList.CurrentIndex());
}

void TfrmPostTransmit::ProcessAllFiles1Click()
{
    ProcessRejectsFromMenu(-1);
}

void TfrmPostTransmit::ProcessRejectsFromMenu(int index)
{
    if (!OffersRejectProcessing(Clearinghouse)) {
        Prompter().info("This Program will only process Claims for CareVu and MCSI.");
        return;
    }
    ProcessRejects(fileList.Files(), index);
}

void TfrmPostTransmit::ProcessRejects(const std::vector<std::string> &list, int index)
{
    if (!OffersRejectProcessing(Clearinghouse))
        return;
    if (!RunsAsBrantol(programPath)) {
        Prompter().info(NotSupportedText);
        return;
    }
    // A table fault ends the scan with its message, as any unhandled error would.
    try {
        memRejections.SetActive(true);
        MemRejectionsStore store(memRejections);
        ScanRejectReports(list, index, store);
    } catch (const std::exception &error) {
        Prompter().error(error.what());
    }
}

void TfrmPostTransmit::Convert999()
{
    ApplyConversion(AckKind::Ack999);
}

void TfrmPostTransmit::Convert277CA()
{
    ApplyConversion(AckKind::Ack277CA);
}

void TfrmPostTransmit::Convert997()
{
    ApplyConversion(AckKind::Ack997);
}

void TfrmPostTransmit::ApplyConversion(AckKind kind)
{
    const ViewConversion result = ConvertView(kind, RichEdit1->toPlainText().toLatin1().toStdString(), viewColour,
                                              Clearinghouse, fileList.Current());
    if (!result.message.empty()) {
        Prompter().warning(result.message);
        return;
    }
    RichEdit1->setPlainText(QString::fromLatin1(result.text));
    SetViewColour(result.colour);
}
