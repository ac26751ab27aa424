#include "VersionMarker.h"

#include <fstream>
#include <iterator>
#include <string_view>

bool ReadVersionMarker(const std::string &fileName, std::string &version)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search text itself also lies in this code's constants; only a
    // marker followed by a digit is the real one.
    constexpr std::string_view prefix = "@@CVEMC-VERSION@@";
    for (size_t pos = data.find(prefix); pos != std::string::npos; pos = data.find(prefix, pos + 1)) {
        size_t start = pos + prefix.size();
        size_t end = start;
        while (end < data.size() && ((data[end] >= '0' && data[end] <= '9') || data[end] == '.'))
            ++end;
        if (end > start && data.compare(end, 2, "@@") == 0) {
            version = data.substr(start, end - start);
            return true;
        }
    }
    return false;
}
