#include "AppWindows.h"

TfrmMain *frmMain = nullptr;
TfrmPatientSrch *frmPatientSrch = nullptr;
TfrmInsSrch *frmInsSrch = nullptr;
TfrmVerificationRpt *frmVerificationRpt = nullptr;
TfrmPellworthQry *frmPellworthQry = nullptr;
TfrmProviderSrch *frmProviderSrch = nullptr;
TfrmSelectPractice *frmSelectPractice = nullptr;
TfrmPracticeInfo *frmPracticeInfo = nullptr;
TfrmSetup *frmSetup = nullptr;
TfrmProgress *frmProgress = nullptr;
TfrmPostTransmit *frmPostTransmit = nullptr;
TfrmOutput *frmOutput = nullptr;
TfrmFtp *frmFtp = nullptr;
