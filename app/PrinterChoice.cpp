#include "PrinterChoice.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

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

bool PrintTextDocument(const QTextDocument &document, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;

    // Lay the text out at the printer's resolution, one page per paint rectangle.
    std::unique_ptr<QTextDocument> doc(document.clone());
    doc->documentLayout()->setPaintDevice(&printer);
    const QSizeF page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    doc->setPageSize(page);

    for (int i = 0; i < doc->pageCount(); ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        const QRectF area(0, i * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -area.top());
        doc->drawContents(&painter, area);
        painter.restore();
    }
    return painter.end();
}
