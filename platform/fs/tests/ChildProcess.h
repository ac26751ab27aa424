#pragma once
// Starts a test's helper program as a process of its own.
#include <string>
#include <sys/types.h>
#include <vector>

struct TChildOptions {
    int input = -1;              // made its standard input when 0 or more
    mode_t outputMode = 0600;    // of the output file when it is made (less the umask)
    bool quietErrors = false;    // its standard error to /dev/null
};

// Runs args[0] with the rest as its arguments and its standard output written
// to output (made or emptied); -1 when it could not be started.
pid_t StartWithOutput(const std::vector<std::string> &args, const std::string &output,
                      const TChildOptions &options = {});
