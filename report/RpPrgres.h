#pragma once
// The printing progress window: the share of the report done so far and a
// button that cancels the print.
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class TRpPrinter;

class TRpProgressForm : public QWidget {
public:
    explicit TRpProgressForm(TRpPrinter *printer, QWidget *parent = nullptr);

    QLabel *Info;
    QProgressBar *Gauge;
    QPushButton *CancelButton;
    TRpPrinter *Printer() const { return printer_; }

protected:
    // The report printer's progress messages.
    bool event(QEvent *event) override;

private:
    void UpdateProgress();
    QPointer<TRpPrinter> printer_;
};
