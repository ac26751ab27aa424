#include "SqlitePracticeStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace demo {

namespace {

const char *SqliteType(ColumnType type)
{
    switch (type) {
    case ColumnType::Char:
    case ColumnType::Memo: return "TEXT";
    case ColumnType::Integer: return "INTEGER";
    case ColumnType::Double:
    case ColumnType::Money: return "REAL";
    case ColumnType::Date: return "DATE";
    case ColumnType::Logical: return "BOOLEAN";
    }
    return "";
}

} // namespace

SqlitePracticeStore::SqlitePracticeStore(const std::string &fileName)
{
    if (std::filesystem::exists(fileName))
        throw std::runtime_error(fileName + " already exists");
    if (sqlite3_open_v2(fileName.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot create " + fileName + ": " + message);
    }
    exec("BEGIN");
}

SqlitePracticeStore::~SqlitePracticeStore()
{
    for (auto &[name, stmt] : inserts_)
        sqlite3_finalize(stmt);
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

std::string SqlitePracticeStore::DateText(const DateValue &date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date.days, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

void SqlitePracticeStore::createTable(const TableDef &table)
{
    std::string sql = "CREATE TABLE " + QuotedName(table.name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += QuotedName(table.columns[i].name) + " " + SqliteType(table.columns[i].type);
    }
    exec(sql + ")");
    // Index names are per table in the practice engine, per file in SQLite.
    for (const IndexDef &index : table.indexes)
        exec(std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
             QuotedName(table.name + "." + index.name) + " ON " + QuotedName(table.name) + " (" +
             IndexFieldList(index) + ")");
}

void SqlitePracticeStore::insert(const TableDef &table, const std::vector<FieldValue> &values)
{
    CheckRowSize(table, values);
    sqlite3_stmt *&stmt = inserts_[table.name];
    if (!stmt) {
        std::string sql = "INSERT INTO " + QuotedName(table.name) + " VALUES (";
        for (size_t i = 0; i < values.size(); ++i)
            sql += i ? ", ?" : "?";
        if (sqlite3_prepare_v2(db_, (sql + ")").c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            fail("prepare insert into " + table.name);
    }
    sqlite3_reset(stmt);
    for (size_t i = 0; i < values.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        const FieldValue &v = values[i];
        int rc = SQLITE_OK;
        if (const auto *s = std::get_if<std::string>(&v))
            rc = s->empty() ? sqlite3_bind_null(stmt, at)
                            : sqlite3_bind_text(stmt, at, s->data(), int(s->size()), SQLITE_TRANSIENT);
        else if (const auto *n = std::get_if<int64_t>(&v))
            rc = sqlite3_bind_int64(stmt, at, *n);
        else if (const auto *x = std::get_if<double>(&v))
            rc = sqlite3_bind_double(stmt, at, *x);
        else if (const auto *b = std::get_if<bool>(&v))
            rc = sqlite3_bind_int(stmt, at, *b ? 1 : 0);
        else if (const auto *money = std::get_if<MoneyValue>(&v))
            rc = sqlite3_bind_double(stmt, at, double(money->cents) / 100.0);
        else if (const auto *date = std::get_if<DateValue>(&v)) {
            const std::string text = DateText(*date);
            rc = sqlite3_bind_text(stmt, at, text.data(), int(text.size()), SQLITE_TRANSIENT);
        } else
            rc = sqlite3_bind_null(stmt, at);
        if (rc != SQLITE_OK)
            fail("bind " + table.name + "." + table.columns[i].name);
    }
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail("insert into " + table.name);
}

void SqlitePracticeStore::commit()
{
    exec("COMMIT");
    exec("BEGIN");
}

void SqlitePracticeStore::exec(const std::string &sql)
{
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

void SqlitePracticeStore::fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db_));
}

} // namespace demo
