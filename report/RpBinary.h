#pragma once
// Little-endian integers in byte strings, and a reader that never reads past
// its end: every stored form the engine reads comes from outside.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "RpTypes.h"

template <class T>
    requires std::is_integral_v<T>
void PutLE(std::string &out, T value)
{
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i, u = U(u >> 8))
        out += static_cast<char>(u & 0xFF);
}

template <class T>
    requires std::is_integral_v<T>
T GetLE(const void *data)
{
    using U = std::make_unsigned_t<T>;
    const auto *bytes = static_cast<const unsigned char *>(data);
    U u = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        u = U((u << 8) | bytes[i]);
    return static_cast<T>(u);
}

inline void PutDoubleLE(std::string &out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutLE(out, bits);
}

inline double GetDoubleLE(const void *data)
{
    const uint64_t bits = GetLE<uint64_t>(data);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads a byte string front to back; any read past the end raises
// EReadError with the reader's description of what it reads.
class TRpByteReader {
public:
    TRpByteReader(const std::string &data, const char *what) : data_(data), what_(what) {}
    template <class T>
    T Get()
    {
        Need(sizeof(T));
        const T value = GetLE<T>(data_.data() + pos_);
        pos_ += sizeof(T);
        return value;
    }
    std::string Bytes(size_t count)
    {
        Need(count);
        std::string bytes = data_.substr(pos_, count);
        pos_ += count;
        return bytes;
    }
    void Skip(size_t count)
    {
        Need(count);
        pos_ += count;
    }
    size_t Remaining() const { return data_.size() - pos_; }
    [[noreturn]] void Fail(const std::string &why) const { throw EReadError(std::string(what_) + ": " + why); }

private:
    void Need(size_t count) const
    {
        if (count > Remaining())
            Fail("unexpected end of data");
    }
    const std::string &data_;
    const char *what_;
    size_t pos_ = 0;
};
