#pragma once
// Where a generated practice goes. The generator speaks only to this
// interface, so the same data can land in a plain SQLite file (tests) or in
// a data dictionary of our own engine.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "DateTime.h"
#include "DemoSchema.h"

namespace demo {

// An amount in cents, kept exact.
struct MoneyValue {
    int64_t cents = 0;
    bool operator==(const MoneyValue &) const = default;
};

// A calendar date as the platform's date value (days since 1899-12-30).
struct DateValue {
    TDateTime days = 0;
    bool operator==(const DateValue &) const = default;
};

// One column's value; monostate is null. An empty text is stored as the
// backend's empty value.
using FieldValue = std::variant<std::monostate, std::string, int64_t, double, bool, MoneyValue, DateValue>;

class PracticeStore {
public:
    virtual ~PracticeStore() = default;
    // Creates the table with its indexes.
    virtual void createTable(const TableDef &table) = 0;
    // Adds one row; values are in the table's column order, one per column.
    virtual void insert(const TableDef &table, const std::vector<FieldValue> &values) = 0;
    // Makes everything written so far durable.
    virtual void commit() = 0;
};

// Fills rows of one table by column name, so a row names only the columns it
// sets (the others stay null). Catches the generator's own slips at once: an
// unknown column, a value of the wrong kind, a text longer than its column.
class TableWriter {
public:
    TableWriter(PracticeStore &store, const TableDef &table) : store_(store), table_(table) {}

    using Field = std::pair<std::string, FieldValue>;
    void add(std::initializer_list<Field> fields) { add(std::vector<Field>(fields)); }
    void add(const std::vector<Field> &fields);

    const TableDef &table() const { return table_; }

private:
    PracticeStore &store_;
    const TableDef &table_;
};

// Throws std::invalid_argument when the value cannot go into the column.
void CheckFieldValue(const TableDef &table, const ColumnDef &column, const FieldValue &value);

// Throws std::invalid_argument unless the row has one value per column.
void CheckRowSize(const TableDef &table, const std::vector<FieldValue> &values);

// SQL spellings shared by the backends: a table, column or index name in
// double quotes, and an index's fields as a quoted, comma-separated list.
std::string QuotedName(const std::string &name);
std::string IndexFieldList(const IndexDef &index);

} // namespace demo
