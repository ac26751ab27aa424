#pragma once
// The 999 implementation acknowledgment and its older form, the 997
// functional acknowledgment, as readable reports for the screen and the printer.
#include "AckReport.h"

#include <string>

// Colour is the view's colour before the run: a warning turns the view blue
// only when it is not red already. AK3/AK4 of a 997 are read here too.
AckReport Convert999Report(const std::string &fileText, ReportColour colour = ReportColour::Black);
// The same envelope and AK lines; AK5 in place of IK5, and no IK3, IK4 or CTX detail.
AckReport Convert997Report(const std::string &fileText, ReportColour colour = ReportColour::Black);
