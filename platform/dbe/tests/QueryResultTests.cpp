// Query results and prepared statements: a result read in its own order is
// served from memory, an order or filter moves it into SQL, closing leaves
// nothing behind, and a statement run again reuses what SQLite prepared while
// the tables it names stay the same. Looks inside the engine to count.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DbeTestSupport.h"
#include "Engine.h"
#include "dbe.h"

namespace fs = std::filesystem;

namespace {

int64_t scalarOf(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr)) << sqlite3_errmsg(db);
    int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

class Results : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ASSERT_EQ(0u, DbeDDCreate((dir / "PellWorth.ndd").c_str(), 0, "", &conn)) << lastError();
        run(conn, "Create Table PATIENT (CODE Char(10), LASTNAME Char(20), BALANCE Money);"
                  "Create Index NAME on PATIENT (LASTNAME);"
                  "Insert Into PATIENT Values ('P001', 'SMITH', 10.5);"
                  "Insert Into PATIENT Values ('P002', 'ADAMS', 0);"
                  "Insert Into PATIENT Values ('P003', 'JONES', 7);"
                  "Insert Into PATIENT Values ('P004', 'BAKER', 1);"
                  "Insert Into PATIENT Values ('P005', 'CLARK', 2)");
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    // Tables the connection holds in its result database.
    int64_t resultTables() { return scalarOf(dbe::connection(conn).results, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"); }
    size_t handles() { return dbe::connection(conn).tables.size(); }
    bool spilled(DBEHANDLE cur) { return dbe::table(cur).spilled; }
    // Moves a result's rows into SQL the way an order or filter does.
    void spill(DBEHANDLE cur)
    {
        ASSERT_EQ(0u, DbeSetAOF(cur, ".T.", 0)) << lastError();
        ASSERT_EQ(0u, DbeGotoTop(cur)) << lastError();
        ASSERT_EQ(0u, DbeClearAOF(cur));
        ASSERT_TRUE(spilled(cur));
    }

    DBEHANDLE conn = 0;
};

// Where a handle stands after a move, as the API reports it.
std::string where(DBEHANDLE h)
{
    uint16_t bof = 0, eof = 0;
    uint32_t recno = 0, count = 0, key = 0;
    DbeAtBOF(h, &bof);
    DbeAtEOF(h, &eof);
    DbeGetRecordNum(h, DBE_IGNOREFILTERS, &recno);
    DbeGetRecordCount(h, DBE_IGNOREFILTERS, &count);
    DbeGetKeyNum(h, DBE_RESPECTFILTERS, &key);
    uint16_t visible = 0;
    uint32_t rc = DbeIsRecordVisible(h, &visible);
    return "bof=" + std::to_string(bof) + " eof=" + std::to_string(eof) + " recno=" + std::to_string(recno) +
           " count=" + std::to_string(count) + " key=" + std::to_string(key) + " visible=" +
           (rc ? "none" : std::to_string(visible)) + " code=" + (eof || bof ? "" : field(h, "CODE"));
}

struct Move {
    const char *name;
    uint32_t (*apply)(DBEHANDLE);
};

const Move Moves[] = {
    {"top", [](DBEHANDLE h) { return DbeGotoTop(h); }},
    {"skip 1", [](DBEHANDLE h) { return DbeSkip(h, 1); }},
    {"skip 2", [](DBEHANDLE h) { return DbeSkip(h, 2); }},
    {"skip -1", [](DBEHANDLE h) { return DbeSkip(h, -1); }},
    {"skip 10 past the end", [](DBEHANDLE h) { return DbeSkip(h, 10); }},
    {"skip -1 from the end", [](DBEHANDLE h) { return DbeSkip(h, -1); }},
    {"bottom", [](DBEHANDLE h) { return DbeGotoBottom(h); }},
    {"skip 1 past the end", [](DBEHANDLE h) { return DbeSkip(h, 1); }},
    {"skip -100 before the start", [](DBEHANDLE h) { return DbeSkip(h, -100); }},
    {"skip 1 from the start", [](DBEHANDLE h) { return DbeSkip(h, 1); }},
    {"bof", [](DBEHANDLE h) { return DbeGotoBOF(h); }},
    {"skip 2 from bof", [](DBEHANDLE h) { return DbeSkip(h, 2); }},
    {"record 4", [](DBEHANDLE h) { return DbeGotoRecord(h, 4); }},
    {"skip 0", [](DBEHANDLE h) { return DbeSkip(h, 0); }},
    {"record 9", [](DBEHANDLE h) { return DbeGotoRecord(h, 9); }},
    {"relative 0.5", [](DBEHANDLE h) { return DbeSetRelKeyPos(h, 0.5); }},
    {"relative 1", [](DBEHANDLE h) { return DbeSetRelKeyPos(h, 1.0); }},
    {"bookmark 2", [](DBEHANDLE h) { return DbeGotoBookmark(h, 2); }},
};

// A result in memory moves exactly as the same result in SQL and as the table itself.
TEST_F(Results, InMemoryResultMovesLikeTheResultInSqlAndTheTable)
{
    DBEHANDLE memory = run(conn, "Select * From PATIENT", true);
    DBEHANDLE inSql = run(conn, "Select * From PATIENT", true);
    spill(inSql);
    DBEHANDLE table = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "PATIENT", nullptr, 0, DBE_ANSI, 1, 1, 0, &table));
    for (const Move &m : Moves) {
        uint32_t a = m.apply(memory), b = m.apply(inSql), c = m.apply(table);
        EXPECT_EQ(b, a) << m.name;
        EXPECT_EQ(c, a) << m.name;
        EXPECT_EQ(where(inSql), where(memory)) << m.name;
        EXPECT_EQ(where(table), where(memory)) << m.name;
    }
    EXPECT_FALSE(spilled(memory));
    EXPECT_EQ(1, resultTables());
    DbeCloseTable(table);
}

// A result's rows are kept packed: each value comes back as SQLite gave it,
// whatever kind of value stood in the same column of the row shown before.
TEST(PackedRows, EveryKindOfValueComesBackAsItWasRead)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                            "SELECT * FROM (VALUES"
                                            " ('a text longer than a short string keeps', 7, 2.5, x'00ff10', NULL),"
                                            " (NULL, NULL, NULL, NULL, 'x'),"
                                            " ('', -9007199254740993, -0.125, x'', 'two' || char(0) || 'parts'),"
                                            " (42, 'seven', 3, 1.5, x'41'))",
                                            -1, &st, nullptr));
    dbe::PackedRows rows;
    std::vector<std::vector<dbe::Value>> expected;
    {
        const dbe::DbMutexHold hold(db);
        while (sqlite3_step(st) == SQLITE_ROW) {
            rows.append(st, sqlite3_column_count(st));
            std::vector<dbe::Value> &row = expected.emplace_back(5);
            for (int k = 0; k < 5; ++k)
                dbe::readValue(sqlite3_column_value(st, k), row[size_t(k)]);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(expected[2][4].s.size(), 9u) << "a text with a NUL inside";
    // Each row after each other, so every column changes kind on the way.
    std::vector<dbe::Value> shown;
    for (size_t r : {0, 1, 2, 3, 0, 2, 1, 3, 3}) {
        rows.unpack(r, shown);
        ASSERT_EQ(shown.size(), 5u);
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(shown[k].kind, expected[r][k].kind) << "row " << r << " column " << k;
            EXPECT_EQ(shown[k].i, expected[r][k].i) << "row " << r << " column " << k;
            EXPECT_EQ(shown[k].d, expected[r][k].d) << "row " << r << " column " << k;
            EXPECT_EQ(shown[k].s, expected[r][k].s) << "row " << r << " column " << k;
        }
    }
    // A record read straight from a packed row holds the bytes of its values'
    // own conversion, for texts cut or padded, numbers, a memo and a column
    // the row does not have.
    const std::pair<uint16_t, uint32_t> types[] = {{DBE_STRING, 12}, {DBE_INTEGER, 0}, {DBE_DOUBLE, 0},
                                                   {DBE_STRING, 3},  {DBE_MEMO, 0},    {DBE_INTEGER, 0}};
    std::vector<dbe::ColumnDef> cols;
    uint32_t length = 0;
    for (const auto &[type, declared] : types) {
        dbe::ColumnDef &c = cols.emplace_back();
        c.type = type;
        c.length = declared;
        c.rawLength = dbe::rawLengthOf(type, declared);
        c.offset = length;
        length += c.rawLength;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<uint8_t> direct(length, 0xAA), expected(length, 0x55);
        rows.toRaw(r, cols, direct.data());
        rows.unpack(r, shown);
        for (size_t k = 0; k < cols.size(); ++k)
            dbe::valueToRaw(cols[k], k < shown.size() ? shown[k] : dbe::Value(), expected.data() + cols[k].offset);
        EXPECT_EQ(direct, expected) << "row " << r;
    }
    rows.clear();
    EXPECT_TRUE(rows.empty());
}

TEST_F(Results, EmptyResultMovesLikeTheEmptyResultInSql)
{
    DBEHANDLE memory = run(conn, "Select * From PATIENT Where CODE = 'none'", true);
    DBEHANDLE inSql = run(conn, "Select * From PATIENT Where CODE = 'none'", true);
    spill(inSql);
    for (const Move &m : Moves) {
        EXPECT_EQ(m.apply(inSql), m.apply(memory)) << m.name;
        EXPECT_EQ(where(inSql), where(memory)) << m.name;
    }
}

TEST_F(Results, AnIndexOrFilterOnAResultWorksOnItsRows)
{
    DBEHANDLE cur = run(conn, "Select CODE, LASTNAME From PATIENT Where BALANCE > 0", true);
    EXPECT_EQ((std::vector<std::string>{"P001", "P003", "P004", "P005"}), column(cur, "CODE"));
    EXPECT_FALSE(spilled(cur));
    DBEHANDLE byName = 0;
    ASSERT_EQ(0u, DbeGetIndexHandle(cur, "NAME", &byName)) << lastError();
    EXPECT_EQ((std::vector<std::string>{"BAKER", "CLARK", "JONES", "SMITH"}), column(byName, "LASTNAME"));
    ASSERT_EQ(0u, DbeSetFilter(cur, "LASTNAME = 'J' .OR. LASTNAME = 'S'"));
    EXPECT_EQ((std::vector<std::string>{"P001", "P003"}), column(cur, "CODE"));
    uint32_t n = 0;
    DbeGetRecordCount(cur, DBE_RESPECTFILTERS, &n);
    EXPECT_EQ(2u, n);
    EXPECT_TRUE(spilled(cur));
}

// Reopening while another result stands on a row used to leave one result table
// behind per reopen; every reopen then cost more than the one before.
TEST_F(Results, ReopeningWhileAnotherResultIsPositionedLeavesNothingBehind)
{
    DBEHANDLE held = run(conn, "Select CODE From PATIENT", true);
    spill(held);
    ASSERT_EQ(0u, DbeSkip(held, 1));
    const size_t before = handles();
    for (int k = 0; k < 200; ++k) {
        DBEHANDLE st = 0, cur = 0;
        ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
        ASSERT_EQ(0u, DbeExecuteSQLDirect(st, "Select CODE, LASTNAME From PATIENT", &cur)) << lastError();
        if (k % 2) // half of them in SQL, positioned too
            spill(cur);
        ASSERT_EQ(0u, DbeSkip(cur, 1));
        ASSERT_EQ(0u, DbeCloseTable(cur));
        ASSERT_EQ(0u, DbeCloseSQLStatement(st));
    }
    EXPECT_EQ(before, handles());
    EXPECT_EQ(1, resultTables());
    // The held result goes on from where it stood.
    ASSERT_EQ(0u, DbeSkip(held, 1));
    EXPECT_EQ("P003", field(held, "CODE"));
    DbeCloseTable(held);
    EXPECT_EQ(0, resultTables());
}

TEST_F(Results, AStatementRunAgainReusesWhatSqlitePrepared)
{
    DBEHANDLE st = 0;
    ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    const char *text = "Select LASTNAME From PATIENT Where CODE = :code";
    const std::pair<const char *, const char *> runs[] = {{"P001", "SMITH"}, {"P003", "JONES"}, {"P009", nullptr}, {"P005", "CLARK"}};
    sqlite3_stmt *first = nullptr;
    for (auto [code, name] : runs) {
        ASSERT_EQ(0u, DbePrepareSQL(st, text));
        ASSERT_EQ(0u, DbeSetString(st, "code", code, 4));
        DBEHANDLE cur = 0;
        ASSERT_EQ(0u, DbeExecuteSQL(st, &cur)) << lastError();
        const auto &prepared = dbe::statement(st).prepared;
        ASSERT_EQ(1u, prepared.size());
        if (!first)
            first = prepared[0].stmt;
        EXPECT_EQ(first, prepared[0].stmt) << code;
        uint32_t n = 9;
        DbeGetRecordCount(st, DBE_IGNOREFILTERS, &n);
        EXPECT_EQ(name ? 1u : 0u, n) << code;
        if (name) {
            EXPECT_EQ(name, field(cur, "LASTNAME"));
        }
        DbeCloseTable(cur);
    }
    EXPECT_EQ(0, resultTables());
    // A parameter left unset is empty again on the next run, not the last value.
    ASSERT_EQ(0u, DbePrepareSQL(st, text));
    DBEHANDLE cur = 0;
    ASSERT_EQ(0u, DbeExecuteSQL(st, &cur));
    uint32_t n = 9;
    DbeGetRecordCount(st, DBE_IGNOREFILTERS, &n);
    EXPECT_EQ(0u, n);
    DbeCloseSQLStatement(st);
}

TEST_F(Results, AStatementRunAgainSeesATableMadeAnew)
{
    DBEHANDLE st = 0;
    ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    DBEHANDLE cur = 0;
    ASSERT_EQ(0u, DbeExecuteSQLDirect(st, "Select * From PATIENT", &cur));
    DbeCloseTable(cur);
    run(conn, "Drop Table PATIENT;"
              "Create Table PATIENT (CODE Char(10), PHONE Char(12));"
              "Insert Into PATIENT Values ('N1', '555-0100')");
    ASSERT_EQ(0u, DbeExecuteSQLDirect(st, "Select * From PATIENT", &cur)) << lastError();
    uint16_t fields = 0;
    DbeGetNumFields(cur, &fields);
    EXPECT_EQ(2, fields);
    EXPECT_EQ("555-0100", field(cur, "PHONE"));
    DbeCloseTable(cur);
    DbeCloseSQLStatement(st);
}

class FreeResults : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ASSERT_EQ(0u, DbeConnect(dir.c_str(), &conn));
        run(conn, "Create Table VERIFY (INVOICE Integer, FILEID Char(20))");
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    dbe::Connection &connection() { return dbe::connection(conn); }
    // The synchronous level of the one attached file.
    int64_t safetyLevel()
    {
        EXPECT_EQ(1u, connection().attached.size());
        return scalarOf(connection().db, "PRAGMA \"" + connection().attached.begin()->second.schema + "\".synchronous");
    }
    std::vector<std::string> invoices()
    {
        DBEHANDLE cur = run(conn, "Select INVOICE From VERIFY Order By INVOICE", true);
        auto out = column(cur, "INVOICE");
        DbeCloseTable(cur);
        return out;
    }

    DBEHANDLE conn = 0;
};

// A write outside a transaction must not reopen the file each time: the file
// stays attached. Its commits go to disk in a journal that workstations
// sharing the folder over a network can use.
TEST_F(FreeResults, WritesOutsideATransactionKeepTheFileAttachedAndReachTheDisk)
{
    for (int k = 1; k <= 3; ++k)
        run(conn, "Insert Into VERIFY Values (" + std::to_string(k) + ", 'F')");
    ASSERT_EQ(1u, connection().attached.size());
    EXPECT_EQ(0, connection().attached.begin()->second.refs);
    EXPECT_EQ(3, safetyLevel()); // EXTRA: the folder is synced after the journal goes
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(connection().db,
                                            ("PRAGMA \"" + connection().attached.begin()->second.schema + "\".journal_mode").c_str(),
                                            -1, &st, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
    EXPECT_STREQ("delete", reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), invoices());
}

TEST_F(FreeResults, AFreeTableOpensInsideATransaction)
{
    ASSERT_EQ(0u, DbeBeginTransaction(conn));
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "VERIFY.NDT", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &t)) << lastError();
    ASSERT_EQ(0u, DbeAppendRecord(t));
    ASSERT_EQ(0u, DbeSetLong(t, "INVOICE", 7));
    ASSERT_EQ(0u, DbeWriteRecord(t)) << lastError();
    run(conn, "Insert Into VERIFY Values (8, 'F')");
    ASSERT_EQ(0u, DbeRollbackTransaction(conn));
    EXPECT_TRUE(invoices().empty());

    ASSERT_EQ(0u, DbeBeginTransaction(conn));
    ASSERT_EQ(0u, DbeAppendRecord(t));
    ASSERT_EQ(0u, DbeSetLong(t, "INVOICE", 9));
    ASSERT_EQ(0u, DbeWriteRecord(t));
    ASSERT_EQ(0u, DbeCommitTransaction(conn)) << lastError();
    EXPECT_EQ((std::vector<std::string>{"9"}), invoices());
    // The level SQLite would not take inside the transaction is set once it ended.
    EXPECT_EQ(3, safetyLevel());
    DbeCloseTable(t);
}

// A table file removed behind the engine's back (the program deletes old list
// files itself) must not hand its unwritten log to a new table of that name.
TEST_F(FreeResults, ANewTableWhereARemovedOneLayStartsEmpty)
{
    DBEHANDLE st = 0, cur = 0;
    ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    for (int k = 1; k <= 3; ++k)
        run(conn, "Insert Into VERIFY Values (" + std::to_string(k) + ", 'OLD')");
    ASSERT_EQ(0u, DbeExecuteSQLDirect(st, "Select * From VERIFY", &cur));
    DbeCloseTable(cur);
    ASSERT_TRUE(fs::remove(dir / "VERIFY.ndt"));
    run(conn, "Create Table VERIFY (INVOICE Integer, FILEID Char(20), PATIENT Char(10));"
              "Insert Into VERIFY Values (42, 'NEW', 'P1')");
    ASSERT_EQ(0u, DbeExecuteSQLDirect(st, "Select * From VERIFY", &cur)) << lastError();
    uint32_t n = 0;
    DbeGetRecordCount(cur, DBE_IGNOREFILTERS, &n);
    EXPECT_EQ(1u, n);
    EXPECT_EQ("NEW", field(cur, "FILEID"));
    EXPECT_EQ("P1", field(cur, "PATIENT"));
    DbeCloseTable(cur);
    DbeCloseSQLStatement(st);
    // Whole and sound as a file too.
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((dir / "VERIFY.ndt").c_str(), &db));
    EXPECT_EQ(1, scalarOf(db, "SELECT count(*) FROM data"));
    sqlite3_stmt *check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(check));
    EXPECT_STREQ("ok", reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    sqlite3_close(db);
}

class ReplacedFile : public FreeResults {
protected:
    // A one-row table of the same name, made in another folder.
    fs::path madeElsewhere()
    {
        const fs::path elsewhere = dir / "elsewhere";
        fs::create_directories(elsewhere);
        DBEHANDLE maker = 0;
        EXPECT_EQ(0u, DbeConnect(elsewhere.c_str(), &maker));
        run(maker, "Create Table VERIFY (INVOICE Integer, FILEID Char(20)); Insert Into VERIFY Values (99, 'NEW')");
        DbeDisconnect(maker);
        return elsewhere / "VERIFY.ndt";
    }
    int64_t sumOfInvoices()
    {
        sqlite3 *db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open((dir / "VERIFY.ndt").c_str(), &db));
        int64_t sum = scalarOf(db, "SELECT sum(INVOICE) FROM data");
        sqlite3_close(db);
        return sum;
    }
};

// The program removes old table files itself. The rows the engine had not yet
// moved from the log into such a file must not turn up in a later file of its name.
TEST_F(ReplacedFile, ARemovedTableLeavesNoLogForTheNextFileOfItsName)
{
    for (int k = 1; k <= 3; ++k)
        run(conn, "Insert Into VERIFY Values (" + std::to_string(k) + ", 'OLD')");
    ASSERT_TRUE(fs::remove(dir / "VERIFY.ndt"));
    DbeDisconnect(conn);
    conn = 0;
    EXPECT_FALSE(fs::exists(dir / "VERIFY.ndt-wal"));
    EXPECT_FALSE(fs::exists(dir / "VERIFY.ndt-shm"));
    fs::copy_file(madeElsewhere(), dir / "VERIFY.ndt");
    EXPECT_EQ(99, sumOfInvoices());
}

// A connection that only read a file still holds it; when the file was replaced
// behind its back meanwhile, closing it must leave the new file's log alone.
TEST_F(ReplacedFile, ClosingAReplacedFileLeavesTheNewOneWhole)
{
    EXPECT_TRUE(invoices().empty());
    ASSERT_EQ(1u, connection().attached.size());
    const fs::path made = madeElsewhere();
    ASSERT_TRUE(fs::remove(dir / "VERIFY.ndt"));
    fs::copy_file(made, dir / "VERIFY.ndt");
    DBEHANDLE writer = 0;
    ASSERT_EQ(0u, DbeConnect(dir.c_str(), &writer));
    run(writer, "Insert Into VERIFY Values (1, 'NEWER')");
    DbeDisconnect(conn);
    conn = 0;
    EXPECT_EQ(100, sumOfInvoices());
    DbeDisconnect(writer);
}

TEST_F(FreeResults, DeletingTheTableLetsGoOfTheStatementsThatReadIt)
{
    DBEHANDLE st = 0, cur = 0;
    ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    ASSERT_EQ(0u, DbeExecuteSQLDirect(st, "Select * From VERIFY", &cur));
    DbeCloseTable(cur);
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "VERIFY", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &t));
    ASSERT_EQ(0u, DbeDeleteTable(t)) << lastError();
    EXPECT_FALSE(fs::exists(dir / "VERIFY.ndt"));
    EXPECT_TRUE(connection().attached.empty());
    EXPECT_EQ(DBE_ERR_SQL, DbeExecuteSQLDirect(st, "Select * From VERIFY", &cur));
    DbeCloseSQLStatement(st);
}

} // namespace
