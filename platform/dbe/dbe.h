#pragma once
// The database client engine: a C-style function API over 32-bit handles.
// Every function returns 0 or an engine error number; the text of the last
// error of the calling thread comes from DbeGetLastError.
//
// Storage is SQLite. A data dictionary is one file (the ".ndd" path itself)
// that holds its tables and our metadata; a free table is one file per table
// ("NAME.ndt" native, "NAME.dbf" for the DBF types). Empty values are stored
// as SQL NULL, so an empty field satisfies IS NULL.
//
// Conventions:
// - Output texts: on entry *len is the size of buf, on return the length of
//   the text (without the terminating zero, which is written when there is
//   room). A buffer that is too small (or null) gives DBE_ERR_INSUFFICIENT_BUFFER
//   with *len set to the length needed.
// - Fields are named by a name or, through DBEFIELD(n), by 1-based ordinal.
//   On a statement handle the field setters bind parameters (by ordinal, or
//   by name without the colon); parameters are numbered by distinct name in
//   order of first appearance in the text. On an index handle after
//   DbeInitRawKey they fill the key being built.
// - Booleans are uint16_t, 0 false, 1 true.
// - Navigation on a table handle follows record numbers; on an index handle
//   it follows that index and moves the table's current record with it.
//   Filters belong to the table; scopes to the index.
//
// Several processes (workstations) may share one folder. Exclusive opens, the
// refusal to delete or change a table that is open, and record locks hold
// between them as between the handles of one process: each table file and
// each dictionary has a lock file beside it ("<file>.lck", left in place) on
// which every process holds POSIX byte-range locks (fcntl). They hold on
// local file systems and on network file systems that honour POSIX locks
// (NFS with its lock manager, SMB mounts with POSIX lock support); where the
// lock file cannot be created or locked, only the handles of one process are
// kept apart. SQL that changes rows (UPDATE, DELETE, REPLACE, upserts)
// refuses rows another handle has locked (DBE_ERR_LOCK_FAILED), and SQL that
// writes a table another holds exclusively is refused (DBE_ERR_TABLE_IN_USE).
// Rows SQL or a record write changes inside a transaction stay locked until it
// ends. A write of a record another user changed since this handle read it is
// refused (DBE_ERR_RECORD_CHANGED); a new record is stored with its values,
// taking its number, when it is written. A transaction takes the write lock of
// its files when it begins (and of a file it opens later, before reading it),
// so what it reads stays current until it commits; a writer waits up to
// DBE_WRITE_WAIT_MS for another's transaction, except that a writer holding a
// record that transaction was refused gives way at once (DBE_ERR_LOCK_FAILED)
// rather than have each wait for the other. A call that fails leaves its
// connection as it was: no transaction of its own left open, and a
// transaction SQLite ended on a failure (a full disk at COMMIT) is ended for
// the engine too, a ROLLBACK after it having nothing left to do. Calls are
// safe from several threads; while one waits for another process, other
// threads' calls on other connections go on (a call on the waiting connection
// waits with it). Files use a rollback journal (safe for several machines
// sharing a folder over a network) and every commit reaches the disk, the
// journal's removal included, so a power cut after it returned keeps it.
#include <cstddef>
#include <cstdint>

using DBEHANDLE = uint32_t;

// A field given by 1-based ordinal instead of name.
#define DBEFIELD(n) (reinterpret_cast<const char *>(static_cast<uintptr_t>(n)))

// ---- constants ---------------------------------------------------------
enum : uint16_t {
    // server types for DbeConnect60
    DBE_LOCAL_SERVER = 1, DBE_REMOTE_SERVER = 2, DBE_AIS_SERVER = 4,
    // table types (0 on a dictionary connection: the dictionary decides)
    DBE_NTX = 1, DBE_CDX = 2, DBE_NDT = 3,
    // character types
    DBE_ANSI = 1, DBE_OEM = 2,
    // lock types
    DBE_COMPATIBLE_LOCKING = 0, DBE_PROPRIETARY_LOCKING = 1,
    // rights checking
    DBE_CHECKRIGHTS = 1, DBE_IGNORERIGHTS = 2,
    // handle types (DbeGetHandleType)
    DBE_CONNECTION = 1, DBE_TABLE = 2, DBE_INDEX_ORDER = 3, DBE_STATEMENT = 4, DBE_CURSOR = 5,
    DBE_DATABASE_CONNECTION = 6,
    // record count and position options
    DBE_RESPECTFILTERS = 1, DBE_IGNOREFILTERS = 2, DBE_RESPECTSCOPES = 3,
    // scopes
    DBE_TOP = 1, DBE_BOTTOM = 2,
    // key types for seek and scopes
    DBE_RAWKEY = 1, DBE_STRINGKEY = 2, DBE_DOUBLEKEY = 4,
    // seek types
    DBE_SOFTSEEK = 1, DBE_HARDSEEK = 2, DBE_SEEKGT = 4,
    // DbeGetField trimming
    DBE_NONE = 0, DBE_LTRIM = 1, DBE_RTRIM = 2, DBE_TRIM = 3,
    // statement read-only / constrain / read-all-columns options
    DBE_CURSOR_READONLY = 1, DBE_CURSOR_READWRITE = 2,
    // connection types (DbeGetConnectionType)
    DBE_CONNECT_LOCAL = 1, DBE_CONNECT_REMOTE = 2, DBE_CONNECT_INTERNET = 4,
    // dictionary object types
    DBE_DD_TABLE_OBJECT = 1, DBE_DD_INDEX_OBJECT = 5, DBE_DD_USER_OBJECT = 8,
    DBE_DD_USER_GROUP_OBJECT = 9, DBE_DD_PROCEDURE_OBJECT = 10,
    // dictionary properties
    DBE_DD_TABLE_DEFAULT_INDEX = 213, DBE_DD_USER_GROUP_MEMBERSHIP = 1102,
};

// open options for DbeOpenTable
enum : uint32_t {
    DBE_EXCLUSIVE = 1, DBE_READONLY = 2, DBE_REINDEX_ON_COLLATION_MISMATCH = 256,
    DBE_IGNORE_COLLATION_MISMATCH = 512,
};

// connect option bits for DbeConnect60 (accepted; a local engine has no use for them)
enum : uint32_t {
    DBE_USE_MIDDLE_TIER = 1, DBE_STORED_PROC_CONN = 2, DBE_COMPRESS_ALWAYS = 4,
    DBE_COMPRESS_NEVER = 8, DBE_COMPRESS_INTERNET = 12, DBE_UDP_IP = 32, DBE_IPX = 64, DBE_TCP_IP = 128,
};

// AOF options: resolve (immediate 1, dynamic 2) plus type (dynamic 0, keyset 4, fixed 8)
enum : uint16_t { DBE_RESOLVE_IMMEDIATE = 1, DBE_RESOLVE_DYNAMIC = 2, DBE_KEYSET_AOF = 4, DBE_FIXED_AOF = 8 };

// index options for DbeCreateIndex / DbeGetIndexFlags
enum : uint32_t {
    DBE_UNIQUE = 1, DBE_COMPOUND = 2, DBE_CUSTOM = 4, DBE_DESCENDING = 8, DBE_PRIMARY_KEY = 16,
};

// column rights (DbeGetColumnPermissions)
enum : uint8_t { DBE_PERMISSION_READ = 1, DBE_PERMISSION_UPDATE = 2, DBE_PERMISSION_INSERT = 4 };

// field types
enum : uint16_t {
    DBE_LOGICAL = 1, DBE_NUMERIC = 2, DBE_DATE = 3, DBE_STRING = 4, DBE_MEMO = 5, DBE_BINARY = 6,
    DBE_IMAGE = 7, DBE_VARCHAR = 8, DBE_COMPACTDATE = 9, DBE_DOUBLE = 10, DBE_INTEGER = 11,
    DBE_SHORTINT = 12, DBE_TIME = 13, DBE_TIMESTAMP = 14, DBE_AUTOINC = 15, DBE_RAW = 16,
    DBE_CURDOUBLE = 17, DBE_MONEY = 18, DBE_ROWVERSION = 21, DBE_CISTRING = 20, DBE_MODTIME = 22,
};

// Raw record layout (DbeGetRecord, DbeGetFieldOffset, DbeSetFieldRaw), little-endian:
//   logical 1 byte "T"/"F", empty " "; numeric: the value as text, right-aligned in the
//   field's length, empty all zero; date: int32 julian day, empty 0; string and
//   case-insensitive string: the text padded with blanks, empty all zero; memo, varchar,
//   binary, image: uint32 0 when empty, 0xFFFFFFFF otherwise (content through
//   DbeGetField/DbeGetBinary); double, currency double: 8-byte float, empty
//   0x8000000000000020; integer int32, empty 0x80000000; short int16, empty 0x8000;
//   time: int32 milliseconds, empty 0xFFFFFFFF; autoinc uint32, empty 0xFFFFFFFF;
//   timestamp, modtime: int32 julian day then int32 milliseconds, empty day 0 and
//   ms 0xFFFFFFFF; money, rowversion: int64 in 1/10000 units, empty 0x8000000000000000;
//   raw: the bytes.
// Raw keys (DbeBuildRawKey) are the engine's own; build them only through the API.
// String keys (DBE_STRINGKEY): each segment takes the width of its column (strings their
// length, numbers their text, dates "YYYYMMDD"); a shorter text is a partial key that
// matches by prefix on its last segment.

// ---- error numbers -------------------------------------------------------
enum : uint32_t {
    DBE_SUCCESS = 0,
    DBE_ERR_INTERNAL = 5000,
    DBE_ERR_FILE_NOT_FOUND = 5004,
    DBE_ERR_INSUFFICIENT_BUFFER = 5005,
    DBE_ERR_INVALID_EXPRESSION = 5011,
    DBE_ERR_INVALID_INDEX_ORDER_NAME = 5016,
    DBE_ERR_INDEX_NOT_CUSTOM = 5017,
    DBE_ERR_INVALID_HANDLE = 5018,
    DBE_ERR_INVALID_OPTION = 5019,
    DBE_ERR_INVALID_PATH = 5020,
    DBE_ERR_INVALID_RECORD_NUMBER = 5022,
    DBE_ERR_INVALID_CONNECTION_HANDLE = 5024,
    DBE_ERR_INVALID_FIELDNAME = 5032,
    DBE_ERR_LOCK_FAILED = 5035,
    DBE_ERR_NO_FILTER = 5037,
    DBE_ERR_NO_SCOPE = 5038,
    DBE_ERR_NOT_FOUND = 5041,
    DBE_ERR_TRANS_OUT_OF_SEQUENCE = 5047,
    DBE_ERR_NAME_TOO_LONG = 5050,
    DBE_ERR_PERMISSION_DENIED = 5054,
    DBE_ERR_NO_FILE_FOUND = 5059,
    DBE_ERR_RECORD_NOT_LOCKED = 5062,
    DBE_ERR_ILLEGAL_DURING_TRANSACTION = 5063,
    DBE_ERR_TABLE_NOT_SHARED = 5064,
    DBE_ERR_INVALID_FIELD_TYPE = 5066,
    DBE_ERR_NO_CURRENT_RECORD = 5068,
    DBE_ERR_DATA_TOO_LONG = 5071,
    DBE_ERR_TABLE_READONLY = 5072,
    DBE_ERR_CORRUPT_TABLE = 5081,
    DBE_ERR_NO_PENDING_UPDATE = 5085,
    DBE_ERR_INVALID_DATE = 5095,
    DBE_ERR_INVALID_LOGIN = 5097,
    DBE_ERR_INVALID_VALUE = 5101,
    DBE_ERR_INVALID_STATEMENT_HANDLE = 5106,
    DBE_ERR_INVALID_PARAM = 5110,
    DBE_ERR_NOT_DML = 5117,
    DBE_ERR_LAYER = 5121, // the dataset layer's own checks
    DBE_ERR_DICTIONARY_EXISTS = 5128,
    DBE_ERR_INVALID_OBJECT_NAME = 5132,
    DBE_ERR_NO_OBJECT_FOUND = 5137,
    DBE_ERR_PROPERTY_NOT_SET = 5138,
    // A write would undo a change another user made since the record was read.
    DBE_ERR_RECORD_CHANGED = 5186,
    // A folder connection would use more than DBE_MAX_FREE_TABLES free tables at once.
    DBE_ERR_TOO_MANY_TABLES = 5190,
    DBE_ERR_TABLE_IN_USE = 7008,
    // A write would give a unique (or primary-key) index a key it already holds.
    // A key with an empty field is no key and never collides.
    DBE_ERR_KEY_VIOLATION = 7057,
    DBE_ERR_SQL = 7200, // text carries "NativeError = n;"
};

constexpr uint16_t DBE_MAX_ERROR_LEN = 600;
constexpr uint16_t DBE_MAX_PATH_LEN = 260;   // connect paths and table names
constexpr uint16_t DBE_MAX_LOGIN_LEN = 260;  // user names and passwords
constexpr uint16_t DBE_MAX_KEY_SIZE = 4082;
constexpr uint32_t DBE_MAX_FIELD_LENGTH = 65530; // characters or bytes of a sized field
// Free tables one connection uses at once: open tables, open query results on
// them and tables a running statement names. One more fails with
// DBE_ERR_TOO_MANY_TABLES; tables idle on the connection make room by themselves.
constexpr size_t DBE_MAX_FREE_TABLES = 9;
constexpr int DBE_WRITE_WAIT_MS = 30000;

// ---- errors and version --------------------------------------------------
// Last error of this thread: its number and text (at most DBE_MAX_ERROR_LEN).
uint32_t DbeGetLastError(uint32_t *code, char *buf, uint16_t *len);
// Sets this thread's last error; returns code, so the caller's check sees it.
uint32_t DbeSetLastError(uint32_t code, const char *text);
// Engine version: major, minor, letter (blank when none) and a description.
uint32_t DbeGetVersion(uint32_t *major, uint32_t *minor, char *letter, char *desc, uint16_t *len);
// The engine never opens a window: this only keeps the last error for the caller.
uint32_t DbeShowError(const char *title);

// ---- connections ---------------------------------------------------------
// Connects to a dictionary (a path ending in ".ndd") or to a folder of free tables.
uint32_t DbeConnect60(const char *path, uint16_t serverTypes, const char *user, const char *password,
                      uint32_t options, DBEHANDLE *hConnect);
// Connects to a folder (or dictionary) without login.
uint32_t DbeConnect(const char *path, DBEHANDLE *hConnect);
// Closes a connection and everything opened through it.
uint32_t DbeDisconnect(DBEHANDLE hConnect);
// DBE_CONNECT_LOCAL for every connection of this engine.
uint32_t DbeGetConnectionType(DBEHANDLE hConnect, uint16_t *type);
// Whether the handle is an open connection.
uint32_t DbeIsConnectionAlive(DBEHANDLE hConnect, uint16_t *alive);
// The kind of any handle (DBE_CONNECTION ... DBE_DATABASE_CONNECTION).
uint32_t DbeGetHandleType(DBEHANDLE handle, uint16_t *type);
// Name of the server: the connection's folder.
uint32_t DbeGetServerName(DBEHANDLE hConnect, char *buf, uint16_t *len);
// The server's clock: julian day and milliseconds of the day (local time).
uint32_t DbeGetServerTime(DBEHANDLE hConnect, int32_t *julian, int32_t *msecs);
// Number of active links of a connection (always 0: no links).
uint32_t DbeGetNumActiveLinks(DBEHANDLE hConnect, uint16_t *count);
// Information on active link n (none exist: DBE_ERR_NOT_FOUND).
uint32_t DbeGetActiveLinkInfo(DBEHANDLE hConnect, uint16_t link, char *buf, uint16_t *len);
// Caching hints; accepted and ignored.
uint32_t DbeCacheOpenTables(uint16_t count);
uint32_t DbeCacheOpenCursors(uint16_t count);
uint32_t DbeCacheRecords(DBEHANDLE hTable, uint16_t count);
uint32_t DbeCloseCachedTables(DBEHANDLE hConnect);
// Tables of a connection: mask is a file mask for free tables ("folder/*.ndt"), empty
// for a dictionary; gives table name and file name; DBE_ERR_NO_FILE_FOUND at the end.
uint32_t DbeFindFirstTable62(DBEHANDLE hConnect, const char *mask, char *name, uint16_t *nameLen, char *file,
                             uint16_t *fileLen, DBEHANDLE *hFind);
uint32_t DbeFindNextTable62(DBEHANDLE hConnect, DBEHANDLE hFind, char *name, uint16_t *nameLen, char *file,
                            uint16_t *fileLen);
uint32_t DbeFindFirstTable(DBEHANDLE hConnect, const char *mask, char *name, uint16_t *nameLen, DBEHANDLE *hFind);
uint32_t DbeFindNextTable(DBEHANDLE hConnect, DBEHANDLE hFind, char *name, uint16_t *nameLen);
uint32_t DbeFindClose(DBEHANDLE hConnect, DBEHANDLE hFind);
// Date text "YYYYMMDD" (also "YYYY-MM-DD", "MM/DD/YYYY") to julian day, and back ("YYYYMMDD").
uint32_t DbeConvertStringToJulian(const char *text, uint16_t len, double *julian);
uint32_t DbeConvertDateToJulian(DBEHANDLE hConnect, const char *text, uint16_t len, double *julian);
uint32_t DbeConvertJulianToString(double julian, char *buf, uint16_t *len);

// ---- data dictionary -----------------------------------------------------
// Creates a new dictionary file and connects to it (no users: any login is accepted
// until the first user is created).
uint32_t DbeDDCreate(const char *path, uint16_t encrypt, const char *description, DBEHANDLE *hConnect);
// Adds a user (password kept as a salted hash) and, when group is not empty, its group.
uint32_t DbeDDCreateUser(DBEHANDLE hConnect, const char *group, const char *user, const char *password,
                         const char *description);
// Adds a user to a group (creating the group when new).
uint32_t DbeDDAddUserToGroup(DBEHANDLE hConnect, const char *group, const char *user);
// User property; DBE_DD_USER_GROUP_MEMBERSHIP gives the groups separated by ";".
uint32_t DbeDDGetUserProperty(DBEHANDLE hConnect, const char *user, uint16_t property, void *buf, uint16_t *len);
// Table property (DBE_DD_TABLE_DEFAULT_INDEX); DBE_ERR_PROPERTY_NOT_SET when not set.
uint32_t DbeDDGetTableProperty(DBEHANDLE hConnect, const char *table, uint16_t property, void *buf, uint16_t *len);
uint32_t DbeDDSetTableProperty(DBEHANDLE hConnect, const char *table, uint16_t property, const void *buf,
                               uint16_t len);
// Objects of a type (tables, users, groups, procedures); DBE_ERR_NO_OBJECT_FOUND at the end.
uint32_t DbeDDFindFirstObject(DBEHANDLE hConnect, uint16_t type, const char *parent, char *name, uint16_t *len,
                              DBEHANDLE *hFind);
uint32_t DbeDDFindNextObject(DBEHANDLE hConnect, DBEHANDLE hFind, char *name, uint16_t *len);
uint32_t DbeDDFindClose(DBEHANDLE hConnect, DBEHANDLE hFind);
// Renames a dictionary table (type DBE_DD_TABLE_OBJECT); refused while the table is open.
uint32_t DbeDDRenameObject(DBEHANDLE hConnect, const char *oldName, const char *newName, uint16_t type,
                           uint32_t options);

// ---- SQL statements ------------------------------------------------------
uint32_t DbeCreateSQLStatement(DBEHANDLE hConnect, DBEHANDLE *hStatement);
// Statement options, used by tables the statement opens; read-only is
// DBE_CURSOR_READONLY/READWRITE. Results of this engine are always read-only cursors.
uint32_t DbeStmtSetTableLockType(DBEHANDLE hStatement, uint16_t lockType);
uint32_t DbeStmtSetTableCharType(DBEHANDLE hStatement, uint16_t charType);
uint32_t DbeStmtSetTableRights(DBEHANDLE hStatement, uint16_t rights);
uint32_t DbeStmtSetTableReadOnly(DBEHANDLE hStatement, uint16_t readOnly);
uint32_t DbeStmtSetTableType(DBEHANDLE hStatement, uint16_t tableType);
uint32_t DbeStmtConstrainUpdates(DBEHANDLE hStatement, uint16_t constrain);
uint32_t DbeStmtReadAllColumns(DBEHANDLE hStatement, uint16_t readAll);
// Prepares a text of one or more statements; parameters are then set by position or name.
uint32_t DbePrepareSQL(DBEHANDLE hStatement, const char *sql);
// Runs the prepared text; *hCursor is the last SELECT's result, 0 when none.
// Statements that begin or end a transaction or savepoint (BEGIN, COMMIT, END,
// ROLLBACK, SAVEPOINT, RELEASE) are refused: the transaction calls below do that.
uint32_t DbeExecuteSQL(DBEHANDLE hStatement, DBEHANDLE *hCursor);
// Prepares and runs a text without parameters.
uint32_t DbeExecuteSQLDirect(DBEHANDLE hStatement, const char *sql, DBEHANDLE *hCursor);
// Checks a text without running it.
uint32_t DbeVerifySQL(DBEHANDLE hStatement, const char *sql);
// Closes a statement and its cursors.
uint32_t DbeCloseSQLStatement(DBEHANDLE hStatement);
// Parameter names of a text, separated by ";"; a malformed text is an error.
uint32_t DbeGetSQLStmtParams(const char *sql, char *buf, uint16_t *len);
// Whether a cursor is live (updatable): always 0 here.
uint32_t DbeSqlPeekStatement(DBEHANDLE hCursor, uint16_t *isLive);

// ---- tables ----------------------------------------------------------------
// Opens a table by dictionary name, or a free table by path (folder/NAME or
// folder/NAME.ndt); tableType 0 on a dictionary lets the dictionary decide.
uint32_t DbeOpenTable(DBEHANDLE hConnect, const char *name, const char *alias, uint16_t tableType,
                      uint16_t charType, uint16_t lockType, uint16_t rights, uint32_t options, DBEHANDLE *hTable);
uint32_t DbeCloseTable(DBEHANDLE hTable);
// Deletes the table (file, or dictionary table) and closes the handle; refused with
// DBE_ERR_TABLE_IN_USE while another handle holds the table open.
uint32_t DbeDeleteTable(DBEHANDLE hTable);
uint32_t DbeGetTableType(DBEHANDLE hTable, uint16_t *type);
uint32_t DbeGetTableCharType(DBEHANDLE hTable, uint16_t *charType);
uint32_t DbeGetTableOpenOptions(DBEHANDLE hTable, uint32_t *options);
// Full path of the table's file.
uint32_t DbeGetTableFilename(DBEHANDLE hTable, char *buf, uint16_t *len);
// Encryption is not supported: tables report not encrypted; enabling succeeds.
uint32_t DbeIsTableEncrypted(DBEHANDLE hTable, uint16_t *encrypted);
uint32_t DbeIsEncryptionEnabled(DBEHANDLE hTable, uint16_t *enabled);
uint32_t DbeEnableEncryption(DBEHANDLE hTable, const char *password);

// ---- field descriptions ----------------------------------------------------
uint32_t DbeGetNumFields(DBEHANDLE hTable, uint16_t *count);
uint32_t DbeGetFieldName(DBEHANDLE hTable, uint16_t field, char *buf, uint16_t *len);
uint32_t DbeGetFieldNum(DBEHANDLE hTable, const char *field, uint16_t *num);
uint32_t DbeGetFieldType(DBEHANDLE hTable, const char *field, uint16_t *type);
uint32_t DbeGetFieldLength(DBEHANDLE hTable, const char *field, uint32_t *length);
uint32_t DbeGetFieldDecimals(DBEHANDLE hTable, const char *field, uint16_t *decimals);
uint32_t DbeGetFieldOffset(DBEHANDLE hTable, const char *field, uint32_t *offset);
uint32_t DbeGetRecordLength(DBEHANDLE hTable, uint32_t *length);
// One field as DbeGetFieldDescs describes it; its name, ended by a zero, lies
// at nameOffset in the names buffer.
struct DBEFIELDDESC {
    uint16_t type;
    uint16_t decimals;
    uint32_t length;
    uint32_t offset;     // in the raw record
    uint8_t rights;      // DBE_PERMISSION_* bits, as DbeGetColumnPermissions
    uint16_t nameLength; // without the zero
    uint32_t nameOffset;
};
// Every field at once, in order. On entry *count is the number of descriptions
// descs can take and *namesLen the size of names; on return the number of
// fields and the bytes of names used. Either buffer too small (or null) gives
// DBE_ERR_INSUFFICIENT_BUFFER with *count and *namesLen set to what is needed.
uint32_t DbeGetFieldDescs(DBEHANDLE hTable, DBEFIELDDESC *descs, uint16_t *count, char *names, uint32_t *namesLen);
// Rights on a column (DBE_PERMISSION_* bits); read-only tables grant read only.
uint32_t DbeGetColumnPermissions(DBEHANDLE hTable, const char *field, uint8_t *rights);
// DBE_MEMO for text memos and varchar, DBE_BINARY / DBE_IMAGE for binary columns.
uint32_t DbeGetMemoDataType(DBEHANDLE hTable, const char *field, uint16_t *type);

// ---- records: reading and writing fields -----------------------------------
// The current record in the raw layout above (the pending values while editing).
uint32_t DbeGetRecord(DBEHANDLE hTable, uint8_t *buf, uint32_t *len);
// A record of empty values.
uint32_t DbeGetNullRecord(DBEHANDLE hTable, uint8_t *buf, uint32_t *len);
uint32_t DbeClearRecordBuffer(DBEHANDLE hTable, uint8_t *buf, uint32_t len);
// A field as text (memo content, numbers and dates as text "YYYYMMDD"), trimmed by option.
uint32_t DbeGetField(DBEHANDLE hTable, const char *field, char *buf, uint32_t *len, uint16_t option);
// Sets a field from text; an empty text stores the empty value.
uint32_t DbeSetField(DBEHANDLE hTable, const char *field, const char *buf, uint32_t len);
uint32_t DbeGetFieldRaw(DBEHANDLE hTable, const char *field, uint8_t *buf, uint32_t *len);
uint32_t DbeSetFieldRaw(DBEHANDLE hTable, const char *field, const uint8_t *buf, uint32_t len);
uint32_t DbeSetEmpty(DBEHANDLE hTable, const char *field);
uint32_t DbeIsEmpty(DBEHANDLE hTable, const char *field, uint16_t *empty);
uint32_t DbeSetString(DBEHANDLE hTable, const char *field, const char *buf, uint32_t len);
uint32_t DbeGetString(DBEHANDLE hTable, const char *field, char *buf, uint32_t *len, uint16_t option);
uint32_t DbeGetLong(DBEHANDLE hTable, const char *field, int32_t *value);
uint32_t DbeSetLong(DBEHANDLE hTable, const char *field, int32_t value);
uint32_t DbeGetDouble(DBEHANDLE hTable, const char *field, double *value);
uint32_t DbeSetDouble(DBEHANDLE hTable, const char *field, double value);
uint32_t DbeGetLogical(DBEHANDLE hTable, const char *field, uint16_t *value);
uint32_t DbeSetLogical(DBEHANDLE hTable, const char *field, uint16_t value);
// Dates as julian day numbers (1 Jan 2000 is 2451545).
uint32_t DbeGetJulian(DBEHANDLE hTable, const char *field, int32_t *julian);
uint32_t DbeSetJulian(DBEHANDLE hTable, const char *field, int32_t julian);
// Times as milliseconds of the day.
uint32_t DbeGetMilliseconds(DBEHANDLE hTable, const char *field, int32_t *msecs);
uint32_t DbeSetMilliseconds(DBEHANDLE hTable, const char *field, int32_t msecs);
// Timestamps as 8 bytes: int32 julian day, int32 milliseconds.
uint32_t DbeSetTimeStampRaw(DBEHANDLE hTable, const char *field, const void *buf, uint32_t len);
// Memo and binary content.
uint32_t DbeGetMemoLength(DBEHANDLE hTable, const char *field, uint32_t *length);
uint32_t DbeGetBinaryLength(DBEHANDLE hTable, const char *field, uint32_t *length);
uint32_t DbeGetBinary(DBEHANDLE hTable, const char *field, uint32_t offset, uint8_t *buf, uint32_t *len);
// Writes len bytes at offset of a value of totalLength bytes (a gap reads as zero bytes).
uint32_t DbeSetBinary(DBEHANDLE hTable, const char *field, uint16_t binaryType, uint32_t totalLength,
                      uint32_t offset, const uint8_t *buf, uint32_t len);

// ---- records: navigation ----------------------------------------------------
uint32_t DbeGotoTop(DBEHANDLE handle);
uint32_t DbeGotoBottom(DBEHANDLE handle);
// Before the first record (at BOF, no current record).
uint32_t DbeGotoBOF(DBEHANDLE handle);
uint32_t DbeSkip(DBEHANDLE handle, int32_t count);
uint32_t DbeAtBOF(DBEHANDLE handle, uint16_t *bof);
uint32_t DbeAtEOF(DBEHANDLE handle, uint16_t *eof);
uint32_t DbeGotoRecord(DBEHANDLE hTable, uint32_t recno);
// Record number of the current record (0 at EOF/BOF).
uint32_t DbeGetRecordNum(DBEHANDLE handle, uint16_t filterOption, uint32_t *recno);
// Rows counted with filters (DBE_RESPECTFILTERS), scopes only, or neither.
uint32_t DbeGetRecordCount(DBEHANDLE handle, uint16_t filterOption, uint32_t *count);
// Whether the current record passes the filters and scopes (DBE_ERR_NO_CURRENT_RECORD without one).
uint32_t DbeIsRecordVisible(DBEHANDLE handle, uint16_t *visible);
uint32_t DbeIsRecordDeleted(DBEHANDLE hTable, uint16_t *deleted);
// Deleted records are never shown by this engine: *showDeleted is 0.
uint32_t DbeGetDeleted(uint16_t *showDeleted);
// Re-reads the current record, dropping nothing pending.
uint32_t DbeRefreshRecord(DBEHANDLE hTable);
// Checksum of the current record's stored values; changes when any column changes.
uint32_t DbeGetRecordCRC(DBEHANDLE hTable, uint32_t *crc, uint32_t options);

// ---- records: editing -------------------------------------------------------
// Starts a new record (its number is reserved at once; DbeGetRecordNum gives it).
uint32_t DbeAppendRecord(DBEHANDLE hTable);
// Writes the pending new or changed record.
uint32_t DbeWriteRecord(DBEHANDLE hTable);
uint32_t DbeDeleteRecord(DBEHANDLE hTable);
// Drops the pending changes (DBE_ERR_NO_PENDING_UPDATE when there are none).
uint32_t DbeCancelUpdate(DBEHANDLE hTable);
// Record locks between handles and processes (never waiting: DBE_ERR_LOCK_FAILED);
// recno 0 is the current record.
uint32_t DbeLockRecord(DBEHANDLE hTable, uint32_t recno);
uint32_t DbeUnlockRecord(DBEHANDLE hTable, uint32_t recno);
uint32_t DbeIsRecordLocked(DBEHANDLE hTable, uint32_t recno, uint16_t *locked);
uint32_t DbeGetLastAutoinc(DBEHANDLE handle, uint32_t *value);

// ---- bookmarks ---------------------------------------------------------------
uint32_t DbeGetBookmark(DBEHANDLE handle, uint32_t *bookmark);
uint32_t DbeGotoBookmark(DBEHANDLE handle, uint32_t bookmark);
uint32_t DbeGetBookmarkLength(DBEHANDLE handle, uint32_t *length);
uint32_t DbeGetBookmark60(DBEHANDLE handle, uint8_t *buf, uint32_t *len);
uint32_t DbeGotoBookmark60(DBEHANDLE handle, const uint8_t *buf);
// Order of two bookmarks in the handle's order: <0, 0, >0.
uint32_t DbeCompareBookmarks(DBEHANDLE handle, uint32_t bookmark1, uint32_t bookmark2, int32_t *result);

// ---- indexes -------------------------------------------------------------------
// Every index of a table is open with it; opening an index file of the table's name
// gives their handles, any other name DBE_ERR_FILE_NOT_FOUND.
uint32_t DbeOpenIndex(DBEHANDLE hTable, const char *file, DBEHANDLE *handles, uint16_t *count);
uint32_t DbeCloseIndex(DBEHANDLE hIndex);
// Creates an index on a table: fields separated by ";", optional xBase condition.
uint32_t DbeCreateIndex(DBEHANDLE hTable, const char *tag, const char *fields, const char *condition,
                        uint32_t options, DBEHANDLE *hIndex);
uint32_t DbeGetNumIndexes(DBEHANDLE hTable, uint16_t *count);
uint32_t DbeGetAllIndexes(DBEHANDLE hTable, DBEHANDLE *handles, uint16_t *count);
// By name; "DBE_DEFAULT" names the dictionary's default index of the table.
uint32_t DbeGetIndexHandle(DBEHANDLE hTable, const char *name, DBEHANDLE *hIndex);
uint32_t DbeGetIndexHandleByOrder(DBEHANDLE hTable, uint16_t order, DBEHANDLE *hIndex);
uint32_t DbeGetIndexName(DBEHANDLE hIndex, char *buf, uint16_t *len);
// Segment field names joined by ";".
uint32_t DbeGetIndexExpr(DBEHANDLE hIndex, char *buf, uint16_t *len);
uint32_t DbeGetIndexCondition(DBEHANDLE hIndex, char *buf, uint16_t *len);
uint32_t DbeGetIndexFilename(DBEHANDLE hIndex, uint16_t option, char *buf, uint16_t *len);
uint32_t DbeGetIndexFlags(DBEHANDLE hIndex, uint32_t *options);
uint32_t DbeGetIndexPageSize(DBEHANDLE hIndex, uint32_t *pageSize);
uint32_t DbeIsIndexUnique(DBEHANDLE hIndex, uint16_t *value);
uint32_t DbeIsIndexDescending(DBEHANDLE hIndex, uint16_t *value);
uint32_t DbeIsIndexPrimaryKey(DBEHANDLE hIndex, uint16_t *value);
uint32_t DbeIsIndexCustom(DBEHANDLE hIndex, uint16_t *value);
uint32_t DbeGetNumSegments(DBEHANDLE hIndex, uint16_t *count);
uint32_t DbeGetSegmentFieldname(DBEHANDLE hIndex, uint16_t segment, char *buf, uint16_t *len);
// Width of a string key of this index (sum of the segment widths).
uint32_t DbeGetKeyLength(DBEHANDLE hIndex, uint16_t *length);
// 1-based position of the current key (respecting scopes and, by option, filters).
uint32_t DbeGetKeyNum(DBEHANDLE hIndex, uint16_t filterOption, uint32_t *keyNum);
// Relative position of the current key: k / n for the k-th of n keys (the last is 1,
// past the end too; n times it truncated gives k); DBE_ERR_NOT_FOUND without a
// current record. Setting p goes to the key ceil(p * n), at least the first.
uint32_t DbeGetRelKeyPos(DBEHANDLE hIndex, double *pos);
uint32_t DbeSetRelKeyPos(DBEHANDLE hIndex, double pos);

// ---- keys, seek, scopes ---------------------------------------------------------
// Starts building a key: field setters on the index handle then fill its segments.
uint32_t DbeInitRawKey(DBEHANDLE hIndex);
uint32_t DbeBuildRawKey(DBEHANDLE hIndex, uint8_t *key, uint16_t *len);
// Turns a raw key into one just past (direction > 0) every key equal to it.
uint32_t DbeStepIndexKey(DBEHANDLE hIndex, uint8_t *key, uint16_t *len, int16_t direction);
// Soft seek: first key not below; hard seek: a matching key or EOF; seek-gt: first key above.
uint32_t DbeSeek(DBEHANDLE hIndex, const uint8_t *key, uint16_t len, uint16_t dataType, uint16_t seekType,
                 uint16_t *found);
uint32_t DbeSetScope(DBEHANDLE hIndex, uint16_t option, const uint8_t *key, uint16_t len, uint16_t dataType);
uint32_t DbeGetScope(DBEHANDLE hIndex, uint16_t option, uint8_t *buf, uint16_t *len);
// DBE_ERR_NO_SCOPE when that scope is not set.
uint32_t DbeClearScope(DBEHANDLE hIndex, uint16_t option);
uint32_t DbeClearAllScopes(DBEHANDLE hTable);

// ---- filters ------------------------------------------------------------------------
// Expressions use the xBase-like language: fields, "text" or 'text', numbers, .T./.F.,
// .TRUE./.FALSE., = == <> != # < <= > >= $ + -, AND/OR/NOT (also .AND. .OR. .NOT.),
// UPPER() LOWER() EMPTY() TRIM() RTRIM() LTRIM() ALLTRIM() LEFT() SUBSTR() LEN()
// CTOD() CTOT() CTOTS() DTOS() CHR() CONTAINS(field, text). String "=" compares by
// prefix while exact is off, by whole value (trailing blanks ignored) while it is on;
// the setting in force when a filter is set stays with that filter.
uint32_t DbeSetAOF(DBEHANDLE hTable, const char *expr, uint16_t options);
uint32_t DbeGetAOF(DBEHANDLE hTable, char *buf, uint16_t *len);
uint32_t DbeClearAOF(DBEHANDLE hTable);
uint32_t DbeSetFilter(DBEHANDLE hTable, const char *expr);
uint32_t DbeGetFilter(DBEHANDLE hTable, char *buf, uint16_t *len);
uint32_t DbeClearFilter(DBEHANDLE hTable);
// Evaluates a logical expression on the current record.
uint32_t DbeEvalLogicalExpr(DBEHANDLE hTable, const char *expr, uint16_t *result);
uint32_t DbeSetExact22(DBEHANDLE hTable, uint16_t exact);
uint32_t DbeGetExact22(DBEHANDLE hTable, uint16_t *exact);
// Expressions are kept as written: both copy the text.
uint32_t DbeExpressionLongToShort(DBEHANDLE hTable, const char *expr, char *buf, uint16_t *len);
uint32_t DbeExpressionShortToLong(DBEHANDLE hTable, const char *expr, char *buf, uint16_t *len);

// ---- transactions ------------------------------------------------------------------
uint32_t DbeBeginTransaction(DBEHANDLE hConnect);
uint32_t DbeCommitTransaction(DBEHANDLE hConnect);
uint32_t DbeRollbackTransaction(DBEHANDLE hConnect);
uint32_t DbeCreateSavepoint(DBEHANDLE hConnect, const char *name, uint32_t options);
// Rolls back to a savepoint (the transaction stays open); an empty name rolls back all.
uint32_t DbeRollbackTransaction80(DBEHANDLE hConnect, const char *name, uint32_t options);
uint32_t DbeInTransaction(DBEHANDLE hConnect, uint16_t *inTransaction);
