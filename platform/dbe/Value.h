#pragma once
// Stored values and their conversions between the engine's field types, the
// SQLite storage form, the raw record layout and text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace dbe {

// A value as SQLite stores it. Empty engine values are Null.
struct Value {
    enum Kind : uint8_t { Null, Int, Real, Text, Blob };
    Kind kind = Null;
    int64_t i = 0;
    double d = 0;
    std::string s; // text or blob bytes

    static Value null() { return {}; }
    static Value ofInt(int64_t v) { Value x; x.kind = Int; x.i = v; return x; }
    static Value ofReal(double v) { Value x; x.kind = Real; x.d = v; return x; }
    static Value ofText(std::string v) { Value x; x.kind = Text; x.s = std::move(v); return x; }
    static Value ofBlob(std::string v) { Value x; x.kind = Blob; x.s = std::move(v); return x; }
    bool isNull() const { return kind == Null; }
    double asDouble() const;
    int64_t asInt() const;
    bool operator==(const Value &o) const;
};

Value columnValue(sqlite3_stmt *stmt, int col);
// Reads a column's value into an empty Value. The caller holds the
// database's mutex (DbMutexHold), as SQLite asks of a value taken from
// sqlite3_column_value.
void readValue(sqlite3_value *v, Value &out);

// Holds a connection's own mutex for a scope.
class DbMutexHold {
public:
    explicit DbMutexHold(sqlite3 *db) : m_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m_); }
    ~DbMutexHold() { sqlite3_mutex_leave(m_); }
    DbMutexHold(const DbMutexHold &) = delete;
    DbMutexHold &operator=(const DbMutexHold &) = delete;

private:
    sqlite3_mutex *m_;
};
int bindValue(sqlite3_stmt *stmt, int index, const Value &v);

struct ColumnDef;

// The rows of a query result held in memory, each packed into one text: per
// value its kind, then 8 bytes of number or a 4-byte length and the bytes.
// A row takes a small part of the memory of its Values, so a result of
// thousands of wide rows does not make the program grow with it.
class PackedRows {
public:
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // Appends the row stmt stands on, columns 0 to n - 1. The caller holds the
    // database's mutex (DbMutexHold).
    void append(sqlite3_stmt *stmt, int n);
    // Row r (0-based) into out, whose texts keep their room for the next row.
    void unpack(size_t r, std::vector<Value> &out) const;
    // Row r as the raw record of cols, byte for byte what valueToRaw writes
    // for each value (a column the row lacks is empty); a text goes straight
    // from the row into its slot.
    void toRaw(size_t r, const std::vector<ColumnDef> &cols, uint8_t *out) const;
    // Lets go of every row and of their memory.
    void clear()
    {
        std::vector<std::string>().swap(rows_);
        std::string().swap(building_);
    }

private:
    std::vector<std::string> rows_;
    std::string building_; // the row append is reading
};

// Engine field description.
struct ColumnDef {
    std::string name;    // as the program names it
    std::string sqlName; // column name in storage
    uint16_t type = 0;
    uint32_t length = 0;
    uint16_t decimals = 0;
    uint32_t offset = 0; // in the raw record
    uint32_t rawLength = 0;
};

// Size of a column's slot in the raw record.
uint32_t rawLengthOf(uint16_t type, uint32_t length);
// Storage declaration of a column ("TEXT COLLATE RTRIM", "INTEGER", ...).
std::string storageDecl(uint16_t type);
// Collation to use when comparing a column of this type.
const char *collationOf(uint16_t type);
// ASCII upper case: names of tables, fields and parameters match without case.
std::string upperText(std::string s);
bool isStringType(uint16_t type);
bool isBlobType(uint16_t type);
bool isNumberType(uint16_t type);
bool isDateType(uint16_t type);
// One of the engine's column types.
bool isKnownType(uint16_t type);

// Dates: julian day numbers and "YYYY-MM-DD".
bool julianToYmd(int64_t julian, int &y, int &m, int &d);
int64_t ymdToJulian(int y, int m, int d);
bool validYmd(int y, int m, int d);
std::string julianToIso(int64_t julian);
std::optional<int64_t> isoToJulian(const std::string &iso);
// "YYYYMMDD", "YYYY-MM-DD" or "MM/DD/YYYY"; nullopt when none of them fits.
std::optional<int64_t> parseDateText(const std::string &text);
std::string msToTimeText(int64_t ms);            // "HH:MM:SS.mmm"
std::optional<int64_t> parseTimeText(const std::string &text); // "HH:MM[:SS[.mmm]]"

// Conversions into storage; false when the input does not suit the type.
bool valueFromText(const ColumnDef &c, const std::string &text, Value &out);
bool valueFromDouble(const ColumnDef &c, double v, Value &out);
bool valueFromRaw(const ColumnDef &c, const uint8_t *raw, uint32_t len, Value &out);

// Raw slot of a value (writes c.rawLength bytes).
void valueToRaw(const ColumnDef &c, const Value &v, uint8_t *out);
void emptyRaw(const ColumnDef &c, uint8_t *out);
// Text form of a value (dates "YYYYMMDD", numbers with their decimals, strings padded
// to their length unless trimmed).
std::string valueToText(const ColumnDef &c, const Value &v);

// Compares texts with trailing blanks ignored, and case too when noCase.
int compareText(std::string_view a, std::string_view b, bool noCase);
// Compares two stored values the way an index of that type orders them.
int compareValues(const Value &a, const Value &b, uint16_t type);

} // namespace dbe
