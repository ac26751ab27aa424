#pragma once
// The in-memory dataset's binary stream format (all integers little-endian):
//
//   header (optional)   "Ver", then the version as an 8-byte double
//   field count         32-bit signed
//   per field           32-bit size, 16-bit type code (1..25), 16-bit name
//                       length, the name
//   records             to the end of the stream: each described field's
//                       value in turn
//
// A stream without the header is version 0. Values: ordinal types carry a
// has-value byte (from version 1 on) and their bytes in the record layout;
// strings carry a length in characters (from 1.85 on after a has-value
// byte); blobs a length in bytes. A short read ends the load quietly; what
// cannot be a stream of this format raises "The data is incorrect".
#include <memory>
#include <string>
#include <vector>

#include "memdataset.h"

class TMemDataStreamer {
public:
    TMemDataStreamer(TCustomMemData &dataSet, TStream &stream);
    virtual ~TMemDataStreamer() = default;
    TMemDataStreamer(const TMemDataStreamer &) = delete;
    TMemDataStreamer &operator=(const TMemDataStreamer &) = delete;

protected:
    TCustomMemData &dataSet_;
    TStream &stream_;
    // The dataset's data fields (stored and blob), in field order.
    std::vector<TField *> dataFields_;
};

class TMemDataStreamReader;

// One field described in a stream, and the value last read for it.
class TMemFieldReader {
public:
    TMemFieldReader(TMemDataStreamReader &reader, std::string name, TField *field, TFieldType type, int32_t size)
        : reader_(reader), name_(std::move(name)), field_(field), dataType_(type), size_(size)
    {
    }
    virtual ~TMemFieldReader() = default;

    const std::string &Name() const { return name_; }
    // The dataset's field of that name; nullptr when it has none (the
    // values are then read and passed over).
    TField *Field() const { return field_; }
    TFieldType DataType() const { return dataType_; }
    int32_t Size() const { return size_; }
    bool HasValue() const { return hasValue_; }

    // Reads the next value; false when the stream ends first.
    virtual bool ReadValue(TStream &stream) = 0;
    // The value read, in a form the dataset's field takes.
    virtual Variant Value() const = 0;
    // Adds a field for the described one to the closed dataset: the field
    // class of its type, the stream's name and size.
    TField &CreateField(TCustomMemData &dataSet);

protected:
    // The field's size as the descriptor's size gives it.
    virtual int FieldSize() const { return size_; }
    // Reads `count` bytes, cut to what the stream holds, keeping at most
    // `keep` of them in value_ and passing over the rest.
    bool ReadBytes(TStream &stream, int64_t count, int64_t keep);

    TMemDataStreamReader &reader_;
    std::string name_;
    TField *field_;
    TFieldType dataType_;
    int32_t size_;
    bool hasValue_ = false;
    std::string value_;
};

// Every type that is neither a string nor a blob.
class TMemOrdinalFieldReader : public TMemFieldReader {
public:
    using TMemFieldReader::TMemFieldReader;
    bool ReadValue(TStream &stream) override;
    Variant Value() const override;
};

// String, wide string and GUID, streams below version 1.85.
class TMemStringFieldReader : public TMemFieldReader {
public:
    using TMemFieldReader::TMemFieldReader;
    bool ReadValue(TStream &stream) override;
    Variant Value() const override;

protected:
    int FieldSize() const override;
    // Reads `length` characters, keeping as many as the field holds.
    bool ReadChars(TStream &stream, int32_t length);
};

// The same from version 1.85: a has-value byte before the length.
class TMemStringFieldReaderVer190 : public TMemStringFieldReader {
public:
    using TMemStringFieldReader::TMemStringFieldReader;
    bool ReadValue(TStream &stream) override;
};

// The same from version 1.905: every size counts characters.
class TMemStringFieldReaderVer191 : public TMemStringFieldReaderVer190 {
public:
    using TMemStringFieldReaderVer190::TMemStringFieldReaderVer190;

protected:
    int FieldSize() const override { return size_; }
};

class TMemBlobFieldReader : public TMemFieldReader {
public:
    using TMemFieldReader::TMemFieldReader;
    bool ReadValue(TStream &stream) override;
    Variant Value() const override;
};

class TMemDataStreamReader : public TMemDataStreamer {
public:
    using TMemDataStreamer::TMemDataStreamer;
    // Appends the stream's records to the dataset (which LoadFromStream has
    // emptied).
    void Read();
    // Reads the header and the field table alone (FieldReaders then tells
    // what the stream holds); false when the stream ends inside them.
    bool ReadFields();
    // -1 until the header is read.
    double Version() const { return version_; }
    int64_t StreamSize() const { return stream_.Size(); }
    const std::vector<std::unique_ptr<TMemFieldReader>> &FieldReaders() const { return readers_; }

private:
    bool ReadHeader();
    bool ReadFieldTable();
    bool ReadRecord();

    double version_ = -1;
    std::vector<std::unique_ptr<TMemFieldReader>> readers_;
};

// Writes the format the reader reads, at its latest version.
class TMemDataStreamWriter : public TMemDataStreamer {
public:
    static constexpr double Version = 1.91;
    using TMemDataStreamer::TMemDataStreamer;
    void Write();

private:
    void WriteField(const TField &field);
    void WriteValue(const TMemRecord &record, const TField &field);
};
