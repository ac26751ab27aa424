#pragma once
// INI files with the platform's semantics: sections and keys match without
// case, the first match wins, values are text with the blanks around key and
// value trimmed (quotes stay part of the value), ";" lines are comments and
// survive rewrites. Every write reaches the file at once, through a temporary
// file renamed over the old one, so a crash never leaves half a file. Files
// this class creates are readable by their owner only (they hold user
// settings), unless they are the folder group's. A file that is there but
// cannot be read reads as missing, and is never written over.
#include <stdexcept>
#include <string>
#include <vector>

// A write that could not reach the file.
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TIniAccess {
    Owner,       // new files 0600; a rewritten file keeps its mode and group
    FolderGroup, // every write leaves the file the folder group's, 0660 (settings a group shares)
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName, TIniAccess access = TIniAccess::Owner);

    const std::string &FileName() const { return fileName_; }

    std::string ReadString(const std::string &section, const std::string &ident, const std::string &def) const;
    // Line breaks in any argument become blanks: one value is one line.
    void WriteString(const std::string &section, const std::string &ident, const std::string &value);
    // Reads decimal or "$"/"0x" hex text; anything else gives def.
    int ReadInteger(const std::string &section, const std::string &ident, int def) const;
    void WriteInteger(const std::string &section, const std::string &ident, int value);
    // "1"/"0" when written; reads any integer text, non-zero is true.
    bool ReadBool(const std::string &section, const std::string &ident, bool def) const;
    void WriteBool(const std::string &section, const std::string &ident, bool value);

    // A section exists when it holds at least one key.
    bool SectionExists(const std::string &section) const;
    bool ValueExists(const std::string &section, const std::string &ident) const;
    // The keys of the section as written in the file, each once.
    void ReadSection(const std::string &section, std::vector<std::string> &idents) const;
    void ReadSections(std::vector<std::string> &sections) const;
    // Removes every section of that name with its keys and comments.
    void EraseSection(const std::string &section);
    void DeleteKey(const std::string &section, const std::string &ident);

private:
    std::string fileName_;
    TIniAccess access_;
};
