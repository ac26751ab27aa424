#pragma once
// The demo tool: writes a practice folder with its data dictionary.
#include <ostream>
#include <string>
#include <vector>

namespace demo {

// Runs the tool with its command-line arguments (program name excluded) and
// returns the exit code. Usage: see the text printed for --help.
int MakeDemoPractice(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace demo
