#include "DataSetConformance.h"
#include "VectorDataSet.h"

namespace {

std::unique_ptr<TVectorDataSet> MakeVectorDataSet(const ConformanceTable &table)
{
    auto dataSet = std::make_unique<TVectorDataSet>();
    dataSet->Name = table.Name;
    for (const ConformanceField &field : table.Fields)
        dataSet->FieldDefs().Add(field.Name, field.Type, field.Size, field.Required);
    for (const VariantList &row : table.Rows)
        dataSet->AddRow(row);
    return dataSet;
}

struct VectorTraits {
    std::unique_ptr<TDataSet> Create(const ConformanceTable &table) { return MakeVectorDataSet(table); }

    std::unique_ptr<TDataSet> CreateDetail(const ConformanceTable &table, TDataSource &master,
                                           const std::string &masterFields)
    {
        auto dataSet = MakeVectorDataSet(table);
        dataSet->SetDetailFields(table.KeyFields);
        dataSet->SetMasterSource(&master);
        dataSet->SetMasterFields(masterFields);
        return dataSet;
    }
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Vector, DataSetConformance, VectorTraits);
