#pragma once
// Parameters of an SQL text: named in the text by a colon and a name
// (":inv"), given values by the program before the text runs.
#include <memory>
#include <string>
#include <vector>

#include "Field.h"
#include "Variant.h"

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    TParam() = default;
    explicit TParam(const std::string &name, TParamType paramType = ptUnknown, TFieldType dataType = ftUnknown)
        : Name(name), DataType(dataType), ParamType(paramType)
    {
    }

    std::string Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;
    // Set once the program gave a value (a master dataset fills only the others).
    bool Bound = false;

    // Setting a value binds the parameter; a parameter without a type takes
    // the value's (a whole number: ftInteger or ftLargeint, a float:
    // ftFloat, money: ftBCD, text: ftString, bytes: ftBlob, a date-time:
    // ftDateTime, a boolean: ftBoolean).
    const Variant &Value() const { return value_; }
    void SetValue(const Variant &value);
    bool IsNull() const { return value_.IsNull(); }
    void Clear();

    // Each setter also sets DataType; a null reads as "", 0, false or the zero date.
    std::string AsString() const { return value_.AsString(); }
    void SetAsString(const std::string &value) { Set(ftString, Variant(value)); }
    std::string AsMemo() const { return value_.AsString(); }
    void SetAsMemo(const std::string &value) { Set(ftMemo, Variant(value)); }
    std::string AsBlob() const { return value_.AsString(); }
    void SetAsBlob(const std::string &bytes) { Set(ftBlob, Variant::FromBytes(bytes)); }
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value) { Set(ftInteger, Variant(value)); }
    void SetAsSmallInt(int16_t value) { Set(ftSmallint, Variant(value)); }
    void SetAsWord(uint16_t value) { Set(ftWord, Variant(value)); }
    int64_t AsLargeInt() const { return value_.IsNull() ? 0 : value_.AsInt64(); }
    void SetAsLargeInt(int64_t value) { Set(ftLargeint, Variant(value)); }
    double AsFloat() const { return value_.IsNull() ? 0 : value_.AsFloat(); }
    void SetAsFloat(double value) { Set(ftFloat, Variant(value)); }
    Currency AsCurrency() const { return value_.IsNull() ? Currency() : value_.AsCurrency(); }
    void SetAsCurrency(Currency value) { Set(ftCurrency, Variant(value)); }
    void SetAsBCD(Currency value) { Set(ftBCD, Variant(value)); }
    bool AsBoolean() const { return !value_.IsNull() && value_.AsBoolean(); }
    void SetAsBoolean(bool value) { Set(ftBoolean, Variant(value)); }
    TDateTime AsDateTime() const { return value_.IsNull() ? 0 : value_.AsDateTime(); }
    void SetAsDateTime(TDateTime value) { Set(ftDateTime, Variant::FromDateTime(value)); }
    void SetAsDate(TDateTime value) { Set(ftDate, Variant::FromDateTime(value)); }
    void SetAsTime(TDateTime value) { Set(ftTime, Variant::FromDateTime(value)); }

    // The field's name, type and current value.
    void AssignField(const TField &field);
    // The field's type with the value given.
    void AssignFieldValue(const TField &field, const Variant &value);

private:
    void Set(TFieldType type, const Variant &value);

    Variant value_;
};

class TParams {
public:
    int Count() const { return int(items_.size()); }
    TParam &operator[](int index) const { return *items_.at(size_t(index)); }
    TParam &CreateParam(TFieldType dataType, const std::string &name, TParamType paramType);
    // Case-insensitive; nullptr when absent.
    TParam *FindParam(const std::string &name) const;
    // Raises "Parameter '%s' not found" when absent.
    TParam &ParamByName(const std::string &name) const;
    void Clear() { items_.clear(); }
    // Copies type, value and binding from the parameters of `source` with the same names.
    void AssignValues(const TParams &source);

    // Finds the parameters of an SQL text. A colon followed by a name is a
    // parameter, except inside a quoted string ('...'), a quoted identifier
    // ("...", `...`, [...]) or a comment; "::" stands for one literal colon.
    // Returns the text with each parameter written as "?" and "::" as ":".
    // With `doCreate` the list is rebuilt: one parameter per distinct name
    // (case-insensitive), in order of first use, so a name used twice takes
    // one value. `occurrences`, when given, receives for each "?" the index
    // of its parameter in this list (-1 for a name the list does not hold).
    std::string ParseSQL(const std::string &sql, bool doCreate, std::vector<int> *occurrences = nullptr);

private:
    std::vector<std::unique_ptr<TParam>> items_;
};
