#pragma once
// The setup dialog. Its controls are the program's settings: the builder and
// the transfer roads read them through ISetupSettings. The dialog keeps them
// in INI files under the working folder and two values in the registry.
#include <QDialog>
#include <functional>
#include <set>
#include <string>

#include "OldSetupSource.h"
#include "SetupSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TIniFile;

class TfrmSetup : public QDialog, public ISetupSettings {
public:
    // Tag of a control: which file keeps it.
    static constexpr int TagClearinghouseChoice = 200;
    static constexpr int TagClearinghouse = 100;
    static constexpr int TagRunOnly = 101;

    explicit TfrmSetup(QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    QWidget *tsGeneral;
    QWidget *tsDatabase;

    QComboBox *cbCHReceiver;
    QLineEdit *edtUSERID;
    QLineEdit *edtPassword;
    QComboBox *cbMode;
    QCheckBox *chkSuperProvider;
    QLineEdit *edtGS02;
    QLineEdit *edtGS03;
    QLineEdit *edtISA06;
    QLineEdit *edtISA08;
    QComboBox *cbISA07;
    QCheckBox *chkAmbulance;
    QLineEdit *edtEDItaxonomyPayers;
    QCheckBox *chkMedicare;
    QCheckBox *chkMedicaid;
    QCheckBox *chkBlueCross;
    QCheckBox *chkChampus;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;

    QLabel *lblRootpath;
    QLabel *lblDatapath;
    QLabel *lblDataPrefix;
    QLabel *lblConnection;
    QLabel *lblType;

    QPushButton *Button1; // Save
    QPushButton *Button2; // Cancel
    QPushButton *Button4; // Add DB

    // Writes every control with this Tag to fileName, section "frmSetup".
    void SaveINI(const std::string &fileName, int tag);
    // Empties every edit, then reads every control with this Tag.
    void LoadINI(const std::string &fileName, int tag, int defaultTag);
    // Carries the old settings table over: controls from its row, then saved.
    // False when there is no old table.
    bool LoadDBSetup();

    // Loads the settings once, as soon as the working folder is known: the
    // main window calls it when it sets EMCFolder, and the dialog before it
    // is first shown. Later calls do nothing; nothing is saved before it.
    void FirstLoad();
    bool Loaded() const { return loaded_; }

    void Button1Click();
    void Button2Click();
    void Button4Click();
    void cbCHReceiverChange();

    // The old settings table (not owned); without one nothing is migrated.
    void SetOldSetupSource(IOldSetupSource *source) { oldSetup_ = source; }
    // "Add DB": the new-practice dialog and the insert into the practice list.
    std::function<void()> AddPractice;
    // The practice connection's type ("Local", "Remote", "Internet" or empty).
    std::function<std::string()> ConnectionType;

    // The files the settings live in.
    static std::string ChoiceFile();
    static std::string ClearinghouseFile(const std::string &clearinghouse);

    std::string CHReceiver() const override;
    std::string USERID() const override;
    std::string Password() const override;
    std::string Mode() const override;
    std::string ISA06() const override;
    std::string ISA07() const override;
    std::string ISA08() const override;
    std::string GS02() const override;
    std::string GS03() const override;
    bool SuperProvider() const override;
    bool Ambulance() const override;
    std::string EDItaxonomyPayers() const override;
    bool Medicare() const override;
    bool Medicaid() const override;
    bool BlueCross() const override;
    bool Champus() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void SaveSettings();
    void LoadRegistryValues();
    std::string ReadPassword(TIniFile &ini, const std::string &key);
    void SavePassword(TIniFile &ini, const std::string &key);
    void ShareOwnSettingsFiles();

    // Sets the four envelope IDs and the qualifier the chosen clearinghouse comes with.
    void FillEnvelopeIds();
    // The envelope IDs as the dialog last filled them; one that still reads
    // so, or is empty, follows the user ID as it is typed, one the operator
    // changed stays.
    void FollowUserId(const QString &userId);
    std::string filledISA06_, filledISA08_, filledGS02_, filledGS03_;

    IOldSetupSource *oldSetup_ = nullptr;
    bool loaded_ = false;
    // Files whose password did not open, and files that could not be read:
    // each is told once a run.
    std::set<std::string> warnedPassword_, unreadable_;
};
