#include "Path.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of folder that matches name without case; several such entries
// are told apart by byte order so the choice never depends on the directory.
bool FindEntry(const std::string &folder, const std::string &name, std::string &entry)
{
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    std::vector<std::string> matches;
    while (const dirent *e = readdir(dir))
        if (SameText(e->d_name, name))
            matches.emplace_back(e->d_name);
    closedir(dir);
    if (matches.empty())
        return false;
    entry = *std::min_element(matches.begin(), matches.end());
    return true;
}

bool Match(const char *n, const char *m)
{
    // Greedy match with one back-track point: the last "*" seen.
    const char *star = nullptr, *resume = nullptr;
    while (*n) {
        if (*m == '*') {
            star = m++;
            resume = n;
        } else if (*m == '?' || (*m && Lower(*m) == Lower(*n))) {
            ++m;
            ++n;
        } else if (star) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*m == '*')
        ++m;
    return *m == '\0';
}

} // namespace

bool IsPathDelimiter(char c)
{
    return c == '/' || c == '\\';
}

std::string IncludeTrailingPathDelimiter(const std::string &folder)
{
    if (folder.empty() || IsPathDelimiter(folder.back()))
        return folder;
    return folder + PathDelim;
}

std::string PathJoin(const std::string &folder, const std::string &name)
{
    size_t start = 0;
    if (!folder.empty())
        while (start < name.size() && IsPathDelimiter(name[start]))
            ++start;
    return IncludeTrailingPathDelimiter(folder) + name.substr(start);
}

std::string FindNoCase(const std::string &folder, const std::string &name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + PathDelim) {
        if (!IsPathDelimiter(c)) {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    std::string path = folder.empty() && !name.empty() && IsPathDelimiter(name[0]) ? std::string(1, PathDelim) : folder;
    bool found = true;
    for (const std::string &p : parts) {
        std::string entry = p;
        if (found && p != "." && p != ".." && !Exists(PathJoin(path, p)))
            found = FindEntry(path, p, entry);
        path = PathJoin(path, found ? entry : p);
    }
    // A name that ended with a separator names a folder; keep saying so.
    if (!name.empty() && IsPathDelimiter(name.back()))
        path = IncludeTrailingPathDelimiter(path);
    return path;
}

bool MatchesMask(const std::string &name, const std::string &mask)
{
    if (Match(name.c_str(), mask.c_str()))
        return true;
    const size_t n = mask.size();
    return n >= 2 && mask.compare(n - 2, 2, ".*") == 0 && name.find('.') == std::string::npos &&
           Match(name.c_str(), mask.substr(0, n - 2).c_str());
}
