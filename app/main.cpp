// The program: creates every window once, in the program's order, wires
// them to each other and runs the message loop until the main window closes.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTextEdit>
#include <memory>

#include "AppWindows.h"
#include "BuilderServices.h"
#include "Clock.h"
#include "DbeConnection.h"
#include "KVSetupSource.h"
#include "MainBuilderLink.h"
#include "ModalShow.h"
#include "PostTransmit.h"
#include "PracticeFolders.h"
#include "ProgramTables.h"
#include "Prompter.h"
#include "SendRoad.h"
#include "SendRoadLinks.h"
#include "Shared.h"
#include "UpdateRoutines.h"
#include "VerifyDataSets.h"
#include "frmFTPfrm.h"
#include "frmInsSrchfrm.h"
#include "frmMainfrm.h"
#include "frmOutputfrm.h"
#include "frmPatientSrchfrm.h"
#include "frmPellworthQryfrm.h"
#include "frmPracticeInfoFrm.h"
#include "frmProgressfrm.h"
#include "frmProviderSrchfrm.h"
#include "frmSelectPracticefrm.h"
#include "frmSetupfrm.h"
#include "frmVerificationRptfrm.h"

namespace {

// The builder is created before the setup dialog, so it reads the settings
// through the dialog's instance at each use.
class TSetupDialogSettings : public ISetupSettings {
public:
    std::string CHReceiver() const override { return frmSetup->CHReceiver(); }
    std::string USERID() const override { return frmSetup->USERID(); }
    std::string Password() const override { return frmSetup->Password(); }
    std::string Mode() const override { return frmSetup->Mode(); }
    std::string ISA06() const override { return frmSetup->ISA06(); }
    std::string ISA07() const override { return frmSetup->ISA07(); }
    std::string ISA08() const override { return frmSetup->ISA08(); }
    std::string GS02() const override { return frmSetup->GS02(); }
    std::string GS03() const override { return frmSetup->GS03(); }
    bool SuperProvider() const override { return frmSetup->SuperProvider(); }
    bool Ambulance() const override { return frmSetup->Ambulance(); }
    std::string EDItaxonomyPayers() const override { return frmSetup->EDItaxonomyPayers(); }
    bool Medicare() const override { return frmSetup->Medicare(); }
    bool Medicaid() const override { return frmSetup->Medicaid(); }
    bool BlueCross() const override { return frmSetup->BlueCross(); }
    bool Champus() const override { return frmSetup->Champus(); }
};

// The progress window as a build drives it.
class TProgressWindow : public IBuildProgress {
public:
    void SetText(const std::string &text) override { frmProgress->Label1->setText(QString::fromStdString(text)); }
    void Show() override
    {
        frmProgress->show();
        frmProgress->raise();
    }
    void SetTotal(int position) override { frmProgress->gTotal->setValue(position); }
    void StepTotal() override { frmProgress->gTotal->setValue(frmProgress->gTotal->value() + 1); }
    void StartCurrent(int max) override
    {
        frmProgress->gCurrent->setRange(0, max);
        frmProgress->gCurrent->setValue(0);
    }
    void StepCurrent() override { frmProgress->gCurrent->setValue(frmProgress->gCurrent->value() + 1); }
    void Close() override { frmProgress->close(); }
};

// The verification report over the builder's datasets, as the send road runs it.
class TVerificationReportLink : public IVerificationReport {
public:
    explicit TVerificationReportLink(TVerifyDataSets &dataSets) : dataSets_(dataSets) {}
    bool Open() override
    {
        frmVerificationRpt->RpLabel38->SetCaption(frmPellworthQry->SignatureOnFileNote);
        return dataSets_.Open([] { QCoreApplication::processEvents(); });
    }
    void SetModeCaption(const std::string &caption) override { frmVerificationRpt->RpLabel28->SetCaption(caption); }
    void Print() override { frmVerificationRpt->RpVerify.Print(); }
    std::string PrintFailure() const override { return frmVerificationRpt->RpVerify.PrintFailure; }
    void Preview() override { frmVerificationRpt->RpVerify.Preview(); }
    void Close() override { dataSets_.Close(); }

private:
    TVerifyDataSets &dataSets_;
};

} // namespace

int main(int argc, char **argv)
{
    MakeWrittenFilesPrivate();
    QApplication app(argc, argv);
    QApplication::setApplicationName("CorvastaEMC for Pellworth");

    TSetupDialogSettings settings;
    TProgressWindow progress;
    frmMain = new TfrmMain;
    frmPatientSrch = new TfrmPatientSrch;
    frmInsSrch = new TfrmInsSrch;
    frmVerificationRpt = new TfrmVerificationRpt;
    frmPellworthQry = new TfrmPellworthQry(
        TBuilderServices{settings, Prompter(), DefaultClock(), progress, [] { QCoreApplication::processEvents(); }});
    frmProviderSrch = new TfrmProviderSrch;
    frmSelectPractice = new TfrmSelectPractice;
    frmPracticeInfo = new TfrmPracticeInfo;
    frmSetup = new TfrmSetup;
    frmProgress = new TfrmProgress;
    frmPostTransmit = new TfrmPostTransmit;
    frmOutput = new TfrmOutput;
    // Opened from the main window's commands, and kept in front of it.
    frmFtp = new TfrmFtp(frmMain);

    TfrmPellworthQry &builder = *frmPellworthQry;
    auto programTables = std::make_unique<TProgramTables>(builder.CorVasta, builder.connRootpath);
    auto builderLink = std::make_unique<TMainBuilderLink>(
        TMainBuilderParts{builder.Datapath, builder.CorVasta, builder.qryPrac, *programTables, builder.PracticeType,
                          [&builder](TDbeTableType type) { builder.ChangeTableType(type); }});
    auto oldSetup = std::make_unique<TKVSetupSource>(programTables->qryKvSetup_old);
    frmMain->SetBuilder(builderLink.get());
    frmSelectPractice->SetPracticeList(&programTables->PracticeList);
    frmSetup->SetOldSetupSource(oldSetup.get());
    // "Add DB" takes the same steps as the chooser's New button.
    frmSetup->AddPractice = [] { frmSelectPractice->Button3Click(); };
    frmSetup->ConnectionType = [&builder] { return builder.Datapath.GetConnectionType(); };
    frmFtp->SetProgressWindow(frmProgress, frmProgress->gCurrent);
    frmFtp->SetAddFile([](const std::string &fileName) { frmPostTransmit->AddFile(fileName); });

    auto verifyDataSets = std::make_unique<TVerifyDataSets>(builder.Datapath, builder.CorVasta);
    frmVerificationRpt->SetDataSets(verifyDataSets.get());
    TVerificationReportLink verificationReport(*verifyDataSets);
    TSendBuilderLink sendBuilder(builder, *programTables, Prompter(), [] { QCoreApplication::processEvents(); });
    TPostTransmitViewer viewer(*frmPostTransmit);
    TRoutinesTransfer transfer(frmFtp->routines);
    TSendRoad sendRoad(TSendRoadServices{sendBuilder, verificationReport, viewer, transfer, settings, Prompter(),
                                         DefaultClock(), [] { QCoreApplication::processEvents(); },
                                         [] { return ReadRegBool("PellworthEMC", "PRINTDIRECT", false); },
                                         [](const StringList &lines) {
                                             QStringList text;
                                             for (const std::string &line : lines)
                                                 text << QString::fromStdString(line);
                                             frmOutput->mmoOutput->setPlainText(text.join('\n'));
                                             ShowModal(*frmOutput);
                                         },
                                         {}});
    frmMain->SetSendRoad(&sendRoad);
    TProcessLauncher launcher;
    UpdateRoutines updates(launcher);
    updates.Terminate = [] { frmMain->Terminate(); };
    updates.ShowProgress = [](const std::string &text) {
        frmProgress->gTotal->setValue(0);
        frmProgress->Label1->setText(QString::fromStdString(text));
        frmProgress->show();
    };
    updates.CloseProgress = [] { frmProgress->close(); };
    frmMain->RunUpdates = [&updates] { updates.Button1Click(); };

    frmMain->show();
    const int result = app.exec();

    frmMain->SetSendRoad(nullptr);
    frmMain->RunUpdates = nullptr;
    frmVerificationRpt->SetDataSets(nullptr);
    verifyDataSets.reset();
    // The program tables go before the builder's connections they use.
    frmSelectPractice->SetPracticeList(nullptr);
    frmSetup->SetOldSetupSource(nullptr);
    oldSetup.reset();
    builderLink.reset();
    programTables.reset();
    delete frmFtp;
    delete frmOutput;
    delete frmPostTransmit;
    delete frmProgress;
    delete frmSetup;
    delete frmPracticeInfo;
    delete frmSelectPractice;
    delete frmProviderSrch;
    delete frmPellworthQry;
    delete frmVerificationRpt;
    delete frmInsSrch;
    delete frmPatientSrch;
    delete frmMain;
    return result;
}
