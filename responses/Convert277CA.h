#pragma once
// The 277CA health care claim acknowledgment as a readable report: a header
// per billing provider and one block per patient claim.
#include "AckReport.h"

#include <string>

// Clearinghouse "TMHP" takes the batch ID from the shown file's list entry
// (the text between its first and second "."). Colour is the view's colour
// before the run; a rejected claim or provider turns it red.
AckReport Convert277CAReport(const std::string &fileText, const std::string &clearinghouse = "",
                             const std::string &fileEntry = "", ReportColour colour = ReportColour::Black);
