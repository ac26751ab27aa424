#include "Prompter.h"
#include "QtPrompter.h"

namespace {
IPrompter *current = nullptr;
}

IPrompter &Prompter()
{
    static QtPrompter fallback;
    return current ? *current : fallback;
}

IPrompter *SetPrompter(IPrompter *p)
{
    IPrompter *old = current;
    current = p;
    return old;
}
