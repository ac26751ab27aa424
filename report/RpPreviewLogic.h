#pragma once
// What the preview and progress windows work out without a window: the
// status and progress texts, the go-to-page answer, the zoom that fits a
// page into a view, the pages a text search finds, and the file-dialog
// filters of page files.
#include <string>
#include <vector>

class TMetafile;
class TRpPrinter;

// "Page 3 of 12".
std::string RpPageStatusText(int page, int pageCount);
// The generation progress as "40%"; empty at 0 and at 100.
std::string RpGenerationProgressText(int percent);
// The progress window's text: "50%  Completed".
std::string RpProgressText(int percent);
// The progress window moves in steps of 5 percent.
bool RpProgressShown(int percent);
// The page a go-to-page entry names; page 1 for anything that is not a page
// number from 1 to the page count.
int RpGotoPageNumber(const std::string &entry, int pageCount);
// "Select a page from 1 to %d".
std::string RpGotoPageCaption(int pageCount);

// A page at 100 % on the screen, in pixels: the page shown, else the
// printer's paper; a printer-less preview shows a 215.9 x 279.4 mm page.
struct TRpPageExtent {
    double Width = 0, Height = 0;
};
TRpPageExtent RpPageExtent(const TMetafile *page, const TRpPrinter *printer, double screenPixelsPerInch);
// Zoom in percent that fits the page's width (90 % of the view; 95 %
// without a printer), or the whole page (95 %), into a view.
int RpZoomToWidth(int viewWidth, const TRpPageExtent &page, bool hasPrinter);
int RpZoomToFit(int viewWidth, int viewHeight, const TRpPageExtent &page);
// Zoom accepted by the preview control.
constexpr int RpMinZoom = 2, RpMaxZoom = 2000;

// The pages from 1 to the page count whose text contains `text`.
std::vector<int> RpFindPages(TRpPrinter &printer, const std::string &text, bool matchCase);

// The save dialog's filter text ("Tamberline file(*.RPP)|*.RPP") and the
// load dialog's ("Tamberline file (*.RPP)|*.RPP"); the page file's extension.
std::string RpSaveFilter();
std::string RpLoadFilter();
inline constexpr const char *RpPageFileExtension = "RPP";
