#pragma once
// The error-report window: shows the data-error lines of a failed build and
// prints them.
#include <QDialog>
#include <string>

#include "PrinterChoice.h"

class QMenuBar;
class QAction;
class QTextEdit;

class TfrmOutput : public QDialog {
public:
    explicit TfrmOutput(QWidget *parent = nullptr);
    ~TfrmOutput() override;

    QTextEdit *mmoOutput;
    QMenuBar *MainMenu1;
    QAction *Print1;

    // Prints the text as a job named title, after the print dialog when ask.
    // True only when the job was printed; a print that fails is told.
    bool PrintReport(const std::string &title, bool ask);
    void Print1Click();

    // Replaces the printer and print dialog (not owned); nullptr restores the system's.
    void SetPrinterChoice(IPrinterChoice *choice);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TSystemPrinterChoice systemPrinter_;
    IPrinterChoice *printers_;
};
