#include "VersionMarker.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kPrefix = "@@CVEMC-VERSION@@";
constexpr std::string_view kClose = "@@";
// No real version is longer; a longer run of digits is not a marker.
constexpr size_t kMaxVersion = 64;
// Read in small pieces: an executable is tens of megabytes and only the
// marker is wanted.
constexpr size_t kChunk = 64 * 1024;

bool IsVersionChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

enum class Candidate { Marker, NotMarker, NeedMore };

// Judges the text after one occurrence of the prefix.
Candidate Judge(std::string_view rest, bool atEnd, std::string &version)
{
    size_t end = 0;
    while (end < rest.size() && end <= kMaxVersion && IsVersionChar(rest[end]))
        ++end;
    if (end > kMaxVersion)
        return Candidate::NotMarker;
    if (end == rest.size())
        return atEnd ? Candidate::NotMarker : Candidate::NeedMore;
    if (end == 0)
        return Candidate::NotMarker;
    const std::string_view tail = rest.substr(end, kClose.size());
    if (tail == kClose) {
        version.assign(rest.data(), end);
        return Candidate::Marker;
    }
    if (tail.size() < kClose.size() && kClose.substr(0, tail.size()) == tail && !atEnd)
        return Candidate::NeedMore;
    return Candidate::NotMarker;
}

} // namespace

bool ReadVersionMarker(const std::string &fileName, std::string &version)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(fileName.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    // The window holds what is left of the last piece (a prefix cut at its
    // end, or an undecided marker) and the piece just read.
    std::string window;
    window.reserve(kChunk + kPrefix.size() + kMaxVersion + kClose.size());
    std::unique_ptr<char[]> piece(new char[kChunk]);
    bool atEnd = false;
    while (!atEnd) {
        const size_t got = std::fread(piece.get(), 1, kChunk, file.get());
        if (got < kChunk) {
            if (std::ferror(file.get()))
                return false;
            atEnd = true;
        }
        window.append(piece.get(), got);
        const std::string_view text = window;
        // Kept for the next round: the longest tail that could still begin a prefix.
        size_t keepFrom = text.size() > kPrefix.size() - 1 ? text.size() - (kPrefix.size() - 1) : 0;
        // The search text itself also lies in this code's constants; only a
        // marker followed by a digit is the real one.
        for (size_t pos = text.find(kPrefix); pos != std::string_view::npos; pos = text.find(kPrefix, pos + 1)) {
            const Candidate c = Judge(text.substr(pos + kPrefix.size()), atEnd, version);
            if (c == Candidate::Marker)
                return true;
            if (c == Candidate::NeedMore) {
                keepFrom = std::min(keepFrom, pos);
                break;
            }
        }
        window.erase(0, keepFrom);
        assert(window.size() < kPrefix.size() + kMaxVersion + kClose.size() + 1);
    }
    return false;
}
