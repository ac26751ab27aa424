// What a failed write leaves behind, with real processes on one folder: a
// write refused after its wait, a COMMIT on a full disk, a wait for another
// process next to other threads' calls, and many writers of a few rows.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "DbePeerProcess.h"
#include "DbeTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string err(uint32_t code) { return "err " + std::to_string(code); }

int64_t msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

int32_t valueOf(DBEHANDLE conn, int id)
{
    DBEHANDLE cur = run(conn, "SELECT N FROM T WHERE ID = " + std::to_string(id), true);
    int32_t n = -1;
    EXPECT_EQ(0u, DbeGetLong(cur, "N", &n)) << lastError();
    DbeCloseTable(cur);
    return n;
}

uint16_t inTransaction(DBEHANDLE conn)
{
    uint16_t in = 9;
    EXPECT_EQ(0u, DbeInTransaction(conn, &in));
    return in;
}

struct Storage {
    const char *name;
    bool dictionary;
};

// Table "T" (ID, N; records 1 to 3 with N = 10 * ID) as a free table and in a dictionary.
class FailedWrites : public DbeFolder, public ::testing::WithParamInterface<Storage> {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        place = dir;
    }
    void TearDown() override
    {
        if (conn)
            DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    // The practice in the folder given (by default the test's own).
    void makePractice()
    {
        path = GetParam().dictionary ? (place / "practice.ndd").string() : place.string();
        if (GetParam().dictionary)
            ASSERT_EQ(0u, DbeDDCreate(path.c_str(), 0, "", &conn)) << lastError();
        else
            ASSERT_EQ(0u, DbeConnect(path.c_str(), &conn)) << lastError();
        run(conn, "CREATE TABLE T (ID Integer, N Integer, NOTE Memo)");
        for (int id = 1; id <= 3; ++id)
            run(conn, "INSERT INTO T (ID, N) VALUES (" + std::to_string(id) + ", " + std::to_string(10 * id) + ")");
    }
    // The file that holds T.
    std::string fileOfT() const
    {
        if (GetParam().dictionary)
            return path;
        for (const auto &e : std::filesystem::directory_iterator(place))
            if (e.path().extension() == ".ndt")
                return e.path().string();
        return {};
    }
    uint32_t open(DBEHANDLE &h)
    {
        return DbeOpenTable(conn, "T", nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &h);
    }

    std::filesystem::path place;
    std::string path;
    DBEHANDLE conn = 0;
};

// A record write that gives way to a transaction (which wants its record and
// holds the file it waits for) leaves its connection as before: no
// transaction, nothing locked but the record it holds, and every later write
// of it, and of others, lands.
TEST_P(FailedWrites, AWriteRefusedAfterItsWaitLeavesTheConnectionAsBefore)
{
    makePractice();
    Peer holder, third;
    ASSERT_EQ("ok", holder("connect " + path));
    ASSERT_EQ("ok", holder("open T"));
    ASSERT_EQ("ok", third("connect " + path));
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ(0u, DbeGotoRecord(t, 1));
    ASSERT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
    ASSERT_EQ(0u, DbeSetLong(t, "N", 11));

    ASSERT_EQ("ok", holder("begin")); // holds the file for writing
    const auto start = Clock::now();
    auto write = std::async(std::launch::async, [&] { return DbeWriteRecord(t); });
    ASSERT_EQ(std::future_status::timeout, write.wait_for(std::chrono::milliseconds(300))) << "the write did not wait";
    EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), holder("lock 1")); // the transaction wants record 1
    ASSERT_EQ(std::future_status::ready, write.wait_for(std::chrono::seconds(10))) << "the write waited out its limit";
    EXPECT_EQ(DBE_ERR_LOCK_FAILED, write.get());
    EXPECT_LT(msSince(start), 10000);
    EXPECT_EQ(0, inTransaction(conn));

    // The record is let go: the transaction takes it and commits.
    ASSERT_EQ(0u, DbeCancelUpdate(t));
    ASSERT_EQ(0u, DbeUnlockRecord(t, 1));
    EXPECT_EQ("ok", holder("lock 1"));
    EXPECT_EQ("ok", holder("unlock 1"));
    EXPECT_EQ("ok", holder("commit"));

    // The connection writes on, by record and by SQL, and so do others.
    ASSERT_EQ(0u, DbeGotoRecord(t, 1));
    ASSERT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
    ASSERT_EQ(0u, DbeSetLong(t, "N", 12));
    EXPECT_EQ(0u, DbeWriteRecord(t)) << lastError();
    EXPECT_EQ(0u, DbeUnlockRecord(t, 1));
    EXPECT_EQ(0u, sqlOn(conn, "UPDATE T SET N = N + 1 WHERE ID = 2")) << lastError();
    EXPECT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
    EXPECT_EQ(0u, sqlOn(conn, "UPDATE T SET N = N + 1 WHERE ID = 3")) << lastError();
    EXPECT_EQ(0u, DbeCommitTransaction(conn)) << lastError();
    EXPECT_EQ("ok", third("sql UPDATE T SET N = N + 100 WHERE ID = 2"));
    EXPECT_EQ("ok", holder("sql UPDATE T SET N = N + 100 WHERE ID = 1"));
    DbeCloseTable(t);

    // What a fresh connection reads is what was written.
    DBEHANDLE fresh = 0;
    ASSERT_EQ(0u, DbeConnect(path.c_str(), &fresh)) << lastError();
    EXPECT_EQ(112, valueOf(fresh, 1));
    EXPECT_EQ(121, valueOf(fresh, 2));
    EXPECT_EQ(31, valueOf(fresh, 3));
    DbeDisconnect(fresh);
}

// The same for every kind of record write: a deletion, a memo and a field
// given raw, each refused after its wait, then written once the transaction
// has ended.
TEST_P(FailedWrites, EveryRecordWriteRefusedAfterItsWaitLeavesTheConnectionAsBefore)
{
    makePractice();
    const std::string memo(50000, 'm');
    const int32_t raw = 77;
    const std::vector<std::pair<const char *, std::function<uint32_t(DBEHANDLE)>>> writes = {
        {"deletion", [](DBEHANDLE t) { return DbeDeleteRecord(t); }},
        {"memo",
         [&](DBEHANDLE t) {
             const uint32_t rc = DbeSetField(t, "NOTE", memo.data(), static_cast<uint32_t>(memo.size()));
             return rc ? rc : DbeWriteRecord(t);
         }},
        {"raw field",
         [&](DBEHANDLE t) {
             const uint32_t rc = DbeSetFieldRaw(t, "N", reinterpret_cast<const uint8_t *>(&raw), sizeof raw);
             return rc ? rc : DbeWriteRecord(t);
         }},
    };
    Peer holder;
    ASSERT_EQ("ok", holder("connect " + path));
    ASSERT_EQ("ok", holder("open T"));
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    uint32_t recno = 0;
    for (const auto &[kind, write] : writes) {
        SCOPED_TRACE(kind);
        const std::string id = std::to_string(++recno);
        ASSERT_EQ(0u, DbeGotoRecord(t, recno));
        ASSERT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
        ASSERT_EQ("ok", holder("begin"));
        auto refused = std::async(std::launch::async, write, t);
        ASSERT_EQ(std::future_status::timeout, refused.wait_for(std::chrono::milliseconds(300))) << "the write did not wait";
        EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), holder("lock " + id));
        ASSERT_EQ(std::future_status::ready, refused.wait_for(std::chrono::seconds(10))) << "the write waited out its limit";
        EXPECT_EQ(DBE_ERR_LOCK_FAILED, refused.get());
        EXPECT_EQ(0, inTransaction(conn));
        DbeCancelUpdate(t);
        ASSERT_EQ(0u, DbeUnlockRecord(t, recno));
        // The transaction gets the record it wanted.
        EXPECT_EQ("ok", holder("sql UPDATE T SET N = N + 1 WHERE ID = " + id));
        EXPECT_EQ("ok", holder("commit"));
        ASSERT_EQ(0u, DbeGotoRecord(t, recno));
        ASSERT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
        EXPECT_EQ(0u, write(t)) << lastError();
        DbeUnlockRecord(t, recno); // a deleted record has none
        EXPECT_EQ(0u, sqlOn(conn, "UPDATE T SET N = N + 100 WHERE ID = 3")) << lastError();
    }
    DbeCloseTable(t);
    DBEHANDLE fresh = 0;
    ASSERT_EQ(0u, DbeConnect(path.c_str(), &fresh)) << lastError();
    DBEHANDLE cur = run(fresh, "SELECT COUNT(*) AS C FROM T WHERE ID = 1", true);
    int32_t kept = -1;
    EXPECT_EQ(0u, DbeGetLong(cur, "C", &kept));
    DbeCloseTable(cur);
    EXPECT_EQ(0, kept);
    cur = run(fresh, "SELECT LENGTH(NOTE) AS C FROM T WHERE ID = 2", true);
    int32_t length = -1;
    EXPECT_EQ(0u, DbeGetLong(cur, "C", &length));
    DbeCloseTable(cur);
    EXPECT_EQ(50000, length);
    EXPECT_EQ(raw + 100, valueOf(fresh, 3)); // the last statement came after the raw write
    DbeDisconnect(fresh);
}

// A change of tables or indexes waits for another workstation's transaction
// on the file it changes, as any write does, and is made once that has ended.
TEST_P(FailedWrites, TableChangesWaitForAnotherWorkstationsTransaction)
{
    makePractice();
    const bool dictionary = GetParam().dictionary;
    auto deleteTable = [&](const char *name) {
        DBEHANDLE h = 0;
        uint32_t rc = DbeOpenTable(conn, name, nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, DBE_EXCLUSIVE, &h);
        return rc ? rc : DbeDeleteTable(h);
    };
    struct Change {
        const char *name;
        bool dictionaryOnly;
        std::function<uint32_t()> make;
    };
    const std::vector<Change> changes = {
        {"new table", true, [&] { return sqlOn(conn, "CREATE TABLE R (A Integer)"); }},
        {"renamed table", true, [&] { return DbeDDRenameObject(conn, "R", "S", DBE_DD_TABLE_OBJECT, 0); }},
        {"new index", false, [&] { return sqlOn(conn, "CREATE INDEX BYN ON T (N)"); }},
        {"dropped index", false, [&] { return sqlOn(conn, "DROP INDEX T.BYN"); }},
        {"dropped table", true, [&] { return sqlOn(conn, "DROP TABLE S"); }},
        {"deleted table", true, [&] { return deleteTable("T"); }},
    };
    Peer holder;
    ASSERT_EQ("ok", holder("connect " + path));
    for (const auto &change : changes) {
        if (change.dictionaryOnly && !dictionary)
            continue;
        SCOPED_TRACE(change.name);
        ASSERT_EQ("ok", holder("begin"));
        ASSERT_EQ("ok", holder("sql UPDATE T SET N = N WHERE ID = 1")); // holds T's file
        auto made = std::async(std::launch::async, [&] {
            const uint32_t rc = change.make();
            return std::make_pair(rc, rc ? lastError() : std::string());
        });
        EXPECT_EQ(std::future_status::timeout, made.wait_for(std::chrono::milliseconds(300))) << "refused at once";
        EXPECT_EQ("ok", holder("commit"));
        ASSERT_EQ(std::future_status::ready, made.wait_for(std::chrono::seconds(30)));
        const auto [rc, text] = made.get();
        EXPECT_EQ(0u, rc) << text;
        EXPECT_EQ(0, inTransaction(conn));
    }
}

// Workstations killed while they make new tables leave every name either a
// table that opens or free to be made: never a file that reads as a broken
// table and keeps the name taken.
TEST_P(FailedWrites, AWorkstationKilledWhileMakingTablesLeavesNoBrokenTable)
{
    makePractice();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr int rounds = 10, tables = 20;
    for (int round = 0; round < rounds; ++round) {
        Peer victim;
        ASSERT_EQ("ok", victim("connect " + path));
        for (int k = 0; k < tables; ++k)
            victim.send("sql CREATE TABLE X" + std::to_string(round * tables + k) + " (A Integer)");
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 15000));
        victim.kill();
    }
    int opened = 0;
    for (int k = 0; k < rounds * tables; ++k) {
        const std::string name = "X" + std::to_string(k);
        DBEHANDLE h = 0;
        if (DbeOpenTable(conn, name.c_str(), nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &h) == 0) {
            ++opened;
            DbeCloseTable(h);
            continue;
        }
        EXPECT_EQ(0u, sqlOn(conn, "CREATE TABLE " + name + " (B Integer)")) << name << ": " << lastError();
    }
    EXPECT_GT(opened, 0);
}

// A folder on a small file system of its own, filled up to a little room.
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path &at) : at_(at)
    {
        std::filesystem::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Takes all but about room bytes.
    void fill(uint64_t room)
    {
        struct statvfs s {};
        ASSERT_EQ(0, ::statvfs(at_.c_str(), &s));
        const uint64_t free = uint64_t{s.f_bavail} * s.f_frsize;
        ASSERT_GT(free, room);
        std::ofstream(at_ / "filler", std::ios::binary) << std::string(free - room, 'x');
    }
    void empty() { std::filesystem::remove(at_ / "filler"); }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// SQLite rolls a transaction back itself when its COMMIT meets a full disk:
// the engine then has no transaction either, a ROLLBACK has nothing left to
// do, and the next transaction (and other workstations) go on. A record
// write refused there is written once there is room.
TEST_P(FailedWrites, ACommitOnAFullDiskLeavesNoTransactionBehind)
{
    place = dir / "disk";
    SmallDisk disk(place);
    if (!disk.mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    makePractice();
    ASSERT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
    ASSERT_EQ(0u, sqlOn(conn, "UPDATE T SET N = N + 1 WHERE ID = 1")) << lastError();
    // New pages stay in memory until the commit writes them.
    ASSERT_EQ(0u, sqlOn(conn, "UPDATE T SET NOTE = '" + std::string(200000, 'n') + "' WHERE ID = 2")) << lastError();
    disk.fill(16384);
    const uint32_t commit = DbeCommitTransaction(conn);
    EXPECT_EQ(DBE_ERR_SQL, commit) << lastError();
    EXPECT_NE(std::string::npos, lastError().find("full")) << lastError();
    EXPECT_EQ(0, inTransaction(conn));
    EXPECT_EQ(0u, DbeRollbackTransaction(conn)) << lastError();
    EXPECT_EQ(DBE_ERR_TRANS_OUT_OF_SEQUENCE, DbeRollbackTransaction(conn));
    // A record write whose own commit meets the full disk leaves nothing open either.
    const std::string note(200000, 'r');
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ(0u, DbeGotoRecord(t, 3));
    ASSERT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
    ASSERT_EQ(0u, DbeSetField(t, "NOTE", note.data(), static_cast<uint32_t>(note.size())));
    EXPECT_EQ(DBE_ERR_SQL, DbeWriteRecord(t)) << lastError();
    EXPECT_EQ(0, inTransaction(conn));
    disk.empty();
    EXPECT_EQ(0u, DbeWriteRecord(t)) << lastError();
    EXPECT_EQ(0u, DbeUnlockRecord(t, 3));
    DbeCloseTable(t);

    ASSERT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
    ASSERT_EQ(0u, sqlOn(conn, "UPDATE T SET N = N + 5 WHERE ID = 1")) << lastError();
    ASSERT_EQ(0u, DbeCommitTransaction(conn)) << lastError();
    // Nothing of the lost transaction holds the row.
    Peer other;
    ASSERT_EQ("ok", other("connect " + path));
    EXPECT_EQ("ok", other("sql UPDATE T SET N = N + 1 WHERE ID = 1"));
    EXPECT_EQ(16, valueOf(conn, 1));
    DBEHANDLE cur = run(conn, "SELECT COUNT(*) AS C FROM T WHERE NOTE IS NULL", true);
    int32_t empty = 0;
    EXPECT_EQ(0u, DbeGetLong(cur, "C", &empty));
    EXPECT_EQ(2, empty); // only the record written after the disk had room again has one
    DbeCloseTable(cur);
    DbeDisconnect(conn);
    conn = 0;
}

// A statement that waits at its commit for another process's reader lets the
// engine go: another thread reading another folder's table is not held up.
TEST_P(FailedWrites, AStatementWaitingAtItsCommitHoldsUpNoOtherThread)
{
    makePractice();
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    DBEHANDLE other = 0;
    ASSERT_EQ(0u, DbeConnect(elsewhere.c_str(), &other)) << lastError();
    run(other, "CREATE TABLE U (ID Integer)");
    run(other, "INSERT INTO U (ID) VALUES (1)");

    Peer reader;
    ASSERT_EQ("ok", reader("readhold " + fileOfT()));
    auto write = std::async(std::launch::async, [&] { return sqlOn(conn, "UPDATE T SET N = N + 1 WHERE ID = 2"); });
    ASSERT_EQ(std::future_status::timeout, write.wait_for(std::chrono::milliseconds(300))) << "the write did not wait";
    const auto start = Clock::now();
    auto read = std::async(std::launch::async, [&] { return sqlOn(other, "SELECT COUNT(*) AS C FROM U"); });
    const bool readInTime = read.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    const bool writeStillWaiting = write.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    EXPECT_TRUE(readInTime) << "the read waited for another thread's wait";
    EXPECT_TRUE(writeStillWaiting);
    EXPECT_EQ("ok", reader("readend"));
    EXPECT_EQ(0u, read.get());
    EXPECT_LT(msSince(start), 10000);
    ASSERT_EQ(std::future_status::ready, write.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(0u, write.get()) << lastError();
    EXPECT_EQ(21, valueOf(conn, 2));
    DbeDisconnect(other);
}

// Whatever kind of write waits for another workstation's transaction, other
// threads go on with every kind of call on their own connections meanwhile,
// and the waiting write lands once the transaction ends.
TEST_P(FailedWrites, AnyWriteWaitingForAnotherWorkstationHoldsUpNoOtherThread)
{
    makePractice();
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    DBEHANDLE other = 0;
    ASSERT_EQ(0u, DbeConnect(elsewhere.c_str(), &other)) << lastError();
    run(other, "CREATE TABLE U (ID Integer, A Integer)");

    // What the other thread does, each on its own connection to another folder.
    const std::vector<std::pair<const char *, std::function<uint32_t(int)>>> calls = {
        {"select", [&](int) { return sqlOn(other, "SELECT COUNT(*) AS C FROM U"); }},
        {"insert", [&](int k) { return sqlOn(other, "INSERT INTO U (ID, A) VALUES (" + std::to_string(k) + ", 0)"); }},
        {"update", [&](int k) { return sqlOn(other, "UPDATE U SET A = A + 1 WHERE ID = " + std::to_string(k)); }},
        {"record write",
         [&](int k) {
             DBEHANDLE u = 0;
             uint32_t rc = DbeOpenTable(other, "U", nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &u);
             rc = rc ? rc : DbeAppendRecord(u);
             rc = rc ? rc : DbeSetLong(u, "ID", 100 + k);
             rc = rc ? rc : DbeWriteRecord(u);
             DbeCloseTable(u);
             return rc;
         }},
        {"transaction",
         [&](int k) {
             uint32_t rc = DbeBeginTransaction(other);
             rc = rc ? rc : sqlOn(other, "DELETE FROM U WHERE ID = " + std::to_string(100 + k));
             rc = rc ? rc : DbeCommitTransaction(other);
             return rc;
         }},
        {"new table", [&](int k) { return sqlOn(other, "CREATE TABLE V" + std::to_string(k) + " (A Integer)"); }},
        {"new index", [&](int k) { return sqlOn(other, "CREATE INDEX BYA ON V" + std::to_string(k) + " (A)"); }},
        {"dropped table", [&](int k) { return sqlOn(other, "DROP TABLE V" + std::to_string(k)); }},
    };
    // What waits for the workstation's transaction.
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    const std::vector<std::pair<const char *, std::function<uint32_t()>>> waiters = {
        {"record write",
         [&] {
             uint32_t rc = DbeGotoRecord(t, 2);
             rc = rc ? rc : DbeLockRecord(t, 0);
             rc = rc ? rc : DbeSetLong(t, "N", 21);
             rc = rc ? rc : DbeWriteRecord(t);
             DbeUnlockRecord(t, 2);
             return rc;
         }},
        {"statement", [&] { return sqlOn(conn, "UPDATE T SET N = N + 1 WHERE ID = 2"); }},
        {"append",
         [&] {
             uint32_t rc = DbeAppendRecord(t);
             rc = rc ? rc : DbeSetLong(t, "ID", 9);
             return rc ? rc : DbeWriteRecord(t);
         }},
        {"transaction",
         [&] {
             uint32_t rc = DbeBeginTransaction(conn);
             rc = rc ? rc : sqlOn(conn, "UPDATE T SET N = N + 1 WHERE ID = 3");
             return rc ? rc : DbeCommitTransaction(conn);
         }},
    };
    Peer holder;
    ASSERT_EQ("ok", holder("connect " + path));
    int k = 0;
    for (const auto &[kind, wait] : waiters) {
        SCOPED_TRACE(kind);
        // It holds T's file for writing until it ends (and record 1).
        ASSERT_EQ("ok", holder("begin"));
        ASSERT_EQ("ok", holder("sql UPDATE T SET N = N WHERE ID = 1"));
        auto write = std::async(std::launch::async, wait);
        ASSERT_EQ(std::future_status::timeout, write.wait_for(std::chrono::milliseconds(300))) << "the write did not wait";
        for (const auto &[name, call] : calls) {
            const auto start = Clock::now();
            auto done = std::async(std::launch::async, call, k);
            const bool inTime = done.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
            EXPECT_TRUE(inTime) << name << " waited for another thread's wait";
            EXPECT_EQ(0u, done.get()) << name << ": " << lastError();
            EXPECT_LT(msSince(start), 10000) << name;
        }
        EXPECT_EQ(std::future_status::timeout, write.wait_for(std::chrono::seconds(0))) << "the write did not wait throughout";
        EXPECT_EQ("ok", holder("commit"));
        ASSERT_EQ(std::future_status::ready, write.wait_for(std::chrono::seconds(30)));
        EXPECT_EQ(0u, write.get()) << lastError();
        ++k;
    }
    DbeCloseTable(t);
    EXPECT_EQ(22, valueOf(conn, 2)); // 21 written, then one added
    EXPECT_EQ(31, valueOf(conn, 3));
    DbeDisconnect(other);
}

// A workstation killed at any moment of its transactions (each raises N of
// record 1, appends a record 7 and lowers N of record 2) leaves none of them
// half kept, and holds up neither the workstation doing the same beside it
// nor any other workstation's writes after it.
TEST_P(FailedWrites, AWriterKilledInsideItsTransactionsLeavesNoHalfAndNoStall)
{
    makePractice();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Peer other;
    ASSERT_EQ("ok", other("connect " + path));
    ASSERT_EQ("ok", other("open T"));
    Peer survivor;
    ASSERT_EQ("ok", survivor("connect " + path));
    ASSERT_EQ("ok", survivor("open T"));
    constexpr int rounds = 12;
    for (int round = 0; round < rounds; ++round) {
        {
            Peer victim;
            ASSERT_EQ("ok", victim("connect " + path));
            ASSERT_EQ("ok", victim("open T"));
            victim.send("txpair 100000");
            survivor.send("txpair 10"); // waits for the victim's transactions meanwhile
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 40000));
            victim.kill();
        }
        const auto start = Clock::now();
        EXPECT_EQ("ok", survivor.answer());
        EXPECT_EQ("ok", other("bump 3 N 1"));
        EXPECT_EQ("ok", other("sql UPDATE T SET N = N + 1 WHERE ID = 3"));
        EXPECT_EQ("ok", other("txsqlbump 1"));
        EXPECT_LT(msSince(start), 5000) << "round " << round << ": the writes after the kill waited";
    }
    // Record 1 was raised once a round by the other workstation besides.
    const int32_t raised = valueOf(conn, 1) - 10 - rounds;
    EXPECT_GT(raised, 10 * rounds) << "no transaction of the killed writers was committed";
    EXPECT_EQ(20 - raised, valueOf(conn, 2));
    EXPECT_EQ(30 + 2 * rounds, valueOf(conn, 3));
    DBEHANDLE cur = run(conn, "SELECT COUNT(*) AS C FROM T WHERE ID = 7", true);
    int32_t appended = -1;
    EXPECT_EQ(0u, DbeGetLong(cur, "C", &appended));
    DbeCloseTable(cur);
    EXPECT_EQ(raised, appended);
}

// Eight workstations add to two records for a few seconds by record writes,
// SQL, raw-field posts and transactions that change both: every increment
// that was reported landed, none was lost, and nobody went long without one.
TEST_P(FailedWrites, EightMixedWritersLoseNothingAndNeverStall)
{
    makePractice();
    constexpr int workers = 8, runMs = 3000;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int k = 0; k < workers; ++k) {
        peers.push_back(std::make_unique<Peer>());
        ASSERT_EQ("ok", (*peers.back())("connect " + path));
        ASSERT_EQ("ok", (*peers.back())("open T"));
    }
    const auto start = Clock::now();
    for (int k = 0; k < workers; ++k)
        peers[static_cast<size_t>(k)]->send("mix " + std::to_string(runMs) + " " + std::to_string(k + 1));
    int64_t landed = 0;
    for (auto &p : peers) {
        std::istringstream answer(p->answer());
        std::string ok;
        int64_t count = -1, longest = -1;
        answer >> ok >> count >> longest;
        ASSERT_EQ("ok", ok) << "a worker failed: " << answer.str();
        EXPECT_GT(count, 0);
        EXPECT_LT(longest, 2500) << "a worker went " << longest << " ms without a write";
        landed += count;
    }
    EXPECT_LT(msSince(start), runMs + 10000);
    EXPECT_EQ(10 + 20 + landed, valueOf(conn, 1) + valueOf(conn, 2));
}

INSTANTIATE_TEST_SUITE_P(Storage, FailedWrites, ::testing::Values(Storage{"free_table", false}, Storage{"dictionary", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
