#pragma once
// The common base of the database datasets (TDbeTable, TDbeQuery): a dataset
// whose cursor is an engine table or cursor handle. It maps the engine's
// columns to fields, reads records with the engine's empty values as nulls,
// edits them under record locks (or the optimistic change check), and
// narrows and orders its rows with the engine's filters, scopes and indexes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataSet.h"
#include "DataSource.h"
#include "DbeBlob.h"
#include "DbeConnection.h"
#include "DbeRecord.h"
#include "dbe.h"

class TDbeDataSet;

enum TDbeTableType { ttDbeCDX, ttDbeNTX, ttDbeNDT, ttDbeDefault };
enum class TDbeLockType { Proprietary, Compatible };
enum class TDbeCharType { ANSI, OEM };
enum class TDbeFilterOption { IGNORE_WHEN_COUNTING, RESPECT_WHEN_COUNTING };
enum class TDbeScopeOption { IGNORE_SCOPES_WHEN_COUNTING, RESPECT_SCOPES_WHEN_COUNTING };
enum TDbeRecordCache { rcNone, rcStandard, rcAggressive };
enum TDbeAOFType { atDynamic, atKeySet, atFixed };
enum TDbeRecordLockingMode { lmPessimistic, lmOptimistic };
enum TSequencedLevel { slStandard, slExact };

// The engine's number for a table type (NTX 1, CDX 2, NDT and default 3).
uint16_t DbeEngineTableType(TDbeTableType type);

// How a dataset opens and uses its engine table. Options that the engine
// takes only at open are refused on an open dataset.
class TDbeTableOptions {
public:
    explicit TDbeTableOptions(TDbeDataSet &owner) : owner_(owner) {}

    TDbeLockType DbeLockType() const { return lockType_; }
    void SetDbeLockType(TDbeLockType value);
    TDbeCharType DbeCharType() const { return charType_; }
    void SetDbeCharType(TDbeCharType value);
    bool DbeRightsCheck() const { return rightsCheck_; }
    void SetDbeRightsCheck(bool value);
    TDbeRecordCache DbeRecordCache() const { return recordCache_; }
    void SetDbeRecordCache(TDbeRecordCache value);
    bool DbeOptimizedFilters() const { return optimizedFilters_; }
    void SetDbeOptimizedFilters(bool value);

    TDbeFilterOption DbeFilterOptions = TDbeFilterOption::IGNORE_WHEN_COUNTING;
    bool DbeFreshRecordCount = false;
    TDbeScopeOption DbeScopeOptions = TDbeScopeOption::IGNORE_SCOPES_WHEN_COUNTING;
    bool DbeAOFResolveImmediate = false;
    // Filled from the table's first index on open.
    uint32_t DbeIndexPageSize = 0;
    TDbeAOFType DbeAOFType = atDynamic;
    int DbeAutoKeyFieldCount = 0;
    bool DbeCalcFieldsBeforeFilter = false;
    TDbeRecordLockingMode DbeRecordLockingMode = lmPessimistic;
    bool DbePreserveSpaces = false;
    bool DbeNumericsAsFloats = false;

private:
    // Only the dataset's own character-type rule may bypass the open check.
    friend class TDbeDataSet;
    TDbeDataSet &owner_;
    TDbeLockType lockType_ = TDbeLockType::Proprietary;
    TDbeCharType charType_ = TDbeCharType::ANSI;
    bool rightsCheck_ = true;
    TDbeRecordCache recordCache_ = rcStandard;
    bool optimizedFilters_ = true;
};

// String columns; CaseInsensitive for the engine's case-insensitive type.
class TDbeStringField : public TStringField {
public:
    bool CaseInsensitive = false;
};

class TDbeBCDField : public TBCDField {};

// Names of index files opened with the table.
class TDbeIndexFiles {
public:
    // Raises "TDbeIndexFiles instances require a non-nil owner" without one.
    explicit TDbeIndexFiles(TDbeDataSet *owner);
    int Count() const { return int(names_.size()); }
    const std::string &operator[](int index) const { return names_.at(size_t(index)); }
    const std::vector<std::string> &Names() const { return names_; }
    // On an open dataset the file is opened (or its indexes closed) at once.
    void Add(const std::string &name);
    void Delete(int index);
    void Clear();

private:
    TDbeDataSet &owner_;
    std::vector<std::string> names_;
};

class TDbeDataSet : public TDataSet, public TDbeConnectionClient {
public:
    // `owner` is the window (or other holder) the dataset belongs to: a
    // DatabaseName prefers the connection of the same owner.
    explicit TDbeDataSet(const void *owner = nullptr, std::string ownerName = {});
    ~TDbeDataSet() override;

    const void *Owner() const override { return owner_; }
    const std::string &OwnerName() const { return ownerName_; }

    // --- where the data lives ---
    // A connection's name (bound to it), an alias of "dbe.ini" or a folder.
    std::string DatabaseName() const override { return databaseName_; }
    virtual void SetDatabaseName(const std::string &name);
    TDbeConnection *DbeConnection() const { return connection_; }
    void SetDbeConnection(TDbeConnection *connection);
    TDbeTableType TableType() const { return tableType_; }
    virtual void SetTableType(TDbeTableType type);
    TDbeTableOptions &DbeTableOptions() { return options_; }
    // The folder of the dataset's tables (no trailing separator).
    std::string Folder() const;
    virtual std::string TableName() const { return {}; }
    // The layer's version text, "8.10 (DBE 8.01a)".
    std::string Version() const;
    void SetVersion(const std::string &) {}

    // --- engine handles (DbeNoHandle while closed) ---
    DBEHANDLE TableHandle() const { return tableHandle_; }
    // The active index, or the table handle when no index is active.
    DBEHANDLE Handle() const { return cursorHandle_; }

    // --- positions ---
    bool Sequenced = false;
    TSequencedLevel SequencedLevel = slStandard;
    void SetRecNo(int value) override;
    bool BookmarkValid(const TBookmark &bookmark) override;
    int CompareBookmarks(const TBookmark &a, const TBookmark &b) override;

    // --- filters (the server filter is the engine's) ---
    void SetFiltered(bool value) override;

    // --- indexes ---
    const std::string &IndexName() const { return indexName_; }
    void SetIndexName(const std::string &name);
    const std::string &IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string &names);
    TIndexDefs &IndexDefs() { return indexDefs_; }
    TDbeIndexFiles &IndexFiles() { return indexFiles_; }
    void UpdateIndexDefs() override;
    // On a closed dataset the table is opened just to read its columns.
    void InitFieldDefs() override;

    // --- scopes and ranges ---
    bool Scoped() const { return scoped_; }
    void SetScoped(bool value);
    const std::string &ScopeBegin() const { return scopeBegin_; }
    void SetScopeBegin(const std::string &text);
    const std::string &ScopeEnd() const { return scopeEnd_; }
    void SetScopeEnd(const std::string &text);
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();
    void CancelRange();
    void SetRange(const VariantList &startValues, const VariantList &endValues);

    // --- master-detail ---
    TDataSource *MasterSource() const { return masterLink_.DataSource(); }
    void SetMasterSource(TDataSource *source);
    const std::string &MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(const std::string &names);
    TDataSource *GetDataSource() const override { return masterLink_.DataSource(); }

    // --- searching ---
    // Moves to the first key not below `values` in the active index.
    void FindNearest(const VariantList &values);
    void GotoNearestKey();
    // Moves to the record whose key equals `values`; false leaves the position.
    bool FindKey(const VariantList &values);
    bool GotoKey();
    // Null key values find nothing without a search.
    Variant Lookup(const std::string &keyFields, const Variant &keyValues, const std::string &resultFields) override;

    // --- fields ---
    bool GetFieldData(TField *field, Variant &value) override;
    std::string GetFieldText(TField *field) override;
    void SetFieldData(TField *field, const Variant &value) override;
    bool GetIsIndexField(TField *field) override;
    TFieldClass GetFieldClass(TFieldType type) override;
    std::unique_ptr<TStream> CreateBlobStream(TField *field, TBlobStreamMode mode) override;

    // Always refused by this layer.
    void UpdateStatus();
    void BatchMove();
    virtual void RenameTable(const std::string &newName);

    // The engine's last autoincrement value on this dataset.
    virtual uint32_t LastAutoInc();

    // What the bound connection asks of its datasets.
    void CloseForDisconnect() override;
    void CancelForRollback() override;
    void RefreshAfterRollback() override;
    void AliasTableTypeChanged(int aliasType) override;
    void Unbind() override { connection_ = nullptr; }
    const TDbeConnection *BoundConnection() const override { return connection_; }
    void ConnectionRenamed(const std::string &databaseName) override { databaseName_ = databaseName; }

protected:
    // Opens the engine table or cursor and returns its handle.
    virtual DBEHANDLE OpenCursorHandle() = 0;
    // Lets go of a prepared statement (queries).
    virtual void ReleaseStatement() {}
    // Opens every name of IndexFiles on the table just opened.
    virtual void OpenIndexFiles();

    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void CreateFields() override;
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const TBookmark &bookmark) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalRefresh() override;
    void InternalInitRecord(TRecordBuffer &buffer) override;
    std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override;
    bool GetCanModify() override;
    int GetRecordCount() override;
    int GetRecNo() override;
    bool FindRecord(bool restart, bool goForward) override;
    // Seeks on an index of the key fields, else searches with an engine filter.
    std::unique_ptr<TRecordBuffer> LocateRecord(const std::string &keyFields, const Variant &keyValues,
                                                TLocateOptions options, bool syncCursor) override;
    void SetFilterText(const std::string &text) override;
    void DoOnNewRecord() override;

    // Checks an engine result: a failure is raised with the engine's text.
    void Check(uint32_t result);
    DbeErrorContext ErrorContext() const;
    // Raises the layer's own error (code 5121, or the given code).
    [[noreturn]] void Error(const std::string &message, uint32_t code = DBE_ERR_LAYER);
    // The engine handle of the dataset's connection (connecting it, or the
    // folder's implicit connection); refuses an invalid handle.
    DBEHANDLE ConnectionHandle();
    bool OnDictionary() const;
    // The bound connection is the one DatabaseName names (or DatabaseName is empty).
    bool ConnectionIsNamed() const;
    bool IsNdt() const { return engineTableType_ == DBE_NDT; }
    void SetCanModify(bool value) { canModify_ = value; }
    // The character type the engine reports for a live cursor or dictionary table.
    void FollowCharType(DBEHANDLE handle);
    // TableType as the engine reports an opened table's type (1 NTX, 2 CDX, 3 NDT).
    void SetTableTypeFromEngine(uint16_t engineType);
    // An open dataset in browse mode read in the cursor's own order: no index,
    // range, scope, filter, master or index file.
    bool ReadsPlainCursor();
    // Takes `cursor` in place of the open one when its columns are those the
    // fields were made for, and moves to its first record; otherwise closes
    // `cursor` and returns false, the dataset left as it was.
    bool SwapCursor(DBEHANDLE cursor);

private:
    friend class TDbeBlobStream;
    friend class TDbeIndexFiles;
    friend class TDbeTableOptions;

    // One record as the dataset holds it: the engine's raw bytes, the position
    // it came from, and one cache per blob column.
    struct TDbeRecordBuffer : TRecordBuffer {
        TDbeRecordBuffer(size_t dataCount, size_t calcCount, size_t rawSize)
            : TRecordBuffer(dataCount, calcCount), Raw(rawSize), BlobCaches(dataCount)
        {
        }
        std::vector<uint8_t> Raw;
        uint32_t SeqNo = 0;
        uint32_t RecNo = 0;
        std::vector<std::unique_ptr<TDbeBlobCache>> BlobCaches; // by column; blob columns only
    };

    TDbeRecordBuffer &DbeBuffer(TRecordBuffer &buffer);
    TDbeRecordBuffer *ActiveDbeBuffer();
    const TDbeFieldDef &DefOf(const TField &field) const;
    bool SameColumns(DBEHANDLE cursor);
    // The handle's fields into descs_ and descNames_; false when they hold
    // more than count fields or namesLen bytes of names.
    bool DescribeFields(DBEHANDLE handle, uint16_t count, uint32_t namesLen);
    void FillBuffer(TDbeRecordBuffer &buffer);
    uint32_t CurrentSequence();
    uint32_t CurrentRecNo();
    int CountRecords();
    uint32_t BookmarkOf(const TBookmark &bookmark) const;
    bool AtEof();
    bool AtBof();
    uint8_t TableRights() const;
    void WriteModifiedColumns(TDbeRecordBuffer &buffer);
    void SetDefaultValue(TField &field, TDbeRecordBuffer &buffer);
    // Blob caches of a buffer, loaded for its record.
    TDbeBlobCache &BlobCache(TDbeRecordBuffer &buffer, const TField &field, bool force);
    void BlobStreamClosed(TField &field);

    // filters
    void SetServerFilter(const std::string &text);
    void ClearServerFilter();
    // scopes, ranges, indexes
    void ActivateScope();
    void DeactivateScope();
    // The handle of the index IndexName or IndexFieldNames names; the table's without one.
    DBEHANDLE FindIndexHandle();
    void SwitchIndex(bool byName);
    DBEHANDLE IndexHandleForFields(const std::string &fields);
    std::vector<std::string> IndexSegments(DBEHANDLE index);
    std::vector<std::string> ActiveIndexSegments();
    // A raw key of `values` for the leading segments of `index`.
    std::string RawKey(DBEHANDLE index, const VariantList &values, bool partialStrings);
    std::string BuildRawKey(DBEHANDLE index, const TRecordBuffer &keyRecord, int fieldCount);
    void SetRangeScopes(const std::string &top, const std::string &bottom);
    void SetKeyValue(DBEHANDLE index, const TDbeFieldDef &def, const Variant &value, bool partialStrings);
    void ApplyRangeKeys();
    void ClearRangeScopes();
    // The master's key values as the range of the active index's leading fields.
    void SetMasterRange();
    void MasterChanged();
    void MasterDisabled();
    // The values into the lookup key buffer, for the leading fields of the active index.
    void SetLookupKey(const VariantList &values);
    // Seeks the lookup key buffer's key on the active index.
    bool SeekKey(uint16_t seekType);
    // Locate and Lookup: the record matching the keys, the cursor left on it.
    bool Search(const std::string &keyFields, const Variant &keyValues, TLocateOptions options,
                TDbeRecordBuffer &temp);
    DBEHANDLE SearchIndex(const std::vector<TField *> &fields);
    bool FilterSearch(const std::vector<TField *> &fields, TLocateOptions options, TDbeRecordBuffer &temp);
    std::string BuildFilterString(const std::vector<TField *> &fields, bool caseInsensitive);
    bool CallFilterRecord(TRecordBuffer &buffer);
    // index files
    void OpenIndexFile(const std::string &name);
    void CloseIndexFile(const std::string &name);

    const void *owner_;
    std::string ownerName_;
    std::string databaseName_, aliasPath_;
    TDbeConnection *connection_ = nullptr;
    TDbeTableType tableType_ = ttDbeNDT;
    TDbeTableOptions options_{*this};

    DBEHANDLE tableHandle_ = DbeNoHandle;
    DBEHANDLE cursorHandle_ = DbeNoHandle;
    uint16_t engineTableType_ = DBE_NDT;
    uint32_t openOptions_ = 0;
    bool canModify_ = false;
    uint32_t recordSize_ = 0;
    std::vector<TDbeFieldDef> dbeFieldDefs_;
    // Scratch of DescribeFields, rewritten by every call.
    std::vector<DBEFIELDDESC> descs_;
    std::string descNames_;
    uint32_t editCrc_ = 0;

    std::string indexName_, indexFieldNames_;
    TIndexDefs indexDefs_{this};
    TDbeIndexFiles indexFiles_{this};
    bool scoped_ = false;
    std::string scopeBegin_, scopeEnd_;
    bool rangeActive_ = false;
    TMasterDataLink masterLink_{this};
};
