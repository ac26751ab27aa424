#pragma once
// The platform's byte stream, as blob streams and stream readers use it.
#include <cstdint>
#include <string>
#include <utility>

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

// The position a seek gives in a stream of `size` bytes; never below 0.
int64_t SeekPosition(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin);
// A byte string read and written as a stream; writing past the end extends it.
int64_t ReadBytes(const std::string &bytes, int64_t &position, void *buffer, int64_t count);
int64_t WriteBytes(std::string &bytes, int64_t &position, const void *buffer, int64_t count);

// A stream over a block of memory that grows as it is written.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
    int64_t Read(void *buffer, int64_t count) override { return ReadBytes(bytes_, position_, buffer, count); }
    int64_t Write(const void *buffer, int64_t count) override { return WriteBytes(bytes_, position_, buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        return position_ = SeekPosition(position_, int64_t(bytes_.size()), offset, origin);
    }
    const std::string &Bytes() const { return bytes_; }

private:
    std::string bytes_;
    int64_t position_ = 0;
};
