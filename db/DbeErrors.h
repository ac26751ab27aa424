#pragma once
// How the database layer turns engine results and its own checks into
// exceptions, and the layer's version text.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "DBConsts.h"

// The facts of the dataset an error concerns (empty when none).
struct DbeErrorContext {
    std::string Name, OwnerName, DatabaseName, Folder, TableName;
};

// Failures of datasets, statements and tables: the engine's code and text.
class EDBEDatabaseError : public EDatabaseError {
public:
    // code 5121 marks the layer's own checks.
    EDBEDatabaseError(const DbeErrorContext *dataset, const std::string &message, uint32_t code);

    uint32_t ErrorCode = 0;
    int32_t NativeError = 0;
    std::string ComponentName, OwnerName, DatabaseName, Folder, TableName;
    std::string ColumnName; // for codes 5147 to 5149

private:
    static std::string Compose(const DbeErrorContext *dataset, const std::string &message);
};

// Engine failures of TDbeConnection: the engine's last error text.
class DbeError : public std::runtime_error {
public:
    DbeError();
    uint32_t Code = 0;
};

// TDbeConnection's own checks.
class DbeConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr uint32_t DbeLayerErrorCode = 5121;

// Raises the engine's last error for a non-zero result, unless this thread is
// already building one (then further failures are let pass).
void DbeCheck(uint32_t result, const DbeErrorContext *dataset = nullptr);
[[noreturn]] void RaiseLastDbeError(const DbeErrorContext *dataset = nullptr);
// The layer's own check failing: code 5121 and the text.
[[noreturn]] void RaiseDbeLayerError(const std::string &message, const DbeErrorContext *dataset = nullptr);

// Marks this thread as building an engine error for as long as it lives; an
// exception on the way out cannot leave the mark set.
class DbeErrorGuard {
public:
    DbeErrorGuard();
    ~DbeErrorGuard();
    DbeErrorGuard(const DbeErrorGuard &) = delete;
    DbeErrorGuard &operator=(const DbeErrorGuard &) = delete;
    static bool Active();

private:
    bool previous_;
};

// "8.10 (DBE 8.01a)": the layer's version and the engine's.
std::string FormatDbeVersion(uint32_t major, uint32_t minor, char letter);
std::string DbeLayerVersion();
