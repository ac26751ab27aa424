#pragma once
// The current user's registry, kept as the INI file registry.ini in the
// program's configuration folder: one section per key path (for example
// "Software\Corvasta Computer Solutions\PellworthEMC"), values as the texts
// the program writes. Key paths match without case, as registry keys do.
#include <string>

#include "IniFile.h"

// $XDG_CONFIG_HOME/CorVastaEMC (default ~/.config/CorVastaEMC), no trailing separator.
std::string ProgramConfigFolder();
// ProgramConfigFolder() + "/registry.ini".
std::string RegistryFileName();

class TRegIniFile {
public:
    // The user's registry store.
    TRegIniFile();
    // Another store file (tests, tools).
    explicit TRegIniFile(std::string fileName);

    std::string ReadString(const std::string &key, const std::string &ident, const std::string &def) const;
    // Creates the key, the file and its folder as needed.
    void WriteString(const std::string &key, const std::string &ident, const std::string &value);
    // Written as "1"/"0"; any integer text reads, non-zero is true.
    bool ReadBool(const std::string &key, const std::string &ident, bool def) const;
    void WriteBool(const std::string &key, const std::string &ident, bool value);
    bool ValueExists(const std::string &key, const std::string &ident) const;
    // Nothing happens when the key or the value is missing.
    void DeleteValue(const std::string &key, const std::string &ident);

private:
    void MakeFolder() const;

    TIniFile ini_;
};
