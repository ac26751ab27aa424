#pragma once
// The claim file. A build writes it under a temporary name in the same
// folder, each finished segment as one write flushed at once, and it takes
// its final name (replacing any file of that name) only when it is closed
// whole. Any failure throws EInOutError, which ends the build; the
// temporary file is removed, so a half-written claim file never stands
// under a name that could be sent.
#include <cstdio>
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
    // Completes the file and gives it its final name.
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string &FileName() const { return fileName_; }

private:
    [[noreturn]] void Fail(const char *what, int errorCode);
    void Abandon();

    std::FILE *file_ = nullptr;
    std::string fileName_, tempName_;
};
