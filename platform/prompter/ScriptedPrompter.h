#pragma once
#include "Prompter.h"

#include <deque>
#include <string>
#include <vector>

// A prompter for tests: records every message and answers questions from a
// queue. An unexpected question fails loudly instead of hanging a test.
class ScriptedPrompter : public IPrompter {
public:
    struct Shown {
        std::string kind; // "info", "warning", "error" or "question"
        std::string text;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void answer(bool yes) { answers.push_back(yes); }

    void info(const std::string &text) override;
    void warning(const std::string &text) override;
    void error(const std::string &text) override;
    bool askYesNo(const std::string &text) override;

    std::vector<std::string> texts() const;

    std::vector<Shown> shown;
    std::deque<bool> answers;

private:
    IPrompter *previous;
};
