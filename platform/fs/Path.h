#pragma once
// Path helpers. Paths use "/"; names the program writes with "\" are read
// with either separator. The file system here tells case apart while the
// program's names do not, so files it names are looked up without case.
#include <string>

constexpr char PathDelim = '/';

bool IsPathDelimiter(char c); // "/" or "\"
// folder with "/" added unless it is empty or already ends with a separator.
std::string IncludeTrailingPathDelimiter(const std::string &folder);
// folder and name with exactly one separator between them (just name when folder is empty).
std::string PathJoin(const std::string &folder, const std::string &name);

// The on-disk path of name inside folder, each component of name matched
// without case (an exact match first). From the first component that does
// not exist on, the rest stays as written, so a new file is created with
// the name the program gives it. folder itself is used as it stands.
std::string FindNoCase(const std::string &folder, const std::string &name);

// Wildcard match without case: "*" any run of characters, "?" exactly one.
// A mask ending in ".*" also matches a name without extension, so "*.*"
// matches every name.
bool MatchesMask(const std::string &name, const std::string &mask);
