// The engine's function API on small databases made by the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(FreeTables, MissingTableGivesFileNotFound)
{
    DBEHANDLE t = 0;
    EXPECT_EQ(DBE_ERR_FILE_NOT_FOUND, DbeOpenTable(conn, "NOPE", nullptr, DBE_NDT, 1, 1, 1, 0, &t));
}

} // namespace
