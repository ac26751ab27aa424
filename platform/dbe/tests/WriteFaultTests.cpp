// Every kind of write meets an I/O error or a full disk at each of its file
// writes and syncs in turn: each failure leaves no transaction open and no
// file or record held, the same write then goes through, and nothing was
// half kept.
#include <functional>

#include "DbeTestSupport.h"
#include "PowerLossVfs.h"

namespace {

int32_t number(DBEHANDLE conn, const std::string &query)
{
    DBEHANDLE cur = 0, st = 0;
    int32_t n = -1;
    EXPECT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    EXPECT_EQ(0u, DbeExecuteSQLDirect(st, query.c_str(), &cur)) << query << ": " << lastError();
    if (cur) {
        EXPECT_EQ(0u, DbeGetLong(cur, "V", &n)) << query << ": " << lastError();
        DbeCloseTable(cur);
    }
    DbeCloseSQLStatement(st);
    return n;
}

// Nothing holds the file: a plain SQLite connection takes it whole at once.
bool fileIsFree(const std::string &file)
{
    sqlite3 *raw = nullptr;
    bool free = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, "unix") == SQLITE_OK &&
                sqlite3_exec(raw, "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master; ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(raw);
    return free;
}

struct Ctx {
    DBEHANDLE conn = 0, t = 0; // t: table T open on conn
    int k = 0;                 // the try: names made by a try are its own
    std::string name(const char *stem) const { return stem + std::to_string(k); }
};

uint32_t sql(const Ctx &c, const std::string &text) { return sqlOn(c.conn, text); }

// A record write of T's record recno as an edit does it.
uint32_t editRecord(const Ctx &c, uint32_t recno, const std::function<uint32_t()> &change)
{
    uint32_t rc = DbeGotoRecord(c.t, recno);
    if (rc == 0)
        rc = DbeLockRecord(c.t, 0);
    if (rc != 0)
        return rc;
    if ((rc = change()) == 0)
        rc = DbeWriteRecord(c.t);
    if (rc != 0)
        DbeCancelUpdate(c.t);
    DbeUnlockRecord(c.t, recno);
    return rc;
}

struct WriteCase {
    const char *name;
    bool dictionaryOnly;
    std::function<void(Ctx &)> prepare; // before the faults, per try
    std::function<uint32_t(Ctx &)> write;
    std::function<void(Ctx &)> check; // after it went through
};

const std::vector<WriteCase> writes = {
    {"record_write", false, nullptr,
     [](Ctx &c) {
         return editRecord(c, 1, [&] {
             int32_t n = 0;
             uint32_t rc = DbeGetLong(c.t, "N", &n);
             return rc ? rc : DbeSetLong(c.t, "N", n + 1);
         });
     },
     nullptr},
    {"memo_write", false, nullptr,
     [](Ctx &c) {
         const std::string memo(30000, static_cast<char>('a' + c.k % 26));
         return editRecord(c, 2, [&] { return DbeSetField(c.t, "NOTE", memo.data(), static_cast<uint32_t>(memo.size())); });
     },
     [](Ctx &c) { EXPECT_EQ(30000, number(c.conn, "SELECT LENGTH(NOTE) AS V FROM T WHERE ID = 2")); }},
    {"binary_write", false, nullptr,
     [](Ctx &c) {
         const std::string part(10000, static_cast<char>(c.k));
         return editRecord(c, 3, [&] {
             uint32_t rc = 0;
             for (uint32_t offset = 0; rc == 0 && offset < 30000; offset += 10000)
                 rc = DbeSetBinary(c.t, "B", DBE_BINARY, 30000, offset, reinterpret_cast<const uint8_t *>(part.data()), 10000);
             return rc;
         });
     },
     [](Ctx &c) { EXPECT_EQ(30000, number(c.conn, "SELECT LENGTH(B) AS V FROM T WHERE ID = 3")); }},
    {"append", false, nullptr,
     [](Ctx &c) {
         uint32_t rc = DbeAppendRecord(c.t);
         if (rc == 0)
             rc = DbeSetLong(c.t, "ID", 1000 + c.k);
         if (rc == 0)
             rc = DbeWriteRecord(c.t);
         if (rc != 0)
             DbeCancelUpdate(c.t);
         return rc;
     },
     [](Ctx &c) { EXPECT_EQ(1, number(c.conn, "SELECT COUNT(*) AS V FROM T WHERE ID = " + std::to_string(1000 + c.k))); }},
    {"record_delete", false, [](Ctx &c) { run(c.conn, "INSERT INTO T (ID, N) VALUES (" + std::to_string(2000 + c.k) + ", 0)"); },
     [](Ctx &c) {
         DBEHANDLE st = 0, cur = 0;
         uint32_t rc = DbeCreateSQLStatement(c.conn, &st);
         rc = rc ? rc : DbeExecuteSQLDirect(st, ("SELECT ROWID AS V FROM T WHERE ID = " + std::to_string(2000 + c.k)).c_str(), &cur);
         int32_t recno = 0;
         rc = rc ? rc : DbeGetLong(cur, "V", &recno);
         DbeCloseTable(cur);
         DbeCloseSQLStatement(st);
         rc = rc ? rc : DbeGotoRecord(c.t, static_cast<uint32_t>(recno));
         rc = rc ? rc : DbeLockRecord(c.t, 0);
         if (rc != 0)
             return rc;
         rc = DbeDeleteRecord(c.t);
         DbeUnlockRecord(c.t, static_cast<uint32_t>(recno));
         return rc;
     },
     [](Ctx &c) { EXPECT_EQ(0, number(c.conn, "SELECT COUNT(*) AS V FROM T WHERE ID = " + std::to_string(2000 + c.k))); }},
    {"sql_update", false, nullptr, [](Ctx &c) { return sql(c, "UPDATE T SET N = N + 1 WHERE ID = 1"); }, nullptr},
    {"sql_insert", false, nullptr,
     [](Ctx &c) { return sql(c, "INSERT INTO T (ID, N) VALUES (" + std::to_string(3000 + c.k) + ", 0)"); },
     [](Ctx &c) { EXPECT_EQ(1, number(c.conn, "SELECT COUNT(*) AS V FROM T WHERE ID = " + std::to_string(3000 + c.k))); }},
    {"sql_delete", false, [](Ctx &c) { run(c.conn, "INSERT INTO T (ID, N) VALUES (" + std::to_string(4000 + c.k) + ", 0)"); },
     [](Ctx &c) { return sql(c, "DELETE FROM T WHERE ID = " + std::to_string(4000 + c.k)); },
     [](Ctx &c) { EXPECT_EQ(0, number(c.conn, "SELECT COUNT(*) AS V FROM T WHERE ID = " + std::to_string(4000 + c.k))); }},
    {"sql_replace", false, nullptr,
     [](Ctx &c) { return sql(c, "REPLACE INTO T (ID, N) VALUES (" + std::to_string(5000 + c.k) + ", 0)"); },
     [](Ctx &c) { EXPECT_EQ(1, number(c.conn, "SELECT COUNT(*) AS V FROM T WHERE ID = " + std::to_string(5000 + c.k))); }},
    {"transaction", false, nullptr,
     [](Ctx &c) {
         uint32_t rc = DbeBeginTransaction(c.conn);
         if (rc != 0)
             return rc;
         rc = sql(c, "UPDATE T SET N = N + 1 WHERE ID = 1");
         if (rc == 0)
             rc = sql(c, "INSERT INTO T (ID, N) VALUES (" + std::to_string(6000 + c.k) + ", 0)");
         rc = rc ? rc : DbeCommitTransaction(c.conn);
         if (rc != 0)
             DbeRollbackTransaction(c.conn);
         return rc;
     },
     [](Ctx &c) { EXPECT_EQ(1, number(c.conn, "SELECT COUNT(*) AS V FROM T WHERE ID = " + std::to_string(6000 + c.k))); }},
    {"create_table", false, nullptr, [](Ctx &c) { return sql(c, "CREATE TABLE " + c.name("X") + " (A Integer, B Char(5))"); },
     [](Ctx &c) {
         EXPECT_EQ(0u, sql(c, "INSERT INTO " + c.name("X") + " (A) VALUES (1)")) << lastError();
         EXPECT_EQ(1, number(c.conn, "SELECT COUNT(*) AS V FROM " + c.name("X")));
     }},
    {"drop_table", false, [](Ctx &c) { run(c.conn, "CREATE TABLE " + c.name("D") + " (A Integer)"); },
     [](Ctx &c) { return sql(c, "DROP TABLE " + c.name("D")); },
     [](Ctx &c) { EXPECT_EQ(0u, sql(c, "CREATE TABLE " + c.name("D") + " (Z Integer)")) << lastError(); }},
    {"sql_create_index", false, [](Ctx &c) { run(c.conn, "CREATE TABLE " + c.name("I") + " (A Integer)"); },
     [](Ctx &c) { return sql(c, "CREATE INDEX BYA ON " + c.name("I") + " (A)"); },
     [](Ctx &c) { EXPECT_EQ(0u, sql(c, "DROP INDEX " + c.name("I") + ".BYA")) << lastError(); }},
    {"create_index", false, [](Ctx &c) { run(c.conn, "CREATE TABLE " + c.name("J") + " (A Integer)"); },
     [](Ctx &c) {
         DBEHANDLE h = 0, ix = 0;
         uint32_t rc = DbeOpenTable(c.conn, c.name("J").c_str(), nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &h);
         if (rc != 0)
             return rc;
         rc = DbeCreateIndex(h, "BYA", "A", "", 0, &ix);
         DbeCloseTable(h);
         return rc;
     },
     [](Ctx &c) { EXPECT_EQ(0u, sql(c, "DROP INDEX " + c.name("J") + ".BYA")) << lastError(); }},
    {"delete_table", false, [](Ctx &c) { run(c.conn, "CREATE TABLE " + c.name("E") + " (A Integer)"); },
     [](Ctx &c) {
         DBEHANDLE h = 0;
         uint32_t rc = DbeOpenTable(c.conn, c.name("E").c_str(), nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS,
                                    DBE_EXCLUSIVE, &h);
         if (rc != 0)
             return rc;
         rc = DbeDeleteTable(h);
         if (rc != 0)
             DbeCloseTable(h);
         return rc;
     },
     [](Ctx &c) { EXPECT_EQ(0u, sql(c, "CREATE TABLE " + c.name("E") + " (Z Integer)")) << lastError(); }},
    {"rename_table", true, [](Ctx &c) { run(c.conn, "CREATE TABLE " + c.name("R") + " (A Integer)"); },
     [](Ctx &c) { return DbeDDRenameObject(c.conn, c.name("R").c_str(), c.name("S").c_str(), DBE_DD_TABLE_OBJECT, 0); },
     [](Ctx &c) { EXPECT_EQ(0, number(c.conn, "SELECT COUNT(*) AS V FROM " + c.name("S"))); }},
};

class WriteFaults : public DbeFolder, public ::testing::WithParamInterface<bool> {};

TEST_P(WriteFaults, EveryWriteFailingAtAnyStepLeavesNothingOpenAndGoesThroughAfter)
{
    const bool dictionary = GetParam();
    int allFailures = 0;
    for (const auto &w : writes) {
        if (w.dictionaryOnly && !dictionary)
            continue;
        SCOPED_TRACE(w.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PowerLossVfs vfs;
        const std::string path = dictionary ? (dir / "practice.ndd").string() : dir.string();
        Ctx c;
        if (dictionary)
            ASSERT_EQ(0u, DbeDDCreate(path.c_str(), 0, "", &c.conn)) << lastError();
        else
            ASSERT_EQ(0u, DbeConnect(path.c_str(), &c.conn)) << lastError();
        run(c.conn, "CREATE TABLE T (ID Integer, N Integer, NOTE Memo, B Binary)");
        for (int id = 1; id <= 3; ++id)
            run(c.conn, "INSERT INTO T (ID, N) VALUES (" + std::to_string(id) + ", 0)");
        const std::string fileOfT = dictionary ? path : (dir / "T.ndt").string();
        ASSERT_EQ(0u, DbeOpenTable(c.conn, "T", nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &c.t))
            << lastError();
        DBEHANDLE other = 0, otherT = 0;
        ASSERT_EQ(0u, DbeConnect(path.c_str(), &other)) << lastError();
        ASSERT_EQ(0u, DbeOpenTable(other, "T", nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &otherT))
            << lastError();
        vfs.arm(dir);
        int landed = 0, failures = 0;
        for (int at = 1; at < 80; ++at) {
            c.k = at;
            if (w.prepare)
                w.prepare(c);
            // An I/O error and a full disk take turns.
            vfs.failIn(at, at % 2 ? SQLITE_FULL : SQLITE_IOERR_WRITE);
            const uint32_t rc = w.write(c);
            const bool failedHere = !vfs.failurePending();
            vfs.failIn(0);
            if (rc == 0)
                ++landed;
            if (!failedHere && rc == 0) {
                if (w.check)
                    w.check(c);
                break;
            }
            if (rc == 0) {
                if (w.check)
                    w.check(c);
                continue; // the failure met a step that may fail (a cleanup)
            }
            SCOPED_TRACE("failed at write or sync " + std::to_string(at) + ": " + lastError());
            ++failures;
            uint16_t in = 9;
            EXPECT_EQ(0u, DbeInTransaction(c.conn, &in));
            EXPECT_EQ(0, in);
            EXPECT_TRUE(fileIsFree(fileOfT)) << "a transaction or read is left open";
            for (uint32_t recno : {1u, 2u}) {
                EXPECT_EQ(0u, DbeGotoRecord(otherT, recno));
                EXPECT_EQ(0u, DbeLockRecord(otherT, 0)) << "record " << recno << " is still locked: " << lastError();
                DbeUnlockRecord(otherT, recno);
            }
            // The same write goes through now.
            const uint32_t again = w.write(c);
            EXPECT_EQ(0u, again) << lastError();
            if (again != 0)
                break;
            ++landed;
            if (w.check)
                w.check(c);
            EXPECT_EQ(0u, sqlOn(other, "UPDATE T SET N = N + 0 WHERE ID = 3")) << lastError();
        }
        allFailures += failures;
        // Every write of N that was reported landed once; none that failed did.
        const std::string name = w.name;
        if (name == "record_write" || name == "sql_update" || name == "transaction") {
            EXPECT_EQ(landed, number(other, "SELECT N AS V FROM T WHERE ID = 1"));
        }
        DbeCloseTable(otherT);
        DbeDisconnect(other);
        DbeCloseTable(c.t);
        DbeDisconnect(c.conn);
    }
    EXPECT_GT(allFailures, 100) << "the faults did not reach the engine's files";
}

INSTANTIATE_TEST_SUITE_P(Storage, WriteFaults, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "dictionary" : "free_table"); });

// Transactions are begun and ended by the engine's calls only: SQL text that
// would do it is refused and changes nothing, outside a transaction (no write
// is then left uncommitted, holding the file) and inside one (it stays the
// engine's to commit or roll back).
class TransactionText : public DbeFolder {};

TEST_F(TransactionText, StatementsThatBeginOrEndOneAreRefusedAndChangeNothing)
{
    DBEHANDLE conn = 0, other = 0;
    ASSERT_EQ(0u, DbeConnect(dir.c_str(), &conn)) << lastError();
    ASSERT_EQ(0u, DbeConnect(dir.c_str(), &other)) << lastError();
    run(conn, "CREATE TABLE T (ID Integer, N Integer)");
    run(conn, "INSERT INTO T (ID, N) VALUES (1, 0)");
    const std::string file = (dir / "T.ndt").string();
    int added = 0;
    for (const char *text : {"BEGIN", "begin transaction", "COMMIT", "END", "ROLLBACK", "SAVEPOINT x", "RELEASE x",
                             "UPDATE T SET N = N + 1; BEGIN"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DBE_ERR_SQL, sqlOn(conn, text));
        uint16_t in = 9;
        EXPECT_EQ(0u, DbeInTransaction(conn, &in));
        EXPECT_EQ(0, in);
        EXPECT_TRUE(fileIsFree(file)) << "a transaction is left open";
        added += std::string(text).rfind("UPDATE", 0) == 0; // its first statement ran on its own
        EXPECT_EQ(0u, sqlOn(conn, "UPDATE T SET N = N + 1")) << lastError();
        EXPECT_EQ(++added, number(other, "SELECT N AS V FROM T"));
    }
    ASSERT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
    EXPECT_EQ(0u, sqlOn(conn, "UPDATE T SET N = 100")) << lastError();
    for (const char *text : {"COMMIT", "ROLLBACK", "SAVEPOINT y", "BEGIN"})
        EXPECT_EQ(DBE_ERR_SQL, sqlOn(conn, text)) << text;
    uint16_t in = 0;
    EXPECT_EQ(0u, DbeInTransaction(conn, &in));
    EXPECT_EQ(1, in);
    EXPECT_EQ(0u, DbeRollbackTransaction(conn)) << lastError();
    EXPECT_EQ(added, number(other, "SELECT N AS V FROM T"));
    DbeDisconnect(other);
    DbeDisconnect(conn);
}

} // namespace
