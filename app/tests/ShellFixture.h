#pragma once
// The windows start-up uses, created as the program creates them, over a
// builder's connections and program tables of the test's own; modal
// dialogs are played by the test (by default they are closed at once).
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "AppWindows.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "MainBuilderLink.h"
#include "ModalShow.h"
#include "ProgramTables.h"
#include "Shared.h"
#include "frmInsSrchfrm.h"
#include "frmMainfrm.h"
#include "frmPatientSrchfrm.h"
#include "frmPellworthQrySql.h"
#include "frmPracticeInfoFrm.h"
#include "frmProviderSrchfrm.h"
#include "frmSelectPracticefrm.h"
#include "frmSetupfrm.h"

class ShellTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        for (std::string *global : {&ProgramFolder, &DataFolder, &PracticeFolder, &EMCFolder, &Clearinghouse})
            global->clear();
        qryPrac.SetDbeConnection(&Datapath);
        qryPrac.SetSQL(qryPracSQL);
        frmPatientSrch = new TfrmPatientSrch;
        frmInsSrch = new TfrmInsSrch;
        frmProviderSrch = new TfrmProviderSrch;
        frmSelectPractice = new TfrmSelectPractice;
        frmPracticeInfo = new TfrmPracticeInfo;
        frmSetup = new TfrmSetup;
        frmSelectPractice->SetPracticeList(&tables.PracticeList);
        frmMain = new TfrmMain;
        frmMain->SetBuilder(&link);
        frmMain->Terminate = [this] { ++terminations; };
        SetModalShower([this](QDialog &d) {
            shownDialogs.push_back(d.objectName().toStdString());
            const auto play = plays.find(d.objectName().toStdString());
            if (play != plays.end())
                play->second(d);
            return d.result();
        });
    }

    void TearDown() override
    {
        SetModalShower({});
        frmSelectPractice->SetPracticeList(nullptr);
        delete frmMain;
        delete frmSetup;
        delete frmPracticeInfo;
        delete frmSelectPractice;
        delete frmProviderSrch;
        delete frmInsSrch;
        delete frmPatientSrch;
        frmMain = nullptr;
        frmSetup = nullptr;
        frmPracticeInfo = nullptr;
        frmSelectPractice = nullptr;
        frmProviderSrch = nullptr;
        frmInsSrch = nullptr;
        frmPatientSrch = nullptr;
        for (std::string *global : {&ProgramFolder, &DataFolder, &PracticeFolder, &EMCFolder, &Clearinghouse})
            global->clear();
    }

    // The data folder start-up chooses for this test's user.
    std::string DataFolderOfUser() const { return temp / "appdata/CorVastaEMC/"; }

    // Puts a practice into the user's practice list.
    void ListPractice(const std::string &name, const std::string &path)
    {
        TDbeConnection connRoot, corVasta;
        TProgramTables list(corVasta, connRoot);
        std::filesystem::create_directories(DataFolderOfUser());
        list.MakeDBList(DataFolderOfUser());
        AddPractice(list.PracticeList, name, path);
        list.qryKVDBList.Close();
    }

    bool Shown(const std::string &dialog) const
    {
        return std::find(shownDialogs.begin(), shownDialogs.end(), dialog) != shownDialogs.end();
    }

    TDbeConnection Datapath, CorVasta, connRootpath;
    TDbeQuery qryPrac;
    TProgramTables tables{CorVasta, connRootpath};
    std::string practiceType = "MEDICAL";
    std::vector<TDbeTableType> tableTypes;
    TMainBuilderLink link{TMainBuilderParts{Datapath, CorVasta, qryPrac, tables, practiceType,
                                            [this](TDbeTableType type) { tableTypes.push_back(type); }}};
    int terminations = 0;
    std::vector<std::string> shownDialogs;
    // How the operator answers each dialog, by the dialog's name.
    std::map<std::string, std::function<void(QDialog &)>> plays;
};
