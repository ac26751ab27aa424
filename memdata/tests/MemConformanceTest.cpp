// TMemData against the dataset model's conformance suite. A closed TMemData
// holds no records, so the table's rows travel in its stored "Data", which
// every open loads.
#include "DataSetConformance.h"
#include "memdataset.h"

namespace {

struct MemDataTraits {
    std::unique_ptr<TDataSet> Create(const ConformanceTable &table)
    {
        auto dataSet = std::make_unique<TMemData>();
        dataSet->Name = table.Name;
        for (const ConformanceField &field : table.Fields)
            dataSet->FieldDefs().Add(field.Name, field.Type, field.Size, field.Required);
        dataSet->Open();
        for (const VariantList &row : table.Rows) {
            dataSet->Append();
            for (size_t i = 0; i < row.size(); ++i)
                dataSet->FieldByName(table.Fields[i].Name).SetValue(row[i]);
            dataSet->Post();
        }
        TMemoryStream stream;
        dataSet->SaveToStream(stream);
        dataSet->Persistent().Data = stream.Bytes();
        dataSet->Close();
        return dataSet;
    }

    // The in-memory dataset follows no master.
    std::unique_ptr<TDataSet> CreateDetail(const ConformanceTable &, TDataSource &, const std::string &)
    {
        return nullptr;
    }
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(MemData, DataSetConformance, MemDataTraits);
