#pragma once
// General text helpers shared by the claim writer and the acknowledgment readers.
#include <string>
#include <vector>

using StringList = std::vector<std::string>;

// Length of the UTF-8 sequence at text[i] and its code point; 0 when the
// bytes there are no well-formed sequence (overlong forms and surrogates included).
size_t DecodeUtf8(const std::string &text, size_t i, char32_t &codePoint);

// ASCII upper case; other bytes are kept as they are.
std::string UpperCase(std::string value);

// Splits Text at each occurrence of Delimiter (skipping one character per
// occurrence); the rest is cut before Terminator when it occurs at position 2 or later.
void SplitToList(std::string text, const std::string &delimiter, const std::string &terminator, StringList &list);
// Splits Text at every Delimiter; the rest is always added, even when empty.
void SplitByChar(const std::string &text, char delimiter, StringList &list);
