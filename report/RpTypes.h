#pragma once
// What every unit of the report engine shares: its exception and the
// engine's native measure.
#include <stdexcept>
#include <string>

// The report engine's own failures ("RpPrinter not ready", a damaged page
// file). The expression evaluator never raises it for bad input: faults in
// an expression become error values instead.
class ERpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A layout that no page can hold (a page header that leaves no room for a
// detail): the run stops and Print and Preview tell the operator.
class ERpLayoutError : public ERpError {
public:
    using ERpError::ERpError;
};

// Report measures are whole tenths of a millimetre.
constexpr double RpNativePerInch = 254.0;
constexpr double RpNativePerMM = 10.0;
// A point is 1/72 inch.
constexpr double RpNativePerPoint = RpNativePerInch / 72.0;

// The platform's stream exceptions: a damaged page record or page file, a
// file that cannot be opened or created, a write that fails.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
