// Table opens and record locks, between the handles of this process and
// between processes sharing the practice folder.
//
// Inside the process a registry tells which handle has a table open (and how)
// and which handle holds each record lock. Between processes each table file,
// and each data dictionary, has a lock file beside it ("<file>.lck") on which
// every process holds POSIX byte-range locks (fcntl): a table's region starts
// with its open byte (read lock: open; write lock: open exclusively, or being
// deleted), then one byte per record number. A dictionary's tables share its
// lock file, each in a region picked by its name.
//
// POSIX locks belong to the process and all of them on a file go when the
// process closes any descriptor of it, so the process keeps exactly one
// descriptor per lock file while any handle uses it. Lock files stay behind:
// removing one while another process is about to lock it would split the
// lockers between two files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Engine.h"

namespace dbe {

namespace {

struct LockFile {
    int fd = -1;
    int users = 0;
};

struct Opened {
    std::vector<std::pair<DBEHANDLE, bool>> handles; // handle, exclusive
    int claims = 0;                                  // deletes in progress
    short held = F_UNLCK;                            // what this process holds on the open byte
};

struct Locks {
    std::map<std::string, LockFile> files;                   // by lock file path
    std::map<std::string, Opened> open;                      // by lock key
    std::map<std::string, std::map<int64_t, DBEHANDLE>> records; // lock key -> record -> handle
    DBEHANDLE writer = 0;
};

Locks &locks()
{
    static Locks &l = *new Locks; // lives as long as the engine
    return l;
}

const char *const RecordLockedText = "The record is locked by another user.";

// Where a table's locks live between processes; none for query results.
struct Place {
    std::string file;
    off_t region = 0;
};

std::optional<Place> placeOf(const std::string &key)
{
    if (key.rfind("cursor|", 0) == 0)
        return std::nullopt;
    const size_t bar = key.rfind('|');
    if (bar == std::string::npos)
        return Place{key + ".lck", 0};
    // FNV-1a of the table's name; regions are 2^32 bytes apart.
    uint64_t h = 1469598103934665603ull;
    for (size_t k = bar + 1; k < key.size(); ++k) {
        h ^= static_cast<unsigned char>(key[k]);
        h *= 1099511628211ull;
    }
    return Place{key.substr(0, bar) + ".lck", static_cast<off_t>((h % (uint64_t{1} << 30)) + 1) << 32};
}

off_t openByte(const Place &p) { return p.region; }
off_t recordByte(const Place &p, int64_t recno) { return p.region + 1 + std::clamp<int64_t>(recno, 0, 0xFFFFFFF0); }

// The process's descriptor of a lock file, opened on first use (-1 when it
// cannot be had, e.g. on read-only media: then only this process is guarded).
int acquireFile(const std::string &path)
{
    LockFile &f = locks().files[path];
    if (f.users++ == 0) {
        f.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (f.fd < 0)
            f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    return f.fd;
}

void releaseFile(const std::string &path)
{
    auto it = locks().files.find(path);
    if (it == locks().files.end())
        return;
    if (--it->second.users <= 0) {
        if (it->second.fd >= 0)
            ::close(it->second.fd);
        locks().files.erase(it);
    }
}

int fdOf(const std::string &path)
{
    auto it = locks().files.find(path);
    return it == locks().files.end() ? -1 : it->second.fd;
}

// false only when another process holds a conflicting lock; a file system
// without locks guards nothing between processes but refuses nothing either.
struct flock oneByte(short type, off_t at)
{
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fl;
}

bool setLock(int fd, short type, off_t at)
{
    if (fd < 0)
        return true;
    struct flock fl = oneByte(type, at);
    if (::fcntl(fd, F_SETLK, &fl) == 0)
        return true;
    return errno != EACCES && errno != EAGAIN;
}

// Whether another process holds any lock on the byte.
bool heldElsewhere(int fd, off_t at)
{
    if (fd < 0)
        return false;
    struct flock fl = oneByte(F_WRLCK, at);
    return ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Brings this process's lock on a table's open byte in line with its handles.
bool applyOpenLock(const std::string &key, Opened &o)
{
    auto place = placeOf(key);
    if (!place)
        return true;
    const bool exclusive = o.claims > 0 || std::any_of(o.handles.begin(), o.handles.end(), [](auto &h) { return h.second; });
    const short want = exclusive ? F_WRLCK : (o.handles.empty() ? F_UNLCK : F_RDLCK);
    if (want == o.held)
        return true;
    if (!setLock(fdOf(place->file), want, openByte(*place)))
        return false;
    o.held = want;
    return true;
}

[[noreturn]] void inUse(const std::string &name)
{
    raise(DBE_ERR_TABLE_IN_USE, "The table " + name + " is opened exclusively by another user or "
                                "cannot be opened exclusively while it is open elsewhere.");
}

// Whether a process other than this one has the record locked.
bool lockedInOtherProcess(const std::string &key, int64_t recno)
{
    auto place = placeOf(key);
    if (!place)
        return false;
    // A file this process had no use for holds no lock of its own, so closing it again is safe.
    const bool held = heldElsewhere(acquireFile(place->file), recordByte(*place, recno));
    releaseFile(place->file);
    return held;
}

void rowLockedFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *k = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int64_t recno = sqlite3_value_int64(argv[1]);
    if (!k) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const std::string key = k;
    auto &l = locks();
    bool locked = false;
    if (auto it = l.records.find(key); it != l.records.end())
        if (auto r = it->second.find(recno); r != it->second.end())
            locked = r->second != l.writer;
    sqlite3_result_int(ctx, locked || lockedInOtherProcess(key, recno) ? 1 : 0);
}

std::map<int64_t, DBEHANDLE> &recordsOf(const Table &t) { return locks().records[t.lockKey]; }

} // namespace

std::string dictionaryLockKey(const Connection &c, const std::string &table) { return c.dictionaryKey + "|" + upperText(table); }

void noteOpen(Table &t)
{
    auto &l = locks();
    Opened &o = l.open[t.lockKey];
    for (auto &[h, excl] : o.handles)
        if (excl || t.exclusive)
            inUse(t.meta.name);
    if (o.claims > 0)
        inUse(t.meta.name);
    auto place = placeOf(t.lockKey);
    if (place)
        acquireFile(place->file);
    o.handles.emplace_back(t.handle, t.exclusive);
    if (!applyOpenLock(t.lockKey, o)) {
        o.handles.pop_back();
        if (place)
            releaseFile(place->file);
        if (o.handles.empty() && o.claims == 0)
            l.open.erase(t.lockKey);
        inUse(t.meta.name);
    }
}

void noteClosed(Table &t)
{
    auto &l = locks();
    auto it = l.open.find(t.lockKey);
    if (it == l.open.end())
        return;
    auto &v = it->second.handles;
    const auto before = v.size();
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto &p) { return p.first == t.handle; }), v.end());
    if (v.size() == before)
        return;
    applyOpenLock(t.lockKey, it->second); // giving up or lowering a lock never fails
    if (auto place = placeOf(t.lockKey))
        releaseFile(place->file);
    if (v.empty() && it->second.claims == 0)
        l.open.erase(it);
}

std::vector<DBEHANDLE> openHandles(const std::string &lockKey)
{
    std::vector<DBEHANDLE> out;
    auto it = locks().open.find(lockKey);
    if (it != locks().open.end())
        for (auto &p : it->second.handles)
            out.push_back(p.first);
    return out;
}

bool openAnywhere(const std::string &lockKey)
{
    if (!openHandles(lockKey).empty())
        return true;
    auto place = placeOf(lockKey);
    if (!place)
        return false;
    const bool held = heldElsewhere(acquireFile(place->file), openByte(*place));
    releaseFile(place->file);
    return held;
}

TableClaim::TableClaim(Table &t) : key_(t.lockKey)
{
    for (DBEHANDLE h : openHandles(key_))
        if (h != t.handle)
            raise(DBE_ERR_TABLE_IN_USE, "The table " + t.meta.name + " cannot be deleted while another user has it open.");
    auto place = placeOf(key_);
    if (place)
        acquireFile(place->file);
    Opened &o = locks().open[key_];
    ++o.claims;
    if (!applyOpenLock(key_, o)) {
        --o.claims;
        if (place)
            releaseFile(place->file);
        if (o.handles.empty() && o.claims == 0)
            locks().open.erase(key_);
        raise(DBE_ERR_TABLE_IN_USE, "The table " + t.meta.name + " cannot be deleted while another user has it open.");
    }
}

TableClaim::~TableClaim()
{
    auto &l = locks();
    auto it = l.open.find(key_);
    if (it == l.open.end())
        return;
    --it->second.claims;
    applyOpenLock(key_, it->second);
    if (auto place = placeOf(key_))
        releaseFile(place->file);
    if (it->second.handles.empty() && it->second.claims == 0)
        l.open.erase(it);
}

void lockRecord(Table &t, int64_t recno)
{
    if (recno == 0) {
        if (!t.hasRow)
            raise(DBE_ERR_NO_CURRENT_RECORD, "There is no current record to lock.");
        recno = t.recno;
    }
    auto &held = recordsOf(t);
    auto it = held.find(recno);
    if (it != held.end() && it->second == t.handle)
        return;
    auto refuse = [&] {
        raise(DBE_ERR_LOCK_FAILED, "Record " + std::to_string(recno) + " of table " + t.meta.name + " is locked by another user.");
    };
    if (it != held.end())
        refuse();
    if (auto place = placeOf(t.lockKey))
        if (!setLock(fdOf(place->file), F_WRLCK, recordByte(*place, recno)))
            refuse();
    held[recno] = t.handle;
    // What the handle shows of a record it now holds may be older than the
    // record: another process may have written it while it was free.
    if (t.hasRow && t.recno == recno && !t.pending)
        refresh(t);
}

void unlockRecord(Table &t, int64_t recno)
{
    if (recno == 0)
        recno = t.recno;
    auto &held = recordsOf(t);
    auto it = held.find(recno);
    if (it == held.end() || it->second != t.handle)
        raise(DBE_ERR_RECORD_NOT_LOCKED, "Record " + std::to_string(recno) + " is not locked.");
    held.erase(it);
    if (auto place = placeOf(t.lockKey))
        setLock(fdOf(place->file), F_UNLCK, recordByte(*place, recno));
}

bool isLocked(Table &t, int64_t recno)
{
    if (recno == 0)
        recno = t.recno;
    return recordsOf(t).count(recno) > 0 || lockedInOtherProcess(t.lockKey, recno);
}

bool lockedByOther(Table &t, int64_t recno)
{
    auto &held = recordsOf(t);
    auto it = held.find(recno);
    if (it != held.end())
        return it->second != t.handle;
    return lockedInOtherProcess(t.lockKey, recno);
}

void releaseLocks(Table &t)
{
    auto &l = locks();
    auto it = l.records.find(t.lockKey);
    if (it == l.records.end())
        return;
    auto place = placeOf(t.lockKey);
    for (auto r = it->second.begin(); r != it->second.end();) {
        if (r->second != t.handle) {
            ++r;
            continue;
        }
        if (place)
            setLock(fdOf(place->file), F_UNLCK, recordByte(*place, r->first));
        r = it->second.erase(r);
    }
    if (it->second.empty())
        l.records.erase(it);
}

Writing::Writing(const Table &t) : previous_(locks().writer) { locks().writer = t.handle; }
Writing::~Writing() { locks().writer = previous_; }

bool isRecordLockRefusal(int extendedCode, const std::string &message)
{
    return extendedCode == SQLITE_CONSTRAINT_TRIGGER && message == RecordLockedText;
}

void registerLockFunctions(sqlite3 *db)
{
    sqlite3_create_function(db, "dbe_row_locked", 2, SQLITE_UTF8, nullptr, rowLockedFunction, nullptr, nullptr);
}

namespace {
std::string triggerPrefix(const std::string &schema) { return "dbe_lock$" + schema + "$"; }
} // namespace

void guardForSql(Connection &c, const std::string &schema, const std::string &table, const std::string &lockKey)
{
    const std::string on = sql::quoteName(schema) + "." + sql::quoteName(table);
    const std::string when = " WHEN dbe_row_locked(" + sql::quoteText(lockKey) + ", old.rowid) BEGIN SELECT RAISE(ABORT, " +
                             sql::quoteText(RecordLockedText) + "); END";
    const std::string name = triggerPrefix(schema) + table;
    exec(c.db, "CREATE TEMP TRIGGER IF NOT EXISTS " + sql::quoteName(name + "$u") + " BEFORE UPDATE ON " + on + when + ";" +
                   "CREATE TEMP TRIGGER IF NOT EXISTS " + sql::quoteName(name + "$d") + " BEFORE DELETE ON " + on + when);
}

void dropSqlGuards(Connection &c, const std::string &schema)
{
    sqlite3_stmt *st = nullptr;
    std::vector<std::string> names;
    if (sqlite3_prepare_v2(c.db, "SELECT name FROM temp.sqlite_master WHERE type = 'trigger' AND substr(name, 1, ?2) = ?1",
                           -1, &st, nullptr) != SQLITE_OK)
        return;
    const std::string prefix = triggerPrefix(schema);
    sqlite3_bind_text(st, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, static_cast<int>(prefix.size()));
    while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto &n : names)
        sqlite3_exec(c.db, ("DROP TRIGGER IF EXISTS temp." + sql::quoteName(n)).c_str(), nullptr, nullptr, nullptr);
}

} // namespace dbe
