#pragma once
// The page store's compression: an adaptive prefix code over bytes kept in a
// semi-splayed code tree. Every page gets a fresh coder, so each compressed
// page starts with the initial tree (an 8-bit code for every byte but 255,
// which takes 9) and on a byte boundary. Bits fill each byte from its least
// significant bit. The code is part of the page file format.
#include <array>
#include <cstdint>
#include <string>

class TStream;

class TRpCompress {
public:
    // Compressing into a stream.
    explicit TRpCompress(TStream &stream);
    // Expanding compressed bytes; reading past their end gives zero bits.
    explicit TRpCompress(const std::string &compressed);
    // Writes a partly filled last byte (errors are lost here; call Flush).
    ~TRpCompress();
    TRpCompress(const TRpCompress &) = delete;
    TRpCompress &operator=(const TRpCompress &) = delete;

    void Compress(uint8_t value);
    // Raises EReadError on a code that stands for no byte (damaged data).
    uint8_t Expand();
    // Writes what is pending, the partly filled byte included; raises
    // EWriteError when the stream takes less.
    void Flush();

private:
    void InitTree();
    void Splay(int plain);
    void WriteOut();

    TStream *stream_ = nullptr;
    const std::string *input_ = nullptr;
    size_t inputPos_ = 0;
    bool compressing_;
    int bitPos_;
    uint8_t byte_ = 0;
    std::string pending_;
    bool flushed_ = false;
    std::array<uint16_t, 256> left_{}, right_{};
    std::array<uint8_t, 513> up_{};
};
