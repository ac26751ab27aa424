#include "IniFile.h"

#include "Convert.h"
#include "FileWrite.h"
#include "Share.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t npos = std::string::npos;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool SameText(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A value must stay on its line, or it could add keys and sections of its own.
std::string OneLine(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;
    std::string value;
};

Line Parse(const std::string &raw)
{
    const std::string s = Trim(raw);
    Line line;
    if (s.empty() || s[0] == ';')
        return line;
    if (s[0] == '[') {
        const size_t close = s.rfind(']');
        if (close != npos) {
            line.kind = Line::Section;
            line.name = Trim(s.substr(1, close - 1));
            return line;
        }
    }
    const size_t eq = s.find('=');
    if (eq == npos || eq == 0)
        return line;
    line.kind = Line::Key;
    line.name = Trim(s.substr(0, eq));
    line.value = Trim(s.substr(eq + 1));
    return line;
}

// The file as lines, kept verbatim so that rewriting changes only what was written.
class IniText {
public:
    explicit IniText(const std::string &fileName)
    {
        std::istringstream in(ReadWhole(fileName));
        std::string raw;
        bool first = true;
        while (std::getline(in, raw)) {
            if (!raw.empty() && raw.back() == '\r') {
                raw.pop_back();
                if (first)
                    eol_ = "\r\n";
            }
            // A byte-order mark is not part of the first section's name.
            Line parsed = Parse(first && raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : raw);
            first = false;
            raw_.push_back(raw);
            lines_.push_back(std::move(parsed));
        }
    }

    size_t FindSection(const std::string &section, size_t from = 0) const
    {
        const std::string name = Trim(section);
        for (size_t i = from; i < lines_.size(); ++i)
            if (lines_[i].kind == Line::Section && SameText(lines_[i].name, name))
                return i;
        return npos;
    }

    // One past the last line of the section that starts at header.
    size_t SectionEnd(size_t header) const
    {
        size_t i = header + 1;
        while (i < lines_.size() && lines_[i].kind != Line::Section)
            ++i;
        return i;
    }

    size_t FindKey(size_t header, const std::string &ident, size_t from = 0) const
    {
        const std::string name = Trim(ident);
        for (size_t i = std::max(header + 1, from), end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind == Line::Key && SameText(lines_[i].name, name))
                return i;
        return npos;
    }

    const Line *Find(const std::string &section, const std::string &ident) const
    {
        const size_t header = FindSection(section);
        if (header == npos)
            return nullptr;
        const size_t key = FindKey(header, ident);
        return key == npos ? nullptr : &lines_[key];
    }

    const Line &At(size_t i) const { return lines_[i]; }
    size_t Count() const { return lines_.size(); }

    void Set(size_t i, const std::string &raw)
    {
        raw_[i] = raw;
        lines_[i] = Parse(raw);
    }

    void Insert(size_t i, const std::string &raw)
    {
        raw_.insert(raw_.begin() + static_cast<std::ptrdiff_t>(i), raw);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), Parse(raw));
    }

    void Erase(size_t from, size_t to)
    {
        raw_.erase(raw_.begin() + static_cast<std::ptrdiff_t>(from), raw_.begin() + static_cast<std::ptrdiff_t>(to));
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.begin() + static_cast<std::ptrdiff_t>(to));
    }

    void Save(const std::string &fileName, TIniAccess access) const
    {
        // A file that is there but could not be read would be replaced by
        // the one key written, and everything else it held lost.
        if (readError_ != 0)
            throw EIniFileException("Unable to write to " + fileName + ": it cannot be read (" +
                                    std::strerror(readError_) + ")");
        std::string text;
        for (const std::string &raw : raw_)
            text += raw + eol_;
        WriteAtomically(fileName, text, access);
    }

private:
    // The file's bytes; empty for a missing file, readError_ set for one that
    // is there but cannot be read.
    std::string ReadWhole(const std::string &fileName)
    {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                readError_ = errno;
            return {};
        }
        std::string bytes;
        char buf[8192];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                readError_ = errno;
                break;
            }
            bytes.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        return bytes;
    }

    static void WriteAtomically(const std::string &fileName, const std::string &text, TIniAccess access)
    {
        const auto fail = [&](const std::string &tmp) {
            const int err = errno;
            if (!tmp.empty())
                unlink(tmp.c_str());
            throw EIniFileException("Unable to write to " + fileName + ": " + std::strerror(err));
        };
        std::string tmp = fileName + ".XXXXXX";
        const int fd = mkstemp(tmp.data()); // created with mode 0600
        if (fd < 0)
            fail("");
        struct stat st;
        if (access == TIniAccess::FolderGroup) {
            const size_t slash = fileName.find_last_of('/');
            ShareWithFolderGroup(fd, slash == npos ? std::string(".") : fileName.substr(0, slash + 1));
        } else if (stat(fileName.c_str(), &st) == 0) {
            // A file that exists keeps the permissions and the group its owner gave it.
            fchmod(fd, st.st_mode & 07777);
            if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // Not a member of that group: the file stays the writer's.
            }
        }
        if (!WriteAll(fd, text.data(), text.size())) {
            close(fd);
            fail(tmp);
        }
        if (fsync(fd) != 0) {
            close(fd);
            fail(tmp);
        }
        if (close(fd) != 0 || rename(tmp.c_str(), fileName.c_str()) != 0)
            fail(tmp);
    }

    std::vector<std::string> raw_;
    std::vector<Line> lines_;
    std::string eol_ = "\n";
    int readError_ = 0;
};

} // namespace

TIniFile::TIniFile(std::string fileName, TIniAccess access) : fileName_(std::move(fileName)), access_(access) {}

std::string TIniFile::ReadString(const std::string &section, const std::string &ident, const std::string &def) const
{
    const IniText text(fileName_);
    const Line *line = text.Find(section, ident);
    return line ? line->value : def;
}

void TIniFile::WriteString(const std::string &section, const std::string &ident, const std::string &value)
{
    IniText text(fileName_);
    const std::string sec = Trim(OneLine(section));
    const std::string key = Trim(OneLine(ident));
    const std::string val = Trim(OneLine(value));
    if (key.empty())
        throw EIniFileException("Unable to write to " + fileName_ + ": empty key name");
    size_t header = text.FindSection(sec);
    if (header == npos) {
        header = text.Count();
        text.Insert(header, "[" + sec + "]");
    }
    const size_t found = text.FindKey(header, key);
    if (found != npos) {
        text.Set(found, text.At(found).name + "=" + val);
    } else {
        // Right after the section's last key, so trailing comments and blank
        // lines stay with whatever follows them.
        size_t at = header + 1;
        for (size_t i = header + 1, end = text.SectionEnd(header); i < end; ++i)
            if (text.At(i).kind == Line::Key)
                at = i + 1;
        text.Insert(at, key + "=" + val);
    }
    text.Save(fileName_, access_);
}

int TIniFile::ReadInteger(const std::string &section, const std::string &ident, int def) const
{
    return StrToIntDef(ReadString(section, ident, ""), def);
}

void TIniFile::WriteInteger(const std::string &section, const std::string &ident, int value)
{
    WriteString(section, ident, std::to_string(value));
}

bool TIniFile::ReadBool(const std::string &section, const std::string &ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string &section, const std::string &ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string &section) const
{
    std::vector<std::string> idents;
    ReadSection(section, idents);
    return !idents.empty();
}

bool TIniFile::ValueExists(const std::string &section, const std::string &ident) const
{
    return IniText(fileName_).Find(section, ident) != nullptr;
}

void TIniFile::ReadSection(const std::string &section, std::vector<std::string> &idents) const
{
    idents.clear();
    const IniText text(fileName_);
    const size_t header = text.FindSection(section);
    if (header == npos)
        return;
    for (size_t i = header + 1, end = text.SectionEnd(header); i < end; ++i)
        if (text.At(i).kind == Line::Key && text.FindKey(header, text.At(i).name) == i)
            idents.push_back(text.At(i).name);
}

void TIniFile::ReadSections(std::vector<std::string> &sections) const
{
    sections.clear();
    const IniText text(fileName_);
    for (size_t i = 0; i < text.Count(); ++i)
        if (text.At(i).kind == Line::Section && text.FindSection(text.At(i).name) == i)
            sections.push_back(text.At(i).name);
}

void TIniFile::EraseSection(const std::string &section)
{
    IniText text(fileName_);
    bool changed = false;
    for (size_t header = text.FindSection(section); header != npos; header = text.FindSection(section, header)) {
        text.Erase(header, text.SectionEnd(header));
        changed = true;
    }
    if (changed)
        text.Save(fileName_, access_);
}

void TIniFile::DeleteKey(const std::string &section, const std::string &ident)
{
    IniText text(fileName_);
    const size_t header = text.FindSection(section);
    if (header == npos)
        return;
    // Later duplicates would surface once the first is gone; they go too.
    bool changed = false;
    for (size_t key = text.FindKey(header, ident); key != npos; key = text.FindKey(header, ident, key)) {
        text.Erase(key, key + 1);
        changed = true;
    }
    if (changed)
        text.Save(fileName_, access_);
}
