#pragma once
// The platform's printer as the report engine uses it, over QPrinter: the
// printer list, the device-mode settings in the platform's codes, the
// device's resolution, paper and printable offsets, and the document
// operations (begin, new page, end, abort).
//
// Where no printer is installed the list is empty and printing prints
// nothing. A PDF printer can stand in for the platform's printers (tests,
// machines without a printer): it is then the only printer and writes the
// named file.
#include <QPainter>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPrinter;

// The platform's printer failures ("Printer selected is not valid").
class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Device-mode field flags: which settings the device takes.
constexpr uint32_t DM_ORIENTATION = 0x1;
constexpr uint32_t DM_PAPERSIZE = 0x2;
constexpr uint32_t DM_PAPERLENGTH = 0x4;
constexpr uint32_t DM_PAPERWIDTH = 0x8;
constexpr uint32_t DM_COPIES = 0x100;
constexpr uint32_t DM_DEFAULTSOURCE = 0x200;
constexpr uint32_t DM_PRINTQUALITY = 0x400;
constexpr uint32_t DM_COLOR = 0x800;
constexpr uint32_t DM_DUPLEX = 0x1000;
constexpr uint32_t DM_COLLATE = 0x8000;

constexpr int DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;
constexpr int DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
constexpr int DMPAPER_USER = 256;
constexpr int DMBIN_AUTO = 7;

// The settings a printer driver takes, in the platform's codes.
struct TDevMode {
    uint32_t Fields = 0;
    int Orientation = DMORIENT_PORTRAIT;
    int PaperSize = 0;        // paper code; DMPAPER_USER with a length and width
    int PaperLength = 0;      // 0.1 mm
    int PaperWidth = 0;       // 0.1 mm
    int Copies = 1;
    int DefaultSource = DMBIN_AUTO;
    int PrintQuality = 0;
    int Color = DMCOLOR_COLOR;
    int Duplex = DMDUP_SIMPLEX;
    int Collate = 0;
};

// The platform's bin code of a QPrinter::PaperSource, and the paper source
// of a bin code (-1 when none has it).
int RpBinCodeOfPaperSource(int source);
int RpPaperSourceOfBinCode(int code);

class TPrinter {
public:
    // The platform's current printer (the PDF printer when one is set).
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter &) = delete;
    TPrinter &operator=(const TPrinter &) = delete;

    // The printers the platform lists.
    static std::vector<std::string> Printers();
    static int PrinterCount() { return int(Printers().size()); }
    // Makes one PDF printer writing `fileName` the platform's only printer;
    // an empty name goes back to the system's printers.
    static void SetPdfPrinter(const std::string &fileName);

    // -1 is the current (default) printer.
    int PrinterIndex() const { return index_; }
    void SetPrinterIndex(int index);
    // Takes up a change of the platform's printers (not while printing).
    void Refresh();
    // Prints into a PDF file of that name instead of on the printer (the
    // print dialog's print to file); an empty name goes back to the printer.
    void SetOutputFile(const std::string &fileName);
    // Whether a device stands behind the object.
    bool Valid() const;

    std::string DeviceName() const;
    std::string DriverName() const;
    std::string Port() const;
    // False without a device.
    bool GetDevMode(TDevMode &devMode) const;
    void SetDevMode(const TDevMode &devMode);
    // Paper codes the device supports (DMPAPER_USER: sizes of its own).
    std::vector<int> SupportedPaperCodes() const;

    // Dots per inch, and the paper and its unprintable edges in dots.
    int XResolution() const;
    int YResolution() const;
    int PhysicalWidth() const;
    int PhysicalHeight() const;
    int PhysicalOffsetX() const;
    int PhysicalOffsetY() const;

    std::string Title;
    // BeginDoc raises EPrinter when the device cannot print or the spooler
    // will not take a job for it. An aborted PDF job leaves no file behind.
    void BeginDoc();
    void NewPage();
    void EndDoc();
    // After EndDoc: empty when the job reached the printer, else why not.
    const std::string &JobFailure() const { return jobFailure_; }
    void Abort();
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    int PageNumber() const { return pageNumber_; }
    // The page being printed; drawing in dots from the printable origin.
    QPainter &Canvas() { return painter_; }

private:
    void SelectDevice();

    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    int index_ = -1;
    int generation_ = -1;
    std::string outputFile_;
    bool pdf_ = false;
    bool printing_ = false;
    bool aborted_ = false;
    int pageNumber_ = 0;
    std::string jobFailure_;
};

// The platform's shared printer object.
TPrinter &Printer();
