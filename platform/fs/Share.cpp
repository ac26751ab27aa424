#include "Share.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

gid_t FolderGroup(const std::string &folder, bool &known)
{
    struct stat st {};
    known = ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0;
    return st.st_gid;
}

mode_t SharedMode(mode_t mode)
{
    const bool folder = S_ISDIR(mode);
    return (folder ? (mode & S_ISGID) | 0770 : 0660);
}

} // namespace

void ShareWithFolderGroup(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid() || S_ISLNK(st.st_mode))
        return;
    bool known = false;
    const gid_t group = FolderGroup(std::filesystem::path(path).parent_path().string(), known);
    if (known && st.st_gid != group)
        (void)::lchown(path.c_str(), static_cast<uid_t>(-1), group);
    if ((st.st_mode & 07777) != SharedMode(st.st_mode))
        (void)::chmod(path.c_str(), SharedMode(st.st_mode));
}

void ShareWithFolderGroup(int fd, const std::string &folder)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())
        return;
    bool known = false;
    const gid_t group = FolderGroup(folder, known);
    if (known && st.st_gid != group)
        (void)::fchown(fd, static_cast<uid_t>(-1), group);
    if ((st.st_mode & 07777) != SharedMode(st.st_mode))
        (void)::fchmod(fd, SharedMode(st.st_mode));
}

int OpenSharedFile(const std::string &path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        std::string temp = path + ".new-XXXXXX";
        const int made = ::mkostemp(temp.data(), O_CLOEXEC);
        if (made < 0)
            return -1;
        ShareWithFolderGroup(made, folder);
        const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
        const int error = errno;
        ::unlink(temp.c_str());
        if (linked)
            return made;
        ::close(made);
        if (error == EEXIST)
            continue; // another workstation made it meanwhile: theirs is opened
        // A file system without hard links: made in place, shared at once.
        const int fallback = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fallback >= 0)
            ShareWithFolderGroup(fallback, folder);
        return fallback;
    }
}
