#pragma once
// memRejections, the in-memory table the reject scan fills: one row per claim
// number with its message lines and whether the claim was rejected.
#include "RejectScan.h"

class TMemData;

// The fields, index and sort order the viewer gives the table before it opens:
// ClaimNumber (string, 15), Message (memo), Rejected (boolean), indexed and
// sorted on ClaimNumber.
void DefineRejectionTable(TMemData &table);

// The scan's rows into the open table.
class MemRejectionsStore : public RejectStore {
public:
    explicit MemRejectionsStore(TMemData &table) : table(table) {}
    bool Contains(const std::string &claimNumber) override;
    void Append(const RejectRow &row) override;

private:
    TMemData &table;
};
