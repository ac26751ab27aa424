#pragma once
// The preview's text-search dialog: the text to find and "Match case".
#include <QDialog>

class QCheckBox;
class QLineEdit;

class TSearchDlg : public QDialog {
public:
    explicit TSearchDlg(QWidget *parent = nullptr);
    QLineEdit *TextToFind;
    QCheckBox *MatchCase;

protected:
    void showEvent(QShowEvent *event) override;
};
