#pragma once
#include <memory>
#include <string>

// Modal messages and questions. Windows and roads ask through this interface
// so that tests can script the answers and run without a person.
class IPrompter {
public:
    virtual ~IPrompter() = default;
    // A plain information box (the program's ShowMessage).
    virtual void info(const std::string &text) = 0;
    // A warning or error box with an OK button.
    virtual void warning(const std::string &text) = 0;
    virtual void error(const std::string &text) = 0;
    // Yes/No confirmation; true for Yes.
    virtual bool askYesNo(const std::string &text) = 0;
};

// The program-wide prompter: unless a test installs its own, message boxes on
// a display, and without one the console (see ConsolePrompter.h).
IPrompter &Prompter();
// Installs p (not owned) and returns the previous one; nullptr restores the default.
IPrompter *SetPrompter(IPrompter *p);
