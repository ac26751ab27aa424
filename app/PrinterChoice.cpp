#include "PrinterChoice.h"

#include <QPrintDialog>
#include <QPrinter>

#include "PrintJob.h"

TSystemPrinterChoice::TSystemPrinterChoice() = default;
TSystemPrinterChoice::~TSystemPrinterChoice() = default;

QPrinter *TSystemPrinterChoice::Printer()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // With no printer installed there is nothing to print on.
    if (!UseListedPrinter(*printer_))
        return nullptr;
    return printer_.get();
}

bool TSystemPrinterChoice::Execute(QPrinter &printer, int pageCount, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    OfferPages(dialog, pageCount);
    return dialog.exec() == QDialog::Accepted;
}
