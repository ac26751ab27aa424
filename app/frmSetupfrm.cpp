#include "frmSetupfrm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "IniFile.h"
#include "Path.h"
#include "Prompter.h"
#include "SetupEnvelope.h"
#include "SetupSecret.h"
#include "Share.h"
#include "Shared.h"

namespace {

const char *const kSection = "frmSetup";
const char *const kRegSection = "PellworthEMC";
const char *const kDefaultTaxonomyPayers = ";86916;26374;";
const char *const kPasswordUnopened =
    "The stored clearinghouse password cannot be read on this computer (its key is missing, or the settings "
    "were saved by another user). Please enter the password again in Setup and save.";

// What failed and why, ended as a sentence, then what to do about it.
std::string Failure(const char *what, const std::exception &e, const char *next)
{
    std::string why = e.what();
    if (!why.empty() && why.back() != '.')
        why += '.';
    return std::string(what) + ": " + why + " " + next;
}

std::string SaveFailure(const std::exception &e)
{
    return Failure("The settings could not be saved", e,
                   "Make sure this user may write to the practice folder's EMC/Setup/, then press Save again.");
}

std::string PasswordFailure(const std::exception &e)
{
    return Failure("The password could not be stored", e,
                   "Have the configuration folder and its key file checked, then type the password again and press "
                   "Save.");
}

int TagOf(const QObject *o)
{
    return o->property("Tag").toInt();
}

template <class W>
W *Named(W *w, const char *name, int tag = 0)
{
    w->setObjectName(name);
    if (tag)
        w->setProperty("Tag", tag);
    return w;
}

QLineEdit *Edit(QWidget *parent, const char *name, int maxLength, int tag)
{
    auto *e = Named(new QLineEdit(parent), name, tag);
    e->setMaxLength(maxLength);
    return e;
}

QComboBox *List(QWidget *parent, const char *name, const QStringList &items, int tag)
{
    auto *c = Named(new QComboBox(parent), name, tag);
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

QCheckBox *Check(QWidget *parent, const char *name, const char *caption, bool checked, int tag)
{
    auto *c = Named(new QCheckBox(caption, parent), name, tag);
    c->setChecked(checked);
    return c;
}

std::string Text(const QLineEdit *e)
{
    return e->text().toStdString();
}

// A file of the setup folder inside the working folder (the folder itself
// for an empty name), as it is on disk whatever its case.
std::string SetupFolderFile(const std::string &name)
{
    return FindNoCase(EMCFolder, name.empty() ? "Setup" : "Setup/" + name);
}

// The setup folder: the practice group's, like the working folder.
void MakeSetupFolder()
{
    MakePracticeSubfolder(EMCFolder, "Setup");
}

// The settings files are the practice's: every workstation's Save rewrites
// them key by key, so two Saves at once could drop each other's keys (a
// password slot among them). Saves take this lock on "save.lock" in the setup
// folder, one after the other; the system lets go of it when a workstation
// stops in any way, and readers need none (each write replaces a file whole).
class TSaveLock {
public:
    explicit TSaveLock(const std::string &folder)
    {
        const std::string path = PathJoin(folder, "save.lock");
        fd_ = OpenSharedFile(path);
        if (fd_ < 0)
            throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        while (::fcntl(fd_, F_OFD_SETLKW, &whole) != 0 && errno == EINTR) {
        }
    }
    ~TSaveLock() { ::close(fd_); }
    TSaveLock(const TSaveLock &) = delete;
    TSaveLock &operator=(const TSaveLock &) = delete;

private:
    int fd_ = -1;
};

// Why a settings file that is there cannot be read; empty when it can, or
// when it is missing.
std::string UnreadableReason(const std::string &fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return errno == ENOENT || errno == ENOTDIR ? std::string() : std::strerror(errno);
}

// Whether section frmSetup has a key whose name begins with prefix (no case).
bool HasKeyStartingWith(const TIniFile &ini, const std::string &prefix)
{
    std::vector<std::string> idents;
    ini.ReadSection(kSection, idents);
    for (const std::string &ident : idents)
        if (QString::fromStdString(ident).startsWith(QString::fromStdString(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

TfrmSetup::TfrmSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(kSection);
    setWindowTitle("Setup");

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    tsGeneral = Named(new QWidget, "tsGeneral");
    tsDatabase = Named(new QWidget, "tsDatabase");
    PageControl1->addTab(tsGeneral, "General");
    PageControl1->addTab(tsDatabase, "Database");

    QWidget *g = tsGeneral;
    cbCHReceiver = List(g, "cbCHReceiver", {"CAREVU", "AVAILITY", "GENERIC"}, TagClearinghouseChoice);
    edtUSERID = Edit(g, "edtUSERID", 20, TagClearinghouse);
    edtPassword = Edit(g, "edtPassword", 20, TagClearinghouse);
    edtPassword->setEchoMode(QLineEdit::Password);
    cbMode = List(g, "cbMode", {"TEST", "PROD"}, TagClearinghouse);
    chkSuperProvider = Check(g, "chkSuperProvider", "Send Referring Provider as Supervising Provider", false,
                             TagClearinghouse);
    edtGS02 = Edit(g, "edtGS02", 15, TagClearinghouse);
    edtGS03 = Edit(g, "edtGS03", 15, TagClearinghouse);
    edtISA06 = Edit(g, "edtISA06", 15, TagClearinghouse);
    edtISA08 = Edit(g, "edtISA08", 15, TagClearinghouse);
    cbISA07 = List(g, "cbISA07", {"ZZ", "01"}, TagClearinghouse);
    chkAmbulance = Check(g, "chkAmbulance", "Ambulance Claims", false, TagClearinghouse);
    edtEDItaxonomyPayers = Edit(g, "edtEDItaxonomyPayers", 300, TagClearinghouse);
    edtEDItaxonomyPayers->setText(kDefaultTaxonomyPayers);
    chkMedicare = Check(g, "chkMedicare", "Include Medicare Claims", true, TagRunOnly);
    chkMedicaid = Check(g, "chkMedicaid", "Include Medicaid Claims", true, TagRunOnly);
    chkBlueCross = Check(g, "chkBlueCross", "Include Blue Cross/Blue Shield Claims", true, TagRunOnly);
    chkChampus = Check(g, "chkChampus", "Include Champus/ChampsVA", false, TagRunOnly);
    CheckBox1 = Check(g, "CheckBox1", "Automatically archive files after print.", true, 0);
    CheckBox2 = Check(g, "CheckBox2", "Print verification reports directly to printer. (Uses default printer).",
                      false, 0);
    CheckBox2->setVisible(false);

    auto *form = new QFormLayout(g);
    form->addRow("Clearinghouse", cbCHReceiver);
    form->addRow("User ID", edtUSERID);
    form->addRow("Password", edtPassword);
    form->addRow("Mode", cbMode);
    form->addRow(chkSuperProvider);
    form->addRow("Application Sender Code (GS02)", edtGS02);
    form->addRow("Application Receiver ID (GS03)", edtGS03);
    form->addRow("Interchange Sender ID (ISA06)", edtISA06);
    form->addRow("Interchange Receiver ID (ISA08)", edtISA08);
    form->addRow("Interchange ID Qualifier (ISA07)", cbISA07);
    form->addRow(chkAmbulance);
    form->addRow("Send Practice Taxonomy Code for these payers", edtEDItaxonomyPayers);
    for (QCheckBox *c : {chkMedicare, chkMedicaid, chkBlueCross, chkChampus, CheckBox1, CheckBox2})
        form->addRow(c);

    QWidget *d = tsDatabase;
    lblRootpath = Named(new QLabel(d), "lblRootpath");
    lblDatapath = Named(new QLabel(d), "lblDatapath");
    lblDataPrefix = Named(new QLabel(d), "lblDataPrefix");
    lblConnection = Named(new QLabel(d), "lblConnection");
    lblType = Named(new QLabel(d), "lblType");
    Button4 = Named(new QPushButton("Add DB", d), "Button4");
    auto *dbLayout = new QVBoxLayout(d);
    for (QWidget *w : std::initializer_list<QWidget *>{lblRootpath, lblDatapath, lblDataPrefix, lblConnection,
                                                       lblType, Button4})
        dbLayout->addWidget(w);
    dbLayout->addStretch();

    Button1 = Named(new QPushButton("&Save", this), "Button1");
    Button2 = Named(new QPushButton("&Cancel", this), "Button2");
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(edtUSERID, &QLineEdit::textEdited, this, [this](const QString &text) { FollowUserId(text); });
    // Choosing the clearinghouse already shown is no change: what was typed stays.
    connect(cbCHReceiver, &QComboBox::activated, this, [this] {
        if (CHReceiver() != Clearinghouse)
            cbCHReceiverChange();
    });
}

std::string TfrmSetup::ChoiceFile()
{
    return EMCFolder.empty() ? std::string() : SetupFolderFile("TALMAVERI.INI");
}

std::string TfrmSetup::ClearinghouseFile(const std::string &clearinghouse)
{
    return EMCFolder.empty() ? std::string() : SetupFolderFile(clearinghouse + ".INI");
}

void TfrmSetup::SaveINI(const std::string &fileName, int tag)
{
    // One set of settings for every user of the practice group.
    TIniFile ini(fileName, TIniAccess::FolderGroup);
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || TagOf(w) != tag)
            continue;
        const std::string key = w->objectName().toStdString();
        if (auto *check = qobject_cast<QCheckBox *>(w)) {
            ini.WriteBool(kSection, key, check->isChecked());
        } else if (edtPassword == w) {
            SavePassword(ini, key);
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            ini.WriteString(kSection, key, Text(edit));
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            ini.WriteString(kSection, key, label->text().toStdString());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            ini.WriteInteger(kSection, key, combo->currentIndex());
        }
    }
}

// Each user's sealed password lives in a slot of its own beside key, so that
// no user's save touches another's; the one password of an older file (key
// itself) goes once it is in this user's slot.
void TfrmSetup::SavePassword(TIniFile &ini, const std::string &key)
{
    std::string slot;
    std::string sealed;
    try {
        slot = SetupSecretSlot(key, true);
        sealed = SealSetupSecret(Text(edtPassword));
    } catch (const std::exception &e) {
        Prompter().error(PasswordFailure(e));
        return;
    }
    if (sealed.empty())
        ini.DeleteKey(kSection, slot);
    else
        ini.WriteString(kSection, slot, sealed);
    const std::string older = ini.ReadString(kSection, key, "");
    if (!older.empty() && (!IsSealedSetupSecret(older) || OpenSetupSecret(older)))
        ini.DeleteKey(kSection, key);
}

// This user's slot first; else the one password of an older file, sealed
// (it opens for the user who saved it) or plain (taken once and moved into
// the user's slot sealed). A file that holds passwords of other users only
// asks this user to type theirs once.
std::string TfrmSetup::ReadPassword(TIniFile &ini, const std::string &key)
{
    const auto unopened = [&] {
        if (warnedPassword_.insert(ini.FileName()).second)
            Prompter().warning(kPasswordUnopened);
        return std::string();
    };
    if (const std::string slot = SetupSecretSlot(key, false); !slot.empty()) {
        const std::string own = ini.ReadString(kSection, slot, "");
        if (!own.empty()) {
            if (std::optional<std::string> plain = OpenSetupSecret(own))
                return *plain;
            return unopened();
        }
    }
    const std::string stored = ini.ReadString(kSection, key, "");
    if (stored.empty())
        return HasKeyStartingWith(ini, key + ".") ? unopened() : std::string();
    if (IsSealedSetupSecret(stored)) {
        if (std::optional<std::string> plain = OpenSetupSecret(stored))
            return *plain;
        return unopened();
    }
    try {
        const TSaveLock lock(SetupFolderFile(""));
        TIniFile shared(ini.FileName(), TIniAccess::FolderGroup);
        shared.WriteString(kSection, SetupSecretSlot(key, true), SealSetupSecret(stored));
        shared.DeleteKey(kSection, key);
    } catch (const std::exception &e) {
        Prompter().error(PasswordFailure(e));
    }
    return stored;
}

void TfrmSetup::LoadINI(const std::string &fileName, int tag, int defaultTag)
{
    TIniFile ini(fileName);
    // Read as missing, it would show empty settings that a save then writes
    // over the practice's; the file refuses that save, and the user is told.
    if (const std::string reason = UnreadableReason(fileName); !reason.empty() && unreadable_.insert(fileName).second)
        Prompter().warning("The settings file " + fileName + " cannot be read (" + reason +
                           "): the settings shown are not the practice's, and Save cannot store them. The "
                           "administrator must give the practice group read and write access to it (chgrp <practice "
                           "group> " + fileName + "; chmod 660 " + fileName + ").");
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        if (!edit->objectName().isEmpty())
            edit->clear();
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || TagOf(w) != tag)
            continue;
        const std::string key = w->objectName().toStdString();
        if (auto *check = qobject_cast<QCheckBox *>(w)) {
            check->setChecked(ini.ReadBool(kSection, key, tag != defaultTag));
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            const std::string value = edit == edtPassword ? ReadPassword(ini, key) : ini.ReadString(kSection, key, "");
            edit->setText(QString::fromStdString(value));
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            label->setText(QString::fromStdString(ini.ReadString(kSection, key, "")));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int fallback = tag - defaultTag;
            const int index = ini.ReadInteger(kSection, key, fallback);
            // An index outside the list would leave the choice blank.
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : fallback);
        }
    }
    Clearinghouse = cbCHReceiver->currentText().toStdString();
}

void TfrmSetup::LoadRegistryValues()
{
    CheckBox1->setChecked(ReadRegBool(kRegSection, "ARCHIVEAFTERPRINT", true));
    CheckBox2->setChecked(ReadRegBool(kRegSection, "PRINTDIRECT", false));
}

void TfrmSetup::FirstLoad()
{
    if (loaded_ || EMCFolder.empty())
        return;
    loaded_ = true;
    // The registry values are loaded too, so that a first Save keeps them.
    LoadRegistryValues();
    ShareOwnSettingsFiles();
    const std::string choice = ChoiceFile();
    if (std::filesystem::exists(choice)) {
        LoadINI(choice, TagClearinghouseChoice, TagClearinghouseChoice);
        LoadINI(ClearinghouseFile(CHReceiver()), TagClearinghouse, TagClearinghouse);
        return;
    }
    // Without settings the clearinghouse shown is the one in force, with
    // the envelope IDs it comes with.
    Clearinghouse = CHReceiver();
    FillEnvelopeIds();
    try {
        MakeSetupFolder();
        if (LoadDBSetup())
            SaveSettings();
    } catch (const std::exception &e) {
        Prompter().error(SaveFailure(e));
    }
}

bool TfrmSetup::LoadDBSetup()
{
    const std::optional<KVSetupRow> row = oldSetup_ ? oldSetup_->ReadOldSetup() : std::nullopt;
    if (!row)
        return false;
    chkMedicare->setChecked(row->MEDICARE);
    chkMedicaid->setChecked(row->MEDICAID);
    chkBlueCross->setChecked(row->BLUECROSS);
    chkChampus->setChecked(row->CHAMPUS);
    chkSuperProvider->setChecked(row->SuperProvider);
    edtUSERID->setText(QString::fromStdString(row->USERID));
    edtPassword->setText(QString::fromStdString(row->PASSWORD));
    cbMode->setCurrentText(row->TESTPROD == "PROD" ? "PROD" : "TEST");
    SaveSettings();
    cbCHReceiverChange();
    SaveSettings();
    return true;
}

// Files an older version made for its user alone become the practice
// group's; those of other users are theirs to share.
void TfrmSetup::ShareOwnSettingsFiles()
{
    const std::string folder = SetupFolderFile("");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) || std::filesystem::is_symlink(folder, ec))
        return;
    try {
        MakeSetupFolder();
    } catch (const std::exception &) {
        return;
    }
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (QString::fromStdString(entry.path().filename().string()).endsWith(".INI", Qt::CaseInsensitive))
            ShareWithFolderGroup(entry.path().string());
}

void TfrmSetup::SaveSettings()
{
    MakeSetupFolder();
    const TSaveLock lock(SetupFolderFile(""));
    SaveINI(ChoiceFile(), TagClearinghouseChoice);
    SaveINI(ClearinghouseFile(CHReceiver()), TagClearinghouse);
    // A first run saves the design choice without any change of the list.
    Clearinghouse = CHReceiver();
    WriteRegBool(kRegSection, "ARCHIVEAFTERPRINT", CheckBox1->isChecked());
    WriteRegBool(kRegSection, "PRINTDIRECT", CheckBox2->isChecked());
}

void TfrmSetup::Button1Click()
{
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    // Before the first load there is no working folder, and saving then
    // would overwrite the stored settings with the design values.
    bool saved = true;
    if (loaded_) {
        try {
            SaveSettings();
        } catch (const std::exception &e) {
            saved = false;
            Prompter().error(SaveFailure(e));
        }
    }
    if (saved)
        accept();
    Button1->setEnabled(true);
    Button2->setEnabled(true);
}

void TfrmSetup::Button2Click()
{
    if (loaded_) {
        LoadINI(ChoiceFile(), TagClearinghouseChoice, TagClearinghouseChoice);
        LoadINI(ClearinghouseFile(CHReceiver()), TagClearinghouse, TagClearinghouse);
    }
    if (edtEDItaxonomyPayers->text().isEmpty())
        edtEDItaxonomyPayers->setText(kDefaultTaxonomyPayers);
    LoadRegistryValues();
    QDialog::reject();
}

void TfrmSetup::Button4Click()
{
    if (AddPractice)
        AddPractice();
}

void TfrmSetup::cbCHReceiverChange()
{
    Clearinghouse = CHReceiver();
    const std::string file = ClearinghouseFile(Clearinghouse);
    if (!file.empty() && std::filesystem::exists(file)) {
        LoadINI(file, TagClearinghouse, TagClearinghouse);
    } else {
        edtUSERID->clear();
        edtPassword->clear();
    }
    FillEnvelopeIds();
}

void TfrmSetup::FillEnvelopeIds()
{
    const TEnvelopeIds ids = EnvelopeIdsFor(CHReceiver(), USERID());
    edtISA06->setText(QString::fromStdString(ids.ISA06));
    edtISA08->setText(QString::fromStdString(ids.ISA08));
    edtGS02->setText(QString::fromStdString(ids.GS02));
    edtGS03->setText(QString::fromStdString(ids.GS03));
    cbISA07->setCurrentText(QString::fromStdString(ids.ISA07));
    filledISA06_ = ids.ISA06;
    filledISA08_ = ids.ISA08;
    filledGS02_ = ids.GS02;
    filledGS03_ = ids.GS03;
}

void TfrmSetup::FollowUserId(const QString &userId)
{
    // A new login is often chosen before its user ID is known. The receiver
    // IDs do not depend on it, but one left empty is filled as choosing the
    // clearinghouse would, so the first Send does not fail on it.
    const TEnvelopeIds ids = EnvelopeIdsFor(CHReceiver(), userId.toStdString());
    const struct {
        QLineEdit *edit;
        std::string &filled;
        const std::string &value;
    } follows[] = {{edtISA06, filledISA06_, ids.ISA06},
                   {edtISA08, filledISA08_, ids.ISA08},
                   {edtGS02, filledGS02_, ids.GS02},
                   {edtGS03, filledGS03_, ids.GS03}};
    for (const auto &f : follows) {
        const std::string shown = Text(f.edit);
        if (!shown.empty() && shown != f.filled)
            continue;
        f.edit->setText(QString::fromStdString(f.value));
        f.filled = f.value;
    }
}

void TfrmSetup::showEvent(QShowEvent *event)
{
    FirstLoad();
    PageControl1->setCurrentWidget(tsGeneral);
    lblConnection->setText(QString::fromStdString("Connection Type: " + (ConnectionType ? ConnectionType() : "")));
    QDialog::showEvent(event);
}

void TfrmSetup::hideEvent(QHideEvent *event)
{
    // The dialog opens on the General page next time.
    tsGeneral->setEnabled(true);
    PageControl1->setCurrentWidget(tsGeneral);
    QDialog::hideEvent(event);
}

// The Escape key cancels like the Cancel button.
void TfrmSetup::reject()
{
    Button2Click();
}

// Closing the window keeps what the controls hold for this run, unsaved.
void TfrmSetup::closeEvent(QCloseEvent *event)
{
    event->accept();
    QDialog::done(QDialog::Rejected);
}

std::string TfrmSetup::CHReceiver() const { return cbCHReceiver->currentText().toStdString(); }
std::string TfrmSetup::USERID() const { return Text(edtUSERID); }
std::string TfrmSetup::Password() const { return Text(edtPassword); }
std::string TfrmSetup::Mode() const { return cbMode->currentText().toStdString(); }
std::string TfrmSetup::ISA06() const { return Text(edtISA06); }
std::string TfrmSetup::ISA07() const { return cbISA07->currentText().toStdString(); }
std::string TfrmSetup::ISA08() const { return Text(edtISA08); }
std::string TfrmSetup::GS02() const { return Text(edtGS02); }
std::string TfrmSetup::GS03() const { return Text(edtGS03); }
bool TfrmSetup::SuperProvider() const { return chkSuperProvider->isChecked(); }
bool TfrmSetup::Ambulance() const { return chkAmbulance->isChecked(); }
std::string TfrmSetup::EDItaxonomyPayers() const { return Text(edtEDItaxonomyPayers); }
bool TfrmSetup::Medicare() const { return chkMedicare->isChecked(); }
bool TfrmSetup::Medicaid() const { return chkMedicaid->isChecked(); }
bool TfrmSetup::BlueCross() const { return chkBlueCross->isChecked(); }
bool TfrmSetup::Champus() const { return chkChampus->isChecked(); }
