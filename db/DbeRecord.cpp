#include "DbeRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DBConsts.h"
#include "DateTime.h"
#include "DbeErrors.h"
#include "dbe.h"

namespace {

constexpr uint64_t EmptyDouble = 0x8000000000000020ull;
constexpr uint64_t EmptyMoney = 0x8000000000000000ull;

template <typename T>
T ReadLE(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void WriteLE(uint8_t *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

bool AllBytes(const uint8_t *raw, uint32_t size, bool allowBlanks)
{
    // All zeros: the first is zero and each byte equals the one after it.
    if (!allowBlanks)
        return size == 0 || (raw[0] == 0 && std::memcmp(raw, raw + 1, size - 1) == 0);
    for (uint32_t i = 0; i < size; ++i)
        if (raw[i] != 0 && !(allowBlanks && raw[i] == ' '))
            return false;
    return true;
}

std::string Trimmed(std::string text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string RawText(const uint8_t *raw, uint32_t size)
{
    const char *text = reinterpret_cast<const char *>(raw);
    return std::string(text, strnlen(text, size));
}

// Milliseconds of the day, kept below a whole day after rounding.
int32_t MillisecondsOf(TDateTime value)
{
    return std::min(MillisecondsOfDay(value), MSecsPerDay - 1);
}

} // namespace

bool DbeIsBlobColumn(uint16_t engineType)
{
    return engineType == DBE_MEMO || engineType == DBE_BINARY || engineType == DBE_IMAGE ||
           engineType == DBE_VARCHAR;
}

bool DbeIsStringColumn(uint16_t engineType)
{
    return engineType == DBE_STRING || engineType == DBE_CISTRING;
}

uint32_t DbeRawSize(const TDbeFieldDef &def)
{
    switch (def.EngineType) {
    case DBE_LOGICAL: return 1;
    case DBE_NUMERIC: case DBE_STRING: case DBE_CISTRING: case DBE_RAW: return def.Length;
    case DBE_SHORTINT: return 2;
    case DBE_DATE: case DBE_COMPACTDATE: case DBE_INTEGER: case DBE_TIME: case DBE_AUTOINC:
    case DBE_MEMO: case DBE_BINARY: case DBE_IMAGE: case DBE_VARCHAR:
        return 4;
    default: return 8;
    }
}

TFieldType DbeFieldTypeOf(const TDbeFieldDef &def, bool ndt, bool numericsAsFloats, int &size)
{
    size = 0;
    switch (def.EngineType) {
    case DBE_LOGICAL: return ftBoolean;
    case DBE_NUMERIC:
        if (ndt && !numericsAsFloats) {
            if (def.Decimals < 5 && def.Length < 19) {
                size = def.Decimals;
                return ftBCD;
            }
            size = def.Decimals;
            return ftFMTBcd;
        }
        return def.Decimals == 0 && def.Length < 5 ? ftSmallint : ftFloat;
    case DBE_DATE: case DBE_COMPACTDATE: return ftDate;
    case DBE_STRING: case DBE_CISTRING:
        size = int(def.Length);
        return ftString;
    case DBE_MEMO: case DBE_VARCHAR: return ftMemo;
    case DBE_BINARY: case DBE_IMAGE: return ftBlob;
    case DBE_DOUBLE: return ftFloat;
    case DBE_INTEGER: return ftInteger;
    case DBE_SHORTINT: return ftSmallint;
    case DBE_TIME: return ftTime;
    case DBE_TIMESTAMP: case DBE_MODTIME: return ftDateTime;
    case DBE_AUTOINC: return ftAutoInc;
    case DBE_RAW:
        size = int(def.Length);
        return ftBytes;
    case DBE_CURDOUBLE: return ftCurrency;
    case DBE_MONEY:
        size = 4;
        return ftBCD;
    case DBE_ROWVERSION: return ftBCD;
    default:
        RaiseDbeLayerError("Unknown field type (" + std::to_string(def.EngineType) + ") encountered.");
    }
}

bool DbeRawIsNull(const TDbeFieldDef &def, const uint8_t *raw, bool ndt)
{
    if (!ndt) {
        switch (def.EngineType) {
        case DBE_LOGICAL: case DBE_NUMERIC: case DBE_STRING: case DBE_CISTRING: case DBE_DATE:
        case DBE_COMPACTDATE:
            return AllBytes(raw, DbeRawSize(def), true);
        case DBE_DOUBLE: case DBE_INTEGER: case DBE_SHORTINT: case DBE_CURDOUBLE:
            return false;
        default:
            break;
        }
    }
    switch (def.EngineType) {
    case DBE_LOGICAL: return raw[0] == ' ';
    case DBE_DOUBLE: case DBE_CURDOUBLE: return ReadLE<uint64_t>(raw) == EmptyDouble;
    case DBE_INTEGER: return ReadLE<uint32_t>(raw) == 0x80000000u;
    case DBE_SHORTINT: return ReadLE<uint16_t>(raw) == 0x8000u;
    case DBE_TIME: case DBE_AUTOINC: return ReadLE<uint32_t>(raw) == 0xFFFFFFFFu;
    case DBE_TIMESTAMP: case DBE_MODTIME: return ReadLE<uint32_t>(raw) == 0;
    case DBE_MONEY: case DBE_ROWVERSION: return ReadLE<uint64_t>(raw) == EmptyMoney;
    case DBE_MEMO: case DBE_BINARY: case DBE_IMAGE: case DBE_VARCHAR: return ReadLE<uint32_t>(raw) == 0;
    default: return AllBytes(raw, DbeRawSize(def), false);
    }
}

void DbeRawSetNull(const TDbeFieldDef &def, uint8_t *raw)
{
    std::memset(raw, 0, DbeRawSize(def));
    switch (def.EngineType) {
    case DBE_LOGICAL: raw[0] = ' '; break;
    case DBE_DOUBLE: case DBE_CURDOUBLE: WriteLE<uint64_t>(raw, EmptyDouble); break;
    case DBE_INTEGER: WriteLE<uint32_t>(raw, 0x80000000u); break;
    case DBE_SHORTINT: WriteLE<uint16_t>(raw, 0x8000u); break;
    case DBE_TIME: case DBE_AUTOINC: WriteLE<uint32_t>(raw, 0xFFFFFFFFu); break;
    case DBE_TIMESTAMP: case DBE_MODTIME: WriteLE<uint32_t>(raw + 4, 0xFFFFFFFFu); break;
    case DBE_MONEY: case DBE_ROWVERSION: WriteLE<uint64_t>(raw, EmptyMoney); break;
    default: break;
    }
}

std::string DbeRawString(const TDbeFieldDef &def, const uint8_t *raw, bool preserveSpaces)
{
    // Trimmed before it is copied: a short value in a wide column then
    // needs no room of its own.
    const char *text = reinterpret_cast<const char *>(raw);
    size_t length = strnlen(text, def.Length);
    if (!preserveSpaces)
        while (length > 0 && text[length - 1] == ' ')
            --length;
    return std::string(text, length);
}

Variant DbeRawToValue(const TDbeFieldDef &def, TFieldType fieldType, const uint8_t *raw, bool ndt,
                      bool preserveSpaces)
{
    if (DbeRawIsNull(def, raw, ndt))
        return {};
    switch (def.EngineType) {
    case DBE_LOGICAL: return Variant(std::strchr("1TYty", raw[0]) != nullptr && raw[0] != 0);
    case DBE_NUMERIC: {
        const std::string text = Trimmed(RawText(raw, def.Length));
        if (fieldType == ftBCD) {
            Currency value;
            return TryStrToCurr(text, value) ? Variant(value) : Variant();
        }
        double value = 0;
        if (!TryStrToFloat(text, value))
            return {};
        if (fieldType == ftSmallint)
            return Variant(int64_t(std::llround(value)));
        return Variant(value);
    }
    case DBE_DATE: case DBE_COMPACTDATE:
        return Variant::FromDateTime(JulianDayToDateTime(ReadLE<int32_t>(raw)));
    case DBE_STRING: case DBE_CISTRING: return Variant(DbeRawString(def, raw, preserveSpaces));
    case DBE_INTEGER: return Variant(ReadLE<int32_t>(raw));
    case DBE_AUTOINC: return Variant(int64_t(ReadLE<uint32_t>(raw)));
    case DBE_SHORTINT: return Variant(ReadLE<int16_t>(raw));
    case DBE_TIME: return Variant::FromDateTime(double(ReadLE<uint32_t>(raw)) / MSecsPerDay);
    case DBE_DOUBLE: return Variant(ReadLE<double>(raw));
    case DBE_CURDOUBLE: return Variant(Currency::FromDouble(ReadLE<double>(raw)));
    case DBE_TIMESTAMP: case DBE_MODTIME: {
        const TDateTime day = JulianDayToDateTime(ReadLE<int32_t>(raw));
        const double time = double(ReadLE<uint32_t>(raw + 4)) / MSecsPerDay;
        // Before 1899 the whole part counts back while the time still counts forward.
        return Variant::FromDateTime(day < 0 ? day - time : day + time);
    }
    case DBE_MONEY: return Variant(Currency::FromUnits(ReadLE<int64_t>(raw)));
    case DBE_ROWVERSION: return Variant(Currency::FromUnits(ReadLE<int64_t>(raw) * Currency::Scale));
    case DBE_RAW: return Variant::FromBytes(std::string(reinterpret_cast<const char *>(raw), def.Length));
    default: return {};
    }
}

std::string DbeTimeText(TDateTime value)
{
    int hour, minute, second, msec;
    DecodeTime(value, hour, minute, second, msec);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", hour, minute, second, msec);
    return buf;
}

std::string DbeValueToText(const TDbeFieldDef &def, const Variant &value)
{
    if (value.IsNull())
        return {};
    switch (def.EngineType) {
    case DBE_LOGICAL: return value.AsBoolean() ? "T" : "F";
    case DBE_NUMERIC: {
        char buf[64];
        const int written = std::snprintf(buf, sizeof buf, "%.*f", int(def.Decimals), value.AsFloat());
        if (written < 0 || size_t(written) >= sizeof buf || uint32_t(written) > def.Length)
            DatabaseError("Numeric out of range.");
        return buf;
    }
    case DBE_DATE: case DBE_COMPACTDATE: return FormatCCYYMMDD(value.AsDateTime());
    case DBE_TIME: return DbeTimeText(value.AsDateTime());
    case DBE_TIMESTAMP: case DBE_MODTIME:
        return FormatCCYYMMDD(value.AsDateTime()) + " " + DbeTimeText(value.AsDateTime());
    case DBE_INTEGER: case DBE_SHORTINT: case DBE_AUTOINC: return std::to_string(value.AsInt64());
    case DBE_MONEY: case DBE_CURDOUBLE: return CurrToStr(value.AsCurrency());
    case DBE_DOUBLE: return FloatToStr(value.AsFloat());
    default: return value.AsString();
    }
}

void DbeValueToRaw(const TDbeFieldDef &def, const Variant &value, uint8_t *raw)
{
    if (value.IsNull()) {
        DbeRawSetNull(def, raw);
        return;
    }
    const uint32_t size = DbeRawSize(def);
    switch (def.EngineType) {
    case DBE_LOGICAL: raw[0] = value.AsBoolean() ? 'T' : 'F'; break;
    case DBE_NUMERIC: {
        const std::string text = DbeValueToText(def, value);
        std::memset(raw, ' ', size);
        std::memcpy(raw + (size - text.size()), text.data(), text.size());
        break;
    }
    case DBE_DATE: case DBE_COMPACTDATE: WriteLE<int32_t>(raw, DateTimeToJulianDay(value.AsDateTime())); break;
    case DBE_STRING: case DBE_CISTRING: {
        const std::string text = value.AsString();
        std::memset(raw, ' ', size);
        std::memcpy(raw, text.data(), std::min<size_t>(text.size(), size));
        break;
    }
    case DBE_INTEGER: WriteLE<int32_t>(raw, int32_t(value.AsInt64())); break;
    case DBE_AUTOINC: WriteLE<uint32_t>(raw, uint32_t(value.AsInt64())); break;
    case DBE_SHORTINT: WriteLE<int16_t>(raw, int16_t(value.AsInt64())); break;
    case DBE_TIME: WriteLE<int32_t>(raw, MillisecondsOf(value.AsDateTime())); break;
    case DBE_DOUBLE: WriteLE<double>(raw, value.AsFloat()); break;
    case DBE_CURDOUBLE: WriteLE<double>(raw, value.AsCurrency().ToDouble()); break;
    case DBE_TIMESTAMP: case DBE_MODTIME: {
        const TDateTime when = value.AsDateTime();
        WriteLE<int32_t>(raw, DateTimeToJulianDay(when));
        WriteLE<int32_t>(raw + 4, MillisecondsOf(when));
        break;
    }
    case DBE_MONEY: WriteLE<int64_t>(raw, value.AsCurrency().Units); break;
    case DBE_ROWVERSION: WriteLE<int64_t>(raw, value.AsCurrency().Units / Currency::Scale); break;
    case DBE_RAW: {
        const std::string bytes = value.AsString();
        std::memset(raw, 0, size);
        std::memcpy(raw, bytes.data(), std::min<size_t>(bytes.size(), size));
        break;
    }
    default: WriteLE<uint32_t>(raw, 0xFFFFFFFFu); break; // blob columns: content lives in the cache
    }
}
