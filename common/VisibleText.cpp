#include "VisibleText.h"

#include <cstdio>

namespace {

std::string Hex(const char *format, unsigned value)
{
    char out[12];
    std::snprintf(out, sizeof out, format, value);
    return out;
}

// The length of the UTF-8 sequence starting at i, with its code point; 0 when it is not one.
size_t Utf8At(const std::string &s, size_t i, unsigned &cp)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = byte(i);
    size_t n;
    unsigned min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// C1 controls, and the marks that make a line read in another order than it is written.
bool Hidden(unsigned cp)
{
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E)
           || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C;
}

} // namespace

std::string VisibleText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += Hex("\\x%02X", c);
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        unsigned cp = 0;
        const size_t n = Utf8At(text, i, cp);
        if (n == 0) {
            out += Hex("\\x%02X", c);
            ++i;
        } else {
            out += Hidden(cp) ? Hex("\\u%04X", cp) : text.substr(i, n);
            i += n;
        }
    }
    return out;
}
