// Text exchange of the in-memory dataset: tab-separated lines ending in
// carriage return and line feed, the first holding the field names.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "DateTime.h"
#include "memdataset.h"

namespace {

constexpr char Delimiter = '\t';

std::vector<std::string> Split(const std::string &line, char delimiter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(delimiter, start);
        pieces.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// A tab or line break inside a value would shift the columns or split the
// record when the file is read back; it is written as a blank.
std::string CellText(std::string text)
{
    for (char &c : text)
        if (c == Delimiter || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// A field's text as the file keeps it: times with their milliseconds, which
// the field's own text leaves out, so a saved file loads back the same.
std::string ExchangeText(TField &field)
{
    std::string text = field.Text();
    const TFieldType type = field.DataType();
    if (field.IsNull() || (type != ftTime && type != ftDateTime && type != ftTimeStamp))
        return text;
    int hour, minute, second, msec;
    DecodeTime(field.AsDateTime(), hour, minute, second, msec);
    if (msec == 0)
        return text;
    const std::string digits = std::to_string(msec);
    return text + "." + std::string(3 - digits.size(), '0') + digits;
}

bool IsTextColumn(const TField *field)
{
    return field && field->FieldKind() == fkData && !IsBlobFieldType(field->DataType());
}

} // namespace

void TCustomMemData::SaveToTextFile(const std::string &fileName)
{
    if (!Active())
        return;
    std::vector<TField *> columns;
    for (int i = 0; i < FieldCount(); ++i)
        if (IsTextColumn(Fields(i)))
            columns.push_back(Fields(i));
    const auto line = [&](auto textOf) {
        std::string text;
        for (size_t i = 0; i < columns.size(); ++i)
            text += (i ? std::string(1, Delimiter) : std::string()) + CellText(textOf(*columns[i]));
        return text + "\r\n";
    };
    std::string contents = line([](TField &field) { return field.FieldName(); });
    // Read through a buffer of their own, so the cursor never moves.
    auto buffer = AllocRecordBuffer();
    for (int n = 0; n < VisibleCount(); ++n) {
        FillBuffer(*buffer, filterInUse_ ? filterList_[size_t(n)] - 1 : n);
        TTempState temp(*this, dsFilter, buffer.get());
        contents += line(ExchangeText);
    }
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    file << contents;
    file.close();
    if (!file)
        throw EMemDataException(FormatMessage("Cannot create file \"%s\". %s", {fileName, std::strerror(errno)}));
}

void TCustomMemData::LoadFromTextFile(const std::string &fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw EMemDataException(FormatMessage("Cannot open file \"%s\". %s", {fileName, std::strerror(errno)}));
    std::ostringstream read;
    read << file.rdbuf();
    std::vector<std::string> lines = Split(read.str(), '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    for (std::string &text : lines)
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    if (lines.empty())
        return;
    BeginLoad();
    try {
        Close();
        Open();
        std::vector<TField *> columns;
        for (const std::string &name : Split(lines[0], Delimiter)) {
            TField *field = FindField(name);
            columns.push_back(IsTextColumn(field) ? field : nullptr);
        }
        for (size_t n = 1; n < lines.size(); ++n) {
            auto buffer = NewLoadBuffer();
            const std::vector<std::string> pieces = Split(lines[n], Delimiter);
            // An empty piece is a field without a value, as it was saved.
            for (size_t c = 0; c < pieces.size() && c < columns.size(); ++c)
                if (columns[c] && !pieces[c].empty())
                    SetLoadText(*buffer, *columns[c], pieces[c]);
            AppendLoadedRecord(*buffer);
        }
    } catch (...) {
        EndLoad();
        throw;
    }
    EndLoad();
}
