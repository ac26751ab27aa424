#include "memblob.h"

#include <algorithm>
#include <cstring>

TMemBlobStream::TMemBlobStream(TField *field, TBlobStreamMode mode)
    : field_(field), dataSet_(dynamic_cast<TCustomMemData *>(field->DataSet())), buffer_(nullptr), mode_(mode)
{
    if (!dataSet_ || field->FieldNo() < 1)
        DatabaseErrorFmt(SFieldNotFound, {field->FieldName()});
    if (mode != bmRead) {
        if (!field->CanModify())
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
        const TDataSetState state = dataSet_->State();
        if (state != dsEdit && state != dsInsert && state != dsSetKey)
            DatabaseError(SNotEditing);
    }
    // Reads and writes go to the buffer the dataset's state works on; it
    // carries the record's blob values.
    buffer_ = dataSet_->BlobBuffer();
    if (mode == bmWrite) {
        StoreValue({});
        modified_ = true;
    }
}

TMemBlobStream::~TMemBlobStream()
{
    if (!modified_)
        return;
    // A destructor cannot pass on a failure of a change handler.
    try {
        dataSet_->BlobChanged(field_);
    } catch (...) {
    }
}

std::string TMemBlobStream::Value() const
{
    if (!buffer_)
        return {};
    return VariantToString(buffer_->Values.at(size_t(field_->FieldNo() - 1)));
}

void TMemBlobStream::StoreValue(const std::string &bytes)
{
    if (!buffer_)
        DatabaseError(SNotEditing);
    buffer_->Values.at(size_t(field_->FieldNo() - 1)) = MemBlobValue(field_->DataType(), bytes);
}

int64_t TMemBlobStream::Read(void *buffer, int64_t count)
{
    const std::string value = Value();
    if (count <= 0 || position_ >= int64_t(value.size()))
        return 0;
    const int64_t n = std::min(count, int64_t(value.size()) - position_);
    std::memcpy(buffer, value.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TMemBlobStream::Write(const void *buffer, int64_t count)
{
    if (mode_ == bmRead)
        DatabaseErrorFmt(SFieldReadOnly, {field_->DisplayName()});
    if (count <= 0)
        return 0;
    std::string value = Value();
    if (int64_t(value.size()) < position_ + count)
        value.resize(size_t(position_ + count), '\0');
    std::memcpy(value.data() + position_, buffer, size_t(count));
    StoreValue(value);
    position_ += count;
    modified_ = true;
    return count;
}

int64_t TMemBlobStream::Seek(int64_t offset, TSeekOrigin origin)
{
    position_ = SeekPosition(position_, int64_t(Value().size()), offset, origin);
    return position_;
}
