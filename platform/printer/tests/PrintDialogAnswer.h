#pragma once
// Answers the next print dialog that opens as an operator would: types the
// pages into its Pages box and presses Print. A message the dialog shows
// instead (an entry it refuses) is kept, closed, and the dialog cancelled.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

class TPrintDialogAnswer {
public:
    // pages: the Pages box's entry ("2-3", "1,3"); empty keeps all pages.
    // whileOpen runs once the dialog shows, before it is answered.
    explicit TPrintDialogAnswer(QString pages, std::function<void()> whileOpen = {});
    ~TPrintDialogAnswer();
    TPrintDialogAnswer(const TPrintDialogAnswer &) = delete;
    TPrintDialogAnswer &operator=(const TPrintDialogAnswer &) = delete;

    bool Shown = false;
    // The Pages box could be chosen.
    bool PagesOffered = false;
    // The text of the message the dialog showed instead of printing.
    QString Refusal;

private:
    void Answer();
    void CloseMessage();

    QString pages_;
    std::function<void()> whileOpen_;
    std::unique_ptr<QTimer> dialogWatch_, messageWatch_;
};

// Prints a three-page document through the print dialog, whole and then
// with each Pages entry an operator types ("2-3", "1,3", "2"), and expects
// every entry taken and exactly its pages printed. print() prints once
// through the dialog; lastJob() gives the first line of each page of the
// job it printed.
void ExpectPageEntriesPrintTheirPages(const std::function<void()> &print,
                                      const std::function<std::vector<std::string>()> &lastJob);
