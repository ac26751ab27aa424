#include "DbeErrors.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "dbe.h"

namespace {

thread_local bool buildingError = false;

std::string upper(std::string s)
{
    for (auto &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lastErrorText(uint32_t &code)
{
    char buf[DBE_MAX_ERROR_LEN + 1] = {};
    uint16_t len = sizeof buf;
    if (DbeGetLastError(&code, buf, &len) != 0)
        return {}; // the engine shows no box here: the message stays empty
    return std::string(buf, len);
}

} // namespace

DbeErrorGuard::DbeErrorGuard() : previous_(buildingError) { buildingError = true; }
DbeErrorGuard::~DbeErrorGuard() { buildingError = previous_; }
bool DbeErrorGuard::Active() { return buildingError; }

std::string EDBEDatabaseError::Compose(const DbeErrorContext *dataset, const std::string &message)
{
    return dataset && !dataset->Name.empty() ? dataset->Name + ": " + message : message;
}

EDBEDatabaseError::EDBEDatabaseError(const DbeErrorContext *dataset, const std::string &message, uint32_t code)
    : EDatabaseError(Compose(dataset, message)), ErrorCode(code)
{
    if (DbeErrorGuard::Active())
        return; // an error raised while another is being built carries its text only
    DbeErrorGuard guard; // engine calls made while filling this in raise nothing
    if (dataset) {
        ComponentName = dataset->Name;
        OwnerName = dataset->OwnerName;
        DatabaseName = dataset->DatabaseName;
        Folder = dataset->Folder;
        TableName = dataset->TableName;
        if (code >= 5147 && code <= 5149) {
            size_t p = message.find("column \"");
            if (p != std::string::npos) {
                p += 8;
                size_t e = message.find('"', p);
                ColumnName = message.substr(p, std::min<size_t>(e == std::string::npos ? std::string::npos : e - p, 900));
            }
        }
    }
    std::string u = upper(message);
    size_t n = u.find("NATIVEERROR = ");
    if (u.find("ERROR 7200:") != std::string::npos && n != std::string::npos) {
        std::string num = u.substr(n + 14, u.find(';', n) == std::string::npos ? std::string::npos : u.find(';', n) - n - 14);
        NativeError = static_cast<int32_t>(std::strtol(num.c_str(), nullptr, 10));
    }
}

DbeError::DbeError() : std::runtime_error([this] { return lastErrorText(Code); }()) {}

void DbeCheck(uint32_t result, const DbeErrorContext *dataset)
{
    if (result != 0 && !DbeErrorGuard::Active())
        RaiseLastDbeError(dataset);
}

void RaiseLastDbeError(const DbeErrorContext *dataset)
{
    uint32_t code = 0;
    std::string text = lastErrorText(code);
    throw EDBEDatabaseError(dataset, text, code);
}

void RaiseDbeLayerError(const std::string &message, const DbeErrorContext *dataset)
{
    throw EDBEDatabaseError(dataset, message, DbeLayerErrorCode);
}

std::string FormatDbeVersion(uint32_t major, uint32_t minor, char letter)
{
    std::string v = "8.10 (DBE " + std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
    if (letter != ' ' && letter != '\0')
        v += letter;
    return v + ")";
}

std::string DbeLayerVersion()
{
    uint32_t major = 0, minor = 0;
    char letter = ' ';
    char desc[128];
    uint16_t len = sizeof desc;
    DbeGetVersion(&major, &minor, &letter, desc, &len);
    return FormatDbeVersion(major, minor, letter);
}
