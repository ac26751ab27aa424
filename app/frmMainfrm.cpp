#include "frmMainfrm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <vector>

#include "AccessSettings.h"
#include "AppWindows.h"
#include "Controls.h"
#include "MainBuilder.h"
#include "ModalShow.h"
#include "SendRoad.h"
#include "OS.h"
#include "Path.h"
#include "PostTransmit.h"
#include "PracticeFolders.h"
#include "Prompter.h"
#include "Shared.h"
#include "frmInsSrchfrm.h"
#include "frmPatientSrchfrm.h"
#include "frmProviderSrchfrm.h"
#include "frmSelectPracticefrm.h"
#include "frmSetupfrm.h"

namespace {

QLineEdit *Edit(QWidget *parent, const char *name, int maxLength = 0, bool upperCase = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (upperCase)
        // What the operator types shows in capitals, as the codes are kept.
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                const int pos = e->cursorPosition();
                e->setText(upper);
                e->setCursorPosition(pos);
            }
        });
    return e;
}

QPushButton *GlyphButton(QWidget *parent, const char *name)
{
    auto *b = NamedButton(parent, name, "");
    b->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    b->setFixedWidth(28);
    return b;
}

QGroupBox *Group(QWidget *parent, const char *name, const char *caption)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

// A range group: "From" and "To" rows, each an edit with its optional lookup button.
void RangeLayout(QGroupBox *group, QLineEdit *from, QPushButton *fromButton, QLineEdit *to, QPushButton *toButton)
{
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel("From", group), 0, 0);
    grid->addWidget(from, 0, 1);
    if (fromButton)
        grid->addWidget(fromButton, 0, 2);
    grid->addWidget(new QLabel("To", group), 1, 0);
    grid->addWidget(to, 1, 1);
    if (toButton)
        grid->addWidget(toButton, 1, 2);
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName("frmMain");
    Terminate = [this] { EndRun(); };

    RadioGroup1 = Group(this, "RadioGroup1", "Type of Claim");
    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    auto *claimTypes = new QVBoxLayout(RadioGroup1);
    int index = 0;
    for (const char *item : {"HCFA", "UB92"}) {
        auto *radio = new QRadioButton(item, RadioGroup1);
        RadioGroup1Items->addButton(radio, index++);
        claimTypes->addWidget(radio);
    }
    RadioGroup1Items->button(0)->setChecked(true);
    RadioGroup1->setEnabled(false);

    GroupBox1 = Group(this, "GroupBox1", "Patient Range");
    edtPatientFrom = Edit(GroupBox1, "edtPatientFrom", 10, true);
    edtPatientTo = Edit(GroupBox1, "edtPatientTo", 10, true);
    BitBtn1 = GlyphButton(GroupBox1, "BitBtn1");
    BitBtn2 = GlyphButton(GroupBox1, "BitBtn2");
    RangeLayout(GroupBox1, edtPatientFrom, BitBtn1, edtPatientTo, BitBtn2);

    GroupBox2 = Group(this, "GroupBox2", "Invoice Range");
    edtInvoiceFrom = Edit(GroupBox2, "edtInvoiceFrom");
    edtInvoiceTo = Edit(GroupBox2, "edtInvoiceTo");
    RangeLayout(GroupBox2, edtInvoiceFrom, nullptr, edtInvoiceTo, nullptr);

    GroupBox4 = Group(this, "GroupBox4", "Provider Range");
    edtProviderFrom = Edit(GroupBox4, "edtProviderFrom", 0, true);
    edtProviderTo = Edit(GroupBox4, "edtProviderTo", 0, true);
    BitBtn3 = GlyphButton(GroupBox4, "BitBtn3");
    BitBtn4 = GlyphButton(GroupBox4, "BitBtn4");
    RangeLayout(GroupBox4, edtProviderFrom, BitBtn3, edtProviderTo, BitBtn4);

    GroupBox3 = Group(this, "GroupBox3", "Specific Payor");
    edtPayor = Edit(GroupBox3, "edtPayor", 0, true);
    BitBtn5 = GlyphButton(GroupBox3, "BitBtn5");
    auto *payor = new QHBoxLayout(GroupBox3);
    payor->addWidget(edtPayor);
    payor->addWidget(BitBtn5);

    btnSend = NamedButton(this, "btnSend", "&Send");
    btnReceive = NamedButton(this, "btnReceive", "R&eceive Only");
    btnReports = NamedButton(this, "btnReports", "&Reports");
    btnSetup = NamedButton(this, "btnSetup", "Set&up");
    btnClose = NamedButton(this, "btnClose", "E&xit");
    Button1 = NamedButton(this, "Button1", "Updates?");

    Label10 = new QLabel(this);
    Label10->setObjectName("Label10");
    Label5 = new QLabel(this);
    Label5->setObjectName("Label5");
    Label5->setStyleSheet("color: blue");
    CheckBox1 = new QCheckBox("Production", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setVisible(false);
    cbDiagnostic = new QCheckBox("Diagnostic", this);
    cbDiagnostic->setObjectName("cbDiagnostic");
    cbDiagnostic->setVisible(false);

    auto *ranges = new QGridLayout;
    ranges->addWidget(GroupBox1, 0, 0);
    ranges->addWidget(GroupBox2, 0, 1);
    ranges->addWidget(GroupBox4, 1, 0);
    ranges->addWidget(GroupBox3, 1, 1);
    auto *left = new QVBoxLayout;
    left->addWidget(RadioGroup1);
    left->addLayout(ranges);
    auto *flags = new QHBoxLayout;
    flags->addWidget(CheckBox1);
    flags->addWidget(cbDiagnostic);
    flags->addStretch();
    left->addLayout(flags);
    auto *commands = new QVBoxLayout;
    for (QPushButton *b : {btnSend, btnReceive, btnReports, btnSetup, btnClose, Button1})
        commands->addWidget(b);
    commands->addStretch();
    commands->addWidget(Label10);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(commands);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Label5);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    connect(btnReceive, &QPushButton::clicked, this, [this] { btnReceiveClick(); });
    connect(btnReports, &QPushButton::clicked, this, [this] { btnReportsClick(); });
    connect(btnSetup, &QPushButton::clicked, this, [this] { btnSetupClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Escape is left to the dialogs: a press meant for one that has just
    // closed must not end the program. Leaving goes through Exit.
    GroupBox3->installEventFilter(this);
    edtInvoiceTo->installEventFilter(this);
}

int TfrmMain::RadioGroup1Index() const
{
    return RadioGroup1Items->checkedId();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GroupBox3 && event->type() == QEvent::MouseButtonRelease)
        GroupBox3Click();
    else if (watched == edtInvoiceTo && event->type() == QEvent::FocusIn)
        edtInvoiceToEnter();
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Start-up runs once the window is on screen, so its dialogs show over it.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrmMain::EndRun()
{
    close();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TfrmMain::EndStartUp(const std::string &message)
{
    Prompter().info(message);
    terminated_ = true;
    Terminate();
}

void TfrmMain::FormShow()
{
    started_ = true;
    try {
        for (QLineEdit *edit : findChildren<QLineEdit *>())
            if (edit->window() == this)
                edit->clear();

        const std::string program = RunningProgramPath();
        if (!program.empty() && std::filesystem::exists(program)) {
            std::string version;
            GetFileVersionText(program, version);
            Label5->setText(QString::fromStdString("Version: " + version));
        }
        ProgramFolder = GetProgramFolder();
        GetOSVersion();
        std::string appData;
        GetAppDataFolder(appData);
        DataFolder = ChooseDataFolder(OSMajorVersion, ProgramFolder, appData);

        builder_->MakeDBList(DataFolder);
        // Start-up cannot go on without the list; one message is enough.
        if (!std::filesystem::exists(FindNoCase(DataFolder, "KVDBLIST.NDT")))
            return EndStartUp("There was trouble creating the database list table. The practice list KVDBList.ndt "
                              "could not be made in " + DataFolder + ", so the program ends. Make sure this user may "
                              "write to that folder, then start the program again.");
        frmSetup->lblRootpath->setText(QString::fromStdString("Program Path: " + DataFolder));
        std::string practiceName, practicePath;
        frmSelectPractice->GetPractice(practiceName, DataFolder, practicePath, true);
        setWindowTitle(QString::fromStdString("CorVasta EMC ANSI A... " + practiceName));

        if (practicePath.empty())
            return EndStartUp("Practice Path not specified. No practice was chosen, so the program ends. Start it "
                              "again and open a practice, or add one with New.");
        if (!FolderExists(practicePath))
            return EndStartUp("Practice Path not specified. The folder " + practicePath +
                              (practiceName.empty() ? "" : " of the practice " + practiceName) +
                              " cannot be found, so the program ends. Make sure it can be reached (a practice on a "
                              "share needs the share connected), then start the program again.");

        builder_->ChangeTableTypeNDT();
        for (TSearchDialog *lookup : std::initializer_list<TSearchDialog *>{frmPatientSrch, frmInsSrch, frmProviderSrch})
            if (lookup)
                lookup->UseNDTTables();

        PracticeFolder = practicePath;
        builder_->OpenPractice(PracticeFolder);
        if (const std::string problem = PracticeFolderSharingProblem(PracticeFolder); !problem.empty())
            Prompter().warning(problem);

        try {
            EMCFolder = MakePracticeSubfolder(PracticeFolder, "EMC");
        } catch (const EFolderRefused &e) {
            return EndStartUp(e.what());
        } catch (const std::exception &) {
            // A folder that cannot be made shows at the first file written there.
            EMCFolder = IncludeTrailingBackslashUpper(FindNoCase(PracticeFolder, "EMC"));
        }
        // The settings load as soon as the working folder is known.
        frmSetup->FirstLoad();

        frmSetup->lblDataPrefix->clear();
        frmSetup->lblDatapath->setText(QString::fromStdString("Datapath: " + builder_->DatapathConnectPath()));

        builder_->SetPracticeType(PracticeTypeOf(builder_->ReadPractType()));

        // Settings stored without a user ID come up at once; a first start
        // without any settings shows the main window, and Setup is at hand.
        if (frmSetup->edtUSERID->text().isEmpty() && std::filesystem::exists(TfrmSetup::ChoiceFile()))
            ShowModal(*frmSetup);
        Label10->setText(QString::fromStdString(Clearinghouse));
        // A send that stopped before its end (an upload not seen to end, billing
        // not done) is settled now.
        if (sendRoad_)
            sendRoad_->SettlePendingFiles();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TfrmMain::CheckDropStatus()
{
    cbDiagnostic->setVisible(true);
    CheckBox1->setVisible(IsProductionAccessID(frmSetup->edtUSERID->text().toStdString()));
}

void TfrmMain::edtInvoiceToEnter()
{
    if (edtInvoiceTo->text().isEmpty() && !edtInvoiceFrom->text().isEmpty())
        edtInvoiceTo->setText(edtInvoiceFrom->text());
}

void TfrmMain::RunLookup(QLineEdit *target,
                         const std::function<bool(const std::string &, const std::string &, std::string &)> &lookup)
{
    try {
        std::string code;
        if (lookup(builder_->DatapathConnectPath(), "DATA", code))
            target->setText(QString::fromStdString(code));
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TfrmMain::BitBtn1Click()
{
    RunLookup(edtPatientFrom, [](auto &path, auto &alias, auto &code) { return frmPatientSrch->GetPatient(path, alias, code); });
}

void TfrmMain::BitBtn2Click()
{
    RunLookup(edtPatientTo, [](auto &path, auto &alias, auto &code) { return frmPatientSrch->GetPatient(path, alias, code); });
}

void TfrmMain::BitBtn3Click()
{
    RunLookup(edtProviderFrom,
              [](auto &path, auto &alias, auto &code) { return frmProviderSrch->GetProvider(path, alias, code); });
}

void TfrmMain::BitBtn4Click()
{
    RunLookup(edtProviderTo,
              [](auto &path, auto &alias, auto &code) { return frmProviderSrch->GetProvider(path, alias, code); });
}

void TfrmMain::BitBtn5Click()
{
    RunLookup(edtPayor, [](auto &path, auto &alias, auto &code) { return frmInsSrch->GetPayor(path, alias, code); });
}

void TfrmMain::RunDisabled(const std::function<void()> &road)
{
    // This window's own controls only: the transfer window opened from it
    // keeps its "Disconnect" while the road runs.
    std::vector<QWidget *> controls;
    for (QWidget *w : findChildren<QWidget *>())
        if ((qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w)) && w->isEnabled() && w->window() == this) {
            w->setEnabled(false);
            controls.push_back(w);
        }
    // However the road ends, the operator gets the window back.
    struct Guard {
        std::vector<QWidget *> &controls;
        ~Guard()
        {
            for (QWidget *w : controls)
                w->setEnabled(true);
        }
    } guard{controls};
    try {
        road();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TfrmMain::btnSendClick()
{
    if (!sendRoad_)
        return;
    TSendRanges ranges;
    ranges.PatientFrom = edtPatientFrom->text().toStdString();
    ranges.PatientTo = edtPatientTo->text().toStdString();
    ranges.Payor = edtPayor->text().toStdString();
    ranges.InvoiceFrom = edtInvoiceFrom->text().toStdString();
    ranges.InvoiceTo = edtInvoiceTo->text().toStdString();
    ranges.ProviderFrom = edtProviderFrom->text().toStdString();
    ranges.ProviderTo = edtProviderTo->text().toStdString();
    ranges.Diagnostic = cbDiagnostic->isChecked();
    ranges.Production = CheckBox1->isChecked();
    ranges.ClaimType = RadioGroup1Index();
    RunDisabled([&] { sendRoad_->Send(ranges); });
}

void TfrmMain::btnReceiveClick()
{
    if (sendRoad_)
        RunDisabled([this] { sendRoad_->Receive(); });
}

void TfrmMain::Button1Click()
{
    if (RunUpdates)
        RunUpdates();
}

void TfrmMain::btnReportsClick()
{
    if (!sendRoad_)
        return;
    try {
        sendRoad_->Reports();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TfrmMain::btnSetupClick()
{
    frmSetup->lblType->setText(QString::fromStdString("Practice Type: " + builder_->PracticeType()));
    ShowModal(*frmSetup);
    CheckDropStatus();
    Label10->setText(QString::fromStdString(Clearinghouse));
    const bool chosen = !Clearinghouse.empty();
    if (!chosen)
        Prompter().info("The clearinghouse was not selected. Send and Receive Only stay off until one is chosen "
                        "in Setup.");
    btnSend->setEnabled(chosen);
    btnReceive->setEnabled(chosen);
}

void TfrmMain::btnCloseClick()
{
    close();
}
