#pragma once
// A lock that workstations sharing a folder take before they work in it. It
// is an advisory lock on a file in that folder, which the system drops when
// the holder ends in any way, so a crashed workstation never leaves the
// folder locked. The file stays; while held, its text names the holder.
#include <string>

class TFolderLock {
public:
    // lockFile: the lock file's full path; made (group-writable) when missing.
    explicit TFolderLock(std::string lockFile) : path_(std::move(lockFile)) {}
    ~TFolderLock() { Release(); }
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

    // False when another holder has it; holder is then the text that holder
    // wrote. Raises std::system_error when the file cannot be opened or locked.
    bool TryTake(const std::string &text, std::string &holder);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
};

// "workstation=<host>\nuser=<name>\npid=<pid>\n": who this process is, for a lock's text.
std::string ThisWorkstationText();
// "workstation X (user Y)" from such a text; "another workstation" when it names none.
std::string HolderName(const std::string &text);
