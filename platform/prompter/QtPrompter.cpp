#include "QtPrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString title() { return QApplication::applicationName(); }
QString q(const std::string &s) { return QString::fromStdString(s); }
}

void QtPrompter::info(const std::string &text)
{
    QMessageBox::information(QApplication::activeWindow(), title(), q(text));
}

void QtPrompter::warning(const std::string &text)
{
    QMessageBox::warning(QApplication::activeWindow(), title(), q(text));
}

void QtPrompter::error(const std::string &text)
{
    QMessageBox::critical(QApplication::activeWindow(), title(), q(text));
}

bool QtPrompter::askYesNo(const std::string &text)
{
    return QMessageBox::question(QApplication::activeWindow(), title(), q(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
