// SQL statements: our DDL, the program's statements rewritten for SQLite,
// and results kept as read-only cursors.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include "Engine.h"

namespace dbe {

namespace {

// Files a statement attached, let go when the statement is done with them.
struct Attachments {
    Connection &conn;
    std::vector<std::string> keys;
    explicit Attachments(Connection &c) : conn(c) {}
    std::string addKey(const std::string &key)
    {
        std::string schema = conn.attachKey(key);
        keys.push_back(key);
        return schema;
    }
    std::string add(const std::string &file) { return addKey(canonicalPath(file)); }
    void releaseAll()
    {
        for (const auto &k : keys)
            conn.releaseKey(k);
        keys.clear();
    }
    ~Attachments() { releaseAll(); }
};

[[noreturn]] void syntaxError(const std::string &msg, size_t stmtNo)
{
    raise(DBE_ERR_SQL, "Error 7200: SQL error. State = 42000; NativeError = 2115; " + msg + " -- in statement " +
                           std::to_string(stmtNo));
}

TableMeta metaFor(Connection &c, const TableLocation &loc, Attachments &att, std::string &schema)
{
    if (loc.inDictionary) {
        schema = "main";
        return *loadMeta(c.db, "main", loc.name);
    }
    schema = att.add(loc.file);
    auto m = loadMeta(c.db, schema, "data");
    if (!m)
        raise(DBE_ERR_CORRUPT_TABLE, "The file " + loc.file + " holds no table.");
    return *m;
}

void ensureNotOpen(const std::string &lockKey, const std::string &name)
{
    if (openAnywhere(lockKey))
        raise(DBE_ERR_TABLE_IN_USE, "The table " + name + " is open and cannot be changed.");
}

std::string lockKeyOf(Connection &c, const TableLocation &loc)
{
    return loc.inDictionary ? dictionaryLockKey(c, loc.name) : canonicalPath(loc.file);
}

// Our DDL; false when the statement is not DDL of ours.
bool runDdl(Statement &s, const sql::Statement &st, size_t stmtNo, bool verifyOnly)
{
    Connection &c = *s.conn;
    if (st.verb != "CREATE" && st.verb != "DROP")
        return false;
    try {
        if (auto ct = sql::parseCreateTable(st)) {
            if (verifyOnly)
                return true;
            auto loc = locateTable(c, ct->table, s.tableType, true);
            if (!loc)
                syntaxError("Invalid table name " + ct->table, stmtNo);
            if (loc->inDictionary) {
                if (dictionaryHasTable(c, loc->name))
                    syntaxError("The table " + ct->table + " already exists.", stmtNo);
                c.resetScans();
                createTableIn(c.db, "main", loc->name, ct->columns);
            } else {
                createFreeTableFile(loc->file, ct->columns);
            }
            return true;
        }
        // An index changes only on a table nobody has open.
        auto onClosedTable = [&](const std::string &table, const std::function<void(const std::string &, const TableMeta &)> &change) {
            auto loc = locateTable(c, table, s.tableType, false);
            if (!loc)
                syntaxError("Table not found: " + table, stmtNo);
            ensureNotOpen(lockKeyOf(c, *loc), table);
            Attachments att(c);
            std::string schema;
            TableMeta m = metaFor(c, *loc, att, schema);
            c.resetScans();
            change(schema, m);
        };
        if (auto ci = sql::parseCreateIndex(st)) {
            if (verifyOnly)
                return true;
            uint32_t flags = (ci->unique ? uint32_t{DBE_UNIQUE} : 0u) | (ci->descending ? uint32_t{DBE_DESCENDING} : 0u);
            onClosedTable(ci->table, [&](const std::string &schema, const TableMeta &m) {
                createIndexIn(c.db, schema, m, ci->name, ci->fields, flags, "");
            });
            return true;
        }
        if (auto dt = sql::parseDropTable(st)) {
            if (verifyOnly)
                return true;
            auto loc = locateTable(c, dt->table, s.tableType, false);
            if (!loc)
                syntaxError("Table not found: " + dt->table, stmtNo);
            DBEHANDLE h = openTable(c, dt->table, loc->inDictionary ? 0 : s.tableType, DBE_ANSI, DBE_EXCLUSIVE).handle;
            deleteTable(table(h));
            return true;
        }
        if (auto di = sql::parseDropIndex(st)) {
            if (verifyOnly)
                return true;
            onClosedTable(di->table, [&](const std::string &schema, const TableMeta &m) { dropIndexIn(c.db, schema, m, di->name); });
            return true;
        }
    } catch (const std::runtime_error &e) {
        syntaxError(e.what(), stmtNo);
    }
    return false;
}

// What the values of a result column that is no plain table column hold.
struct ValueKinds {
    bool real = false, text = false, blob = false;
    size_t longest = 1;
};

// The kinds of every column's values over all rows.
std::vector<ValueKinds> kindsOfValues(const PackedRows &rows, size_t columns)
{
    std::vector<ValueKinds> kinds(columns);
    std::vector<Value> row;
    for (size_t r = 0; r < rows.size(); ++r) {
        rows.unpack(r, row);
        for (size_t k = 0; k < columns && k < row.size(); ++k) {
            const Value &v = row[k];
            ValueKinds &kind = kinds[k];
            kind.real = kind.real || v.kind == Value::Real;
            kind.text = kind.text || v.kind == Value::Text;
            kind.blob = kind.blob || v.kind == Value::Blob;
            if (v.kind == Value::Text)
                kind.longest = std::max(kind.longest, v.s.size());
        }
    }
    return kinds;
}

// The engine type of a result column that is no plain table column, from its values.
void typeFromValues(ColumnDef &d, const ValueKinds &kinds)
{
    const bool real = kinds.real, text = kinds.text, blob = kinds.blob;
    const size_t longest = kinds.longest;
    if (blob)
        d.type = DBE_BINARY;
    else if (text)
        d.type = longest > 255 ? DBE_MEMO : DBE_STRING;
    else if (real)
        d.type = DBE_DOUBLE;
    else
        d.type = DBE_INTEGER;
    d.length = d.type == DBE_STRING ? static_cast<uint32_t>(longest) : rawLengthOf(d.type, 0);
    d.decimals = 0;
}

// The description of a table a result column comes from; key names it across connections.
std::optional<TableMeta> originMeta(Connection &c, const std::string &schema, const std::string &table)
{
    std::string file = schema == "main" ? c.dictionaryKey : c.fileOfSchema(schema);
    try {
        if (file.empty())
            return loadMeta(c.db, schema, table);
        return cachedMeta(c.db, schema, table, file + "|" + upperText(table));
    } catch (const Error &) {
        return std::nullopt;
    }
}

// Names and types of a SELECT's columns, and for a result of one table the
// indexes of that table whose fields all came along.
void describeResult(Connection &c, Prepared &p, sqlite3_stmt *st, size_t sourceTables)
{
    int n = sqlite3_column_count(st);
    std::vector<ResultColumn> cols(static_cast<size_t>(n));
    std::map<std::string, int> names;
    std::map<std::pair<std::string, std::string>, std::optional<TableMeta>> metas;
    for (int k = 0; k < n; ++k) {
        ResultColumn &rc = cols[static_cast<size_t>(k)];
        std::string name = sqlite3_column_name(st, k) ? sqlite3_column_name(st, k) : "EXPR";
        int &seen = names[upperText(name)];
        if (seen++)
            name += "_" + std::to_string(seen - 1);
        rc.def.name = name;
        rc.def.sqlName = "c" + std::to_string(k + 1);
        const char *db = sqlite3_column_database_name(st, k);
        const char *tbl = sqlite3_column_table_name(st, k);
        const char *origin = sqlite3_column_origin_name(st, k);
        if (!db || !tbl || !origin)
            continue;
        auto key = std::make_pair(std::string(db), std::string(tbl));
        if (!metas.count(key))
            metas[key] = originMeta(c, key.first, key.second);
        if (auto &m = metas[key]) {
            for (const auto &cd : m->cols)
                if (upperText(cd.sqlName) == upperText(origin)) {
                    rc.def.type = cd.type;
                    rc.def.length = cd.length;
                    rc.def.decimals = cd.decimals;
                    rc.typed = true;
                    rc.originSchema = db;
                    rc.originTable = tbl;
                    rc.originColumn = cd.name;
                }
        }
    }
    p.indexes.clear();
    if (sourceTables == 1 && !cols.empty() && cols[0].typed) {
        auto key = std::make_pair(cols[0].originSchema, cols[0].originTable);
        if (auto &m = metas[key]) {
            for (const auto &ix : m->indexes) {
                if (!ix.condition.empty())
                    continue;
                IndexDef d;
                d.name = ix.name;
                d.flags = ix.flags;
                for (int src : ix.cols) {
                    const std::string &want = m->cols[static_cast<size_t>(src)].name;
                    auto it = std::find_if(cols.begin(), cols.end(), [&](const ResultColumn &rc) {
                        return rc.typed && rc.originTable == key.second && upperText(rc.originColumn) == upperText(want);
                    });
                    if (it == cols.end())
                        break;
                    d.cols.push_back(static_cast<int>(it - cols.begin()));
                }
                if (d.cols.size() == ix.cols.size())
                    p.indexes.push_back(d);
            }
        }
    }
    p.cols = std::move(cols);
    p.described = true;
}

// Reads a SELECT's rows into a read-only cursor. The rows stay in memory until
// an order, filter or search needs SQL over them (spill, Cursor.cpp).
Table &materialize(Statement &s, Prepared &p, sqlite3_stmt *st, int firstRc, size_t sourceTables)
{
    Connection &c = *s.conn;
    if (!p.described)
        describeResult(c, p, st, sourceTables);
    const int n = sqlite3_column_count(st);
    PackedRows rows;
    {
        // Held for the whole read: each column is then one call into SQLite
        // (its value) instead of one per property, each taking the mutex.
        const DbMutexHold hold(c.db);
        int rc = firstRc;
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st))
            rows.append(st, n);
        if (rc != SQLITE_DONE)
            raiseSql(c.db);
    }

    auto t = std::make_unique<Table>();
    t->handle = newHandle();
    t->conn = &c;
    t->db = c.results;
    t->schema = "main";
    t->isCursor = true;
    t->readOnly = true;
    t->owner = &s;
    t->tableType = s.tableType == DBE_CDX ? DBE_CDX : DBE_NDT;
    t->meta.name = "q" + std::to_string(c.nextResult++);
    t->meta.sqlName = t->meta.name;
    t->lockKey = "cursor|" + std::to_string(t->handle);
    uint32_t offset = 0;
    t->meta.cols.reserve(p.cols.size());
    std::vector<ValueKinds> kinds;
    for (size_t k = 0; k < p.cols.size(); ++k) {
        ColumnDef d = p.cols[k].def;
        if (!p.cols[k].typed) {
            if (kinds.empty())
                kinds = kindsOfValues(rows, p.cols.size());
            typeFromValues(d, kinds[k]);
        }
        d.rawLength = rawLengthOf(d.type, d.length);
        d.offset = offset;
        offset += d.rawLength;
        t->meta.cols.push_back(std::move(d));
    }
    t->meta.recordLength = offset;
    t->meta.indexes = p.indexes;
    t->rows = std::move(rows);
    loadIndexes(*t);
    Table &ref = *t;
    s.cursors.insert(t.get());
    registerTable(std::move(t));
    gotoTop(ref, nullptr);
    return ref;
}

std::string schemaPrefix(const std::string &schema, const std::string &table)
{
    return sql::quoteName(schema) + "." + sql::quoteName(table);
}

// The statement SQLite prepared for a statement of the script: the one kept
// from the last run while nothing it names has moved, else a new one.
sqlite3_stmt *readyStatement(Statement &s, Prepared &p, const sql::Statement &st, Attachments &att, size_t stmtNo)
{
    Connection &c = *s.conn;
    if (p.stmt && p.generation == schemaGeneration() && p.tableType == s.tableType) {
        bool same = true;
        try {
            for (const auto &[key, schema] : p.files)
                if (att.addKey(key) != schema) {
                    same = false;
                    break;
                }
        } catch (const Error &) {
            same = false; // gone: found again below, or named in the error SQLite gives
        }
        // Attaching may have found a file replaced, which moves the generation on.
        if (same && p.generation == schemaGeneration())
            return p.stmt;
        att.releaseAll();
    }
    p.clear();
    std::vector<std::pair<std::string, std::string>> files;
    // An INSERT may replace rows or update them on a conflict.
    const bool changesRows = st.verb != "SELECT";
    std::string text = sql::render(st, [&](const sql::TableRef &ref) -> std::optional<std::string> {
        auto loc = locateTable(c, ref.name, s.tableType, false);
        if (!loc)
            return std::nullopt;
        if (loc->inDictionary) {
            if (changesRows)
                guardForSql(c, "main", loc->name, dictionaryLockKey(c, loc->name));
            return std::nullopt; // the dictionary's own tables answer to their names
        }
        std::string key = canonicalPath(loc->file);
        std::string schema = att.addKey(key);
        files.emplace_back(key, schema);
        if (changesRows)
            guardForSql(c, schema, "data", key);
        return schemaPrefix(schema, "data");
    });
    sqlite3_stmt *ps = nullptr;
    if (sqlite3_prepare_v2(c.db, text.c_str(), -1, &ps, nullptr) != SQLITE_OK)
        raiseSql(c.db, "in statement " + std::to_string(stmtNo));
    p.stmt = ps;
    p.generation = schemaGeneration();
    p.tableType = s.tableType;
    p.files = std::move(files);
    for (int k = 1; k <= sqlite3_bind_parameter_count(ps); ++k) {
        const char *nm = sqlite3_bind_parameter_name(ps, k);
        size_t number = nm ? std::strtoul(nm + 1, nullptr, 10) : 0;
        p.paramOf.push_back(number >= 1 && number <= s.params.size() ? number : 0);
    }
    return ps;
}

} // namespace

void Prepared::clear()
{
    if (stmt)
        sqlite3_finalize(stmt);
    *this = Prepared{};
}

void Statement::forget(const std::string &schema)
{
    for (auto &p : prepared)
        if (p.stmt && (schema.empty() || std::any_of(p.files.begin(), p.files.end(),
                                                     [&](const auto &f) { return f.second == schema; })))
            p.clear();
}

Statement::~Statement() { forget(); }

void prepareStatement(Statement &s, const std::string &text)
{
    // The same text again keeps what SQLite prepared for it.
    if (s.script && text == s.text) {
        s.params.assign(s.script->paramNames.size(), Value::null());
        s.rowCount = -1;
        return;
    }
    s.forget();
    s.prepared.clear();
    try {
        s.script = sql::parseScript(text);
    } catch (const std::runtime_error &e) {
        s.script.reset();
        syntaxError(e.what(), 1);
    }
    if (s.script->statements.empty()) {
        s.script.reset();
        raise(DBE_ERR_SQL, "Error 7200: SQL error. State = 42000; NativeError = 2115; The SQL text is empty.");
    }
    s.text = text;
    s.prepared.resize(s.script->statements.size());
    s.params.assign(s.script->paramNames.size(), Value::null());
    s.rowCount = -1;
}

void closeStatementCursors(Statement &s)
{
    std::vector<DBEHANDLE> hs;
    for (Table *t : s.cursors)
        hs.push_back(t->handle);
    for (DBEHANDLE h : hs)
        closeTable(table(h));
}

DBEHANDLE executeStatement(Statement &s, bool verifyOnly)
{
    if (!s.script)
        raise(DBE_ERR_SQL, "Error 7200: SQL error. State = HY000; NativeError = 2115; The statement has not been prepared.");
    Connection &c = *s.conn;
    // Outside a transaction a statement sees what other processes wrote: no
    // open scan may keep the connection on an older snapshot.
    if (!c.inTransaction)
        c.resetScans();
    DBEHANDLE cursor = 0;
    int64_t changed = -1;
    bool anyWrite = false;
    size_t stmtNo = 0;
    for (const auto &st : s.script->statements) {
        Prepared &p = s.prepared[stmtNo++];
        // A transaction opened or ended behind the engine's back would leave
        // its idea of the connection's transaction wrong: writes left
        // uncommitted, holding the file, or a commit reported as lost.
        static const std::set<std::string> transactionVerbs = {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"};
        if (transactionVerbs.count(upperText(st.verb)))
            syntaxError(st.verb + " is not run as SQL: transactions and savepoints are begun and ended by the engine's own calls.",
                        stmtNo);
        if (runDdl(s, st, stmtNo, verifyOnly)) {
            anyWrite = true;
            continue;
        }
        Attachments att(c);
        sqlite3_stmt *ps = readyStatement(s, p, st, att, stmtNo);
        if (verifyOnly)
            continue;
        // Kept for the next run: it must not hold its snapshot or its values till then.
        struct Reset {
            sqlite3_stmt *p;
            ~Reset()
            {
                sqlite3_reset(p);
                sqlite3_clear_bindings(p);
            }
        } reset{ps};
        for (size_t k = 0; k < p.paramOf.size(); ++k)
            if (p.paramOf[k])
                bindValue(ps, static_cast<int>(k + 1), s.params[p.paramOf[k] - 1]);
        bool readOnlySql = sqlite3_stmt_readonly(ps);
        SqlRun run(c);
        int rc = sqlite3_step(ps);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            raiseSql(c.db, "in statement " + std::to_string(stmtNo));
        if (sqlite3_column_count(ps) > 0 && (st.verb == "SELECT" || st.verb == "WITH" || rc == SQLITE_ROW)) {
            if (cursor)
                closeTable(table(cursor));
            Table &t = materialize(s, p, ps, rc, st.tables.size());
            cursor = t.handle;
            changed = static_cast<int64_t>(t.rows.size());
        } else {
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(ps);
            if (rc != SQLITE_DONE)
                raiseSql(c.db, "in statement " + std::to_string(stmtNo));
            if (!readOnlySql) {
                anyWrite = true;
                if (st.verb == "INSERT" || st.verb == "UPDATE" || st.verb == "DELETE" || st.verb == "REPLACE")
                    changed = std::max<int64_t>(changed, 0) + sqlite3_changes(c.db);
            }
        }
    }
    if (anyWrite)
        dataChanged();
    s.rowCount = changed;
    return cursor;
}

} // namespace dbe
