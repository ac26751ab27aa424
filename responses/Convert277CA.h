#pragma once
// The 277CA health care claim acknowledgment as a readable report: a header
// per billing provider with the statuses of its batch and its own, and one
// block per claim with its statuses and those of its service lines.
#include "AckReport.h"

#include <string>

// Clearinghouse "TMHP" takes the batch ID from the shown file's list entry
// (the text between its first and second "."). Colour is the view's colour
// before the run; a rejection at any level turns it red.
AckReport Convert277CAReport(const std::string &fileText, const std::string &clearinghouse = "",
                             const std::string &fileEntry = "", ReportColour colour = ReportColour::Black);
