#include "Field.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "DataSet.h"

namespace {

bool IsBlank(const std::string &text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

// At most `size` bytes, never ending inside a UTF-8 character.
std::string CutToSize(const std::string &text, int size)
{
    if (size <= 0 || text.size() <= size_t(size))
        return text;
    size_t end = size_t(size);
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool StartsWithIgnoringCase(const std::string &text, const std::string &prefix)
{
    return prefix.size() <= text.size() && SameName(std::string_view(text).substr(0, prefix.size()), prefix);
}

bool IsMemoType(TFieldType type)
{
    return type == ftMemo || type == ftFmtMemo || type == ftWideMemo || type == ftOraClob;
}

} // namespace

const char *FieldTypeName(TFieldType type)
{
    static const char *const names[] = {
        "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date",
        "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo",
        "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "LargeInt", "ADT",
        "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid",
        "TimeStamp", "FMTBcd", "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};
    const size_t index = size_t(type);
    return index < std::size(names) ? names[index] : "Unknown";
}

bool IsBlobFieldType(TFieldType type)
{
    switch (type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- TField

TField::~TField() = default;

void TField::SetFieldName(const std::string &name)
{
    if (dataSet_) {
        dataSet_->CheckInactive();
        TField *other = dataSet_->FindField(name);
        if (other && other != this)
            DatabaseErrorFmt(SDuplicateFieldName, {name});
    }
    fieldName_ = name;
    if (dataSet_)
        dataSet_->RebuildFieldIndex();
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (dataSet_)
        dataSet_->CheckInactive();
    fieldKind_ = kind;
}

void TField::SetSize(int size)
{
    if (dataSet_)
        dataSet_->CheckInactive();
    size_ = size;
}

int TField::Index() const
{
    if (!dataSet_)
        return -1;
    for (int i = 0; i < dataSet_->FieldCount(); ++i)
        if (dataSet_->Fields(i) == this)
            return i;
    return -1;
}

bool TField::IsIndexField() const
{
    return dataSet_ && dataSet_->GetIsIndexField(const_cast<TField *>(this));
}

bool TField::CanModify() const
{
    return !readOnly_ && fieldKind_ == fkData && dataSet_ && dataSet_->CanModify();
}

bool TField::GetData(Variant &value) const
{
    return dataSet_ && dataSet_->GetFieldData(const_cast<TField *>(this), value);
}

void TField::SetData(const Variant &value)
{
    if (!dataSet_)
        DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
    dataSet_->SetFieldData(this, value);
}

void TField::AccessError(const char *typeName) const
{
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

void TField::ValueError(const char *pattern, const std::string &text) const
{
    DatabaseErrorFmt(pattern, {text, DisplayName()});
}

bool TField::IsNull() const
{
    Variant value;
    return !GetData(value);
}

void TField::Clear()
{
    SetData(Variant());
}

Variant TField::Value() const
{
    Variant value;
    if (!GetData(value))
        return Variant();
    return value;
}

void TField::SetValue(const Variant &value)
{
    switch (value.Type()) {
    case TVarType::Null: Clear(); break;
    case TVarType::Integer: SetAsLargeIntValue(value.AsInt64()); break;
    case TVarType::Float: SetAsFloatValue(value.AsFloat()); break;
    case TVarType::Currency: SetAsCurrencyValue(value.AsCurrency()); break;
    case TVarType::Boolean: SetAsBooleanValue(value.AsBoolean()); break;
    case TVarType::String: SetAsStringValue(value.AsString()); break;
    case TVarType::Bytes: SetAsBytesValue(value.AsString()); break;
    case TVarType::DateTime: SetAsDateTimeValue(value.AsDateTime()); break;
    case TVarType::Array: AccessError("Array");
    }
}

int32_t TField::AsInteger() const
{
    const int64_t value = GetAsLargeInt();
    if (value < INT32_MIN || value > INT32_MAX)
        DatabaseError("Integer overflow");
    return static_cast<int32_t>(value);
}

std::string TField::GetAsString() const
{
    return Value().AsString();
}

// ---------------------------------------------------------------- TStringField

TStringField::TStringField(TFieldType type) : TField(type)
{
    SetSize(20);
}

std::string TStringField::GetAsString() const
{
    TDataSet *dataSet = DataSet();
    return dataSet ? dataSet->GetFieldText(const_cast<TStringField *>(this)) : std::string();
}

// The field's text read as a number; blank reads as 0.
template <class T>
T TStringField::ParseText(bool (*tryParse)(const std::string &, T &), const char *errorPattern) const
{
    const std::string text = GetAsString();
    T value{};
    if (!IsBlank(text) && !tryParse(text, value))
        ValueError(errorPattern, text);
    return value;
}

int64_t TStringField::GetAsLargeInt() const
{
    return ParseText<int64_t>(TryStrToInt64, SInvalidIntegerValue);
}

double TStringField::GetAsFloat() const
{
    return ParseText<double>(TryStrToFloat, SInvalidFloatValue);
}

Currency TStringField::GetAsCurrency() const
{
    return ParseText<Currency>(TryStrToCurr, SInvalidFloatValue);
}

TDateTime TStringField::GetAsDateTime() const
{
    return ParseText<TDateTime>(TryStrToDateTime, SInvalidDateTimeValue);
}

bool TStringField::GetAsBoolean() const
{
    const std::string text = GetAsString();
    return !text.empty() && std::string("TtYy").find(text[0]) != std::string::npos;
}

void TStringField::SetAsStringValue(const std::string &value)
{
    SetData(Variant(CutToSize(value, Size())));
}

void TStringField::SetAsLargeIntValue(int64_t value)
{
    SetAsStringValue(std::to_string(value));
}

void TStringField::SetAsFloatValue(double value)
{
    SetAsStringValue(FloatToStr(value));
}

void TStringField::SetAsCurrencyValue(Currency value)
{
    SetAsStringValue(CurrToStr(value));
}

void TStringField::SetAsBooleanValue(bool value)
{
    SetAsStringValue(value ? "T" : "F");
}

void TStringField::SetAsDateTimeValue(TDateTime value)
{
    SetAsStringValue(DateTimeToStr(value));
}

TGuidField::TGuidField() : TStringField(ftGuid)
{
    SetSize(38);
}

// ---------------------------------------------------------------- numbers

int64_t TNumericField::GetAsLargeInt() const
{
    const Variant value = Value();
    return value.IsNull() ? 0 : value.AsInt64();
}

double TNumericField::GetAsFloat() const
{
    const Variant value = Value();
    return value.IsNull() ? 0 : value.AsFloat();
}

::Currency TNumericField::GetAsCurrency() const
{
    const Variant value = Value();
    return value.IsNull() ? ::Currency() : value.AsCurrency();
}

std::string TNumericField::GetText(bool displayText) const
{
    if (IsNull())
        return {};
    if (displayText && currency_)
        return CurrToDisplayStr(GetAsCurrency());
    return GetAsString();
}

void TNumericField::SetAsStringValue(const std::string &value)
{
    if (IsBlank(value))
        Clear();
    else
        StoreNumber(ParseNumber(value));
}

void TNumericField::SetAsLargeIntValue(int64_t value)
{
    StoreNumber(Variant(value));
}

void TNumericField::SetAsFloatValue(double value)
{
    StoreNumber(Variant(value));
}

void TNumericField::SetAsCurrencyValue(::Currency value)
{
    StoreNumber(Variant(value));
}

Variant TNumericField::ParseNumber(const std::string &text) const
{
    double value;
    if (!TryStrToFloat(text, value))
        ValueError(SInvalidFloatValue, text);
    return Variant(value);
}

Variant TNumericField::ParseMoney(const std::string &text) const
{
    const Variant number = TNumericField::ParseNumber(text);
    // Exact when the text is plain money, so "0.1" stays 0.1 in a money field.
    ::Currency money;
    if (TryStrToCurr(text, money) && text.find_first_of("eE") == std::string::npos)
        return Variant(money);
    return number;
}

void TNumericField::RangeError(const std::string &value, const std::string &min, const std::string &max) const
{
    DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), min, max});
}

::Currency TNumericField::ToCurrency(const Variant &number) const
{
    if (number.Type() == TVarType::Float && !(std::fabs(number.AsFloat()) < 9.2e14))
        RangeError(FloatToStr(number.AsFloat()), "-922337203685477.5808", "922337203685477.5807");
    return number.AsCurrency();
}

TIntegerField::TIntegerField(TFieldType type, int64_t minValue, int64_t maxValue)
    : TNumericField(type), minValue_(minValue), maxValue_(maxValue)
{
}

void TIntegerField::StoreNumber(const Variant &number)
{
    const auto rangeError = [&](const std::string &text) {
        RangeError(text, std::to_string(minValue_), std::to_string(maxValue_));
    };
    if (number.Type() != TVarType::Integer && !(std::fabs(number.AsFloat()) < 9.2e18))
        rangeError(FloatToStr(number.AsFloat()));
    const int64_t value = number.AsInt64();
    if (value < minValue_ || value > maxValue_)
        rangeError(std::to_string(value));
    SetData(Variant(value));
}

Variant TIntegerField::ParseNumber(const std::string &text) const
{
    int64_t value;
    if (!TryStrToInt64(text, value))
        ValueError(SInvalidIntegerValue, text);
    return Variant(value);
}

void TFloatField::StoreNumber(const Variant &number)
{
    SetData(Variant(number.AsFloat()));
}

TCurrencyField::TCurrencyField() : TFloatField(ftCurrency)
{
    SetCurrency(true);
}

Variant TCurrencyField::ParseNumber(const std::string &text) const
{
    return ParseMoney(text);
}

void TCurrencyField::StoreNumber(const Variant &number)
{
    SetData(Variant(ToCurrency(number)));
}

TBCDField::TBCDField(TFieldType type, int size) : TNumericField(type)
{
    SetSize(size);
}

Variant TBCDField::ParseNumber(const std::string &text) const
{
    return ParseMoney(text);
}

void TBCDField::StoreNumber(const Variant &number)
{
    ::Currency value = ToCurrency(number);
    // Fewer than four decimals: rounded to the column's, halves away from zero.
    if (Size() >= 0 && Size() < 4) {
        int64_t step = 1;
        for (int i = Size(); i < 4; ++i)
            step *= 10;
        const int64_t half = step / 2;
        value.Units = (value.Units >= 0 ? (value.Units + half) : (value.Units - half)) / step * step;
    }
    SetData(Variant(value));
}

void TFMTBCDField::StoreNumber(const Variant &number)
{
    SetData(Variant(number.AsFloat()));
}

// ---------------------------------------------------------------- boolean

void TBooleanField::SetDisplayValues(const std::string &values)
{
    const size_t separator = values.find(';');
    trueText_ = values.substr(0, separator);
    falseText_ = separator == std::string::npos ? std::string() : values.substr(separator + 1);
}

std::string TBooleanField::GetAsString() const
{
    const Variant value = Value();
    if (value.IsNull())
        return {};
    return value.AsBoolean() ? trueText_ : falseText_;
}

bool TBooleanField::GetAsBoolean() const
{
    const Variant value = Value();
    return !value.IsNull() && value.AsBoolean();
}

void TBooleanField::SetAsStringValue(const std::string &value)
{
    if (IsBlank(value))
        Clear();
    else if (StartsWithIgnoringCase(falseText_, value))
        SetAsBooleanValue(false);
    else if (StartsWithIgnoringCase(trueText_, value))
        SetAsBooleanValue(true);
    else
        ValueError(SInvalidBoolValue, value);
}

void TBooleanField::SetAsBooleanValue(bool value)
{
    SetData(Variant(value));
}

// ---------------------------------------------------------------- dates and times

TDateTime TTemporalField::GetAsDateTime() const
{
    const Variant value = Value();
    return value.IsNull() ? 0 : value.AsDateTime();
}

std::string TTemporalField::GetAsString() const
{
    const Variant value = Value();
    return value.IsNull() ? std::string() : Format(value.AsDateTime());
}

void TTemporalField::SetAsStringValue(const std::string &value)
{
    TDateTime parsed;
    if (IsBlank(value))
        Clear();
    else if (Parse(value, parsed))
        SetAsDateTimeValue(parsed);
    else
        ValueError(SInvalidDateTimeValue, value);
}

void TTemporalField::SetAsDateTimeValue(TDateTime value)
{
    SetData(Variant::FromDateTime(Normalize(value)));
}

// ---------------------------------------------------------------- bytes and blobs

std::string TBinaryField::GetAsString() const
{
    return Value().AsString();
}

std::string TBinaryField::GetText(bool displayText) const
{
    std::string text = std::string("(") + FieldTypeName(DataType()) + ")";
    if (!IsNull())
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void TBinaryField::SetAsStringValue(const std::string &value)
{
    SetData(Variant::FromBytes(Size() > 0 ? value.substr(0, size_t(Size())) : value));
}

TBytesField::TBytesField(TFieldType type) : TBinaryField(type)
{
    SetSize(16);
}

void TBlobField::SetAsStringValue(const std::string &value)
{
    if (value.empty())
        Clear();
    else
        SetData(IsMemoType(DataType()) ? Variant(value) : Variant::FromBytes(value));
}

// ---------------------------------------------------------------- classes by type

TFieldClass DefaultFieldClass(TFieldType type)
{
    switch (type) {
    case ftString: return NewFieldOf<TStringField>;
    case ftFixedChar: return [] { return std::unique_ptr<TField>(new TStringField(ftFixedChar)); };
    case ftFixedWideChar: return [] { return std::unique_ptr<TField>(new TStringField(ftFixedWideChar)); };
    case ftWideString: return NewFieldOf<TWideStringField>;
    case ftGuid: return NewFieldOf<TGuidField>;
    case ftSmallint: return NewFieldOf<TSmallintField>;
    case ftInteger: return NewFieldOf<TIntegerField>;
    case ftWord: return NewFieldOf<TWordField>;
    case ftAutoInc: return NewFieldOf<TAutoIncField>;
    case ftLargeint: return NewFieldOf<TLargeintField>;
    case ftFloat: return NewFieldOf<TFloatField>;
    case ftCurrency: return NewFieldOf<TCurrencyField>;
    case ftBCD: return NewFieldOf<TBCDField>;
    case ftFMTBcd: return NewFieldOf<TFMTBCDField>;
    case ftBoolean: return NewFieldOf<TBooleanField>;
    case ftDate: return NewFieldOf<TDateField>;
    case ftTime: return NewFieldOf<TTimeField>;
    case ftDateTime: return NewFieldOf<TDateTimeField>;
    case ftTimeStamp: return NewFieldOf<TSQLTimeStampField>;
    case ftBytes: return NewFieldOf<TBytesField>;
    case ftVarBytes: return NewFieldOf<TVarBytesField>;
    case ftBlob: return NewFieldOf<TBlobField>;
    case ftMemo: return NewFieldOf<TMemoField>;
    case ftWideMemo: return NewFieldOf<TWideMemoField>;
    case ftGraphic: return NewFieldOf<TGraphicField>;
    case ftFmtMemo: return [] { return std::unique_ptr<TField>(new TMemoField(ftFmtMemo)); };
    case ftOraClob: return [] { return std::unique_ptr<TField>(new TMemoField(ftOraClob)); };
    case ftParadoxOle: return [] { return std::unique_ptr<TField>(new TBlobField(ftParadoxOle)); };
    case ftDBaseOle: return [] { return std::unique_ptr<TField>(new TBlobField(ftDBaseOle)); };
    case ftTypedBinary: return [] { return std::unique_ptr<TField>(new TBlobField(ftTypedBinary)); };
    case ftOraBlob: return [] { return std::unique_ptr<TField>(new TBlobField(ftOraBlob)); };
    default: return nullptr;
    }
}
