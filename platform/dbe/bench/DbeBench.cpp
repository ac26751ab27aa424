// Reading 100,000 rows of a free table through the engine's cursor API,
// running one keyed query again and again, and the engine's write paths,
// against the same with plain SQLite.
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

// The engine's write paths one commit at a time, each beside the same change
// made by plain SQLite on the same file at the same synchronous level (and at
// SQLite's default level): the counters are the engine's time over each.
// Arg: 0 record write (lock, write, unlock), 1 append, 2 one-row UPDATE,
// 3 a transaction of ten one-row UPDATEs.
void WritePathsAgainstPlainSqlite(benchmark::State &state)
{
    const int path = static_cast<int>(state.range(0));
    const std::filesystem::path dir = fixture().dir / ("writes" + std::to_string(path));
    std::filesystem::create_directories(dir);
    DBEHANDLE conn = 0, st = 0, table = 0, cur = 0;
    DbeConnect(dir.c_str(), &conn);
    DbeCreateSQLStatement(conn, &st);
    DbeExecuteSQLDirect(st,
                        "Create Table W (ID Integer, N Integer);"
                        "Insert Into W (ID, N) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100)"
                        " SELECT x, 0 FROM n",
                        &cur);
    DbeOpenTable(conn, "W", nullptr, DBE_NDT, DBE_ANSI, 1, 1, 0, &table);
    sqlite3 *extra = nullptr, *full = nullptr;
    for (sqlite3 **db : {&extra, &full}) {
        sqlite3_open_v2((dir / "W.ndt").c_str(), db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(*db, 30000);
    }
    sqlite3_exec(extra, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);
    int serial = 0; // every record write stores a new value
    auto engine = [&](int id) {
        const std::string key = std::to_string(id);
        switch (path) {
        case 0:
            return DbeGotoRecord(table, static_cast<uint32_t>(id)) == 0 && DbeLockRecord(table, 0) == 0 &&
                   DbeSetLong(table, "N", ++serial) == 0 && DbeWriteRecord(table) == 0 && DbeUnlockRecord(table, 0) == 0;
        case 1: return DbeAppendRecord(table) == 0 && DbeSetLong(table, "ID", id) == 0 && DbeWriteRecord(table) == 0;
        case 2: return DbeExecuteSQLDirect(st, ("UPDATE W SET N = N + 1 WHERE ID = " + key).c_str(), &cur) == 0;
        default: {
            bool ok = DbeBeginTransaction(conn) == 0;
            for (int k = 0; k < 10; ++k)
                ok = ok && DbeExecuteSQLDirect(st, ("UPDATE W SET N = N + 1 WHERE ID = " + std::to_string(k + 1)).c_str(), &cur) == 0;
            return ok && DbeCommitTransaction(conn) == 0;
        }
        }
    };
    auto plain = [&](sqlite3 *db, int id) {
        const std::string key = std::to_string(id);
        std::string text;
        switch (path) {
        case 0: text = "UPDATE data SET N = N + 1 WHERE rowid = " + key; break;
        case 1: text = "INSERT INTO data (ID) VALUES (" + key + ")"; break;
        case 2: text = "UPDATE data SET N = N + 1 WHERE ID = " + key; break;
        default:
            text = "BEGIN;";
            for (int k = 0; k < 10; ++k)
                text += "UPDATE data SET N = N + 1 WHERE ID = " + std::to_string(k + 1) + ";";
            text += "COMMIT";
        }
        return sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0, extraSeconds = 0, fullSeconds = 0;
    bool ok = true;
    int id = 0;
    for (auto _ : state) {
        id = id % 100 + 1;
        auto t0 = Clock::now();
        ok = engine(id) && ok;
        auto t1 = Clock::now();
        ok = plain(extra, id) && ok;
        auto t2 = Clock::now();
        ok = plain(full, id) && ok;
        auto t3 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        extraSeconds += std::chrono::duration<double>(t2 - t1).count();
        fullSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    if (!ok)
        state.SkipWithError("a write failed");
    state.counters["ratio"] = extraSeconds > 0 ? engineSeconds / extraSeconds : 0;
    state.counters["ratioToDefault"] = fullSeconds > 0 ? engineSeconds / fullSeconds : 0;
    sqlite3_close(extra);
    sqlite3_close(full);
    DbeCloseTable(table);
    DbeCloseSQLStatement(st);
    DbeDisconnect(conn);
}

BENCHMARK(EngineCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(WritePathsAgainstPlainSqlite)->DenseRange(0, 3)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkUpdateAgainstPlainSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineReopen)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSqliteReopen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
