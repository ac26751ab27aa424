#pragma once
// Named controls as the windows' constructors make them: the name is the
// program's, so tests and the settings files find each control by it.
#include <QPushButton>

// A push button that does not take Enter for itself unless made the default.
inline QPushButton *NamedButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
