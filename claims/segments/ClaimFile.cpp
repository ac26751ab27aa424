#include "ClaimFile.h"

#include <cerrno>
#include <cstring>

TClaimFile::~TClaimFile()
{
    if (file_)
        std::fclose(file_);
}

void TClaimFile::Fail(const char *what, int errorCode)
{
    throw EInOutError(std::string(what) + " claim file \"" + fileName_ + "\": " + std::strerror(errorCode), errorCode);
}

void TClaimFile::Create(const std::string &fileName)
{
    if (file_)
        Close();
    fileName_ = fileName;
    errno = 0;
    file_ = std::fopen(fileName.c_str(), "wb");
    if (!file_)
        Fail("Cannot create", errno ? errno : EIO);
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
    std::FILE *file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        Fail("Cannot close", errno ? errno : EIO);
}
