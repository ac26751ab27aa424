// Filter and SQL texts found by fuzzing: each gives rows or a clear error of
// the engine, never undefined behaviour or a crash (this runs under the sanitizers).
#include <functional>

#include <sqlite3.h>

#include "DbeTestSupport.h"

namespace {

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k)
        out += s;
    return out;
}

class TextFaults : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ASSERT_EQ(0u, DbeConnect(dir.c_str(), &conn)) << lastError();
        run(conn, "CREATE TABLE T (N Integer, R Double)");
        run(conn, "INSERT INTO T (N, R) VALUES (1, 1.5)");
        run(conn, "INSERT INTO T (N, R) VALUES (-7, -2.5)");
        ASSERT_EQ(0u, DbeOpenTable(conn, "T", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &table)) << lastError();
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    // Rows the filter lets through, or -(engine error).
    int64_t filtered(const std::string &expr)
    {
        uint32_t rc = DbeSetAOF(table, expr.c_str(), DBE_RESOLVE_DYNAMIC);
        if (rc != 0)
            return -static_cast<int64_t>(rc);
        uint32_t count = 0;
        EXPECT_EQ(0u, DbeGetRecordCount(table, DBE_RESPECTFILTERS, &count));
        DbeClearAOF(table);
        return count;
    }
    // The error of a text, 0 when it runs.
    uint32_t sqlError(const std::string &text, std::string *message = nullptr)
    {
        DBEHANDLE st = 0, cur = 0;
        DbeCreateSQLStatement(conn, &st);
        uint32_t rc = DbeExecuteSQLDirect(st, text.c_str(), &cur);
        if (message)
            *message = lastError();
        if (cur)
            DbeCloseTable(cur);
        DbeCloseSQLStatement(st);
        return rc;
    }
    DBEHANDLE conn = 0, table = 0;
};

struct FilterCase {
    const char *name;
    std::string expr;
    int64_t rows; // negative: the engine error
};

const int64_t Invalid = -static_cast<int64_t>(DBE_ERR_INVALID_EXPRESSION);

TEST_F(TextFaults, FilterTexts)
{
    const FilterCase cases[] = {
        {"literal beyond 64 bits, above", "N > 99999999999999999999", 0},
        {"literal beyond 64 bits, below", "N < 99999999999999999999", 2},
        {"negative literal beyond 64 bits", "N > -99999999999999999999", 2},
        {"largest 64-bit literal", "N < 9223372036854775807", 2},
        {"real column against a huge literal", "R < 123456789012345678901234567890", 2},
        {"deep brackets", repeat("(", 3000) + "N = 1" + repeat(")", 3000), Invalid},
        {"deep NOT", repeat("NOT ", 3000) + ".T.", Invalid},
        {"deep minus", repeat("-", 3000) + "1 = N", Invalid},
        {"deep function calls", repeat("UPPER(", 3000) + "\"a\"" + repeat(")", 3000) + " = \"A\"", Invalid},
        {"brackets within the limit", repeat("(", 60) + "N = 1" + repeat(")", 60), 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rows, filtered(c.expr)) << c.name << "\n" << lastError();
}

TEST_F(TextFaults, SqlTexts)
{
    struct Case {
        const char *name;
        std::string text;
    };
    const Case bad[] = {
        {"deep brackets", "SELECT * FROM T WHERE " + repeat("(", 3000) + "N = 1" + repeat(")", 3000)},
        {"fractional size", "CREATE TABLE X (A Char(.2))"},
        {"size beyond 64 bits", "CREATE TABLE X (A Char(99999999999999999999))"},
        {"size with letters", "CREATE TABLE X (A Char(2x))"},
        {"fractional numeric size", "CREATE TABLE X (A Numeric(10, .5))"},
    };
    for (const auto &c : bad) {
        std::string message;
        EXPECT_EQ(DBE_ERR_SQL, sqlError(c.text, &message)) << c.name;
        EXPECT_EQ(std::string::npos, message.find("Internal engine error")) << c.name << ": " << message;
    }
    DBEHANDLE cur = run(conn, "SELECT * FROM T WHERE N > 99999999999999999999", true);
    uint32_t count = 99;
    ASSERT_EQ(0u, DbeGetRecordCount(cur, DBE_IGNOREFILTERS, &count));
    EXPECT_EQ(0u, count);
    DbeCloseTable(cur);
}

TEST_F(TextFaults, AFieldNameThatLooksLikeAPlaceholderIsOnlyAName)
{
    run(conn, "CREATE TABLE D ([AMT$1] Integer, [B$2] Char(5))");
    run(conn, "INSERT INTO D ([AMT$1], [B$2]) VALUES (NULL, 'x')");
    run(conn, "INSERT INTO D ([AMT$1], [B$2]) VALUES (4, 'y')");
    DBEHANDLE d = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "D", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &d)) << lastError();
    for (const auto &[expr, rows] : {std::pair<const char *, uint32_t>{"ISNULL([AMT$1])", 1}, {"EMPTY([AMT$1])", 1},
                                     {"[AMT$1] = 4 .AND. [B$2] = \"y\"", 1}}) {
        ASSERT_EQ(0u, DbeSetAOF(d, expr, DBE_RESOLVE_DYNAMIC)) << expr << ": " << lastError();
        uint32_t count = 0;
        EXPECT_EQ(0u, DbeGetRecordCount(d, DBE_RESPECTFILTERS, &count)) << expr;
        EXPECT_EQ(rows, count) << expr;
        DbeClearAOF(d);
    }
    DbeCloseTable(d);
}

// A table whose column catalogue was damaged on disk does not open, instead
// of reading its fields with a nonsense length.
TEST_F(TextFaults, DamagedFieldDescriptionsRefuseTheOpen)
{
    const std::string file = (dir / "W.ndt").string();
    struct Damage {
        const char *name, *sql;
    } damages[] = {
        {"negative length", "UPDATE dbe_columns SET length = -120 WHERE name = 'S'"},
        {"huge length", "UPDATE dbe_columns SET length = 2000000000 WHERE name = 'S'"},
        {"type beyond 16 bits", "UPDATE dbe_columns SET type = 65540 WHERE name = 'S'"},
        {"sized type without a size", "UPDATE dbe_columns SET length = 0 WHERE name = 'S'"},
        {"negative decimals", "UPDATE dbe_columns SET decimals = -1 WHERE name = 'S'"},
    };
    for (const auto &d : damages) {
        run(conn, "CREATE TABLE W (S Char(10), N Integer)");
        run(conn, "INSERT INTO W (S, N) VALUES ('abc', 1)");
        DbeDisconnect(conn); // lets go of the file
        sqlite3 *db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, d.sql, nullptr, nullptr, nullptr)) << d.name;
        sqlite3_close(db);
        ASSERT_EQ(0u, DbeConnect(dir.c_str(), &conn));
        DBEHANDLE w = 0;
        EXPECT_EQ(DBE_ERR_CORRUPT_TABLE, DbeOpenTable(conn, "W", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &w)) << d.name;
        std::filesystem::remove(file);
    }
    EXPECT_EQ(DBE_ERR_SQL, sqlError("CREATE TABLE X (A Char(65531))"));
}

// A column whose stored type the engine does not know is read by nobody's
// guess: every setter refuses it, naming the column.
TEST_F(TextFaults, AColumnOfAnUnknownStoredTypeRefusesEverySetter)
{
    const std::string file = (dir / "W.ndt").string();
    run(conn, "CREATE TABLE W (S Char(10), N Integer)");
    run(conn, "INSERT INTO W (S, N) VALUES ('abc', 1)");
    DbeDisconnect(conn);
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE dbe_columns SET type = 99 WHERE name = 'S'", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    ASSERT_EQ(0u, DbeConnect(dir.c_str(), &conn));
    DBEHANDLE w = 0;
    ASSERT_EQ(0u, DbeOpenTable(conn, "W", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &w)) << lastError();
    ASSERT_EQ(0u, DbeGotoTop(w));
    const uint8_t raw[10] = {'x'};
    const std::pair<const char *, std::function<uint32_t()>> setters[] = {
        {"text", [&] { return DbeSetField(w, "S", "x", 1); }},
        {"long", [&] { return DbeSetLong(w, "S", 5); }},
        {"double", [&] { return DbeSetDouble(w, "S", 5.5); }},
        {"raw", [&] { return DbeSetFieldRaw(w, "S", raw, sizeof raw); }},
    };
    for (const auto &[name, set] : setters) {
        EXPECT_EQ(DBE_ERR_CORRUPT_TABLE, set()) << name;
        EXPECT_NE(std::string::npos, lastError().find("Field S")) << name << ": " << lastError();
    }
    EXPECT_EQ(0u, DbeSetLong(w, "N", 2)) << lastError(); // the other columns are written as ever
    EXPECT_EQ(0u, DbeWriteRecord(w)) << lastError();
    DbeCloseTable(w);
}

} // namespace
