#include "Registry.h"

#include "OS.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// "\Software\\X\" and "Software\X" are the same key.
std::string NormalKey(const std::string &key)
{
    std::string out;
    for (char c : key) {
        if (c == '\\' || c == '/') {
            if (!out.empty() && out.back() != '\\')
                out += '\\';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

} // namespace

std::string ProgramConfigFolder()
{
    return UserConfigFolder() + "/CorVastaEMC";
}

std::string RegistryFileName()
{
    return ProgramConfigFolder() + "/registry.ini";
}

TRegIniFile::TRegIniFile() : ini_(RegistryFileName()) {}

TRegIniFile::TRegIniFile(std::string fileName) : ini_(std::move(fileName)) {}

std::string TRegIniFile::ReadString(const std::string &key, const std::string &ident, const std::string &def) const
{
    return ini_.ReadString(NormalKey(key), ident, def);
}

void TRegIniFile::WriteString(const std::string &key, const std::string &ident, const std::string &value)
{
    MakeFolder();
    ini_.WriteString(NormalKey(key), ident, value);
}

bool TRegIniFile::ReadBool(const std::string &key, const std::string &ident, bool def) const
{
    return ini_.ReadBool(NormalKey(key), ident, def);
}

void TRegIniFile::WriteBool(const std::string &key, const std::string &ident, bool value)
{
    MakeFolder();
    ini_.WriteBool(NormalKey(key), ident, value);
}

bool TRegIniFile::ValueExists(const std::string &key, const std::string &ident) const
{
    return ini_.ValueExists(NormalKey(key), ident);
}

void TRegIniFile::DeleteValue(const std::string &key, const std::string &ident)
{
    ini_.DeleteKey(NormalKey(key), ident);
}

void TRegIniFile::MakeFolder() const
{
    // The store's own folder is private to the user; the folders above it are not ours.
    const std::filesystem::path folder = std::filesystem::path(ini_.FileName()).parent_path();
    if (folder.empty() || std::filesystem::is_directory(folder))
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    mkdir(folder.c_str(), 0700);
}
