#include "RejectTable.h"

#include "memdataset.h"

void DefineRejectionTable(TMemData &table)
{
    table.Name = "memRejections";
    table.AddField<TStringField>("ClaimNumber", 15);
    table.AddField<TMemoField>("Message");
    table.AddField<TBooleanField>("Rejected");
    table.Indexes().Add().SetFieldName("ClaimNumber");
    table.SetSortedField("ClaimNumber");
    table.Loaded();
}

bool MemRejectionsStore::Contains(const std::string &claimNumber)
{
    return table.LocateRecNo(claimNumber, "ClaimNumber") >= 0;
}

void MemRejectionsStore::Append(const RejectRow &row)
{
    table.Append();
    try {
        table.FieldByName("ClaimNumber").SetAsString(row.claimNumber);
        table.FieldByName("Rejected").SetAsBoolean(row.rejected);
        table.FieldByName("Message").SetAsString(row.message);
        table.Post();
    } catch (...) {
        // A half-made row must not stay pending for the next append.
        table.Cancel();
        throw;
    }
}
