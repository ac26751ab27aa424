#pragma once
// Where a printout goes. Windows ask through this so that a test can print to
// a PDF file and answer the print dialog itself.
#include <memory>

class QPrinter;
class QWidget;

class IPrinterChoice {
public:
    virtual ~IPrinterChoice() = default;
    // The printer a job goes to; nullptr when no printer is installed.
    virtual QPrinter *Printer() = 0;
    // The print dialog on that printer for a document of pageCount pages;
    // true when the operator confirmed it.
    virtual bool Execute(QPrinter &printer, int pageCount, QWidget *parent) = 0;
};

// The system's default printer and the standard print dialog.
class TSystemPrinterChoice : public IPrinterChoice {
public:
    TSystemPrinterChoice();
    ~TSystemPrinterChoice() override;
    QPrinter *Printer() override;
    bool Execute(QPrinter &printer, int pageCount, QWidget *parent) override;

private:
    std::unique_ptr<QPrinter> printer_;
};
