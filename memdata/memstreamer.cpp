#include "memstreamer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Convert.h"

namespace {

constexpr double StringFlagVersion = 1.85;
constexpr double CharSizeVersion = 1.905;
constexpr int MaxNameLength = 255;

bool ReadInt(TStream &stream, int width, uint64_t &value)
{
    uint8_t bytes[8];
    if (!ReadExactly(stream, bytes, width))
        return false;
    value = GetAt(bytes, 0, width);
    return true;
}

bool ReadInt32(TStream &stream, int32_t &value)
{
    uint64_t raw;
    if (!ReadInt(stream, 4, raw))
        return false;
    value = int32_t(uint32_t(raw));
    return true;
}

// A length that no stream of the format holds.
int32_t CheckedLength(int32_t length)
{
    if (length < 0)
        throw EMemDataException();
    return length;
}

void WriteInt(TStream &stream, uint64_t value, int width)
{
    uint8_t bytes[8];
    PutAt(bytes, 0, value, width);
    stream.Write(bytes, width);
}

void WriteBytes(TStream &stream, const std::string &bytes)
{
    WriteInt(stream, bytes.size(), 4);
    stream.Write(bytes.data(), int64_t(bytes.size()));
}

} // namespace

TMemDataStreamer::TMemDataStreamer(TCustomMemData &dataSet, TStream &stream) : dataSet_(dataSet), stream_(stream)
{
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (dataSet.Fields(i)->FieldKind() == fkData)
            dataFields_.push_back(dataSet.Fields(i));
}

// ---------------------------------------------------------------- field readers

bool TMemFieldReader::ReadBytes(TStream &stream, int64_t count, int64_t keep)
{
    count = std::min(count, BytesLeft(stream));
    keep = std::clamp<int64_t>(keep, 0, count);
    value_.assign(size_t(keep), '\0');
    if (!ReadExactly(stream, value_.data(), keep))
        return false;
    if (count > keep)
        stream.Seek(count - keep, soCurrent);
    return true;
}

TField &TMemFieldReader::CreateField(TCustomMemData &dataSet)
{
    const TFieldClass fieldClass = dataSet.GetFieldClass(dataType_);
    if (!fieldClass)
        throw EMemDataException();
    std::unique_ptr<TField> field = fieldClass();
    field->SetFieldName(name_);
    // No value in the stream can be longer than the stream: a declared
    // size beyond it would only make every record that large.
    const int64_t streamBytes = std::max<int64_t>(reader_.StreamSize(), 1);
    if (IsMemStringType(dataType_) && FieldSize() > 0)
        field->SetSize(int(std::min<int64_t>(FieldSize(), streamBytes)));
    field_ = &dataSet.AddField(std::move(field));
    return *field_;
}

bool TMemOrdinalFieldReader::ReadValue(TStream &stream)
{
    uint8_t flag = 1;
    if (reader_.Version() > 0 && !ReadExactly(stream, &flag, 1))
        return false;
    value_.assign(size_t(size_), '\0');
    if (!ReadExactly(stream, value_.data(), size_))
        return false;
    hasValue_ = flag != 0;
    return true;
}

Variant TMemOrdinalFieldReader::Value() const
{
    return DecodeMemValue(dataType_, 0, reinterpret_cast<const uint8_t *>(value_.data()));
}

int TMemStringFieldReader::FieldSize() const
{
    // Before 1.905 the size of a string or GUID counted its terminating character.
    return dataType_ == ftWideString ? size_ : size_ - 1;
}

bool TMemStringFieldReader::ReadChars(TStream &stream, int32_t length)
{
    const int64_t unit = dataType_ == ftWideString ? 2 : 1;
    const int64_t kept = field_ ? std::min<int64_t>(length, std::max(0, field_->Size())) : 0;
    return ReadBytes(stream, length * unit, kept * unit);
}

bool TMemStringFieldReader::ReadValue(TStream &stream)
{
    int32_t length;
    if (!ReadInt32(stream, length))
        return false;
    // The length counts a terminating character: 1 is an empty text.
    hasValue_ = CheckedLength(length) >= 2;
    uint8_t pad;
    if (dataType_ == ftWideString && hasValue_ && !ReadExactly(stream, &pad, 1))
        return false;
    return ReadChars(stream, length);
}

Variant TMemStringFieldReader::Value() const
{
    if (dataType_ == ftWideString)
        return Variant(TextOfUtf16(value_));
    return Variant(std::string(value_.c_str()));
}

bool TMemStringFieldReaderVer190::ReadValue(TStream &stream)
{
    uint8_t flag;
    if (!ReadExactly(stream, &flag, 1))
        return false;
    hasValue_ = flag != 0;
    value_.clear();
    if (!hasValue_)
        return true;
    int32_t length;
    if (!ReadInt32(stream, length))
        return false;
    return ReadChars(stream, CheckedLength(length));
}

bool TMemBlobFieldReader::ReadValue(TStream &stream)
{
    int32_t length;
    if (!ReadInt32(stream, length))
        return false;
    hasValue_ = CheckedLength(length) >= 1;
    return ReadBytes(stream, length, field_ ? length : 0);
}

Variant TMemBlobFieldReader::Value() const
{
    return MemBlobValue(dataType_, dataType_ == ftWideMemo ? TextOfUtf16(value_) : value_);
}

// ---------------------------------------------------------------- reader

void TMemDataStreamReader::Read()
{
    if (!ReadFields() || readers_.empty())
        return;
    while (ReadRecord()) {
    }
}

bool TMemDataStreamReader::ReadFields()
{
    return ReadHeader() && ReadFieldTable();
}

bool TMemDataStreamReader::ReadHeader()
{
    const int64_t start = stream_.Position();
    char tag[3];
    if (!ReadExactly(stream_, tag, 3))
        return false;
    if (std::memcmp(tag, "Ver", 3) != 0) {
        stream_.Seek(start, soBeginning);
        version_ = 0;
        return true;
    }
    uint64_t bits;
    if (!ReadInt(stream_, 8, bits))
        return false;
    double version;
    std::memcpy(&version, &bits, sizeof version);
    if (std::isnan(version))
        throw EMemDataException();
    version_ = std::max(version, 1.0);
    return true;
}

bool TMemDataStreamReader::ReadFieldTable()
{
    int32_t count;
    if (!ReadInt32(stream_, count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t size;
        uint64_t code, length;
        if (!ReadInt32(stream_, size) || !ReadInt(stream_, 2, code) || !ReadInt(stream_, 2, length))
            return false;
        if (length > uint64_t(MaxNameLength))
            throw EMemDataException();
        std::string name(size_t(length), '\0');
        if (!ReadExactly(stream_, name.data(), int64_t(length)))
            return false;
        const TFieldType type = MemCodeType(int(code));
        if (type == ftUnknown || size < 0)
            throw EMemDataException();
        TField *field = dataSet_.FindField(name);
        if (field && field->FieldKind() != fkData)
            field = nullptr;
        std::unique_ptr<TMemFieldReader> reader;
        if (IsBlobFieldType(type)) {
            reader = std::make_unique<TMemBlobFieldReader>(*this, name, field, type, size);
        } else if (!IsMemStringType(type)) {
            // Ordinal values are read in the record layout: only their own size fits.
            if (size != MemDataSize(type, 0))
                throw EMemDataException();
            reader = std::make_unique<TMemOrdinalFieldReader>(*this, name, field, type, size);
        } else if (version_ < StringFlagVersion) {
            reader = std::make_unique<TMemStringFieldReader>(*this, name, field, type, size);
        } else if (version_ < CharSizeVersion) {
            reader = std::make_unique<TMemStringFieldReaderVer190>(*this, name, field, type, size);
        } else {
            reader = std::make_unique<TMemStringFieldReaderVer191>(*this, name, field, type, size);
        }
        readers_.push_back(std::move(reader));
    }
    return true;
}

bool TMemDataStreamReader::ReadRecord()
{
    for (const auto &reader : readers_)
        if (!reader->ReadValue(stream_))
            return false;
    auto buffer = dataSet_.NewLoadBuffer();
    for (const auto &reader : readers_)
        if (reader->Field())
            dataSet_.SetLoadValue(*buffer, *reader->Field(), reader->HasValue() ? reader->Value() : Variant());
    dataSet_.SetRecIdValue(*buffer, Variant(dataSet_.Records().size() + 1));
    dataSet_.AppendLoadedRecord(*buffer);
    return true;
}

// ---------------------------------------------------------------- writer

void TMemDataStreamWriter::Write()
{
    dataSet_.CheckActive();
    stream_.Write("Ver", 3);
    uint64_t bits;
    std::memcpy(&bits, &Version, sizeof bits);
    WriteInt(stream_, bits, 8);
    WriteInt(stream_, dataFields_.size(), 4);
    for (const TField *field : dataFields_)
        WriteField(*field);
    for (const TMemRecord &record : dataSet_.Records())
        for (const TField *field : dataFields_)
            WriteValue(record, *field);
}

void TMemDataStreamWriter::WriteField(const TField &field)
{
    const TFieldType type = field.DataType();
    if (field.FieldName().size() > size_t(MaxNameLength))
        throw EMemDataException();
    int size = 0;
    if (IsMemStringType(type))
        size = field.Size();
    else if (!IsBlobFieldType(type))
        size = MemDataSize(type, 0);
    WriteInt(stream_, uint32_t(size), 4);
    WriteInt(stream_, uint64_t(MemTypeCode(type)), 2);
    WriteInt(stream_, field.FieldName().size(), 2);
    stream_.Write(field.FieldName().data(), int64_t(field.FieldName().size()));
}

void TMemDataStreamWriter::WriteValue(const TMemRecord &record, const TField &field)
{
    const TFieldType type = field.DataType();
    const auto &blobFields = dataSet_.blobFields_;
    const auto blob = std::find(blobFields.begin(), blobFields.end(), &field);
    if (blob != blobFields.end()) {
        const std::string &bytes = record.Blobs[size_t(blob - blobFields.begin())];
        WriteBytes(stream_, type == ftWideMemo ? Utf16Bytes(bytes) : bytes);
        return;
    }
    const TMemField &memField = *dataSet_.memFields_->Find(&field);
    const uint8_t *data = record.Data.data();
    if (!IsMemStringType(type)) {
        // The has-value byte and the value, as the record holds them.
        stream_.Write(data + memField.Offset(), memField.DataSize() + 1);
        return;
    }
    const uint8_t flag = memField.HasValue(data) ? 1 : 0;
    stream_.Write(&flag, 1);
    if (!flag)
        return;
    const std::string text = memField.GetValue(data).AsString();
    if (type == ftWideString) {
        const std::string bytes = Utf16Bytes(text);
        WriteInt(stream_, bytes.size() / 2, 4);
        stream_.Write(bytes.data(), int64_t(bytes.size()));
    } else {
        WriteBytes(stream_, text);
    }
}

// ---------------------------------------------------------------- loading

void TCustomMemData::BeginLoad()
{
    DisableControls();
    loading_ = true;
}

void TCustomMemData::EndLoad()
{
    // Still loading while the cursor goes to the first record: the buffers
    // are refreshed without scroll events.
    try {
        if (Active()) {
            auto &records = Records();
            for (size_t i = 0; i < records.size(); ++i)
                records[i].Id = int32_t(i + 1);
            lastId_ = int32_t(records.size());
            // New identifiers, new ties: the indexes are built again on use.
            InvalidateIndexes();
            SortRecords();
            BuildFilteredList();
            First();
        }
    } catch (...) {
        loading_ = false;
        EnableControls();
        throw;
    }
    loading_ = false;
    EnableControls();
}

std::unique_ptr<TRecordBuffer> TCustomMemData::NewLoadBuffer()
{
    auto buffer = AllocRecordBuffer();
    InitRecord(*buffer);
    return buffer;
}

void TCustomMemData::SetLoadValue(TRecordBuffer &buffer, TField &field, const Variant &value)
{
    // The filter state is the one in which fields write a buffer other than
    // the active one, read-only fields included.
    TTempState temp(*this, dsFilter, &buffer);
    try {
        CheckMemDateTime(field.DataType(), value);
        field.SetValue(value);
    } catch (const EVariantTypeCastError &) {
        throw EMemDataException();
    } catch (const EConvertError &) {
        throw EMemDataException();
    }
}

void TCustomMemData::SetLoadText(TRecordBuffer &buffer, TField &field, const std::string &text)
{
    TTempState temp(*this, dsFilter, &buffer);
    field.SetText(text);
}

void TCustomMemData::AppendLoadedRecord(TRecordBuffer &buffer)
{
    AddStoredRecord(buffer, int(Records().size()));
}

void TCustomMemData::LoadFromStream(TStream &stream)
{
    BeginLoad();
    try {
        Close();
        Open();
        TMemDataStreamReader reader(*this, stream);
        reader.Read();
    } catch (...) {
        EndLoad();
        throw;
    }
    EndLoad();
}

void TCustomMemData::SaveToStream(TStream &stream)
{
    TMemDataStreamWriter writer(*this, stream);
    writer.Write();
}
