#include "PrinterChoice.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

TSystemPrinterChoice::TSystemPrinterChoice() = default;
TSystemPrinterChoice::~TSystemPrinterChoice() = default;

QPrinter *TSystemPrinterChoice::Printer()
{
    // With no printer installed there is nothing to print on.
    if (QPrinterInfo::defaultPrinter().isNull())
        return nullptr;
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return printer_.get();
}

bool TSystemPrinterChoice::Execute(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
