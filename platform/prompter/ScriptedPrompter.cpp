#include "ScriptedPrompter.h"

#include <stdexcept>

ScriptedPrompter::ScriptedPrompter() : previous(SetPrompter(this)) {}

ScriptedPrompter::~ScriptedPrompter() { SetPrompter(previous); }

void ScriptedPrompter::info(const std::string &text) { shown.push_back({"info", text}); }
void ScriptedPrompter::warning(const std::string &text) { shown.push_back({"warning", text}); }
void ScriptedPrompter::error(const std::string &text) { shown.push_back({"error", text}); }

bool ScriptedPrompter::askYesNo(const std::string &text)
{
    shown.push_back({"question", text});
    if (answers.empty())
        throw std::logic_error("unscripted question: " + text);
    bool yes = answers.front();
    answers.pop_front();
    return yes;
}

std::vector<std::string> ScriptedPrompter::texts() const
{
    std::vector<std::string> out;
    for (const auto &s : shown)
        out.push_back(s.text);
    return out;
}
