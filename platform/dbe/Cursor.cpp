// Cursors: order, scopes, filters, seek and navigation over one table, and
// reading and writing its current record.
//
// A position is the current row's key in the handle's order plus its record
// number, so moving on is a query for the rows past that key. While a handle
// keeps stepping one way and nothing is written, the same query keeps running.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine.h"

namespace dbe {

namespace {

// A piece of WHERE clause with its bound values in order.
struct Cond {
    std::string sql;
    std::vector<Value> binds;
    void add(const std::string &s, const std::vector<Value> &b = {})
    {
        if (s.empty())
            return;
        sql += (sql.empty() ? "(" : " AND (") + s + ")";
        binds.insert(binds.end(), b.begin(), b.end());
    }
    void add(const Cond &c) { add(c.sql, c.binds); }
};

struct Segment {
    std::string expr; // SQL of the column (or of its prefix)
    Value val;
};

std::string col(const ColumnDef &c) { return sql::quoteName(c.sqlName); }

// Rows that come after (or before) the given segment values in an order that is
// ascending, or descending when desc; inclusive also takes the equal rows.
Cond lexi(const std::vector<Segment> &segs, bool desc, bool after, bool inclusive)
{
    Cond out;
    if (segs.empty()) {
        if (!inclusive)
            out.add("0");
        return out;
    }
    bool anyNull = std::any_of(segs.begin(), segs.end(), [](const Segment &s) { return s.val.isNull(); });
    if (!desc && after && !anyNull) {
        // A row value lets SQLite walk the index from the key.
        std::string l = "(", r = "(";
        for (size_t k = 0; k < segs.size(); ++k) {
            l += (k ? ", " : "") + segs[k].expr;
            r += k ? ", ?" : "?";
            out.binds.push_back(segs[k].val);
        }
        out.sql = l + ") " + (inclusive ? ">=" : ">") + " " + r + ")";
        return out;
    }
    // Is the column past the value in the order we walk? (NULL sorts first.)
    bool greater = after != desc;
    std::string sql;
    std::vector<Value> binds;
    auto strict = [&](const Segment &s, std::string &out, std::vector<Value> &b) {
        if (greater) {
            if (s.val.isNull())
                out = s.expr + " IS NOT NULL";
            else {
                out = s.expr + " > ?";
                b.push_back(s.val);
            }
        } else {
            if (s.val.isNull())
                out = "0";
            else {
                out = "(" + s.expr + " < ? OR " + s.expr + " IS NULL)";
                b.push_back(s.val);
            }
        }
    };
    auto equal = [&](const Segment &s, std::string &out, std::vector<Value> &b) {
        if (s.val.isNull())
            out = s.expr + " IS NULL";
        else {
            out = s.expr + " = ?";
            b.push_back(s.val);
        }
    };
    std::vector<std::string> terms;
    for (size_t i = 0; i <= segs.size(); ++i) {
        if (i == segs.size() && !inclusive)
            break;
        std::string t;
        for (size_t j = 0; j < i; ++j) {
            std::string e;
            equal(segs[j], e, binds);
            t += (t.empty() ? "" : " AND ") + e;
        }
        if (i < segs.size()) {
            std::string s;
            strict(segs[i], s, binds);
            t += (t.empty() ? "" : " AND ") + s;
        }
        terms.push_back("(" + t + ")");
    }
    for (size_t k = 0; k < terms.size(); ++k)
        sql += (k ? " OR " : "") + terms[k];
    out.sql = "(" + sql + ")";
    out.binds = binds;
    return out;
}

bool descending(const Index *ix) { return ix && (ix->def.flags & DBE_DESCENDING); }

// The segments of a key on an index (the last one by prefix when the key says so).
std::vector<Segment> keySegments(const Index &ix, const Key &k)
{
    std::vector<Segment> segs;
    const auto &cols = ix.table->meta.cols;
    for (size_t i = 0; i < k.vals.size() && i < ix.def.cols.size(); ++i) {
        const ColumnDef &c = cols[static_cast<size_t>(ix.def.cols[i])];
        Segment s{col(c), k.vals[i]};
        if (i + 1 == k.vals.size() && k.prefixLen > 0)
            s.expr = "substr(" + col(c) + ", 1, " + std::to_string(k.prefixLen) + ") COLLATE " + collationOf(c.type);
        segs.push_back(s);
    }
    return segs;
}

// The current row's segments in the handle's order, record number last.
std::vector<Segment> rowSegments(Table &t, Index *ix, const std::vector<Value> &row, int64_t recno)
{
    std::vector<Segment> segs;
    if (ix)
        for (int c : ix->def.cols)
            segs.push_back({col(t.meta.cols[static_cast<size_t>(c)]), row[static_cast<size_t>(c)]});
    segs.push_back({"rowid", Value::ofInt(recno)});
    return segs;
}

Cond visibility(Table &t, Index *ix, bool filters, bool scopes)
{
    Cond c;
    if (filters) {
        if (t.filter)
            c.add(t.filter->sql, t.filter->binds);
        if (t.aof)
            c.add(t.aof->sql, t.aof->binds);
    }
    if (ix) {
        if (ix->condition)
            c.add(ix->condition->sql, ix->condition->binds);
        if (scopes && ix->top)
            c.add(lexi(keySegments(*ix, *ix->top), descending(ix), true, !ix->top->after));
        if (scopes && ix->bottom)
            c.add(lexi(keySegments(*ix, *ix->bottom), descending(ix), false, true));
    }
    return c;
}

std::string orderBy(Table &t, Index *ix, bool reverse)
{
    bool desc = descending(ix) != reverse;
    std::string dir = desc ? " DESC" : "";
    std::string out;
    if (ix)
        for (int c : ix->def.cols)
            out += col(t.meta.cols[static_cast<size_t>(c)]) + dir + ", ";
    return " ORDER BY " + out + "rowid" + dir;
}

std::string columnList(const Table &t)
{
    std::string out = "rowid";
    for (const auto &c : t.meta.cols)
        out += ", " + col(c);
    return out;
}

sqlite3_stmt *prepare(Table &t, const std::string &sql, const std::vector<Value> &binds)
{
    spill(t);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(t.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        raiseSql(t.db);
    for (size_t k = 0; k < binds.size(); ++k)
        bindValue(st, static_cast<int>(k + 1), binds[k]);
    return st;
}

void startScan(Table &t, Index *ix, int dir, const Cond &extra, int64_t offset = 0)
{
    // A walk that goes on in the same order reads more at a time.
    const bool goesOn = t.scanning && t.scanIndex == ix && t.scanDir == dir;
    const int64_t batch = goesOn ? std::min<int64_t>(t.scanBatch * 4, 1024) : 16;
    t.resetScan();
    Cond c = visibility(t, ix, true, true);
    c.add(extra);
    std::string sql = "SELECT " + columnList(t) + " FROM " + t.from() + (c.sql.empty() ? "" : " WHERE " + c.sql) +
                      orderBy(t, ix, dir < 0) + " LIMIT " + std::to_string(batch);
    if (offset > 0)
        sql += " OFFSET " + std::to_string(offset);
    sqlite3_stmt *st = prepare(t, sql, c.binds);
    int rc;
    const size_t width = t.meta.cols.size();
    t.aheadRecnos.reserve(static_cast<size_t>(batch));
    t.ahead.reserve(static_cast<size_t>(batch) * width);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        t.aheadRecnos.push_back(sqlite3_column_int64(st, 0));
        for (size_t k = 0; k < width; ++k)
            t.ahead.push_back(columnValue(st, static_cast<int>(k + 1)));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        t.resetScan();
        raiseSql(t.db);
    }
    t.scanning = true;
    t.scanMore = static_cast<int64_t>(t.aheadRecnos.size()) == batch;
    t.scanBatch = batch;
    t.scanIndex = ix;
    t.scanDir = dir;
    t.scanVersion = dataVersion();
}

bool stepScan(Table &t)
{
    if (t.aheadPos >= t.aheadRecnos.size()) {
        t.resetScan();
        return false;
    }
    const size_t width = t.meta.cols.size();
    t.recno = t.aheadRecnos[t.aheadPos];
    t.cur.resize(width);
    std::move(t.ahead.begin() + static_cast<ptrdiff_t>(t.aheadPos * width),
              t.ahead.begin() + static_cast<ptrdiff_t>((t.aheadPos + 1) * width), t.cur.begin());
    ++t.aheadPos;
    t.hasRow = true;
    t.bof = t.eof = false;
    t.deleted = false;
    t.scanRow = t.recno;
    return true;
}

// Whether the next row of the walk is the one read ahead (none when the walk
// has ended); a batch used up goes on from the current row.
bool canContinue(const Table &t, const Index *ix, int dir)
{
    return t.scanning && t.scanIndex == ix && t.scanDir == dir && t.scanVersion == dataVersion() && t.hasRow &&
           !t.deleted && t.scanRow == t.recno && !t.pending && (t.aheadPos < t.aheadRecnos.size() || !t.scanMore);
}

void flushPending(Table &t)
{
    if (t.pending)
        writeRecord(t);
}

bool readRecord(Table &t, int64_t recno, std::vector<Value> &row)
{
    sqlite3_stmt *st = prepare(t, "SELECT " + columnList(t) + " FROM " + t.from() + " WHERE rowid = ?", {Value::ofInt(recno)});
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        row.resize(t.meta.cols.size());
        for (size_t k = 0; k < t.meta.cols.size(); ++k)
            row[k] = columnValue(st, static_cast<int>(k + 1));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseSql(t.db);
    return rc == SQLITE_ROW;
}

// The row as stored now, even when another program wrote it: an open scan keeps
// its connection on an older snapshot, so the connection's scans end first.
bool readStoredRecord(Table &t, int64_t recno, std::vector<Value> &row)
{
    t.conn->resetScans();
    return readRecord(t, recno, row);
}

int64_t scalar(Table &t, const std::string &sql, const std::vector<Value> &binds)
{
    sqlite3_stmt *st = prepare(t, sql, binds);
    int rc = sqlite3_step(st);
    int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raiseSql(t.db);
    return v;
}

// Runs one changing statement on the table.
void runOnce(Table &t, const std::string &sql, const std::vector<Value> &binds)
{
    // An open scan would keep the connection on its snapshot, and a write from
    // there fails at once when another process has written since.
    if (!t.conn->inTransaction)
        t.conn->resetScans();
    SqlRun run(*t.conn);
    sqlite3_stmt *st = prepare(t, sql, binds);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        raiseSql(t.db);
}

// What a write reads and changes goes in one commit, with the table's file
// locked for writing from the start; inside the connection's transaction it
// is part of that. However the write ends short of its commit (the wait for
// the file's lock included), its own transaction is rolled back.
class WriteStep {
public:
    explicit WriteStep(Table &t) : tx_(begin(t))
    {
        if (tx_)
            t.conn->takeWriteLock(t.schema);
    }
    void commit()
    {
        if (tx_)
            tx_->commit();
    }
    WriteStep(const WriteStep &) = delete;
    WriteStep &operator=(const WriteStep &) = delete;

private:
    static std::optional<OwnTransaction> begin(Table &t)
    {
        if (t.conn->inTransaction)
            return std::nullopt;
        t.conn->resetScans();
        return std::optional<OwnTransaction>(std::in_place, t.db);
    }
    std::optional<OwnTransaction> tx_; // none inside the connection's transaction
};

// The number the next new record takes: past every record there is and every
// one ever deleted.
int64_t nextRecordNumber(Table &t)
{
    std::string seq = "(SELECT seq FROM " + sql::quoteName(t.schema) + ".dbe_tables WHERE name = ?)";
    return scalar(t, "SELECT max(ifnull(" + seq + ", 0), ifnull((SELECT max(rowid) FROM " + t.from() + "), 0)) + 1",
                  {Value::ofText(t.meta.sqlName)});
}

// A new record goes in with its values, taking its number, in one commit:
// an append never leaves an empty record behind, and two workstations
// appending at once each get their own number.
void insertRecord(Table &t)
{
    std::string names = "rowid", marks = "?";
    std::vector<Value> binds{Value::null()};
    for (size_t k = 0; k < t.meta.cols.size(); ++k) {
        if (!t.dirty[k])
            continue;
        names += ", " + col(t.meta.cols[k]);
        marks += ", ?";
        binds.push_back(t.buf[k]);
    }
    std::vector<Value> row;
    WriteStep step(t);
    const int64_t recno = nextRecordNumber(t);
    binds[0] = Value::ofInt(recno);
    runOnce(t, "INSERT INTO " + t.from() + " (" + names + ") VALUES (" + marks + ")", binds);
    readRecord(t, recno, row);
    step.commit();
    dataChanged();
    t.cur = row;
    t.recno = recno;
    t.hasRow = true;
    t.bof = t.eof = t.deleted = false;
    for (size_t k = 0; k < t.meta.cols.size(); ++k)
        if (t.meta.cols[k].type == DBE_AUTOINC && !row[k].isNull())
            t.lastAutoinc = row[k].asInt();
    t.pending = t.appended = false;
}

void deleteRow(Table &t)
{
    t.resetScan();
    Writing writing(t);
    runOnce(t, "DELETE FROM " + t.from() + " WHERE rowid = ?", {Value::ofInt(t.recno)});
    dataChanged();
}

void checkWritable(const Table &t)
{
    if (t.readOnly || t.isCursor)
        raise(DBE_ERR_TABLE_READONLY, "The table " + t.meta.name + " is read-only.");
}

// Whether a query result serves a move from its rows in memory: in its own
// order without filters. Otherwise its rows go to SQL first.
bool inMemory(Table &t, Index *ix)
{
    if (!t.isCursor || t.spilled)
        return false;
    if (!ix && !t.filter && !t.aof)
        return true;
    spill(t);
    return false;
}

void showRow(Table &t, int64_t recno)
{
    t.recno = recno;
    t.hasRow = true;
    t.bof = t.eof = t.deleted = false;
}

void showNone(Table &t, bool bof, bool eof)
{
    t.hasRow = false;
    t.bof = bof;
    t.eof = eof;
}

const std::vector<Value> &currentRow(Table &t)
{
    if (t.isCursor && !t.spilled && t.unpacked != t.recno) {
        t.cur.reserve(t.meta.cols.size());
        t.rows.unpack(static_cast<size_t>(t.recno - 1), t.cur);
        t.unpacked = t.recno;
    }
    return t.cur;
}

} // namespace

void spill(Table &t)
{
    if (!t.isCursor || t.spilled)
        return;
    Connection &c = *t.conn;
    const std::string name = "main." + sql::quoteName(t.meta.sqlName);
    std::string ddl, cols, marks;
    for (const auto &cd : t.meta.cols) {
        ddl += (ddl.empty() ? "" : ", ") + col(cd) + " " + storageDecl(cd.type);
        cols += ", " + col(cd);
        marks += ", ?";
    }
    exec(c.results, "CREATE TABLE " + name + " (" + ddl + ")");
    sqlite3_stmt *ins = nullptr;
    try {
        if (sqlite3_prepare_v2(c.results, ("INSERT INTO " + name + " (rowid" + cols + ") VALUES (?" + marks + ")").c_str(), -1,
                               &ins, nullptr) != SQLITE_OK)
            raiseSql(c.results);
        OwnTransaction tx(c.results);
        std::vector<Value> row;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            sqlite3_bind_int64(ins, 1, static_cast<int64_t>(r + 1));
            t.rows.unpack(r, row);
            for (size_t k = 0; k < row.size(); ++k)
                bindValue(ins, static_cast<int>(k + 2), row[k]);
            if (sqlite3_step(ins) != SQLITE_DONE)
                raiseSql(c.results);
            sqlite3_reset(ins);
        }
        tx.commit();
        sqlite3_finalize(ins);
        ins = nullptr;
        for (const auto &ix : t.meta.indexes) {
            std::string list;
            for (int k : ix.cols)
                list += (list.empty() ? "" : ", ") + col(t.meta.cols[static_cast<size_t>(k)]) +
                        ((ix.flags & DBE_DESCENDING) ? " DESC" : "");
            exec(c.results, "CREATE INDEX main." + sql::quoteName(t.meta.sqlName + "$" + ix.name) + " ON " +
                                sql::quoteName(t.meta.sqlName) + " (" + list + ")");
        }
    } catch (...) {
        sqlite3_finalize(ins);
        sqlite3_exec(c.results, ("DROP TABLE IF EXISTS " + name).c_str(), nullptr, nullptr, nullptr);
        throw;
    }
    if (t.hasRow)
        currentRow(t);
    t.spilled = true;
    t.rows.clear();
    t.unpacked = 0;
}

// ---- navigation --------------------------------------------------------------------

void gotoTop(Table &t, Index *ix)
{
    flushPending(t);
    if (inMemory(t, ix)) {
        if (t.rows.empty())
            showNone(t, true, true);
        else
            showRow(t, 1);
        return;
    }
    startScan(t, ix, +1, {});
    if (!stepScan(t)) {
        t.bof = t.eof = true;
        t.hasRow = false;
    }
}

void gotoBottom(Table &t, Index *ix)
{
    flushPending(t);
    if (inMemory(t, ix)) {
        if (t.rows.empty())
            showNone(t, true, true);
        else
            showRow(t, static_cast<int64_t>(t.rows.size()));
        return;
    }
    startScan(t, ix, -1, {});
    if (!stepScan(t)) {
        t.bof = t.eof = true;
        t.hasRow = false;
    }
}

void gotoBOF(Table &t)
{
    flushPending(t);
    t.resetScan();
    t.bof = true;
    t.eof = false;
    t.hasRow = false;
}

void skip(Table &t, Index *ix, int32_t n)
{
    flushPending(t);
    if (n == 0) {
        refresh(t);
        return;
    }
    int dir = n > 0 ? 1 : -1;
    int64_t steps = std::llabs(static_cast<long long>(n));
    if (inMemory(t, ix)) {
        const auto size = static_cast<int64_t>(t.rows.size());
        int64_t from = t.recno;
        if (!t.hasRow) {
            if (dir > 0 && t.bof && !t.eof)
                from = 0;
            else if (dir < 0 && t.eof && !t.bof)
                from = size + 1;
            else
                return;
        }
        if (size == 0)
            showNone(t, true, true);
        else if (from + n < 1)
            showNone(t, true, false);
        else if (from + n > size)
            showNone(t, false, true);
        else
            showRow(t, from + n);
        return;
    }
    if (!t.hasRow) {
        // From before the first row forward, or from past the last backward, the
        // first step lands on the end of the table.
        if (dir > 0 && t.bof && !t.eof)
            gotoTop(t, ix);
        else if (dir < 0 && t.eof && !t.bof)
            gotoBottom(t, ix);
        else
            return;
        if (!t.hasRow)
            return;
        --steps;
    }
    for (int64_t k = 0; k < steps; ++k) {
        if (!canContinue(t, ix, dir))
            startScan(t, ix, dir, lexi(rowSegments(t, ix, t.cur, t.recno), descending(ix), dir > 0, false));
        if (!stepScan(t)) {
            t.hasRow = false;
            t.eof = dir > 0;
            t.bof = dir < 0;
            return;
        }
    }
}

bool gotoRecord(Table &t, int64_t recno)
{
    flushPending(t);
    t.resetScan();
    if (t.isCursor && !t.spilled) {
        if (recno <= 0 || recno > static_cast<int64_t>(t.rows.size())) {
            showNone(t, false, true);
            return false;
        }
        showRow(t, recno);
        return true;
    }
    std::vector<Value> row;
    if (recno <= 0 || !readRecord(t, recno, row)) {
        t.hasRow = false;
        t.eof = true;
        t.bof = false;
        return false;
    }
    t.cur = row;
    t.recno = recno;
    t.hasRow = true;
    t.bof = t.eof = t.deleted = false;
    return true;
}

void refresh(Table &t)
{
    if (!t.hasRow || (t.isCursor && !t.spilled)) // a result in memory is what it was when it was read
        return;
    std::vector<Value> row;
    if (readStoredRecord(t, t.recno, row))
        t.cur = row;
    else
        t.deleted = true;
}

int64_t countRows(Table &t, Index *ix, uint16_t option)
{
    Cond c = visibility(t, option == DBE_RESPECTFILTERS ? ix : (option == DBE_RESPECTSCOPES ? ix : nullptr),
                        option == DBE_RESPECTFILTERS, option != DBE_IGNOREFILTERS);
    if (ix && option == DBE_IGNOREFILTERS && ix->condition)
        c.add(ix->condition->sql, ix->condition->binds);
    if (c.sql.empty() && t.isCursor && !t.spilled)
        return static_cast<int64_t>(t.rows.size());
    return scalar(t, "SELECT count(*) FROM " + t.from() + (c.sql.empty() ? "" : " WHERE " + c.sql), c.binds);
}

int64_t keyNumber(Table &t, Index *ix, uint16_t option)
{
    if (!t.hasRow)
        return 0;
    if (inMemory(t, ix))
        return t.recno;
    Cond c = visibility(t, ix, option == DBE_RESPECTFILTERS, option != DBE_IGNOREFILTERS);
    c.add(lexi(rowSegments(t, ix, t.cur, t.recno), descending(ix), false, true));
    return scalar(t, "SELECT count(*) FROM " + t.from() + " WHERE " + c.sql, c.binds);
}

bool isVisible(Table &t, Index *ix)
{
    if (!t.hasRow || t.deleted)
        raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record.");
    Cond shown = visibility(t, ix, true, true);
    if (shown.sql.empty())
        return true;
    Cond c;
    c.add("rowid = ?", {Value::ofInt(t.recno)});
    c.add(shown);
    return scalar(t, "SELECT count(*) FROM " + t.from() + " WHERE " + c.sql, c.binds) > 0;
}

void setRelKeyPos(Table &t, Index *ix, double pos)
{
    flushPending(t);
    int64_t n = countRows(t, ix, DBE_RESPECTFILTERS);
    pos = std::clamp(std::isfinite(pos) ? pos : 0.0, 0.0, 1.0);
    // The k-th of n keys sits at k / n: position p is key ceil(p * n), counted from 0 here.
    int64_t k = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(pos * static_cast<double>(n) - 1e-9)) - 1, 0,
                                    std::max<int64_t>(n - 1, 0));
    if (inMemory(t, ix)) {
        if (n == 0)
            showNone(t, true, true);
        else
            showRow(t, k + 1);
        return;
    }
    startScan(t, ix, +1, {}, k);
    if (!stepScan(t)) {
        t.hasRow = false;
        t.eof = true;
        t.bof = n == 0;
    }
}

int compareRows(Table &t, Index *ix, int64_t a, int64_t b)
{
    if (ix) {
        std::vector<Value> ra, rb;
        if (!readRecord(t, a, ra) || !readRecord(t, b, rb))
            raise(DBE_ERR_INVALID_RECORD_NUMBER, "The bookmark does not name a record.");
        for (int c : ix->def.cols) {
            auto k = static_cast<size_t>(c);
            int r = compareValues(ra[k], rb[k], t.meta.cols[k].type);
            if (r != 0)
                return descending(ix) ? -r : r;
        }
    }
    int r = a == b ? 0 : (a < b ? -1 : 1);
    return descending(ix) ? -r : r;
}

// ---- keys and seek ------------------------------------------------------------------

namespace {

uint16_t segmentWidth(const ColumnDef &c)
{
    switch (c.type) {
    case DBE_STRING: case DBE_CISTRING: case DBE_NUMERIC: case DBE_RAW: return static_cast<uint16_t>(c.length);
    case DBE_DATE: case DBE_COMPACTDATE: return 8;
    case DBE_LOGICAL: return 1;
    case DBE_SHORTINT: return 6;
    case DBE_INTEGER: return 11;
    case DBE_AUTOINC: return 10;
    case DBE_TIME: return 12;
    case DBE_TIMESTAMP: case DBE_MODTIME: return 23;
    default: return 20;
    }
}

template <typename T> void put(std::string &s, T v) { s.append(reinterpret_cast<const char *>(&v), sizeof v); }

template <typename T> bool get(const uint8_t *&p, const uint8_t *end, T &v)
{
    if (end - p < static_cast<std::ptrdiff_t>(sizeof v))
        return false;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return true;
}

} // namespace

uint16_t keyWidth(const Index &ix)
{
    uint32_t w = 0;
    for (int c : ix.def.cols)
        w += segmentWidth(ix.table->meta.cols[static_cast<size_t>(c)]);
    return static_cast<uint16_t>(std::min<uint32_t>(w, DBE_MAX_KEY_SIZE));
}

// Raw keys: "DK", segment count, flags, then per segment its kind, length and bytes.
std::string encodeKey(const Key &k)
{
    std::string s = "DK";
    s += static_cast<char>(k.vals.size());
    s += static_cast<char>(k.after ? 1 : 0);
    for (const auto &v : k.vals) {
        s += static_cast<char>(v.kind);
        switch (v.kind) {
        case Value::Int: put<int64_t>(s, v.i); break;
        case Value::Real: put<double>(s, v.d); break;
        case Value::Text: case Value::Blob:
            put<uint32_t>(s, static_cast<uint32_t>(v.s.size()));
            s += v.s;
            break;
        default: break;
        }
    }
    return s;
}

static Key decodeKey(const uint8_t *p, uint16_t len)
{
    const uint8_t *end = p + len;
    Key k;
    if (len < 4 || p[0] != 'D' || p[1] != 'K')
        raise(DBE_ERR_INVALID_VALUE, "The key was not built by this engine.");
    size_t n = p[2];
    k.after = p[3] & 1;
    p += 4;
    for (size_t i = 0; i < n; ++i) {
        if (p >= end)
            raise(DBE_ERR_INVALID_VALUE, "The key is cut short.");
        Value v;
        v.kind = static_cast<Value::Kind>(*p++);
        bool ok = true;
        switch (v.kind) {
        case Value::Null: break;
        case Value::Int: ok = get(p, end, v.i); break;
        case Value::Real: ok = get(p, end, v.d); break;
        case Value::Text: case Value::Blob: {
            uint32_t sz = 0;
            ok = get(p, end, sz) && static_cast<size_t>(end - p) >= sz;
            if (ok) {
                v.s.assign(reinterpret_cast<const char *>(p), sz);
                p += sz;
            }
            break;
        }
        default: ok = false;
        }
        if (!ok)
            raise(DBE_ERR_INVALID_VALUE, "The key is malformed.");
        k.vals.push_back(v);
    }
    return k;
}

Key keyFromInput(Index &ix, const uint8_t *key, uint16_t len, uint16_t dataType)
{
    if (!key && len)
        raise(DBE_ERR_INVALID_VALUE, "No key was given.");
    if (len > DBE_MAX_KEY_SIZE + 1)
        raise(DBE_ERR_DATA_TOO_LONG, "The key is longer than " + std::to_string(DBE_MAX_KEY_SIZE) + " bytes.");
    const auto &cols = ix.table->meta.cols;
    if (ix.def.cols.empty())
        raise(DBE_ERR_INVALID_VALUE, "The index has no segments.");
    const ColumnDef &first = cols[static_cast<size_t>(ix.def.cols[0])];
    Key k;
    if (dataType == DBE_RAWKEY) {
        k = decodeKey(key, len);
        if (k.vals.size() > ix.def.cols.size())
            raise(DBE_ERR_INVALID_VALUE, "The key has more values than the index has segments.");
    } else if (dataType == DBE_DOUBLEKEY) {
        double d;
        if (len < sizeof d)
            raise(DBE_ERR_INVALID_VALUE, "A double key needs 8 bytes.");
        std::memcpy(&d, key, sizeof d);
        Value v;
        if (!valueFromDouble(first, d, v))
            raise(DBE_ERR_INVALID_VALUE, "The key does not suit the index.");
        k.vals.push_back(v);
    } else if (dataType == DBE_STRINGKEY) {
        std::string text(reinterpret_cast<const char *>(key), len);
        text = text.substr(0, text.find('\0'));
        k.given = text;
        size_t pos = 0;
        for (size_t i = 0; i < ix.def.cols.size() && pos < text.size(); ++i) {
            const ColumnDef &c = cols[static_cast<size_t>(ix.def.cols[i])];
            bool last = i + 1 == ix.def.cols.size();
            size_t w = last ? text.size() - pos : segmentWidth(c);
            std::string part = text.substr(pos, w);
            pos += part.size();
            bool partial = part.size() < segmentWidth(c);
            Value v;
            if (isStringType(c.type)) {
                while (!part.empty() && part.back() == ' ')
                    part.pop_back();
                if (part.empty() && partial)
                    break;
                v = Value::ofText(part);
                k.vals.push_back(v);
                if (partial) {
                    k.prefixLen = part.size();
                    break;
                }
                continue;
            }
            if (!valueFromText(c, part, v))
                raise(DBE_ERR_INVALID_VALUE, "The key text \"" + part + "\" does not suit field " + c.name + ".");
            k.vals.push_back(v);
        }
    } else {
        raise(DBE_ERR_INVALID_OPTION, "Unknown key type " + std::to_string(dataType) + ".");
    }
    if (k.given.empty())
        k.given.assign(reinterpret_cast<const char *>(key), len);
    return k;
}

bool seek(Index &ix, const Key &k, uint16_t seekType)
{
    Table &t = *ix.table;
    flushPending(t);
    bool strictly = k.after || seekType == DBE_SEEKGT;
    startScan(t, &ix, +1, lexi(keySegments(ix, k), descending(&ix), true, !strictly));
    if (!stepScan(t)) {
        t.hasRow = false;
        t.eof = true;
        t.bof = false;
        return false;
    }
    bool found = !strictly;
    for (size_t i = 0; found && i < k.vals.size(); ++i) {
        auto c = static_cast<size_t>(ix.def.cols[i]);
        const ColumnDef &cd = t.meta.cols[c];
        Value rowVal = t.cur[c];
        if (i + 1 == k.vals.size() && k.prefixLen > 0 && rowVal.kind == Value::Text)
            rowVal.s = rowVal.s.substr(0, k.prefixLen);
        found = compareValues(rowVal, k.vals[i], cd.type) == 0;
    }
    if (!found && seekType == DBE_HARDSEEK) {
        t.resetScan();
        t.hasRow = false;
        t.eof = true;
        t.bof = false;
    }
    return found;
}

// ---- filters ---------------------------------------------------------------------------

void setFilter(Table &t, bool aof, const std::string &text)
{
    expr::Compiled compiled;
    try {
        compiled = expr::compile(text, t.meta.cols, t.exact);
    } catch (const std::runtime_error &e) {
        raise(DBE_ERR_INVALID_EXPRESSION, std::string("Invalid filter expression: ") + e.what());
    }
    (aof ? t.aof : t.filter) = compiled;
    (aof ? t.aofText : t.filterText) = text;
    t.resetScan();
}

void clearFilter(Table &t, bool aof)
{
    auto &f = aof ? t.aof : t.filter;
    if (!f)
        raise(DBE_ERR_NO_FILTER, aof ? "There is no optimized filter to clear." : "There is no filter to clear.");
    f.reset();
    (aof ? t.aofText : t.filterText).clear();
    t.resetScan();
}

bool evalExpr(Table &t, const std::string &text)
{
    expr::Compiled compiled;
    try {
        compiled = expr::compile(text, t.meta.cols, t.exact);
    } catch (const std::runtime_error &e) {
        raise(DBE_ERR_INVALID_EXPRESSION, std::string("Invalid expression: ") + e.what());
    }
    if (!t.hasRow)
        raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record.");
    auto binds = compiled.binds;
    binds.push_back(Value::ofInt(t.recno));
    return scalar(t, "SELECT count(*) FROM " + t.from() + " WHERE (" + compiled.sql + ") AND rowid = ?", binds) > 0;
}

// ---- records ----------------------------------------------------------------------------

const Value &fieldValue(Table &t, int c)
{
    static const Value none;
    auto k = static_cast<size_t>(c);
    if (t.pending)
        return t.buf[k];
    if (!t.hasRow)
        return none;
    const auto &row = currentRow(t);
    return k < row.size() ? row[k] : none;
}

const std::vector<Value> &recordValues(Table &t)
{
    return t.pending ? t.buf : currentRow(t);
}

static void beginEdit(Table &t)
{
    if (t.pending)
        return;
    checkWritable(t);
    if (!t.hasRow || t.deleted)
        raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record to change.");
    t.buf = t.cur;
    t.dirty.assign(t.meta.cols.size(), false);
    t.pending = true;
    t.appended = false;
}

void setFieldValue(Table &t, int c, const Value &v)
{
    beginEdit(t);
    t.buf[static_cast<size_t>(c)] = v;
    t.dirty[static_cast<size_t>(c)] = true;
}

void appendRecord(Table &t)
{
    flushPending(t);
    checkWritable(t);
    t.resetScan();
    // Nothing is stored until the record is written; the number shown till
    // then is the one it would take now.
    t.recno = nextRecordNumber(t);
    t.cur.assign(t.meta.cols.size(), Value::null());
    t.hasRow = true;
    t.bof = t.eof = t.deleted = false;
    t.buf = t.cur;
    t.dirty.assign(t.meta.cols.size(), false);
    t.pending = true;
    t.appended = true;
}

void writeRecord(Table &t)
{
    if (!t.pending)
        return;
    if (t.appended) {
        insertRecord(t);
        return;
    }
    std::string set;
    std::vector<Value> binds;
    for (size_t k = 0; k < t.meta.cols.size(); ++k) {
        if (!t.dirty[k])
            continue;
        set += (set.empty() ? "" : ", ") + col(t.meta.cols[k]) + " = ?";
        binds.push_back(t.buf[k]);
    }
    if (!set.empty()) {
        binds.push_back(Value::ofInt(t.recno));
        Writing writing(t);
        WriteStep step(t);
        std::vector<Value> stored;
        if (!readRecord(t, t.recno, stored)) {
            t.pending = false;
            t.deleted = true;
            raise(DBE_ERR_INVALID_RECORD_NUMBER, "Record " + std::to_string(t.recno) + " was deleted by another user.");
        }
        // A value written from an older reading would undo what another
        // user wrote since.
        for (size_t k = 0; k < t.meta.cols.size(); ++k)
            if (t.dirty[k] && !(stored[k] == t.cur[k]))
                raise(DBE_ERR_RECORD_CHANGED, "Record " + std::to_string(t.recno) + " of table " + t.meta.name +
                                                  " was changed by another user.");
        runOnce(t, "UPDATE " + t.from() + " SET " + set + " WHERE rowid = ?", binds);
        readRecord(t, t.recno, stored);
        step.commit();
        dataChanged();
        t.cur = std::move(stored);
    } else {
        t.cur = t.buf;
    }
    t.pending = t.appended = false;
}

void deleteRecord(Table &t)
{
    if (t.pending && t.appended) {
        cancelUpdate(t);
        return;
    }
    checkWritable(t);
    if (!t.hasRow || t.deleted)
        raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record to delete.");
    t.pending = false;
    deleteRow(t);
    t.deleted = true;
    if (lockedByHandle(t, t.recno))
        unlockRecord(t, t.recno);
}

void cancelUpdate(Table &t)
{
    if (!t.pending)
        raise(DBE_ERR_NO_PENDING_UPDATE, "There is no pending update to cancel.");
    t.pending = false;
    if (t.appended) {
        // Nothing of it was stored.
        t.appended = false;
        t.hasRow = false;
        t.eof = true;
        t.bof = false;
    }
}

uint32_t recordCRC(Table &t)
{
    if (!t.hasRow)
        raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record.");
    std::vector<Value> row;
    if (t.isCursor && !t.spilled)
        row = currentRow(t);
    else if (!readStoredRecord(t, t.recno, row))
        raise(DBE_ERR_INVALID_RECORD_NUMBER, "Record " + std::to_string(t.recno) + " no longer exists.");
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const auto &v : row) {
        std::string bytes(1, static_cast<char>(v.kind));
        if (v.kind == Value::Int)
            bytes.append(reinterpret_cast<const char *>(&v.i), sizeof v.i);
        else if (v.kind == Value::Real)
            bytes.append(reinterpret_cast<const char *>(&v.d), sizeof v.d);
        else {
            auto n = static_cast<uint32_t>(v.s.size());
            bytes.append(reinterpret_cast<const char *>(&n), sizeof n);
            bytes += v.s;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size()));
    }
    return static_cast<uint32_t>(crc);
}

} // namespace dbe
