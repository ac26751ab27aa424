#pragma once
// Fields: one object per column of a dataset (data fields), or per value the
// dataset works out itself (calculated and lookup fields). A field reads and
// writes the dataset's current record and converts between its own type and
// the text, number, money, boolean and date forms callers ask for.
#include <memory>
#include <string>

#include "Variant.h"

class TDataSet;

// The platform's field types, in the platform's order (later types are told
// apart from earlier ones by their position).
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
    ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
    ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval
};
const char *FieldTypeName(TFieldType type);
// Memo, blob and the other types kept outside the record.
bool IsBlobFieldType(TFieldType type);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

class TField {
public:
    virtual ~TField();
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TDataSet *DataSet() const { return dataSet_; }
    const std::string &FieldName() const { return fieldName_; }
    void SetFieldName(const std::string &name);
    // The caption for messages and grids: DisplayLabel, else FieldName.
    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const std::string &label) { displayLabel_ = label; }
    std::string DisplayName() const { return DisplayLabel(); }
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkInternalCalc; }
    bool Lookup() const { return fieldKind_ == fkLookup; }
    // 1-based column of a bound data field; -1 for calculated and lookup fields.
    int FieldNo() const { return fieldNo_; }
    // Position in the dataset's field list.
    int Index() const;
    int Size() const { return size_; }
    virtual void SetSize(int size);
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    // A value for new records, applied by datasets that support it.
    const std::string &DefaultExpression() const { return defaultExpression_; }
    void SetDefaultExpression(const std::string &expression) { defaultExpression_ = expression; }
    bool IsIndexField() const;
    bool CanModify() const;

    // Lookup fields: KeyFields of this dataset are looked up as
    // LookupKeyFields in LookupDataSet, giving LookupResultField.
    TDataSet *LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet *dataSet) { lookupDataSet_ = dataSet; }
    const std::string &KeyFields() const { return keyFields_; }
    void SetKeyFields(const std::string &names) { keyFields_ = names; }
    const std::string &LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const std::string &names) { lookupKeyFields_ = names; }
    const std::string &LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const std::string &name) { lookupResultField_ = name; }

    // Values of the dataset's active record. A null reads as "", 0, false
    // or the zero date; writing "" to a non-text field stores null.
    bool IsNull() const;
    void Clear();
    Variant Value() const;
    void SetValue(const Variant &value);
    std::string AsString() const { return GetAsString(); }
    void SetAsString(const std::string &value) { SetAsStringValue(value); }
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value) { SetAsLargeIntValue(value); }
    int64_t AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatValue(value); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(Currency value) { SetAsCurrencyValue(value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
    std::string AsBytes() const { return GetAsBytes(); }
    void SetAsBytes(const std::string &value) { SetAsBytesValue(value); }
    // The text shown to the operator, and the text for editing.
    std::string DisplayText() const { return GetText(true); }
    std::string Text() const { return GetText(false); }
    void SetText(const std::string &text) { SetAsStringValue(text); }

protected:
    explicit TField(TFieldType dataType) : dataType_(dataType) {}

    // The stored value; false when it is null.
    bool GetData(Variant &value) const;
    void SetData(const Variant &value);
    [[noreturn]] void AccessError(const char *typeName) const;
    [[noreturn]] void ValueError(const char *pattern, const std::string &text) const;

    virtual std::string GetAsString() const;
    virtual int64_t GetAsLargeInt() const { AccessError("Integer"); }
    virtual double GetAsFloat() const { AccessError("Float"); }
    virtual Currency GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
    virtual bool GetAsBoolean() const { AccessError("Boolean"); }
    virtual TDateTime GetAsDateTime() const { AccessError("DateTime"); }
    virtual std::string GetAsBytes() const { AccessError("Bytes"); }
    virtual std::string GetText(bool displayText) const { return GetAsString(); }
    virtual void SetAsStringValue(const std::string &) { AccessError("String"); }
    virtual void SetAsLargeIntValue(int64_t) { AccessError("Integer"); }
    virtual void SetAsFloatValue(double) { AccessError("Float"); }
    virtual void SetAsCurrencyValue(Currency value) { SetAsFloatValue(value.ToDouble()); }
    virtual void SetAsBooleanValue(bool) { AccessError("Boolean"); }
    virtual void SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
    virtual void SetAsBytesValue(const std::string &) { AccessError("Bytes"); }

private:
    friend class TDataSet;

    TDataSet *dataSet_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int fieldNo_ = 0;
    int calcSlot_ = -1;     // slot in the record's calculated area
    int size_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    bool createdByDataSet_ = false;
    std::string defaultExpression_;
    TDataSet *lookupDataSet_ = nullptr;
    std::string keyFields_, lookupKeyFields_, lookupResultField_;
};

// Text of at most Size bytes (cut at a character boundary).
class TStringField : public TField {
public:
    explicit TStringField(TFieldType type = ftString);

protected:
    std::string GetAsString() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
    bool GetAsBoolean() const override;
    TDateTime GetAsDateTime() const override;
    void SetAsStringValue(const std::string &value) override;
    void SetAsLargeIntValue(int64_t value) override;
    void SetAsFloatValue(double value) override;
    void SetAsCurrencyValue(Currency value) override;
    void SetAsBooleanValue(bool value) override;
    void SetAsDateTimeValue(TDateTime value) override;

private:
    template <class T>
    T ParseText(bool (*tryParse)(const std::string &, T &), const char *errorPattern) const;
};

class TWideStringField : public TStringField {
public:
    TWideStringField() : TStringField(ftWideString) {}
};

class TGuidField : public TStringField {
public:
    TGuidField();
};

// Numbers. Currency set shows the value as money in DisplayText.
class TNumericField : public TField {
public:
    bool Currency() const { return currency_; }
    void SetCurrency(bool currency) { currency_ = currency; }

protected:
    using TField::TField;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    ::Currency GetAsCurrency() const override;
    std::string GetText(bool displayText) const override;
    void SetAsStringValue(const std::string &value) override;
    void SetAsLargeIntValue(int64_t value) override;
    void SetAsFloatValue(double value) override;
    void SetAsCurrencyValue(::Currency value) override;
    // Checks and stores a number of any numeric kind in the field's own kind.
    virtual void StoreNumber(const Variant &number) = 0;
    // A text read as the field's kind of number; raises on a bad text.
    // A double unless the field keeps money.
    virtual Variant ParseNumber(const std::string &text) const;
    // Money read exactly from a plain decimal text, a double otherwise.
    Variant ParseMoney(const std::string &text) const;
    // Money from a number of any kind; raises when it cannot be held.
    ::Currency ToCurrency(const Variant &number) const;
    [[noreturn]] void RangeError(const std::string &value, const std::string &min, const std::string &max) const;

private:
    bool currency_ = false;
};

class TIntegerField : public TNumericField {
public:
    TIntegerField() : TIntegerField(ftInteger, INT32_MIN, INT32_MAX) {}

protected:
    TIntegerField(TFieldType type, int64_t minValue, int64_t maxValue);
    void StoreNumber(const Variant &number) override;
    Variant ParseNumber(const std::string &text) const override;

private:
    int64_t minValue_, maxValue_;
};

class TSmallintField : public TIntegerField {
public:
    TSmallintField() : TIntegerField(ftSmallint, -32768, 32767) {}
};

class TWordField : public TIntegerField {
public:
    TWordField() : TIntegerField(ftWord, 0, 65535) {}
};

class TAutoIncField : public TIntegerField {
public:
    TAutoIncField() : TIntegerField(ftAutoInc, INT32_MIN, INT32_MAX) {}
};

class TLargeintField : public TIntegerField {
public:
    TLargeintField() : TIntegerField(ftLargeint, INT64_MIN, INT64_MAX) {}
};

// A double; 15 significant digits as text.
class TFloatField : public TNumericField {
public:
    TFloatField() : TNumericField(ftFloat) {}

protected:
    using TNumericField::TNumericField;
    void StoreNumber(const Variant &number) override;
};

// Money, kept exactly in ten-thousandths.
class TCurrencyField : public TFloatField {
public:
    TCurrencyField();

protected:
    void StoreNumber(const Variant &number) override;
    Variant ParseNumber(const std::string &text) const override;
};

// A packed decimal of up to four decimals (Size), kept exactly as money.
class TBCDField : public TNumericField {
public:
    TBCDField() : TBCDField(ftBCD, 4) {}
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }

protected:
    TBCDField(TFieldType type, int size);
    void StoreNumber(const Variant &number) override;
    Variant ParseNumber(const std::string &text) const override;

private:
    int precision_ = 0;
};

// A wide decimal (more digits or decimals than money holds); kept as a double.
class TFMTBCDField : public TBCDField {
public:
    TFMTBCDField() : TBCDField(ftFMTBcd, 8) {}

protected:
    void StoreNumber(const Variant &number) override;
    // More decimals than money holds: read as a double.
    Variant ParseNumber(const std::string &text) const override { return TNumericField::ParseNumber(text); }
};

// DisplayValues "True;False": the texts written and read for true and false.
class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean) {}
    std::string DisplayValues() const { return trueText_ + ";" + falseText_; }
    void SetDisplayValues(const std::string &values);

protected:
    std::string GetAsString() const override;
    bool GetAsBoolean() const override;
    void SetAsStringValue(const std::string &value) override;
    void SetAsBooleanValue(bool value) override;

private:
    std::string trueText_ = "True", falseText_ = "False";
};

// Shared by the date-time kinds and the time stamp.
class TTemporalField : public TField {
protected:
    using TField::TField;
    TDateTime GetAsDateTime() const override;
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string &value) override;
    void SetAsDateTimeValue(TDateTime value) override;
    virtual std::string Format(TDateTime value) const { return DateTimeToStr(value); }
    virtual bool Parse(const std::string &text, TDateTime &value) const { return TryStrToDateTime(text, value); }
    // Drops the part of the value the kind does not keep.
    virtual TDateTime Normalize(TDateTime value) const { return value; }
};

class TDateTimeField : public TTemporalField {
public:
    TDateTimeField() : TTemporalField(ftDateTime) {}

protected:
    using TTemporalField::TTemporalField;
    double GetAsFloat() const override { return GetAsDateTime(); }
    void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
};

class TDateField : public TDateTimeField {
public:
    TDateField() : TDateTimeField(ftDate) {}

protected:
    std::string Format(TDateTime value) const override { return DateToStr(value); }
    bool Parse(const std::string &text, TDateTime &value) const override { return TryStrToDate(text, value); }
    TDateTime Normalize(TDateTime value) const override { return DateOf(value); }
};

class TTimeField : public TDateTimeField {
public:
    TTimeField() : TDateTimeField(ftTime) {}

protected:
    std::string Format(TDateTime value) const override { return TimeToStr(value); }
    bool Parse(const std::string &text, TDateTime &value) const override { return TryStrToTime(text, value); }
    TDateTime Normalize(TDateTime value) const override { return TimeOf(value); }
};

class TSQLTimeStampField : public TTemporalField {
public:
    TSQLTimeStampField() : TTemporalField(ftTimeStamp) {}
};

// Raw bytes; DisplayText names the kind ("(Bytes)", "(BLOB)").
class TBinaryField : public TField {
protected:
    using TField::TField;
    std::string GetAsString() const override;
    std::string GetAsBytes() const override { return GetAsString(); }
    std::string GetText(bool displayText) const override;
    void SetAsStringValue(const std::string &value) override;
    void SetAsBytesValue(const std::string &value) override { SetAsStringValue(value); }
};

class TBytesField : public TBinaryField {
public:
    TBytesField() : TBytesField(ftBytes) {}

protected:
    explicit TBytesField(TFieldType type);
};

class TVarBytesField : public TBytesField {
public:
    TVarBytesField() : TBytesField(ftVarBytes) {}
};

// Blobs and memos: an empty value is null.
class TBlobField : public TBinaryField {
public:
    explicit TBlobField(TFieldType blobType = ftBlob) : TBinaryField(blobType) {}
    TFieldType BlobType() const { return DataType(); }

protected:
    void SetAsStringValue(const std::string &value) override;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TFieldType memoType = ftMemo) : TBlobField(memoType) {}
};

class TWideMemoField : public TMemoField {
public:
    TWideMemoField() : TMemoField(ftWideMemo) {}
};

class TGraphicField : public TBlobField {
public:
    TGraphicField() : TBlobField(ftGraphic) {}
};

// A field class as datasets choose them: makes one field object.
using TFieldClass = std::unique_ptr<TField> (*)();
template <class T>
std::unique_ptr<TField> NewFieldOf()
{
    return std::make_unique<T>();
}
// The platform's class for a field type; nullptr for types without one.
TFieldClass DefaultFieldClass(TFieldType type);
