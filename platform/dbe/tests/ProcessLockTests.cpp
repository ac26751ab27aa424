// Two workstations on one folder: a peer process (DbePeer) and this one keep
// each other out exactly as two handles of one process do.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "DbePeerProcess.h"
#include "DbeTestSupport.h"

namespace {

std::string err(uint32_t code) { return "err " + std::to_string(code); }

struct Storage {
    const char *name;
    bool dictionary;
};

// The same table "T" (ID, N; records 1 to 3 with N = 10 * ID) as a free table
// of a folder and as a table of a data dictionary.
class TwoWorkstations : public DbeFolder, public ::testing::WithParamInterface<Storage> {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        path = GetParam().dictionary ? (dir / "practice.ndd").string() : dir.string();
        if (GetParam().dictionary)
            ASSERT_EQ(0u, DbeDDCreate(path.c_str(), 0, "", &conn)) << lastError();
        else
            ASSERT_EQ(0u, DbeConnect(path.c_str(), &conn)) << lastError();
        run(conn, "CREATE TABLE T (ID Integer, N Integer)");
        run(conn, "INSERT INTO T (ID, N) VALUES (1, 10)");
        run(conn, "INSERT INTO T (ID, N) VALUES (2, 20)");
        run(conn, "INSERT INTO T (ID, N) VALUES (3, 30)");
        ASSERT_EQ("ok", peer("connect " + path));
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }

    uint32_t open(DBEHANDLE &h, uint32_t options = 0, const char *name = "T")
    {
        return DbeOpenTable(conn, name, nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, options, &h);
    }
    int32_t count(const std::string &where = "")
    {
        DBEHANDLE cur = run(conn, "SELECT COUNT(*) AS C FROM A" + (where.empty() ? "" : " WHERE " + where), true);
        int32_t n = -1;
        EXPECT_EQ(0u, DbeGetLong(cur, "C", &n)) << lastError();
        DbeCloseTable(cur);
        return n;
    }
    uint32_t sql(const std::string &text)
    {
        DBEHANDLE st = 0, cur = 0;
        DbeCreateSQLStatement(conn, &st);
        uint32_t rc = DbeExecuteSQLDirect(st, text.c_str(), &cur);
        DbeCloseSQLStatement(st);
        return rc;
    }
    int32_t valueOf(int id)
    {
        DBEHANDLE cur = run(conn, "SELECT N FROM T WHERE ID = " + std::to_string(id), true);
        int32_t n = -1;
        EXPECT_EQ(0u, DbeGetLong(cur, "N", &n)) << lastError();
        DbeCloseTable(cur);
        return n;
    }

    std::string path;
    DBEHANDLE conn = 0;
    Peer peer;
};

TEST_P(TwoWorkstations, ARecordLockedInOneProcessIsRefusedInTheOther)
{
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ("ok", peer("open T"));
    ASSERT_EQ(0u, DbeLockRecord(t, 2)) << lastError();
    EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), peer("lock 2"));
    EXPECT_EQ("ok", peer("lock 3")); // other records stay free
    EXPECT_EQ(DBE_ERR_LOCK_FAILED, DbeLockRecord(t, 3));
    uint16_t locked = 0;
    ASSERT_EQ(0u, DbeIsRecordLocked(t, 3, &locked));
    EXPECT_EQ(1, locked);
    ASSERT_EQ(0u, DbeUnlockRecord(t, 2));
    EXPECT_EQ("ok", peer("lock 2"));
    // Closing the peer's table gives up its locks.
    EXPECT_EQ("ok", peer("close"));
    EXPECT_EQ(0u, DbeLockRecord(t, 3)) << lastError();
    DbeCloseTable(t);
}

TEST_P(TwoWorkstations, PessimisticEditsOfOneRecordFromTwoProcessesLoseNoUpdate)
{
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ("ok", peer("open T"));
    constexpr int rounds = 40;
    peer.send("bump 1 N " + std::to_string(rounds));
    for (int k = 0; k < rounds; ++k) {
        // On the record before its lock, as an edit is: the lock shows the record as stored.
        ASSERT_EQ(0u, DbeGotoRecord(t, 1));
        uint32_t rc;
        while ((rc = DbeLockRecord(t, 0)) == DBE_ERR_LOCK_FAILED)
            std::this_thread::yield();
        ASSERT_EQ(0u, rc) << lastError();
        int32_t n = 0;
        ASSERT_EQ(0u, DbeGetLong(t, "N", &n));
        ASSERT_EQ(0u, DbeSetLong(t, "N", n + 1));
        ASSERT_EQ(0u, DbeWriteRecord(t)) << lastError();
        ASSERT_EQ(0u, DbeUnlockRecord(t, 1));
    }
    EXPECT_EQ("ok", peer.answer());
    DbeCloseTable(t);
    EXPECT_EQ(10 + 2 * rounds, valueOf(1));
}

TEST_P(TwoWorkstations, SqlChangesRefuseRowsLockedInEitherProcess)
{
    DBEHANDLE t = 0, other = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ(0u, DbeLockRecord(t, 1));
    EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), peer("sql UPDATE T SET N = 0"));
    EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), peer("sql DELETE FROM T WHERE ID = 1"));
    EXPECT_EQ("ok", peer("sql UPDATE T SET N = 21 WHERE ID = 2"));
    // Another handle of this process is refused the same way.
    ASSERT_EQ(0u, open(other)) << lastError();
    ASSERT_EQ(0u, DbeLockRecord(other, 3));
    EXPECT_EQ(DBE_ERR_LOCK_FAILED, sql("UPDATE T SET N = 0 WHERE ID >= 2"));
    EXPECT_EQ(21, valueOf(2)); // the refused statement changed nothing
    // The lockers' own writes go through.
    ASSERT_EQ(0u, DbeGotoRecord(t, 1));
    ASSERT_EQ(0u, DbeSetLong(t, "N", 11));
    EXPECT_EQ(0u, DbeWriteRecord(t)) << lastError();
    ASSERT_EQ(0u, DbeUnlockRecord(t, 1));
    EXPECT_EQ("ok", peer("sql UPDATE T SET N = N + 1 WHERE ID = 1"));
    EXPECT_EQ(12, valueOf(1));
    // Rows the peer locks are refused here.
    ASSERT_EQ("ok", peer("open T"));
    ASSERT_EQ("ok", peer("lock 2"));
    EXPECT_EQ(DBE_ERR_LOCK_FAILED, sql("DELETE FROM T WHERE ID = 2"));
    ASSERT_EQ(0u, DbeUnlockRecord(other, 3));
    DbeCloseTable(other);
    DbeCloseTable(t);
}

TEST_P(TwoWorkstations, ExclusiveOpensAndDeletesHoldBetweenProcesses)
{
    DBEHANDLE t = 0;
    ASSERT_EQ("ok", peer("open T excl"));
    EXPECT_EQ(DBE_ERR_TABLE_IN_USE, open(t));
    ASSERT_EQ("ok", peer("close"));

    ASSERT_EQ(0u, open(t)) << lastError();
    EXPECT_EQ(err(DBE_ERR_TABLE_IN_USE), peer("open T excl"));
    ASSERT_EQ("ok", peer("open T"));
    EXPECT_EQ(err(DBE_ERR_TABLE_IN_USE), peer("delete"));
    ASSERT_EQ(0u, DbeCloseTable(t));
    // An index changes only on a table no process has open.
    EXPECT_EQ(DBE_ERR_TABLE_IN_USE, sql("CREATE INDEX BYID ON T (ID)"));

    // Our exclusive handle keeps the peer out; a deleted table is gone for it too.
    EXPECT_EQ("ok", peer("close"));
    ASSERT_EQ(0u, open(t, DBE_EXCLUSIVE)) << lastError();
    EXPECT_EQ(err(DBE_ERR_TABLE_IN_USE), peer("open T"));
    ASSERT_EQ(0u, DbeDeleteTable(t)) << lastError();
    EXPECT_NE("ok", peer("open T"));
}

TEST_P(TwoWorkstations, TransactionsThatReadThenWriteBothLand)
{
    constexpr int rounds = 25;
    peer.send("txbump " + std::to_string(rounds));
    for (int k = 0; k < rounds; ++k) {
        ASSERT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
        int32_t n = valueOf(1);
        ASSERT_EQ(0u, sql("UPDATE T SET N = " + std::to_string(n + 1) + " WHERE ID = 1")) << lastError();
        ASSERT_EQ(0u, DbeCommitTransaction(conn)) << lastError();
    }
    EXPECT_EQ("ok", peer.answer());
    EXPECT_EQ(10 + 2 * rounds, valueOf(1));
}

// Lock-takers, transactions that lock the record or change it by SQL, and
// plain SQL updates, each in a process of its own, all add to one record.
TEST_P(TwoWorkstations, LockTakersTransactionsAndSqlOnOneRecordLoseNoIncrement)
{
    constexpr int rounds = 40;
    Peer locker, txLocker, txSql, plainSql;
    for (Peer *p : {&locker, &txLocker, &txSql, &plainSql})
        ASSERT_EQ("ok", (*p)("connect " + path));
    ASSERT_EQ("ok", locker("open T"));
    ASSERT_EQ("ok", txLocker("open T"));
    const std::string n = std::to_string(rounds);
    locker.send("bump 1 N " + n);
    txLocker.send("txlockbump " + n);
    txSql.send("txsqlbump " + n);
    plainSql.send("sqlbump " + n);
    for (Peer *p : {&locker, &txLocker, &txSql, &plainSql})
        EXPECT_EQ("ok", p->answer());
    EXPECT_EQ(10 + 4 * rounds, valueOf(1));
}

TEST_P(TwoWorkstations, RecordsATransactionChangedStayLockedUntilItEnds)
{
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ("ok", peer("open T"));
    for (const char *end : {"rollback", "commit"}) {
        ASSERT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
        // A post releases its lock, but the transaction keeps the record.
        ASSERT_EQ(0u, DbeGotoRecord(t, 1));
        ASSERT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
        ASSERT_EQ(0u, DbeSetLong(t, "N", 11));
        ASSERT_EQ(0u, DbeWriteRecord(t)) << lastError();
        ASSERT_EQ(0u, DbeUnlockRecord(t, 0)) << lastError();
        ASSERT_EQ(0u, sql("UPDATE T SET N = 21 WHERE ID = 2")) << lastError();
        EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), peer("lock 1")) << end;
        EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), peer("lock 2")) << end;
        EXPECT_EQ("ok", peer("lock 3")) << end;
        EXPECT_EQ("ok", peer("unlock 3"));
        ASSERT_EQ(0u, std::string(end) == "commit" ? DbeCommitTransaction(conn) : DbeRollbackTransaction(conn)) << lastError();
        EXPECT_EQ("ok", peer("lock 1")) << end;
        EXPECT_EQ("ok", peer("lock 2")) << end;
        EXPECT_EQ("ok", peer("unlock 1"));
        EXPECT_EQ("ok", peer("unlock 2"));
    }
    EXPECT_EQ(11, valueOf(1));
    EXPECT_EQ(21, valueOf(2));
    DbeCloseTable(t);
}

// Statements of one transaction change rows out of order, so the rows held
// form runs that start, grow at either end and join; after each statement
// exactly the changed rows stay held against the other workstation.
TEST_P(TwoWorkstations, ATransactionsStatementsHoldExactlyTheRowsTheyChanged)
{
    for (int id = 4; id <= 9; ++id)
        run(conn, "INSERT INTO T (ID, N) VALUES (" + std::to_string(id) + ", " + std::to_string(10 * id) + ")");
    ASSERT_EQ("ok", peer("open T"));
    ASSERT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
    std::set<int> held;
    for (const auto &ids : {std::vector<int>{5}, {4}, {2}, {7}, {1, 8}, {3}, {6}, {7, 8}}) {
        std::string list;
        for (int id : ids) {
            list += (list.empty() ? "" : ", ") + std::to_string(id);
            held.insert(id);
        }
        ASSERT_EQ(0u, sql("UPDATE T SET N = N + 1 WHERE ID IN (" + list + ")")) << lastError();
        for (int id = 1; id <= 10; ++id) {
            const bool mine = held.count(id) > 0;
            EXPECT_EQ(mine ? err(DBE_ERR_LOCK_FAILED) : "ok", peer("lock " + std::to_string(id)))
                << "record " << id << " after changing " << list;
            if (!mine) {
                EXPECT_EQ("ok", peer("unlock " + std::to_string(id)));
            }
        }
    }
    ASSERT_EQ(0u, DbeCommitTransaction(conn)) << lastError();
    for (int id = 1; id <= 9; ++id)
        EXPECT_EQ("ok", peer("lock " + std::to_string(id))) << id;
    EXPECT_EQ(82, valueOf(8)); // changed twice
}

TEST_P(TwoWorkstations, AWriteFromAnOlderReadingIsRefused)
{
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ(0u, DbeGotoRecord(t, 1)); // reads N = 10
    ASSERT_EQ("ok", peer("sql UPDATE T SET N = 15 WHERE ID = 1"));
    ASSERT_EQ(0u, DbeSetLong(t, "N", 11));
    EXPECT_EQ(DBE_ERR_RECORD_CHANGED, DbeWriteRecord(t));
    EXPECT_EQ(15, valueOf(1));
    // Read again, the record takes the write.
    ASSERT_EQ(0u, DbeCancelUpdate(t));
    ASSERT_EQ(0u, DbeGotoRecord(t, 1));
    ASSERT_EQ(0u, DbeSetLong(t, "N", 16));
    EXPECT_EQ(0u, DbeWriteRecord(t)) << lastError();
    EXPECT_EQ(16, valueOf(1));
    DbeCloseTable(t);
}

TEST_P(TwoWorkstations, ReplaceAndUpsertRefuseALockedRecord)
{
    ASSERT_EQ(0u, sql("CREATE UNIQUE INDEX BYID ON T (ID)")) << lastError();
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t)) << lastError();
    ASSERT_EQ(0u, DbeLockRecord(t, 1));
    for (const char *text : {"REPLACE INTO T (ID, N) VALUES (1, 0)", "INSERT OR REPLACE INTO T (ID, N) VALUES (1, 0)",
                             "INSERT INTO T (ID, N) VALUES (1, 0) ON CONFLICT (ID) DO UPDATE SET N = 0",
                             "UPDATE OR REPLACE T SET ID = 1 WHERE ID = 3"})
        EXPECT_EQ(err(DBE_ERR_LOCK_FAILED), peer(std::string("sql ") + text)) << text;
    EXPECT_EQ(10, valueOf(1));
    // A record nobody holds is replaced as before.
    EXPECT_EQ("ok", peer("sql REPLACE INTO T (ID, N) VALUES (2, 22)"));
    EXPECT_EQ(22, valueOf(2));
    EXPECT_EQ("ok", peer("sql UPDATE OR REPLACE T SET ID = 2, N = 33 WHERE ID = 3"));
    EXPECT_EQ(33, valueOf(2));
    DBEHANDLE rows = run(conn, "SELECT COUNT(*) AS C FROM T", true);
    int32_t left = 0;
    EXPECT_EQ(0u, DbeGetLong(rows, "C", &left));
    EXPECT_EQ(2, left); // the record that had ID 2 gave way
    DbeCloseTable(rows);
    DbeCloseTable(t);
}

TEST_P(TwoWorkstations, SqlWritesRefuseATableHeldExclusivelyElsewhere)
{
    ASSERT_EQ("ok", peer("open T excl"));
    for (const char *text : {"UPDATE T SET N = 0", "INSERT INTO T (ID, N) VALUES (4, 40)", "DELETE FROM T WHERE ID = 1"})
        EXPECT_EQ(DBE_ERR_TABLE_IN_USE, sql(text)) << text;
    ASSERT_EQ("ok", peer("close"));
    EXPECT_EQ(10, valueOf(1));
    // Our exclusive handle keeps the peer's SQL out; our own connection's passes.
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, open(t, DBE_EXCLUSIVE)) << lastError();
    EXPECT_EQ(err(DBE_ERR_TABLE_IN_USE), peer("sql UPDATE T SET N = 0"));
    EXPECT_EQ(0u, sql("UPDATE T SET N = N + 1 WHERE ID = 1")) << lastError();
    EXPECT_EQ(11, valueOf(1));
    DbeCloseTable(t);
}

// Four workstations append to one table at once: every record arrives whole.
TEST_P(TwoWorkstations, ConcurrentAppendsAllLandWhole)
{
    run(conn, "CREATE TABLE A (ID Integer, NOTE Char(10))");
    constexpr int rounds = 60;
    Peer appenders[4];
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ("ok", appenders[k]("connect " + path));
        ASSERT_EQ("ok", appenders[k]("open A"));
    }
    for (int k = 0; k < 4; ++k)
        appenders[k].send("append " + std::to_string(rounds) + " P" + std::to_string(k));
    for (auto &p : appenders)
        EXPECT_EQ("ok", p.answer());
    EXPECT_EQ(4 * rounds, count());
    EXPECT_EQ(0, count("ID IS NULL OR NOTE IS NULL"));
    DBEHANDLE cur = run(conn, "SELECT COUNT(*) AS C FROM (SELECT DISTINCT ID, NOTE FROM A)", true);
    int32_t distinct = 0;
    EXPECT_EQ(0u, DbeGetLong(cur, "C", &distinct));
    DbeCloseTable(cur);
    EXPECT_EQ(4 * rounds, distinct);
}

TEST_P(TwoWorkstations, AKillDuringAppendsLeavesNoEmptyRecord)
{
    run(conn, "CREATE TABLE A (ID Integer, NOTE Char(10))");
    for (int k = 0; k < 16; ++k) {
        Peer appender;
        ASSERT_EQ("ok", appender("connect " + path));
        ASSERT_EQ("ok", appender("open A"));
        appender.send("append 100000 K");
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 3 * k));
        appender.kill();
    }
    EXPECT_GT(count(), 0);
    EXPECT_EQ(0, count("ID IS NULL OR NOTE IS NULL"));
}

TEST_P(TwoWorkstations, ACancelledAppendTakesAwayNothingButItself)
{
    run(conn, "CREATE TABLE A (ID Integer, NOTE Char(10))");
    DBEHANDLE a = 0;
    ASSERT_EQ(0u, open(a, 0, "A")) << lastError();
    ASSERT_EQ(0u, DbeAppendRecord(a));
    ASSERT_EQ(0u, DbeSetLong(a, "ID", 1));
    ASSERT_EQ("ok", peer("open A"));
    ASSERT_EQ("ok", peer("append 1 PEER"));
    ASSERT_EQ(0u, DbeCancelUpdate(a));
    // A table closed on an append it never wrote leaves nothing either.
    ASSERT_EQ(0u, DbeAppendRecord(a));
    ASSERT_EQ(0u, DbeSetLong(a, "ID", 2));
    ASSERT_EQ(0u, DbeCloseTable(a));
    EXPECT_EQ(1, count());
    EXPECT_EQ(1, count("NOTE = 'PEER'"));
}

// Runs a text on a connection of its own thread; the code only (no test assertions).
// Ends the test run when threads of the engine wait on each other for good.
template <typename T> T within(std::future<T> &f, int seconds, const char *what)
{
    if (f.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not end within %d s: the engine's threads wait on each other\n", what, seconds);
        std::abort();
    }
    return f.get();
}

TEST_P(TwoWorkstations, AWaitForAnotherWorkstationHoldsUpNoOtherConnection)
{
    using Clock = std::chrono::steady_clock;
    run(conn, "CREATE TABLE U (ID Integer)");
    run(conn, "INSERT INTO U (ID) VALUES (1)");
    DBEHANDLE other = 0;
    ASSERT_EQ(0u, DbeConnect(path.c_str(), &other)) << lastError();
    ASSERT_EQ("ok", peer("begin"));
    ASSERT_EQ("ok", peer("sql UPDATE T SET N = N + 100 WHERE ID = 3"));

    std::atomic<bool> writeEnded{false};
    auto write = std::async(std::launch::async, [&] {
        uint32_t rc = sqlOn(conn, "UPDATE T SET N = N + 1 WHERE ID = 2"); // waits for the peer's commit
        writeEnded = true;
        return rc;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(writeEnded) << "the write did not wait for the other workstation";
    auto read = std::async(std::launch::async, [&] {
        const auto start = Clock::now();
        uint32_t rc = sqlOn(other, "SELECT COUNT(*) AS C FROM U");
        return std::make_pair(rc, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    });
    // The waiting connection itself is used by another thread: that call waits
    // for the wait to end, neither failing nor blocking the engine.
    auto sameConnection = std::async(std::launch::async, [&] { return sqlOn(conn, "SELECT COUNT(*) AS C FROM U"); });
    // The peer commits after 2 s whatever the read did, so a read held up by the wait ends then.
    const bool readInTime = read.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    const bool writeStillWaiting = !writeEnded;
    EXPECT_EQ("ok", peer("commit"));
    const auto [readRc, readMs] = within(read, 60, "the read");
    EXPECT_EQ(0u, readRc);
    EXPECT_TRUE(readInTime && writeStillWaiting) << "the read waited " << readMs << " ms for another connection's wait";
    EXPECT_LT(readMs, 1000);
    EXPECT_EQ(0u, within(write, 60, "the write")) << lastError();
    EXPECT_EQ(0u, within(sameConnection, 60, "the read on the waiting connection"));
    EXPECT_EQ(21, valueOf(2));
    EXPECT_EQ(130, valueOf(3));
    DbeDisconnect(other);
}

// Threads on shared and separate connections change one record by SQL and
// by locks while the peer does the same: nobody waits forever, no increment is lost.
TEST_P(TwoWorkstations, ThreadsAndAnotherWorkstationOnOneRecordLoseNoIncrementAndNeverHang)
{
    constexpr int rounds = 60, peerRounds = 60;
    DBEHANDLE own[2] = {};
    for (auto &c : own)
        ASSERT_EQ(0u, DbeConnect(path.c_str(), &c)) << lastError();
    ASSERT_EQ("ok", peer("open T"));
    peer.send("txsqlbump " + std::to_string(peerRounds));

    auto bumpBySql = [&](DBEHANDLE c) {
        for (int k = 0; k < rounds; ++k) {
            uint32_t rc;
            while ((rc = sqlOn(c, "UPDATE T SET N = N + 1 WHERE ID = 1")) == DBE_ERR_LOCK_FAILED)
                std::this_thread::yield();
            if (rc != 0)
                return rc;
            if ((rc = sqlOn(c, "SELECT N FROM T WHERE ID = 2")) != 0)
                return rc;
        }
        return 0u;
    };
    auto bumpByLock = [&](DBEHANDLE c) {
        DBEHANDLE t = 0;
        uint32_t rc = DbeOpenTable(c, "T", nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &t);
        for (int k = 0; rc == 0 && k < rounds; ++k) {
            if ((rc = DbeGotoRecord(t, 1)) != 0)
                break;
            while ((rc = DbeLockRecord(t, 0)) == DBE_ERR_LOCK_FAILED)
                std::this_thread::yield();
            if (rc != 0)
                break;
            int32_t n = 0;
            if ((rc = DbeGetLong(t, "N", &n)) == 0 && (rc = DbeSetLong(t, "N", n + 1)) == 0)
                rc = DbeWriteRecord(t);
            if (rc != 0)
                DbeCancelUpdate(t);
            const uint32_t unlocked = DbeUnlockRecord(t, 1);
            if (rc == DBE_ERR_LOCK_FAILED) { // a transaction wanted the record: give it up, then again
                --k;
                rc = 0;
                std::this_thread::yield();
                continue;
            }
            rc = rc ? rc : unlocked;
        }
        if (t)
            DbeCloseTable(t);
        return rc;
    };
    // Two threads share the fixture's connection; two have one each.
    std::vector<std::future<uint32_t>> work;
    work.push_back(std::async(std::launch::async, bumpBySql, conn));
    work.push_back(std::async(std::launch::async, bumpByLock, conn));
    work.push_back(std::async(std::launch::async, bumpBySql, own[0]));
    work.push_back(std::async(std::launch::async, bumpByLock, own[1]));
    for (auto &w : work)
        EXPECT_EQ(0u, within(w, 120, "a thread")) << lastError();
    EXPECT_EQ("ok", peer.answer());
    EXPECT_EQ(10 + 4 * rounds + peerRounds, valueOf(1));
    for (auto c : own)
        DbeDisconnect(c);
}

INSTANTIATE_TEST_SUITE_P(Storage, TwoWorkstations,
                         ::testing::Values(Storage{"free_table", false}, Storage{"dictionary", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
