#include "ConsolePrompter.h"

#include <QGuiApplication>

void ConsolePrompter::info(const std::string &text) { out_ << text << std::endl; }
void ConsolePrompter::warning(const std::string &text) { out_ << "Warning: " << text << std::endl; }
void ConsolePrompter::error(const std::string &text) { out_ << "Error: " << text << std::endl; }

bool ConsolePrompter::askYesNo(const std::string &text)
{
    out_ << "Question: " << text << std::endl;
    throw ENoOneToAsk("no display to answer: " + text);
}

bool HasDisplay()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}
