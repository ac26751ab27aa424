#pragma once
// Text search over a generated page, for the preview's Find.
#include <string>

class TMetafile;

// Whether any text the page draws contains `text` (compared upper-cased
// unless `matchCase`). One search runs at a time: a second one waits,
// keeping the GUI responsive when it waits on the GUI thread.
bool RpSearchPageText(const std::string &text, const TMetafile &page, bool matchCase);
