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
#include <filesystem>

#include "Engine.h"
#include "Share.h"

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

// Who holds a record: a table handle (DbeLockRecord), a connection whose SQL
// changed it (till its statement or transaction ends), or both.
struct Holder {
    DBEHANDLE table = 0;
    DBEHANDLE conn = 0;
};

// The held records of a table as runs of consecutive numbers (first -> last),
// so that giving back a whole-table hold costs one step per run, not per record.
// Kept up as records are taken; any release marks it stale, to be rebuilt.
struct HeldRuns {
    std::map<int64_t, int64_t> runs;
    size_t records = 0; // how many records the runs cover
    bool stale = false;
};

// A record a connection's transaction was refused while it holds the file's
// write lock: whoever holds the record must not wait for that lock meanwhile.
// It lasts till the transaction ends or gets the record.
struct Want {
    DBEHANDLE conn = 0;
    std::string key;
    int64_t recno = 0;
};

struct Locks {
    std::map<std::string, LockFile> files;                     // by lock file path
    std::map<std::string, Opened> open;                        // by lock key
    std::map<std::string, std::map<int64_t, Holder>> records;  // lock key -> record -> holder
    std::map<std::string, HeldRuns> runs;                      // lock key -> runs of its records
    std::vector<Want> wants;
    std::map<std::pair<std::string, off_t>, int> wantBytes;    // (lock file, byte) -> wants of this process on it
};

Locks &locks()
{
    static Locks &l = *new Locks; // lives as long as the engine
    return l;
}

const char *const RecordLockedText = "The record is locked by another user.";
const char *const ExclusiveText = "The table is opened exclusively by another user.";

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

constexpr int64_t LastRecordByte = 0xFFFFFFF0;
off_t openByte(const Place &p) { return p.region; }
off_t recordByte(const Place &p, int64_t recno) { return p.region + 1 + std::clamp<int64_t>(recno, 0, LastRecordByte); }
// The bytes past the records tell other processes which records are wanted,
// shared out by record number: a record that shares a byte with a wanted one
// counts as wanted too, which costs a refusal, never a lost update.
constexpr int64_t WantBytes = 14;
int64_t wantSlot(int64_t recno) { return (recno % WantBytes + WantBytes) % WantBytes; }
off_t wantByte(const Place &p, int64_t recno) { return p.region + 0xFFFFFFF2 + wantSlot(recno); }

// The process's descriptor of a lock file, opened on first use (-1 when it
// cannot be had, e.g. on read-only media: then only this process is guarded).
int acquireFile(const std::string &path)
{
    LockFile &f = locks().files[path];
    if (f.users++ == 0) {
        // Every user of the practice group locks it, whoever made it first:
        // it appears only once it is the group's, and one an older version
        // made is given to the group when it is ours.
        f.fd = OpenSharedFile(path);
        if (f.fd >= 0)
            ShareWithFolderGroup(f.fd, std::filesystem::path(path).parent_path().string());
        else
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

struct flock byteRange(short type, off_t at, off_t length)
{
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = length;
    return fl;
}

// false only when another process holds a conflicting lock; a file system
// without locks guards nothing between processes but refuses nothing either.
bool setRange(int fd, short type, off_t at, off_t length)
{
    if (fd < 0 || length <= 0)
        return true;
    struct flock fl = byteRange(type, at, length);
    if (::fcntl(fd, F_SETLK, &fl) == 0)
        return true;
    return errno != EACCES && errno != EAGAIN;
}

bool setLock(int fd, short type, off_t at) { return setRange(fd, type, at, 1); }

// The lock another process holds that a lock of this type on the byte would meet.
std::optional<struct flock> conflicting(int fd, short type, off_t at)
{
    if (fd < 0)
        return std::nullopt;
    struct flock fl = byteRange(type, at, 1);
    if (::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK)
        return std::nullopt;
    return fl;
}

// Whether another process holds any lock on the byte.
bool heldElsewhere(int fd, off_t at) { return conflicting(fd, F_WRLCK, at).has_value(); }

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

// Whether a process other than this one has the record locked. The lock file
// is open while a connection uses the table, so this is one system call.
bool lockedInOtherProcess(const std::string &key, int64_t recno)
{
    auto place = placeOf(key);
    if (!place)
        return false;
    return heldElsewhere(fdOf(place->file), recordByte(*place, recno));
}

std::map<int64_t, Holder> &recordsOf(const std::string &key) { return locks().records[key]; }

// Holds a record new to the process's records of the table.
void addHeld(const std::string &key, int64_t recno, Holder holder)
{
    auto &l = locks();
    l.records[key][recno] = holder;
    HeldRuns &h = l.runs[key];
    if (h.stale)
        return;
    auto next = h.runs.upper_bound(recno);
    if (next != h.runs.begin()) {
        auto before = std::prev(next);
        if (before->second >= recno)
            return; // already covered: the runs no longer match, rebuilt when read
        if (before->second + 1 == recno) {
            before->second = recno;
            if (next != h.runs.end() && next->first == recno + 1) {
                before->second = next->second;
                h.runs.erase(next);
            }
            ++h.records;
            return;
        }
    }
    if (next != h.runs.end() && next->first == recno + 1) {
        const int64_t last = next->second;
        h.runs.erase(next);
        h.runs.emplace(recno, last);
    } else {
        h.runs.emplace(recno, recno);
    }
    ++h.records;
}

// After records of the table were given up.
void heldShrank(const std::string &key)
{
    if (auto it = locks().runs.find(key); it != locks().runs.end())
        it->second.stale = true;
}

// The runs of the table's held records, rebuilt when stale or out of step.
const std::map<int64_t, int64_t> &heldRuns(const std::string &key)
{
    auto &l = locks();
    HeldRuns &h = l.runs[key];
    auto it = l.records.find(key);
    const size_t count = it == l.records.end() ? 0 : it->second.size();
    if (h.stale || h.records != count) {
        h = {};
        if (it != l.records.end())
            for (const auto &[recno, holder] : it->second) { // a map: in record order
                if (!h.runs.empty() && std::prev(h.runs.end())->second + 1 == recno)
                    std::prev(h.runs.end())->second = recno;
                else
                    h.runs.emplace_hint(h.runs.end(), recno, recno);
            }
        h.records = count;
    }
    return h.runs;
}

// Drops the connection's hold on a record; the byte goes when nobody in this
// process holds the record any more.
void dropConnectionHold(const std::string &key, int64_t recno, DBEHANDLE conn)
{
    auto &l = locks();
    auto it = l.records.find(key);
    if (it == l.records.end())
        return;
    auto r = it->second.find(recno);
    if (r == it->second.end() || r->second.conn != conn)
        return;
    r->second.conn = 0;
    if (r->second.table != 0)
        return;
    it->second.erase(r);
    heldShrank(key);
    if (auto place = placeOf(key))
        setLock(fdOf(place->file), F_UNLCK, recordByte(*place, recno));
    if (it->second.empty())
        l.records.erase(it);
}

// After a statement that held every record byte of a table: gives back all of
// them but those some holder of this process still needs.
void keepOnlyHeld(const std::string &key)
{
    auto place = placeOf(key);
    if (!place)
        return;
    const int fd = fdOf(place->file);
    off_t from = recordByte(*place, 0);
    const off_t end = recordByte(*place, LastRecordByte) + 1;
    for (const auto &[first, last] : heldRuns(key)) {
        const off_t at = recordByte(*place, first);
        setRange(fd, F_UNLCK, from, at - from);
        from = recordByte(*place, last) + 1;
    }
    setRange(fd, F_UNLCK, from, end - from);
}

// Whether a handle other than the connection's own, or another process, has
// the table open exclusively (or is deleting it).
bool exclusiveElsewhere(const Connection &c, const std::string &key, int fd)
{
    auto &l = locks();
    auto o = l.open.find(key);
    if (o != l.open.end()) {
        if (o->second.claims > 0)
            return true;
        for (const auto &[h, excl] : o->second.handles)
            if (excl && findTable(h)->conn != &c)
                return true;
        if (o->second.held == F_WRLCK)
            return false; // this process has it to itself
    }
    auto place = placeOf(key);
    return place && conflicting(fd, F_RDLCK, openByte(*place)).has_value();
}

// What a running statement holds of a table it changes.
// The connection's descriptor of a lock file, opened at its first use and
// kept till the connection ends. Without create, a lock file nobody made
// yet is not made: no process holds a lock in it.
int connectionFd(Connection &c, const std::string &file, bool create)
{
    if (c.lockFiles.count(file))
        return fdOf(file);
    if (!create && !fileExists(file))
        return -1;
    c.lockFiles.insert(file);
    return acquireFile(file);
}

void dropWantAt(std::vector<Want>::iterator it)
{
    auto &l = locks();
    if (auto place = placeOf(it->key)) {
        auto slot = l.wantBytes.find({place->file, wantByte(*place, it->recno)});
        if (slot != l.wantBytes.end() && --slot->second <= 0) {
            setLock(fdOf(place->file), F_UNLCK, slot->first.second);
            l.wantBytes.erase(slot);
        }
    }
    l.wants.erase(it);
}

void dropWant(const Connection &c, const std::string &key, int64_t recno)
{
    auto &w = locks().wants;
    for (auto it = w.begin(); it != w.end(); ++it)
        if (it->conn == c.handle && it->recno == recno && it->key == key) {
            dropWantAt(it);
            return;
        }
}

// The connection's transaction, which holds the write lock of the record's
// file, was refused the record.
void wantRecord(Connection &c, const std::string &key, int64_t recno)
{
    auto &l = locks();
    for (auto &w : l.wants)
        if (w.conn == c.handle && w.recno == recno && w.key == key)
            return;
    l.wants.push_back({c.handle, key, recno});
    auto place = placeOf(key);
    if (!place)
        return;
    const int fd = connectionFd(c, place->file, true);
    int &users = l.wantBytes[{place->file, wantByte(*place, recno)}];
    if (users++ == 0)
        setLock(fd, F_RDLCK, wantByte(*place, recno));
}

// Which of a table's want bytes other processes hold (bit k: byte k); one
// system call when none is.
unsigned wantedElsewhere(const std::string &key)
{
    auto place = placeOf(key);
    if (!place)
        return 0;
    const int fd = fdOf(place->file);
    struct flock fl = byteRange(F_WRLCK, wantByte(*place, 0), WantBytes);
    if (fd < 0 || ::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK)
        return 0;
    unsigned mask = 0;
    for (int64_t k = 0; k < WantBytes; ++k)
        if (conflicting(fd, F_WRLCK, wantByte(*place, k)))
            mask |= 1u << k;
    return mask;
}

bool heldBy(const Connection &c, const Holder &h)
{
    if (h.conn == c.handle)
        return true;
    const Table *t = h.table ? findTable(h.table) : nullptr;
    return t && t->conn == &c;
}

enum RunHold : int {
    HoldsNothing = 0, // not yet checked
    HoldsAll,         // the process has the table to itself
    HoldsRange,       // every record byte, taken for this statement
    HoldsRows,        // each changed row's byte
};

// Called by the guard triggers before a row of a table changes (rowid null:
// a row is inserted). Refuses, as an SQL error, a row another handle or
// process has locked and a table another holds exclusively; otherwise the
// row counts as locked by the connection until its statement ends, or its
// transaction when one is active.
//
// A statement's first change of a table takes the lock on every record byte
// of it at once when no other process holds one, so its rows need no system
// call each; otherwise each row is locked by itself.
void writeRow(sqlite3_context *ctx, sqlite3_value **argv)
{
    auto *c = static_cast<Connection *>(sqlite3_user_data(ctx));
    auto *k = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    sqlite3_result_null(ctx);
    if (!c || !k)
        return;
    auto &l = locks();
    int *hold = nullptr;
    if (c->lastRunKey && c->lastRunKey->first == k) {
        hold = &c->lastRunKey->second;
    } else {
        auto it = c->sqlRun.try_emplace(k, HoldsNothing).first;
        c->lastRunKey = &*it;
        hold = &it->second;
    }
    const std::string &key = c->lastRunKey->first;
    if (*hold == HoldsNothing) {
        auto place = placeOf(key);
        // An insert alone leaves no lock file behind.
        const int fd = place ? connectionFd(*c, place->file, sqlite3_value_type(argv[1]) != SQLITE_NULL) : -1;
        if (exclusiveElsewhere(*c, key, fd)) {
            sqlite3_result_error(ctx, ExclusiveText, -1);
            return;
        }
        auto o = l.open.find(key);
        if (fd < 0 || (o != l.open.end() && o->second.held == F_WRLCK))
            *hold = HoldsAll; // nobody else can lock its records
        else if (setRange(fd, F_WRLCK, recordByte(*place, 0), LastRecordByte + 1))
            *hold = HoldsRange;
        else
            *hold = HoldsRows;
    }
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    const int64_t recno = sqlite3_value_int64(argv[1]);
    auto lockedHere = l.records.find(key);
    auto r = lockedHere == l.records.end() ? std::map<int64_t, Holder>::iterator{} : lockedHere->second.find(recno);
    if (lockedHere != l.records.end() && r != lockedHere->second.end()) {
        Holder &h = r->second;
        if ((h.table != 0 && h.table != c->writer) || (h.conn != 0 && h.conn != c->handle)) {
            if (c->inTransaction)
                wantRecord(*c, key, recno);
            sqlite3_result_error(ctx, RecordLockedText, -1);
            return;
        }
        if (c->inTransaction && h.conn == 0) {
            h.conn = c->handle;
            c->sqlHeld.emplace_back(key, recno);
        }
        return;
    }
    if (!l.wants.empty())
        dropWant(*c, key, recno);
    if (*hold == HoldsRows) {
        auto place = placeOf(key);
        if (!setLock(fdOf(place->file), F_WRLCK, recordByte(*place, recno))) {
            if (c->inTransaction)
                wantRecord(*c, key, recno);
            sqlite3_result_error(ctx, RecordLockedText, -1);
            return;
        }
    } else if (!c->inTransaction) {
        return; // the statement's hold on the whole table covers it
    }
    addHeld(key, recno, Holder{0, c->handle});
    c->sqlHeld.emplace_back(key, recno);
}

// Nothing may be thrown through SQLite.
void writeRowFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    try {
        writeRow(ctx, argv);
    } catch (const Error &e) {
        sqlite3_result_error(ctx, e.text.c_str(), -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Takes a record's byte for a handle. Another statement's hold on a whole
// table lasts only while that statement runs, so it is waited for, without
// the engine lock: other handles may take or give back locks meanwhile.
bool takeRecordByte(Connection &c, const Place &p, int64_t recno)
{
    for (int waited = 0;; waited += 2) {
        const int fd = fdOf(p.file);
        if (setLock(fd, F_WRLCK, recordByte(p, recno)))
            return true;
        auto other = conflicting(fd, F_WRLCK, recordByte(p, recno));
        const bool wholeTable = other && other->l_start == recordByte(p, 0) && other->l_len == LastRecordByte + 1;
        if (other && !wholeTable)
            return false;
        if (waited >= DBE_WRITE_WAIT_MS)
            return false;
        WaitOutside outside(&c);
        ::usleep(2000);
    }
}

} // namespace

void releaseWants(Connection &c)
{
    auto &w = locks().wants;
    for (size_t k = w.size(); k-- > 0;)
        if (w[k].conn == c.handle)
            dropWantAt(w.begin() + static_cast<ptrdiff_t>(k));
}

bool holdsWhatOthersWant(const Connection &c)
{
    auto &l = locks();
    for (const auto &w : l.wants) {
        if (w.conn == c.handle)
            continue;
        auto table = l.records.find(w.key);
        if (table == l.records.end())
            continue;
        auto r = table->second.find(w.recno);
        if (r != table->second.end() && heldBy(c, r->second))
            return true;
    }
    for (const auto &[key, records] : l.records) {
        const unsigned wanted = wantedElsewhere(key);
        if (wanted == 0)
            continue;
        for (const auto &[recno, holder] : records)
            if ((wanted >> wantSlot(recno) & 1u) && heldBy(c, holder))
                return true;
    }
    return false;
}

std::string dictionaryLockKey(const Connection &c, const std::string &table) { return c.dictionaryKey + "|" + upperText(table); }

void releaseLockFiles(Connection &c)
{
    for (const auto &file : c.lockFiles)
        releaseFile(file);
    c.lockFiles.clear();
}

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
    auto &held = recordsOf(t.lockKey);
    auto it = held.find(recno);
    auto refuse = [&] {
        // A transaction holds its files' write lock, which the record's holder may be waiting for.
        if (t.conn->inTransaction)
            wantRecord(*t.conn, t.lockKey, recno);
        raise(DBE_ERR_LOCK_FAILED, "Record " + std::to_string(recno) + " of table " + t.meta.name + " is locked by another user.");
    };
    if (it != held.end()) {
        Holder &h = it->second;
        if (h.table == t.handle)
            return;
        // A record the handle's own transaction changed is the handle's to lock.
        if (h.table != 0 || h.conn != t.conn->handle)
            refuse();
        h.table = t.handle;
    } else {
        if (auto place = placeOf(t.lockKey))
            if (!takeRecordByte(*t.conn, *place, recno))
                refuse();
        // Another handle of this process may have taken it while this one waited.
        if (recordsOf(t.lockKey).count(recno))
            refuse();
        addHeld(t.lockKey, recno, Holder{t.handle, 0});
    }
    if (!locks().wants.empty())
        dropWant(*t.conn, t.lockKey, recno);
    // What the handle shows of a record it now holds may be older than the
    // record: another process may have written it while it was free. A lock
    // whose record cannot be read just now is not kept: what the handle
    // shows would stay the older one.
    if (t.hasRow && t.recno == recno && !t.pending) {
        try {
            refresh(t);
        } catch (...) {
            unlockRecord(t, recno);
            throw;
        }
    }
}

void unlockRecord(Table &t, int64_t recno)
{
    if (recno == 0)
        recno = t.recno;
    auto &held = recordsOf(t.lockKey);
    auto it = held.find(recno);
    if (it == held.end() || it->second.table != t.handle)
        raise(DBE_ERR_RECORD_NOT_LOCKED, "Record " + std::to_string(recno) + " is not locked.");
    it->second.table = 0;
    // A record changed inside a transaction stays locked until it ends.
    if (it->second.conn != 0)
        return;
    held.erase(it);
    heldShrank(t.lockKey);
    if (auto place = placeOf(t.lockKey))
        setLock(fdOf(place->file), F_UNLCK, recordByte(*place, recno));
}

bool isLocked(Table &t, int64_t recno)
{
    if (recno == 0)
        recno = t.recno;
    return recordsOf(t.lockKey).count(recno) > 0 || lockedInOtherProcess(t.lockKey, recno);
}

bool lockedByOther(Table &t, int64_t recno)
{
    auto &held = recordsOf(t.lockKey);
    auto it = held.find(recno);
    if (it != held.end())
        return (it->second.table != 0 && it->second.table != t.handle) ||
               (it->second.conn != 0 && it->second.conn != t.conn->handle);
    return lockedInOtherProcess(t.lockKey, recno);
}

bool lockedByHandle(Table &t, int64_t recno)
{
    auto &held = recordsOf(t.lockKey);
    auto it = held.find(recno);
    return it != held.end() && it->second.table == t.handle;
}

void releaseLocks(Table &t)
{
    auto &l = locks();
    auto it = l.records.find(t.lockKey);
    if (it == l.records.end())
        return;
    auto place = placeOf(t.lockKey);
    for (auto r = it->second.begin(); r != it->second.end();) {
        if (r->second.table != t.handle) {
            ++r;
            continue;
        }
        r->second.table = 0;
        if (r->second.conn != 0) {
            ++r;
            continue;
        }
        if (place)
            setLock(fdOf(place->file), F_UNLCK, recordByte(*place, r->first));
        r = it->second.erase(r);
        heldShrank(t.lockKey);
    }
    if (it->second.empty())
        l.records.erase(it);
}

void endSqlStatement(Connection &c)
{
    if (!c.inTransaction)
        releaseSqlLocks(c);
    for (const auto &[key, hold] : c.sqlRun)
        if (hold == HoldsRange)
            keepOnlyHeld(key);
    c.sqlRun.clear();
    c.lastRunKey = nullptr;
}

void releaseSqlLocks(Connection &c)
{
    auto rows = std::move(c.sqlHeld);
    c.sqlHeld.clear();
    for (const auto &[key, recno] : rows)
        dropConnectionHold(key, recno, c.handle);
}

SqlRun::~SqlRun() { endSqlStatement(c_); }

Writing::Writing(const Table &t) : conn_(t.conn), previous_(t.conn->writer) { conn_->writer = t.handle; }
Writing::~Writing() { conn_->writer = previous_; }

bool isRecordLockRefusal(const std::string &message) { return message == RecordLockedText; }
bool isExclusiveRefusal(const std::string &message) { return message == ExclusiveText; }

void registerLockFunctions(sqlite3 *db, Connection *c)
{
    sqlite3_create_function(db, "dbe_write_row", 2, SQLITE_UTF8, c, writeRowFunction, nullptr, nullptr);
}

namespace {
std::string triggerPrefix(const std::string &schema) { return "dbe_lock$" + schema + "$"; }
} // namespace

void guardForSql(Connection &c, const std::string &schema, const std::string &table, const std::string &lockKey)
{
    const std::string on = sql::quoteName(schema) + "." + sql::quoteName(table);
    const std::string key = sql::quoteText(lockKey);
    const std::string name = triggerPrefix(schema) + table;
    // Changed rows are checked and held one by one; an insert checks only
    // that the table is not held exclusively elsewhere. A REPLACE deletes
    // through the delete trigger (recursive triggers are on).
    exec(c.db, "CREATE TEMP TRIGGER IF NOT EXISTS " + sql::quoteName(name + "$u") + " BEFORE UPDATE ON " + on +
                   " BEGIN SELECT dbe_write_row(" + key + ", old.rowid); END;" +
                   "CREATE TEMP TRIGGER IF NOT EXISTS " + sql::quoteName(name + "$d") + " BEFORE DELETE ON " + on +
                   " BEGIN SELECT dbe_write_row(" + key + ", old.rowid); END;" +
                   "CREATE TEMP TRIGGER IF NOT EXISTS " + sql::quoteName(name + "$i") + " BEFORE INSERT ON " + on +
                   " BEGIN SELECT dbe_write_row(" + key + ", NULL); END;");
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
