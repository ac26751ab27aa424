#pragma once
#include "Prompter.h"

#include <ostream>
#include <stdexcept>

// Thrown when a question comes up with no one to answer it.
class ENoOneToAsk : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// For a run without a display, where a message box would wait unseen:
// messages are printed and the run goes on; a question stops it (throws).
class ConsolePrompter : public IPrompter {
public:
    explicit ConsolePrompter(std::ostream &out) : out_(out) {}
    void info(const std::string &text) override;
    void warning(const std::string &text) override;
    void error(const std::string &text) override;
    bool askYesNo(const std::string &text) override;

private:
    std::ostream &out_;
};

// Whether message boxes can be seen: a GUI application on a platform with
// real screens (not "offscreen" or "minimal").
bool HasDisplay();
