#pragma once
// The progress window: an overall and a current gauge and a status line,
// shown without blocking while a claim file is built or files move.
#include <QDialog>

class QLabel;
class QProgressBar;

class TfrmProgress : public QDialog {
public:
    explicit TfrmProgress(QWidget *parent = nullptr);

    QProgressBar *gTotal;
    QProgressBar *gCurrent;
    QLabel *Label1;

protected:
    void showEvent(QShowEvent *event) override;
};
