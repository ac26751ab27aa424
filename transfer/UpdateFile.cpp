#include "UpdateFile.h"

#include "Convert.h"
#include "VisibleText.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

constexpr size_t FieldCount = 9;
constexpr const char *ChecksumPrefix = "SHA256:";
constexpr const char *SizePrefix = "SIZE:";
constexpr const char *SignaturePrefix = "ED25519:";

// A list line quoted in a message, cut short so a long line cannot flood the
// box, its control characters written out.
std::string Quoted(const std::string &line)
{
    constexpr size_t Shown = 80;
    return "\"" + VisibleText(line.size() > Shown ? line.substr(0, Shown) + "..." : line) + "\"";
}

int32_t NumberField(const std::string &piece, const std::string &line)
{
    if (piece.empty())
        return 0;
    int32_t value;
    if (!TryStrToInt(piece, value))
        throw EConvertError("'" + VisibleText(piece.substr(0, 20)) + "' is not a valid integer value in the update list line "
                            + Quoted(line));
    return value;
}

// Lines end with CR LF, LF or CR; a break at the very end opens no further line.
StringList SplitLines(const std::string &text)
{
    StringList lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// prefix and exactly digits hex digits, given back in lower case; else empty.
std::string HexField(const std::string &field, const std::string &prefix, size_t digits)
{
    if (field.size() != prefix.size() + digits || field.compare(0, prefix.size(), prefix) != 0)
        return "";
    std::string hex = field.substr(prefix.size());
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return "";
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
    return hex;
}

} // namespace

void SplitString(std::string Text, const std::string &Delimiter, StringList &List, bool KeepEmpty)
{
    List.clear();
    // One pass from the front: a line of the update list comes from the
    // server and may hold a million delimiters.
    size_t start = 0;
    if (!Delimiter.empty()) {
        for (size_t at = Text.find(Delimiter); at != std::string::npos; at = Text.find(Delimiter, start)) {
            if (at > start || KeepEmpty)
                List.push_back(Text.substr(start, at - start));
            start = at + Delimiter.size();
        }
    }
    if (start < Text.size())
        List.push_back(Text.substr(start));
}

TUpdateRecord::TUpdateRecord(const std::string &Line) : Line(Line)
{
    StringList pieces;
    SplitString(Line, ";", pieces, true);
    if (pieces.size() < FieldCount)
        throw EUpdateError("The update list line " + Quoted(Line) + " has fewer than nine fields.");
    Kind = pieces[0];
    Name = pieces[1];
    Field3 = pieces[2];
    Major = NumberField(pieces[3], Line);
    Minor = NumberField(pieces[4], Line);
    Release = NumberField(pieces[5], Line);
    Build = NumberField(pieces[6], Line);
    Field8 = NumberField(pieces[7], Line);
    Field9 = pieces[8];
    if (pieces.size() > FieldCount)
        SizeField = pieces[9];
    if (pieces.size() > FieldCount + 1)
        Signature = pieces[10];
}

TUpdateFile::TUpdateFile(const std::string &FileName, const std::string &Text)
{
    std::string text = Text;
    if (text.empty()) {
        std::ifstream in(FileName, std::ios::binary);
        if (!in)
            throw EUpdateError("Cannot open file \"" + FileName + "\".");
        text.resize(static_cast<size_t>(UpdateListMaxSize) + 1);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad())
            throw EUpdateError("Cannot read file \"" + FileName + "\".");
        text.resize(static_cast<size_t>(in.gcount()));
        if (static_cast<int64_t>(text.size()) > UpdateListMaxSize)
            throw EUpdateError("The update list \"" + FileName + "\" is larger than "
                               + std::to_string(UpdateListMaxSize) + " bytes.");
    }
    for (const std::string &line : SplitLines(text))
        Add(TUpdateRecord(line));
}

const TUpdateRecord &TUpdateFile::Items(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        throw EUpdateError("Getkey index out of range");
    return records_[static_cast<size_t>(Index)];
}

const TUpdateRecord *FirstFileRecord(const TUpdateFile &List, const std::string &FileName)
{
    for (int32_t i = 0; i < List.Count(); ++i) {
        const TUpdateRecord &record = List.Items(i);
        if (record.Kind == "FILE" && !record.Name.empty() && record.Name == FileName)
            return &record;
    }
    return nullptr;
}

bool IsNewer(const TUpdateRecord &Record, int32_t Major, int32_t Minor, int32_t Release)
{
    if (Record.Major != Major)
        return Record.Major > Major;
    if (Record.Minor != Minor)
        return Record.Minor > Minor;
    return Record.Release > Release;
}

std::string RecordSha256(const TUpdateRecord &Record)
{
    return HexField(Record.Field9, ChecksumPrefix, 64);
}

int64_t RecordSize(const TUpdateRecord &Record)
{
    // Up to 18 digits, so the number always fits.
    const std::string &field = Record.SizeField;
    const size_t prefix = std::char_traits<char>::length(SizePrefix);
    if (field.size() <= prefix || field.size() > prefix + 18 || field.compare(0, prefix, SizePrefix) != 0
        || !std::all_of(field.begin() + static_cast<std::ptrdiff_t>(prefix), field.end(),
                        [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    return std::stoll(field.substr(prefix));
}

std::string RecordSignature(const TUpdateRecord &Record)
{
    return HexField(Record.Signature, SignaturePrefix, 128);
}
