#include "RpStream.h"

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

#include "RpTypes.h"

namespace {

constexpr int64_t ChunkSize = 10240;

} // namespace

// ----- TRpStream -----

TRpStream::TRpStream(int64_t memoryLimit) : inMemory_(true), memoryLimit_(memoryLimit) {}

TRpStream::TRpStream(const std::string &fileName) : inMemory_(false), memoryLimit_(0)
{
    file_ = std::make_unique<QFile>(QString::fromStdString(fileName));
    if (!file_->open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + file_->errorString().toStdString());
}

TRpStream::~TRpStream()
{
    std::lock_guard guard(lock_);
    // A temporary file removes itself when it goes.
    file_.reset();
}

int64_t TRpStream::Read(void *buffer, int64_t count)
{
    std::lock_guard guard(lock_);
    if (inMemory_)
        return ReadBytes(memory_, memoryPosition_, buffer, count);
    return std::max<int64_t>(file_->read(static_cast<char *>(buffer), count), 0);
}

int64_t TRpStream::Write(const void *buffer, int64_t count)
{
    std::lock_guard guard(lock_);
    if (!inMemory_)
        return std::max<int64_t>(file_->write(static_cast<const char *>(buffer), count), 0);
    const int64_t written = WriteBytes(memory_, memoryPosition_, buffer, count);
    if (int64_t(memory_.size()) > memoryLimit_)
        MoveToFile();
    return written;
}

int64_t TRpStream::Seek(int64_t offset, TSeekOrigin origin)
{
    std::lock_guard guard(lock_);
    if (inMemory_)
        return memoryPosition_ = SeekPosition(memoryPosition_, int64_t(memory_.size()), offset, origin);
    const int64_t target = SeekPosition(file_->pos(), file_->size(), offset, origin);
    file_->seek(target);
    return file_->pos();
}

void TRpStream::MoveToFile()
{
    auto temp = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/RPPXXXXXX");
    temp->setAutoRemove(true);
    if (!temp->open())
        throw EFCreateError("Cannot create a temporary page file in " + QDir::tempPath().toStdString());
    if (temp->write(memory_.data(), qint64(memory_.size())) != qint64(memory_.size()))
        throw EWriteError("Stream write error");
    temp->seek(memoryPosition_);
    file_ = std::move(temp);
    memory_.clear();
    memory_.shrink_to_fit();
    inMemory_ = false;
}

std::string TRpStream::TempFileName() const
{
    std::lock_guard guard(lock_);
    auto *temp = dynamic_cast<QTemporaryFile *>(file_.get());
    return temp ? temp->fileName().toStdString() : std::string();
}

void TRpStream::SaveToStream(TStream &destination)
{
    std::lock_guard guard(lock_);
    Seek(0, soBeginning);
    std::string chunk(size_t(ChunkSize), '\0');
    for (;;) {
        const int64_t n = Read(chunk.data(), ChunkSize);
        if (n <= 0)
            break;
        if (destination.Write(chunk.data(), n) != n)
            throw EWriteError("Stream write error");
    }
}

// ----- TRpFileStream -----

TRpFileStream::TRpFileStream(const std::string &fileName) : file_(QString::fromStdString(fileName))
{
    if (!file_.open(QIODevice::WriteOnly))
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + file_.errorString().toStdString());
}

int64_t TRpFileStream::Read(void *buffer, int64_t count)
{
    return std::max<int64_t>(file_.read(static_cast<char *>(buffer), count), 0);
}

int64_t TRpFileStream::Write(const void *buffer, int64_t count)
{
    return std::max<int64_t>(file_.write(static_cast<const char *>(buffer), count), 0);
}

int64_t TRpFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    file_.seek(SeekPosition(file_.pos(), file_.size(), offset, origin));
    return file_.pos();
}

void TRpFileStream::Commit()
{
    if (!file_.commit())
        throw EWriteError("Stream write error: " + file_.errorString().toStdString());
}

// ----- TRpMemoryStream -----

