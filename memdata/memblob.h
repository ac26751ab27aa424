#pragma once
// A stream over one blob value (memo, blob and the other blob types) of the
// in-memory dataset's current record buffer.
#include "memdataset.h"

class TMemBlobStream : public TStream {
public:
    // Writing needs a field that may be modified and a dataset in edit,
    // insert or set-key state; bmWrite starts from an empty value.
    TMemBlobStream(TField *field, TBlobStreamMode mode);
    // A written value tells the dataset its field changed.
    ~TMemBlobStream() override;
    TMemBlobStream(const TMemBlobStream &) = delete;
    TMemBlobStream &operator=(const TMemBlobStream &) = delete;

    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
    std::string Value() const;
    void StoreValue(const std::string &bytes);

    TField *field_;
    TCustomMemData *dataSet_;
    TRecordBuffer *buffer_;
    TBlobStreamMode mode_;
    int64_t position_ = 0;
    bool modified_ = false;
};
