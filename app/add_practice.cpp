// Lists a practice in the practice list of the data folder the program uses,
// once: scripts call it to make a practice ready to open (the demo run).
// Usage: add_practice NAME FOLDER
#include <iostream>

#include "DbeConnection.h"
#include "PracticeFolders.h"
#include "ProgramTables.h"
#include "Shared.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: add_practice NAME FOLDER\n";
        return 2;
    }
    const std::string name = argv[1], folder = argv[2];
    if (!HoldsPracticeDatabase(folder)) {
        std::cerr << "add_practice: " << folder << " holds no practice database\n";
        return 1;
    }
    GetOSVersion();
    std::string appData;
    GetAppDataFolder(appData);
    const std::string dataFolder = ChooseDataFolder(OSMajorVersion, GetProgramFolder(), appData);
    try {
        TDbeConnection corVasta, connRootpath;
        TProgramTables tables(corVasta, connRootpath);
        tables.MakeDBList(dataFolder);
        OpenPracticeList(tables.PracticeList, dataFolder);
        TDbeQuery &list = tables.qryKVDBList;
        for (list.First(); !list.Eof(); list.Next())
            if (IncludeTrailingBackslashUpper(list.FieldByName("PATH").AsString()) == IncludeTrailingBackslashUpper(folder))
                return 0;
        AddPractice(tables.PracticeList, name, folder);
        list.Close();
        std::cout << "Listed \"" << name << "\" (" << folder << ") in " << dataFolder << "\n";
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "add_practice: " << e.what() << "\n";
        return 1;
    }
}
