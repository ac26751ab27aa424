#include "DbeTable.h"

#include <algorithm>
#include <cctype>

TDbeTable::~TDbeTable()
{
    try {
        Close();
    } catch (...) {
        // Closing a table that is going away: nothing left to report to.
    }
}

void TDbeTable::SetTableName(const std::string &name)
{
    if (Active())
        Error(SDataSetOpen);
    if (name != tableName_)
        IndexFiles().Clear();
    tableName_ = name;
    ReadDefaultIndex();
    DataEvent(dePropertyChange);
}

void TDbeTable::SetIndexCollationMismatch(TIndexCollationMismatch value)
{
    if (Active())
        Error(SDataSetOpen);
    collationMismatch_ = value;
}

void TDbeTable::ReadDefaultIndex()
{
    if (!OnDictionary() || !DbeConnection()->IsConnected() || tableName_.empty())
        return;
    char name[DBE_MAX_PATH_LEN + 1];
    uint16_t length = sizeof name;
    const uint32_t result = DbeDDGetTableProperty(DbeConnection()->ConnectionHandle(), tableName_.c_str(),
                                                  DBE_DD_TABLE_DEFAULT_INDEX, name, &length);
    std::string current = IndexName();
    std::transform(current.begin(), current.end(), current.begin(), ::toupper);
    // A table the dictionary does not know has no default index either (it opens as a free table).
    if (result == DBE_ERR_PROPERTY_NOT_SET || result == DBE_ERR_INVALID_OBJECT_NAME) {
        if (current == "DBE_DEFAULT")
            SetIndexName({});
        return;
    }
    Check(result);
    // A field list the program chose stays; only an unnamed index takes the default.
    if (IndexName().empty() && IndexFieldNames().empty())
        SetIndexName("DBE_DEFAULT");
}

DBEHANDLE TDbeTable::OpenCursorHandle()
{
    if (tableName_.empty())
        Error("Missing TableName property");
    uint32_t openOptions = 0;
    if (Exclusive)
        openOptions |= DBE_EXCLUSIVE;
    if (ReadOnly)
        openOptions |= DBE_READONLY;
    if (DbeConnection() && DbeConnection()->ReadOnly) {
        openOptions |= DBE_READONLY;
        ReadOnly = true;
    }
    if (collationMismatch_ == icmIgnore)
        openOptions |= DBE_IGNORE_COLLATION_MISMATCH;
    else if (collationMismatch_ == icmReindex)
        openOptions |= DBE_REINDEX_ON_COLLATION_MISMATCH;
    TDbeTableOptions &options = DbeTableOptions();
    const uint16_t lockType =
        options.DbeLockType() == TDbeLockType::Proprietary ? DBE_PROPRIETARY_LOCKING : DBE_COMPATIBLE_LOCKING;
    const uint16_t charType = options.DbeCharType() == TDbeCharType::ANSI ? DBE_ANSI : DBE_OEM;
    const uint16_t rights = options.DbeRightsCheck() ? DBE_CHECKRIGHTS : DBE_IGNORERIGHTS;
    if (DatabaseName().empty() && !DbeConnection())
        Error("One of the DatabaseName property or the DbeConnection property must have a value.");
    const bool dictionary = OnDictionary();
    const std::string freePath = Folder() + "/" + tableName_;
    const DBEHANDLE connection = ConnectionHandle();
    const uint16_t engineType = DbeEngineTableType(TableType());
    DBEHANDLE table = 0;
    uint32_t result = DbeOpenTable(connection, dictionary ? tableName_.c_str() : freePath.c_str(), nullptr,
                                   dictionary ? 0 : engineType, charType, lockType, rights, openOptions, &table);
    if (dictionary && result == DBE_ERR_INVALID_OBJECT_NAME) {
        // A table the dictionary does not know is a free table in its folder.
        result = DbeOpenTable(connection, freePath.c_str(), nullptr, engineType, charType, lockType, rights,
                              openOptions, &table);
    }
    Check(result);
    try {
        uint16_t actual = DBE_NDT;
        Check(DbeGetTableType(table, &actual));
        if (dictionary) {
            SetTableTypeFromEngine(actual);
            if (actual != DBE_NDT)
                FollowCharType(table);
        }
        if (!EncryptionPassword.empty()) {
            uint16_t encrypted = 0, enabled = 0;
            Check(DbeIsTableEncrypted(table, &encrypted));
            Check(DbeIsEncryptionEnabled(table, &enabled));
            if (encrypted && !enabled)
                Check(DbeEnableEncryption(table, EncryptionPassword.c_str()));
        }
    } catch (...) {
        DbeCloseTable(table);
        throw;
    }
    return table;
}

void TDbeTable::DeleteTable()
{
    if (Active())
        Error(SDataSetOpen);
    const DBEHANDLE table = OpenCursorHandle();
    const uint32_t result = DbeDeleteTable(table);
    if (result != 0) {
        DbeCloseTable(table);
        Check(result);
    }
}

void TDbeTable::RenameTable(const std::string &newName)
{
    if (!OnDictionary())
        TDbeDataSet::RenameTable(newName);
    if (Active())
        Error(SDataSetOpen);
    const DBEHANDLE connection = ConnectionHandle();
    Check(DbeDDRenameObject(connection, tableName_.c_str(), newName.c_str(), DBE_DD_TABLE_OBJECT, 0));
    tableName_ = newName;
}
