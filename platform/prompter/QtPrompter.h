#pragma once
#include "Prompter.h"

// Message boxes on the active window.
class QtPrompter : public IPrompter {
public:
    void info(const std::string &text) override;
    void warning(const std::string &text) override;
    void error(const std::string &text) override;
    bool askYesNo(const std::string &text) override;
};
