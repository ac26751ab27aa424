// TDbeQuery: SQL lines, typed parameters, ExecSQL, ExecScript, cursors and master links.
#include <filesystem>
#include <functional>
#include <memory>

#include "DbDataSetSupport.h"
#include "DbeErrors.h"
#include "DbeQuery.h"
#include "DbeTable.h"

namespace {

using dbtest::TempFolder;
using Names = std::vector<std::string>;

const char *const KVVerifyScript =
    "Create Table KVVerify (PAYOR Char(20), TYPE Char(2), FILEID Char(20), INVOICE Integer, POS Char(3),\n"
    " ProvSOF Char(3), ProvAA Char(3), PatAB Char(3), PatRel Char(3), NonPI Char(3), PATIENT Char(10),\n"
    " Ref_Phy Char(10), Ref_Phy_ID Char(25), Fac_ID Char(25), PROV_ID Char(20), PROV_GRP Char(20), WEIGHT Char(5),\n"
    " TRN_CODE Char(3), TRN_REASON Char(3), DISTANCE Char(5), RND_DESC Char(80), STR_DESC Char(80),\n"
    " CONDITION1 Char(3), CONDITION2 Char(3), CONDITION3 Char(3), CONDITION4 Char(3), CONDITION5 Char(3));\n"
    "Create Index INVOICE on \"KVVERIFY.NDT\" (INVOICE);\n"
    "Create Index FILEID on \"KVVERIFY.NDT\" (FILEID, INVOICE);\n"
    "Create Index PAYOR on \"KVVERIFY.NDT\" (PAYOR, TYPE, FILEID, INVOICE);\n";

class DbeQueryTest : public ::testing::Test {
protected:
    std::unique_ptr<TDbeQuery> Query(const std::string &sql = {})
    {
        auto query = std::make_unique<TDbeQuery>();
        query->Name = "qryTest";
        query->SetDatabaseName(folder.Path());
        if (!sql.empty())
            query->SetSQLText(sql);
        return query;
    }
    void Run(const std::string &sql) { Query(sql)->ExecSQL(); }
    // T (ID, NAME) holding 1 ONE and 2 TWO.
    void MakeOneTwo()
    {
        Run("Create Table T (ID Integer, NAME Char(10))");
        Run("INSERT INTO T (ID, NAME) VALUES (1, 'ONE')");
        Run("INSERT INTO T (ID, NAME) VALUES (2, 'TWO')");
    }
    // The engine's own view of one column of the first row of a table.
    template <class F>
    void WithFirstRow(const std::string &table, F &&use)
    {
        dbtest::EngineConnection engine(folder.Path());
        DBEHANDLE handle = 0;
        ASSERT_EQ(0u, DbeOpenTable(engine.Handle(), folder.File(table).c_str(), nullptr, DBE_NDT, DBE_ANSI,
                                   DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &handle))
            << dbtest::LastEngineError();
        ASSERT_EQ(0u, DbeGotoTop(handle));
        use(handle);
        DbeCloseTable(handle);
    }

    TempFolder folder;
};

std::string ErrorText(const std::function<void()> &action, uint32_t *code = nullptr)
{
    try {
        action();
    } catch (const EDBEDatabaseError &error) {
        if (code)
            *code = error.ErrorCode;
        return error.what();
    }
    return "<no error>";
}

// ---------------------------------------------------------------- scripts

TEST_F(DbeQueryTest, KVVerifyScriptCreatesATableWithItsThreeIndexes)
{
    auto script = Query(KVVerifyScript);
    const std::vector<std::string> lines = script->SQL();
    script->ExecScript();
    EXPECT_EQ(script->SQL(), lines);

    TDbeTable table;
    table.SetDatabaseName(folder.Path());
    table.SetTableName("KVVERIFY.NDT");
    table.Open();
    table.UpdateIndexDefs();
    TIndexDefs &defs = table.IndexDefs();
    ASSERT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs.Find("INVOICE").Fields, "INVOICE");
    EXPECT_EQ(defs.Find("FILEID").Fields, "FILEID;INVOICE");
    EXPECT_EQ(defs.Find("PAYOR").Fields, "PAYOR;TYPE;FILEID;INVOICE");
    EXPECT_EQ(table.FieldCount(), 27);
}

TEST_F(DbeQueryTest, FailingScriptNamesTheStatementAndKeepsTheLines)
{
    auto script = Query("Create Table FIRST (X Integer);\n"
                        "Create Index X on \"MISSING.NDT\" (X);\n"
                        "Create Table THIRD (X Integer);");
    const std::vector<std::string> lines = script->SQL();
    uint32_t code = 0;
    const std::string text = ErrorText([&] { script->ExecScript(); }, &code);
    EXPECT_EQ(text.rfind("ERROR IN SCRIPT: ", 0), 0u) << text;
    EXPECT_NE(text.find("Statement 2 (line 2): Create Index X on \"MISSING.NDT\" (X);"), std::string::npos) << text;
    EXPECT_EQ(text.find("in statement 1"), std::string::npos) << text; // the engine ran it alone
    EXPECT_NE(code, 5121u);
    EXPECT_EQ(script->SQL(), lines);
    // The statements before the failing one ran; the ones after did not.
    EXPECT_TRUE(std::filesystem::exists(folder.File("FIRST.ndt")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("THIRD.ndt")));
}

TEST_F(DbeQueryTest, CommentLinesBetweenStatementsAreBlank)
{
    auto script = Query("# the verification table\n"
                        "[tables]\n"
                        "Create Table NOTES (NAME Char(10), N Integer);\n"
                        "# one row\n"
                        "INSERT INTO NOTES (NAME, N)\n"
                        "  VALUES ('#1', :n);");
    script->ParamByName("n").SetAsInteger(7);
    script->ExecScript();
    auto select = Query("SELECT NAME, N FROM NOTES");
    select->Open();
    EXPECT_EQ(select->FieldByName("NAME").AsString(), "#1");
    EXPECT_EQ(select->FieldByName("N").AsInteger(), 7);
}

// ---------------------------------------------------------------- parameters

struct ParamCase {
    const char *Column;
    const char *Type;
    std::function<void(TParam &)> Set;
    std::function<void(DBEHANDLE table)> Check;
};

void PrintTo(const ParamCase &c, std::ostream *os)
{
    *os << c.Column;
}

class DbeQueryParams : public DbeQueryTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(DbeQueryParams, ReachTheEngineInItsOwnForm)
{
    const ParamCase &c = GetParam();
    Run(std::string("Create Table P (V ") + c.Type + ")");
    auto insert = Query("INSERT INTO P (V) VALUES (:v)");
    ASSERT_EQ(insert->Params().Count(), 1);
    c.Set(insert->ParamByName("v"));
    insert->ExecSQL();
    EXPECT_EQ(insert->RowsAffected(), 1);
    WithFirstRow("P", c.Check);
}

int32_t Julian(DBEHANDLE table)
{
    int32_t value = 0;
    EXPECT_EQ(0u, DbeGetJulian(table, "V", &value)) << dbtest::LastEngineError();
    return value;
}

// A time stamp's raw slot: julian day, then milliseconds of the day.
void ExpectTimeStamp(DBEHANDLE table, int32_t julian, int32_t msecs)
{
    int32_t raw[2] = {};
    uint32_t len = sizeof raw;
    EXPECT_EQ(0u, DbeGetFieldRaw(table, "V", reinterpret_cast<uint8_t *>(raw), &len)) << dbtest::LastEngineError();
    EXPECT_EQ(raw[0], julian);
    EXPECT_EQ(raw[1], msecs);
}

INSTANTIATE_TEST_SUITE_P(
    Types, DbeQueryParams,
    ::testing::Values(
        ParamCase{"date", "Date", [](TParam &p) { p.SetAsDate(EncodeDate(2000, 1, 1)); },
                  [](DBEHANDLE t) { EXPECT_EQ(Julian(t), 2451545); }},
        ParamCase{"time", "Time", [](TParam &p) { p.SetAsTime(EncodeTime(12, 0, 0, 0)); },
                  [](DBEHANDLE t) {
                      int32_t ms = 0;
                      EXPECT_EQ(0u, DbeGetMilliseconds(t, "V", &ms));
                      EXPECT_EQ(ms, 43200000);
                  }},
        ParamCase{"null", "Date", [](TParam &p) { p.DataType = ftDate; },
                  [](DBEHANDLE t) {
                      uint16_t empty = 0;
                      EXPECT_EQ(0u, DbeIsEmpty(t, "V", &empty));
                      EXPECT_EQ(empty, 1);
                  }},
        ParamCase{"integer as text", "Integer", [](TParam &p) { p.SetAsInteger(-42); },
                  [](DBEHANDLE t) {
                      int32_t v = 0;
                      EXPECT_EQ(0u, DbeGetLong(t, "V", &v));
                      EXPECT_EQ(v, -42);
                  }},
        ParamCase{"boolean", "Logical", [](TParam &p) { p.SetAsBoolean(true); },
                  [](DBEHANDLE t) {
                      uint16_t v = 0;
                      EXPECT_EQ(0u, DbeGetLogical(t, "V", &v));
                      EXPECT_EQ(v, 1);
                  }},
        ParamCase{"float", "Double", [](TParam &p) { p.SetAsFloat(2.5); },
                  [](DBEHANDLE t) {
                      double v = 0;
                      EXPECT_EQ(0u, DbeGetDouble(t, "V", &v));
                      EXPECT_EQ(v, 2.5);
                  }},
        ParamCase{"timestamp", "Timestamp", [](TParam &p) { p.SetAsDateTime(EncodeDateTime(2000, 1, 1, 6, 0, 0, 0)); },
                  [](DBEHANDLE t) { ExpectTimeStamp(t, 2451545, 6 * 3600 * 1000); }},
        // Before 30 Dec 1899 the whole days count back and the time still forward: -1.25 is 29 Dec 06:00.
        ParamCase{"date before 1899", "Date", [](TParam &p) { p.SetAsDate(-1.25); },
                  [](DBEHANDLE t) { EXPECT_EQ(Julian(t), 2415018); }},
        ParamCase{"time of a day before 1899", "Time", [](TParam &p) { p.SetAsTime(-1.25); },
                  [](DBEHANDLE t) {
                      int32_t ms = 0;
                      EXPECT_EQ(0u, DbeGetMilliseconds(t, "V", &ms));
                      EXPECT_EQ(ms, 6 * 3600 * 1000);
                  }},
        ParamCase{"timestamp before 1899", "Timestamp",
                  [](TParam &p) { p.SetAsDateTime(EncodeDateTime(1850, 3, 4, 6, 0, 0, 0)); },
                  [](DBEHANDLE t) { ExpectTimeStamp(t, 2396821, 6 * 3600 * 1000); }},
        ParamCase{"memo", "Memo", [](TParam &p) { p.SetAsMemo("line one\r\nline \"two\"\r\n"); },
                  [](DBEHANDLE t) {
                      char text[64];
                      uint32_t len = sizeof text;
                      EXPECT_EQ(0u, DbeGetField(t, "V", text, &len, DBE_NONE));
                      EXPECT_EQ(std::string(text, len), "line one\r\nline \"two\"\r\n");
                  }}),
    [](const ::testing::TestParamInfo<ParamCase> &info) {
        std::string name = info.param.Column;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(DbeQueryTest, MemoRoundTripsThroughAMemoColumn)
{
    Run("Create Table M (ID Integer, NOTES Memo)");
    const std::string notes = "first\r\nsecond line\r\n\tindented";
    auto insert = Query("INSERT INTO M (ID, NOTES) VALUES (:id, :notes)");
    insert->ParamByName("id").SetAsInteger(1);
    insert->ParamByName("notes").SetAsMemo(notes);
    insert->ExecSQL();
    auto select = Query("SELECT NOTES FROM M WHERE ID = :id");
    select->ParamByName("id").SetAsInteger(1);
    select->Open();
    EXPECT_EQ(select->FieldByName("NOTES").DataType(), ftMemo);
    EXPECT_EQ(select->FieldByName("NOTES").AsString(), notes);
}

TEST_F(DbeQueryTest, ColonInsideQuotesIsNotAParameter)
{
    auto query = Query("SELECT * FROM X WHERE A = ':notme' AND B = :me AND C = \":quoted\" AND D = :me");
    ASSERT_EQ(query->Params().Count(), 1);
    EXPECT_EQ(query->Params()[0].Name, "me");
}

TEST_F(DbeQueryTest, UnknownParameterTypeIsSentEmptyOnlyWhenNull)
{
    Run("Create Table U (V Integer)");
    auto insert = Query("INSERT INTO U (V) VALUES (:v)");
    insert->ExecSQL();
    WithFirstRow("U", [](DBEHANDLE t) {
        uint16_t empty = 0;
        EXPECT_EQ(0u, DbeIsEmpty(t, "V", &empty));
        EXPECT_EQ(empty, 1);
    });
    insert->ParamByName("v").SetAsInteger(3);
    insert->ParamByName("v").DataType = ftUnknown;
    uint32_t code = 0;
    EXPECT_EQ(ErrorText([&] { insert->ExecSQL(); }, &code),
              "qryTest: The field named: 'v' has the DataType of ftUnknown, which is invalid.");
    EXPECT_EQ(code, 5121u);
}

// ---------------------------------------------------------------- cursors

TEST_F(DbeQueryTest, SameTextKeepsTheCursorAndANewTextKeepsParameterValues)
{
    MakeOneTwo();
    auto query = Query("SELECT NAME FROM T WHERE ID = :id");
    query->ParamByName("id").SetAsInteger(2);
    query->Open();
    EXPECT_EQ(query->FieldByName("NAME").AsString(), "TWO");
    query->SetSQLText("SELECT NAME FROM T WHERE ID = :id");
    EXPECT_TRUE(query->Active());
    query->SetSQLText("SELECT NAME, ID FROM T WHERE ID >= :id");
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(query->ParamByName("id").AsInteger(), 2);
    query->Open();
    EXPECT_EQ(query->RecordCount(), 1);
    // A result is read-only.
    EXPECT_THROW(query->Edit(), EDatabaseError);
}

TEST_F(DbeQueryTest, RequeryRunsAgainWithTheCurrentValuesAndKeepsItsFields)
{
    MakeOneTwo();
    auto query = Query("SELECT ID, NAME FROM T WHERE ID >= :id ORDER BY ID");
    query->ParamByName("id").SetAsInteger(2);
    query->Open();
    query->Next();
    ASSERT_TRUE(query->Eof());
    TField *name = &query->FieldByName("NAME");

    query->ParamByName("id").SetAsInteger(1);
    Run("INSERT INTO T (ID, NAME) VALUES (3, 'THREE')");
    query->Requery();
    EXPECT_EQ(&query->FieldByName("NAME"), name);
    EXPECT_TRUE(query->Bof());
    EXPECT_EQ(query->RecordCount(), 3);
    EXPECT_EQ(conformance::Column(*query, "NAME"), (Names{"ONE", "TWO", "THREE"}));

    query->ParamByName("id").SetAsInteger(9);
    query->Requery();
    EXPECT_TRUE(query->IsEmpty());
    EXPECT_TRUE(query->FieldByName("NAME").IsNull());
}

TEST_F(DbeQueryTest, RequeryOfAResultWithOtherColumnsMakesNewFields)
{
    Run("Create Table T (ID Integer, NAME Char(10))");
    Run("INSERT INTO T (ID, NAME) VALUES (1, 'A')");
    Run("INSERT INTO T (ID, NAME) VALUES (2, 'LONGER')");
    // An expression's column takes its type and width from the values it gives.
    auto query = Query("SELECT MAX(NAME) M, SUM(ID) S FROM T WHERE ID <= :id");
    query->ParamByName("id").SetAsInteger(0);
    query->Open();
    EXPECT_TRUE(query->FieldByName("M").IsNull());
    const struct {
        int id;
        const char *max;
        int sum;
    } runs[] = {{1, "A", 1}, {2, "LONGER", 3}, {1, "A", 1}};
    for (const auto &run : runs) {
        query->ParamByName("id").SetAsInteger(run.id);
        query->Requery();
        EXPECT_EQ(query->FieldByName("M").AsString(), run.max) << run.id;
        EXPECT_EQ(query->FieldByName("S").AsInteger(), run.sum) << run.id;
    }
}

TEST_F(DbeQueryTest, RequeryOfAClosedOrIndexedQueryOpensItAgain)
{
    dbtest::MakeTable(folder.Path(), conformance::People(), {{"NAME", "NAME"}});
    auto query = Query("SELECT ID, NAME FROM PEOPLE WHERE ID > :id");
    query->ParamByName("id").SetAsInteger(1);
    query->Requery();
    ASSERT_TRUE(query->Active());
    EXPECT_EQ(query->RecordCount(), 4);
    query->SetIndexFieldNames("NAME");
    query->ParamByName("id").SetAsInteger(2);
    query->Requery();
    EXPECT_EQ(conformance::Column(*query, "NAME"), (Names{"CLARK", "DAVIS", "EVANS"}));
}

TEST_F(DbeQueryTest, OpenNeedsRowsAndExecSQLLeavesNoCursor)
{
    Run("Create Table T (ID Integer)");
    auto update = Query("UPDATE T SET ID = 1");
    EXPECT_EQ(ErrorText([&] { update->Open(); }),
              "qryTest: The SQL statement did not generate a cursor handle.  Use TDbeQuery.ExecSQL to execute SQL "
              "statements that are not SELECT statements");
    EXPECT_FALSE(update->Active());
    auto select = Query("SELECT * FROM T");
    select->ExecSQL();
    EXPECT_FALSE(select->Active());
    select->Open();
    EXPECT_TRUE(select->IsEmpty());
}

TEST_F(DbeQueryTest, EngineFailuresCarryTheEngineText)
{
    auto query = Query("SELECT * FROM NOWHERE");
    uint32_t code = 0;
    const std::string text = ErrorText([&] { query->Open(); }, &code);
    EXPECT_EQ(text.rfind("qryTest: ", 0), 0u);
    EXPECT_NE(code, 5121u);
    EXPECT_FALSE(query->Active());
}

TEST_F(DbeQueryTest, SettingsThatAreRefused)
{
    TDbeQuery query;
    query.SetSQLText("SELECT 1 FROM X");
    EXPECT_NE(ErrorText([&] { query.ExecSQL(); }).find("The DatabaseName property has not been assigned a value."),
              std::string::npos);
    EXPECT_EQ(ErrorText([&] { query.SetSourceTableType(ttDbeNTX); }),
              "The TDbeQuery component does not support the NTX table type");
    TDataSource own(&query);
    EXPECT_EQ(ErrorText([&] { query.SetDataSource(&own); }), "Circular Data Link");
}

TEST_F(DbeQueryTest, SingleTableResultIsOrderedAndSearchedByTheTablesIndexes)
{
    dbtest::MakeTable(folder.Path(), conformance::People(), {{"NAME", "NAME"}});
    auto query = Query("SELECT ID, NAME FROM PEOPLE WHERE ID > 1");
    query->SetIndexFieldNames("NAME");
    query->Open();
    EXPECT_EQ(conformance::Column(*query, "NAME"), (Names{"BAKER", "CLARK", "DAVIS", "EVANS"}));
    query->FindNearest({"CZ"});
    EXPECT_EQ(query->FieldByName("NAME").AsString(), "DAVIS");
}

TEST_F(DbeQueryTest, ParametersFollowAMasterDataSource)
{
    dbtest::MakeTable(folder.Path(), conformance::People());
    dbtest::MakeTable(folder.Path(), conformance::Orders());
    TDbeTable people;
    people.SetDatabaseName(folder.Path());
    people.SetTableName("PEOPLE");
    people.SetIndexName("KEY");
    people.Open();
    TDataSource source(&people);
    auto orders = Query("SELECT ITEM FROM ORDERS WHERE CUST = :ID ORDER BY LINE");
    orders->SetDataSource(&source);
    orders->Open();
    EXPECT_EQ(conformance::Column(*orders, "ITEM"), (Names{"A1", "A2"}));
    people.Next();
    EXPECT_EQ(conformance::Column(*orders, "ITEM"), (Names{"B1"}));
    people.MoveBy(2);
    EXPECT_EQ(conformance::Column(*orders, "ITEM"), (Names{"D1", "D2", "D3"}));
    // A value the program sets itself wins over the master's.
    orders->ParamByName("ID").SetAsInteger(1);
    people.First();
    EXPECT_EQ(conformance::Column(*orders, "ITEM"), (Names{"A1", "A2"}));
    people.Last();
    EXPECT_EQ(conformance::Column(*orders, "ITEM"), (Names{"A1", "A2"}));
}

} // namespace
