#pragma once
// Files a practice's workstations share lie in folders the practice group
// owns. Whoever makes such a file gives it that group and read and write
// access for it, whatever the maker's umask and primary group, so the folder
// needs no set-group bit; other users get no access. A file of another user
// is left as it is (only its owner may change it), as is a symbolic link.
#include <string>

// The folder's group, mode 0660 (0770 for a folder; a folder keeps its
// set-group bit). Failures are ignored: a file system without groups
// shares nothing between users anyway.
void ShareWithFolderGroup(const std::string &path);
// The same for an open file in folder.
void ShareWithFolderGroup(int fd, const std::string &folder);

// Opens the file for reading and writing (a lock file the practice's
// workstations share), making it when missing: made under a name of its own,
// shared as above, then linked into place, so that another user never finds
// it with the maker's group or umask. -1 with errno set when it cannot be had.
int OpenSharedFile(const std::string &path);
