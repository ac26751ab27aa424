#include "memcore.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>

#include "OS.h"

std::string VariantToString(const Variant &value)
{
    return value.IsNull() ? std::string() : value.AsString();
}

bool ReadExactly(TStream &stream, void *buffer, int64_t count)
{
    return count >= 0 && stream.Read(buffer, count) == count;
}

int64_t BytesLeft(TStream &stream)
{
    const int64_t position = stream.Position();
    const int64_t size = stream.Seek(0, soEnd);
    stream.Seek(position, soBeginning);
    return std::max<int64_t>(0, size - position);
}

void PutAt(uint8_t *block, int offset, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetAt(const uint8_t *block, int offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint64_t(block[offset + i]) << (8 * i);
    return value;
}

void CopyBytes(const uint8_t *from, int fromOffset, uint8_t *to, int toOffset, int count)
{
    if (count > 0)
        std::memmove(to + toOffset, from + fromOffset, size_t(count));
}

int CompareBytes(const uint8_t *a, const uint8_t *b, int count)
{
    if (count <= 0)
        return 0;
    const int c = std::memcmp(a, b, size_t(count));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TMemOSFlags MemOSFlagsOf(int major, int minor, bool wow64)
{
    TMemOSFlags flags;
    flags.WinNT = true;
    flags.Win2000 = major == 5 && minor == 0;
    flags.WinXPOrLater = major > 5 || (major == 5 && minor >= 1);
    flags.VistaOrLater = major >= 6;
    flags.Wow64 = wow64;
    return flags;
}

const TMemOSFlags &MemOSFlags()
{
    static const TMemOSFlags flags = [] {
        OSVersionInfo version;
        if (!QueryOSVersion(version))
            return TMemOSFlags{};
        utsname system{};
        const bool wow64 = sizeof(void *) == 4 && uname(&system) == 0 &&
                           std::string_view(system.machine).find("64") != std::string_view::npos;
        return MemOSFlagsOf(version.major, version.minor, wow64);
    }();
    return flags;
}

int FirstDayOfWeek()
{
    // The locale numbers the days from Monday (0) to Sunday (6); the dataset
    // counts one further and wraps to Sunday = 0.
    constexpr int localeFirstDay = 6;
    const int day = localeFirstDay + 1;
    return day >= 7 ? 0 : day;
}

// ---------------------------------------------------------------- UTF-8

namespace {

constexpr char32_t Replacement = 0xFFFD;

// The character at text[i], moving i past it. A byte that starts no valid
// sequence is one character of its own (0xDC00 + byte, a value no valid text
// holds), so every text, valid or not, has one order.
char32_t NextChar(std::string_view text, size_t &i, bool &valid)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    valid = true;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    }
    bool ok = length > 0 && i + size_t(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
        const unsigned char next = byte(i + size_t(k));
        ok = (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && c >= smallest[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
        i += size_t(length);
        return c;
    }
    ++i;
    valid = false;
    return 0xDC00 + lead;
}

char32_t NextChar(std::string_view text, size_t &i)
{
    bool valid;
    return NextChar(text, i, valid);
}

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsAsciiLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }

uint32_t PrimaryWeight(char32_t c)
{
    if (IsAsciiLower(c))
        return 0x300 + (c - 'a');
    if (IsAsciiUpper(c))
        return 0x300 + (c - 'A');
    if (c >= '0' && c <= '9')
        return 0x200 + (c - '0');
    if (c < 0x80)
        return c;
    return 0x400 + c;
}

} // namespace

int CompareLocaleText(std::string_view a, std::string_view b, bool caseInsensitive)
{
    int caseOrder = 0;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = NextChar(a, i), cb = NextChar(b, j);
        const uint32_t wa = PrimaryWeight(ca), wb = PrimaryWeight(cb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (caseOrder == 0 && ca != cb)
            caseOrder = IsAsciiLower(ca) ? -1 : 1;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return caseInsensitive ? 0 : caseOrder;
}

std::string_view Utf8Prefix(std::string_view text, size_t count)
{
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n)
        NextChar(text, i);
    return text.substr(0, i);
}

size_t Utf8Length(std::string_view text)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n)
        NextChar(text, i);
    return n;
}

std::string_view Utf8Cut(std::string_view text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool valid;
        char32_t c = NextChar(text, i, valid);
        if (!valid)
            c = Replacement;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf16Bytes(std::string_view text)
{
    const std::u16string units = Utf8ToUtf16(text);
    std::string bytes(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i)
        PutAt(reinterpret_cast<uint8_t *>(bytes.data()), int(2 * i), units[i], 2);
    return bytes;
}

std::string TextOfUtf16(std::string_view bytes)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(GetAt(reinterpret_cast<const uint8_t *>(bytes.data()), int(i), 2));
        if (unit == 0)
            break;
        units += unit;
    }
    return Utf16ToUtf8(units);
}

