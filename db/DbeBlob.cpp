#include "DbeBlob.h"

#include <algorithm>
#include <cstring>

#include "DbeDataSet.h"
#include "DbeErrors.h"

// ---------------------------------------------------------------- cache

int64_t TDbeBlobCache::Read(void *buffer, int64_t count)
{
    const int64_t available = std::max<int64_t>(0, int64_t(content_.size()) - position_);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0)
        std::memcpy(buffer, content_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TDbeBlobCache::Write(const void *buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    if (size_t(position_ + count) > content_.size())
        content_.resize(size_t(position_ + count), '\0');
    std::memcpy(content_.data() + position_, buffer, size_t(count));
    position_ += count;
    Modified = true;
    return count;
}

int64_t TDbeBlobCache::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == soCurrent)
        base = position_;
    else if (origin == soEnd)
        base = int64_t(content_.size());
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

void TDbeBlobCache::SetContent(std::string content)
{
    content_ = std::move(content);
    position_ = 0;
    Modified = true;
}

void TDbeBlobCache::Clear()
{
    content_.clear();
    position_ = 0;
    table_ = DbeNoHandle;
    column_.clear();
    recNo_ = 0;
    Modified = false;
}

bool TDbeBlobCache::Load(DBEHANDLE table, const std::string &column, uint16_t engineType, uint32_t recNo, bool force)
{
    if (!force && table == table_ && recNo == recNo_ && column == column_) {
        position_ = 0;
        return false;
    }
    content_.clear();
    position_ = 0;
    table_ = table;
    column_ = column;
    recNo_ = recNo;
    Modified = false;
    if (recNo == 0)
        return false;
    bool moved = false;
    uint32_t current = 0;
    DbeCheck(DbeGetRecordNum(table, DBE_IGNOREFILTERS, &current), nullptr);
    if (current != recNo) {
        DbeCheck(DbeGotoRecord(table, recNo), nullptr);
        moved = true;
    }
    uint32_t length = 0;
    uint32_t result = 0;
    if (engineType == DBE_BINARY || engineType == DBE_IMAGE) {
        result = DbeGetBinaryLength(table, column.c_str(), &length);
        if (result == 0) {
            content_.resize(length);
            result = DbeGetBinary(table, column.c_str(), 0, reinterpret_cast<uint8_t *>(content_.data()), &length);
        }
    } else {
        result = DbeGetMemoLength(table, column.c_str(), &length);
        if (result == 0) {
            ++length; // the terminating zero
            content_.resize(length);
            result = DbeGetField(table, column.c_str(), content_.data(), &length, DBE_NONE);
        }
    }
    if (result == DBE_ERR_NO_CURRENT_RECORD) {
        recNo_ = 0;
        content_.clear();
        return moved;
    }
    DbeCheck(result, nullptr);
    content_.resize(std::min<size_t>(length, content_.size()));
    return moved;
}

void TDbeBlobCache::WriteBack(DBEHANDLE table, const std::string &column)
{
    DbeCheck(DbeSetField(table, column.c_str(), content_.data(), uint32_t(content_.size())), nullptr);
    Modified = false;
}

// ---------------------------------------------------------------- stream

TDbeBlobStream::TDbeBlobStream(TDbeDataSet &dataSet, TField &field, TBlobStreamMode mode)
    : dataSet_(dataSet), field_(field), mode_(mode)
{
    const TDataSetState state = dataSet.State();
    TDbeDataSet::TDbeRecordBuffer *buffer = dataSet.ActiveDbeBuffer();
    switch (state) {
    case dsInactive: case dsBrowse: case dsEdit: case dsInsert: case dsSetKey: case dsFilter:
        break;
    default:
        buffer = nullptr;
    }
    if (!buffer)
        return;
    if (field.FieldNo() < 1 || !DbeIsBlobColumn(dataSet.DefOf(field).EngineType))
        dataSet.Error("Invalid blob open on non-blob field.");
    const bool editing = state == dsEdit || state == dsInsert;
    TDbeBlobCache &cache = *buffer->BlobCaches.at(size_t(field.FieldNo() - 1));
    const bool force = editing && mode == bmReadWrite && !cache.Modified;
    cache_ = &dataSet.BlobCache(*buffer, field, force);
    if (mode == bmWrite) {
        cache_->SetContent({});
        modified_ = true;
    }
}

TDbeBlobStream::~TDbeBlobStream()
{
    if (!modified_)
        return;
    try {
        dataSet_.BlobStreamClosed(field_);
    } catch (...) {
        // A destructor cannot report; the content is in the cache and is posted.
    }
}

int64_t TDbeBlobStream::Read(void *buffer, int64_t count)
{
    return cache_ ? cache_->Read(buffer, count) : 0;
}

int64_t TDbeBlobStream::Write(const void *buffer, int64_t count)
{
    if (mode_ == bmRead)
        dataSet_.Error("Error modifying read only blob.");
    if (!cache_)
        dataSet_.Error("Cannot write to blob in current state.");
    const int64_t written = cache_->Write(buffer, count);
    modified_ = true;
    return written;
}

int64_t TDbeBlobStream::Seek(int64_t offset, TSeekOrigin origin)
{
    return cache_ ? cache_->Seek(offset, origin) : 0;
}
