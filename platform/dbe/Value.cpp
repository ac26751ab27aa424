#include "Value.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbe.h"

namespace dbe {

double Value::asDouble() const
{
    switch (kind) {
    case Int: return static_cast<double>(i);
    case Real: return d;
    case Text: return std::strtod(s.c_str(), nullptr);
    default: return 0;
    }
}

int64_t Value::asInt() const
{
    switch (kind) {
    case Int: return i;
    case Real: return static_cast<int64_t>(std::llround(d));
    case Text: return std::strtoll(s.c_str(), nullptr, 10);
    default: return 0;
    }
}

bool Value::operator==(const Value &o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Null: return true;
    case Int: return i == o.i;
    case Real: return d == o.d;
    default: return s == o.s;
    }
}

void readValue(sqlite3_value *v, Value &out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: out.kind = Value::Int; out.i = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: out.kind = Value::Real; out.d = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
        out.kind = Value::Text;
        out.s.assign(reinterpret_cast<const char *>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
        break;
    case SQLITE_BLOB: {
        out.kind = Value::Blob;
        const int n = sqlite3_value_bytes(v);
        if (n > 0)
            out.s.assign(static_cast<const char *>(sqlite3_value_blob(v)), static_cast<size_t>(n));
        break;
    }
    default: out.kind = Value::Null; break;
    }
}

void PackedRows::append(sqlite3_stmt *stmt, int n)
{
    // Built in a buffer that keeps its room from row to row, then kept at its
    // own size: one wide row does not make every later row as wide.
    std::string &row = building_;
    row.clear();
    for (int k = 0; k < n; ++k) {
        sqlite3_value *v = sqlite3_column_value(stmt, k);
        const int type = sqlite3_value_type(v);
        switch (type) {
        case SQLITE_INTEGER: {
            const int64_t i = sqlite3_value_int64(v);
            row += static_cast<char>(Value::Int);
            row.append(reinterpret_cast<const char *>(&i), sizeof i);
            break;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            row += static_cast<char>(Value::Real);
            row.append(reinterpret_cast<const char *>(&d), sizeof d);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const bool text = type == SQLITE_TEXT;
            const char *bytes = text ? reinterpret_cast<const char *>(sqlite3_value_text(v))
                                     : static_cast<const char *>(sqlite3_value_blob(v));
            const auto length = static_cast<uint32_t>(sqlite3_value_bytes(v));
            row += static_cast<char>(text ? Value::Text : Value::Blob);
            row.append(reinterpret_cast<const char *>(&length), sizeof length);
            if (length > 0)
                row.append(bytes, length);
            break;
        }
        default: row += static_cast<char>(Value::Null); break;
        }
    }
    rows_.emplace_back(row);
}

namespace {

bool IsBytes(Value::Kind kind)
{
    return kind == Value::Text || kind == Value::Blob;
}

// Reads the packed value at p into v, all but its text or bytes, which are
// left where they stand (bytes); returns where the next value begins. v
// keeps nothing of the kind it held before.
const char *ReadPacked(const char *p, Value &v, std::string_view &bytes)
{
    v.kind = static_cast<Value::Kind>(*p++);
    v.i = 0;
    v.d = 0;
    bytes = {};
    switch (v.kind) {
    case Value::Int:
        std::memcpy(&v.i, p, sizeof v.i);
        return p + sizeof v.i;
    case Value::Real:
        std::memcpy(&v.d, p, sizeof v.d);
        return p + sizeof v.d;
    case Value::Text:
    case Value::Blob: {
        uint32_t length = 0;
        std::memcpy(&length, p, sizeof length);
        p += sizeof length;
        bytes = std::string_view(p, length);
        return p + length;
    }
    default: return p;
    }
}

} // namespace

void PackedRows::unpack(size_t r, std::vector<Value> &out) const
{
    const std::string &row = rows_[r];
    const char *p = row.data(), *end = p + row.size();
    size_t k = 0;
    std::string_view bytes;
    for (; p < end; ++k) {
        if (k == out.size())
            out.emplace_back();
        Value &v = out[k];
        p = ReadPacked(p, v, bytes);
        if (IsBytes(v.kind))
            v.s.assign(bytes);
        else
            v.s.clear();
    }
    out.resize(k);
}

void PackedRows::toRaw(size_t r, const std::vector<ColumnDef> &cols, uint8_t *out) const
{
    const std::string &row = rows_[r];
    const char *p = row.data(), *end = p + row.size();
    Value v; // what is not a text for a text column goes through valueToRaw
    std::string_view bytes;
    for (const ColumnDef &c : cols) {
        uint8_t *slot = out + c.offset;
        if (p >= end) {
            emptyRaw(c, slot);
            continue;
        }
        p = ReadPacked(p, v, bytes);
        if (IsBytes(v.kind) && isStringType(c.type)) {
            // The text, then blanks to the end of the slot, as valueToRaw writes it.
            const size_t n = std::min<size_t>(bytes.size(), c.rawLength);
            std::memcpy(slot, bytes.data(), n);
            std::memset(slot + n, ' ', c.rawLength - n);
            continue;
        }
        if (IsBytes(v.kind))
            v.s.assign(bytes);
        else
            v.s.clear();
        valueToRaw(c, v, slot);
    }
}

Value columnValue(sqlite3_stmt *stmt, int col)
{
    const DbMutexHold hold(sqlite3_db_handle(stmt));
    Value out;
    readValue(sqlite3_column_value(stmt, col), out);
    return out;
}

int bindValue(sqlite3_stmt *stmt, int index, const Value &v)
{
    switch (v.kind) {
    case Value::Int: return sqlite3_bind_int64(stmt, index, v.i);
    case Value::Real: return sqlite3_bind_double(stmt, index, v.d);
    case Value::Text: return sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
    case Value::Blob: return sqlite3_bind_blob(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
    default: return sqlite3_bind_null(stmt, index);
    }
}

std::string upperText(std::string s)
{
    for (auto &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isStringType(uint16_t t) { return t == DBE_STRING || t == DBE_CISTRING; }
bool isBlobType(uint16_t t) { return t == DBE_MEMO || t == DBE_BINARY || t == DBE_IMAGE || t == DBE_VARCHAR; }
bool isDateType(uint16_t t) { return t == DBE_DATE || t == DBE_COMPACTDATE; }
bool isKnownType(uint16_t t) { return (t >= DBE_LOGICAL && t <= DBE_MONEY) || (t >= DBE_CISTRING && t <= DBE_MODTIME); }
bool isNumberType(uint16_t t)
{
    switch (t) {
    case DBE_NUMERIC: case DBE_DOUBLE: case DBE_INTEGER: case DBE_SHORTINT: case DBE_AUTOINC:
    case DBE_CURDOUBLE: case DBE_MONEY: case DBE_ROWVERSION: case DBE_TIME:
        return true;
    default: return false;
    }
}

uint32_t rawLengthOf(uint16_t type, uint32_t length)
{
    switch (type) {
    case DBE_LOGICAL: return 1;
    case DBE_NUMERIC: case DBE_STRING: case DBE_CISTRING: case DBE_RAW: return length;
    case DBE_DATE: case DBE_COMPACTDATE: case DBE_INTEGER: case DBE_TIME: case DBE_AUTOINC: return 4;
    case DBE_MEMO: case DBE_BINARY: case DBE_IMAGE: case DBE_VARCHAR: return 4;
    case DBE_SHORTINT: return 2;
    default: return 8; // double, currency double, timestamp, modtime, money, rowversion
    }
}

std::string storageDecl(uint16_t type)
{
    switch (type) {
    case DBE_STRING: case DBE_MEMO: case DBE_VARCHAR: case DBE_DATE: case DBE_COMPACTDATE:
    case DBE_TIMESTAMP: case DBE_MODTIME:
        return "TEXT COLLATE RTRIM";
    case DBE_CISTRING: return "TEXT COLLATE DBE_CI";
    case DBE_BINARY: case DBE_IMAGE: case DBE_RAW: return "BLOB";
    case DBE_NUMERIC: case DBE_DOUBLE: case DBE_CURDOUBLE: case DBE_MONEY: return "REAL";
    default: return "INTEGER";
    }
}

const char *collationOf(uint16_t type)
{
    if (type == DBE_CISTRING)
        return "DBE_CI";
    if (isStringType(type) || isBlobType(type) || isDateType(type) || type == DBE_TIMESTAMP || type == DBE_MODTIME)
        return "RTRIM";
    return "BINARY";
}

// Julian day numbers, proleptic Gregorian calendar.
int64_t ymdToJulian(int y, int m, int d)
{
    int64_t a = (14 - m) / 12;
    int64_t yy = y + 4800 - a;
    int64_t mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

bool julianToYmd(int64_t jd, int &y, int &m, int &d)
{
    if (jd < 1721426 || jd > 5373484) // 1-1-1 .. 31-12-9999
        return false;
    int64_t a = jd + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t dd = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * dd / 4;
    int64_t mm = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
    return true;
}

bool validYmd(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::string julianToIso(int64_t julian)
{
    int y, m, d;
    if (!julianToYmd(julian, y, m, d))
        return {};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

static bool digits(const std::string &s, size_t pos, size_t n, int &out)
{
    if (pos + n > s.size())
        return false;
    out = 0;
    for (size_t k = pos; k < pos + n; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return false;
        out = out * 10 + (s[k] - '0');
    }
    return true;
}

std::optional<int64_t> isoToJulian(const std::string &iso)
{
    int y, m, d;
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-' || !digits(iso, 0, 4, y) || !digits(iso, 5, 2, m) ||
        !digits(iso, 8, 2, d) || !validYmd(y, m, d))
        return std::nullopt;
    return ymdToJulian(y, m, d);
}

std::optional<int64_t> parseDateText(const std::string &raw)
{
    std::string t = raw;
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    while (!t.empty() && t.front() == ' ')
        t.erase(t.begin());
    int y, m, d;
    if (t.size() == 8 && digits(t, 0, 4, y) && digits(t, 4, 2, m) && digits(t, 6, 2, d) && validYmd(y, m, d))
        return ymdToJulian(y, m, d);
    if (t.size() == 10 && t[4] == '-')
        return isoToJulian(t);
    if (t.size() == 10 && t[2] == '/' && t[5] == '/' && digits(t, 0, 2, m) && digits(t, 3, 2, d) &&
        digits(t, 6, 4, y) && validYmd(y, m, d))
        return ymdToJulian(y, m, d);
    return std::nullopt;
}

std::string msToTimeText(int64_t ms)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return buf;
}

std::optional<int64_t> parseTimeText(const std::string &t)
{
    int h, mi, s = 0, ms = 0;
    if (!digits(t, 0, 2, h) || t.size() < 5 || t[2] != ':' || !digits(t, 3, 2, mi))
        return std::nullopt;
    size_t pos = 5;
    if (pos < t.size() && t[pos] == ':') {
        if (!digits(t, pos + 1, 2, s))
            return std::nullopt;
        pos += 3;
        if (pos < t.size() && t[pos] == '.') {
            if (!digits(t, pos + 1, 3, ms))
                return std::nullopt;
            pos += 4;
        }
    }
    if (pos != t.size() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return ((h * 60 + mi) * 60 + s) * 1000LL + ms;
}

static std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

static std::string rtrimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

static bool parseNumber(const std::string &text, double &out)
{
    std::string t = trimmed(text);
    if (t.empty())
        return false;
    char *end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

static bool timestampFrom(int64_t julian, int64_t ms, Value &out)
{
    std::string d = julianToIso(julian);
    if (d.empty() || ms < 0 || ms >= 86400000)
        return false;
    out = Value::ofText(d + " " + msToTimeText(ms));
    return true;
}

static bool timestampParts(const Value &v, int64_t &julian, int64_t &ms)
{
    if (v.kind != Value::Text || v.s.size() < 10)
        return false;
    auto j = isoToJulian(v.s.substr(0, 10));
    if (!j)
        return false;
    julian = *j;
    ms = 0;
    if (v.s.size() > 11) {
        auto t = parseTimeText(v.s.substr(11));
        if (!t)
            return false;
        ms = *t;
    }
    return true;
}

bool valueFromDouble(const ColumnDef &c, double v, Value &out)
{
    if (!std::isfinite(v))
        return false;
    switch (c.type) {
    case DBE_LOGICAL: out = Value::ofInt(v != 0); return true;
    case DBE_INTEGER: case DBE_AUTOINC:
        if (v < -2147483647.0 || v > 2147483647.0)
            return false;
        out = Value::ofInt(std::llround(v));
        return true;
    case DBE_SHORTINT:
        if (v < -32767.0 || v > 32767.0)
            return false;
        out = Value::ofInt(std::llround(v));
        return true;
    case DBE_TIME:
        if (v < 0 || v >= 86400000.0)
            return false;
        out = Value::ofInt(std::llround(v));
        return true;
    case DBE_ROWVERSION: out = Value::ofInt(std::llround(v)); return true;
    case DBE_DATE: case DBE_COMPACTDATE: {
        std::string d = julianToIso(std::llround(v));
        if (d.empty())
            return false;
        out = Value::ofText(d);
        return true;
    }
    case DBE_NUMERIC: {
        double scale = std::pow(10.0, c.decimals);
        double r = std::round(v * scale) / scale;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", c.decimals, r);
        if (std::strlen(buf) > c.length)
            return false;
        out = Value::ofReal(r);
        return true;
    }
    case DBE_MONEY: out = Value::ofReal(std::round(v * 10000.0) / 10000.0); return true;
    case DBE_DOUBLE: case DBE_CURDOUBLE: out = Value::ofReal(v); return true;
    default: {
        if (!isKnownType(c.type))
            return false;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return valueFromText(c, buf, out);
    }
    }
}

bool valueFromText(const ColumnDef &c, const std::string &text, Value &out)
{
    switch (c.type) {
    case DBE_STRING: case DBE_CISTRING: {
        std::string t = text.substr(0, text.find('\0'));
        if (t.size() > c.length)
            return false;
        // An all-blank text keeps one blank so that it stays apart from the empty value.
        std::string r = rtrimmed(t);
        out = t.empty() ? Value::null() : Value::ofText(r.empty() ? std::string(" ") : r);
        return true;
    }
    case DBE_MEMO: case DBE_VARCHAR:
        out = text.empty() ? Value::null() : Value::ofText(text);
        return true;
    case DBE_BINARY: case DBE_IMAGE: case DBE_RAW:
        out = text.empty() ? Value::null() : Value::ofBlob(text);
        return true;
    case DBE_LOGICAL: {
        std::string t = trimmed(text);
        if (t.empty()) { out = Value::null(); return true; }
        char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
        if (t.size() == 1 && (ch == 'T' || ch == 'Y' || ch == '1')) { out = Value::ofInt(1); return true; }
        if (t.size() == 1 && (ch == 'F' || ch == 'N' || ch == '0')) { out = Value::ofInt(0); return true; }
        if (t == "TRUE" || t == "true" || t == ".T.") { out = Value::ofInt(1); return true; }
        if (t == "FALSE" || t == "false" || t == ".F.") { out = Value::ofInt(0); return true; }
        return false;
    }
    case DBE_DATE: case DBE_COMPACTDATE: {
        if (trimmed(text).empty()) { out = Value::null(); return true; }
        auto j = parseDateText(text);
        if (!j)
            return false;
        out = Value::ofText(julianToIso(*j));
        return true;
    }
    case DBE_TIME: {
        if (trimmed(text).empty()) { out = Value::null(); return true; }
        auto ms = parseTimeText(trimmed(text));
        if (!ms)
            return false;
        out = Value::ofInt(*ms);
        return true;
    }
    case DBE_TIMESTAMP: case DBE_MODTIME: {
        std::string t = trimmed(text);
        if (t.empty()) { out = Value::null(); return true; }
        size_t sp = t.find(' ');
        auto j = parseDateText(t.substr(0, sp));
        if (!j)
            return false;
        int64_t ms = 0;
        if (sp != std::string::npos) {
            auto tm = parseTimeText(trimmed(t.substr(sp)));
            if (!tm)
                return false;
            ms = *tm;
        }
        return timestampFrom(*j, ms, out);
    }
    default: {
        if (trimmed(text).empty()) { out = Value::null(); return true; }
        double v;
        if (!parseNumber(text, v))
            return false;
        if ((c.type == DBE_INTEGER || c.type == DBE_SHORTINT || c.type == DBE_AUTOINC) && v != std::floor(v))
            return false;
        return valueFromDouble(c, v, out);
    }
    }
}

template <typename T> static T readLE(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> static void writeLE(uint8_t *p, T v) { std::memcpy(p, &v, sizeof v); }

constexpr uint64_t EmptyDouble = 0x8000000000000020ULL;
constexpr uint64_t EmptyMoney = 0x8000000000000000ULL;

bool valueFromRaw(const ColumnDef &c, const uint8_t *raw, uint32_t len, Value &out)
{
    if (len < c.rawLength)
        return false;
    switch (c.type) {
    case DBE_LOGICAL:
        if (raw[0] == ' ' || raw[0] == 0) { out = Value::null(); return true; }
        return valueFromText(c, std::string(1, static_cast<char>(raw[0])), out);
    case DBE_STRING: case DBE_CISTRING: case DBE_NUMERIC: {
        bool allZero = true;
        for (uint32_t k = 0; k < c.rawLength; ++k)
            allZero = allZero && raw[k] == 0;
        if (allZero) { out = Value::null(); return true; }
        std::string t(reinterpret_cast<const char *>(raw), c.rawLength);
        t = t.substr(0, t.find('\0'));
        if (c.type == DBE_NUMERIC)
            return valueFromText(c, t, out);
        std::string r = rtrimmed(t);
        out = Value::ofText(r.empty() ? std::string(" ") : r);
        return true;
    }
    case DBE_RAW: {
        bool allZero = true;
        for (uint32_t k = 0; k < c.rawLength; ++k)
            allZero = allZero && raw[k] == 0;
        out = allZero ? Value::null() : Value::ofBlob(std::string(reinterpret_cast<const char *>(raw), c.rawLength));
        return true;
    }
    case DBE_DATE: case DBE_COMPACTDATE: {
        int32_t j = readLE<int32_t>(raw);
        if (j == 0) { out = Value::null(); return true; }
        std::string d = julianToIso(j);
        if (d.empty())
            return false;
        out = Value::ofText(d);
        return true;
    }
    case DBE_INTEGER: {
        int32_t v = readLE<int32_t>(raw);
        out = v == INT32_MIN ? Value::null() : Value::ofInt(v);
        return true;
    }
    case DBE_SHORTINT: {
        int16_t v = readLE<int16_t>(raw);
        out = v == INT16_MIN ? Value::null() : Value::ofInt(v);
        return true;
    }
    case DBE_TIME: case DBE_AUTOINC: {
        uint32_t v = readLE<uint32_t>(raw);
        if (v == 0xFFFFFFFFu) { out = Value::null(); return true; }
        if (c.type == DBE_TIME && v >= 86400000u)
            return false;
        out = Value::ofInt(v);
        return true;
    }
    case DBE_DOUBLE: case DBE_CURDOUBLE: {
        uint64_t bits = readLE<uint64_t>(raw);
        if (bits == EmptyDouble) { out = Value::null(); return true; }
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return valueFromDouble(c, v, out);
    }
    case DBE_MONEY: case DBE_ROWVERSION: {
        int64_t v = readLE<int64_t>(raw);
        if (static_cast<uint64_t>(v) == EmptyMoney) { out = Value::null(); return true; }
        out = c.type == DBE_MONEY ? Value::ofReal(static_cast<double>(v) / 10000.0) : Value::ofInt(v);
        return true;
    }
    case DBE_TIMESTAMP: case DBE_MODTIME: {
        int32_t j = readLE<int32_t>(raw);
        uint32_t ms = readLE<uint32_t>(raw + 4);
        if (j == 0) { out = Value::null(); return true; }
        return timestampFrom(j, ms, out);
    }
    default:
        return false; // blob columns are written through their own calls
    }
}

void emptyRaw(const ColumnDef &c, uint8_t *out)
{
    std::memset(out, 0, c.rawLength);
    switch (c.type) {
    case DBE_LOGICAL: out[0] = ' '; break;
    case DBE_DOUBLE: case DBE_CURDOUBLE: writeLE<uint64_t>(out, EmptyDouble); break;
    case DBE_INTEGER: writeLE<uint32_t>(out, 0x80000000u); break;
    case DBE_SHORTINT: writeLE<uint16_t>(out, 0x8000u); break;
    case DBE_TIME: case DBE_AUTOINC: writeLE<uint32_t>(out, 0xFFFFFFFFu); break;
    case DBE_TIMESTAMP: case DBE_MODTIME: writeLE<uint32_t>(out + 4, 0xFFFFFFFFu); break;
    case DBE_MONEY: case DBE_ROWVERSION: writeLE<uint64_t>(out, EmptyMoney); break;
    default: break;
    }
}

void valueToRaw(const ColumnDef &c, const Value &v, uint8_t *out)
{
    if (v.isNull()) {
        emptyRaw(c, out);
        return;
    }
    if (isStringType(c.type)) {
        // The text, then blanks to the end of the slot: each byte written once.
        const size_t n = std::min<size_t>(v.s.size(), c.rawLength);
        std::memcpy(out, v.s.data(), n);
        std::memset(out + n, ' ', c.rawLength - n);
        return;
    }
    std::memset(out, 0, c.rawLength);
    switch (c.type) {
    case DBE_LOGICAL: out[0] = v.asInt() ? 'T' : 'F'; break;
    case DBE_RAW: std::memcpy(out, v.s.data(), std::min<size_t>(v.s.size(), c.rawLength)); break;
    case DBE_NUMERIC: {
        std::string t = valueToText(c, v);
        std::memset(out, ' ', c.rawLength);
        size_t n = std::min<size_t>(t.size(), c.rawLength);
        std::memcpy(out + (c.rawLength - n), t.data() + (t.size() - n), n);
        break;
    }
    case DBE_DATE: case DBE_COMPACTDATE: {
        auto j = isoToJulian(v.s);
        writeLE<int32_t>(out, j ? static_cast<int32_t>(*j) : 0);
        break;
    }
    case DBE_INTEGER: writeLE<int32_t>(out, static_cast<int32_t>(v.asInt())); break;
    case DBE_SHORTINT: writeLE<int16_t>(out, static_cast<int16_t>(v.asInt())); break;
    case DBE_TIME: case DBE_AUTOINC: writeLE<uint32_t>(out, static_cast<uint32_t>(v.asInt())); break;
    case DBE_DOUBLE: case DBE_CURDOUBLE: writeLE<double>(out, v.asDouble()); break;
    case DBE_MONEY: writeLE<int64_t>(out, std::llround(v.asDouble() * 10000.0)); break;
    case DBE_ROWVERSION: writeLE<int64_t>(out, v.asInt()); break;
    case DBE_TIMESTAMP: case DBE_MODTIME: {
        int64_t j = 0, ms = 0;
        if (timestampParts(v, j, ms)) {
            writeLE<int32_t>(out, static_cast<int32_t>(j));
            writeLE<int32_t>(out + 4, static_cast<int32_t>(ms));
        } else {
            emptyRaw(c, out);
        }
        break;
    }
    default: writeLE<uint32_t>(out, 0xFFFFFFFFu); break; // blob columns: not empty
    }
}

std::string valueToText(const ColumnDef &c, const Value &v)
{
    if (v.isNull())
        return isStringType(c.type) ? std::string(c.length, ' ') : std::string();
    switch (c.type) {
    case DBE_STRING: case DBE_CISTRING: {
        std::string t = v.kind == Value::Text || v.kind == Value::Blob ? v.s : std::to_string(v.asInt());
        if (t.size() < c.length)
            t.append(c.length - t.size(), ' ');
        return t;
    }
    case DBE_LOGICAL: return v.asInt() ? "T" : "F";
    case DBE_DATE: case DBE_COMPACTDATE: {
        auto j = isoToJulian(v.s);
        if (!j)
            return {};
        std::string iso = julianToIso(*j);
        return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
    }
    case DBE_TIME: return msToTimeText(v.asInt());
    case DBE_NUMERIC: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", c.decimals, v.asDouble());
        return buf;
    }
    case DBE_MONEY: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f", v.asDouble());
        return buf;
    }
    case DBE_DOUBLE: case DBE_CURDOUBLE: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v.asDouble());
        return buf;
    }
    case DBE_INTEGER: case DBE_SHORTINT: case DBE_AUTOINC: case DBE_ROWVERSION:
        return std::to_string(v.asInt());
    default:
        if (v.kind == Value::Int)
            return std::to_string(v.i);
        if (v.kind == Value::Real) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.15g", v.d);
            return buf;
        }
        return v.s;
    }
}

int compareText(std::string_view a, std::string_view b, bool noCase)
{
    size_t na = a.size(), nb = b.size();
    while (na > 0 && a[na - 1] == ' ')
        --na;
    while (nb > 0 && b[nb - 1] == ' ')
        --nb;
    size_t n = std::min(na, nb);
    for (size_t k = 0; k < n; ++k) {
        int ca = static_cast<unsigned char>(a[k]), cb = static_cast<unsigned char>(b[k]);
        if (noCase) {
            ca = std::toupper(ca);
            cb = std::toupper(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

int compareValues(const Value &a, const Value &b, uint16_t type)
{
    auto rank = [](const Value &v) {
        switch (v.kind) {
        case Value::Null: return 0;
        case Value::Int: case Value::Real: return 1;
        case Value::Text: return 2;
        default: return 3;
        }
    };
    int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (a.kind == Value::Int && b.kind == Value::Int)
            return a.i == b.i ? 0 : (a.i < b.i ? -1 : 1);
        double x = a.asDouble(), y = b.asDouble();
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    if (ra == 2 && std::string(collationOf(type)) != "BINARY")
        return compareText(a.s, b.s, type == DBE_CISTRING);
    int r = a.s.compare(b.s);
    return r == 0 ? 0 : (r < 0 ? -1 : 1);
}

} // namespace dbe
