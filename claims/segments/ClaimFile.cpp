#include "ClaimFile.h"

#include "FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

TClaimFile::~TClaimFile()
{
    Abandon();
}

void TClaimFile::Abandon()
{
    buffer_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.empty()) {
        ::unlink(tempName_.c_str());
        tempName_.clear();
    }
}

void TClaimFile::Fail(const char *what, int errorCode)
{
    Abandon();
    throw EInOutError(std::string(what) + " claim file \"" + fileName_ + "\": " + std::strerror(errorCode), errorCode);
}

void TClaimFile::Create(const std::string &fileName)
{
    if (IsOpen())
        Close();
    fileName_ = fileName;
    std::error_code ec;
    if (fs::is_directory(fileName, ec))
        Fail("Cannot create", EISDIR);
    // Beside the final name, so the last step is a rename within one file system.
    const fs::path final(fileName);
    std::string pattern = (final.parent_path() / ("." + final.filename().string() + ".XXXXXX")).string();
    errno = 0;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        Fail("Cannot create", errno ? errno : EIO);
    tempName_ = pattern;
    fd_ = fd;
    buffer_.reserve(BufferSize + 4096);
}

void TClaimFile::Write(const std::string &text)
{
    if (text.empty())
        return;
    if (!IsOpen())
        Fail("Cannot write to the closed", EBADF);
    buffer_ += text;
    if (buffer_.size() >= BufferSize)
        WriteBuffer();
}

void TClaimFile::WriteBuffer()
{
    if (!WriteAll(fd_, buffer_.data(), buffer_.size()))
        Fail("Cannot write", errno);
    buffer_.clear();
}

void TClaimFile::Close()
{
    if (!IsOpen())
        return;
    WriteBuffer();
    errno = 0;
    if (::fsync(fd_) != 0)
        Fail("Cannot write", errno ? errno : EIO);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail("Cannot close", errno ? errno : EIO);
    if (std::rename(tempName_.c_str(), fileName_.c_str()) != 0)
        Fail("Cannot name", errno ? errno : EIO);
    tempName_.clear();
}
