#include "EnginePracticeStore.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace demo {

namespace {

// Julian day of 1899-12-30, day 0 of the platform's date value.
constexpr int32_t JulianOfDayZero = 2415019;

std::string LastEngineError()
{
    uint32_t code = 0;
    char text[DBE_MAX_ERROR_LEN + 1] = {};
    uint16_t length = sizeof text;
    DbeGetLastError(&code, text, &length);
    return text;
}

} // namespace

EnginePracticeStore::EnginePracticeStore(const std::string &dictionaryFile) : file_(dictionaryFile)
{
    check(DbeDDCreate(dictionaryFile.c_str(), 0, "demo practice", &connection_), "create " + dictionaryFile);
    try {
        check(DbeBeginTransaction(connection_), "begin a transaction");
    } catch (...) {
        DbeDisconnect(connection_);
        throw;
    }
}

EnginePracticeStore::~EnginePracticeStore()
{
    // Disconnecting closes the statements and rolls back an open transaction.
    if (connection_)
        DbeDisconnect(connection_);
}

int32_t EnginePracticeStore::JulianDay(const DateValue &date)
{
    return JulianOfDayZero + static_cast<int32_t>(std::floor(date.days));
}

void EnginePracticeStore::createTable(const TableDef &table)
{
    std::string columns, params;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        columns += (i ? ", " : "") + QuotedName(table.columns[i].name) + " " + EngineTypeName(table.columns[i]);
        params += i ? ", ?" : "?";
    }
    execute("Create Table " + QuotedName(table.name) + " (" + columns + ")");
    for (const IndexDef &index : table.indexes)
        execute(std::string(index.unique ? "Create Unique Index " : "Create Index ") + QuotedName(index.name) +
                " on " + QuotedName(table.name) + " (" + IndexFieldList(index) + ")");

    DBEHANDLE statement = 0;
    check(DbeCreateSQLStatement(connection_, &statement), "create a statement");
    inserts_[table.name] = statement;
    check(DbePrepareSQL(statement, ("Insert Into " + QuotedName(table.name) + " Values (" + params + ")").c_str()),
          "prepare the rows of " + table.name);
}

void EnginePracticeStore::insert(const TableDef &table, const std::vector<FieldValue> &values)
{
    CheckRowSize(table, values);
    const auto found = inserts_.find(table.name);
    if (found == inserts_.end())
        throw std::logic_error("\"" + table.name + "\" was not created");
    for (size_t i = 0; i < values.size(); ++i)
        bind(found->second, static_cast<uint32_t>(i + 1), values[i]);
    DBEHANDLE cursor = 0;
    check(DbeExecuteSQL(found->second, &cursor), "insert into " + table.name);
}

void EnginePracticeStore::commit()
{
    check(DbeCommitTransaction(connection_), "commit");
    check(DbeBeginTransaction(connection_), "begin a transaction");
}

void EnginePracticeStore::execute(const std::string &sql)
{
    DBEHANDLE statement = 0;
    check(DbeCreateSQLStatement(connection_, &statement), "create a statement");
    DBEHANDLE cursor = 0;
    const uint32_t code = DbeExecuteSQLDirect(statement, sql.c_str(), &cursor);
    const std::string error = code ? LastEngineError() : std::string();
    DbeCloseSQLStatement(statement);
    if (code)
        throw std::runtime_error(sql + ": " + error);
}

void EnginePracticeStore::bind(DBEHANDLE statement, uint32_t ordinal, const FieldValue &value)
{
    const char *param = DBEFIELD(ordinal);
    uint32_t code = 0;
    if (const auto *text = std::get_if<std::string>(&value))
        code = DbeSetString(statement, param, text->data(), static_cast<uint32_t>(text->size()));
    else if (const auto *whole = std::get_if<int64_t>(&value)) {
        // The engine's Integer column holds 32 bits.
        if (*whole < std::numeric_limits<int32_t>::min() || *whole > std::numeric_limits<int32_t>::max())
            throw std::invalid_argument("integer " + std::to_string(*whole) + " does not fit an Integer column");
        code = DbeSetLong(statement, param, static_cast<int32_t>(*whole));
    } else if (const auto *real = std::get_if<double>(&value))
        code = DbeSetDouble(statement, param, *real);
    else if (const auto *flag = std::get_if<bool>(&value))
        code = DbeSetLogical(statement, param, *flag ? 1 : 0);
    else if (const auto *money = std::get_if<MoneyValue>(&value))
        code = DbeSetDouble(statement, param, static_cast<double>(money->cents) / 100.0);
    else if (const auto *date = std::get_if<DateValue>(&value))
        code = DbeSetJulian(statement, param, JulianDay(*date));
    else
        code = DbeSetEmpty(statement, param);
    check(code, "bind value " + std::to_string(ordinal));
}

void EnginePracticeStore::check(uint32_t code, const std::string &what) const
{
    if (code != DBE_SUCCESS)
        throw std::runtime_error(file_ + ": cannot " + what + ": " + LastEngineError());
}

} // namespace demo
