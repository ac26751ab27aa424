#include "TextHelpers.h"

std::string UpperCase(std::string value)
{
    for (char &c : value)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return value;
}

void SplitToList(std::string text, const std::string &delimiter, const std::string &terminator, StringList &list)
{
    list.clear();
    // One pass from a moving start: a segment with millions of elements stays linear.
    size_t start = 0;
    if (!delimiter.empty()) {
        for (size_t pos = text.find(delimiter); pos != std::string::npos; pos = text.find(delimiter, start)) {
            list.push_back(text.substr(start, pos - start));
            start = pos + 1;
        }
    }
    // Position 2 or later of the rest in one-based terms: index 1 or more.
    const size_t term = terminator.empty() ? std::string::npos : text.find(terminator, start);
    if (term != std::string::npos && term > start)
        list.push_back(text.substr(start, term - start));
    else
        list.push_back(text.substr(start));
}

void SplitByChar(const std::string &text, char delimiter, StringList &list)
{
    list.clear();
    size_t start = 0;
    for (size_t pos = text.find(delimiter); pos != std::string::npos; pos = text.find(delimiter, start)) {
        list.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    list.push_back(text.substr(start));
}

size_t DecodeUtf8(const std::string &text, size_t i, char32_t &codePoint)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}
