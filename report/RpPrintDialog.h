#pragma once
// The engine's own print dialog: copies, collation, the print range and the
// chosen printer's device settings, shown through the platform's print
// dialog and read back after OK.
#include <string>

#include "PrintJob.h"
#include "RpPrinter.h"
#include "Set.h"

class QWidget;

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poHelp, poWarning, poDisablePrintToFile };
using TPrintDialogOptions = TSet<TPrintDialogOption>;

class TRpPrintDialog {
public:
    int Copies = 1;
    bool Collate = false;
    TPrintRange PrintRange = prAllPages;
    int FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0;
    bool PrintToFile = false;
    // The file chosen to print to (a PDF file here).
    std::string FileName;
    TPrintDialogOptions Options;
    // The printer (index into the platform's list; -1 the default one).
    int PrinterIndex = -1;
    // The chosen printer's device settings after OK.
    int PaperBin = 0;
    int PaperSize = 0;
    int PaperLength = 0, PaperWidth = 0; // 0.1 mm
    TPrinterOrientation Orientation = poPortrait;
    int PrintQuality = 0;
    int Color = DMCOLOR_COLOR;
    bool Duplex = false;
    // The sides as the device codes them (DMDUP_*); 0: the printer's own.
    int DuplexCode = 0;
    // The pages chosen: ranges, odd or even, order.
    TPrintPages Pages;
    // Printer setup: the dialog confirms choices and prints nothing.
    bool Setup = false;

    // True when the user pressed OK.
    bool Execute(QWidget *owner = nullptr);
    // The chosen bin (its code less 256 when above 255); `fallback` when no
    // bin has the code.
    TRpBin Bin(TRpBin fallback) const { return RpBinOfCode(PaperBin > 255 ? PaperBin - 256 : PaperBin, fallback); }
};
