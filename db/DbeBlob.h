#pragma once
// Memo, varchar, binary and image columns as streams. Each record buffer
// keeps one cache per blob field: the column's content for the record the
// buffer shows, read from the engine once and written back when the record
// is posted.
#include <cstdint>
#include <string>

#include "Stream.h"
#include "dbe.h"

class TDbeDataSet;
class TField;

constexpr DBEHANDLE DbeNoHandle = 0xFFFFFFFFu;

class TDbeBlobCache : public TStream {
public:
    int64_t Read(void *buffer, int64_t count) override;
    // Writing past the end leaves zero bytes in the gap.
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    const std::string &Content() const { return content_; }
    void SetContent(std::string content);
    void Clear();

    // Reads the column of record `recNo` unless the cache holds it already
    // (`force` reads it again). Record 0 is no record: the content is empty.
    // True when the engine's cursor had to move to the record.
    bool Load(DBEHANDLE table, const std::string &column, uint16_t engineType, uint32_t recNo, bool force);
    // Writes a modified content into the record being posted.
    void WriteBack(DBEHANDLE table, const std::string &column);

    bool Modified = false;
    uint32_t RecNo() const { return recNo_; }

private:
    std::string content_;
    int64_t position_ = 0;
    DBEHANDLE table_ = DbeNoHandle;
    std::string column_;
    uint32_t recNo_ = 0;
};

class TDbeBlobStream : public TStream {
public:
    TDbeBlobStream(TDbeDataSet &dataSet, TField &field, TBlobStreamMode mode);
    // A stream that wrote tells the dataset its field changed.
    ~TDbeBlobStream() override;
    TDbeBlobStream(const TDbeBlobStream &) = delete;
    TDbeBlobStream &operator=(const TDbeBlobStream &) = delete;

    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
    TDbeDataSet &dataSet_;
    TField &field_;
    TBlobStreamMode mode_;
    TDbeBlobCache *cache_ = nullptr;
    bool modified_ = false;
};
