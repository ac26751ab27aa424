#include "RpPrgres.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "RpPreviewLogic.h"
#include "RpPrinter.h"

TRpProgressForm::TRpProgressForm(TRpPrinter *printer, QWidget *parent) : QWidget(parent), printer_(printer)
{
    setObjectName("RpProgressForm");
    setWindowTitle("Printing progress");
    setWindowFlag(Qt::Window);
    auto *layout = new QVBoxLayout(this);
    Info = new QLabel(this);
    Info->setObjectName("Info");
    layout->addWidget(Info);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName("Gauge");
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    layout->addWidget(Gauge);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        if (printer_)
            printer_->Cancel();
    });
}

bool TRpProgressForm::event(QEvent *event)
{
    const int type = int(event->type());
    if (type == RpMsgProgressPercent || type == RpMsgProgressPage) {
        UpdateProgress();
        return true;
    }
    return QWidget::event(event);
}

void TRpProgressForm::UpdateProgress()
{
    if (!printer_)
        return;
    const int percent = printer_->ProgressPercent();
    if (RpProgressShown(percent)) {
        Gauge->setValue(percent);
        Info->setText(QString::fromStdString(RpProgressText(percent)));
    }
    QCoreApplication::processEvents();
}
