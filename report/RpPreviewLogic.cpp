#include "RpPreviewLogic.h"

#include <cmath>

#include "Convert.h"
#include "RpPrinter.h"
#include "RpSearch.h"

std::string RpPageStatusText(int page, int pageCount)
{
    return "Page " + std::to_string(page) + " of " + std::to_string(pageCount);
}

std::string RpGenerationProgressText(int percent)
{
    return percent <= 0 || percent >= 100 ? std::string() : std::to_string(percent) + "%";
}

std::string RpProgressText(int percent) { return std::to_string(percent) + "% " + " Completed"; }

bool RpProgressShown(int percent) { return percent % 5 == 0; }

int RpGotoPageNumber(const std::string &entry, int pageCount)
{
    int32_t page = 0;
    if (!TryStrToInt(entry, page) || page < 1 || page > pageCount)
        return 1;
    return page;
}

std::string RpGotoPageCaption(int pageCount) { return "Select a page from 1 to " + std::to_string(pageCount); }

TRpPageExtent RpPageExtent(const TMetafile *page, const TRpPrinter *printer, double screenPixelsPerInch)
{
    const double perNative = screenPixelsPerInch / 254.0;
    if (page && page->Width() > 0 && page->Height() > 0)
        return {page->Width() * perNative, page->Height() * perNative};
    if (!printer)
        return {2159 * perNative, 2794 * perNative};
    return {printer->PageWidth() * perNative, printer->PageLength() * perNative};
}

int RpZoomToWidth(int viewWidth, const TRpPageExtent &page, bool hasPrinter)
{
    if (page.Width <= 0)
        return 100;
    return int(std::lround(viewWidth / page.Width * (hasPrinter ? 90 : 95)));
}

int RpZoomToFit(int viewWidth, int viewHeight, const TRpPageExtent &page)
{
    if (page.Width <= 0 || page.Height <= 0)
        return 100;
    return int(std::lround(std::min(viewWidth / page.Width * 95, viewHeight / page.Height * 95)));
}

std::vector<int> RpFindPages(TRpPrinter &printer, const std::string &text, bool matchCase)
{
    std::vector<int> pages;
    for (int number = 1; number <= printer.PageCount(); ++number)
        if (std::unique_ptr<TMetafile> page = printer.GetPage(number))
            if (RpSearchPageText(text, *page, matchCase))
                pages.push_back(number);
    return pages;
}

std::string RpSaveFilter()
{
    return std::string("Tamberline file") + "(*." + RpPageFileExtension + ")|*." + RpPageFileExtension;
}

std::string RpLoadFilter()
{
    return std::string("Tamberline file") + " (*." + RpPageFileExtension + ")|*." + RpPageFileExtension;
}
