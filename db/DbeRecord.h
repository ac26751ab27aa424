#pragma once
// The engine's raw record as the datasets read and write it: which field type
// each engine column becomes, the empty (null) value of each column type, and
// the conversions between a column's raw bytes and a field value.
#include <cstdint>
#include <string>

#include "Field.h"
#include "Variant.h"

// One column of an open engine table.
struct TDbeFieldDef {
    std::string Name;
    uint16_t FieldNum = 0;   // 1-based
    uint32_t Offset = 0;     // in the raw record
    uint32_t Length = 0;     // the column's declared length
    uint16_t EngineType = 0; // DBE_LOGICAL ... DBE_MODTIME
    uint16_t Decimals = 0;
    uint8_t Rights = 0;      // DBE_PERMISSION_* bits
    bool Modified = false;   // set since the record was read
};

// Whether the column keeps its content outside the record (memo, varchar, binary, image).
bool DbeIsBlobColumn(uint16_t engineType);
bool DbeIsStringColumn(uint16_t engineType);
// Bytes the column takes in the raw record.
uint32_t DbeRawSize(const TDbeFieldDef &def);

// The field type and size for an engine column; raises "Unknown field type (n) encountered.".
// `ndt` tells a native table from the DBF types.
TFieldType DbeFieldTypeOf(const TDbeFieldDef &def, bool ndt, bool numericsAsFloats, int &size);

// Whether a column's raw bytes hold its empty value. DBF tables have their own rules.
bool DbeRawIsNull(const TDbeFieldDef &def, const uint8_t *raw, bool ndt);
// The raw empty value of a column.
void DbeRawSetNull(const TDbeFieldDef &def, uint8_t *raw);

// A text column's value as its field reads it, trailing blanks gone unless kept.
std::string DbeRawString(const TDbeFieldDef &def, const uint8_t *raw, bool preserveSpaces);
// A column's value as the field of type `fieldType` holds it; null for an empty value.
// Blob columns are not read here.
Variant DbeRawToValue(const TDbeFieldDef &def, TFieldType fieldType, const uint8_t *raw, bool ndt,
                      bool preserveSpaces);
// Writes a value into the column's raw bytes; a null writes the empty value.
// Raises "Numeric out of range." when a number does not fit a numeric column.
void DbeValueToRaw(const TDbeFieldDef &def, const Variant &value, uint8_t *raw);
// The value as text in the one form the engine reads for the column, whatever
// the locale: dates "YYYYMMDD", times "HH:MM:SS.mmm", "." before decimals.
// Raises "Numeric out of range." for a number too wide for a numeric column.
std::string DbeValueToText(const TDbeFieldDef &def, const Variant &value);
std::string DbeTimeText(TDateTime value);
