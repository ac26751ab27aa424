#pragma once
// Text that comes from outside (a server's file names, replies and messages)
// is shown to the operator through VisibleText, so that it cannot break a
// message into lines of its own making or drive a terminal.
#include <string>

// text with every control character written out: "\n", "\r", "\t", others as
// "\xHH" (ESC is "\x1B"); C1 controls and the marks that reorder text as
// "\u202E" and the like; bytes that are not UTF-8 as "\xHH". Everything else,
// a backslash included, stays as it is.
std::string VisibleText(const std::string &text);
