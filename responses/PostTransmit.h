#pragma once
// The response viewer: shows, steps through and prints the files that came
// back from the clearinghouse, turns 999 and 277CA acknowledgments into
// readable reports and scans text reports for rejected claims.
#include "ResponseFiles.h"
#include "memdataset.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QShowEvent;
class QTextDocument;
struct TPrintPages;

// The viewer's open dialog, print dialog and printer; tests replace them.
class PostTransmitDevices {
public:
    virtual ~PostTransmitDevices() = default;
    // dlgOpenFile, multiple selection: true on OK, the chosen files in the dialog's order.
    virtual bool ChooseFiles(QWidget *parent, const QString &folder, int filterIndex, QStringList &files);
    // PrintDialog1 for documents of up to pageCount pages: true on OK.
    virtual bool SetupPrinter(QWidget *parent, QPrinter &printer, int pageCount);
    // One print job of the chosen pages under the given title; empty when it
    // was printed, else why not.
    virtual std::string PrintDocument(QPrinter &printer, QTextDocument &document, const QString &title,
                                      const TPrintPages &pages);
};

class TfrmPostTransmit : public QDialog {
public:
    explicit TfrmPostTransmit(QWidget *parent = nullptr);

    // Appends to the file list; callers' further arguments have no effect.
    void AddFile(const std::string &fileName, int = 0, int = 0);
    // Shows the window modally on the working folder.
    void ShowReports(const std::string &folder);

    void FormShow();
    void Close1Click();
    void Open1Click();
    void Previous1Click();
    void Next1Click();
    void Print1Click();
    void PrintAll1Click();
    void ArchiveFiles1Click();
    void ProcessCurrentFile1Click();
    void ProcessAllFiles1Click();
    void Convert999();
    void Convert277CA();
    // The older 997 report; no menu item offers it.
    void Convert997();
    void ProcessRejects(const std::vector<std::string> &list, int index);

    const ResponseFileList &FileList() const { return fileList; }
    ReportColour ViewColour() const { return viewColour; }
    // Not owned; nullptr restores the real dialogs and printer.
    void SetDevices(PostTransmitDevices *devices);
    // The running program's path, for the "BRANTOL.EXE" condition.
    void SetProgramPath(const std::string &path) { programPath = path; }

    QMenuBar *MainMenu1;
    QAction *Close1;
    QAction *Open1;
    QAction *Previous1;
    QAction *Next1;
    QAction *Print1;
    QAction *PrintAll1;
    QMenu *Maintenance1;
    QAction *ArchiveFiles1;
    QMenu *ProcessRejects1;
    QAction *ProcessCurrentFile1;
    QAction *ProcessAllFiles1;
    QAction *Convert9991;
    QAction *Convert277CA1;
    QPlainTextEdit *RichEdit1;
    // The reject scan's rows; opened by the first scan, kept for the run.
    TMemData memRejections;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    // Every way of closing ends here: the list starts empty next time.
    void done(int result) override;

private:
    void ShowCurrentFile();
    void LoadIntoView(const QString &text);
    void SetViewColour(ReportColour colour);
    void ApplyMenuState();
    // Prints what the view shows; empty when printed, else why not.
    std::string PrintView(QPrinter &printer, const TPrintPages &pages);
    // The print dialog for the pages of the texts; true on OK.
    bool AskPrinter(QPrinter &printer, const QStringList &texts);
    void ApplyConversion(AckKind kind);
    void ProcessRejectsFromMenu(int index);
    void WorkingFolderCleanUp();
    void FitToScreen();
    PostTransmitDevices &Devices();

    ResponseFileList fileList;
    ReportColour viewColour = ReportColour::Black;
    PostTransmitDevices *devices = nullptr;
    std::string programPath;
    // dlgOpenFile's state between showings.
    QString dlgInitialDir;
    int dlgFilterIndex = 1;
};
