#pragma once
// The value of a field, a parameter or a key: null, a whole number, a float,
// money, a boolean, text, raw bytes, a date-time or an array of values (the
// key values of a multi-field Locate, the results of a multi-field Lookup).
#include <compare>
#include <concepts>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DateTime.h"

// Money kept exactly, in ten-thousandths, as the platform's currency type.
struct Currency {
    int64_t Units = 0;

    static constexpr int64_t Scale = 10000;
    static constexpr Currency FromUnits(int64_t units) { return Currency{units}; }
    // Rounded to the nearest ten-thousandth, halves away from zero.
    static Currency FromDouble(double value);
    double ToDouble() const { return double(Units) / Scale; }
    auto operator<=>(const Currency &) const = default;
};

enum class TVarType { Null, Integer, Float, Currency, Boolean, String, Bytes, DateTime, Array };

// A conversion that the value's kind does not allow ("Could not convert
// variant of type (Null) into type (Integer)").
class EVariantTypeCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Variant;
using VariantList = std::vector<Variant>;

class Variant {
public:
    Variant() = default;
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Variant(T value) : type_(TVarType::Integer), int_(static_cast<int64_t>(value))
    {
    }
    Variant(bool value) : type_(TVarType::Boolean), int_(value ? 1 : 0) {}
    Variant(double value) : type_(TVarType::Float), float_(value) {}
    Variant(Currency value) : type_(TVarType::Currency), int_(value.Units) {}
    Variant(const char *text) : type_(TVarType::String), text_(text) {}
    Variant(std::string text) : type_(TVarType::String), text_(std::move(text)) {}

    // TDateTime is a double, so date-times, bytes and arrays are made by name.
    static Variant FromDateTime(TDateTime value);
    static Variant FromBytes(std::string bytes);
    static Variant Array(VariantList items);

    TVarType Type() const { return type_; }
    bool IsNull() const { return type_ == TVarType::Null; }
    bool IsArray() const { return type_ == TVarType::Array; }
    // The elements of an array; one element (the value itself) otherwise.
    VariantList Elements() const;

    // Conversions by the platform's variant rules. A null converts to "" as
    // text and raises EVariantTypeCastError for every other target.
    std::string AsString() const;
    int64_t AsInt64() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    // Same kind and same value; a null equals only a null.
    bool operator==(const Variant &other) const;

    static const char *TypeName(TVarType type);

private:
    [[noreturn]] void CastError(TVarType target) const;

    TVarType type_ = TVarType::Null;
    int64_t int_ = 0;
    double float_ = 0;
    std::string text_;
    std::shared_ptr<const VariantList> array_;
};

// Texts to numbers as the platform reads them, blanks allowed around ('.'
// is the only decimal separator; whole numbers: TryStrToInt64 of Convert.h).
bool TryStrToFloat(const std::string &text, double &value);
bool TryStrToCurr(const std::string &text, Currency &value);
// Shortest text that reads back as the value: 15 significant digits, no
// exponent unless needed ("1E20", "1.5E-7").
std::string FloatToStr(double value);
// Up to four decimals, trailing zeros dropped ("12.5", "-0.0001").
std::string CurrToStr(Currency value);
// Display form of money: "$1,234.50", "-$0.75".
std::string CurrToDisplayStr(Currency value);

// Dates and times in one fixed form, never the machine's locale:
// "MM/DD/YYYY", "HH:NN:SS" and the two joined by a blank (no time part when
// the value has none). Reading also takes "YYYY-MM-DD".
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);
bool TryStrToDate(const std::string &text, TDateTime &value);
bool TryStrToTime(const std::string &text, TDateTime &value);
bool TryStrToDateTime(const std::string &text, TDateTime &value);
