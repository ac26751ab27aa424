#pragma once
// The in-memory dataset's field storage: which field types it keeps and how,
// the byte layout of a stored record, and the order of two stored values.
//
// A record is one block: for each stored field, in field order, a has-value
// byte (0 = no value) and the value area of the field's data size. Blob
// values (memo, blob and the other blob types) live beside the block.
#include <cstdint>
#include <string>
#include <vector>

#include "Field.h"
#include "Set.h"
#include "Variant.h"

enum TMemSortOption { soDesc, soCaseInsensitive };
using TMemSortOptions = TSet<TMemSortOption>;

// The dataset's type codes 1 to 25 (the binary stream carries them); 0 for a
// type the dataset does not keep.
int MemTypeCode(TFieldType type);
// The type of a code; ftUnknown for a number that is no code.
TFieldType MemCodeType(int code);
// String, wide string and GUID: the types kept as text in the record.
bool IsMemStringType(TFieldType type);
// Bytes of a value area: strings and GUIDs size + 1, wide strings 2 x (size + 1),
// small integer, word and boolean 2, integer and auto-increment 4, float,
// currency, date-time and large integer 8, date and time 4, BCD 34; 0 for blobs.
int MemDataSize(TFieldType type, int size);

// Whether a date-time lies in the years 1 to 9999, the only ones a record
// can hold (NaN and infinities do not).
bool IsMemDateTime(double value);
// Raises EMemDataException for a date-time, date or time field given a value
// outside those years: the platform's date conversions are not defined there.
void CheckMemDateTime(TFieldType type, const Variant &value);

// Writes a value of the type into its area (MemDataSize bytes); texts longer
// than the field are cut.
void EncodeMemValue(TFieldType type, int size, const Variant &value, uint8_t *area);
// The value an area holds, in the kind its field keeps (integers, doubles,
// money for currency and BCD, date-times, texts). Raises EMemDataException
// when the bytes are no value of the type.
Variant DecodeMemValue(TFieldType type, int size, const uint8_t *area);
// A search key in the form DecodeMemValue gives for the type (a date key
// loses its time, a time key its date), so the two compare as equals.
Variant MemKeyValue(TFieldType type, const Variant &key);
// Order of two values of one field: an absent value first; texts by the
// program's text order; numbers, booleans (false first) and date-times by
// value. Values of other types (blobs) compare equal.
int CompareMemValues(TFieldType type, const Variant &a, const Variant &b, bool caseInsensitive);

// A blob's bytes as its field keeps them: text for memos, bytes for the
// other blob types, null when empty.
Variant MemBlobValue(TFieldType type, const std::string &bytes);

// One stored field.
class TMemField {
public:
    TMemField(TField *field, int offset);

    // nullptr once the field object was removed from the open dataset.
    TField *Field() const { return field_; }
    void ForgetField() { field_ = nullptr; }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    int DataSize() const { return dataSize_; }
    // Where the has-value byte stands in the record; the value follows it.
    int Offset() const { return offset_; }
    // "RecId" and auto-increment fields number new records.
    bool IsNumberField() const { return numberField_; }
    int64_t LastNumber() const { return lastNumber_; }
    void SetLastNumber(int64_t number) { lastNumber_ = number; }

    bool HasValue(const uint8_t *record) const { return record[offset_] != 0; }
    Variant GetValue(const uint8_t *record) const;
    void SetValue(uint8_t *record, const Variant &value) const;
    // Whether two records hold the same bytes for this field.
    bool SameValue(const uint8_t *a, const uint8_t *b) const;

private:
    TField *field_;
    TFieldType dataType_;
    int size_;
    int dataSize_;
    int offset_;
    bool numberField_;
    int64_t lastNumber_ = 0;
};

// A stored record: its block, the identifier its bookmarks name, and one
// value per blob field (empty for none).
struct TMemRecord {
    std::vector<uint8_t> Data;
    int32_t Id = 0;
    std::vector<std::string> Blobs;
};

class TMemFields {
public:
    // One stored field per entry of `fields`, in that order; `recId` is the
    // record identifier's field among them.
    TMemFields(const std::vector<TField *> &fields, int blobCount, const TField *recId);

    int Count() const { return int(fields_.size()); }
    TMemField &operator[](int index) { return fields_.at(size_t(index)); }
    // The stored field of a field object; nullptr for none (or nullptr).
    TMemField *Find(const TField *field);
    // Where the records keep their "RecId" values; nullptr when the dataset
    // opened without that field.
    TMemField *RecIdEntry() { return recIdEntry_ < 0 ? nullptr : &fields_[size_t(recIdEntry_)]; }
    // A field object removed from the open dataset: its value area stays in
    // the records, unused, so the others keep their offsets.
    void Forget(const TField *field);
    // A blob field removed from the open dataset: its slot leaves every record.
    void DropBlob(int slot);
    // A field object added to the open dataset: its value area follows the
    // others in every record (no value), or a blob slot is added to each.
    void Append(TField *field);
    void AddBlob();
    std::vector<TMemField *> NumberFields();
    // Bytes of the stored values (has-value bytes included).
    int RecordDataSize() const { return recordDataSize_; }
    // The record block with its record information (identifier and
    // bookmark flag) and one slot per blob field.
    int RecordBufferSize() const { return recordDataSize_ + 5 + 4 * blobCount_; }
    int BlobCount() const { return blobCount_; }
    TMemRecord NewRecord() const;

    std::vector<TMemRecord> Records;

private:
    std::vector<TMemField> fields_;
    int recIdEntry_ = -1;
    int recordDataSize_ = 0;
    int blobCount_ = 0;
};
