#include "RpSearch.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <mutex>
#include <variant>

#include "RpMetafile.h"

namespace {

std::mutex searchRunning;

void WaitForOtherSearch()
{
    QCoreApplication *app = QCoreApplication::instance();
    const bool guiThread = app && QThread::currentThread() == app->thread();
    while (!searchRunning.try_lock()) {
        if (guiThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            QThread::msleep(1);
    }
}

} // namespace

bool RpSearchPageText(const std::string &text, const TMetafile &page, bool matchCase)
{
    WaitForOtherSearch();
    std::lock_guard running(searchRunning, std::adopt_lock);
    const QString wanted = matchCase ? QString::fromStdString(text) : QString::fromStdString(text).toUpper();
    for (const TRpRecord &record : page.Records()) {
        const auto *textRecord = std::get_if<TRpTextRecord>(&record);
        if (!textRecord)
            continue;
        QString shown = QString::fromStdString(textRecord->Text);
        if (!matchCase)
            shown = shown.toUpper();
        if (shown.contains(wanted))
            return true;
    }
    return false;
}
