#include "PracticeReader.h"

#include <sstream>
#include <stdexcept>

#include "DemoSchema.h"
#include "EnginePracticeStore.h"

namespace demo {

namespace {

std::string FieldText(DBEHANDLE cursor, uint16_t field)
{
    uint16_t empty = 0;
    DbeCheck(DbeIsEmpty(cursor, DBEFIELD(field), &empty));
    if (empty)
        return "<null>";
    uint32_t length = 0;
    DbeGetField(cursor, DBEFIELD(field), nullptr, &length, DBE_RTRIM); // asks for the length
    std::string text(length + 1, '\0');
    length = static_cast<uint32_t>(text.size());
    DbeCheck(DbeGetField(cursor, DBEFIELD(field), text.data(), &length, DBE_RTRIM));
    text.resize(length);
    return text;
}

} // namespace

PracticeDb::PracticeDb(const std::string &dictionary)
{
    connection_.LoginPrompt = false;
    connection_.SetConnectPath(dictionary);
    connection_.SetIsConnected(true);
}

Rows PracticeDb::rows(const std::string &sql, const TParams &params) const
{
    DBEHANDLE statement = 0;
    DbeCheck(DbeCreateSQLStatement(handle(), &statement));
    struct Closer {
        DBEHANDLE statement;
        ~Closer() { DbeCloseSQLStatement(statement); }
    } closer{statement};
    if (DbePrepareSQL(statement, sql.c_str()) != 0)
        throw std::runtime_error(std::string(DbeError().what()) + " in " + sql);
    DbeBindParams(statement, params);
    DBEHANDLE cursor = 0;
    if (DbeExecuteSQL(statement, &cursor) != 0)
        throw std::runtime_error(std::string(DbeError().what()) + " in " + sql);
    Rows result;
    if (!cursor)
        return result;
    uint16_t fields = 0;
    DbeCheck(DbeGetNumFields(cursor, &fields));
    DbeCheck(DbeGotoTop(cursor));
    for (uint16_t eof = 0; DbeAtEOF(cursor, &eof) == 0 && !eof; DbeCheck(DbeSkip(cursor, 1))) {
        std::vector<std::string> row;
        for (uint16_t f = 1; f <= fields; ++f)
            row.push_back(FieldText(cursor, f));
        result.push_back(row);
    }
    return result;
}

std::string PracticeDb::value(const std::string &sql) const
{
    const Rows r = rows(sql);
    return r.empty() || r[0].empty() ? "<none>" : r[0][0];
}

int PracticeDb::count(const std::string &sql) const
{
    return std::stoi(value("Select count(*) From (" + sql + ")"));
}

std::string PracticeDb::dump() const
{
    std::ostringstream out;
    for (const TableDef &t : PracticeTables()) {
        out << "[" << t.name << "]\n";
        for (const auto &row : rows("Select * From " + QuotedName(t.name) + " Order By rowid")) {
            for (const std::string &v : row)
                out << v << "|";
            out << "\n";
        }
    }
    return out.str();
}

std::string Generate(const TempFolder &folder, const DemoOptions &options, const std::string &name)
{
    const std::string file = folder / name;
    EnginePracticeStore store(file);
    GenerateDemoPractice(store, options);
    return file;
}

} // namespace demo
