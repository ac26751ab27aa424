#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gmock/gmock.h>

#include "DBGrid.h"
#include "IniFile.h"
#include "OS.h"
#include "Clock.h"
#include "SendRoad.h"
#include "SetupSettings.h"
#include "ShellFixture.h"
#include "frmFTPfrm.h"

namespace {

class TfrmMainTest : public ShellTest {
protected:
    std::string MakePractice(const std::string &name, const std::string &practType = "M")
    {
        const std::string folder = temp / name;
        MakePracticeDatabase(folder, practType);
        return folder + "/";
    }

    std::string ExpectedVersionLabel() const
    {
        std::string version;
        GetFileVersionText(RunningProgramPath(), version);
        return "Version: " + version;
    }

    // Settings a user saved before: clearinghouse CAREVU with user ID.
    static void StoreSettings(const std::string &practice, const std::string &userId)
    {
        std::filesystem::create_directories(practice + "EMC/Setup");
        TIniFile(practice + "EMC/Setup/TALMAVERI.INI").WriteInteger("frmSetup", "cbCHReceiver", 0);
        TIniFile(practice + "EMC/Setup/CAREVU.INI").WriteString("frmSetup", "edtUSERID", userId);
    }
};

TEST_F(TfrmMainTest, OneListedPracticeOpensWithoutTheChooser)
{
    const std::string practice = MakePractice("Family", "C");
    ListPractice("Family Practice", practice);
    frmMain->edtPatientFrom->setText("LEFT OVER");

    frmMain->FormShow();

    EXPECT_TRUE(prompter.shown.empty()) << prompter.texts().front();
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(Shown("frmSelectPractice"));
    EXPECT_EQ(frmMain->windowTitle().toStdString(), "CorVasta EMC ANSI A... Family Practice");
    EXPECT_EQ(frmMain->Label5->text().toStdString(), ExpectedVersionLabel());
    EXPECT_NE(ExpectedVersionLabel(), "Version: ");
    EXPECT_EQ(frmMain->edtPatientFrom->text(), "");
    EXPECT_EQ(DataFolder, DataFolderOfUser());
    EXPECT_EQ(PracticeFolder, practice);
    EXPECT_EQ(EMCFolder, practice + "EMC/");
    EXPECT_TRUE(std::filesystem::is_directory(EMCFolder));
    EXPECT_EQ(Datapath.ConnectPath(), practice + "PellWorth.ndd");
    EXPECT_EQ(CorVasta.ConnectPath(), practice);
    EXPECT_EQ(frmSetup->lblRootpath->text().toStdString(), "Program Path: " + DataFolder);
    EXPECT_EQ(frmSetup->lblDatapath->text().toStdString(), "Datapath: " + practice + "PellWorth.ndd");
    EXPECT_EQ(tableTypes, (std::vector<TDbeTableType>{ttDbeNDT}));
    EXPECT_EQ(frmPatientSrch->DbeQuery1().SourceTableType(), ttDbeNDT);
    EXPECT_EQ(practiceType, "CHIROPRACTIC");
    EXPECT_FALSE(qryPrac.Active());
    // A first start without settings shows the main window only.
    EXPECT_FALSE(Shown("frmSetup"));
    EXPECT_TRUE(shownDialogs.empty());
}

struct PracticeTypeCase {
    const char *practType;
    const char *expected;
};

class StartUpPracticeTypeTest : public TfrmMainTest, public ::testing::WithParamInterface<PracticeTypeCase> {};

TEST_P(StartUpPracticeTypeTest, OnlyACapitalCIsChiropractic)
{
    ListPractice("P", MakePractice("P", GetParam().practType));
    frmMain->FormShow();
    EXPECT_EQ(practiceType, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Types, StartUpPracticeTypeTest,
                         ::testing::Values(PracticeTypeCase{"C", "CHIROPRACTIC"}, PracticeTypeCase{"c", "MEDICAL"},
                                           PracticeTypeCase{"M", "MEDICAL"}, PracticeTypeCase{"", "MEDICAL"}),
                         [](const auto &info) { return std::string("type_") + (*info.param.practType ? info.param.practType : "empty"); });

TEST_F(TfrmMainTest, StoredSettingsAreLoadedBeforeTheUserIdIsTested)
{
    const std::string practice = MakePractice("P");
    ListPractice("P", practice);
    StoreSettings(practice, "ACME01");
    frmMain->FormShow();
    EXPECT_FALSE(Shown("frmSetup"));
    EXPECT_EQ(frmSetup->edtUSERID->text(), "ACME01");
    EXPECT_EQ(frmMain->Label10->text(), "CAREVU");
}

TEST_F(TfrmMainTest, AFirstStartShowsTheClearinghouseThatSetupShows)
{
    const std::string practice = MakePractice("P");
    ListPractice("P", practice);
    frmMain->FormShow();
    EXPECT_EQ(frmSetup->CHReceiver(), "CAREVU");
    EXPECT_EQ(Clearinghouse, "CAREVU");
    EXPECT_EQ(frmMain->Label10->text(), "CAREVU");
}

TEST_F(TfrmMainTest, StoredSettingsWithoutAUserIdOpenTheSetupDialog)
{
    const std::string practice = MakePractice("P");
    ListPractice("P", practice);
    StoreSettings(practice, "");
    frmMain->FormShow();
    EXPECT_EQ(shownDialogs, (std::vector<std::string>{"frmSetup"}));
}

TEST_F(TfrmMainTest, TwoPracticesShowTheChooserSortedByName)
{
    const std::string west = MakePractice("West"), east = MakePractice("East");
    ListPractice("West Clinic", west);
    ListPractice("East Clinic", east);
    std::vector<std::string> rows;
    plays["frmSelectPractice"] = [&](QDialog &) {
        for (int row = 0; row < frmSelectPractice->DBGrid1->RowCount(); ++row)
            rows.push_back(frmSelectPractice->DBGrid1->CellText(row, 0).toStdString());
        frmSelectPractice->DBGrid1->setCurrentIndex(frmSelectPractice->DBGrid1->model()->index(1, 0));
        frmSelectPractice->Button1->click();
    };
    frmMain->FormShow();
    EXPECT_EQ(rows, (std::vector<std::string>{"East Clinic", "West Clinic"}));
    EXPECT_EQ(PracticeFolder, west);
    EXPECT_EQ(frmMain->windowTitle().toStdString(), "CorVasta EMC ANSI A... West Clinic");
}

TEST_F(TfrmMainTest, NoPracticeListEndsStartUpWithOneMessage)
{
    struct NoList : TMainBuilderLink {
        using TMainBuilderLink::TMainBuilderLink;
        void MakeDBList(const std::string &) override {}
    } noList{TMainBuilderParts{Datapath, CorVasta, qryPrac, tables, practiceType, {}}};
    frmMain->SetBuilder(&noList);
    frmMain->FormShow();
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{"There was trouble creating the database list table. The practice list "
                                        "KVDBList.ndt could not be made in " + DataFolder + ", so the program ends. "
                                        "Make sure this user may write to that folder, then start the program again."}));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(frmMain->Terminated());
    EXPECT_TRUE(shownDialogs.empty());
    EXPECT_EQ(PracticeFolder, "");
}

TEST_F(TfrmMainTest, MissingPracticeFolderEndsStartUp)
{
    ListPractice("Gone", temp / "gone/");
    frmMain->FormShow();
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(prompter.texts()[0].rfind("Practice Path not specified. The folder " + temp / "gone", 0), 0u)
        << prompter.texts()[0];
    EXPECT_THAT(prompter.texts()[0], ::testing::EndsWith(
                                         " of the practice Gone cannot be found, so the program ends. Make sure it can "
                                         "be reached (a practice on a share needs the share connected), then start "
                                         "the program again."));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(frmMain->windowTitle().toStdString(), "CorVasta EMC ANSI A... Gone");
    EXPECT_EQ(EMCFolder, "");
    EXPECT_TRUE(shownDialogs.empty());
}

// A practice listed without a name is not named as an empty one.
TEST_F(TfrmMainTest, MissingFolderOfAnUnnamedPracticeIsNamedByItsFolderAlone)
{
    ListPractice("", temp / "gone/");
    frmMain->FormShow();
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(prompter.texts()[0], "Practice Path not specified. The folder " + temp / "gone/" +
                                       " cannot be found, so the program ends. Make sure it can be reached (a "
                                       "practice on a share needs the share connected), then start the program again.");
}

TEST_F(TfrmMainTest, AWorkingFolderThatIsASymbolicLinkEndsStartUpAndIsNotUsed)
{
    const std::string practice = MakePractice("P");
    ListPractice("P", practice);
    TempFolder elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.Path(), practice + "EMC");
    frmMain->FormShow();
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(prompter.texts()[0].rfind("The folder " + practice + "EMC is a symbolic link", 0), 0u) << prompter.texts()[0];
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(EMCFolder, "");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

TEST_F(TfrmMainTest, EmptyListShowsTheChooserAndNothingChosenEndsStartUp)
{
    std::filesystem::create_directories(DataFolderOfUser());
    plays["frmSelectPractice"] = [](QDialog &) { frmSelectPractice->Button1->click(); };
    frmMain->FormShow();
    EXPECT_EQ(shownDialogs, (std::vector<std::string>{"frmSelectPractice"}));
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"Practice Path not specified. No practice was chosen, so the "
                                                          "program ends. Start it again and open a practice, or add "
                                                          "one with New."}));
    EXPECT_EQ(terminations, 1);
}

// ---- controls ----

TEST_F(TfrmMainTest, ControlsCarryTheirCaptions)
{
    const std::pair<QAbstractButton *, const char *> buttons[] = {
        {frmMain->btnSend, "&Send"},       {frmMain->btnReceive, "R&eceive Only"},
        {frmMain->btnReports, "&Reports"}, {frmMain->btnSetup, "Set&up"},
        {frmMain->btnClose, "E&xit"},      {frmMain->Button1, "Updates?"},
        {frmMain->CheckBox1, "Production"}, {frmMain->cbDiagnostic, "Diagnostic"},
    };
    for (const auto &[button, caption] : buttons)
        EXPECT_EQ(button->text().toStdString(), caption);
    const std::pair<QGroupBox *, const char *> groups[] = {
        {frmMain->RadioGroup1, "Type of Claim"}, {frmMain->GroupBox1, "Patient Range"},
        {frmMain->GroupBox2, "Invoice Range"},   {frmMain->GroupBox4, "Provider Range"},
        {frmMain->GroupBox3, "Specific Payor"},
    };
    for (const auto &[group, caption] : groups)
        EXPECT_EQ(group->title().toStdString(), caption);
    EXPECT_EQ(frmMain->RadioGroup1Items->button(0)->text(), "HCFA");
    EXPECT_EQ(frmMain->RadioGroup1Items->button(1)->text(), "UB92");
    EXPECT_EQ(frmMain->RadioGroup1Index(), 0);
    EXPECT_FALSE(frmMain->RadioGroup1->isEnabled());
    EXPECT_TRUE(frmMain->CheckBox1->isHidden());
    EXPECT_TRUE(frmMain->cbDiagnostic->isHidden());
    EXPECT_EQ(frmMain->edtPatientFrom->maxLength(), 10);
    EXPECT_EQ(frmMain->edtPatientTo->maxLength(), 10);
}

TEST_F(TfrmMainTest, CodeEditsShowCapitals)
{
    for (QLineEdit *edit : {frmMain->edtPatientFrom, frmMain->edtProviderTo, frmMain->edtPayor}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
        QApplication::sendEvent(edit, &press);
        EXPECT_EQ(edit->text(), "S");
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(frmMain->edtInvoiceFrom, &press);
    EXPECT_EQ(frmMain->edtInvoiceFrom->text(), "a");
}

TEST_F(TfrmMainTest, EscapeLeavesTheProgramOpenAndExitCloses)
{
    ListPractice("Family Practice", MakePractice("Family"));
    frmMain->show();
    frmMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    QTest::keyClick(frmMain->edtPatientFrom, Qt::Key_Escape);
    QTest::keyClick(frmMain, Qt::Key_Escape);
    EXPECT_TRUE(frmMain->isVisible());
    frmMain->btnClose->click();
    EXPECT_FALSE(frmMain->isVisible());
}

struct DropCase {
    const char *userId;
    bool production;
};

class CheckDropStatusTest : public TfrmMainTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(CheckDropStatusTest, ProductionFollowsTheAccessIdsExactly)
{
    frmMain->CheckBox1->setChecked(true);
    frmSetup->edtUSERID->setText(GetParam().userId);
    frmMain->CheckDropStatus();
    EXPECT_EQ(!frmMain->CheckBox1->isHidden(), GetParam().production);
    EXPECT_FALSE(frmMain->cbDiagnostic->isHidden());
    EXPECT_TRUE(frmMain->CheckBox1->isChecked());
}

INSTANTIATE_TEST_SUITE_P(UserIds, CheckDropStatusTest,
                         ::testing::Values(DropCase{"V73920", true}, DropCase{"mgxgxki084", true},
                                           DropCase{"HWUTYAOZ1", true}, DropCase{"MGXGXKI084", false},
                                           DropCase{"V7392", false}, DropCase{"", false}, DropCase{"ACME01", false}),
                         [](const auto &info) { return std::string("id_") + (*info.param.userId ? info.param.userId : "empty"); });

TEST_F(TfrmMainTest, SetupCommandShowsProductionOnlyForAnAccessId)
{
    plays["frmSetup"] = [](QDialog &) { frmSetup->edtUSERID->setText("mgxgxki084"); };
    Clearinghouse = "CAREVU";
    frmMain->btnSetupClick();
    EXPECT_EQ(frmSetup->lblType->text(), "Practice Type: MEDICAL");
    EXPECT_FALSE(frmMain->CheckBox1->isHidden());
    EXPECT_FALSE(frmMain->cbDiagnostic->isHidden());
    EXPECT_EQ(frmMain->Label10->text(), "CAREVU");
    EXPECT_TRUE(frmMain->btnSend->isEnabled());

    plays["frmSetup"] = [](QDialog &) { frmSetup->edtUSERID->setText("other"); };
    frmMain->btnSetupClick();
    EXPECT_TRUE(frmMain->CheckBox1->isHidden());
    EXPECT_FALSE(frmMain->cbDiagnostic->isHidden());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(TfrmMainTest, SetupWithoutAClearinghouseDisablesSendAndReceive)
{
    frmMain->btnSetupClick();
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"The clearinghouse was not selected. Send and Receive Only "
                                                          "stay off until one is chosen in Setup."}));
    EXPECT_FALSE(frmMain->btnSend->isEnabled());
    EXPECT_FALSE(frmMain->btnReceive->isEnabled());
}

TEST_F(TfrmMainTest, ClickOnTheSpecificPayorGroupChecksTheDropStatus)
{
    frmSetup->edtUSERID->setText("HWUTYAOZ1");
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(frmMain->GroupBox3, &release);
    EXPECT_FALSE(frmMain->CheckBox1->isHidden());
    EXPECT_FALSE(frmMain->cbDiagnostic->isHidden());
}

struct InvoiceCase {
    const char *from, *to, *expected;
};

class InvoiceToEnterTest : public TfrmMainTest, public ::testing::WithParamInterface<InvoiceCase> {};

TEST_P(InvoiceToEnterTest, EnteringToCopiesFromOnlyIntoAnEmptyTo)
{
    frmMain->edtInvoiceFrom->setText(GetParam().from);
    frmMain->edtInvoiceTo->setText(GetParam().to);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(frmMain->edtInvoiceTo, &focus);
    EXPECT_EQ(frmMain->edtInvoiceTo->text().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, InvoiceToEnterTest,
                         ::testing::Values(InvoiceCase{"1200", "", "1200"}, InvoiceCase{"1200", "1300", "1300"},
                                           InvoiceCase{"", "", ""}, InvoiceCase{"", "1300", "1300"}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// ---- lookup buttons ----

TEST_F(TfrmMainTest, LookupButtonsFillTheirFieldAndCancelLeavesIt)
{
    const std::string practice = MakePractice("P");
    ListPractice("P", practice);
    StoreSettings(practice, "ACME01");
    frmMain->FormShow();

    const auto choose = [](const char *typed) {
        return [typed](QDialog &d) {
            auto &lookup = static_cast<TSearchDialog &>(d);
            lookup.edtSearchFor->setText(typed);
            lookup.btnOk->click();
        };
    };
    plays["frmPatientSrch"] = choose("SM");
    plays["frmInsSrch"] = choose("MED");
    plays["frmProviderSrch"] = choose("W");
    frmMain->BitBtn1->click();
    frmMain->BitBtn2->click();
    frmMain->BitBtn3->click();
    frmMain->BitBtn4->click();
    frmMain->BitBtn5->click();
    EXPECT_EQ(frmMain->edtPatientFrom->text(), "S0007");
    EXPECT_EQ(frmMain->edtPatientTo->text(), "S0007");
    EXPECT_EQ(frmMain->edtProviderFrom->text(), "DOC1");
    EXPECT_EQ(frmMain->edtProviderTo->text(), "DOC1");
    EXPECT_EQ(frmMain->edtPayor->text(), "12345");

    plays["frmPatientSrch"] = [](QDialog &d) { static_cast<TSearchDialog &>(d).btnCancel->click(); };
    frmMain->BitBtn1->click();
    EXPECT_EQ(frmMain->edtPatientFrom->text(), "S0007");
    EXPECT_TRUE(prompter.shown.empty());
}

// The builder of a send pressed on the window: it records what the window
// handed over and how the window looked meanwhile; it builds nothing.
struct WindowSendBuilder : ISendBuilder {
    void CloseConnections() override {}
    bool MakeVerTables() override { return true; }
    std::string RootPath() const override { return "/data/"; }
    std::string BuildAnsiFile(const StringList &a, bool diagnostic, bool production, int32_t claimType,
                              int32_t) override
    {
        args = a;
        flags = {diagnostic, production};
        type = claimType;
        for (QWidget *w : {static_cast<QWidget *>(frmMain->btnSend), static_cast<QWidget *>(frmMain->btnReports),
                           static_cast<QWidget *>(frmMain->BitBtn1), static_cast<QWidget *>(frmMain->edtPayor)})
            enabledDuringBuild |= w->isEnabled();
        throw std::runtime_error("the build failed");
    }
    StringList ErrorLines() const override { return {}; }
    TDbeConnection &Datapath() override { return connection; }
    TDbeConnection &CorVasta() override { return connection; }

    TDbeConnection connection;
    StringList args;
    std::pair<bool, bool> flags;
    int32_t type = -1;
    bool enabledDuringBuild = false;
};

struct NoReport : IVerificationReport {
    bool Open() override { return false; }
    void SetModeCaption(const std::string &) override {}
    void Print() override {}
    void Preview() override {}
    void Close() override {}
};

struct NoViewer : IResponseViewer {
    void ClearFileList() override {}
    void AddFile(const std::string &) override {}
    int FileCount() const override { return 0; }
    void ShowReports(const std::string &) override {}
};

struct NoTransfer : IClearinghouseTransfer {
    bool ftpAVAILITY(const std::string &, const std::string &, const std::string &, const std::string &,
                     const std::string &, int32_t, int32_t) override
    {
        return false;
    }
    bool ftpCareVu(const std::string &, const std::string &, const std::string &, const std::string &,
                   const std::string &, const std::string &, int32_t, int32_t) override
    {
        return false;
    }
};

// The transfer window belongs to the main window, which disables its own
// controls during a road: "Disconnect" must not go with them.
struct DisconnectWatchingTransfer : NoTransfer {
    bool ftpAVAILITY(const std::string &, const std::string &, const std::string &, const std::string &,
                     const std::string &, int32_t, int32_t) override
    {
        disconnectEnabled = window.Button2->isEnabled();
        sendEnabled = frmMain->btnSend->isEnabled();
        return false;
    }
    TfrmFtp &window;
    bool disconnectEnabled = false, sendEnabled = true;
    explicit DisconnectWatchingTransfer(TfrmFtp &w) : window(w) {}
};

TEST_F(TfrmMainTest, ARoadLeavesTheTransferWindowsDisconnectEnabled)
{
    TfrmFtp transferWindow(frmMain);
    WindowSendBuilder builder;
    NoReport report;
    NoViewer viewer;
    DisconnectWatchingTransfer transfer(transferWindow);
    PlainSetupSettings settings;
    FixedClock clock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    TSendRoad road(TSendRoadServices{builder, report, viewer, transfer, settings, prompter, clock, {}, {}, {}, {}});
    frmMain->SetSendRoad(&road);
    Clearinghouse = "AVAILITY";

    frmMain->btnReceiveClick();

    EXPECT_FALSE(transfer.sendEnabled) << "the main window's own controls are disabled";
    EXPECT_TRUE(transfer.disconnectEnabled);
    EXPECT_TRUE(frmMain->btnSend->isEnabled());
    frmMain->SetSendRoad(nullptr);
}

TEST_F(TfrmMainTest, SendHandsTheRangesOverWithTheWindowDisabledAndGivesItBack)
{
    WindowSendBuilder builder;
    NoReport report;
    NoViewer viewer;
    NoTransfer transfer;
    PlainSetupSettings settings;
    FixedClock clock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    TSendRoad road(TSendRoadServices{builder, report, viewer, transfer, settings, prompter, clock, {}, {}, {}, {}});
    frmMain->SetSendRoad(&road);
    TempFolder practice;
    PracticeFolder = practice.Path();
    Clearinghouse = "AVAILITY";
    frmMain->btnReceive->setEnabled(false); // as after a setup without a clearinghouse
    frmMain->edtPatientFrom->setText("A");
    frmMain->edtPatientTo->setText("M");
    frmMain->edtPayor->setText("P1");
    frmMain->edtInvoiceFrom->setText("10");
    frmMain->edtInvoiceTo->setText("20");
    frmMain->edtProviderFrom->setText("D1");
    frmMain->edtProviderTo->setText("D9");
    frmMain->cbDiagnostic->setChecked(true);

    frmMain->btnSendClick();

    EXPECT_EQ(builder.args, (StringList{"/data/240305140709p.xmt", "A", "M", "P1", "10", "20", "D1", "D9", "AVAILITY"}));
    EXPECT_EQ(builder.flags, std::make_pair(true, false));
    EXPECT_EQ(builder.type, 0);
    EXPECT_FALSE(builder.enabledDuringBuild);
    // The failure is reported and the window comes back as it was.
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"the build failed"}));
    EXPECT_TRUE(frmMain->btnSend->isEnabled());
    EXPECT_TRUE(frmMain->edtPayor->isEnabled());
    EXPECT_FALSE(frmMain->btnReceive->isEnabled());
    frmMain->SetSendRoad(nullptr);
    PracticeFolder.clear();
}

} // namespace
