#pragma once
// Folder decisions of start-up and of the practice dialogs that need no
// window: where the practice list lives, whether a folder holds a practice
// database, and what kind of practice it is.
#include <string>

// The data folder of start-up: the program folder on systems older than
// major version 5, else the user's application-data folder + "CorVastaEMC/".
// The folder is created when missing; a practice list left beside the
// program by an older version ("KVDBList.ndt") is moved into a new data
// folder that holds none. Returns the folder with a trailing separator.
std::string ChooseDataFolder(int osMajorVersion, const std::string &programFolder,
                             const std::string &appDataFolder);

// Whether the folder holds "DATA01.DBF", "DATA01.NDT" or "PELLWORTH.NDD",
// in whatever case the file system keeps the name.
bool HoldsPracticeDatabase(const std::string &folder);

// Whether the text names an existing folder.
bool FolderExists(const std::string &folder);

// "CHIROPRACTIC" for the practice type "C" exactly, "MEDICAL" for anything else.
std::string PracticeTypeOf(const std::string &practType);

// What the program writes carries no access for other users: the process
// mask keeps group access (practice folders are shared through their group)
// and drops the others'; the configuration folder, which holds the sealed
// login and the known host keys, is the user's alone (0700, known_hosts 0600).
void MakeWrittenFilesPrivate();

// Empty when this user may make files in the practice folder (the
// verification table, EMC/ and EMCSend/ are made there); else the message
// that says what the administrator must set.
std::string PracticeFolderSharingProblem(const std::string &folder);
