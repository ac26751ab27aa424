#pragma once
// One table of a data dictionary, or one free table file, opened by name and
// shown in the order of its active index.
#include <string>

#include "DbeDataSet.h"

enum TIndexCollationMismatch { icmError, icmIgnore, icmReindex };

class TDbeTable : public TDbeDataSet {
public:
    using TDbeDataSet::TDbeDataSet;
    ~TDbeTable() override;

    // The dictionary's table name, or the file name ("KVVERIFY.NDT") in the folder.
    std::string TableName() const override { return tableName_; }
    void SetTableName(const std::string &name);
    bool Exclusive = false;
    bool ReadOnly = false;
    std::string EncryptionPassword;
    TIndexCollationMismatch IndexCollationMismatch() const { return collationMismatch_; }
    void SetIndexCollationMismatch(TIndexCollationMismatch value);
    bool StoreDefs = false;
    std::string InfoExpression;

    // Deletes the closed table (and its indexes).
    void DeleteTable();
    // Renames a dictionary table; free tables cannot be renamed this way.
    void RenameTable(const std::string &newName) override;
    // The dictionary's default index becomes the active index when none is named.
    void ReadDefaultIndex() override;

protected:
    DBEHANDLE OpenCursorHandle() override;

private:
    std::string tableName_;
    TIndexCollationMismatch collationMismatch_ = icmError;
};
