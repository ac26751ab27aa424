#include "FileWrite.h"

#include <cerrno>
#include <unistd.h>

bool WriteAll(int fd, const void *data, size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write that takes nothing is followed by one that tells why; say EIO meanwhile.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
