#pragma once
// TMemData: a dataset whose records live only in memory. Fields are declared
// like any dataset's; records are appended, edited, deleted, navigated and
// bookmarked, kept sorted on one field, searched, filtered by OnFilterRecord,
// and loaded from the binary stream format or a tab-separated text file.
// The reject list of the response viewer is one.
#include <memory>
#include <string>
#include <vector>

#include "DataSet.h"
#include "memcore.h"
#include "memfields.h"

class TCustomMemData;

// A further sorted view of the records, used to find the first record of a
// key quickly. Built on first use; then kept up to date as records are
// posted and deleted.
class TMemIndex {
public:
    explicit TMemIndex(TCustomMemData &dataSet) : dataSet_(dataSet) {}
    const std::string &FieldName() const { return fieldName_; }
    // On an open dataset the name must name a field (its spelling is kept);
    // on a closed one it is resolved when the dataset opens.
    void SetFieldName(const std::string &name);
    TMemSortOptions SortOptions() const { return sortOptions_; }
    void SetSortOptions(TMemSortOptions options);
    TField *Field() const { return field_; }
    bool Dirty() const { return dirty_; }
    void Assign(const TMemIndex &source);

private:
    friend class TCustomMemData;

    TCustomMemData &dataSet_;
    std::string fieldName_;
    TMemSortOptions sortOptions_;
    TField *field_ = nullptr;
    bool dirty_ = true;
    // Positions in the dataset's record order, in index order.
    std::vector<int> positions_;
};

class TMemIndexes {
public:
    explicit TMemIndexes(TCustomMemData &dataSet) : dataSet_(dataSet) {}
    TMemIndex &Add();
    int Count() const { return int(items_.size()); }
    TMemIndex &operator[](int index) { return *items_.at(size_t(index)); }
    void Delete(int index);
    void Clear() { items_.clear(); }
    // The first index on `field`; nullptr when none.
    TMemIndex *Find(const TField *field);

private:
    TCustomMemData &dataSet_;
    std::vector<std::unique_ptr<TMemIndex>> items_;
};

// When the stored "Data" is loaded: never, after every open, or once the
// component's properties are set (Loaded) on an active dataset.
enum TMemPersistentOption { poNone, poActive, poLoad };

class TMemPersistent {
public:
    TMemPersistentOption Option = poActive;
    // Records in the binary stream format; empty for none.
    std::string Data;
    void Assign(const TMemPersistent &source)
    {
        Option = source.Option;
        Data = source.Data;
    }
};

class TCustomMemData : public TDataSet {
public:
    TCustomMemData();
    ~TCustomMemData() override;

    // The dataset's own integer field "RecId": calculated, invisible, but
    // kept in the record; new records are numbered in it. nullptr once the
    // program has removed it.
    TField *RecId() const { return recId_; }
    TMemIndexes &Indexes() { return indexes_; }
    TMemPersistent &Persistent() { return persistent_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    // The field the records are kept sorted on (empty: insertion order);
    // a new value or new options sort the open dataset at once.
    const std::string &SortedField() const { return sortedField_; }
    void SetSortedField(const std::string &name);
    TMemSortOptions SortOptions() const { return sortOptions_; }
    void SetSortOptions(TMemSortOptions options);
    // True while records are read from a stream or a text file.
    bool Loading() const { return loading_; }
    // Set by every post, insert and delete since the dataset opened.
    bool DataModified() const { return dataModified_; }
    // The field storage of the open dataset; nullptr while closed.
    const TMemFields *MemFields() const { return memFields_.get(); }
    // Called once the component's properties are set, as a window does
    // after building it: resolves the indexes and, for poLoad, loads "Data".
    void Loaded();

    // --- navigation and bookmarks ---
    void SetRecNo(int value) override;
    bool BookmarkValid(const TBookmark &bookmark) override;
    int CompareBookmarks(const TBookmark &a, const TBookmark &b) override;

    // --- searching ---
    bool Locate(const std::string &keyFields, const Variant &keyValues, TLocateOptions options) override;
    Variant Lookup(const std::string &keyFields, const Variant &keyValues, const std::string &resultFields) override;
    // The record number of the first record holding the keys, or -1; the
    // cursor stays.
    int LocateRecNo(const Variant &keyValues, const std::string &keyFields);

    // --- filtering (OnFilterRecord while Filtered) ---
    void SetFiltered(bool value) override;
    void SetOnFilterRecord(TFilterRecordEvent handler) override;
    // Offers every record to OnFilterRecord again and goes to the first one shown.
    void RebuildFilteredList();
    // Offers the current record to OnFilterRecord again; a refused record
    // leaves the view (it stays in the dataset).
    void FilterCurrentRecord();

    // --- blobs, streams and text files ---
    std::unique_ptr<TStream> CreateBlobStream(TField *field, TBlobStreamMode mode) override;
    // Replaces all records with those of the binary stream (from its position).
    void LoadFromStream(TStream &stream);
    // Writes the data fields and all records in the binary stream format.
    void SaveToStream(TStream &stream);
    // Tab-separated: a line of field names, then a line per record.
    void SaveToTextFile(const std::string &fileName);
    void LoadFromTextFile(const std::string &fileName);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const TBookmark &bookmark) override;
    void InternalSetToRecord(TRecordBuffer &buffer) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalInsert() override;
    bool GetCanModify() override { return loading_ || !readOnly_; }
    int GetRecordCount() override;
    int GetRecNo() override;
    void ClearCalcFields(TRecordBuffer &buffer) override;
    // A field removed at run time leaves the indexes, and the field storage
    // of an open dataset; "RecId" leaves the dataset's reference.
    void FieldRemoving(TField &field) override;
    // A field added at run time to the open dataset gets its place in every
    // record (no value in the records there are).
    bool TakeFieldWhileOpen(TField &field) override;

    // Loading records fires none of these.
    void DoBeforeOpen() override { FireUnlessLoading(BeforeOpen); }
    void DoAfterOpen() override;
    void DoBeforeClose() override { FireUnlessLoading(BeforeClose); }
    void DoAfterClose() override { FireUnlessLoading(AfterClose); }
    void DoBeforeInsert() override { FireUnlessLoading(BeforeInsert); }
    void DoAfterInsert() override { FireUnlessLoading(AfterInsert); }
    void DoBeforePost() override { FireUnlessLoading(BeforePost); }
    void DoAfterPost() override { FireUnlessLoading(AfterPost); }
    void DoAfterCancel() override { FireUnlessLoading(AfterCancel); }
    void DoBeforeScroll() override { FireUnlessLoading(BeforeScroll); }
    void DoAfterScroll() override { FireUnlessLoading(AfterScroll); }
    void DoOnNewRecord() override { FireUnlessLoading(OnNewRecord); }

private:
    friend class TMemIndex;
    friend class TMemBlobStream;
    friend class TMemDataStreamer;
    friend class TMemDataStreamReader;
    friend class TMemDataStreamWriter;

    void FireUnlessLoading(const TDataSetNotifyEvent &event)
    {
        if (!loading_ && event)
            event(*this);
    }

    // ---- records and the cursor
    std::vector<TMemRecord> &Records() { return memFields_->Records; }
    int VisibleCount() const;
    int IndexOfId(int32_t id) const;
    int IndexOfBookmark(const TBookmark &bookmark) const;
    // Position of a record in the filtered list; -1 when it is not shown.
    int FilterPositionOf(int index) const;
    // The cursor onto a record (and its filter position, when shown).
    void SetCurrent(int index);
    void FillBuffer(TRecordBuffer &buffer, int index);
    // The buffer's values into a copy of the record's block and blobs.
    void StoreBuffer(TRecordBuffer &buffer, TMemRecord &record);
    Variant RecIdValue(TRecordBuffer &buffer);
    void SetRecIdValue(TRecordBuffer &buffer, const Variant &value);
    void GiveNumbers(TMemRecord &record);
    // Stores a new record from `buffer` at `position`, as a post of an
    // insert does; the index the record ends at.
    int AddStoredRecord(TRecordBuffer &buffer, int position);

    // ---- order
    TMemField *SortMemField();
    int CompareRecords(const TMemField &field, const TMemRecord &a, const TMemRecord &b, TMemSortOptions options);
    // Record positions ordered on a field (ties by "RecId").
    std::vector<int> SortedPositions(TMemField &field, TMemSortOptions options);
    // Sorts the records on SortedField, keeping the cursor's record number.
    void SortRecords();
    void Resort();
    // Moves a record whose sort value changed to its place; its new index.
    int MoveToSortedPlace(int index);
    // The records were reordered: old index -> new index.
    void RecordsMoved(const std::vector<int> &newIndexOf);
    void InvalidateIndexes();
    // Finds each index's field; `resolve` raises for a name that names none.
    void PrepareIndexes(bool resolve);
    void EnsureIndex(TMemIndex &index);
    // Clean indexes follow each record change in place, so a search after
    // a post does not sort every record again.
    void IndexesRecordInserted(int recordIndex);
    void IndexesRecordDeleted(int recordIndex);
    void IndexesRecordChanged(int recordIndex);
    // The stored field of an index that is up to date; nullptr otherwise.
    TMemField *CleanIndexField(TMemIndex &index);
    void PlaceInIndex(TMemIndex &index, TMemField &field, int recordIndex);

    // ---- searching
    struct TSearchKey {
        TMemField *Field;
        Variant Value;
    };
    std::vector<TSearchKey> SearchKeys(const std::string &keyFields, const Variant &keyValues);
    // The first record (index) holding the keys; -1 when none.
    int FindMatch(const std::string &keyFields, const Variant &keyValues, TLocateOptions options);
    int SearchStart(const TSearchKey &key, TLocateOptions options);
    bool MatchesKeys(const TMemRecord &record, const std::vector<TSearchKey> &keys, TLocateOptions options);

    // ---- filtering
    bool FilterWanted() const { return Filtered() && bool(OnFilterRecord()); }
    void DropFilteredView();
    void BuildFilteredList();

    // ---- loading
    void BeginLoad();
    void EndLoad();
    std::unique_ptr<TRecordBuffer> NewLoadBuffer();
    // Sets a field of a record being loaded, by the field's own conversions.
    void SetLoadValue(TRecordBuffer &buffer, TField &field, const Variant &value);
    void SetLoadText(TRecordBuffer &buffer, TField &field, const std::string &text);
    void AppendLoadedRecord(TRecordBuffer &buffer);
    void LoadPersistentData();
    // For blob streams: the buffer fields work on, and the change notice.
    TRecordBuffer *BlobBuffer() { return ActiveRecBuf(); }
    void BlobChanged(TField *field) { DataEvent(deFieldChange, field); }

    TField *recId_ = nullptr;
    std::unique_ptr<TMemFields> memFields_;
    std::vector<TField *> blobFields_;
    int current_ = -1;
    int filterPos_ = -1;
    // 1-based numbers of the records the filter shows, in record order.
    std::vector<int> filterList_;
    bool filterInUse_ = false;
    int32_t lastId_ = 0;
    std::string sortedField_;
    TMemSortOptions sortOptions_;
    bool loading_ = false;
    bool dataModified_ = false;
    bool readOnly_ = false;
    TMemIndexes indexes_{*this};
    TMemPersistent persistent_;
};

// The component the program's windows hold.
class TMemData : public TCustomMemData {
public:
    using TCustomMemData::TCustomMemData;
};
