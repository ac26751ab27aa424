#include "PrintDialogAnswer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

TPrintDialogAnswer::TPrintDialogAnswer(QString pages, std::function<void()> whileOpen)
    : pages_(std::move(pages)), whileOpen_(std::move(whileOpen)), dialogWatch_(std::make_unique<QTimer>()),
      messageWatch_(std::make_unique<QTimer>())
{
    // Two timers: a message box runs its own loop inside the dialog's
    // accept, while the first timer's handler is still running.
    QObject::connect(dialogWatch_.get(), &QTimer::timeout, [this] { Answer(); });
    QObject::connect(messageWatch_.get(), &QTimer::timeout, [this] { CloseMessage(); });
    dialogWatch_->start(10);
}

TPrintDialogAnswer::~TPrintDialogAnswer() = default;

void TPrintDialogAnswer::Answer()
{
    QPrintDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QPrintDialog *>(widget); d && d->isVisible())
            dialog = d;
    if (!dialog)
        return;
    dialogWatch_->stop();
    Shown = true;
    if (whileOpen_)
        whileOpen_();
    if (!pages_.isEmpty()) {
        auto *choice = dialog->findChild<QRadioButton *>("pagesRadioButton");
        auto *box = dialog->findChild<QLineEdit *>("pagesLineEdit");
        PagesOffered = choice && box && choice->isEnabled();
        if (choice && box) {
            choice->setChecked(true);
            box->setText(pages_);
        }
    }
    messageWatch_->start(10);
    dialog->accept();
    messageWatch_->stop();
    if (dialog->isVisible())
        dialog->reject();
}

void TPrintDialogAnswer::CloseMessage()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
            Refusal = box->text();
            box->done(QMessageBox::Ok);
        }
}

void ExpectPageEntriesPrintTheirPages(const std::function<void()> &print,
                                      const std::function<std::vector<std::string>()> &lastJob)
{
    {
        TPrintDialogAnswer all("");
        print();
        ASSERT_TRUE(all.Shown);
    }
    const std::vector<std::string> pages = lastJob();
    ASSERT_EQ(pages.size(), 3u);
    const struct {
        const char *entry;
        std::vector<std::string> printed;
    } cases[] = {{"2-3", {pages[1], pages[2]}}, {"1,3", {pages[0], pages[2]}}, {"2", {pages[1]}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        TPrintDialogAnswer operatorAnswer(c.entry);
        print();
        EXPECT_TRUE(operatorAnswer.PagesOffered);
        EXPECT_EQ(operatorAnswer.Refusal.toStdString(), "");
        EXPECT_EQ(lastJob(), c.printed);
    }
}
