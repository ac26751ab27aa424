#include "FilePlace.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

struct Descriptor {
    int fd;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

std::system_error Failure(const std::string &what, const std::string &path)
{
    return std::system_error(errno, std::generic_category(), what + " " + path);
}

// Opened without following a link, so only a regular file is ever read or synced.
int OpenRegular(const std::string &path, struct stat &st)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SyncFile(const std::string &path)
{
    struct stat st;
    Descriptor file(OpenRegular(path, st));
    return file.fd >= 0 && ::fsync(file.fd) == 0;
}

bool ReadFull(int fd, char *buffer, size_t size, size_t &got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Whether both paths are regular files with the same bytes; false on any doubt.
bool SameBytes(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    Descriptor fa(OpenRegular(a, sa)), fb(OpenRegular(b, sb));
    if (fa.fd < 0 || fb.fd < 0 || sa.st_size != sb.st_size)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    constexpr size_t Chunk = 64 * 1024;
    auto ba = std::make_unique<char[]>(Chunk), bb = std::make_unique<char[]>(Chunk);
    for (;;) {
        size_t na, nb;
        if (!ReadFull(fa.fd, ba.get(), Chunk, na) || !ReadFull(fb.fd, bb.get(), Chunk, nb) || na != nb)
            return false;
        if (na == 0)
            return true;
        if (std::char_traits<char>::compare(ba.get(), bb.get(), na) != 0)
            return false;
    }
}

bool Exists(const std::string &path)
{
    struct stat st;
    // Anything but a clear "nothing there" counts as taken.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Gives temp the name target unless target exists: 0, or the errno.
int MoveNoReplace(const std::string &temp, const std::string &target)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the flag: a new link fails on any existing name.
    if (::link(temp.c_str(), target.c_str()) != 0)
        return errno;
    ::unlink(temp.c_str());
    return 0;
}

} // namespace

bool SyncFolder(const std::string &folder)
{
    Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.fd >= 0 && ::fsync(dir.fd) == 0;
}

std::string NumberedName(const std::string &name, int n, size_t longest)
{
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    const std::string suffix = "_" + std::to_string(n) + extension;
    if (suffix.size() >= longest)
        return {};
    return stem.substr(0, longest - suffix.size()) + suffix;
}

TPlacedFile PlaceNewFile(const std::string &temp, const std::string &folder, const std::string &name)
{
    assert(!name.empty() && name.find('/') == std::string::npos);
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (!SyncFile(temp))
        throw Failure("Cannot write", temp);
    int raced = 0;
    for (int n = 0; n <= kMostLocalNameTries; ++n) {
        const std::string candidate = n == 0 ? name : NumberedName(name, n, kLongestLocalName);
        if (candidate.empty() || candidate.size() > kLongestLocalName) {
            if (n == 0)
                continue;
            break;
        }
        const std::string path = dir + candidate;
        if (Exists(path)) {
            // The same bytes already here: an earlier receive of this file ended before the server let it go.
            if (!SameBytes(temp, path))
                continue;
            if (!SyncFile(path) || !SyncFolder(folder))
                throw Failure("Cannot write", path);
            ::unlink(temp.c_str());
            return {path, true};
        }
        const int error = MoveNoReplace(temp, path);
        if (error == EEXIST && ++raced < 100) {
            --n; // appeared meanwhile: looked at again
            continue;
        }
        if (error != 0) {
            errno = error;
            throw Failure("Cannot write", path);
        }
        if (!SyncFolder(folder))
            throw Failure("Cannot write", folder);
        return {path, false};
    }
    return {};
}
