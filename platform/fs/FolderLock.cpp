#include "FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "Share.h"

namespace {

// Locks of the open file (not of the process) conflict between two holders
// in one process too.
bool SetLock(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return true;
    if (errno != EINVAL)
        return false;
#endif
    return ::fcntl(fd, F_SETLK, &fl) == 0;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[512];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0 || text.size() > 4096)
            return text;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

std::string Value(const std::string &text, const std::string &key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

} // namespace

bool TFolderLock::TryTake(const std::string &text, std::string &holder)
{
    if (fd_ >= 0)
        return true;
    // The practice's other users take it too, whatever the maker's umask
    // and primary group, in a folder with or without the set-group bit.
    const int fd = OpenSharedFile(path_);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open the lock " + path_);
    if (!SetLock(fd, F_WRLCK)) {
        const int error = errno;
        holder = ReadAll(fd);
        ::close(fd);
        if (error != EAGAIN && error != EACCES)
            throw std::system_error(error, std::generic_category(), "Cannot take the lock " + path_);
        return false;
    }
    fd_ = fd;
    // The text only informs the others; the lock holds without it.
    if (::ftruncate(fd_, 0) == 0)
        (void)!::pwrite(fd_, text.data(), text.size(), 0);
    return true;
}

void TFolderLock::Release()
{
    if (fd_ < 0)
        return;
    (void)!::ftruncate(fd_, 0);
    SetLock(fd_, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
}

std::string ThisWorkstationText()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    std::string user = std::to_string(::getuid());
    if (const passwd *pw = ::getpwuid(::getuid()))
        user = pw->pw_name;
    return "workstation=" + std::string(host) + "\nuser=" + user + "\npid=" + std::to_string(::getpid()) + "\n";
}

std::string HolderName(const std::string &text)
{
    const std::string workstation = Value(text, "workstation"), user = Value(text, "user");
    std::string who = workstation.empty() ? "another workstation" : "workstation " + workstation;
    if (!user.empty())
        who += " (user " + user + ")";
    return who;
}
