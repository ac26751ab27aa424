// Handles, errors, connections, and opening and deleting tables.
#include "Engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include <sodium.h>

#include "Path.h"

namespace dbe {

// ---- errors -----------------------------------------------------------------

void raise(uint32_t code, const std::string &text) { throw Error{code, text}; }

Error sqlError(sqlite3 *db, const std::string &context)
{
    int native = sqlite3_extended_errcode(db);
    std::string msg = sqlite3_errmsg(db);
    if (native == SQLITE_NOTADB || native == SQLITE_CORRUPT)
        return {DBE_ERR_CORRUPT_TABLE, "The file is not a valid table or data dictionary: " + msg};
    if (native == SQLITE_BUSY || native == SQLITE_LOCKED || (native & 0xff) == SQLITE_BUSY)
        return {DBE_ERR_LOCK_FAILED, "The table is locked by another user: " + msg};
    if (isRecordLockRefusal(msg))
        return {DBE_ERR_LOCK_FAILED, msg};
    if (isExclusiveRefusal(msg))
        return {DBE_ERR_TABLE_IN_USE, msg};
    if (native == SQLITE_CONSTRAINT_UNIQUE || native == SQLITE_CONSTRAINT_PRIMARYKEY)
        return {DBE_ERR_KEY_VIOLATION, "Key violation: another record already has this key in a unique index (" + msg + ")" +
                                           (context.empty() ? "" : " -- " + context)};
    // The text carries the native error where the database layer looks for it.
    return {DBE_ERR_SQL, "Error 7200: SQL error. State = HY000; NativeError = " + std::to_string(native) + "; " + msg +
                             (context.empty() ? "" : " -- " + context)};
}

void raiseSql(sqlite3 *db, const std::string &context) { throw sqlError(db, context); }

namespace {
// A change of nothing that still takes the file's write lock.
std::string writeLockSql(const std::string &schema)
{
    return "UPDATE " + sql::quoteName(schema) + ".dbe_info SET value = value WHERE 0";
}
} // namespace

OwnTransaction::OwnTransaction(sqlite3 *db, const std::string &writes) : db_(nullptr), nested_(!sqlite3_get_autocommit(db))
{
    exec(db, nested_ ? "SAVEPOINT dbe_step" : "BEGIN");
    db_ = db;
    if (nested_ || writes.empty())
        return;
    // Taken before anything is read: a step that read first and then found
    // the file held would be refused at once instead of waiting its turn.
    if (sqlite3_exec(db, writeLockSql(writes).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const Error failed = sqlError(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw failed;
    }
}

void OwnTransaction::commit()
{
    if (!db_)
        return;
    if (sqlite3_exec(db_, nested_ ? "RELEASE dbe_step" : "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        db_ = nullptr;
        return;
    }
    Error failed = sqlError(db_);
    if (sqlite3_get_autocommit(db_))
        db_ = nullptr; // SQLite rolled it back itself
    throw failed;
}

OwnTransaction::~OwnTransaction()
{
    if (!db_ || sqlite3_get_autocommit(db_))
        return;
    // A savepoint SQLite dropped with the whole transaction is not there to roll back to.
    if (!nested_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    else if (sqlite3_exec(db_, "ROLLBACK TO dbe_step", nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_exec(db_, "RELEASE dbe_step", nullptr, nullptr, nullptr);
}

void transactionEnded(Connection &c)
{
    c.inTransaction = false;
    // The rows the transaction changed are settled: others may lock them now.
    releaseSqlLocks(c);
    releaseWants(c);
    c.applyPendingSafety();
    dataChanged();
}

void settleTransaction(Connection &c)
{
    if (!c.db)
        return;
    const bool open = !sqlite3_get_autocommit(c.db);
    if (c.inTransaction && !open) {
        c.resetScans();
        transactionEnded(c);
        c.transactionLost = true;
        schemaChanged(); // tables or indexes made in it are gone again
    } else if (!c.inTransaction && open) {
        c.resetScans();
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

namespace {
// Plain storage, nothing to destroy: the last error stays usable from static
// destructors that run after the thread's own objects are gone.
struct LastError {
    uint32_t code = 0;
    uint16_t length = 0;
    char text[DBE_MAX_ERROR_LEN];
};
thread_local LastError lastError;
std::atomic<uint64_t> version{1};
std::atomic<uint64_t> generation{1};
} // namespace

uint64_t schemaGeneration() { return generation.load(); }
void schemaChanged() { ++generation; }

void setLastError(uint32_t code, const std::string &text)
{
    lastError.code = code;
    lastError.length = static_cast<uint16_t>(std::min<size_t>(text.size(), DBE_MAX_ERROR_LEN));
    std::memcpy(lastError.text, text.data(), lastError.length);
}

uint64_t dataVersion() { return version.load(); }

uint32_t putText(const std::string &text, char *buf, uint16_t *len)
{
    if (!len)
        raise(DBE_ERR_INVALID_VALUE, "A length is needed for the text buffer");
    if (text.size() > 65534)
        raise(DBE_ERR_INSUFFICIENT_BUFFER, "The text is longer than the buffer can take");
    if (!buf || *len <= text.size()) {
        if (buf && *len > 0) {
            std::memcpy(buf, text.data(), *len - 1);
            buf[*len - 1] = '\0';
        }
        *len = static_cast<uint16_t>(text.size() + 1);
        setLastError(DBE_ERR_INSUFFICIENT_BUFFER, "The buffer is too small; " + std::to_string(text.size() + 1) + " bytes are needed.");
        return DBE_ERR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    *len = static_cast<uint16_t>(text.size());
    return 0;
}

uint32_t putText32(const std::string &text, char *buf, uint32_t *len)
{
    if (!len)
        raise(DBE_ERR_INVALID_VALUE, "A length is needed for the text buffer");
    if (!buf || *len <= text.size()) {
        *len = static_cast<uint32_t>(text.size() + 1);
        setLastError(DBE_ERR_INSUFFICIENT_BUFFER, "The buffer is too small; " + std::to_string(text.size() + 1) + " bytes are needed.");
        return DBE_ERR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    *len = static_cast<uint32_t>(text.size());
    return 0;
}

} // namespace dbe

// The last-error calls live here, beside the thread's error.
uint32_t DbeGetLastError(uint32_t *code, char *buf, uint16_t *len)
{
    if (code)
        *code = dbe::lastError.code;
    if (!buf || !len)
        return 0;
    uint16_t room = *len;
    if (room == 0)
        return 0;
    size_t n = std::min<size_t>(dbe::lastError.length, room - 1u);
    std::memcpy(buf, dbe::lastError.text, n);
    buf[n] = '\0';
    *len = static_cast<uint16_t>(n);
    return 0;
}

uint32_t DbeSetLastError(uint32_t code, const char *text)
{
    dbe::setLastError(code, text ? text : "");
    return code;
}

namespace dbe {

// ---- handles ------------------------------------------------------------------

namespace {

struct Registry {
    uint32_t next = 0x1000;
    std::map<DBEHANDLE, std::unique_ptr<Connection>> connections;
    std::unordered_map<DBEHANDLE, std::unique_ptr<Statement>> statements;
    std::unordered_map<DBEHANDLE, std::unique_ptr<Table>> tables;
    std::unordered_map<DBEHANDLE, Index *> indexes;
    // The table found last: the API's calls come in runs on one handle.
    DBEHANDLE lastTableHandle = 0;
    Table *lastTable = nullptr;
    // Likewise the statement found last: its parameters are set one call each.
    DBEHANDLE lastStatementHandle = 0;
    Statement *lastStatement = nullptr;
};

// The engine lives as long as the process: callers may still disconnect from
// their own static destructors, in whatever order those run.
Registry &reg()
{
    static Registry &r = *new Registry;
    return r;
}

} // namespace

DBEHANDLE newHandle()
{
    auto &r = reg();
    if (++r.next >= 0x7FFFFFF0u)
        r.next = 0x1000;
    return r.next;
}

Connection &connection(DBEHANDLE h)
{
    auto it = reg().connections.find(h);
    if (it == reg().connections.end())
        raise(DBE_ERR_INVALID_CONNECTION_HANDLE, "Invalid connection handle.");
    useConnection(*it->second);
    return *it->second;
}

Statement &statement(DBEHANDLE h)
{
    auto &r = reg();
    if (h != 0 && h == r.lastStatementHandle) {
        useConnection(*r.lastStatement->conn);
        return *r.lastStatement;
    }
    auto it = r.statements.find(h);
    if (it == r.statements.end())
        raise(DBE_ERR_INVALID_STATEMENT_HANDLE, "Invalid SQL statement handle.");
    useConnection(*it->second->conn);
    r.lastStatementHandle = h;
    r.lastStatement = it->second.get();
    return *it->second;
}

Table *findTable(DBEHANDLE h)
{
    auto &r = reg();
    if (h != 0 && h == r.lastTableHandle)
        return r.lastTable;
    auto it = r.tables.find(h);
    if (it != r.tables.end()) {
        r.lastTableHandle = h;
        r.lastTable = it->second.get();
        return it->second.get();
    }
    auto ix = reg().indexes.find(h);
    if (ix != reg().indexes.end())
        return ix->second->table;
    return nullptr;
}

Table &table(DBEHANDLE h)
{
    Table *t = findTable(h);
    if (!t)
        raise(DBE_ERR_INVALID_HANDLE, "Invalid table handle.");
    if (t->conn)
        useConnection(*t->conn);
    return *t;
}

Index *indexOrNull(DBEHANDLE h)
{
    auto ix = reg().indexes.find(h);
    if (ix == reg().indexes.end())
        return nullptr;
    if (ix->second->table->conn)
        useConnection(*ix->second->table->conn);
    return ix->second;
}

Index &index(DBEHANDLE h)
{
    Index *ix = indexOrNull(h);
    if (!ix)
        raise(DBE_ERR_INVALID_HANDLE, "Invalid index handle.");
    return *ix;
}

std::pair<Table *, Index *> navigator(DBEHANDLE h)
{
    // Handles are unique across kinds: the last table's is no index's.
    if (h != 0 && h == reg().lastTableHandle)
        return {&table(h), nullptr};
    if (Index *ix = indexOrNull(h))
        return {ix->table, ix};
    return {&table(h), nullptr};
}

uint16_t handleType(DBEHANDLE h)
{
    auto &r = reg();
    if (h != 0 && h == r.lastTableHandle)
        return r.lastTable->isCursor ? DBE_CURSOR : DBE_TABLE;
    if (auto it = r.connections.find(h); it != r.connections.end())
        return it->second->dictionary ? DBE_DATABASE_CONNECTION : DBE_CONNECTION;
    if (r.statements.count(h))
        return DBE_STATEMENT;
    if (auto it = r.tables.find(h); it != r.tables.end())
        return it->second->isCursor ? DBE_CURSOR : DBE_TABLE;
    if (r.indexes.count(h))
        return DBE_INDEX_ORDER;
    raise(DBE_ERR_INVALID_HANDLE, "Invalid handle.");
}

void registerConnection(std::unique_ptr<Connection> c)
{
    DBEHANDLE h = c->handle;
    reg().connections[h] = std::move(c);
}
void registerStatement(std::unique_ptr<Statement> s)
{
    DBEHANDLE h = s->handle;
    s->conn->statements.insert(s.get());
    reg().statements[h] = std::move(s);
}
void registerTable(std::unique_ptr<Table> t)
{
    DBEHANDLE h = t->handle;
    t->conn->tables.insert(t.get());
    reg().lastTableHandle = 0;
    reg().tables[h] = std::move(t);
}
void registerIndex(Index *i) { reg().indexes[i->handle] = i; }

void dropConnection(DBEHANDLE h) { reg().connections.erase(h); }
void dropStatement(DBEHANDLE h)
{
    if (h == reg().lastStatementHandle)
        reg().lastStatementHandle = 0;
    auto it = reg().statements.find(h);
    if (it == reg().statements.end())
        return;
    it->second->conn->statements.erase(it->second.get());
    reg().statements.erase(it);
}
void dropTable(DBEHANDLE h)
{
    if (h == reg().lastTableHandle)
        reg().lastTableHandle = 0;
    auto it = reg().tables.find(h);
    if (it == reg().tables.end())
        return;
    for (auto &ix : it->second->indexes)
        reg().indexes.erase(ix->handle);
    it->second->conn->tables.erase(it->second.get());
    if (it->second->owner)
        it->second->owner->cursors.erase(it->second.get());
    reg().tables.erase(it);
}

std::vector<Connection *> allConnections()
{
    reachAllConnections();
    std::vector<Connection *> out;
    for (auto &[h, c] : reg().connections)
        out.push_back(c.get());
    return out;
}

void dataChanged()
{
    ++version;
    // An open scan holds its connection to the snapshot it started in, which would
    // hide this change from every later read there and refuse every later write.
    for (auto &[h, c] : reg().connections)
        c->resetScans();
}

// ---- connections ------------------------------------------------------------------

std::string Table::from() const { return sql::quoteName(schema) + "." + sql::quoteName(meta.sqlName); }

void Table::resetScan()
{
    scanning = false;
    ahead.clear();
    aheadRecnos.clear();
    aheadPos = 0;
    scanDir = 0;
}

Table::~Table() { resetScan(); }

namespace {
// Several workstations may open one practice folder over a network share,
// where a write-ahead log (which needs memory shared on one machine) would
// corrupt the file; and a commit must survive a power loss: at the EXTRA level
// the folder is synced once the journal is deleted, which a power loss could
// otherwise bring back to roll the commit back. A file another connection
// holds in its log mode keeps it until it is opened alone.
void makeSafe(sqlite3 *db, const std::string &schema)
{
    sqlite3_exec(db, ("PRAGMA " + sql::quoteName(schema) + ".journal_mode = DELETE").c_str(), nullptr, nullptr, nullptr);
    exec(db, "PRAGMA " + sql::quoteName(schema) + ".synchronous = EXTRA");
}

// A file another workstation is writing may not be readable just now: that
// is reported as such, not as a file of another kind.
bool isBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }
} // namespace

std::string Connection::attach(const std::string &file) { return attachKey(canonicalPath(file)); }

std::string Connection::attachKey(const std::string &key)
{
    auto it = attached.find(key);
    if (it != attached.end() && it->second.refs == 0 && fileIdentity(key) != std::make_pair(it->second.dev, it->second.ino)) {
        // The file was replaced or removed while it lay idle here.
        if (!inTransaction && detach(it)) {
            schemaChanged();
            it = attached.end();
        }
    }
    if (it != attached.end()) {
        ++it->second.refs;
        return it->second.schema;
    }
    // Attaching a missing file would make an empty one.
    if (fileIdentity(key) == std::make_pair(uint64_t{0}, uint64_t{0}))
        raise(DBE_ERR_FILE_NOT_FOUND, "The table " + key + " does not exist.");
    if (attached.size() >= DBE_MAX_FREE_TABLES)
        detachIdle();
    if (attached.size() >= DBE_MAX_FREE_TABLES)
        raise(DBE_ERR_TOO_MANY_TABLES, "Too many free tables in use at once on one connection: at most " +
                                           std::to_string(DBE_MAX_FREE_TABLES) + " (tables and statements open).");
    std::string schema = "f" + std::to_string(nextSchema++);
    sqlite3_stmt *st = nullptr;
    std::string sql = "ATTACH DATABASE ?1 AS " + sql::quoteName(schema);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        raiseSql(db);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        int code = sqlite3_extended_errcode(db);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            raise(DBE_ERR_CORRUPT_TABLE, "The file " + key + " is not a table of this database engine or is corrupt.");
        raiseSql(db);
    }
    // Inside a transaction the file is locked for writing before anything reads it.
    const int lockRc = inTransaction ? sqlite3_exec(db, writeLockSql(schema).c_str(), nullptr, nullptr, nullptr) : SQLITE_OK;
    const std::string lockError = lockRc == SQLITE_OK ? "" : sqlite3_errmsg(db);
    // Only files of ours are tables; one that cannot be read just now
    // (isBusy) is no sign of a foreign or damaged file.
    std::string kind;
    int rc2 = sqlite3_prepare_v2(db, ("SELECT value FROM " + sql::quoteName(schema) + ".dbe_info WHERE key = 'kind'").c_str(), -1, &st, nullptr);
    if (rc2 == SQLITE_OK) {
        rc2 = sqlite3_step(st);
        if (rc2 == SQLITE_ROW && sqlite3_column_text(st, 0))
            kind = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    if (kind != "table") {
        const Error busy = sqlError(db);
        if (sqlite3_exec(db, ("DETACH DATABASE " + sql::quoteName(schema)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            strays.push_back(schema); // held by the transaction: detached after it
        if (isBusy(rc2))
            throw busy;
        raise(DBE_ERR_CORRUPT_TABLE, "The file " + key + " is not a table of this database engine or is corrupt.");
    }
    Attachment a{schema, 1};
    std::tie(a.dev, a.ino) = fileIdentity(key);
    // SQLite changes these only outside a transaction, so one begun first
    // gets them when it ends.
    if (inTransaction)
        a.safetyPending = true;
    else
        makeSafe(db, schema);
    if (lockRc != SQLITE_OK) {
        a.refs = 0;
        attached[key] = a;
        raise(DBE_ERR_LOCK_FAILED, "The table is locked by another user: " + lockError);
    }
    attached[key] = a;
    return schema;
}

void Connection::takeWriteLocks()
{
    if (dictionary)
        exec(db, writeLockSql("main"));
    for (const auto &[key, a] : attached) // a map: in path order
        exec(db, writeLockSql(a.schema));
}

void Connection::takeWriteLock(const std::string &schema) { exec(db, writeLockSql(schema)); }

void Connection::release(const std::string &file) { releaseKey(canonicalPath(file)); }

void Connection::releaseKey(const std::string &key)
{
    auto it = attached.find(key);
    if (it != attached.end() && it->second.refs > 0)
        --it->second.refs;
}

bool Connection::detach(std::map<std::string, Attachment>::iterator it)
{
    const std::string schema = it->second.schema;
    for (Statement *s : statements)
        s->forget(schema);
    for (Table *t : tables)
        if (t->schema == schema)
            t->resetScan();
    dropSqlGuards(*this, schema);
    const bool removed = isRemoved(*it);
    if (sqlite3_exec(db, ("DETACH DATABASE " + sql::quoteName(schema)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    if (removed)
        removeLogs(it->first);
    attached.erase(it);
    return true;
}

bool Connection::isRemoved(const std::pair<const std::string, Attachment> &a)
{
    return fileIdentity(a.first) == std::make_pair(uint64_t{0}, uint64_t{0});
}

// SQLite leaves the log and index of a file removed under it, and a new file
// given that name would take their pages for its own.
void Connection::removeLogs(const std::string &file)
{
    for (const char *suffix : {"-wal", "-shm"})
        std::remove((file + suffix).c_str());
}

void Connection::detachIdle()
{
    if (inTransaction)
        return;
    for (const auto &schema : strays)
        sqlite3_exec(db, ("DETACH DATABASE " + sql::quoteName(schema)).c_str(), nullptr, nullptr, nullptr);
    strays.clear();
    for (auto it = attached.begin(); it != attached.end();) {
        auto next = std::next(it);
        if (it->second.refs <= 0)
            detach(it);
        it = next;
    }
}

void releaseRemovedFiles()
{
    reachAllConnections();
    for (auto &[h, c] : reg().connections)
        if (!waitedOnElsewhere(*c)) // it lets go of them after its wait
            c->detachRemoved();
}

Connection *connectionOf(sqlite3 *db)
{
    for (auto &[h, c] : reg().connections)
        if (c->db == db || c->results == db)
            return c.get();
    return nullptr;
}

void Connection::detachRemoved()
{
    if (inTransaction)
        return;
    for (auto it = attached.begin(); it != attached.end();) {
        auto next = std::next(it);
        if (it->second.refs <= 0 && isRemoved(*it))
            detach(it);
        it = next;
    }
}

void Connection::applyPendingSafety()
{
    if (inTransaction)
        return;
    for (auto &[key, a] : attached)
        if (a.safetyPending) {
            // Its last commit ran at SQLite's default level, which leaves the
            // journal's removal unsynced.
            syncFolderOf(key);
            makeSafe(db, a.schema);
            a.safetyPending = false;
        }
}

std::string Connection::fileOfSchema(const std::string &schema) const
{
    for (const auto &[key, a] : attached)
        if (a.schema == schema)
            return key;
    return {};
}

void Connection::resetScans()
{
    for (Table *t : tables)
        t->resetScan();
}

Connection::~Connection()
{
    connectionGone(*this);
    std::vector<std::string> removed;
    for (const auto &a : attached)
        if (isRemoved(a))
            removed.push_back(a.first);
    sqlite3_close_v2(db);
    for (const auto &file : removed)
        removeLogs(file);
    sqlite3_close_v2(results);
    releaseLockFiles(*this);
}

static bool isDictionaryPath(const std::string &path)
{
    std::string u = path;
    for (auto &c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u.size() > 4 && u.compare(u.size() - 4, 4, ".NDD") == 0;
}

static bool folderExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static std::string readKind(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    std::string kind;
    if (const int rc = sqlite3_prepare_v2(db, "SELECT value FROM main.dbe_info WHERE key = 'kind'", -1, &st, nullptr); rc != SQLITE_OK) {
        int code = sqlite3_extended_errcode(db);
        sqlite3_finalize(st);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            raise(DBE_ERR_CORRUPT_TABLE, "The file is not a data dictionary of this database engine or is corrupt.");
        if (isBusy(rc))
            raiseSql(db);
        return {};
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_text(st, 0))
        kind = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (isBusy(rc))
        raiseSql(db);
    return kind;
}

static void checkLogin(Connection &c, const std::string &user, const std::string &password)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(c.db, "SELECT count(*) FROM main.dbe_users", -1, &st, nullptr) != SQLITE_OK)
        raiseSql(c.db);
    sqlite3_step(st);
    int users = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (users == 0)
        return; // a dictionary without users is open to everyone
    std::string hash;
    if (sqlite3_prepare_v2(c.db, "SELECT pwhash FROM main.dbe_users WHERE name = ?1", -1, &st, nullptr) != SQLITE_OK)
        raiseSql(c.db);
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(st) == SQLITE_ROW;
    if (found && sqlite3_column_text(st, 0))
        hash = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    bool ok = found && (hash.empty() ? password.empty()
                                     : crypto_pwhash_str_verify(hash.c_str(), password.c_str(), password.size()) == 0);
    if (!ok)
        raise(DBE_ERR_INVALID_LOGIN, "The user name or password is not valid for the data dictionary.");
    c.user = user;
}

DBEHANDLE connect(const std::string &path, const std::string &user, const std::string &password)
{
    if (path.empty())
        raise(DBE_ERR_INVALID_PATH, "No connection path was given.");
    if (path.size() > DBE_MAX_PATH_LEN)
        raise(DBE_ERR_NAME_TOO_LONG, "The connection path is longer than " + std::to_string(DBE_MAX_PATH_LEN) + " characters.");
    if (user.size() > DBE_MAX_LOGIN_LEN || password.size() > DBE_MAX_LOGIN_LEN)
        raise(DBE_ERR_NAME_TOO_LONG, "The user name or password is longer than " + std::to_string(DBE_MAX_LOGIN_LEN) + " characters.");
    auto c = std::make_unique<Connection>();
    c->path = path;
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (isDictionaryPath(p)) {
        size_t slash = p.rfind('/');
        std::string folder = slash == std::string::npos ? "." : p.substr(0, slash);
        std::string file = FindNoCase(folder.empty() ? "/" : folder, slash == std::string::npos ? p : p.substr(slash + 1));
        if (!fileExists(file))
            raise(DBE_ERR_FILE_NOT_FOUND, "The data dictionary " + path + " does not exist.");
        c->dictionary = true;
        c->folder = folder.empty() ? "/" : folder;
        c->db = openDatabase(file, SQLITE_OPEN_READWRITE);
        c->dictionaryKey = canonicalPath(file);
        if (readKind(c->db) != "dictionary")
            raise(DBE_ERR_CORRUPT_TABLE, "The file " + path + " is not a data dictionary of this database engine.");
        makeSafe(c->db, "main");
        checkLogin(*c, user, password);
    } else {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        if (!folderExists(p))
            raise(DBE_ERR_INVALID_PATH, "The folder " + path + " does not exist.");
        c->folder = p;
        c->db = openDatabase(":memory:", SQLITE_OPEN_READWRITE);
    }
    c->results = openDatabase(":memory:", SQLITE_OPEN_READWRITE);
    registerLockFunctions(c->db, c.get());
    // A REPLACE that deletes a row passes the delete guard.
    exec(c->db, "PRAGMA recursive_triggers = ON");
    // A file met before under this path may have been replaced since.
    schemaChanged();
    c->handle = newHandle();
    DBEHANDLE h = c->handle;
    registerConnection(std::move(c));
    return h;
}

DBEHANDLE createDictionary(const std::string &path, const std::string &description)
{
    if (path.size() > DBE_MAX_PATH_LEN)
        raise(DBE_ERR_NAME_TOO_LONG, "The dictionary path is too long.");
    if (!isDictionaryPath(path))
        raise(DBE_ERR_INVALID_PATH, "A data dictionary file name ends in \".ndd\".");
    if (fileExists(path))
        raise(DBE_ERR_DICTIONARY_EXISTS, "The data dictionary " + path + " already exists.");
    sqlite3 *db = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        ensureMeta(db, "main", "dictionary");
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO main.dbe_info VALUES('description', ?1)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
    return connect(path, "", "");
}

void disconnect(Connection &c)
{
    std::vector<DBEHANDLE> tables, statements;
    for (Table *t : c.tables)
        tables.push_back(t->handle);
    for (Statement *s : c.statements)
        statements.push_back(s->handle);
    for (DBEHANDLE h : tables)
        if (auto it = reg().tables.find(h); it != reg().tables.end())
            closeTable(*it->second);
    for (DBEHANDLE h : statements)
        dropStatement(h);
    if (c.inTransaction) {
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        c.inTransaction = false;
        schemaChanged();
    }
    releaseSqlLocks(c);
    releaseWants(c);
    dropConnection(c.handle);
}

// ---- tables ---------------------------------------------------------------------------

int columnIndex(const TableMeta &m, const char *field)
{
    auto ord = reinterpret_cast<uintptr_t>(field);
    if (ord == 0)
        raise(DBE_ERR_INVALID_FIELDNAME, "No field was named.");
    if (ord < 65536) {
        if (ord > m.cols.size())
            raise(DBE_ERR_INVALID_FIELDNAME, "Field number " + std::to_string(ord) + " does not exist.");
        return static_cast<int>(ord - 1);
    }
    std::string name = upperText(field);
    for (size_t k = 0; k < m.cols.size(); ++k)
        if (upperText(m.cols[k].name) == name)
            return static_cast<int>(k);
    raise(DBE_ERR_INVALID_FIELDNAME, "Column not found: column \"" + std::string(field) + "\"");
}

void loadIndexes(Table &t)
{
    for (auto &ix : t.indexes)
        if (ix->handle)
            reg().indexes.erase(ix->handle);
    t.indexes.clear();
    for (const auto &d : t.meta.indexes) {
        auto ix = std::make_unique<Index>();
        ix->handle = newHandle();
        ix->table = &t;
        ix->def = d;
        if (!d.condition.empty())
            ix->condition = expr::compile(d.condition, t.meta.cols, true);
        registerIndex(ix.get());
        t.indexes.push_back(std::move(ix));
    }
}

Table &openTable(Connection &c, const std::string &name, uint16_t tableType, uint16_t charType, uint32_t options)
{
    if (name.empty())
        raise(DBE_ERR_INVALID_PATH, "No table name was given.");
    if (name.size() > DBE_MAX_PATH_LEN)
        raise(DBE_ERR_NAME_TOO_LONG, "The table name is too long.");
    bool hasSep = name.find_first_of("/\\") != std::string::npos;
    auto loc = locateTable(c, name, tableType ? tableType : uint16_t{DBE_NDT}, false);
    if (!loc) {
        if (c.dictionary && !hasSep && tableType == 0)
            raise(DBE_ERR_INVALID_OBJECT_NAME, "The table " + name + " is not in the data dictionary.");
        raise(DBE_ERR_FILE_NOT_FOUND, "The table " + name + " does not exist.");
    }
    auto t = std::make_unique<Table>();
    t->handle = newHandle();
    t->conn = &c;
    t->db = c.db;
    t->charType = charType ? charType : uint16_t{DBE_ANSI};
    t->openOptions = options;
    t->exclusive = options & DBE_EXCLUSIVE;
    t->readOnly = options & DBE_READONLY;
    if (loc->inDictionary) {
        t->schema = "main";
        t->lockKey = dictionaryLockKey(c, loc->name);
        t->meta = *cachedMeta(c.db, "main", loc->name, c.dictionaryKey + "|" + upperText(loc->name));
        t->tableType = DBE_NDT;
    } else {
        t->file = loc->file;
        const std::string key = canonicalPath(loc->file);
        t->schema = c.attachKey(key);
        try {
            auto meta = cachedMeta(c.db, t->schema, "data", key);
            if (!meta)
                raise(DBE_ERR_CORRUPT_TABLE, "The file " + loc->file + " holds no table.");
            t->meta = *meta;
        } catch (...) {
            c.release(loc->file);
            throw;
        }
        std::string base = loc->file.substr(loc->file.rfind('/') + 1);
        t->meta.name = base.substr(0, base.rfind('.'));
        t->lockKey = canonicalPath(loc->file);
        std::string ext = upperText(base.substr(base.rfind('.') + 1));
        t->tableType = ext == "DBF" ? (tableType == DBE_NTX ? DBE_NTX : DBE_CDX) : DBE_NDT;
    }
    try {
        noteOpen(*t);
    } catch (...) {
        if (!t->file.empty())
            c.release(t->file);
        throw;
    }
    // The handle's own writes pass the same guard as SQL.
    if (!t->readOnly)
        guardForSql(c, t->schema, loc->inDictionary ? loc->name : "data", t->lockKey);
    loadIndexes(*t);
    Table &ref = *t;
    registerTable(std::move(t));
    gotoTop(ref, nullptr); // a table opens on its first record
    return ref;
}

void closeTable(Table &t)
{
    if (t.pending && t.appended && !t.isCursor) {
        // A new record that was never written leaves nothing behind.
        try {
            cancelUpdate(t);
        } catch (const Error &) {
        }
    }
    t.resetScan();
    releaseLocks(t);
    if (!t.isCursor)
        noteClosed(t);
    Connection *c = t.conn;
    std::string file = t.file;
    if (t.isCursor && t.spilled)
        c->staleResults.push_back(t.meta.sqlName);
    dropTable(t.handle);
    if (!c->staleResults.empty()) {
        // A drop waits until no statement runs on the result database.
        for (Table *o : c->tables)
            if (o->isCursor)
                o->resetScan();
        std::vector<std::string> left;
        for (const auto &name : c->staleResults)
            if (sqlite3_exec(c->results, ("DROP TABLE IF EXISTS main." + sql::quoteName(name)).c_str(), nullptr, nullptr,
                             nullptr) != SQLITE_OK)
                left.push_back(name);
        c->staleResults = left;
    }
    if (!file.empty())
        c->release(file);
}

void deleteTable(Table &t)
{
    if (t.isCursor)
        raise(DBE_ERR_TABLE_READONLY, "A query result cannot be deleted.");
    Connection &c = *t.conn;
    if (c.inTransaction)
        raise(DBE_ERR_ILLEGAL_DURING_TRANSACTION, "A table cannot be deleted during a transaction.");
    // Held from before the handle closes until the table is gone, so no other
    // process opens it in between.
    TableClaim claim(t);
    std::string file = t.file, name = t.meta.name;
    bool inDictionary = file.empty();
    closeTable(t);
    if (inDictionary) {
        c.resetScans();
        OwnTransaction tx(c.db, "main");
        exec(c.db, "DROP TABLE main." + sql::quoteName(name));
        const std::string lit = sql::quoteText(name);
        // A description left behind would be taken up by the next table of that name.
        exec(c.db, "DELETE FROM main.dbe_tables WHERE name = " + lit + "; DELETE FROM main.dbe_columns WHERE tbl = " + lit +
                       "; DELETE FROM main.dbe_indexes WHERE tbl = " + lit);
        tx.commit();
        schemaChanged();
    } else {
        // Every connection lets go of the file before it goes.
        std::string key = canonicalPath(file);
        for (Connection *other : allConnections()) {
            auto it = other->attached.find(key);
            if (it == other->attached.end())
                continue;
            if (waitedOnElsewhere(*other)) // in the middle of a statement
                raise(DBE_ERR_TABLE_IN_USE, "The table " + name + " is in use and cannot be deleted.");
            other->detachIdle();
            if (other->attached.count(key))
                raise(DBE_ERR_TABLE_IN_USE, "The table " + name + " is in use and cannot be deleted.");
        }
        removeTableFile(file);
    }
    dataChanged();
}

} // namespace dbe
