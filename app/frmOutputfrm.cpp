#include "frmOutputfrm.h"

#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include "PrintJob.h"
#include "Prompter.h"

TfrmOutput::TfrmOutput(QWidget *parent) : QDialog(parent), printers_(&systemPrinter_)
{
    setObjectName("frmOutput");
    mmoOutput = new QTextEdit(this);
    mmoOutput->setObjectName("mmoOutput");
    mmoOutput->setLineWrapMode(QTextEdit::NoWrap);
    mmoOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoOutput->setAcceptRichText(false);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    Print1 = MainMenu1->addAction("&Print");
    Print1->setObjectName("Print1");
    connect(Print1, &QAction::triggered, this, [this] { Print1Click(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(mmoOutput);
}

TfrmOutput::~TfrmOutput() = default;

void TfrmOutput::SetPrinterChoice(IPrinterChoice *choice)
{
    printers_ = choice ? choice : &systemPrinter_;
}

bool TfrmOutput::PrintReport(const std::string &title, bool ask)
{
    QPrinter *printer = printers_->Printer();
    if (!printer) {
        Prompter().warning(SReportNotPrinted + NoPrinterReason());
        return false;
    }
    printer->setDocName(QString::fromStdString(title));
    if (ask && !printers_->Execute(*printer, TextDocumentPageCount(*mmoOutput->document(), *printer), this))
        return false;
    std::string failure;
    if (!PrintTextDocument(*mmoOutput->document(), *printer, failure)) {
        Prompter().warning(SReportNotPrinted + failure);
        return false;
    }
    return true;
}

void TfrmOutput::Print1Click()
{
    PrintReport("DunmarelMX Report", true);
}

void TfrmOutput::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // Where the window system does not maximise, the window still opens
        // wide enough for its longest line, within the screen.
        const QFontMetrics metrics(mmoOutput->font());
        int longest = 0;
        const QStringList lines = mmoOutput->toPlainText().split('\n');
        for (const QString &line : lines)
            longest = std::max(longest, metrics.horizontalAdvance(line));
        const int margins = 2 * mmoOutput->frameWidth() + 2 * static_cast<int>(mmoOutput->document()->documentMargin()) +
                            mmoOutput->verticalScrollBar()->sizeHint().width() + metrics.averageCharWidth();
        QSize wanted(std::max(640, longest + margins), std::max(height(), 400));
        if (const QScreen *screen = this->screen())
            wanted = wanted.boundedTo(screen->availableGeometry().size());
        resize(wanted);
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        setWindowState(windowState() | Qt::WindowMaximized);
}
