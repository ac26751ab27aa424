// The engine's function API on small databases made by the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "DbeTestSupport.h"
#include "dbe.h"

namespace fs = std::filesystem;

namespace {

class FreeTables : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ASSERT_EQ(0u, DbeConnect(dir.c_str(), &conn));
        sql("Create Table \"KVDBLIST\" (\"PATH\" Char (75), \"NAME\" Char (40))");
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    DBEHANDLE conn = 0;

    DBEHANDLE sql(const std::string &text, bool wantCursor = false) { return run(conn, text, wantCursor); }
};

TEST_F(FreeTables, CreateTableMakesOneFileWithTheNameAsWritten)
{
    EXPECT_TRUE(fs::exists(dir / "KVDBLIST.ndt"));
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "kvdblist", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &t));
    uint16_t n = 0;
    DbeGetNumFields(t, &n);
    EXPECT_EQ(2, n);
    uint16_t type = 0;
    uint32_t len = 0;
    DbeGetFieldType(t, "NAME", &type);
    DbeGetFieldLength(t, DBEFIELD(1), &len);
    EXPECT_EQ(DBE_STRING, type);
    EXPECT_EQ(75u, len);
    DbeCloseTable(t);
}

// Each field as the one-field calls describe it, in the form DbeGetFieldDescs gives.
std::string describedOneByOne(DBEHANDLE h)
{
    uint16_t count = 0;
    EXPECT_EQ(0u, DbeGetNumFields(h, &count));
    std::string text;
    for (uint16_t n = 1; n <= count; ++n) {
        char name[DBE_MAX_PATH_LEN + 1];
        uint16_t nameLength = sizeof name, type = 0, decimals = 0;
        uint32_t length = 0, offset = 0;
        uint8_t rights = 0;
        EXPECT_EQ(0u, DbeGetFieldName(h, n, name, &nameLength));
        EXPECT_EQ(0u, DbeGetFieldType(h, DBEFIELD(n), &type));
        EXPECT_EQ(0u, DbeGetFieldLength(h, DBEFIELD(n), &length));
        EXPECT_EQ(0u, DbeGetFieldDecimals(h, DBEFIELD(n), &decimals));
        EXPECT_EQ(0u, DbeGetFieldOffset(h, DBEFIELD(n), &offset));
        EXPECT_EQ(0u, DbeGetColumnPermissions(h, DBEFIELD(n), &rights));
        text += std::string(name, nameLength) + " " + std::to_string(type) + " " + std::to_string(length) + "," +
                std::to_string(decimals) + " @" + std::to_string(offset) + " r" + std::to_string(rights) + "\n";
    }
    return text;
}

std::string describedAtOnce(DBEHANDLE h)
{
    std::vector<DBEFIELDDESC> descs(40);
    std::vector<char> names(2000, '#');
    uint16_t count = uint16_t(descs.size());
    uint32_t namesLen = uint32_t(names.size());
    EXPECT_EQ(0u, DbeGetFieldDescs(h, descs.data(), &count, names.data(), &namesLen)) << lastError();
    std::string text;
    for (uint16_t k = 0; k < count; ++k) {
        const DBEFIELDDESC &d = descs[k];
        EXPECT_LT(d.nameOffset + d.nameLength, namesLen);
        EXPECT_EQ('\0', names[d.nameOffset + d.nameLength]);
        text += std::string(names.data() + d.nameOffset, d.nameLength) + " " + std::to_string(d.type) + " " +
                std::to_string(d.length) + "," + std::to_string(d.decimals) + " @" + std::to_string(d.offset) + " r" +
                std::to_string(d.rights) + "\n";
    }
    return text;
}

TEST_F(FreeTables, AllFieldsDescribedAtOnceAgreeWithTheOneFieldCalls)
{
    sql("Create Table CHARGES (CODE Char(10), AMOUNT Numeric(9, 2), FEE Money, SEEN Date, NOTE Memo, "
        "UNITS Integer, PAID Logical, RATE Double)");
    sql("Insert Into CHARGES Values ('A1', 12.5, 3, '2024-02-29', 'first', 2, True, 1.25)");
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "CHARGES", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &t));
    const std::string table = describedOneByOne(t);
    EXPECT_EQ(table, describedAtOnce(t));
    EXPECT_NE(std::string::npos, table.find("AMOUNT 2 9,2")) << table;
    DbeCloseTable(t);

    // A result's columns: expressions typed by their values, aliases, read-only rights.
    DBEHANDLE cur =
        sql("Select CODE, AMOUNT * 2 As DOUBLED, Trim(CODE) + 'x' As LONGER_NAME_OF_A_COLUMN, SEEN, NOTE From CHARGES",
            true);
    ASSERT_NE(0u, cur);
    const std::string result = describedOneByOne(cur);
    EXPECT_EQ(result, describedAtOnce(cur));
    EXPECT_NE(std::string::npos, result.find("LONGER_NAME_OF_A_COLUMN")) << result;
    DbeCloseTable(cur);
}

TEST_F(FreeTables, DescribingAllFieldsRefusesAShortBuffer)
{
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "KVDBLIST", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &t));
    const uint32_t namesNeeded = sizeof "PATH" + sizeof "NAME";
    std::vector<DBEFIELDDESC> descs(2);
    std::vector<char> names(namesNeeded);
    struct Case {
        const char *what;
        uint16_t count;
        uint32_t namesLen;
        bool nullDescs, nullNames;
    };
    for (const Case &c : {Case{"one description short", 1, namesNeeded, false, false},
                          Case{"names one byte short", 2, namesNeeded - 1, false, false},
                          Case{"no descriptions", 2, namesNeeded, true, false},
                          Case{"no names", 2, namesNeeded, false, true}}) {
        uint16_t count = c.count;
        uint32_t namesLen = c.namesLen;
        EXPECT_EQ(uint32_t{DBE_ERR_INSUFFICIENT_BUFFER},
                  DbeGetFieldDescs(t, c.nullDescs ? nullptr : descs.data(), &count,
                                   c.nullNames ? nullptr : names.data(), &namesLen))
            << c.what;
        EXPECT_EQ(2, count) << c.what;
        EXPECT_EQ(namesNeeded, namesLen) << c.what;
        uint32_t code = 0;
        DbeGetLastError(&code, nullptr, nullptr);
        EXPECT_EQ(uint32_t{DBE_ERR_INSUFFICIENT_BUFFER}, code) << c.what;
    }
    uint16_t count = 2;
    uint32_t namesLen = namesNeeded;
    EXPECT_EQ(0u, DbeGetFieldDescs(t, descs.data(), &count, names.data(), &namesLen)) << lastError();
    EXPECT_EQ(namesNeeded, namesLen);
    EXPECT_EQ(uint32_t{DBE_ERR_INVALID_HANDLE}, DbeGetFieldDescs(t + 1000, descs.data(), &count, names.data(), &namesLen));
    DbeCloseTable(t);
}

TEST_F(FreeTables, InsertWithParametersThenSelectOrdered)
{
    for (auto [nam, path] : {std::pair{"Zeta Clinic", "/p/z/"}, {"Alpha Care", "/p/a/"}}) {
        DBEHANDLE st = 0;
        ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
        ASSERT_EQ(0u, DbePrepareSQL(st, "Insert Into KVDBList (NAME, PATH) Values (:nam, :dpath)"));
        ASSERT_EQ(0u, DbeSetString(st, DBEFIELD(1), nam, static_cast<uint32_t>(strlen(nam))));
        ASSERT_EQ(0u, DbeSetString(st, "dpath", path, static_cast<uint32_t>(strlen(path))));
        DBEHANDLE cur = 1;
        ASSERT_EQ(0u, DbeExecuteSQL(st, &cur));
        EXPECT_EQ(0u, cur);
        uint32_t count = 0;
        EXPECT_EQ(0u, DbeGetRecordCount(st, DBE_IGNOREFILTERS, &count));
        EXPECT_EQ(1u, count);
        DbeCloseSQLStatement(st);
    }
    DBEHANDLE cur = sql("Select NAME, PATH From KVDBList Order By NAME", true);
    ASSERT_NE(0u, cur);
    EXPECT_EQ((std::vector<std::string>{"Alpha Care", "Zeta Clinic"}), column(cur, "NAME"));
    uint16_t live = 1;
    DbeSqlPeekStatement(cur, &live);
    EXPECT_EQ(0, live);
}

TEST_F(FreeTables, UnknownQuotedColumnIsAnErrorNotAString)
{
    DBEHANDLE st = 0;
    DbeCreateSQLStatement(conn, &st);
    DBEHANDLE cur = 0;
    uint32_t rc = DbeExecuteSQLDirect(st, "Select \"NOSUCH\" From KVDBList", &cur);
    EXPECT_EQ(DBE_ERR_SQL, rc);
    EXPECT_NE(std::string::npos, lastError().find("NativeError = "));
    DbeCloseSQLStatement(st);
}

TEST_F(FreeTables, TableDeleteRefusedWhileAnotherHandleHoldsIt)
{
    DBEHANDLE a = 0, b = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "KVDBLIST.NDT", nullptr, DBE_NDT, 1, 1, 1, 0, &a));
    ASSERT_EQ(0u, DbeOpenTable(conn, "KVDBLIST", nullptr, DBE_NDT, 1, 1, 1, 0, &b));
    EXPECT_EQ(DBE_ERR_TABLE_IN_USE, DbeDeleteTable(a));
    EXPECT_TRUE(fs::exists(dir / "KVDBLIST.ndt"));
    DbeCloseTable(b);
    EXPECT_EQ(0u, DbeDeleteTable(a));
    EXPECT_FALSE(fs::exists(dir / "KVDBLIST.ndt"));
}

TEST_F(FreeTables, ExclusiveOpenConflicts)
{
    DBEHANDLE a = 0, b = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "KVDBLIST", nullptr, DBE_NDT, 1, 1, 1, DBE_EXCLUSIVE, &a));
    EXPECT_EQ(DBE_ERR_TABLE_IN_USE, DbeOpenTable(conn, "KVDBLIST", nullptr, DBE_NDT, 1, 1, 1, 0, &b));
    DbeCloseTable(a);
}

TEST_F(FreeTables, NonDatabaseFileGivesAClearError)
{
    writeFile(dir / "JUNK.ndt", "this is not a table");
    DBEHANDLE t = 0;
    EXPECT_EQ(DBE_ERR_CORRUPT_TABLE, DbeOpenTable(conn, "JUNK", nullptr, DBE_NDT, 1, 1, 1, 0, &t));
    EXPECT_NE(std::string::npos, lastError().find("JUNK"));
    DBEHANDLE st = 0;
    DbeCreateSQLStatement(conn, &st);
    DBEHANDLE cur = 0;
    EXPECT_EQ(DBE_ERR_CORRUPT_TABLE, DbeExecuteSQLDirect(st, "Select * From JUNK", &cur));
    DbeCloseSQLStatement(st);
}

// Another program's database is no table of ours, inside a transaction
// (where the file is locked for writing first) as outside one.
TEST_F(FreeTables, AForeignDatabaseFileIsNoTableInsideATransactionEither)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((dir / "OTHER.ndt").c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE data (X); INSERT INTO data VALUES (1)", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    DBEHANDLE t = 0;
    EXPECT_EQ(DBE_ERR_CORRUPT_TABLE, DbeOpenTable(conn, "OTHER", nullptr, DBE_NDT, 1, 1, 1, 0, &t));
    ASSERT_EQ(0u, DbeBeginTransaction(conn)) << lastError();
    EXPECT_EQ(DBE_ERR_CORRUPT_TABLE, DbeOpenTable(conn, "OTHER", nullptr, DBE_NDT, 1, 1, 1, 0, &t)) << lastError();
    EXPECT_EQ(0u, DbeRollbackTransaction(conn)) << lastError();
}

// The limit of free tables in use at once has an error of its own; a table
// closed makes room again.
TEST_F(FreeTables, OneFreeTableMoreThanTheLimitIsRefusedByName)
{
    std::vector<DBEHANDLE> open;
    for (size_t k = 0; k <= DBE_MAX_FREE_TABLES; ++k) {
        const std::string name = "T" + std::to_string(k);
        sql("Create Table " + name + " (N Integer)");
        DBEHANDLE t = 0;
        const uint32_t rc = DbeOpenTable(conn, name.c_str(), nullptr, DBE_NDT, 1, 1, 1, 0, &t);
        if (k < DBE_MAX_FREE_TABLES) {
            ASSERT_EQ(0u, rc) << name << ": " << lastError();
            open.push_back(t);
        } else {
            EXPECT_EQ(DBE_ERR_TOO_MANY_TABLES, rc);
            EXPECT_NE(std::string::npos, lastError().find(std::to_string(DBE_MAX_FREE_TABLES))) << lastError();
            DbeCloseTable(open.back());
            EXPECT_EQ(0u, DbeOpenTable(conn, name.c_str(), nullptr, DBE_NDT, 1, 1, 1, 0, &t)) << lastError();
            DbeCloseTable(t);
        }
    }
}

TEST_F(FreeTables, MissingTableGivesFileNotFound)
{
    DBEHANDLE t = 0;
    EXPECT_EQ(DBE_ERR_FILE_NOT_FOUND, DbeOpenTable(conn, "NOPE", nullptr, DBE_NDT, 1, 1, 1, 0, &t));
}

} // namespace
