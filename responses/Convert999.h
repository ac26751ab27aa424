#pragma once
// The 999 implementation acknowledgment (and the 997 segments AK3/AK4 it may
// still carry) as a readable report for the screen and the printer.
#include "AckReport.h"

#include <string>

// Colour is the view's colour before the run: a warning turns the view blue
// only when it is not red already.
AckReport Convert999Report(const std::string &fileText, ReportColour colour = ReportColour::Black);
