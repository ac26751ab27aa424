#include "ClaimFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

TClaimFile::~TClaimFile()
{
    Abandon();
}

void TClaimFile::Abandon()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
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
    if (file_)
        Close();
    fileName_ = fileName;
    std::error_code ec;
    if (fs::is_directory(fileName, ec))
        Fail("Cannot create", EISDIR);
    // Beside the final name, so the last step is a rename within one file system.
    const fs::path final(fileName);
    std::string pattern = (final.parent_path() / ("." + final.filename().string() + ".XXXXXX")).string();
    errno = 0;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        Fail("Cannot create", errno ? errno : EIO);
    tempName_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno ? errno : EIO;
        ::close(fd);
        Fail("Cannot create", error);
    }
}

void TClaimFile::Write(const std::string &text)
{
    if (text.empty())
        return;
    if (!file_)
        Fail("Cannot write to the closed", EBADF);
    errno = 0;
    const size_t written = std::fwrite(text.data(), 1, text.size(), file_);
    if (written != text.size() || std::fflush(file_) != 0 || std::ferror(file_))
        Fail("Cannot write", errno ? errno : EIO);
}

void TClaimFile::Close()
{
    if (!file_)
        return;
    errno = 0;
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0)
        Fail("Cannot write", errno ? errno : EIO);
    std::FILE *file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        Fail("Cannot close", errno ? errno : EIO);
    if (std::rename(tempName_.c_str(), fileName_.c_str()) != 0)
        Fail("Cannot name", errno ? errno : EIO);
    tempName_.clear();
}
