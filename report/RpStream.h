#pragma once
// The page stream: the growing stream of one report's pages. It stays in
// memory up to a size limit, then moves once and for all to a temporary file
// ("RPP..." in the system's temporary folder, deleted with the stream). The
// same stream opened on a saved page file reads that file. Every operation
// runs under the stream's own lock: the preview reads pages while the report
// may still be adding them.
#include <QFile>
#include <QSaveFile>
#include <memory>
#include <mutex>
#include <string>

#include "Stream.h"

// The report's default MemoryLimit, in bytes.
constexpr int64_t RpDefaultMemoryLimit = 250000;

class TRpStream : public TStream {
public:
    // For generating: in memory, empty.
    explicit TRpStream(int64_t memoryLimit = RpDefaultMemoryLimit);
    // On a file, for reading; raises EFOpenError when it cannot be opened.
    // The file stays when the stream goes.
    explicit TRpStream(const std::string &fileName);
    ~TRpStream() override;

    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Copies the whole stream into `destination` in chunks; raises
    // EWriteError when the destination takes less.
    void SaveToStream(TStream &destination);

    bool InMemory() const { return inMemory_; }
    // The temporary file's name once the stream moved there, else empty.
    std::string TempFileName() const;

private:
    void MoveToFile();

    mutable std::recursive_mutex lock_;
    bool inMemory_;
    int64_t memoryLimit_;
    std::string memory_;
    int64_t memoryPosition_ = 0;
    std::unique_ptr<QFile> file_;
};

// A file written as a stream; raises EFCreateError when the file cannot be
// created. The data goes to a temporary file beside it that replaces the
// file only at Commit, so a failed save, or one onto the file the pages are
// read from, never leaves a truncated file.
class TRpFileStream : public TStream {
public:
    explicit TRpFileStream(const std::string &fileName);
    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Raises EWriteError when the data did not reach the disk; the target
    // is then unchanged. Without Commit the temporary file is removed.
    void Commit();

private:
    QSaveFile file_;
};

// The report engine keeps its in-memory pages in the platform memory stream.
using TRpMemoryStream = TMemoryStream;
