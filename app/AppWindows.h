#pragma once
// The program's windows: each is created once at start-up, in this order,
// and used through its single instance for the whole run.
class TfrmMain;
class TfrmPatientSrch;
class TfrmInsSrch;
class TfrmVerificationRpt;
class TfrmPellworthQry;
class TfrmProviderSrch;
class TfrmSelectPractice;
class TfrmPracticeInfo;
class TfrmSetup;
class TfrmProgress;
class TfrmPostTransmit;
class TfrmOutput;
class TfrmFtp;

extern TfrmMain *frmMain;
extern TfrmPatientSrch *frmPatientSrch;
extern TfrmInsSrch *frmInsSrch;
extern TfrmVerificationRpt *frmVerificationRpt;
extern TfrmPellworthQry *frmPellworthQry;
extern TfrmProviderSrch *frmProviderSrch;
extern TfrmSelectPractice *frmSelectPractice;
extern TfrmPracticeInfo *frmPracticeInfo;
extern TfrmSetup *frmSetup;
extern TfrmProgress *frmProgress;
extern TfrmPostTransmit *frmPostTransmit;
extern TfrmOutput *frmOutput;
extern TfrmFtp *frmFtp;
