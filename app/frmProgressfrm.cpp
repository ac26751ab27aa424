#include "frmProgressfrm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmProgress::TfrmProgress(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName("frmProgress");
    setWindowTitle("Progress");
    gTotal = new QProgressBar(this);
    gTotal->setObjectName("gTotal");
    gCurrent = new QProgressBar(this);
    gCurrent->setObjectName("gCurrent");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setFixedSize(360, 20);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gTotal);
    layout->addWidget(gCurrent);
    layout->addWidget(Label1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Each run starts from empty gauges; the status line keeps its last text.
    setWindowTitle("Progress");
    gTotal->setValue(0);
    gCurrent->setValue(0);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
