#pragma once
// The engine's objects behind the handles: connections, tables (and the
// read-only cursors that statements give), indexes and statements. Every API
// call runs under one engine-wide lock, let go only while it waits for
// another process (Waits.cpp); errors travel as dbe::Error until the
// API wrapper turns them into a return code and the thread's last error.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "Expr.h"
#include "SqlText.h"
#include "Value.h"
#include "dbe.h"

namespace dbe {

struct Error {
    uint32_t code;
    std::string text;
};
[[noreturn]] void raise(uint32_t code, const std::string &text);
// The connection's SQLite error as the engine's error (DBE_ERR_SQL unless it has a number of its own).
Error sqlError(sqlite3 *db, const std::string &context = "");
[[noreturn]] void raiseSql(sqlite3 *db, const std::string &context = "");
void setLastError(uint32_t code, const std::string &text);

// Every change of stored data moves this on and ends the open scans of every
// connection, so they start again on the changed data.
uint64_t dataVersion();
void dataChanged();

// Every change of a table's description (created, dropped, renamed, indexed,
// default index) moves this on: descriptions and prepared statements kept from
// before are not used again.
uint64_t schemaGeneration();
void schemaChanged();

// A unique or primary-key index refuses a key it already holds.
inline bool isUniqueIndex(uint32_t flags) { return (flags & (DBE_UNIQUE | DBE_PRIMARY_KEY)) != 0; }

struct IndexDef {
    std::string name;
    std::vector<int> cols; // column indexes of the segments
    uint32_t flags = 0;
    std::string condition; // expression text, empty when none
};

struct TableMeta {
    std::string name;    // the table's name as the program knows it
    std::string sqlName; // name in its storage file
    std::vector<ColumnDef> cols;
    std::vector<IndexDef> indexes;
    std::string defaultIndex;
    uint32_t recordLength = 0;
};

struct Connection;
struct Statement;
struct Table;

// A seek or scope key: values for the first segments of an index.
struct Key {
    std::vector<Value> vals;
    size_t prefixLen = 0; // > 0: the last value matches by this many leading characters
    bool after = false;   // strictly past every key equal to vals
    std::string given;    // the key as it was handed in, for DbeGetScope
};

struct Index {
    DBEHANDLE handle = 0;
    Table *table = nullptr;
    IndexDef def;
    std::optional<expr::Compiled> condition;
    std::optional<Key> top, bottom;
    std::optional<std::vector<std::optional<Value>>> building; // key under construction
};

struct Table {
    DBEHANDLE handle = 0;
    Connection *conn = nullptr;
    sqlite3 *db = nullptr;
    std::string schema;   // "main" or the attachment's name
    std::string file;     // storage file (empty for cursors)
    std::string lockKey;  // identifies the table across handles
    TableMeta meta;
    bool isCursor = false, readOnly = false, exclusive = false;
    uint16_t tableType = DBE_NDT, charType = DBE_ANSI;
    uint32_t openOptions = 0;
    Statement *owner = nullptr;
    std::vector<std::unique_ptr<Index>> indexes;

    // position: before the first row (bof), past the last (eof) or on a row
    bool bof = true, eof = true, hasRow = false, deleted = false;
    int64_t recno = 0;
    std::vector<Value> cur;

    // pending change of the current row
    bool pending = false, appended = false;
    std::vector<Value> buf;
    std::vector<bool> dirty;

    // filters
    std::string aofText, filterText;
    std::optional<expr::Compiled> aof, filter;
    bool exact = false;

    // A query result keeps its rows here, record number = position + 1, while
    // reading it needs no SQL; an order, filter or search over it moves them
    // into a table of the connection's result database first (spilled). The
    // row shown is unpacked into cur; unpacked is its record number (0 none).
    PackedRows rows;
    int64_t unpacked = 0;
    bool spilled = false;

    // forward or backward scan in progress: the rows read ahead of the current
    // one. No statement stays open between calls: an open read would hold off
    // every other workstation's commit to the file.
    bool scanning = false;
    bool scanMore = false; // the last batch was full: more rows may follow
    std::vector<int64_t> aheadRecnos;
    std::vector<Value> ahead; // their values, row after row
    size_t aheadPos = 0;      // the next of them
    Index *scanIndex = nullptr;
    int scanDir = 0;
    uint64_t scanVersion = 0;
    int64_t scanRow = 0;
    int64_t scanBatch = 0;

    int64_t lastAutoinc = 0;

    std::string from() const; // "schema"."table"
    void resetScan();
    ~Table();
};

// A free-table file attached to a connection. It stays attached while idle
// (refs 0): attaching and detaching per statement would open and close the
// file, with a checkpoint and a disk flush each time.
struct Attachment {
    std::string schema;
    int refs = 0;
    uint64_t dev = 0, ino = 0; // the file it was attached as
    bool safetyPending = false; // its synchronous level waits for the transaction's end
};

struct Connection {
    DBEHANDLE handle = 0;
    bool dictionary = false;
    std::string path, folder, user;
    sqlite3 *db = nullptr;      // the dictionary, or an empty database for a folder
    sqlite3 *results = nullptr; // spilled query results, kept apart from transactions
    std::string dictionaryKey;  // canonical path of the dictionary
    bool inTransaction = false;
    // SQLite ended the connection's transaction itself on a failure (a full
    // disk at COMMIT): nothing of it was kept, and a ROLLBACK has nothing to do.
    bool transactionLost = false;
    std::map<std::string, Attachment> attached; // by canonical file path
    std::vector<std::string> strays;            // schemas a transaction kept from being detached
    int nextSchema = 1, nextResult = 1;
    std::set<Table *> tables;
    std::set<Statement *> statements;
    std::vector<std::string> staleResults; // result tables whose drop has to be retried
    // Record locks of its SQL (Locks.cpp): rows its statements changed, held
    // until the statement ends or, inside a transaction, until it ends; and
    // what the running statement holds of each table it changes.
    std::vector<std::pair<std::string, int64_t>> sqlHeld;
    std::map<std::string, int> sqlRun;
    std::pair<const std::string, int> *lastRunKey = nullptr;
    std::set<std::string> lockFiles;
    DBEHANDLE writer = 0; // the table handle whose record write runs (Writing)
    // The call that waits for another process with this connection (Waits.cpp).
    const void *waitingCall = nullptr;

    // The schema a file is attached as (one more reference); attachKey takes a canonical path.
    std::string attach(const std::string &file);
    std::string attachKey(const std::string &key);
    void release(const std::string &file);
    void releaseKey(const std::string &key);
    // Detaches the files no table or running statement holds (not inside a transaction).
    void detachIdle();
    // Detaches the idle files that were removed since they were attached.
    void detachRemoved();
    // Takes the write lock of the connection's files at the start of a
    // transaction (in path order, the same in every process), so that what
    // the transaction reads stays current until it writes: another process
    // writing in between would make SQLite refuse the write at once.
    void takeWriteLocks();
    // The write lock of one file (the dictionary: "main").
    void takeWriteLock(const std::string &schema);
    // Sets the synchronous level of files attached during a transaction.
    void applyPendingSafety();
    // The canonical path of the file attached as schema, "" for none.
    std::string fileOfSchema(const std::string &schema) const;
    void resetScans();
    ~Connection();

private:
    bool detach(std::map<std::string, Attachment>::iterator it);
    static bool isRemoved(const std::pair<const std::string, Attachment> &a);
    static void removeLogs(const std::string &file);
};

// A result column of a prepared SELECT.
struct ResultColumn {
    ColumnDef def;
    bool typed = false; // taken from a column of a table of ours
    std::string originSchema, originTable, originColumn;
};

// One statement of a script as SQLite prepared it, kept for the next run while
// the tables it names stay where they were.
struct Prepared {
    Prepared() = default;
    Prepared(Prepared &&) = default; // one owner: the statement finalizes it
    Prepared &operator=(Prepared &&) = default;
    sqlite3_stmt *stmt = nullptr;
    uint64_t generation = 0;
    uint16_t tableType = 0;
    std::vector<std::pair<std::string, std::string>> files; // canonical path, schema
    std::vector<size_t> paramOf;                             // bind slot - 1 -> parameter number (0 none)
    // result description, filled at the first run
    bool described = false;
    std::vector<ResultColumn> cols;
    std::vector<IndexDef> indexes; // indexes of a one-table result
    void clear();
};

struct Statement {
    DBEHANDLE handle = 0;
    Connection *conn = nullptr;
    std::string text;
    std::optional<sql::Script> script;
    std::vector<Prepared> prepared; // one per statement of the script
    std::vector<Value> params;
    uint16_t tableType = DBE_NDT;
    uint16_t readOnly = DBE_CURSOR_READONLY;
    int64_t rowCount = -1; // rows changed or selected by the last run; -1 none
    std::set<Table *> cursors;
    // Finalizes the prepared statements that read the file attached as schema (all when empty).
    void forget(const std::string &schema = "");
    ~Statement();
};

// A transaction the engine begins on db for one step of its own (inside a
// transaction already open, a savepoint of it). Unless it was committed or
// kept, its end rolls it back, however the step ends, so a failed step
// leaves the connection as it found it. A step that writes takes the write
// lock of the file it writes (its schema) first.
class OwnTransaction {
public:
    explicit OwnTransaction(sqlite3 *db, const std::string &writes = {});
    ~OwnTransaction();
    OwnTransaction(const OwnTransaction &) = delete;
    OwnTransaction &operator=(const OwnTransaction &) = delete;
    void commit();
    // It goes on as the connection's transaction.
    void keep() { db_ = nullptr; }

private:
    sqlite3 *db_;
    bool nested_ = false;
};
// The connection's transaction has ended (committed, rolled back, or
// dropped by SQLite): what it held is let go.
void transactionEnded(Connection &c);
// Brings the connection's idea of its transaction in line with SQLite's.
void settleTransaction(Connection &c);
// Makes the removal or creation of a file in the folder survive a power loss.
void syncFolderOf(const std::string &file);

// ---- the engine lock and waits for other processes (Waits.cpp) -----------------
std::recursive_mutex &engineMutex();
// Thrown by a lookup that meets a connection another call is waiting with:
// the call has changed nothing yet and starts again once a wait has ended.
struct RetryCall {};
class CallScope { // one per API call, under the engine lock
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
    static bool outermost(); // no API call runs on this thread
};
// Sleeps, the engine lock let go, until a call's wait has ended.
void awaitWaitEnd(std::unique_lock<std::recursive_mutex> &lock);
// The handle lookups: the connection becomes the call's (or RetryCall).
void useConnection(Connection &c);
bool waitedOnElsewhere(const Connection &c);
// The call walks every connection: it keeps the engine lock through its waits.
void reachAllConnections();
// A connection of the call ends: a later wait of the call leaves it be.
void connectionGone(const Connection &c);
// A call that reaches more connections than this keeps the lock through its waits.
constexpr int MaxCallConnections = 8;
// While it lives the engine lock is let go, when the call's connections (and c)
// can be kept from other calls; otherwise it is kept, as for a call that walks
// every connection.
class WaitOutside {
public:
    explicit WaitOutside(Connection *c);
    ~WaitOutside();
    WaitOutside(const WaitOutside &) = delete;
    WaitOutside &operator=(const WaitOutside &) = delete;

private:
    Connection *marked_[MaxCallConnections + 1] = {}; // the call's connections and c
    int markedCount_ = 0;
    int depth_ = 0;
};
// After a failed call: the transactions of the connections it used as SQLite has them.
void settleCallConnections();
// SQLite's busy handler (its argument: the sqlite3 handle).
int busyWait(void *db, int count);

// ---- handles -----------------------------------------------------------
DBEHANDLE newHandle();
Connection &connection(DBEHANDLE h);
Statement &statement(DBEHANDLE h);
Table &table(DBEHANDLE h);   // a table or cursor handle
// Without making its connection the call's: for checks that run inside SQLite.
Table *findTable(DBEHANDLE h);
Index *indexOrNull(DBEHANDLE h);
Index &index(DBEHANDLE h);
// A table or index handle: the table and the index whose order it follows (or none).
std::pair<Table *, Index *> navigator(DBEHANDLE h);
uint16_t handleType(DBEHANDLE h);
void registerConnection(std::unique_ptr<Connection> c);
void registerStatement(std::unique_ptr<Statement> s);
void registerTable(std::unique_ptr<Table> t);
void registerIndex(Index *i);
void dropConnection(DBEHANDLE h);
void dropStatement(DBEHANDLE h);
void dropTable(DBEHANDLE h);
std::vector<Connection *> allConnections();
// The connection whose database (or result database) db is; null for none.
Connection *connectionOf(sqlite3 *db);

// ---- storage -------------------------------------------------------------
sqlite3 *openDatabase(const std::string &path, int flags);
void exec(sqlite3 *db, const std::string &sql);
void ensureMeta(sqlite3 *db, const std::string &schema, const std::string &kind);
std::optional<TableMeta> loadMeta(sqlite3 *db, const std::string &schema, const std::string &name);
// loadMeta through the description cache; key names the table across connections.
std::optional<TableMeta> cachedMeta(sqlite3 *db, const std::string &schema, const std::string &name, const std::string &key);
// (device, inode) of a file; (0, 0) when it does not exist.
std::pair<uint64_t, uint64_t> fileIdentity(const std::string &path);
void createTableIn(sqlite3 *db, const std::string &schema, const std::string &name, const std::vector<sql::ColumnSpec> &cols);
void createTriggers(sqlite3 *db, const std::string &schema, const std::string &name, const std::vector<sql::ColumnSpec> &cols);
void createIndexIn(sqlite3 *db, const std::string &schema, const TableMeta &meta, const std::string &name,
                   const std::vector<std::string> &fields, uint32_t flags, const std::string &condition);
void dropIndexIn(sqlite3 *db, const std::string &schema, const TableMeta &meta, const std::string &name);
void createFreeTableFile(const std::string &path, const std::vector<sql::ColumnSpec> &cols);
void removeTableFile(const std::string &path);
std::string canonicalPath(const std::string &path);
bool fileExists(const std::string &path);

// Where a table named in SQL or DbeOpenTable lives.
struct TableLocation {
    bool inDictionary = false;
    std::string name; // dictionary table name
    std::string file; // free table file
};
// nullopt when nothing of that name exists (forCreate: where it would be made).
std::optional<TableLocation> locateTable(Connection &c, const std::string &name, uint16_t tableType, bool forCreate);
bool dictionaryHasTable(Connection &c, const std::string &name, std::string *realName = nullptr);

// Lets go of idle files removed behind the engine's back, so their write-ahead
// logs go with them before a new file can take their name.
void releaseRemovedFiles();

// ---- opens and record locks (Locks.cpp) ---------------------------------------
// They hold between the handles of this process and between processes: see Locks.cpp.
std::string dictionaryLockKey(const Connection &c, const std::string &table);
// Refuses (DBE_ERR_TABLE_IN_USE) an open that an exclusive one elsewhere excludes, or the reverse.
void noteOpen(Table &t);
void noteClosed(Table &t);
std::vector<DBEHANDLE> openHandles(const std::string &lockKey); // of this process
// Open through a handle of this process or in another process.
bool openAnywhere(const std::string &lockKey);
// Keeps every other handle and process out of a table while it is deleted.
class TableClaim {
public:
    explicit TableClaim(Table &t);
    ~TableClaim();
    TableClaim(const TableClaim &) = delete;
    TableClaim &operator=(const TableClaim &) = delete;

private:
    std::string key_;
};
void releaseLocks(Table &t);
// The lock files a connection's SQL used stay open until it ends.
void releaseLockFiles(Connection &c);
// Ends what a statement of the connection held (its rows, unless a
// transaction keeps them); releaseSqlLocks lets go of all its rows.
void endSqlStatement(Connection &c);
void releaseSqlLocks(Connection &c);
class SqlRun {
public:
    explicit SqlRun(Connection &c) : c_(c) {}
    ~SqlRun();
    SqlRun(const SqlRun &) = delete;
    SqlRun &operator=(const SqlRun &) = delete;

private:
    Connection &c_;
};
// While it lives, SQL changes by this table's handle may pass its own record locks.
class Writing {
public:
    explicit Writing(const Table &t);
    ~Writing();
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;

private:
    Connection *conn_;
    DBEHANDLE previous_;
};
// SQL changes to a table refuse records another handle or process has locked,
// and a table another holds exclusively: temporary triggers on the
// connection, dropped with the file's attachment.
void guardForSql(Connection &c, const std::string &schema, const std::string &table, const std::string &lockKey);
void dropSqlGuards(Connection &c, const std::string &schema);
void registerLockFunctions(sqlite3 *db, Connection *c);
// A connection refused a record while it held the record's file for writing
// wants it: its holder must not wait for that file meanwhile, or each would
// wait for the other.
bool holdsWhatOthersWant(const Connection &c);
void releaseWants(Connection &c);
bool isRecordLockRefusal(const std::string &message);
bool isExclusiveRefusal(const std::string &message);
void lockRecord(Table &t, int64_t recno);
void unlockRecord(Table &t, int64_t recno);
bool isLocked(Table &t, int64_t recno);                  // by any handle or process
bool lockedByOther(Table &t, int64_t recno);             // by another handle or process
bool lockedByHandle(Table &t, int64_t recno);            // by the table's own handle

// ---- tables and cursors ---------------------------------------------------
Table &openTable(Connection &c, const std::string &name, uint16_t tableType, uint16_t charType, uint32_t options);
void closeTable(Table &t);
void deleteTable(Table &t);
void loadIndexes(Table &t);
int columnIndex(const TableMeta &m, const char *field); // raises DBE_ERR_INVALID_FIELDNAME

// navigation (Cursor.cpp)
// Moves a query result's rows from memory into its result database table.
void spill(Table &t);
void gotoTop(Table &t, Index *ix);
void gotoBottom(Table &t, Index *ix);
void gotoBOF(Table &t);
void skip(Table &t, Index *ix, int32_t n);
bool gotoRecord(Table &t, int64_t recno);
void refresh(Table &t);
int64_t countRows(Table &t, Index *ix, uint16_t option);
int64_t keyNumber(Table &t, Index *ix, uint16_t option);
bool isVisible(Table &t, Index *ix);
void setRelKeyPos(Table &t, Index *ix, double pos);
bool seek(Index &ix, const Key &k, uint16_t seekType);
Key keyFromInput(Index &ix, const uint8_t *key, uint16_t len, uint16_t dataType);
std::string encodeKey(const Key &k);
uint16_t keyWidth(const Index &ix);
int compareRows(Table &t, Index *ix, int64_t a, int64_t b);
void setFilter(Table &t, bool aof, const std::string &text);
void clearFilter(Table &t, bool aof);
bool evalExpr(Table &t, const std::string &text);

// records (Cursor.cpp)
const Value &fieldValue(Table &t, int col);
// Every value of the current record: the pending change, else the row shown.
const std::vector<Value> &recordValues(Table &t);
void setFieldValue(Table &t, int col, const Value &v);
void appendRecord(Table &t);
void writeRecord(Table &t);
void deleteRecord(Table &t);
void cancelUpdate(Table &t);
uint32_t recordCRC(Table &t);

// ---- statements (Statement.cpp) --------------------------------------------
void prepareStatement(Statement &s, const std::string &sql);
DBEHANDLE executeStatement(Statement &s, bool verifyOnly = false);
void closeStatementCursors(Statement &s);

// ---- connections (Connection.cpp) -------------------------------------------
DBEHANDLE connect(const std::string &path, const std::string &user, const std::string &password);
void disconnect(Connection &c);
DBEHANDLE createDictionary(const std::string &path, const std::string &description);

// text outputs under the API's buffer rules
uint32_t putText(const std::string &text, char *buf, uint16_t *len);
uint32_t putText32(const std::string &text, char *buf, uint32_t *len);

} // namespace dbe
