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
    if (!delimiter.empty()) {
        for (size_t pos = text.find(delimiter); pos != std::string::npos; pos = text.find(delimiter)) {
            list.push_back(text.substr(0, pos));
            text.erase(0, pos + 1);
        }
    }
    // Position 2 or later in one-based terms: index 1 or more.
    size_t term = terminator.empty() ? std::string::npos : text.find(terminator);
    if (term != std::string::npos && term >= 1)
        list.push_back(text.substr(0, term));
    else
        list.push_back(text);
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
