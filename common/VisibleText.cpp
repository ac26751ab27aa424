#include "VisibleText.h"

#include "TextHelpers.h"

#include <cstdio>

namespace {

std::string Hex(const char *format, unsigned value)
{
    char out[12];
    std::snprintf(out, sizeof out, format, value);
    return out;
}

// C1 controls, and the marks that make a line read in another order than it is written.
bool Hidden(char32_t cp)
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
        char32_t cp = 0;
        const size_t n = DecodeUtf8(text, i, cp);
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
