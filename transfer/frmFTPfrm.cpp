#include "frmFTPfrm.h"

#include "Prompter.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

TfrmFtp::TfrmFtp(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), routines(*this), ftpConn(routines.ftpConn)
{
    setObjectName("frmFtp");
    setWindowTitle("FTP");
    setFixedSize(605, 264);
    // Shown without blocking, yet in front of the window that opened it (its
    // parent), which takes no input meanwhile: a click there cannot bury the
    // transfer with "Disconnect" out of reach.
    setWindowModality(Qt::WindowModal);

    GroupBox1 = new QGroupBox("FTP Status", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setFixedHeight(217);
    mmoStatus = new QTextEdit(GroupBox1);
    mmoStatus->setObjectName("mmoStatus");
    mmoStatus->setAcceptRichText(false);
    // Wrapped: a long failure line is read whole, never scrolled sideways past its start.
    mmoStatus->setLineWrapMode(QTextEdit::WidgetWidth);
    auto *boxLayout = new QVBoxLayout(GroupBox1);
    boxLayout->addWidget(mmoStatus);

    Button2 = new QPushButton("Disconnect", this);
    Button2->setObjectName("Button2");
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(GroupBox1);
    layout->addStretch();
    layout->addWidget(Button2, 0, Qt::AlignHCenter | Qt::AlignBottom);

    // While the client waits on the server the window repaints and
    // "Disconnect" can end the transfer.
    ftpConn.OnIdle = [] { QCoreApplication::processEvents(); };
}

void TfrmFtp::SetProgressWindow(QWidget *form, QProgressBar *gauge)
{
    frmProgress = form;
    gCurrent = gauge;
}

void TfrmFtp::SetAddFile(std::function<void(const std::string &)> addFile) { addFile_ = std::move(addFile); }

// During a transfer Disconnect ends it within a moment, and the road with
// it: nothing more is asked of a server the operator gave up on.
void TfrmFtp::Button2Click()
{
    if (ftpConn.State() != ftpConnected) {
        routines.StoppedByOperator = true;
        ftpConn.Disconnect();
        QDialog::reject();
        return;
    }
    if (Prompter().askYesNo("Disconnecting before this process is through will cause the program to not mark "
                            "your claims sent. Do you want to continue?")) {
        routines.StoppedByOperator = true;
        ftpConn.Disconnect();
        QDialog::reject();
    }
}

void TfrmFtp::reject()
{
    if (transferRunning_)
        Button2Click();
    else
        QDialog::reject();
}

void TfrmFtp::Button4Click() { routines.SetupFTP(); }

void TfrmFtp::FormShow() { mmoStatus->clear(); }

QStringList TfrmFtp::StatusLines() const
{
    QString text = mmoStatus->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

void TfrmFtp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FormShow();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmFtp::SetCaption(const std::string &caption) { setWindowTitle(QString::fromStdString(caption)); }

void TfrmFtp::ShowTransfer()
{
    transferRunning_ = true;
    show();
    QCoreApplication::processEvents();
}

void TfrmFtp::CloseTransfer()
{
    transferRunning_ = false;
    close();
}

// Every line, the routine's and the client's, goes below the last one: the
// box reads in the order things happened, the newest line in view from its start.
void TfrmFtp::AddStatusLine(const std::string &line)
{
    // As plain text: a server's reply is never read as markup.
    QTextCursor cursor(mmoStatus->document());
    cursor.movePosition(QTextCursor::End);
    if (!mmoStatus->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(QString::fromStdString(line));
    mmoStatus->setTextCursor(cursor);
    mmoStatus->ensureCursorVisible();
    // Then its start, should the line be longer than the box is high.
    cursor.movePosition(QTextCursor::StartOfBlock);
    mmoStatus->setTextCursor(cursor);
    mmoStatus->ensureCursorVisible();
}

void TfrmFtp::InsertStatus(const std::string &line)
{
    AddStatusLine(line);
    // Keeps the window painted and lets "Disconnect" act between steps.
    QCoreApplication::processEvents();
}

void TfrmFtp::AppendStatus(const std::string &line) { AddStatusLine(line); }

void TfrmFtp::ShowProgress(int32_t position, int32_t total)
{
    if (!frmProgress || !gCurrent)
        return;
    frmProgress->show();
    gCurrent->setMaximum(total);
    gCurrent->setValue(position);
}

void TfrmFtp::CloseProgress()
{
    if (frmProgress)
        frmProgress->close();
}

void TfrmFtp::AddFile(const std::string &fileName)
{
    if (addFile_)
        addFile_(fileName);
}
