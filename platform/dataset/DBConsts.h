#pragma once
// The dataset layer's exceptions and its own message texts.
#include <initializer_list>
#include <stdexcept>
#include <string>

// Every failure of the dataset model, and the base of the database layer's errors.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The silent exception: ends an operation without a message (an error
// handler answering daAbort).
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

// "%s" placeholders filled in order.
std::string FormatMessage(const char *pattern, std::initializer_list<std::string> args);
[[noreturn]] void DatabaseError(const std::string &message);
[[noreturn]] void DatabaseErrorFmt(const char *pattern, std::initializer_list<std::string> args);

inline constexpr const char *SFieldNotFound = "Field '%s' not found";
inline constexpr const char *SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char *SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char *SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char *SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char *SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char *SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char *SFieldRequired = "Field '%s' must have a value";
inline constexpr const char *SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char *SNotIndexField = "Field '%s' is not indexed and cannot be modified";
inline constexpr const char *SRecordNotFound = "Record not found";
inline constexpr const char *SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char *SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char *SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char *SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char *SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char *SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char *SInvalidDateTimeValue = "'%s' is not a valid date and time for field '%s'";
inline constexpr const char *SParameterNotFound = "Parameter '%s' not found";
inline constexpr const char *SIndexNotFound = "Index '%s' not found";
inline constexpr const char *SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char *SNotSetKeyMode = "Dataset not in set-key mode";
