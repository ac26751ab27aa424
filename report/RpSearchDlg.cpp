#include "RpSearchDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSearchDlg::TSearchDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName("SearchDlg");
    setWindowTitle("Find");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Text to find", this));
    TextToFind = new QLineEdit(this);
    TextToFind->setObjectName("TextToFind");
    layout->addWidget(TextToFind);
    MatchCase = new QCheckBox("Match case", this);
    MatchCase->setObjectName("MatchCase");
    layout->addWidget(MatchCase);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to find in an empty text.
    auto *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    connect(TextToFind, &QLineEdit::textChanged, ok, [ok](const QString &text) { ok->setEnabled(!text.isEmpty()); });
}

// The last text comes back selected, so typing a new one replaces it.
void TSearchDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TextToFind->setFocus();
    TextToFind->selectAll();
}
