#include "memfields.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "FieldDefs.h"
#include "memcore.h"

namespace {

// The types in the order of their codes; the position is the code.
constexpr TFieldType CodeTypes[] = {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
    ftTypedBinary, ftWideString, ftLargeint, ftGuid, ftTimeStamp, ftFMTBcd, ftWideMemo};

// Days from 1 January of year 1 (day 1) to 30 December 1899, the platform's day 0.
constexpr int64_t DateDelta = 693594;
// 31 December 9999 in that count.
constexpr int64_t MaxDayNumber = 3652059;
constexpr int BcdSize = 34;
constexpr int BcdMaxDigits = 64;
constexpr int TimeStampSize = 16;

[[noreturn]] void Incorrect()
{
    throw EMemDataException();
}

double DoubleAt(const uint8_t *area)
{
    const uint64_t bits = GetAt(area, 0, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutDouble(uint8_t *area, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutAt(area, 0, bits, 8);
}

// ---- date-times as the record keeps them: day numbers from year 1 and milliseconds

TDateTime FromDayAndMSecs(int64_t dayNumber, int64_t msecs)
{
    const double day = double(dayNumber - DateDelta);
    const double time = double(msecs) / MSecsPerDay;
    return day >= 0 ? day + time : day - time;
}

int64_t DayNumber(TDateTime value)
{
    return int64_t(DateOf(value)) + DateDelta;
}

double MSecsOf(TDateTime value)
{
    return double(DayNumber(value)) * MSecsPerDay + MillisecondsOfDay(value);
}

void CheckDay(int64_t dayNumber)
{
    if (dayNumber < 1 || dayNumber > MaxDayNumber)
        Incorrect();
}

void CheckMSecsOfDay(int64_t msecs)
{
    if (msecs < 0 || msecs >= MSecsPerDay)
        Incorrect();
}

// ---- packed decimals: precision, sign and places, then two digits a byte

std::string DecimalText(TFieldType type, const Variant &value)
{
    if (type == ftBCD)
        return CurrToStr(value.AsCurrency());
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.AsFloat(), std::chars_format::fixed);
    if (ec != std::errc() || !std::isfinite(value.AsFloat()))
        throw EMemDataException();
    return std::string(buf, end);
}

void EncodeBcd(TFieldType type, const Variant &value, uint8_t *area)
{
    const std::string text = DecimalText(type, value);
    const bool negative = !text.empty() && text[0] == '-';
    const size_t point = text.find('.');
    std::string whole = text.substr(negative ? 1 : 0, point == std::string::npos ? std::string::npos
                                                                                : point - (negative ? 1 : 0));
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() > size_t(BcdMaxDigits))
        Incorrect();
    if (whole.size() + fraction.size() > size_t(BcdMaxDigits))
        fraction.resize(size_t(BcdMaxDigits) - whole.size());
    std::string digits = whole.empty() && fraction.empty() ? std::string(1, '0') : whole + fraction;
    std::memset(area, 0, BcdSize);
    area[0] = static_cast<uint8_t>(digits.size());
    area[1] = static_cast<uint8_t>(fraction.size() | (negative ? 0x80 : 0));
    for (size_t k = 0; k < digits.size(); ++k) {
        const int digit = digits[k] - '0';
        area[2 + k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? digit << 4 : digit);
    }
}

Variant DecodeBcd(TFieldType type, const uint8_t *area)
{
    const int precision = area[0];
    const int places = area[1] & 0x3F;
    if (precision > BcdMaxDigits || places > precision || (area[1] & 0x40) != 0)
        Incorrect();
    std::string text = (area[1] & 0x80) ? "-" : "";
    if (places == precision)
        text += "0";
    for (int k = 0; k < precision; ++k) {
        const int digit = k % 2 == 0 ? area[2 + k / 2] >> 4 : area[2 + k / 2] & 0x0F;
        if (digit > 9)
            Incorrect();
        if (k == precision - places)
            text += '.';
        text += char('0' + digit);
    }
    if (type == ftBCD) {
        Currency money;
        if (!TryStrToCurr(text, money))
            Incorrect();
        return Variant(money);
    }
    double number;
    if (!TryStrToFloat(text, number))
        Incorrect();
    return Variant(number);
}

// ---- the SQL time stamp: year, month, day, hour, minute, second (16 bits each), milliseconds (32 bits)

void EncodeTimeStamp(TDateTime value, uint8_t *area)
{
    int parts[7];
    DecodeDateTime(value, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
    for (int i = 0; i < 6; ++i)
        PutAt(area, 2 * i, uint64_t(parts[i]), 2);
    PutAt(area, 12, uint64_t(parts[6]), 4);
}

Variant DecodeTimeStamp(const uint8_t *area)
{
    int parts[7];
    for (int i = 0; i < 6; ++i)
        parts[i] = int(int16_t(GetAt(area, 2 * i, 2)));
    const uint64_t msec = GetAt(area, 12, 4);
    TDateTime date, time;
    if (msec > 999 || !TryEncodeDate(parts[0], parts[1], parts[2], date) ||
        !TryEncodeTime(parts[3], parts[4], parts[5], int(msec), time))
        Incorrect();
    return Variant::FromDateTime(date >= 0 ? date + time : date - time);
}

// ---- texts

void EncodeWide(const std::string &text, int size, uint8_t *area)
{
    std::string bytes = Utf16Bytes(text);
    if (bytes.size() > 2 * size_t(size)) {
        size_t end = 2 * size_t(size);
        // Never keep half of a surrogate pair.
        if (end > 0 && (GetAt(reinterpret_cast<const uint8_t *>(bytes.data()), int(end - 2), 2) & 0xFC00) == 0xD800)
            end -= 2;
        bytes.resize(end);
    }
    std::memcpy(area, bytes.data(), bytes.size());
}

Variant DecodeWide(int size, const uint8_t *area)
{
    return Variant(TextOfUtf16(std::string_view(reinterpret_cast<const char *>(area), 2 * size_t(size))));
}

Variant DecodeText(int size, const uint8_t *area)
{
    const auto *text = reinterpret_cast<const char *>(area);
    return Variant(std::string(text, strnlen(text, size_t(size))));
}

bool IsIntegerType(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool IsTemporalType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

template <class T>
int Order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int MemTypeCode(TFieldType type)
{
    for (int code = 1; code < int(std::size(CodeTypes)); ++code)
        if (CodeTypes[code] == type)
            return code;
    return 0;
}

TFieldType MemCodeType(int code)
{
    return code >= 1 && code < int(std::size(CodeTypes)) ? CodeTypes[code] : ftUnknown;
}

bool IsMemStringType(TFieldType type)
{
    return type == ftString || type == ftWideString || type == ftGuid;
}

int MemDataSize(TFieldType type, int size)
{
    switch (type) {
    case ftString: case ftGuid: return size + 1;
    case ftWideString: return 2 * (size + 1);
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftBCD: case ftFMTBcd: return BcdSize;
    case ftTimeStamp: return TimeStampSize;
    default: return 0;
    }
}

bool IsMemDateTime(double value)
{
    return value > -double(DateDelta) && value < double(MaxDayNumber + 1 - DateDelta);
}

void CheckMemDateTime(TFieldType type, const Variant &value)
{
    if (IsTemporalType(type) && !value.IsNull() && !IsMemDateTime(value.AsDateTime()))
        Incorrect();
}

void EncodeMemValue(TFieldType type, int size, const Variant &value, uint8_t *area)
{
    CheckMemDateTime(type, value);
    std::memset(area, 0, size_t(MemDataSize(type, size)));
    switch (type) {
    case ftString:
    case ftGuid: {
        const std::string text = value.AsString();
        const std::string_view kept = Utf8Cut(text, size_t(size));
        std::memcpy(area, kept.data(), kept.size());
        break;
    }
    case ftWideString: EncodeWide(value.AsString(), size, area); break;
    case ftSmallint: case ftWord: PutAt(area, 0, uint64_t(value.AsInt64()), 2); break;
    case ftBoolean: PutAt(area, 0, value.AsBoolean() ? 0xFFFF : 0, 2); break;
    case ftInteger: case ftAutoInc: PutAt(area, 0, uint64_t(value.AsInt64()), 4); break;
    case ftLargeint: PutAt(area, 0, uint64_t(value.AsInt64()), 8); break;
    case ftFloat: case ftCurrency: PutDouble(area, value.AsFloat()); break;
    case ftBCD: case ftFMTBcd: EncodeBcd(type, value, area); break;
    case ftDate: PutAt(area, 0, uint64_t(DayNumber(value.AsDateTime())), 4); break;
    case ftTime: PutAt(area, 0, uint64_t(MillisecondsOfDay(value.AsDateTime())), 4); break;
    case ftDateTime: PutDouble(area, MSecsOf(value.AsDateTime())); break;
    case ftTimeStamp: EncodeTimeStamp(value.AsDateTime(), area); break;
    default: break;
    }
}

Variant DecodeMemValue(TFieldType type, int size, const uint8_t *area)
{
    switch (type) {
    case ftString:
    case ftGuid: return DecodeText(size, area);
    case ftWideString: return DecodeWide(size, area);
    case ftSmallint: return Variant(int16_t(GetAt(area, 0, 2)));
    case ftWord: return Variant(uint16_t(GetAt(area, 0, 2)));
    case ftBoolean: return Variant(GetAt(area, 0, 2) != 0);
    case ftInteger:
    case ftAutoInc: return Variant(int32_t(GetAt(area, 0, 4)));
    case ftLargeint: return Variant(int64_t(GetAt(area, 0, 8)));
    case ftFloat: return Variant(DoubleAt(area));
    case ftCurrency: {
        const double value = DoubleAt(area);
        if (!(std::fabs(value) < 9.2e14))
            Incorrect();
        return Variant(Currency::FromDouble(value));
    }
    case ftBCD:
    case ftFMTBcd: return DecodeBcd(type, area);
    case ftDate: {
        const int64_t day = int32_t(GetAt(area, 0, 4));
        CheckDay(day);
        return Variant::FromDateTime(FromDayAndMSecs(day, 0));
    }
    case ftTime: {
        const int64_t msecs = int32_t(GetAt(area, 0, 4));
        CheckMSecsOfDay(msecs);
        return Variant::FromDateTime(double(msecs) / MSecsPerDay);
    }
    case ftDateTime: {
        const double msecs = DoubleAt(area);
        if (!(msecs >= 0 && msecs < double(MaxDayNumber + 1) * MSecsPerDay))
            Incorrect();
        const auto whole = int64_t(std::llround(msecs));
        CheckDay(whole / MSecsPerDay);
        return Variant::FromDateTime(FromDayAndMSecs(whole / MSecsPerDay, whole % MSecsPerDay));
    }
    case ftTimeStamp: return DecodeTimeStamp(area);
    default: return {};
    }
}

Variant MemKeyValue(TFieldType type, const Variant &key)
{
    if (key.IsNull())
        return {};
    if (IsMemStringType(type))
        return Variant(key.AsString());
    if (IsIntegerType(type))
        return Variant(key.AsInt64());
    switch (type) {
    case ftBoolean: return Variant(key.AsBoolean());
    case ftFloat: case ftCurrency: case ftFMTBcd: return Variant(key.AsFloat());
    case ftBCD: return Variant(key.AsCurrency());
    default: break;
    }
    if (IsTemporalType(type)) {
        uint8_t area[TimeStampSize];
        EncodeMemValue(type, 0, Variant::FromDateTime(key.AsDateTime()), area);
        return DecodeMemValue(type, 0, area);
    }
    return key;
}

int CompareMemValues(TFieldType type, const Variant &a, const Variant &b, bool caseInsensitive)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    if (IsMemStringType(type))
        return CompareLocaleText(a.AsString(), b.AsString(), caseInsensitive);
    if (IsIntegerType(type))
        return Order(a.AsInt64(), b.AsInt64());
    if (IsTemporalType(type))
        return Order(a.AsDateTime(), b.AsDateTime());
    switch (type) {
    case ftBoolean: return Order(a.AsBoolean(), b.AsBoolean());
    case ftFloat: case ftCurrency: case ftFMTBcd: return Order(a.AsFloat(), b.AsFloat());
    case ftBCD: return Order(a.AsCurrency(), b.AsCurrency());
    default: return 0;
    }
}

Variant MemBlobValue(TFieldType type, const std::string &bytes)
{
    if (bytes.empty())
        return {};
    const bool memo = type == ftMemo || type == ftFmtMemo || type == ftWideMemo;
    return memo ? Variant(bytes) : Variant::FromBytes(bytes);
}

// ---------------------------------------------------------------- TMemField

TMemField::TMemField(TField *field, int offset)
    : field_(field), dataType_(field->DataType()), size_(field->Size()),
      dataSize_(MemDataSize(field->DataType(), field->Size())), offset_(offset),
      numberField_(field->DataType() == ftAutoInc || SameName(field->FieldName(), "RECID"))
{
}

Variant TMemField::GetValue(const uint8_t *record) const
{
    if (!HasValue(record))
        return {};
    return DecodeMemValue(dataType_, size_, record + offset_ + 1);
}

void TMemField::SetValue(uint8_t *record, const Variant &value) const
{
    if (value.IsNull()) {
        std::memset(record + offset_, 0, size_t(dataSize_) + 1);
        return;
    }
    EncodeMemValue(dataType_, size_, value, record + offset_ + 1);
    record[offset_] = 1;
}

bool TMemField::SameValue(const uint8_t *a, const uint8_t *b) const
{
    return CompareBytes(a + offset_, b + offset_, dataSize_ + 1) == 0;
}

// ---------------------------------------------------------------- TMemFields

TMemFields::TMemFields(const std::vector<TField *> &fields, int blobCount, const TField *recId) : blobCount_(blobCount)
{
    fields_.reserve(fields.size());
    for (TField *field : fields) {
        if (field == recId)
            recIdEntry_ = int(fields_.size());
        fields_.emplace_back(field, recordDataSize_);
        recordDataSize_ += fields_.back().DataSize() + 1;
    }
}

void TMemFields::Forget(const TField *field)
{
    if (TMemField *memField = Find(field))
        memField->ForgetField();
}

void TMemFields::DropBlob(int slot)
{
    for (TMemRecord &record : Records)
        record.Blobs.erase(record.Blobs.begin() + slot);
    --blobCount_;
}

void TMemFields::Append(TField *field)
{
    fields_.emplace_back(field, recordDataSize_);
    recordDataSize_ += fields_.back().DataSize() + 1;
    for (TMemRecord &record : Records)
        record.Data.resize(size_t(recordDataSize_), 0);
}

void TMemFields::AddBlob()
{
    for (TMemRecord &record : Records)
        record.Blobs.emplace_back();
    ++blobCount_;
}

TMemField *TMemFields::Find(const TField *field)
{
    if (!field)
        return nullptr;
    for (TMemField &memField : fields_)
        if (memField.Field() == field)
            return &memField;
    return nullptr;
}

std::vector<TMemField *> TMemFields::NumberFields()
{
    std::vector<TMemField *> list;
    for (TMemField &memField : fields_)
        if (memField.IsNumberField())
            list.push_back(&memField);
    return list;
}

TMemRecord TMemFields::NewRecord() const
{
    TMemRecord record;
    record.Data.assign(size_t(recordDataSize_), 0);
    record.Blobs.resize(size_t(blobCount_));
    return record;
}
