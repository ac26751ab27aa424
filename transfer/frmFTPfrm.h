#pragma once
// The transfer window: every clearinghouse transfer runs in it. It shows the
// status lines of the routine and the server's replies, and offers
// "Disconnect"; the routines themselves live in TransferRoutines.
#include "TransferRoutines.h"

#include <QDialog>

#include <functional>
#include <string>

class QGroupBox;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTextEdit;

class TfrmFtp : public QDialog, private ITransferWindows {
public:
    explicit TfrmFtp(QWidget *parent = nullptr);

    // The progress window and its current gauge (frmProgress, gCurrent).
    void SetProgressWindow(QWidget *frmProgress, QProgressBar *gCurrent);
    // The response viewer's AddFile.
    void SetAddFile(std::function<void(const std::string &)> addFile);

    bool SetupFTP() { return routines.SetupFTP(); }
    // The other profiles and the support routines are reached through routines.
    bool ftpAVAILITY(const std::string &FileName, const std::string &UserID, const std::string &Password,
                     const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
    {
        return routines.ftpAVAILITY(FileName, UserID, Password, Host, LocalFolder, Protocol, Mode);
    }
    bool ftpCareVu(const std::string &FileName, const std::string &UserID, const std::string &Password,
                   const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                   int32_t Protocol, int32_t Mode)
    {
        return routines.ftpCareVu(FileName, UserID, Password, Host, ClaimType, LocalFolder, Protocol, Mode);
    }

    void Button2Click();
    void Button4Click();
    void FormShow();

    // The status box's lines, first to last.
    QStringList StatusLines() const;

    TransferRoutines routines;
    TFtpClientCom &ftpConn;
    QGroupBox *GroupBox1;
    QTextEdit *mmoStatus;
    QPushButton *Button2;

protected:
    void showEvent(QShowEvent *event) override;
    // Escape and the window's close button: while a transfer runs they act
    // as "Disconnect", so the window never goes away with the transfer going on.
    void reject() override;

private:
    void SetCaption(const std::string &caption) override;
    void ShowTransfer() override;
    void CloseTransfer() override;
    void InsertStatus(const std::string &line) override;
    void AppendStatus(const std::string &line) override;
    void ShowProgress(int32_t position, int32_t total) override;
    void CloseProgress() override;
    void AddFile(const std::string &fileName) override;
    void AddStatusLine(const std::string &line);

    bool transferRunning_ = false;
    QWidget *frmProgress = nullptr;
    QProgressBar *gCurrent = nullptr;
    std::function<void(const std::string &)> addFile_;
};
