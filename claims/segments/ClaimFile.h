#pragma once
// The claim file: created (replacing any file of that name) when a build
// starts, each finished segment written as one write and flushed at once.
// Any failure throws EInOutError, which ends the build; what was written
// before stays in the file.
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
    ~TClaimFile();
    TClaimFile(const TClaimFile &) = delete;
    TClaimFile &operator=(const TClaimFile &) = delete;

    void Create(const std::string &fileName);
    // An empty text (a dropped segment) writes nothing.
    void Write(const std::string &text);
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string &FileName() const { return fileName_; }

private:
    [[noreturn]] void Fail(const char *what, int errorCode);

    std::FILE *file_ = nullptr;
    std::string fileName_;
};
