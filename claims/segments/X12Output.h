#pragma once
// The low layer of the 837 writer: separators, element cleaning, segment
// closing and counting, the money format and the splitters that the
// acknowledgment reports reuse.
#include <string>
#include <vector>

using StringList = std::vector<std::string>;

// Splits Text at each occurrence of Delimiter (skipping one character per
// occurrence); the rest is cut before Terminator when it occurs at position 2 or later.
void SplitToList(std::string text, const std::string &delimiter, const std::string &terminator, StringList &list);
// Splits Text at every Delimiter; the rest is always added, even when empty.
void SplitByChar(const std::string &text, char delimiter, StringList &list);
