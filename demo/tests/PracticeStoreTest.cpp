// Where a generated practice goes: the row checks, the engine store that the
// tool uses, the plain SQLite store, and the tool's own guarantees.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <sstream>
#include <stdexcept>

#include "DemoSchema.h"
#include "EnginePracticeStore.h"
#include "MakeDemoPractice.h"
#include "PracticeReader.h"
#include "SqlitePracticeStore.h"

namespace {

using namespace demo;

// ---------------------------------------------------------------------------
// Storage

class RecordingStore : public PracticeStore {
public:
    void createTable(const TableDef &) override {}
    void insert(const TableDef &, const std::vector<FieldValue> &values) override { rows.push_back(values); }
    void commit() override {}
    std::vector<std::vector<FieldValue>> rows;
};

struct BadRow {
    const char *why;
    std::vector<TableWriter::Field> fields;
};

std::ostream &operator<<(std::ostream &os, const BadRow &r) { return os << r.why; }

const BadRow badRows[] = {
    {"unknown column", {{"CODE", std::string("X")}, {"NOSUCH", std::string("Y")}}},
    {"text into an integer", {{"ITEM", std::string("1")}}},
    {"integer into a text", {{"CODE", int64_t(1)}}},
    {"text longer than the column", {{"FILE", std::string("ELEVEN CHAR")}}},
    {"column given twice", {{"FILE", std::string("A")}, {"file", std::string("B")}}},
};

class TableWriterTest : public ::testing::TestWithParam<BadRow> {};

TEST_P(TableWriterTest, RefusesTheRowAndStoresNothing)
{
    RecordingStore store;
    TableWriter writer(store, PracticeTable(tbl::CustomField));
    EXPECT_THROW(writer.add(GetParam().fields), std::invalid_argument);
    EXPECT_TRUE(store.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, TableWriterTest, ::testing::ValuesIn(badRows));

TEST(TableWriter, PlacesValuesByNameAndLeavesTheRestNull)
{
    RecordingStore store;
    TableWriter writer(store, PracticeTable(tbl::CustomField));
    writer.add({{"desc", std::string("WEIGHT")}, {"ITEM", int64_t(3)}});
    ASSERT_EQ(store.rows.size(), 1u);
    const auto &row = store.rows[0];
    ASSERT_EQ(row.size(), 4u); // FILE, ITEM, TYPE, DESC
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row[0]));
    EXPECT_EQ(std::get<int64_t>(row[1]), 3);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row[2]));
    EXPECT_EQ(std::get<std::string>(row[3]), "WEIGHT");
}

// The row written by the store tests: each kind of value once, and a text
// that would change the statement if it were pasted into SQL.
const char *const injected = "x'); Drop Table \"BILLING DETAIL\"; -- :INVOICE ?";

void WriteTypedRow(PracticeStore &store)
{
    const TableDef &detail = PracticeTable(tbl::BillingDetail);
    store.createTable(detail);
    TableWriter(store, detail)
        .add({{"INVOICE", int64_t(7)}, {"CODE", std::string()}, {"BILL_PAT", true},
              {"DATE", DateValue{EncodeDate(2024, 3, 5)}}, {"EXTENDED", MoneyValue{12345}}, {"UNITS", 1.5},
              {"Local1", std::string(injected)}});
    store.commit();
}

std::string Text(DBEHANDLE table, const char *field)
{
    char buf[256] = {};
    uint32_t length = sizeof buf;
    DbeCheck(DbeGetField(table, field, buf, &length, DBE_RTRIM));
    return std::string(buf, length);
}

TEST(EnginePracticeStore, KeepsEachTypeInItsEngineForm)
{
    TempFolder folder;
    const std::string file = folder / "t.ndd";
    {
        EnginePracticeStore store(file);
        WriteTypedRow(store);
    }
    const PracticeDb db(file);
    DBEHANDLE table = 0;
    ASSERT_EQ(DbeOpenTable(db.handle(), "BILLING DETAIL", nullptr, 0, DBE_ANSI, DBE_COMPATIBLE_LOCKING,
                           DBE_CHECKRIGHTS, DBE_READONLY, &table),
              0u);
    uint32_t count = 0;
    DbeCheck(DbeGetRecordCount(table, DBE_IGNOREFILTERS, &count));
    ASSERT_EQ(count, 1u);
    DbeCheck(DbeGotoTop(table));
    int32_t invoice = 0, julian = 0;
    uint16_t codeEmpty = 0, endEmpty = 0, billPatient = 0;
    double extended = 0, units = 0;
    DbeCheck(DbeGetLong(table, "INVOICE", &invoice));
    DbeCheck(DbeIsEmpty(table, "CODE", &codeEmpty));
    DbeCheck(DbeGetLogical(table, "BILL_PAT", &billPatient));
    DbeCheck(DbeGetJulian(table, "DATE", &julian));
    DbeCheck(DbeGetDouble(table, "EXTENDED", &extended));
    DbeCheck(DbeGetDouble(table, "UNITS", &units));
    DbeCheck(DbeIsEmpty(table, "END_DATE", &endEmpty));
    EXPECT_EQ(invoice, 7);
    EXPECT_EQ(codeEmpty, 1);
    EXPECT_EQ(billPatient, 1);
    EXPECT_EQ(julian, EnginePracticeStore::JulianDay(DateValue{EncodeDate(2024, 3, 5)}));
    EXPECT_EQ(Text(table, "DATE"), "20240305");
    EXPECT_EQ(Text(table, "EXTENDED"), "123.4500");
    EXPECT_DOUBLE_EQ(extended, 123.45);
    EXPECT_DOUBLE_EQ(units, 1.5);
    EXPECT_EQ(endEmpty, 1);
    EXPECT_EQ(Text(table, "Local1"), injected);
    DbeCloseTable(table);
}

TEST(EnginePracticeStore, JulianDayOfTheDateValue)
{
    EXPECT_EQ(EnginePracticeStore::JulianDay(DateValue{EncodeDate(2000, 1, 1)}), 2451545);
    EXPECT_EQ(EnginePracticeStore::JulianDay(DateValue{0}), 2415019);
    EXPECT_EQ(EnginePracticeStore::JulianDay(DateValue{EncodeDate(1899, 12, 29)}), 2415018);
}

TEST(EnginePracticeStore, RefusesAnIntegerTheColumnCannotHold)
{
    TempFolder folder;
    EnginePracticeStore store(folder / "t.ndd");
    const TableDef &ub04 = PracticeTable(tbl::UB04);
    store.createTable(ub04);
    TableWriter writer(store, ub04);
    EXPECT_THROW(writer.add({{"INVOICE", int64_t(std::numeric_limits<int32_t>::max()) + 1}}), std::invalid_argument);
    EXPECT_NO_THROW(writer.add({{"INVOICE", int64_t(std::numeric_limits<int32_t>::max())}}));
}

// The plain SQLite store stays for tests that read a practice with SQLite itself.
Rows SqliteRows(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message + " in " + sql);
    }
    Rows result;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto *text = sqlite3_column_text(stmt, c);
            row.push_back(text ? reinterpret_cast<const char *>(text) : "<null>");
        }
        result.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

TEST(SqlitePracticeStore, KeepsEachTypeInItsSqliteForm)
{
    TempFolder folder;
    const std::string file = folder / "t.sqlite";
    {
        SqlitePracticeStore store(file);
        WriteTypedRow(store);
    }
    EXPECT_EQ(SqliteRows(file, "Select typeof(INVOICE), typeof(CODE), BILL_PAT, DATE, typeof(DATE), EXTENDED, UNITS, "
                               "typeof(END_DATE), Local1 From \"BILLING DETAIL\""),
              (Rows{{"integer", "null", "1", "2024-03-05", "text", "123.45", "1.5", "null", injected}}));
}

// Both stores, each with a way to count the rows of a table it wrote.
struct StoreKind {
    const char *name;
    std::function<std::unique_ptr<PracticeStore>(const std::string &)> open;
    std::function<int(const std::string &file, const std::string &table)> count;
};

std::ostream &operator<<(std::ostream &os, const StoreKind &k) { return os << k.name; }

const StoreKind storeKinds[] = {
    {"engine", [](const std::string &f) { return std::make_unique<EnginePracticeStore>(f + ".ndd"); },
     [](const std::string &f, const std::string &t) { return PracticeDb(f + ".ndd").count("Select * From " + t); }},
    {"sqlite", [](const std::string &f) { return std::make_unique<SqlitePracticeStore>(f + ".sqlite"); },
     [](const std::string &f, const std::string &t) {
         return std::stoi(SqliteRows(f + ".sqlite", "Select count(*) From " + t)[0][0]);
     }},
};

class StoreTest : public ::testing::TestWithParam<StoreKind> {};

TEST_P(StoreTest, UncommittedRowsAreRolledBack)
{
    TempFolder folder;
    const std::string file = folder / "t";
    {
        const auto store = GetParam().open(file);
        store->createTable(PracticeTable(tbl::UB04));
        TableWriter(*store, PracticeTable(tbl::UB04)).add({{"INVOICE", int64_t(1)}});
        store->commit();
        TableWriter(*store, PracticeTable(tbl::UB04)).add({{"INVOICE", int64_t(2)}});
    }
    EXPECT_EQ(GetParam().count(file, "UB04"), 1);
}

TEST_P(StoreTest, RefusesAnExistingFile)
{
    TempFolder folder;
    const std::string file = folder / "t";
    const auto store = GetParam().open(file);
    EXPECT_THROW(GetParam().open(file), std::runtime_error);
    store->createTable(PracticeTable(tbl::UB04));
    store->commit();
    EXPECT_EQ(GetParam().count(file, "UB04"), 0) << "the first store still writes its file";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::ValuesIn(storeKinds),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The tool

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun RunTool(const std::vector<std::string> &args)
{
    std::ostringstream out, err;
    const int code = MakeDemoPractice(args, out, err);
    return {code, out.str(), err.str()};
}

std::set<std::string> FileNames(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(MakeDemoPracticeTool, WritesThePracticeFolderAndGuardsAnExistingDictionary)
{
    TempFolder folder;
    const std::string practice = folder / "Demo Practice";
    const ToolRun first = RunTool({practice});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string dictionary = practice + "/PellWorth.ndd";
    EXPECT_EQ(PracticeDb(dictionary).value("Select PRACT_TYPE From PRACTICE"), "M");
    EXPECT_EQ(FileNames(practice), std::set<std::string>{"PellWorth.ndd"}) << "no partial or journal files";

    // The program finds the dictionary in any case; so does the guard.
    std::filesystem::rename(dictionary, practice + "/PELLWORTH.NDD");
    const ToolRun refused = RunTool({practice, "--chiropractic"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("--replace"), std::string::npos);

    // Journals of the replaced dictionary go with it: replayed into the new one they would corrupt it.
    TempFolder::WriteText(practice + "/PELLWORTH.NDD-wal", "stale");
    TempFolder::WriteText(practice + "/PellWorth.ndd-shm", "stale");
    const ToolRun replaced = RunTool({practice, "--chiropractic", "--replace"});
    ASSERT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(FileNames(practice), std::set<std::string>{"PellWorth.ndd"});
    EXPECT_EQ(PracticeDb(dictionary).value("Select PRACT_TYPE From PRACTICE"), "C");
}

TEST(MakeDemoPracticeTool, ThePracticeGivesOtherUsersNoAccessWhateverTheUmask)
{
    TempFolder folder;
    const std::string practice = folder / "Demo";
    const mode_t old = umask(022);
    const ToolRun run = RunTool({practice});
    umask(old);
    ASSERT_EQ(run.code, 0) << run.err;
    for (const std::string &path : {practice, practice + "/PellWorth.ndd"}) {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0007, 0u) << path;
    }
}

TEST(MakeDemoPracticeTool, AFailedRunLeavesNoDictionaryAndKeepsTheOldOne)
{
    // The engine refuses a dictionary path this long, so the run fails after
    // the practice folder exists.
    TempFolder folder;
    const std::string practice = folder / (std::string(130, 'a') + "/" + std::string(130, 'b'));
    const ToolRun fresh = RunTool({practice});
    EXPECT_EQ(fresh.code, 1);
    EXPECT_NE(fresh.err.find("make_demo_practice: "), std::string::npos);
    EXPECT_TRUE(FileNames(practice).empty());

    TempFolder::WriteText(practice + "/PellWorth.ndd", "old");
    const ToolRun replace = RunTool({practice, "--replace"});
    EXPECT_EQ(replace.code, 1);
    EXPECT_EQ(FileNames(practice), std::set<std::string>{"PellWorth.ndd"});
    EXPECT_EQ(TempFolder::ReadText(practice + "/PellWorth.ndd"), "old");
}

TEST(MakeDemoPracticeTool, LargeOptionMakesTheDefaultBenchmarkPractice)
{
    TempFolder folder;
    const ToolRun run = RunTool({folder.Path(), "--large"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(PracticeDb(folder / "PellWorth.ndd").count("Select * From BILLING"), DefaultLargeClaims);
}

TEST(MakeDemoPracticeTool, RefusesBadArguments)
{
    const std::vector<std::vector<std::string>> bad = {
        {}, {"--claims", "10"}, {"f", "--claims"}, {"f", "--claims", "0"}, {"f", "--claims", "1x"},
        {"f", "--seed", "-3"}, {"f", "--bogus"}, {"f", "g"}};
    for (const auto &args : bad) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.code, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
    EXPECT_EQ(RunTool({"--help"}).code, 0);
}

} // namespace
