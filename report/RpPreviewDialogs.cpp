#include "RpPreviewDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "RpPrintDialog.h"
#include "RpSearchDlg.h"

namespace {

// The platform's filter text ("Name (*.x)|*.x|...") as Qt's name filters.
QStringList NameFilters(const std::string &filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList names;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        names << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + parts[i + 1] + ")");
    return names;
}

// The device's sides code of a QPrinter duplex choice; "auto" binds on the
// long edge of the page as it is turned.
int RpDuplexCode(QPrinter::DuplexMode mode, TPrinterOrientation orientation)
{
    switch (mode) {
    case QPrinter::DuplexLongSide: return DMDUP_VERTICAL;
    case QPrinter::DuplexShortSide: return DMDUP_HORIZONTAL;
    case QPrinter::DuplexAuto: return orientation == poLandscape ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
    default: return DMDUP_SIMPLEX;
    }
}

class QtPreviewDialogs : public IRpPreviewDialogs {
public:
    bool InputQuery(QWidget *owner, const std::string &caption, const std::string &prompt,
                    std::string &value) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(owner, QString::fromStdString(caption),
                                                   QString::fromStdString(prompt), QLineEdit::Normal,
                                                   QString::fromStdString(value), &ok);
        if (ok)
            value = text.toStdString();
        return ok;
    }

    bool AskSearch(QWidget *owner, std::string &text, bool &matchCase) override
    {
        TSearchDlg dialog(owner);
        dialog.TextToFind->setText(QString::fromStdString(text));
        dialog.MatchCase->setChecked(matchCase);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.TextToFind->text().toStdString();
        matchCase = dialog.MatchCase->isChecked();
        return true;
    }

    bool AskSaveFile(QWidget *owner, const std::string &filter, const std::string &defaultExtension,
                     std::string &fileName, int &filterIndex) override
    {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(NameFilters(filter));
        dialog.setDefaultSuffix(QString::fromStdString(defaultExtension));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        fileName = dialog.selectedFiles().front().toStdString();
        filterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
        return true;
    }

    bool AskOpenFile(QWidget *owner, const std::string &filter, std::string &fileName) override
    {
        const QString name =
            QFileDialog::getOpenFileName(owner, QString(), QString(), NameFilters(filter).join(";;"));
        if (name.isEmpty())
            return false;
        fileName = name.toStdString();
        return true;
    }

    bool RunPrintDialog(QWidget *owner, TRpPrintDialog &d) override
    {
        const std::vector<std::string> printers = TPrinter::Printers();
        QPrinter printer(QPrinter::HighResolution);
        if (d.PrinterIndex >= 0 && d.PrinterIndex < int(printers.size()))
            printer.setPrinterName(QString::fromStdString(printers[size_t(d.PrinterIndex)]));
        printer.setCopyCount(std::max(d.Copies, 1));
        printer.setCollateCopies(d.Collate);
        if (const QPageSize::PageSizeId id = QPageSize::id(d.PaperSize); d.PaperSize > 0 && id != QPageSize::Custom)
            printer.setPageSize(QPageSize(id));
        else if (d.PaperWidth > 0 && d.PaperLength > 0)
            printer.setPageSize(QPageSize(QSizeF(d.PaperWidth / 10.0, d.PaperLength / 10.0), QPageSize::Millimeter));
        printer.setColorMode(d.Color == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
        if (const int source = RpPaperSourceOfBinCode(d.PaperBin); source >= 0)
            printer.setPaperSource(QPrinter::PaperSource(source));
        if (d.DuplexCode != 0)
            printer.setDuplex(d.DuplexCode == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                              : d.DuplexCode == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                                 : QPrinter::DuplexNone);
        printer.setPageOrientation(d.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPrintDialog dialog(&printer, owner);
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintCollateCopies |
                                                           QAbstractPrintDialog::PrintShowPageSize;
        if (d.Options.Contains(poPrintToFile) && !d.Options.Contains(poDisablePrintToFile))
            options |= QAbstractPrintDialog::PrintToFile;
        if (d.Options.Contains(poPageNums))
            options |= QAbstractPrintDialog::PrintPageRange;
        if (d.Options.Contains(poSelection))
            options |= QAbstractPrintDialog::PrintSelection;
        dialog.setOptions(options);
        dialog.setMinMax(d.MinPage, d.MaxPage);
        if (d.FromPage > 0 && d.ToPage >= d.FromPage)
            dialog.setFromTo(d.FromPage, d.ToPage);
        dialog.setPrintRange(d.PrintRange == prPageNums    ? QAbstractPrintDialog::PageRange
                             : d.PrintRange == prSelection ? QAbstractPrintDialog::Selection
                                                           : QAbstractPrintDialog::AllPages);
        // Setup only takes the choices; its button must not promise a print.
        if (d.Setup)
            if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
                if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                    ok->setText(QStringLiteral("OK"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        d.Pages = ChosenPages(printer);
        d.FileName = printer.outputFileName().toStdString();
        d.PrintToFile = !d.FileName.empty();
        switch (printer.printRange()) {
        case QPrinter::PageRange: d.PrintRange = prPageNums; break;
        case QPrinter::Selection: d.PrintRange = prSelection; break;
        default: d.PrintRange = prAllPages;
        }
        d.FromPage = printer.fromPage();
        d.ToPage = printer.toPage();
        d.Copies = printer.copyCount();
        d.Collate = printer.collateCopies();
        const auto chosen = std::find(printers.begin(), printers.end(), printer.printerName().toStdString());
        d.PrinterIndex = chosen == printers.end() ? -1 : int(chosen - printers.begin());
        const QPageLayout layout = printer.pageLayout();
        d.Orientation = layout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
        d.PaperSize = layout.pageSize().windowsId();
        const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
        d.PaperWidth = int(std::lround(mm.width() * 10));
        d.PaperLength = int(std::lround(mm.height() * 10));
        d.PrintQuality = printer.resolution();
        d.PaperBin = RpBinCodeOfPaperSource(printer.paperSource());
        d.Color = printer.colorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
        d.Duplex = printer.duplex() != QPrinter::DuplexNone;
        d.DuplexCode = RpDuplexCode(printer.duplex(), d.Orientation);
        return true;
    }
};

QtPreviewDialogs qtDialogs;
IRpPreviewDialogs *current = nullptr;

} // namespace

IRpPreviewDialogs &RpPreviewDialogs() { return current ? *current : qtDialogs; }

IRpPreviewDialogs *RpSetPreviewDialogs(IRpPreviewDialogs *dialogs)
{
    IRpPreviewDialogs *previous = current;
    current = dialogs;
    return previous;
}
