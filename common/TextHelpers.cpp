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
