#pragma once
// Starts a test's helper program as a process of its own.
#include <string>
#include <sys/types.h>
#include <vector>

// Runs args[0] with the rest as its arguments and its standard output written
// to output (made or emptied); -1 when it could not be started.
pid_t StartWithOutput(const std::vector<std::string> &args, const std::string &output);
