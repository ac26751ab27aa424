#include "Shared.h"

std::string StripDelimiters(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '*' && c != ':' && c != '~')
            out += c;
    return out;
}

std::string DigitsOnly(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

std::string AlphaNumOnly(const std::string &s, bool keepSpaces)
{
    std::string out;
    for (char c : s)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (keepSpaces && c == ' '))
            out += c;
    return out;
}

std::string FitWidth(const std::string &s, const std::string &fill, int width, bool padLeft)
{
    if (width < 0)
        width = 0;
    const size_t w = static_cast<size_t>(width);
    if (s.size() >= w)
        return s.substr(0, w);
    std::string pad;
    for (size_t i = s.size(); i < w; ++i)
        pad += fill;
    return padLeft ? pad + s : s + pad;
}
