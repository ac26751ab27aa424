#pragma once
// The main window: the claim ranges, the commands Send, Receive Only,
// Reports, Setup, Exit and Updates, and the program's start-up when it is
// first shown (folders, practice list, practice choice, connections,
// practice type).
#include <QWidget>
#include <functional>
#include <string>

class IMainBuilder;
class TSendRoad;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmMain : public QWidget {
public:
    explicit TfrmMain(QWidget *parent = nullptr);

    // The claim builder's form, as start-up and the lookups use it (not owned).
    void SetBuilder(IMainBuilder *builder) { builder_ = builder; }
    // The roads behind Send and Receive Only (not owned).
    void SetSendRoad(TSendRoad *road) { sendRoad_ = road; }
    // The update command behind "Updates?".
    std::function<void()> RunUpdates;

    QGroupBox *RadioGroup1; // "Type of Claim"
    QButtonGroup *RadioGroup1Items;
    QGroupBox *GroupBox1; // "Patient Range"
    QLineEdit *edtPatientFrom;
    QLineEdit *edtPatientTo;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QGroupBox *GroupBox2; // "Invoice Range"
    QLineEdit *edtInvoiceFrom;
    QLineEdit *edtInvoiceTo;
    QGroupBox *GroupBox4; // "Provider Range"
    QLineEdit *edtProviderFrom;
    QLineEdit *edtProviderTo;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;
    QGroupBox *GroupBox3; // "Specific Payor"
    QLineEdit *edtPayor;
    QPushButton *BitBtn5;
    QPushButton *btnSend;
    QPushButton *btnReceive;
    QPushButton *btnReports;
    QPushButton *btnSetup;
    QPushButton *btnClose;
    QPushButton *Button1; // "Updates?"
    QLabel *Label10; // the chosen clearinghouse
    QLabel *Label5;  // "Version: "
    QCheckBox *CheckBox1; // "Production"
    QCheckBox *cbDiagnostic;

    // The claim type index of "Type of Claim" (0 professional, 1 institutional).
    int RadioGroup1Index() const;

    // Start-up; runs once, when the window is first shown.
    void FormShow();
    // Shows the Production box only for the access IDs; shows Diagnostic.
    void CheckDropStatus();
    void GroupBox3Click() { CheckDropStatus(); }
    void edtInvoiceToEnter();

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void btnSendClick();
    void btnReceiveClick();
    void btnReportsClick();
    void btnSetupClick();
    void btnCloseClick();
    void Button1Click();

    // Ends the run: the window closes and the message loop stops. Tests
    // replace it to see that it happened.
    std::function<void()> Terminate;
    bool Terminated() const { return terminated_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Runs a road with every button, edit and glyph button disabled.
    void RunDisabled(const std::function<void()> &road);
    void EndRun();
    // A start-up step failed: the message, and the run ends.
    void EndStartUp(const std::string &message);
    // Runs a lookup dialog and writes the chosen code into target; a
    // cancelled lookup leaves target as it was.
    void RunLookup(QLineEdit *target,
                   const std::function<bool(const std::string &, const std::string &, std::string &)> &lookup);

    IMainBuilder *builder_ = nullptr;
    TSendRoad *sendRoad_ = nullptr;
    bool started_ = false;
    bool terminated_ = false;
};
