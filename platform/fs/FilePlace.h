#pragma once
// Putting a finished file into a shared folder so that it never takes the
// place of another file and survives a power loss once it is in place.
#include <string>

// Makes the folder's entries durable (a renamed or linked name included).
// False when the folder could not be synced.
bool SyncFolder(const std::string &folder);

// The n-th numbered form of name: stem + "_" + n + extension, the stem
// shortened so the whole fits longest bytes. Empty when the number and the
// extension alone leave no room.
std::string NumberedName(const std::string &name, int n, size_t longest);

// The longest file name a local folder takes, in bytes.
constexpr size_t kLongestLocalName = 255;
// How many numbered names are tried before giving up.
constexpr int kMostLocalNameTries = 10000;

// What PlaceNewFile did.
struct TPlacedFile {
    std::string Path;      // where the file now lies; empty when no free name was found
    bool AlreadyThere = false; // a file there held the same bytes and was kept instead
};

// Moves the complete file temp (which must lie in folder) to folder + name,
// or to the first free numbered name when that is taken; a name that
// appears meanwhile is never replaced. When the name or one of its numbered
// names already holds exactly these bytes, that file is kept and temp
// removed, so the same file received twice lies there once. The file and the
// folder are synced before it returns. Raises std::system_error when the
// folder cannot be written.
TPlacedFile PlaceNewFile(const std::string &temp, const std::string &folder, const std::string &name);
