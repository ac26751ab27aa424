#pragma once
// A practice written as one plain SQLite file, for tests and benchmarks that
// read a practice with SQLite itself. Types as SQLite holds
// them: texts as TEXT (an empty text as NULL, as the practice engine treats
// empty values), logicals as 0/1, amounts as REAL dollars, dates as
// "YYYY-MM-DD" texts.
#include <map>
#include <string>

#include "PracticeStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace demo {

class SqlitePracticeStore : public PracticeStore {
public:
    // Creates the file; refuses one that already exists. Everything goes into
    // one transaction until commit().
    explicit SqlitePracticeStore(const std::string &fileName);
    ~SqlitePracticeStore() override;
    SqlitePracticeStore(const SqlitePracticeStore &) = delete;
    SqlitePracticeStore &operator=(const SqlitePracticeStore &) = delete;

    void createTable(const TableDef &table) override;
    void insert(const TableDef &table, const std::vector<FieldValue> &values) override;
    void commit() override;

    // The date spelling of this backend.
    static std::string DateText(const DateValue &date);

private:
    void exec(const std::string &sql);
    [[noreturn]] void fail(const std::string &what);

    sqlite3 *db_ = nullptr;
    std::map<std::string, sqlite3_stmt *> inserts_;
};

} // namespace demo
