// One user's Setup on a practice folder, as a process of its own, for the
// tests that run it as two users of one practice group. Loads the settings
// as start-up does, optionally types values and presses Save, then prints
// what the dialog shows, one "name=value" a line; messages are printed too.
//
//   setup_user_process PRACTICE_FOLDER [--save NAME=VALUE ...]
//   (NAME: USERID, Password, Mode, ISA06, Taxonomy)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <iostream>
#include <map>
#include <string>

#include "ConsolePrompter.h"
#include "Shared.h"
#include "frmSetupfrm.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConsolePrompter prompter(std::cout);
    SetPrompter(&prompter);
    if (argc < 2)
        return 2;
    std::map<std::string, std::string> typed;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (eq != std::string::npos)
            typed[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    try {
        PracticeFolder = IncludeTrailingBackslashUpper(argv[1]);
        EMCFolder = MakePracticeSubfolder(PracticeFolder, "EMC");
        TfrmSetup frm;
        frm.FirstLoad();
        const std::map<std::string, QLineEdit *> edits = {
            {"USERID", frm.edtUSERID},
            {"Password", frm.edtPassword},
            {"ISA06", frm.edtISA06},
            {"Taxonomy", frm.edtEDItaxonomyPayers}};
        for (const auto &[name, value] : typed) {
            if (name == "Mode")
                frm.cbMode->setCurrentText(QString::fromStdString(value));
            else if (edits.count(name))
                edits.at(name)->setText(QString::fromStdString(value));
        }
        if (!typed.empty())
            frm.Button1->click();
        std::cout << "USERID=" << frm.USERID() << "\nPassword=" << frm.Password() << "\nMode=" << frm.Mode()
                  << "\nISA06=" << frm.ISA06() << "\nTaxonomy=" << frm.EDItaxonomyPayers() << "\n";
        return 0;
    } catch (const std::exception &e) {
        std::cout << "Error: " << e.what() << "\n";
        return 1;
    }
}
