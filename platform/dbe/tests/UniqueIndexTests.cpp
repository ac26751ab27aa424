// A unique index refuses a second record with its key, through SQL and through
// the record API, in a data dictionary and in a free table alike.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DbeTestSupport.h"
#include "dbe.h"

namespace {

struct UniqueCase {
    const char *name;
    const char *first, *second;
    bool refused;
};

const UniqueCase Cases[] = {
    {"same_key", "A1", "A1", true},
    {"same_key_but_trailing_blanks", "A1", "A1   ", true},
    {"other_key", "A1", "A2", false},
    {"empty_keys", "", "", false}, // no key at all: nothing to repeat
};

class UniqueIndex : public DbeFolder, public ::testing::WithParamInterface<UniqueCase> {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ASSERT_EQ(0u, DbeDDCreate((dir / "PellWorth.ndd").c_str(), 0, "", &dictionary)) << lastError();
        ASSERT_EQ(0u, DbeConnect(dir.c_str(), &folder));
        for (const char *name : {"BYSQL", "BYAPI"}) {
            const std::string table = name;
            run(dictionary, "Create Table " + table + " (CODE Char(10), NAME Char(10));"
                            "Create Unique Index CODE on " + table + " (CODE)");
            run(folder, "Create Table " + table + " (CODE Char(10), NAME Char(10));"
                        "Create Unique Index CODE on \"" + table + ".NDT\" (CODE)");
        }
    }
    void TearDown() override
    {
        DbeDisconnect(dictionary);
        DbeDisconnect(folder);
        DbeFolder::TearDown();
    }
    static uint32_t insert(DBEHANDLE conn, const char *table, const std::string &code, const std::string &name)
    {
        DBEHANDLE st = 0, cur = 0;
        EXPECT_EQ(0u, DbeCreateSQLStatement(conn, &st));
        EXPECT_EQ(0u, DbePrepareSQL(st, ("Insert Into " + std::string(table) + " (CODE, NAME) Values (:code, :name)").c_str()));
        DbeSetString(st, "code", code.data(), static_cast<uint32_t>(code.size()));
        DbeSetString(st, "name", name.data(), static_cast<uint32_t>(name.size()));
        uint32_t rc = DbeExecuteSQL(st, &cur);
        DbeCloseSQLStatement(st);
        return rc;
    }
    static std::vector<std::string> names(DBEHANDLE conn, const char *table)
    {
        DBEHANDLE cur = run(conn, "Select NAME From " + std::string(table) + " Order By NAME", true);
        auto out = column(cur, "NAME");
        DbeCloseTable(cur);
        return out;
    }

    DBEHANDLE dictionary = 0, folder = 0;
};

TEST_P(UniqueIndex, RefusesARepeatedKeyThroughSql)
{
    const UniqueCase &c = GetParam();
    for (DBEHANDLE conn : {dictionary, folder}) {
        ASSERT_EQ(0u, insert(conn, "BYSQL", c.first, "first")) << lastError();
        const uint32_t rc = insert(conn, "BYSQL", c.second, "second");
        if (c.refused) {
            EXPECT_EQ(DBE_ERR_KEY_VIOLATION, rc);
            EXPECT_NE(std::string::npos, lastError().find("Key violation"));
            EXPECT_EQ((std::vector<std::string>{"first"}), names(conn, "BYSQL"));
        } else {
            EXPECT_EQ(0u, rc) << lastError();
            EXPECT_EQ((std::vector<std::string>{"first", "second"}), names(conn, "BYSQL"));
        }
    }
}

TEST_P(UniqueIndex, RefusesARepeatedKeyThroughTheRecordApi)
{
    const UniqueCase &c = GetParam();
    for (DBEHANDLE conn : {dictionary, folder}) {
        ASSERT_EQ(0u, insert(conn, "BYAPI", c.first, "first")) << lastError();
        DBEHANDLE t = 0;
        ASSERT_EQ(0u, DbeOpenTable(conn, "BYAPI", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &t)) << lastError();
        ASSERT_EQ(0u, DbeAppendRecord(t)) << lastError();
        if (*c.second) {
            ASSERT_EQ(0u, DbeSetField(t, "CODE", c.second, static_cast<uint32_t>(std::strlen(c.second))));
        }
        ASSERT_EQ(0u, DbeSetField(t, "NAME", "second", 6));
        const uint32_t rc = DbeWriteRecord(t);
        if (c.refused) {
            EXPECT_EQ(DBE_ERR_KEY_VIOLATION, rc);
            // The refused record can still be dropped, and nothing of it stays.
            EXPECT_EQ(0u, DbeCancelUpdate(t));
            EXPECT_EQ((std::vector<std::string>{"first"}), names(conn, "BYAPI"));
        } else {
            EXPECT_EQ(0u, rc) << lastError();
            EXPECT_EQ((std::vector<std::string>{"first", "second"}), names(conn, "BYAPI"));
        }
        DbeCloseTable(t);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, UniqueIndex, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<UniqueCase> &info) { return std::string(info.param.name); });

class UniqueIndexDdl : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ASSERT_EQ(0u, DbeDDCreate((dir / "PellWorth.ndd").c_str(), 0, "", &conn)) << lastError();
        run(conn, "Create Table CODES (CODE Char(10), NAME Char(10));"
                  "Insert Into CODES Values ('A1', 'one');"
                  "Insert Into CODES Values ('A2', 'two');"
                  "Insert Into CODES Values ('A1', 'again')");
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    uint16_t indexes()
    {
        DBEHANDLE t = 0;
        EXPECT_EQ(0u, DbeOpenTable(conn, "CODES", nullptr, 0, DBE_ANSI, 1, 1, 0, &t));
        uint16_t n = 99;
        DbeGetNumIndexes(t, &n);
        DbeCloseTable(t);
        return n;
    }

    DBEHANDLE conn = 0;
};

TEST_F(UniqueIndexDdl, AUniqueIndexOverRepeatedKeysIsNotMade)
{
    DBEHANDLE st = 0, cur = 0;
    ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    EXPECT_EQ(DBE_ERR_KEY_VIOLATION, DbeExecuteSQLDirect(st, "Create Unique Index CODE on CODES (CODE)", &cur));
    EXPECT_EQ(0, indexes());
    EXPECT_EQ(0u, DbeExecuteSQLDirect(st, "Create Index CODE on CODES (CODE)", &cur)) << lastError();
    EXPECT_EQ(1, indexes());
    DbeCloseSQLStatement(st);
}

TEST_F(UniqueIndexDdl, AnIndexMadeUniqueThroughTheApiRefusesAChangeIntoATakenKey)
{
    run(conn, "Delete From CODES Where NAME = 'again'");
    DBEHANDLE t = 0, ix = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "CODES", nullptr, 0, DBE_ANSI, 1, 1, 0, &t));
    ASSERT_EQ(0u, DbeCreateIndex(t, "CODE", "CODE", "", DBE_UNIQUE, &ix)) << lastError();
    uint16_t unique = 0;
    DbeIsIndexUnique(ix, &unique);
    EXPECT_EQ(1, unique);
    ASSERT_EQ(0u, DbeGotoTop(ix));
    ASSERT_EQ(0u, DbeSetField(ix, "CODE", "A2", 2));
    EXPECT_EQ(DBE_ERR_KEY_VIOLATION, DbeWriteRecord(t));
    DbeCancelUpdate(t);
    DBEHANDLE st = 0, cur = 0;
    ASSERT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    EXPECT_EQ(DBE_ERR_KEY_VIOLATION, DbeExecuteSQLDirect(st, "Update CODES Set CODE = 'A1' Where NAME = 'two'", &cur));
    DbeCloseSQLStatement(st);
    EXPECT_EQ((std::vector<std::string>{"A1", "A2"}), column(ix, "CODE"));
    DbeCloseTable(t);
}

} // namespace
