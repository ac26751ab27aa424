/*
 * Does the position arithmetic for a stream held in a std::string. Seeking resolves the origin to
 * a base and clamps only below, at zero. Reading and writing copy bytes at the caller's position
 * and advance it by the count moved.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>

int64_t SeekPosition(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == soCurrent)
        base = position;
    else if (origin == soEnd)
        base = size;
    return std::max<int64_t>(0, base + offset);
}

int64_t ReadBytes(const std::string &bytes, int64_t &position, void *buffer, int64_t count)
{
    // A position at or past the end leaves nothing available, so the read returns 0.
    const int64_t available = std::max<int64_t>(int64_t(bytes.size()) - position, 0);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position, size_t(n));
    position += n;
    return n;
}

int64_t WriteBytes(std::string &bytes, int64_t &position, const void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // A write after a seek past the end fills the gap with zero bytes: at position 10 in a 4-byte
    // string, writing 2 bytes gives 12 bytes, and bytes 4 to 9 are zero.
    if (int64_t(bytes.size()) < position + count)
        bytes.resize(size_t(position + count), '\0');
    std::memcpy(bytes.data() + position, buffer, size_t(count));
    position += count;
    return count;
}
