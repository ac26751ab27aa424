#include "Prompter.h"

#include <iostream>

#include "ConsolePrompter.h"
#include "QtPrompter.h"

namespace {
IPrompter *current = nullptr;
}

IPrompter &Prompter()
{
    if (current)
        return *current;
    // Without a display a message box would wait for ever where no one sees it.
    static QtPrompter onScreen;
    static ConsolePrompter console(std::cerr);
    if (HasDisplay())
        return onScreen;
    return console;
}

IPrompter *SetPrompter(IPrompter *p)
{
    IPrompter *old = current;
    current = p;
    return old;
}
