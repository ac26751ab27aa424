// The dataset conformance suite run against free tables of the engine.
#include <memory>

#include "DbDataSetSupport.h"
#include "DbeTable.h"

namespace {

struct DbeTableTraits {
    dbtest::TempFolder folder;

    std::unique_ptr<TDbeTable> Open(const ConformanceTable &table)
    {
        dbtest::MakeTable(folder.Path(), table);
        auto dataSet = std::make_unique<TDbeTable>();
        dataSet->SetDatabaseName(folder.Path());
        dataSet->SetTableName(table.Name);
        dataSet->SetIndexFieldNames(table.KeyFields);
        return dataSet;
    }
    std::unique_ptr<TDataSet> Create(const ConformanceTable &table) { return Open(table); }
    std::unique_ptr<TDataSet> CreateDetail(const ConformanceTable &table, TDataSource &master,
                                           const std::string &masterFields)
    {
        auto dataSet = Open(table);
        dataSet->SetMasterSource(&master);
        dataSet->SetMasterFields(masterFields);
        return dataSet;
    }
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(DbeTable, DataSetConformance, DbeTableTraits);
