// Storage files: the metadata tables every file of ours carries, table and
// index creation, and finding where a named table lives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine.h"
#include "FilePlace.h"
#include "Path.h"

namespace dbe {

namespace {

// The case-insensitive string type's collation.
int compareNoCase(void *, int na, const void *a, int nb, const void *b)
{
    return compareText({static_cast<const char *>(a), static_cast<size_t>(na)},
                       {static_cast<const char *>(b), static_cast<size_t>(nb)}, true);
}

// A prepared statement that finalizes itself.
struct Stmt {
    sqlite3_stmt *s = nullptr;
    Stmt(sqlite3 *db, const std::string &sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            raiseSql(db);
    }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt &text(int i, const std::string &v)
    {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &integer(int i, int64_t v)
    {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    bool row(sqlite3 *db)
    {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            raiseSql(db);
        return false;
    }
    std::string col(int i)
    {
        auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
        return p ? p : "";
    }
};

std::string q(const std::string &name) { return sql::quoteName(name); }

bool validColumn(int64_t type, int64_t length, int64_t decimals)
{
    // An unknown type is the dataset layer's to report; its length is not read.
    const bool typeFits = type >= 0 && type <= 0xFFFF;
    const bool sized = type == DBE_NUMERIC || type == DBE_STRING || type == DBE_CISTRING || type == DBE_RAW || type == DBE_VARCHAR;
    return typeFits && length >= 0 && length <= DBE_MAX_FIELD_LENGTH && (!sized || length >= 1) && decimals >= 0 &&
           decimals <= DBE_MAX_FIELD_LENGTH;
}

} // namespace

sqlite3 *openDatabase(const std::string &path, int flags)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        raise(rc == SQLITE_CANTOPEN ? DBE_ERR_FILE_NOT_FOUND : DBE_ERR_CORRUPT_TABLE,
              "The file " + path + " could not be opened: " + msg);
    }
    sqlite3_extended_result_codes(db, 1);
    // A commit survives a power loss: see makeSafe.
    sqlite3_exec(db, "PRAGMA main.synchronous = EXTRA", nullptr, nullptr, nullptr);
    // A write waits this long for another workstation's transaction to end.
    sqlite3_busy_handler(db, busyWait, db);
    // An unknown "COLUMN" must be an error, not a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_create_collation(db, "DBE_CI", SQLITE_UTF8, nullptr, compareNoCase);
    expr::registerFunctions(db);
    registerLockFunctions(db, nullptr);
    return db;
}

void exec(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        raiseSql(db);
    }
}

void ensureMeta(sqlite3 *db, const std::string &schema, const std::string &kind)
{
    std::string s = q(schema) + ".";
    exec(db, "CREATE TABLE IF NOT EXISTS " + s + "dbe_info(key TEXT PRIMARY KEY, value TEXT);"
             "CREATE TABLE IF NOT EXISTS " + s + "dbe_tables(name TEXT PRIMARY KEY COLLATE NOCASE, seq INTEGER NOT NULL DEFAULT 0, default_index TEXT);"
             "CREATE TABLE IF NOT EXISTS " + s + "dbe_columns(tbl TEXT COLLATE NOCASE, ord INTEGER, name TEXT, type INTEGER, length INTEGER, decimals INTEGER);"
             "CREATE TABLE IF NOT EXISTS " + s + "dbe_indexes(tbl TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, fields TEXT, flags INTEGER, cond TEXT);");
    Stmt(db, "INSERT OR IGNORE INTO " + s + "dbe_info VALUES('kind', ?1)").text(1, kind).row(db);
    if (kind == "dictionary")
        exec(db, "CREATE TABLE IF NOT EXISTS " + s + "dbe_users(name TEXT PRIMARY KEY COLLATE NOCASE, pwhash TEXT, description TEXT);"
                 "CREATE TABLE IF NOT EXISTS " + s + "dbe_groups(grp TEXT COLLATE NOCASE, user TEXT COLLATE NOCASE, UNIQUE(grp, user));");
}

std::optional<TableMeta> cachedMeta(sqlite3 *db, const std::string &schema, const std::string &name, const std::string &key)
{
    static uint64_t generation = 0;
    static std::map<std::string, TableMeta> metas;
    if (generation != schemaGeneration()) {
        metas.clear();
        generation = schemaGeneration();
    }
    if (auto it = metas.find(key); it != metas.end())
        return it->second;
    auto m = loadMeta(db, schema, name);
    if (m)
        metas[key] = *m;
    return m;
}

std::pair<uint64_t, uint64_t> fileIdentity(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return {0, 0};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

static std::vector<std::string> splitFields(const std::string &s)
{
    std::vector<std::string> out;
    size_t k = 0;
    while (k <= s.size()) {
        size_t e = s.find(';', k);
        std::string f = s.substr(k, e == std::string::npos ? std::string::npos : e - k);
        while (!f.empty() && f.back() == ' ')
            f.pop_back();
        while (!f.empty() && f.front() == ' ')
            f.erase(f.begin());
        if (!f.empty())
            out.push_back(f);
        if (e == std::string::npos)
            break;
        k = e + 1;
    }
    return out;
}

std::optional<TableMeta> loadMeta(sqlite3 *db, const std::string &schema, const std::string &name)
{
    std::string s = q(schema) + ".";
    TableMeta m;
    {
        Stmt st(db, "SELECT name, ifnull(default_index, '') FROM " + s + "dbe_tables WHERE name = ?1");
        st.text(1, name);
        if (!st.row(db))
            return std::nullopt;
        m.name = st.col(0);
        m.sqlName = m.name;
        m.defaultIndex = st.col(1);
    }
    Stmt cols(db, "SELECT name, type, length, decimals FROM " + s + "dbe_columns WHERE tbl = ?1 ORDER BY ord");
    cols.text(1, name);
    uint32_t offset = 0;
    while (cols.row(db)) {
        ColumnDef c;
        c.name = cols.col(0);
        c.sqlName = c.name;
        const int64_t type = sqlite3_column_int64(cols.s, 1), length = sqlite3_column_int64(cols.s, 2),
                      decimals = sqlite3_column_int64(cols.s, 3);
        // A damaged description would have every read of the field go astray.
        if (!validColumn(type, length, decimals))
            raise(DBE_ERR_CORRUPT_TABLE, "The description of field " + c.name + " of table " + name +
                                             " is damaged (type " + std::to_string(type) + ", length " +
                                             std::to_string(length) + ", decimals " + std::to_string(decimals) + ").");
        c.type = static_cast<uint16_t>(type);
        c.length = static_cast<uint32_t>(length);
        c.decimals = static_cast<uint16_t>(decimals);
        c.rawLength = rawLengthOf(c.type, c.length);
        c.offset = offset;
        offset += c.rawLength;
        m.cols.push_back(c);
    }
    m.recordLength = offset;
    Stmt ix(db, "SELECT name, fields, flags, ifnull(cond, '') FROM " + s + "dbe_indexes WHERE tbl = ?1 ORDER BY rowid");
    ix.text(1, name);
    while (ix.row(db)) {
        IndexDef d;
        d.name = ix.col(0);
        d.flags = static_cast<uint32_t>(sqlite3_column_int64(ix.s, 2));
        d.condition = ix.col(3);
        for (const auto &f : splitFields(ix.col(1))) {
            for (size_t k = 0; k < m.cols.size(); ++k)
                if (upperText(m.cols[k].name) == upperText(f))
                    d.cols.push_back(static_cast<int>(k));
        }
        m.indexes.push_back(d);
    }
    return m;
}

void createTriggers(sqlite3 *db, const std::string &schema, const std::string &name, const std::vector<sql::ColumnSpec> &cols)
{
    std::string s = q(schema) + ".";
    // Record numbers are never given twice: a row that would take a number at or
    // below the highest one ever given or deleted moves past it.
    const std::string lit = sql::quoteText(name);
    std::string trig = q(name + "$recno");
    exec(db, "CREATE TRIGGER " + s + trig + " AFTER INSERT ON " + q(name) +
                 " WHEN new.rowid <= (SELECT seq FROM dbe_tables WHERE name = " + lit + ") BEGIN"
                 " UPDATE dbe_tables SET seq = seq + 1 WHERE name = " + lit + ";"
                 " UPDATE " + q(name) + " SET rowid = (SELECT seq FROM dbe_tables WHERE name = " + lit + ") WHERE rowid = new.rowid;"
                 " END;"
                 "CREATE TRIGGER " + s + q(name + "$deleted") + " AFTER DELETE ON " + q(name) +
                 " BEGIN UPDATE dbe_tables SET seq = max(seq, old.rowid) WHERE name = " + lit + "; END;");
    for (const auto &c : cols) {
        if (c.type != DBE_AUTOINC)
            continue;
        exec(db, "CREATE TRIGGER " + s + q(name + "$" + c.name) + " AFTER INSERT ON " + q(name) + " WHEN new." +
                     q(c.name) + " IS NULL BEGIN UPDATE " + q(name) + " SET " + q(c.name) + " = (SELECT ifnull(max(" +
                     q(c.name) + "), 0) + 1 FROM " + q(name) + ") WHERE rowid = new.rowid; END;");
    }
}

void createTableIn(sqlite3 *db, const std::string &schema, const std::string &name, const std::vector<sql::ColumnSpec> &cols)
{
    if (cols.empty())
        raise(DBE_ERR_SQL, "A table needs at least one column");
    std::string s = q(schema) + ".";
    std::string ddl = "CREATE TABLE " + s + q(name) + " (";
    std::set<std::string> seen;
    for (size_t k = 0; k < cols.size(); ++k) {
        if (!seen.insert(upperText(cols[k].name)).second)
            raise(DBE_ERR_SQL, "Duplicate column name: " + cols[k].name);
        ddl += (k ? ", " : "") + q(cols[k].name) + " " + storageDecl(cols[k].type);
    }
    ddl += ")";
    schemaChanged();
    // The table, its description and its triggers are made together or not at all.
    OwnTransaction tx(db, schema);
    exec(db, ddl);
    Stmt(db, "INSERT INTO " + s + "dbe_tables(name, seq) VALUES(?1, 0)").text(1, name).row(db);
    for (size_t k = 0; k < cols.size(); ++k) {
        Stmt st(db, "INSERT INTO " + s + "dbe_columns VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        st.text(1, name).integer(2, static_cast<int64_t>(k)).text(3, cols[k].name).integer(4, cols[k].type);
        st.integer(5, cols[k].length).integer(6, cols[k].decimals).row(db);
    }
    createTriggers(db, schema, name, cols);
    tx.commit();
}

void createIndexIn(sqlite3 *db, const std::string &schema, const TableMeta &meta, const std::string &name,
                   const std::vector<std::string> &fields, uint32_t flags, const std::string &condition)
{
    if (fields.empty())
        raise(DBE_ERR_SQL, "An index needs at least one column");
    for (const auto &ix : meta.indexes)
        if (upperText(ix.name) == upperText(name))
            raise(DBE_ERR_SQL, "Index " + name + " already exists on table " + meta.name);
    std::string cols, joined;
    for (const auto &f : fields) {
        auto it = std::find_if(meta.cols.begin(), meta.cols.end(), [&](const ColumnDef &c) { return upperText(c.name) == upperText(f); });
        if (it == meta.cols.end())
            raise(DBE_ERR_SQL, "Column not found: column \"" + f + "\" in table " + meta.name);
        if (isBlobType(it->type))
            raise(DBE_ERR_SQL, "A memo or binary column cannot be indexed: " + f);
        cols += (cols.empty() ? "" : ", ") + q(it->sqlName) + ((flags & DBE_DESCENDING) ? " DESC" : "");
        joined += (joined.empty() ? "" : ";") + it->name;
    }
    if (!condition.empty())
        expr::compile(condition, meta.cols, true); // a bad condition fails here, before anything is stored
    std::string s = q(schema) + ".";
    schemaChanged();
    OwnTransaction tx(db, schema); // the index and its description together
    exec(db, std::string(isUniqueIndex(flags) ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + s + q(meta.sqlName + "$" + name) +
                 " ON " + q(meta.sqlName) + " (" + cols + ")");
    Stmt st(db, "INSERT INTO " + s + "dbe_indexes VALUES(?1, ?2, ?3, ?4, ?5)");
    st.text(1, meta.name).text(2, name).text(3, joined).integer(4, fields.size() > 1 ? (flags | DBE_COMPOUND) : flags);
    st.text(5, condition).row(db);
    tx.commit();
}

void dropIndexIn(sqlite3 *db, const std::string &schema, const TableMeta &meta, const std::string &name)
{
    auto it = std::find_if(meta.indexes.begin(), meta.indexes.end(), [&](const IndexDef &d) { return upperText(d.name) == upperText(name); });
    if (it == meta.indexes.end())
        raise(DBE_ERR_INVALID_INDEX_ORDER_NAME, "Index " + name + " not found on table " + meta.name);
    std::string s = q(schema) + ".";
    schemaChanged();
    OwnTransaction tx(db, schema);
    exec(db, "DROP INDEX IF EXISTS " + s + q(meta.sqlName + "$" + it->name));
    Stmt(db, "DELETE FROM " + s + "dbe_indexes WHERE tbl = ?1 AND name = ?2").text(1, meta.name).text(2, it->name).row(db);
    tx.commit();
}

void createFreeTableFile(const std::string &path, const std::vector<sql::ColumnSpec> &cols)
{
    if (fileExists(path))
        raise(DBE_ERR_SQL, "Error 7200: SQL error. NativeError = 2010; The table " + path + " already exists.");
    releaseRemovedFiles();
    schemaChanged();
    // Made whole under a name of its own, then given its name: a workstation
    // that dies half way leaves no file that reads as a broken table and
    // keeps the name taken.
    static std::atomic<unsigned> made{0};
    const size_t slash = path.rfind('/') + 1;
    const std::string building = path.substr(0, slash) + "." + path.substr(slash) + ".making-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(made++);
    auto dropBuilding = [&] {
        std::remove(building.c_str());
        std::remove((building + "-journal").c_str());
    };
    sqlite3 *db = openDatabase(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        OwnTransaction tx(db);
        ensureMeta(db, "main", "table");
        createTableIn(db, "main", "data", cols);
        tx.commit();
    } catch (...) {
        sqlite3_close(db);
        dropBuilding();
        throw;
    }
    sqlite3_close(db);
    // Never over a table another workstation made meanwhile; a file system
    // without links gets the name by a rename.
    const bool linked = ::link(building.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    if (!linked && (linkError == EEXIST || fileExists(path))) {
        dropBuilding();
        raise(DBE_ERR_SQL, "Error 7200: SQL error. NativeError = 2010; The table " + path + " already exists.");
    }
    if (!linked && ::rename(building.c_str(), path.c_str()) != 0) {
        dropBuilding();
        raise(DBE_ERR_SQL, "Error 7200: SQL error. The table file " + path + " could not be made: " + std::strerror(errno));
    }
    dropBuilding();
    syncFolderOf(path);
}

void removeTableFile(const std::string &path)
{
    schemaChanged();
    if (std::remove(path.c_str()) != 0 && fileExists(path))
        raise(DBE_ERR_TABLE_IN_USE, "The table file " + path + " could not be deleted.");
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
    // A deleted table must not come back after a power loss.
    syncFolderOf(path);
}

void syncFolderOf(const std::string &file)
{
    const size_t slash = file.rfind('/');
    SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
}

std::string canonicalPath(const std::string &path)
{
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf))
        return buf;
    return path;
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dictionaryHasTable(Connection &c, const std::string &name, std::string *realName)
{
    if (!c.dictionary)
        return false;
    // A dictionary table is also named by its file name ("BILLING.NDT").
    const std::string u = upperText(name);
    const bool withExtension = u.size() > 4 && u.compare(u.size() - 4, 4, ".NDT") == 0;
    Stmt st(c.db, "SELECT name FROM main.dbe_tables WHERE name = ?1 OR name = ?2 ORDER BY name = ?1 DESC");
    st.text(1, name).text(2, withExtension ? name.substr(0, name.size() - 4) : name);
    if (!st.row(c.db))
        return false;
    if (realName)
        *realName = st.col(0);
    return true;
}

static bool hasTableExtension(const std::string &name)
{
    size_t dot = name.rfind('.');
    size_t slash = name.find_last_of("/\\");
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < name.size();
}

std::optional<TableLocation> locateTable(Connection &c, const std::string &rawName, uint16_t tableType, bool forCreate)
{
    std::string name = rawName;
    std::replace(name.begin(), name.end(), '\\', '/');
    bool isPath = name.find('/') != std::string::npos;
    if (c.dictionary && !isPath) {
        std::string real;
        if (dictionaryHasTable(c, name, &real))
            return TableLocation{true, real, ""};
        if (!hasTableExtension(name)) {
            if (forCreate)
                return TableLocation{true, name, ""};
            return std::nullopt;
        }
    }
    std::string folder = c.folder;
    if (isPath) {
        size_t slash = name.rfind('/');
        folder = name[0] == '/' ? name.substr(0, slash) : PathJoin(c.folder, name.substr(0, slash));
        if (folder.empty())
            folder = "/";
        name = name.substr(slash + 1);
    }
    if (name.empty())
        return std::nullopt;
    if (!hasTableExtension(name))
        name += (tableType == DBE_CDX || tableType == DBE_NTX) ? ".dbf" : ".ndt";
    std::string file = FindNoCase(folder, name);
    if (!forCreate && !fileExists(file))
        return std::nullopt;
    return TableLocation{false, "", file};
}

} // namespace dbe
