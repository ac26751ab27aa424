#pragma once
// A practice written through our own database engine: a new data dictionary
// whose tables and indexes are made by DDL, and whose rows are added by one
// prepared INSERT per table with every value bound as a parameter. Types as
// the engine keeps them: amounts as Money, dates as Date, flags as Logical,
// an empty text as the empty value.
#include <map>
#include <string>

#include "PracticeStore.h"
#include "dbe.h"

namespace demo {

class EnginePracticeStore : public PracticeStore {
public:
    // Creates the dictionary file (a name ending in ".ndd"); refuses one that
    // already exists. Everything goes into one transaction until commit();
    // what was not committed is rolled back when the store goes.
    explicit EnginePracticeStore(const std::string &dictionaryFile);
    ~EnginePracticeStore() override;
    EnginePracticeStore(const EnginePracticeStore &) = delete;
    EnginePracticeStore &operator=(const EnginePracticeStore &) = delete;

    void createTable(const TableDef &table) override;
    void insert(const TableDef &table, const std::vector<FieldValue> &values) override;
    void commit() override;

    // The engine's julian day of a date value (the day the engine stores).
    static int32_t JulianDay(const DateValue &date);

private:
    void execute(const std::string &sql);
    void bind(DBEHANDLE statement, uint32_t ordinal, const FieldValue &value);
    void check(uint32_t code, const std::string &what) const;

    std::string file_;
    DBEHANDLE connection_ = 0;
    std::map<std::string, DBEHANDLE> inserts_; // by table name
};

} // namespace demo
