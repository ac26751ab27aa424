#pragma once
// The platform's byte stream, as blob streams and stream readers use it.
#include <cstdint>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

class TStream {
public:
    virtual ~TStream() = default;
    // Each returns the number of bytes moved, which may be fewer than asked.
    virtual int64_t Read(void *buffer, int64_t count) = 0;
    virtual int64_t Write(const void *buffer, int64_t count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }
    int64_t Size()
    {
        const int64_t position = Position();
        const int64_t size = Seek(0, soEnd);
        Seek(position, soBeginning);
        return size;
    }
};
