// Points the demo practice at the demo clearinghouse started by the run
// script. The login comes from the environment (DEMO_CH_USER,
// DEMO_CH_PASSWORD), never from the command line.
// Usage: demo_clearinghouse_settings [--new-practice] PRACTICE_FOLDER PORT "KEYTYPE BASE64"
// With --new-practice the whole demo profile is written; without, only the
// run's login and port, so the operator's own Setup stays.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "DemoClearinghouse.h"
#include "Path.h"
#include "Shared.h"
#include "frmSetupfrm.h"

int main(int argc, char **argv)
{
    const char *user = std::getenv("DEMO_CH_USER");
    const char *password = std::getenv("DEMO_CH_PASSWORD");
    const bool newPractice = argc > 1 && std::string(argv[1]) == "--new-practice";
    if (newPractice) {
        --argc;
        ++argv;
    }
    if (argc != 4 || !user || !password || !*user || !*password) {
        std::cerr << "usage: DEMO_CH_USER=.. DEMO_CH_PASSWORD=.. demo_clearinghouse_settings [--new-practice] "
                     "PRACTICE_FOLDER PORT \"KEYTYPE BASE64\"\n";
        return 2;
    }
    QApplication app(argc, argv);
    try {
        PracticeFolder = IncludeTrailingBackslashUpper(argv[1]);
        EMCFolder = MakePracticeSubfolder(PracticeFolder, "EMC");
        TfrmSetup setup;
        StoreDemoClearinghouse(setup, {std::stoi(argv[2]), argv[3], user, password},
                               newPractice ? TDemoSettings::NewPractice : TDemoSettings::LoginAndPort);
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "demo_clearinghouse_settings: " << e.what() << "\n";
        return 1;
    }
}
