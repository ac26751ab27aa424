// Reading 100,000 rows of a free table through the engine's cursor API, and
// running one keyed query again and again, against the same with plain SQLite.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dbe.h"

namespace {

constexpr int Rows = 100000;

struct Fixture {
    std::filesystem::path dir;
    Fixture()
    {
        dir = std::filesystem::temp_directory_path() / ("dbe_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        DBEHANDLE conn = 0, st = 0, cur = 0;
        DbeConnect(dir.c_str(), &conn);
        DbeCreateSQLStatement(conn, &st);
        DbeExecuteSQLDirect(st,
                            "Create Table BENCH (ID Integer, NAME Char(30), AMOUNT Money, VISIT Date);"
                            "Insert Into BENCH (ID, NAME, AMOUNT, VISIT)"
                            " WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000)"
                            " SELECT x, 'Patient ' || x, x * 1.25, date('2024-01-01', '+' || (x % 365) || ' days') FROM n",
                            &cur);
        DbeCloseSQLStatement(st);
        DbeDisconnect(conn);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void EngineCursor(benchmark::State &state)
{
    DBEHANDLE conn = 0, table = 0;
    DbeConnect(fixture().dir.c_str(), &conn);
    DbeOpenTable(conn, "BENCH", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &table);
    uint32_t len = 0;
    DbeGetRecordLength(table, &len);
    std::vector<uint8_t> record(len);
    int64_t rows = 0;
    for (auto _ : state) {
        DbeGotoTop(table);
        uint16_t eof = 0;
        while (DbeAtEOF(table, &eof) == 0 && !eof) {
            uint32_t n = len;
            DbeGetRecord(table, record.data(), &n);
            benchmark::DoNotOptimize(record.data());
            DbeSkip(table, 1);
            ++rows;
        }
    }
    if (rows != Rows * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(rows);
    DbeCloseTable(table);
    DbeDisconnect(conn);
}

void PlainSqlite(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2((fixture().dir / "BENCH.ndt").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, ID, NAME, AMOUNT, VISIT FROM data ORDER BY rowid", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_int(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
            benchmark::DoNotOptimize(sqlite3_column_double(st, 3));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 4));
            ++rows;
        }
        sqlite3_finalize(st);
    }
    if (rows != Rows * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("wrong row count");
    state.SetItemsProcessed(rows);
    sqlite3_close(db);
}

// One statement run again per key, its single row read, its cursor closed: what
// a program does for every claim.
void EngineReopen(benchmark::State &state)
{
    DBEHANDLE conn = 0, st = 0;
    DbeConnect(fixture().dir.c_str(), &conn);
    DbeCreateSQLStatement(conn, &st);
    const char *text = "Select * From BENCH Where rowid = :id";
    uint8_t record[256];
    int64_t rows = 0, id = 0;
    for (auto _ : state) {
        id = id % Rows + 1;
        DbePrepareSQL(st, text);
        DbeSetLong(st, "id", static_cast<int32_t>(id));
        DBEHANDLE cur = 0;
        DbeExecuteSQL(st, &cur);
        uint16_t eof = 1;
        DbeAtEOF(cur, &eof);
        if (!eof) {
            uint32_t n = sizeof record;
            DbeGetRecord(cur, record, &n);
            benchmark::DoNotOptimize(record);
            ++rows;
        }
        DbeCloseTable(cur);
    }
    if (rows != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("wrong row count");
    DbeCloseSQLStatement(st);
    DbeDisconnect(conn);
}

void PlainSqliteReopen(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2((fixture().dir / "BENCH.ndt").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, ID, NAME, AMOUNT, VISIT FROM data WHERE rowid = ?1", -1, &st, nullptr);
    int64_t rows = 0, id = 0;
    for (auto _ : state) {
        id = id % Rows + 1;
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, id);
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(st, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
            benchmark::DoNotOptimize(sqlite3_column_double(st, 3));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 4));
            ++rows;
        }
    }
    if (rows != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("wrong row count");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// One UPDATE of every row through the engine (with its record-lock guard) and
// through plain SQLite on the same file, side by side in each iteration; the
// counter "ratio" is the engine's time over SQLite's.
void BulkUpdateAgainstPlainSqlite(benchmark::State &state)
{
    DBEHANDLE conn = 0, st = 0;
    DbeConnect(fixture().dir.c_str(), &conn);
    DbeCreateSQLStatement(conn, &st);
    sqlite3 *db = nullptr;
    sqlite3_open_v2((fixture().dir / "BENCH.ndt").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 30000);
    double engineSeconds = 0, plainSeconds = 0;
    bool failed = false;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DBEHANDLE cur = 0;
        failed |= DbeExecuteSQLDirect(st, "UPDATE BENCH SET AMOUNT = AMOUNT + 1", &cur) != 0;
        auto middle = std::chrono::steady_clock::now();
        failed |= sqlite3_exec(db, "UPDATE data SET AMOUNT = AMOUNT - 1", nullptr, nullptr, nullptr) != SQLITE_OK;
        auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    if (failed)
        state.SkipWithError("an update failed");
    state.counters["ratio"] = plainSeconds > 0 ? engineSeconds / plainSeconds : 0;
    state.SetItemsProcessed(2 * Rows * static_cast<int64_t>(state.iterations()));
    sqlite3_close(db);
    DbeCloseSQLStatement(st);
    DbeDisconnect(conn);
}

BENCHMARK(EngineCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkUpdateAgainstPlainSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineReopen)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSqliteReopen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
