#include "PracticeStore.h"

#include <stdexcept>

namespace demo {

namespace {

bool Fits(ColumnType type, const FieldValue &value)
{
    switch (type) {
    case ColumnType::Char:
    case ColumnType::Memo: return std::holds_alternative<std::string>(value);
    case ColumnType::Integer: return std::holds_alternative<int64_t>(value);
    case ColumnType::Double: return std::holds_alternative<double>(value);
    case ColumnType::Money: return std::holds_alternative<MoneyValue>(value);
    case ColumnType::Date: return std::holds_alternative<DateValue>(value);
    case ColumnType::Logical: return std::holds_alternative<bool>(value);
    }
    return false;
}

} // namespace

void CheckFieldValue(const TableDef &table, const ColumnDef &column, const FieldValue &value)
{
    const std::string where = "\"" + table.name + "\"." + column.name;
    if (std::holds_alternative<std::monostate>(value))
        return;
    if (!Fits(column.type, value))
        throw std::invalid_argument(where + ": value of the wrong kind for " + EngineTypeName(column));
    if (column.type == ColumnType::Char && std::get<std::string>(value).size() > size_t(column.length))
        throw std::invalid_argument(where + ": \"" + std::get<std::string>(value) + "\" is longer than " +
                                    EngineTypeName(column));
}

void CheckRowSize(const TableDef &table, const std::vector<FieldValue> &values)
{
    if (values.size() != table.columns.size())
        throw std::invalid_argument("\"" + table.name + "\": row of " + std::to_string(values.size()) +
                                    " values for " + std::to_string(table.columns.size()) + " columns");
}

std::string QuotedName(const std::string &name)
{
    std::string quoted = "\"";
    for (char ch : name) {
        quoted += ch;
        if (ch == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string IndexFieldList(const IndexDef &index)
{
    std::string fields;
    for (const std::string &field : index.fields)
        fields += (fields.empty() ? "" : ", ") + QuotedName(field);
    return fields;
}

void TableWriter::add(const std::vector<Field> &fields)
{
    std::vector<FieldValue> row(table_.columns.size());
    std::vector<bool> set(table_.columns.size(), false);
    for (const auto &[name, value] : fields) {
        const int index = table_.ColumnIndex(name);
        if (index < 0)
            throw std::invalid_argument("\"" + table_.name + "\" has no column " + std::string(name));
        if (set[index])
            throw std::invalid_argument("\"" + table_.name + "\"." + std::string(name) + " given twice");
        CheckFieldValue(table_, table_.columns[index], value);
        row[index] = value;
        set[index] = true;
    }
    store_.insert(table_, row);
}

} // namespace demo
