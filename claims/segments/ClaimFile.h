#pragma once
// The claim file. A build writes it under a temporary name in the same
// folder, the segments gathered into writes of BufferSize bytes at least, and
// it takes its final name (replacing any file of that name) only when it is
// closed whole and on disk. Any failure, including one that surfaces only
// when the last bytes are written at Close, throws EInOutError, which ends
// the build; the temporary file is removed, so a half-written claim file
// never stands under a name that could be sent.
#include <cstddef>
#include <stdexcept>
#include <string>

class EInOutError : public std::runtime_error {
public:
    EInOutError(const std::string &message, int errorCode)
        : std::runtime_error(message), ErrorCode(errorCode) {}
    int ErrorCode; // errno of the failed call
};

class TClaimFile {
public:
    TClaimFile() = default;
    // An unclosed file is abandoned: its temporary file is removed.
    ~TClaimFile();
    TClaimFile(const TClaimFile &) = delete;
    TClaimFile &operator=(const TClaimFile &) = delete;

    void Create(const std::string &fileName);
    // An empty text (a dropped segment) writes nothing.
    void Write(const std::string &text);
    // Writes what is left, puts the file on disk and gives it its final name.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string &FileName() const { return fileName_; }

    // The temporary file is written when this much is gathered.
    static constexpr size_t BufferSize = 64 * 1024;

private:
    // Writes the gathered bytes to the temporary file.
    void WriteBuffer();
    [[noreturn]] void Fail(const char *what, int errorCode);
    void Abandon();

    int fd_ = -1;
    std::string buffer_;
    std::string fileName_, tempName_;
};
