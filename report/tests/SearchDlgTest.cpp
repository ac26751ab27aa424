#include "RpPreviewDialogs.h"
#include "RpSearchDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Find opened again: what the operator types replaces the last text.
TEST(SearchDlg, TheLastTextComesBackSelectedSoTypingReplacesIt)
{
    std::string text = "REED, FRANK U";
    bool matchCase = true;
    QString selected;
    QTimer::singleShot(0, [&] {
        auto *dialog = dynamic_cast<TSearchDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        selected = dialog->TextToFind->selectedText();
        for (const QChar c : QStringLiteral("Claim Total")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(dialog->TextToFind, &press);
        }
        dialog->accept();
    });
    ASSERT_TRUE(RpPreviewDialogs().AskSearch(nullptr, text, matchCase));
    EXPECT_EQ(selected, "REED, FRANK U");
    EXPECT_EQ(text, "Claim Total");
    EXPECT_TRUE(matchCase);
}

} // namespace
