#pragma once
// The evaluator's messages, exactly as the program shows them.
#include <initializer_list>
#include <string>

inline constexpr const char *SRpEvNotPrepared = "Evaluator not prepared";
inline constexpr const char *SRpEvMissing = "Missing %s";
inline constexpr const char *SRpEvSyntax = "Error in expression : %s";
inline constexpr const char *SRpEvInvalidNot = "Invalid use of NOT";
inline constexpr const char *SRpEvUnknownFunction = "Unknown function : %s";
inline constexpr const char *SRpEvIncompatible = "Operator %s is not compatible with %s expressions";
inline constexpr const char *SRpEvCannot = "Cannot %s %s expressions";
inline constexpr const char *SRpEvDivideByZero = "Cannot divide by 0";
inline constexpr const char *SRpEvFieldType = "Field %s is of unknown type";
inline constexpr const char *SRpEvWrongArguments = "Wrong arguments for %s";
inline constexpr const char *SRpEvMissingArgument = "Missing argument for %s";
inline constexpr const char *SRpEvTooManyArguments = "Too many arguments";
inline constexpr const char *SRpEvConversion = "Conversion error";
inline constexpr const char *SRpEvDivisionByZero = "Division by Zero";
inline constexpr const char *SRpEvSqrt = "Invalid argument to SQRT function";
inline constexpr const char *SRpEvFormat = "Invalid format or value specified";
inline constexpr const char *SRpEvUnknownType = "Unknown type";
inline constexpr const char *SRpEvRecursive = "Recursive calls not allowed";
inline constexpr const char *SRpEvNumber = "Illegal character in numeric contant \"%s\"";
// Integer arithmetic that leaves the 32-bit range; the platform raised its
// integer-overflow exception here, the evaluator gives an error value.
inline constexpr const char *SRpEvOverflow = "Integer overflow";

// The pattern with each "%s" replaced by the next argument.
inline std::string RpFormat(const char *pattern, std::initializer_list<std::string> args)
{
    std::string out;
    auto arg = args.begin();
    for (const char *p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
            out += *arg++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Names (functions, environment entries, fields) compare upper-cased.
inline std::string RpUpperName(std::string name)
{
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return name;
}
