// A commit that returned survives a power cut: every file of the folder is
// put back to what had reached the disk when it returned, then opened again.
#include <functional>

#include "DbeTestSupport.h"
#include "PowerLossVfs.h"

namespace {

struct Commit {
    const char *name;
    bool freeTablesOnly;
    std::function<void(DBEHANDLE conn)> run;
    const char *check; // a query of one value
    int32_t expected;
    std::function<int32_t(DBEHANDLE conn)> probe = nullptr; // in place of a query
    bool dictionaryOnly = false;
};

int32_t valueOf(DBEHANDLE conn, const std::string &query)
{
    DBEHANDLE cur = run(conn, query, true);
    int32_t n = -1;
    EXPECT_EQ(0u, DbeGetLong(cur, "V", &n)) << query << ": " << lastError();
    DbeCloseTable(cur);
    return n;
}

DBEHANDLE openT(DBEHANDLE conn)
{
    DBEHANDLE t = 0;
    EXPECT_EQ(0u, DbeOpenTable(conn, "T", nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &t)) << lastError();
    return t;
}

// 1 when the table opens, 0 when it is not there.
int32_t opens(DBEHANDLE conn, const char *name)
{
    DBEHANDLE t = 0;
    if (DbeOpenTable(conn, name, nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &t) != 0)
        return 0;
    DbeCloseTable(t);
    return 1;
}

const Commit commits[] = {
    {"record write", false,
     [](DBEHANDLE conn) {
         DBEHANDLE t = openT(conn);
         EXPECT_EQ(0u, DbeGotoRecord(t, 1));
         EXPECT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
         EXPECT_EQ(0u, DbeSetLong(t, "N", 11));
         EXPECT_EQ(0u, DbeWriteRecord(t)) << lastError();
         DbeCloseTable(t);
     },
     "SELECT N AS V FROM T WHERE ID = 1", 11},
    {"append", false,
     [](DBEHANDLE conn) {
         DBEHANDLE t = openT(conn);
         EXPECT_EQ(0u, DbeAppendRecord(t));
         EXPECT_EQ(0u, DbeSetLong(t, "ID", 4));
         EXPECT_EQ(0u, DbeWriteRecord(t)) << lastError();
         DbeCloseTable(t);
     },
     "SELECT COUNT(*) AS V FROM T", 4},
    {"statement", false, [](DBEHANDLE conn) { run(conn, "UPDATE T SET N = 11 WHERE ID = 1"); }, "SELECT N AS V FROM T WHERE ID = 1", 11},
    {"transaction with the table open", false,
     [](DBEHANDLE conn) {
         DBEHANDLE t = openT(conn);
         EXPECT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
         run(conn, "UPDATE T SET N = 11 WHERE ID = 1");
         EXPECT_EQ(0u, DbeCommitTransaction(conn)) << lastError();
         DbeCloseTable(t);
     },
     "SELECT N AS V FROM T WHERE ID = 1", 11},
    // A new table, and with it (free tables) a new file in the folder.
    {"new table", false,
     [](DBEHANDLE conn) {
         run(conn, "CREATE TABLE NEWT (A Integer)");
         run(conn, "INSERT INTO NEWT (A) VALUES (7)");
     },
     "SELECT A AS V FROM NEWT", 7},
    // The table's file joins the transaction after it began.
    {"transaction that opens the table", true,
     [](DBEHANDLE conn) {
         EXPECT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
         run(conn, "UPDATE T SET N = 11 WHERE ID = 1");
         EXPECT_EQ(0u, DbeCommitTransaction(conn)) << lastError();
     },
     "SELECT N AS V FROM T WHERE ID = 1", 11},
    {"memo write", false,
     [](DBEHANDLE conn) {
         const std::string memo(20000, 'm');
         DBEHANDLE t = openT(conn);
         EXPECT_EQ(0u, DbeGotoRecord(t, 2));
         EXPECT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
         EXPECT_EQ(0u, DbeSetField(t, "NOTE", memo.data(), static_cast<uint32_t>(memo.size())));
         EXPECT_EQ(0u, DbeWriteRecord(t)) << lastError();
         DbeCloseTable(t);
     },
     "SELECT LENGTH(NOTE) AS V FROM T WHERE ID = 2", 20000},
    {"record delete", false,
     [](DBEHANDLE conn) {
         DBEHANDLE t = openT(conn);
         EXPECT_EQ(0u, DbeGotoRecord(t, 1));
         EXPECT_EQ(0u, DbeLockRecord(t, 0)) << lastError();
         EXPECT_EQ(0u, DbeDeleteRecord(t)) << lastError();
         DbeCloseTable(t);
     },
     "SELECT COUNT(*) AS V FROM T", 2},
    {"new index", false, [](DBEHANDLE conn) { run(conn, "CREATE INDEX BYN ON T (N)"); }, nullptr, 1,
     [](DBEHANDLE conn) {
         DBEHANDLE t = openT(conn);
         uint16_t count = 0;
         EXPECT_EQ(0u, DbeGetNumIndexes(t, &count));
         DbeCloseTable(t);
         return int32_t{count};
     }},
    // Made and not yet written: its file is there, whole, under its name.
    {"new empty table", false, [](DBEHANDLE conn) { run(conn, "CREATE TABLE NEWT (A Integer)"); }, "SELECT COUNT(*) AS V FROM NEWT", 0},
    {"dropped table", false, [](DBEHANDLE conn) { run(conn, "DROP TABLE T"); }, nullptr, 0,
     [](DBEHANDLE conn) { return opens(conn, "T"); }},
    {"deleted table", false,
     [](DBEHANDLE conn) {
         DBEHANDLE t = 0;
         ASSERT_EQ(0u, DbeOpenTable(conn, "T", nullptr, 0, DBE_ANSI, DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, DBE_EXCLUSIVE, &t));
         EXPECT_EQ(0u, DbeDeleteTable(t)) << lastError();
     },
     nullptr, 0, [](DBEHANDLE conn) { return opens(conn, "T"); }},
    {"renamed table", false,
     [](DBEHANDLE conn) { EXPECT_EQ(0u, DbeDDRenameObject(conn, "T", "T2", DBE_DD_TABLE_OBJECT, 0)) << lastError(); }, nullptr, 10,
     [](DBEHANDLE conn) { return 10 * opens(conn, "T2") + opens(conn, "T"); }, true},
};

class PowerLoss : public DbeFolder, public ::testing::WithParamInterface<bool> {
protected:
    DBEHANDLE connect()
    {
        DBEHANDLE conn = 0;
        EXPECT_EQ(0u, DbeConnect(path.c_str(), &conn)) << lastError();
        return conn;
    }
    // Table T (ID, N) with the given records (N = 10 * ID) in a dictionary or
    // as a free table of the folder, written and let go.
    void makePractice(int records)
    {
        path = GetParam() ? (dir / "practice.ndd").string() : dir.string();
        DBEHANDLE conn = 0;
        if (GetParam())
            ASSERT_EQ(0u, DbeDDCreate(path.c_str(), 0, "", &conn)) << lastError();
        else
            conn = connect();
        run(conn, "CREATE TABLE T (ID Integer, N Integer, NOTE Memo)");
        for (int id = 1; id <= records; ++id)
            run(conn, "INSERT INTO T (ID, N) VALUES (" + std::to_string(id) + ", " + std::to_string(10 * id) + ")");
        DbeDisconnect(conn);
    }
    std::string path;
};

TEST_P(PowerLoss, ACommitThatReturnedIsThereAfterAPowerCut)
{
    const bool dictionary = GetParam();
    for (const auto &c : commits) {
        if ((dictionary && c.freeTablesOnly) || (!dictionary && c.dictionaryOnly))
            continue;
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PowerLossVfs vfs;
        makePractice(3);
        vfs.arm(dir);
        DBEHANDLE conn = connect();
        c.run(conn);
        DbeDisconnect(conn);
        vfs.losePower();

        conn = connect();
        EXPECT_EQ(c.expected, c.probe ? c.probe(conn) : valueOf(conn, c.check));
        DbeDisconnect(conn);
    }
}

// The cut does take back what had not reached the disk: a change written
// with no sync at all is gone.
TEST_P(PowerLoss, WhatWasNeverSyncedIsGoneAfterThePowerCut)
{
    const bool dictionary = GetParam();
    PowerLossVfs vfs;
    makePractice(1);
    vfs.arm(dir);
    const std::string file = dictionary ? path : (dir / "T.ndt").string();
    ASSERT_TRUE(std::filesystem::exists(file));
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    const std::string table = dictionary ? "T" : "data";
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, ("PRAGMA synchronous = OFF; UPDATE \"" + table + "\" SET N = 11").c_str(), nullptr,
                                      nullptr, nullptr))
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    DBEHANDLE conn = connect();
    EXPECT_EQ(11, valueOf(conn, "SELECT N AS V FROM T WHERE ID = 1"));
    DbeDisconnect(conn);
    vfs.losePower();
    conn = connect();
    EXPECT_EQ(10, valueOf(conn, "SELECT N AS V FROM T WHERE ID = 1"));
    DbeDisconnect(conn);
}

INSTANTIATE_TEST_SUITE_P(Storage, PowerLoss, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "dictionary" : "free_table"); });

} // namespace
