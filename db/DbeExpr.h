#pragma once
// Texts in the engine's xBase-like expression language that the datasets
// hand to the engine: the server filter as the program writes it, the search
// expressions of Locate and Lookup, and the script lines of a query.
#include <cstdint>
#include <string>
#include <vector>

#include "Variant.h"

// A quoted text ending in "*" asks for values beginning with the text: the
// asterisks are cut off and `exact` comes back false (a text of asterisks
// only stays as written). The argument of CONTAINS(...) is left as written.
std::string DbePrepareFilterText(const std::string &text, bool &exact);

// One "field = value" term of a search expression.
struct TDbeSearchTerm {
    std::string Field;
    uint16_t EngineType = 0;
    Variant Value;
};
// The terms joined by " AND "; string terms wrapped in UPPER() when `caseInsensitive`.
// Dates and times are written in one fixed form the engine reads, whatever the locale.
std::string DbeBuildSearchExpr(const std::vector<TDbeSearchTerm> &terms, bool caseInsensitive);
// A text as a quoted string constant; a double quote inside becomes Chr(34).
std::string DbeQuoteText(const std::string &text);
