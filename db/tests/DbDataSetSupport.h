#pragma once
// Fixtures for the dataset tests: a private folder of free tables, SQL run
// straight through the engine, and tables filled from a table of rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "DataSetConformance.h"
#include "DateTime.h"
#include "dbe.h"

namespace dbtest {

inline std::string LastEngineError()
{
    char buf[DBE_MAX_ERROR_LEN + 1];
    uint16_t len = sizeof buf;
    uint32_t code = 0;
    DbeGetLastError(&code, buf, &len);
    return std::to_string(code) + ": " + std::string(buf, len);
}

// A folder of its own, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "dbds_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        if (info)
            name += std::string("_") + info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        path_ = (std::filesystem::temp_directory_path() / name).string();
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A connection of the test's own to a folder or dictionary.
class EngineConnection {
public:
    explicit EngineConnection(const std::string &path)
    {
        EXPECT_EQ(0u, DbeConnect(path.c_str(), &handle_)) << LastEngineError();
    }
    ~EngineConnection() { DbeDisconnect(handle_); }
    EngineConnection(const EngineConnection &) = delete;
    EngineConnection &operator=(const EngineConnection &) = delete;
    DBEHANDLE Handle() const { return handle_; }

    void Run(const std::string &sql)
    {
        DBEHANDLE statement = 0, cursor = 0;
        ASSERT_EQ(0u, DbeCreateSQLStatement(handle_, &statement)) << LastEngineError();
        EXPECT_EQ(0u, DbeExecuteSQLDirect(statement, sql.c_str(), &cursor)) << sql << "\n" << LastEngineError();
        if (cursor)
            DbeCloseTable(cursor);
        DbeCloseSQLStatement(statement);
    }

private:
    DBEHANDLE handle_ = 0;
};

inline std::string DdlType(const ConformanceField &field)
{
    switch (field.Type) {
    case ftInteger: return "Integer";
    case ftString: return "Char(" + std::to_string(field.Size) + ")";
    case ftDate: return "Date";
    case ftFloat: return "Double";
    case ftBoolean: return "Logical";
    case ftMemo: return "Memo";
    case ftBlob: return "Blob";
    case ftTime: return "Time";
    case ftDateTime: return "Timestamp";
    default: ADD_FAILURE() << "no DDL type for " << FieldTypeName(field.Type); return "Integer";
    }
}

// Writes one value into the pending record of an engine table.
inline void SetEngineValue(DBEHANDLE table, const ConformanceField &field, const Variant &value)
{
    const char *name = field.Name.c_str();
    uint32_t result = 0;
    if (value.IsNull())
        result = DbeSetEmpty(table, name);
    else if (field.Type == ftInteger)
        result = DbeSetLong(table, name, int32_t(value.AsInt64()));
    else if (field.Type == ftDate)
        result = DbeSetJulian(table, name, DateTimeToJulianDay(value.AsDateTime()));
    else if (field.Type == ftFloat)
        result = DbeSetDouble(table, name, value.AsFloat());
    else if (field.Type == ftBoolean)
        result = DbeSetLogical(table, name, value.AsBoolean() ? 1 : 0);
    else {
        const std::string text = value.AsString();
        result = DbeSetField(table, name, text.data(), uint32_t(text.size()));
    }
    EXPECT_EQ(0u, result) << field.Name << ": " << LastEngineError();
}

// Creates `table` as a free table in `folder` with an index named KEY on its
// key fields (and one index per further list in `moreIndexes`), and fills it.
inline void MakeTable(const std::string &folder, const ConformanceTable &table,
                      const std::vector<std::pair<std::string, std::string>> &moreIndexes = {})
{
    EngineConnection connection(folder);
    std::string ddl = "Create Table \"" + table.Name + "\" (";
    for (size_t i = 0; i < table.Fields.size(); ++i)
        ddl += (i ? ", \"" : "\"") + table.Fields[i].Name + "\" " + DdlType(table.Fields[i]);
    connection.Run(ddl + ")");
    const auto indexOn = [&](const std::string &name, std::string fields) {
        for (char &c : fields)
            if (c == ';')
                c = ',';
        connection.Run("Create Index " + name + " on \"" + table.Name + ".NDT\" (" + fields + ")");
    };
    if (!table.KeyFields.empty())
        indexOn("KEY", table.KeyFields);
    for (const auto &[name, fields] : moreIndexes)
        indexOn(name, fields);
    DBEHANDLE handle = 0;
    const std::string path = folder + "/" + table.Name;
    ASSERT_EQ(0u, DbeOpenTable(connection.Handle(), path.c_str(), nullptr, DBE_NDT, DBE_ANSI, DBE_PROPRIETARY_LOCKING,
                               DBE_CHECKRIGHTS, 0, &handle))
        << LastEngineError();
    for (const VariantList &row : table.Rows) {
        ASSERT_EQ(0u, DbeAppendRecord(handle)) << LastEngineError();
        for (size_t i = 0; i < row.size() && i < table.Fields.size(); ++i)
            SetEngineValue(handle, table.Fields[i], row[i]);
        ASSERT_EQ(0u, DbeWriteRecord(handle)) << LastEngineError();
    }
    DbeCloseTable(handle);
}

} // namespace dbtest
