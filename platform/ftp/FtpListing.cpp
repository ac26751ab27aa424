#include "FtpListing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <stdexcept>

namespace {

struct Token {
    size_t begin, end;
};

std::vector<Token> Tokens(const std::string &line)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back({start, i});
    }
    return out;
}

bool AllDigits(const std::string &s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool IsMonth(const std::string &s)
{
    static const std::array<const char *, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3)
        return false;
    for (const char *m : months)
        if (strncasecmp(s.c_str(), m, 3) == 0)
            return true;
    return false;
}

bool IsDay(const std::string &s) { return s.size() <= 2 && AllDigits(s); }

// "18:47" or "2020".
bool IsTimeOrYear(const std::string &s)
{
    if (s.size() == 4 && AllDigits(s))
        return true;
    size_t colon = s.find(':');
    return colon != std::string::npos && AllDigits(s.substr(0, colon)) && AllDigits(s.substr(colon + 1));
}

bool IsUnixMode(const std::string &s)
{
    if (s.size() < 10 || !std::strchr("-dlpscbD", s[0]))
        return false;
    for (size_t i = 1; i < 10; ++i)
        if (!std::strchr("rwxsStTl-", s[i]))
            return false;
    return true;
}

// "02-05-24" or "02-05-2024".
bool IsDosDate(const std::string &s)
{
    return (s.size() == 8 || s.size() == 10) && s[2] == '-' && s[5] == '-' && AllDigits(s.substr(0, 2))
           && AllDigits(s.substr(3, 2)) && AllDigits(s.substr(6));
}

bool ParseUnix(const std::string &line, const std::vector<Token> &tokens, TFtpDirItem &item)
{
    auto text = [&](size_t i) { return line.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
    // Owner and group columns vary between servers; the date is the anchor.
    for (size_t i = 3; i + 1 < tokens.size(); ++i) {
        if (!IsTimeOrYear(text(i)))
            continue;
        bool monthDay = IsMonth(text(i - 2)) && IsDay(text(i - 1));
        bool dayMonth = IsDay(text(i - 2)) && IsMonth(text(i - 1));
        if (!monthDay && !dayMonth)
            continue;
        // Servers pad the date column differently; the name starts at the next non-blank.
        std::string name = line.substr(tokens[i + 1].begin);
        char kind = line[tokens[0].begin];
        if (kind == 'l') {
            size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos)
                name.erase(arrow);
        }
        if (name.empty())
            return false;
        item.Name = name;
        item.Type = kind == 'd' ? fitFolder : kind == 'l' ? fitLink : fitFile;
        return true;
    }
    return false;
}

bool ParseDos(const std::string &line, const std::vector<Token> &tokens, TFtpDirItem &item)
{
    std::string sizeOrDir = line.substr(tokens[2].begin, tokens[2].end - tokens[2].begin);
    bool folder = sizeOrDir == "<DIR>";
    if (!folder && !AllDigits(sizeOrDir))
        return false;
    item.Name = line.substr(tokens[3].begin);
    item.Type = folder ? fitFolder : fitFile;
    return true;
}

} // namespace

const TFtpDirItem &TFtpDirItems::Item(int16_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

void TFtpDirItems::Add(TFtpDirItem item)
{
    if (items_.size() < 32767)
        items_.push_back(std::move(item));
}

bool ParseListLine(const std::string &rawLine, TFtpDirItem &item)
{
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    std::vector<Token> tokens = Tokens(line);
    if (tokens.size() < 4)
        return false;
    std::string first = line.substr(tokens[0].begin, tokens[0].end - tokens[0].begin);
    if (IsUnixMode(first))
        return ParseUnix(line, tokens, item);
    if (IsDosDate(first))
        return ParseDos(line, tokens, item);
    return false;
}

void ParseListing(const std::string &text, TFtpDirItems &items)
{
    items.Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        TFtpDirItem item;
        if (ParseListLine(text.substr(start, end - start), item))
            items.Add(std::move(item));
        start = end + 1;
    }
}
