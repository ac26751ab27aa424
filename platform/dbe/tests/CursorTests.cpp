// Tables of a data dictionary through the cursor API: order, seek, scopes,
// filters, counts, editing, locks and transactions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sqlite3.h>

#include "DbeTestSupport.h"
#include "dbe.h"

namespace {

class Dictionary : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ddPath = (dir / "PellWorth.ndd").string();
        ASSERT_EQ(0u, DbeDDCreate(ddPath.c_str(), 0, "test practice", &conn)) << lastError();
        run(conn, "Create Table PATIENT (CODE Char(10), LASTNAME Char(20), FIRSTNAME Char(15), BIRTHDATE Date,"
                  " BALANCE Money, ACTIVE Logical, VISITS Integer, NOTES Memo);"
                  "Create Index NAME on PATIENT (LASTNAME, FIRSTNAME);"
                  "Create Index CODE on PATIENT (CODE);"
                  "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME, BALANCE, ACTIVE) Values ('P001', 'SMITH', 'JOHN', 10.5, TRUE);"
                  "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME, BALANCE, ACTIVE) Values ('P002', 'SMITHERS', 'ANNA', 0, FALSE);"
                  "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME, BALANCE, ACTIVE) Values ('P003', 'JONES', 'MARY', 7, TRUE);"
                  "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME, BALANCE, ACTIVE) Values ('P004', 'SMITH', 'ALICE', 1, TRUE);"
                  "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME, BALANCE) Values ('P005', 'BROWN', 'ED', 2)");
        ASSERT_EQ(0u, DbeDDSetTableProperty(conn, "PATIENT", DBE_DD_TABLE_DEFAULT_INDEX, "CODE", 4));
        table = open();
        ASSERT_EQ(0u, DbeGetIndexHandle(table, "NAME", &byName)) << lastError();
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    DBEHANDLE open(uint32_t options = 0)
    {
        DBEHANDLE t = 0;
        EXPECT_EQ(0u, DbeOpenTable(conn, "PATIENT", nullptr, 0, DBE_ANSI, 1, 1, options, &t)) << lastError();
        return t;
    }
    uint16_t seekText(const std::string &key, uint16_t type)
    {
        uint16_t found = 9;
        EXPECT_EQ(0u, DbeSeek(byName, reinterpret_cast<const uint8_t *>(key.data()), static_cast<uint16_t>(key.size()),
                              DBE_STRINGKEY, type, &found))
            << lastError();
        return found;
    }
    // The key begun with DbeInitRawKey on the name index.
    std::vector<uint8_t> builtKey()
    {
        uint8_t key[256];
        uint16_t len = sizeof key;
        EXPECT_EQ(0u, DbeBuildRawKey(byName, key, &len)) << lastError();
        return {key, key + len};
    }
    // The code of the row a hard seek finds, "" when none.
    std::string hardSeek(const std::vector<uint8_t> &key)
    {
        uint16_t found = 0;
        EXPECT_EQ(0u, DbeSeek(byName, key.data(), static_cast<uint16_t>(key.size()), DBE_RAWKEY, DBE_HARDSEEK, &found))
            << lastError();
        return found ? field(byName, "CODE") : std::string();
    }
    uint32_t count(DBEHANDLE h, uint16_t option)
    {
        uint32_t n = 0;
        EXPECT_EQ(0u, DbeGetRecordCount(h, option, &n)) << lastError();
        return n;
    }

    std::string ddPath;
    DBEHANDLE conn = 0, table = 0, byName = 0;
};

using Codes = std::vector<std::string>;

TEST_F(Dictionary, IndexOrderForwardAndBackward)
{
    EXPECT_EQ((Codes{"P005", "P003", "P004", "P001", "P002"}), column(byName, "CODE"));
    EXPECT_EQ((Codes{"P001", "P002", "P003", "P004", "P005"}), column(table, "CODE"));
    Codes back;
    ASSERT_EQ(0u, DbeGotoBottom(byName));
    uint16_t bof = 0;
    while (DbeAtBOF(byName, &bof) == 0 && !bof) {
        back.push_back(field(byName, "CODE"));
        DbeSkip(byName, -1);
    }
    EXPECT_EQ((Codes{"P002", "P001", "P004", "P003", "P005"}), back);
    // From before the first row one step forward lands on the first.
    DbeSkip(byName, 1);
    EXPECT_EQ("P005", field(byName, "CODE"));
}

TEST_F(Dictionary, DefaultIndexComesFromTheDictionary)
{
    DBEHANDLE def = 0;
    ASSERT_EQ(0u, DbeGetIndexHandle(table, "DBE_DEFAULT", &def)) << lastError();
    char name[32];
    uint16_t len = sizeof name;
    DbeGetIndexName(def, name, &len);
    EXPECT_EQ("CODE", std::string(name, len));
    len = sizeof name;
    EXPECT_EQ(0u, DbeDDGetTableProperty(conn, "patient", DBE_DD_TABLE_DEFAULT_INDEX, name, &len));
    uint16_t segs = 0;
    DbeGetNumSegments(byName, &segs);
    EXPECT_EQ(2, segs);
}

struct SeekCase {
    const char *key;
    uint16_t type;
    uint16_t found;
    const char *code; // "" = at EOF
};

class SeekTable : public Dictionary, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTable, LandsWhereTheKeyWouldBe)
{
    const SeekCase &c = GetParam();
    EXPECT_EQ(c.found, seekText(c.key, c.type));
    uint16_t eof = 0;
    DbeAtEOF(table, &eof);
    EXPECT_EQ(std::string(c.code), eof ? std::string() : field(table, "CODE"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekTable,
                         ::testing::Values(SeekCase{"SMITH", DBE_SOFTSEEK, 1, "P004"},
                                           SeekCase{"SMI", DBE_SOFTSEEK, 1, "P004"},
                                           SeekCase{"K", DBE_SOFTSEEK, 0, "P004"},
                                           SeekCase{"SN", DBE_SOFTSEEK, 0, ""},
                                           SeekCase{"K", DBE_HARDSEEK, 0, ""},
                                           SeekCase{"SMITH               JOHN", DBE_HARDSEEK, 1, "P001"},
                                           SeekCase{"SMITH               B", DBE_SOFTSEEK, 0, "P001"}));

TEST_F(Dictionary, SeekOnRawKeyBuiltFromFields)
{
    ASSERT_EQ(0u, DbeInitRawKey(byName));
    ASSERT_EQ(0u, DbeSetField(byName, "LASTNAME", "SMITH", 5));
    ASSERT_EQ(0u, DbeSetField(byName, "FIRSTNAME", "JOHN", 4));
    std::vector<uint8_t> key = builtKey();
    EXPECT_EQ("P001", hardSeek(key));
    // Stepped past the key, a scope starts after it.
    auto len = static_cast<uint16_t>(key.size());
    ASSERT_EQ(0u, DbeStepIndexKey(byName, key.data(), &len, 1));
    ASSERT_EQ(0u, DbeSetScope(byName, DBE_TOP, key.data(), len, DBE_RAWKEY));
    EXPECT_EQ((Codes{"P002"}), column(byName, "CODE"));
    // A field outside the index cannot go into its key.
    DbeInitRawKey(byName);
    EXPECT_EQ(DBE_ERR_INVALID_FIELDNAME, DbeSetField(byName, "CODE", "P1", 2));
}

// The raw slot of a string: its text padded with blanks to the field's length.
std::vector<uint8_t> rawText(const std::string &text, size_t length)
{
    std::vector<uint8_t> raw(length, ' ');
    std::memcpy(raw.data(), text.data(), text.size());
    return raw;
}

TEST_F(Dictionary, RawFieldValuesFillTheKeyAndLeaveTheRecordAlone)
{
    ASSERT_EQ(0u, DbeGotoRecord(table, 3));
    ASSERT_EQ(0u, DbeInitRawKey(byName));
    auto last = rawText("SMITH", 20), first = rawText("JOHN", 15);
    ASSERT_EQ(0u, DbeSetFieldRaw(byName, "LASTNAME", last.data(), 20)) << lastError();
    ASSERT_EQ(0u, DbeSetFieldRaw(byName, "FIRSTNAME", first.data(), 15)) << lastError();
    EXPECT_EQ(DBE_ERR_INVALID_FIELDNAME, DbeSetFieldRaw(byName, "CODE", rawText("P9", 10).data(), 10));
    EXPECT_EQ(DBE_ERR_INVALID_VALUE, DbeSetFieldRaw(byName, "LASTNAME", last.data(), 5));
    // The record under the table stays as stored, with nothing pending.
    EXPECT_EQ("JONES", field(table, "LASTNAME"));
    EXPECT_EQ("MARY", field(table, "FIRSTNAME"));
    EXPECT_EQ(DBE_ERR_NO_PENDING_UPDATE, DbeCancelUpdate(table));
    EXPECT_EQ("P001", hardSeek(builtKey()));
}

TEST_F(Dictionary, ScopesOnPartialKeys)
{
    std::string key = "SMITH";
    auto k = reinterpret_cast<const uint8_t *>(key.data());
    ASSERT_EQ(0u, DbeSetScope(byName, DBE_TOP, k, 5, DBE_STRINGKEY));
    ASSERT_EQ(0u, DbeSetScope(byName, DBE_BOTTOM, k, 5, DBE_STRINGKEY));
    EXPECT_EQ((Codes{"P004", "P001", "P002"}), column(byName, "CODE"));
    EXPECT_EQ(3u, count(byName, DBE_RESPECTSCOPES));
    EXPECT_EQ(5u, count(byName, DBE_IGNOREFILTERS));
    // The whole first segment and part of the second.
    std::string full = "SMITH               J";
    ASSERT_EQ(0u, DbeSetScope(byName, DBE_TOP, reinterpret_cast<const uint8_t *>(full.data()), 21, DBE_STRINGKEY));
    ASSERT_EQ(0u, DbeSetScope(byName, DBE_BOTTOM, reinterpret_cast<const uint8_t *>(full.data()), 21, DBE_STRINGKEY));
    EXPECT_EQ((Codes{"P001"}), column(byName, "CODE"));
    EXPECT_EQ(0u, DbeClearScope(byName, DBE_TOP));
    EXPECT_EQ(DBE_ERR_NO_SCOPE, DbeClearScope(byName, DBE_TOP));
    EXPECT_EQ(0u, DbeClearAllScopes(table));
    EXPECT_EQ(5u, count(byName, DBE_RESPECTSCOPES));
}

struct FilterCase {
    const char *expr;
    uint16_t exact;
    Codes codes;
};

class FilterTable : public Dictionary, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTable, SelectsTheRows)
{
    const FilterCase &c = GetParam();
    ASSERT_EQ(0u, DbeSetExact22(table, c.exact));
    ASSERT_EQ(0u, DbeSetAOF(table, c.expr, DBE_RESOLVE_DYNAMIC)) << lastError();
    EXPECT_EQ(c.codes, column(table, "CODE"));
    EXPECT_EQ(c.codes.size(), count(table, DBE_RESPECTFILTERS));
    EXPECT_EQ(5u, count(table, DBE_IGNOREFILTERS));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    ::testing::Values(FilterCase{"(LASTNAME=\"SMITH\")", 0, {"P001", "P002", "P004"}},
                      FilterCase{"(LASTNAME=\"SMITH\")", 1, {"P001", "P004"}},
                      FilterCase{"LASTNAME == \"SMITH\"", 0, {"P001", "P004"}},
                      FilterCase{"(UPPER(FIRSTNAME)=UPPER(\"anna\"))", 1, {"P002"}},
                      FilterCase{"ACTIVE = .T. .AND. BALANCE > 5", 1, {"P001", "P003"}},
                      FilterCase{"(ACTIVE=.FALSE.)", 1, {"P002", "P005"}},
                      FilterCase{"EMPTY(ACTIVE) OR NOT ACTIVE", 1, {"P002", "P005"}},
                      FilterCase{"(empty(BIRTHDATE)) AND CODE <> \"P001\"", 1, {"P002", "P003", "P004", "P005"}},
                      FilterCase{"(LASTNAME=\"SMITH\" + Chr(34) + \"x\")", 1, {}},
                      FilterCase{"(LASTNAME=\"x') OR 1=1 --\")", 0, {}},
                      FilterCase{"CONTAINS(LASTNAME, 'smith*')", 1, {"P001", "P002", "P004"}},
                      FilterCase{"\"ON\" $ LASTNAME", 1, {"P003"}}));

TEST_F(Dictionary, ExactSettingStaysWithTheFilterSetUnderIt)
{
    DbeSetExact22(table, 0);
    ASSERT_EQ(0u, DbeSetFilter(table, "LASTNAME = \"SMITH\""));
    DbeSetExact22(table, 1);
    EXPECT_EQ(3u, count(table, DBE_RESPECTFILTERS));
    char buf[64];
    uint16_t len = sizeof buf;
    ASSERT_EQ(0u, DbeGetFilter(table, buf, &len));
    EXPECT_EQ("LASTNAME = \"SMITH\"", std::string(buf, len));
    EXPECT_EQ(0u, DbeClearFilter(table));
    EXPECT_EQ(DBE_ERR_NO_FILTER, DbeClearFilter(table));
    EXPECT_EQ(DBE_ERR_NO_FILTER, DbeClearAOF(table));
}

TEST_F(Dictionary, MalformedExpressionsAreErrors)
{
    for (const char *bad : {"LASTNAME = ", "(LASTNAME = \"X\"", "NOSUCH = 1", "LASTNAME = 5", "LASTNAME", "\"open",
                            "UPPER(LASTNAME, 1) = \"A\"", "LASTNAME = \"A\" garbage"}) {
        EXPECT_EQ(DBE_ERR_INVALID_EXPRESSION, DbeSetAOF(table, bad, DBE_RESOLVE_DYNAMIC)) << bad;
    }
    EXPECT_EQ(5u, count(table, DBE_RESPECTFILTERS));
}

TEST_F(Dictionary, EvalLogicalExprOnTheCurrentRecord)
{
    DbeGotoTop(table);
    uint16_t r = 0;
    ASSERT_EQ(0u, DbeEvalLogicalExpr(table, "CODE = \"P001\" .AND. VISITS = 0", &r)) << lastError();
    EXPECT_EQ(1, r);
    ASSERT_EQ(0u, DbeEvalLogicalExpr(table, "LASTNAME = \"JONES\"", &r));
    EXPECT_EQ(0, r);
}

TEST_F(Dictionary, IsRecordVisibleFollowsTheFilter)
{
    DbeSetAOF(table, "ACTIVE", DBE_RESOLVE_DYNAMIC);
    ASSERT_EQ(0u, DbeGotoRecord(table, 2));
    uint16_t visible = 1;
    ASSERT_EQ(0u, DbeIsRecordVisible(table, &visible));
    EXPECT_EQ(0, visible);
    EXPECT_EQ(DBE_ERR_INVALID_RECORD_NUMBER, DbeGotoRecord(table, 99));
}

TEST_F(Dictionary, EmptyValuesAreNullAndHaveTheirRawForm)
{
    ASSERT_EQ(0u, DbeGotoRecord(table, 5));
    uint16_t empty = 0;
    DbeIsEmpty(table, "ACTIVE", &empty);
    EXPECT_EQ(1, empty);
    uint32_t reclen = 0, off = 0;
    DbeGetRecordLength(table, &reclen);
    std::vector<uint8_t> rec(reclen);
    ASSERT_EQ(0u, DbeGetRecord(table, rec.data(), &reclen));
    auto at = [&](const char *f) {
        DbeGetFieldOffset(table, f, &off);
        return rec.data() + off;
    };
    EXPECT_EQ(' ', *at("ACTIVE"));
    uint32_t visits;
    std::memcpy(&visits, at("VISITS"), 4);
    EXPECT_EQ(0x80000000u, visits);
    int32_t date;
    std::memcpy(&date, at("BIRTHDATE"), 4);
    EXPECT_EQ(0, date);
    EXPECT_EQ(0, std::memcmp(at("LASTNAME"), "BROWN     ", 10));
    DBEHANDLE cur = run(conn, "Select CODE From PATIENT Where ACTIVE Is Null", true);
    EXPECT_EQ((Codes{"P005"}), column(cur, "CODE"));
}

TEST_F(Dictionary, EditWriteAndTypedValues)
{
    ASSERT_EQ(0u, DbeGotoRecord(table, 3));
    ASSERT_EQ(0u, DbeSetJulian(table, "BIRTHDATE", 2451545)); // 1 January 2000
    ASSERT_EQ(0u, DbeSetField(table, "NOTES", "first line\r\nsecond", 18));
    ASSERT_EQ(0u, DbeSetDouble(table, "BALANCE", 12.345));
    ASSERT_EQ(0u, DbeWriteRecord(table));
    DBEHANDLE other = open();
    DbeGotoRecord(other, 3);
    int32_t j = 0;
    DbeGetJulian(other, "BIRTHDATE", &j);
    EXPECT_EQ(2451545, j);
    EXPECT_EQ("20000101", field(other, "BIRTHDATE"));
    EXPECT_EQ("first line\r\nsecond", field(other, "NOTES"));
    EXPECT_EQ("12.3450", field(other, "BALANCE"));
    EXPECT_EQ(DBE_ERR_DATA_TOO_LONG, DbeSetField(other, "CODE", "ABCDEFGHIJK", 11));
    EXPECT_EQ(DBE_ERR_INVALID_VALUE, DbeSetField(other, "VISITS", "abc", 3));
    DbeCancelUpdate(other);
    DbeCloseTable(other);
}

TEST_F(Dictionary, AppendReservesANumberThatIsNeverGivenAgain)
{
    ASSERT_EQ(0u, DbeAppendRecord(table));
    uint32_t recno = 0;
    DbeGetRecordNum(table, DBE_IGNOREFILTERS, &recno);
    EXPECT_EQ(6u, recno);
    DbeSetField(table, "CODE", "P006", 4);
    ASSERT_EQ(0u, DbeWriteRecord(table));
    ASSERT_EQ(0u, DbeDeleteRecord(table));
    uint16_t deleted = 0;
    DbeIsRecordDeleted(table, &deleted);
    EXPECT_EQ(1, deleted);
    run(conn, "Insert Into PATIENT (CODE) Values ('P007')");
    DBEHANDLE cur = run(conn, "Select CODE From PATIENT Where CODE = 'P007'", true);
    (void)cur;
    DbeSetAOF(table, "CODE = \"P007\"", 2);
    DbeGotoTop(table);
    DbeGetRecordNum(table, DBE_IGNOREFILTERS, &recno);
    EXPECT_EQ(7u, recno);
    // A cancelled append leaves nothing.
    DbeClearAOF(table);
    DbeAppendRecord(table);
    EXPECT_EQ(0u, DbeCancelUpdate(table));
    EXPECT_EQ(6u, count(table, DBE_IGNOREFILTERS));
    EXPECT_EQ(DBE_ERR_NO_PENDING_UPDATE, DbeCancelUpdate(table));
}

TEST_F(Dictionary, RecordLocksBetweenTwoHandles)
{
    DBEHANDLE other = open();
    DbeGotoRecord(table, 1);
    DbeGotoRecord(other, 1);
    ASSERT_EQ(0u, DbeLockRecord(table, 0));
    EXPECT_EQ(DBE_ERR_LOCK_FAILED, DbeLockRecord(other, 1));
    DbeSetField(other, "FIRSTNAME", "JACK", 4);
    EXPECT_EQ(DBE_ERR_LOCK_FAILED, DbeWriteRecord(other));
    ASSERT_EQ(0u, DbeUnlockRecord(table, 1));
    EXPECT_EQ(0u, DbeWriteRecord(other));
    EXPECT_EQ(DBE_ERR_RECORD_NOT_LOCKED, DbeUnlockRecord(table, 1));
    // Closing a handle lets go of its locks.
    ASSERT_EQ(0u, DbeLockRecord(other, 2));
    DbeCloseTable(other);
    EXPECT_EQ(0u, DbeLockRecord(table, 2));
}

TEST_F(Dictionary, RecordCrcShowsAChangeByAnotherHandle)
{
    DBEHANDLE other = open();
    DbeGotoRecord(table, 4);
    DbeGotoRecord(other, 4);
    uint32_t before = 0, same = 0, after = 0;
    DbeGetRecordCRC(table, &before, 0);
    DbeGetRecordCRC(table, &same, 0);
    EXPECT_EQ(before, same);
    DbeSetField(other, "VISITS", "3", 1);
    DbeWriteRecord(other);
    DbeGetRecordCRC(table, &after, 0);
    EXPECT_NE(before, after);
    DbeCloseTable(other);
}

// A second connection to the same dictionary writes while this one has a scan open.
class AnotherWriter : public Dictionary {
protected:
    void SetUp() override
    {
        Dictionary::SetUp();
        ASSERT_EQ(0u, DbeConnect(ddPath.c_str(), &theirConn)) << lastError();
        ASSERT_EQ(0u, DbeOpenTable(theirConn, "PATIENT", nullptr, 0, DBE_ANSI, 1, 1, 0, &theirs)) << lastError();
    }
    void TearDown() override
    {
        DbeDisconnect(theirConn);
        Dictionary::TearDown();
    }
    void theyWrite(uint32_t recno, const std::string &lastName)
    {
        ASSERT_EQ(0u, DbeGotoRecord(theirs, recno));
        ASSERT_EQ(0u, DbeSetField(theirs, "LASTNAME", lastName.data(), static_cast<uint32_t>(lastName.size())));
        ASSERT_EQ(0u, DbeWriteRecord(theirs)) << lastError();
    }
    DBEHANDLE theirConn = 0, theirs = 0;
};

TEST_F(AnotherWriter, RefreshReadsTheStoredRowWhileAScanIsOpen)
{
    // The scan runs on the refreshed handle itself, then on another handle of the connection.
    ASSERT_EQ(0u, DbeGotoTop(table));
    ASSERT_EQ(0u, DbeSkip(table, 1));
    theyWrite(2, "CHANGED");
    ASSERT_EQ(0u, DbeRefreshRecord(table)) << lastError();
    EXPECT_EQ("CHANGED", field(table, "LASTNAME"));

    DBEHANDLE walker = open();
    ASSERT_EQ(0u, DbeGotoTop(walker));
    theyWrite(2, "AGAIN");
    ASSERT_EQ(0u, DbeRefreshRecord(table)) << lastError();
    EXPECT_EQ("AGAIN", field(table, "LASTNAME"));
    uint32_t crc = 0, theirCrc = 0;
    ASSERT_EQ(0u, DbeGotoTop(walker));
    theyWrite(2, "ONCE MORE");
    ASSERT_EQ(0u, DbeGetRecordCRC(table, &crc, 0));
    ASSERT_EQ(0u, DbeGetRecordCRC(theirs, &theirCrc, 0));
    EXPECT_EQ(theirCrc, crc);

    // Another program writes the file directly; the engine never hears of it.
    ASSERT_EQ(0u, DbeGotoTop(walker));
    sqlite3 *outside = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(ddPath.c_str(), &outside));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(outside, "UPDATE PATIENT SET LASTNAME = 'OUTSIDE' WHERE rowid = 2", nullptr,
                                      nullptr, nullptr));
    sqlite3_close(outside);
    ASSERT_EQ(0u, DbeRefreshRecord(table)) << lastError();
    EXPECT_EQ("OUTSIDE", field(table, "LASTNAME"));
}

TEST_F(AnotherWriter, LaterReadsAndWritesSeeTheirChange)
{
    ASSERT_EQ(0u, DbeGotoTop(table));
    theyWrite(2, "CHANGED");
    DBEHANDLE cur = run(conn, "Select LASTNAME From PATIENT Where CODE = 'P002'", true);
    EXPECT_EQ((Codes{"CHANGED"}), column(cur, "LASTNAME"));
    DBEHANDLE other = open();
    ASSERT_EQ(0u, DbeGotoRecord(other, 2));
    EXPECT_EQ("CHANGED", field(other, "LASTNAME"));
    ASSERT_EQ(0u, DbeGotoTop(table));
    theyWrite(2, "AGAIN");
    ASSERT_EQ(0u, DbeSetField(other, "FIRSTNAME", "ZOE", 3));
    ASSERT_EQ(0u, DbeWriteRecord(other)) << lastError();
    ASSERT_EQ(0u, DbeRefreshRecord(theirs));
    EXPECT_EQ("ZOE", field(theirs, "FIRSTNAME"));
}

TEST_F(Dictionary, TransactionsAndSavepoints)
{
    ASSERT_EQ(0u, DbeBeginTransaction(conn));
    EXPECT_EQ(DBE_ERR_TRANS_OUT_OF_SEQUENCE, DbeBeginTransaction(conn));
    run(conn, "Insert Into PATIENT (CODE) Values ('T1')");
    ASSERT_EQ(0u, DbeCreateSavepoint(conn, "before second", 0));
    run(conn, "Insert Into PATIENT (CODE) Values ('T2')");
    ASSERT_EQ(0u, DbeRollbackTransaction80(conn, "before second", 0)) << lastError();
    uint16_t active = 0;
    DbeInTransaction(conn, &active);
    EXPECT_EQ(1, active);
    ASSERT_EQ(0u, DbeCommitTransaction(conn));
    EXPECT_EQ(6u, count(table, DBE_IGNOREFILTERS));
    ASSERT_EQ(0u, DbeBeginTransaction(conn));
    run(conn, "Delete From PATIENT");
    EXPECT_EQ(0u, count(table, DBE_IGNOREFILTERS));
    ASSERT_EQ(0u, DbeRollbackTransaction80(conn, "", 0));
    EXPECT_EQ(6u, count(table, DBE_IGNOREFILTERS));
    EXPECT_EQ(DBE_ERR_TRANS_OUT_OF_SEQUENCE, DbeCommitTransaction(conn));
}

TEST_F(Dictionary, QueryResultKeepsTheSourceIndexes)
{
    DBEHANDLE cur = run(conn, "Select CODE, LASTNAME, FIRSTNAME From PATIENT", true);
    DBEHANDLE ix = 0;
    ASSERT_EQ(0u, DbeGetIndexHandle(cur, "NAME", &ix)) << lastError();
    std::string key = "SMITHE";
    uint16_t found = 0;
    ASSERT_EQ(0u, DbeSeek(ix, reinterpret_cast<const uint8_t *>(key.data()), 6, DBE_STRINGKEY, DBE_SOFTSEEK, &found));
    EXPECT_EQ("P002", field(cur, "CODE"));
    uint32_t n = 0;
    DbeGetRecordCount(cur, DBE_IGNOREFILTERS, &n);
    EXPECT_EQ(5u, n);
    uint16_t type = 0;
    DbeGetFieldType(cur, "LASTNAME", &type);
    EXPECT_EQ(DBE_STRING, type);
    EXPECT_EQ(DBE_ERR_TABLE_READONLY, DbeSetField(cur, "CODE", "X", 1));
}

TEST_F(Dictionary, TableOutsideTheDictionaryIsRefusedForTheFreeTableRetry)
{
    DBEHANDLE t = 0;
    EXPECT_EQ(DBE_ERR_INVALID_OBJECT_NAME, DbeOpenTable(conn, "KVVERIFY", nullptr, 0, 1, 1, 1, 0, &t));
    run(conn, "Create Table \"KVVERIFY.NDT\" (INVOICE Integer)");
    EXPECT_TRUE(std::filesystem::exists(dir / "KVVERIFY.NDT"));
    ASSERT_EQ(0u, DbeOpenTable(conn, (dir / "KVVERIFY.NDT").c_str(), nullptr, DBE_NDT, 1, 1, 1, 0, &t)) << lastError();
    DbeCloseTable(t);
}

TEST_F(Dictionary, UsersLogInWithHashedPasswords)
{
    ASSERT_EQ(0u, DbeDDCreateUser(conn, "Billing", "frontdesk", "s3cret!", "desk"));
    DBEHANDLE h = 0;
    EXPECT_EQ(DBE_ERR_INVALID_LOGIN, DbeConnect60(ddPath.c_str(), DBE_LOCAL_SERVER, "frontdesk", "wrong", 0, &h));
    EXPECT_EQ(DBE_ERR_INVALID_LOGIN, DbeConnect60(ddPath.c_str(), DBE_LOCAL_SERVER, "", "", 0, &h));
    EXPECT_EQ(DBE_ERR_INVALID_LOGIN, DbeConnect(ddPath.c_str(), &h));
    ASSERT_EQ(0u, DbeConnect60(ddPath.c_str(), DBE_LOCAL_SERVER, "FRONTDESK", "s3cret!", 0, &h)) << lastError();
    char groups[64];
    uint16_t len = sizeof groups;
    ASSERT_EQ(0u, DbeDDGetUserProperty(h, "frontdesk", DBE_DD_USER_GROUP_MEMBERSHIP, groups, &len));
    EXPECT_EQ("Billing", std::string(groups, len));
    DbeDisconnect(h);
    std::ifstream in(ddPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::string::npos, bytes.find("s3cret!"));
}

TEST_F(Dictionary, OverlongLoginValuesAreRefusedNotCut)
{
    DBEHANDLE h = 0;
    std::string longName(300, 'u');
    EXPECT_EQ(DBE_ERR_NAME_TOO_LONG, DbeConnect60(ddPath.c_str(), DBE_LOCAL_SERVER, longName.c_str(), "", 0, &h));
    std::string longPath = "/tmp/" + std::string(300, 'p') + ".ndd";
    EXPECT_EQ(DBE_ERR_NAME_TOO_LONG, DbeConnect(longPath.c_str(), &h));
}

TEST_F(Dictionary, DictionaryObjectsAndRename)
{
    char name[64];
    uint16_t len = sizeof name;
    DBEHANDLE find = 0;
    ASSERT_EQ(0u, DbeDDFindFirstObject(conn, DBE_DD_TABLE_OBJECT, nullptr, name, &len, &find));
    EXPECT_EQ("PATIENT", std::string(name, len));
    len = sizeof name;
    EXPECT_EQ(DBE_ERR_NO_OBJECT_FOUND, DbeDDFindNextObject(conn, find, name, &len));
    DbeDDFindClose(conn, find);
    len = sizeof name;
    EXPECT_EQ(DBE_ERR_NO_OBJECT_FOUND, DbeDDFindFirstObject(conn, DBE_DD_PROCEDURE_OBJECT, nullptr, name, &len, &find));
    EXPECT_EQ(DBE_ERR_TABLE_IN_USE, DbeDDRenameObject(conn, "PATIENT", "PERSON", DBE_DD_TABLE_OBJECT, 0));
    DbeCloseTable(table);
    ASSERT_EQ(0u, DbeDDRenameObject(conn, "PATIENT", "PERSON", DBE_DD_TABLE_OBJECT, 0)) << lastError();
    run(conn, "Insert Into PERSON (CODE) Values ('P9')");
    DBEHANDLE cur = run(conn, "Select count(*) AS N From PERSON", true);
    EXPECT_EQ("6", field(cur, "N"));
}

TEST_F(Dictionary, DeletingADictionaryTable)
{
    DBEHANDLE excl = 0;
    EXPECT_EQ(DBE_ERR_TABLE_IN_USE, DbeOpenTable(conn, "PATIENT", nullptr, 0, 1, 1, 1, DBE_EXCLUSIVE, &excl));
    DbeCloseTable(table);
    ASSERT_EQ(0u, DbeOpenTable(conn, "PATIENT", nullptr, 0, 1, 1, 1, DBE_EXCLUSIVE, &excl));
    ASSERT_EQ(0u, DbeDeleteTable(excl)) << lastError();
    DBEHANDLE t = 0;
    EXPECT_EQ(DBE_ERR_INVALID_OBJECT_NAME, DbeOpenTable(conn, "PATIENT", nullptr, 0, 1, 1, 1, 0, &t));
}

TEST_F(Dictionary, RelativeKeyPositionAndKeyNumbers)
{
    double pos = -1;
    DbeGotoTop(byName);
    ASSERT_EQ(0u, DbeGetRelKeyPos(byName, &pos));
    uint32_t count = 0;
    DbeGetRecordCount(byName, DBE_RESPECTFILTERS, &count);
    EXPECT_DOUBLE_EQ(1.0 / count, pos); // the first of count keys
    ASSERT_EQ(0u, DbeSetRelKeyPos(byName, 0.5));
    EXPECT_EQ("P004", field(byName, "CODE"));
    uint32_t keyNum = 0;
    DbeGetKeyNum(byName, DBE_RESPECTFILTERS, &keyNum);
    EXPECT_EQ(3u, keyNum);
    DbeGotoBottom(byName);
    DbeGetRelKeyPos(byName, &pos);
    EXPECT_DOUBLE_EQ(1.0, pos);
}

} // namespace
