#pragma once
// The dataset: a cursor over records with one active record, the states a
// program moves it through (browse, edit, insert, set-key and the temporary
// states in which fields read other buffers), navigation, editing, bookmarks
// and the events around each step. Everything here is the same for every
// kind of dataset; a derived dataset (a database table or query, the
// in-memory dataset) supplies the storage through the protected "Internal"
// hooks below.
#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DBConsts.h"
#include "Field.h"
#include "FieldDefs.h"
#include "Set.h"
#include "Stream.h"
#include "Variant.h"

class TDataSource;

enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsInternalCalc
};
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
// Where a record buffer stands: on a stored record, at either end (a new
// record about to be appended or put first), or inserted before a record.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deDisabledStateChange
};
enum TDataAction { daFail, daAbort, daRetry };
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;
enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;
enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem>;
enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

// A bookmark's bytes, as the dataset that made it defines them; empty for none.
using TBookmark = std::string;

// One record as the dataset holds it while it is shown or worked on: a value
// per column (by FieldNo - 1), a value per calculated or lookup field, and
// where the record stands. A dataset may derive its own buffer to keep more.
struct TRecordBuffer {
    TRecordBuffer(size_t dataCount, size_t calcCount) : Values(dataCount), CalcValues(calcCount) {}
    virtual ~TRecordBuffer() = default;
    VariantList Values;
    VariantList CalcValues;
    TBookmark Bookmark;
    TBookmarkFlag BookmarkFlag = bfCurrent;
};

// A key being set up for a seek or a range (set-key state).
struct TKeyBuffer {
    TRecordBuffer Record{0, 0};
    bool Modified = false;
    bool Exclusive = false;
    int FieldCount = 0;
};

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet &)>;
using TFilterRecordEvent = std::function<void(TDataSet &, bool &accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet &, EDatabaseError &, TDataAction &)>;

class TDataSet {
public:
    TDataSet();
    // A derived dataset closes itself in its own destructor; the base can no
    // longer reach the derived storage here.
    virtual ~TDataSet();
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    std::string Name;

    // --- state ---
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Modified() const { return modified_; }
    bool CanModify() { return GetCanModify(); }
    // Recompute calculated fields whenever a field of the record being
    // edited changes.
    bool AutoCalcFields = true;

    // --- navigation ---
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to `distance` records (negative: back); the number moved.
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return !hasRecord_ && state_ != dsInsert; }
    int RecordCount() { return GetRecordCount(); }
    int RecNo() { return GetRecNo(); }
    virtual void SetRecNo(int value) {}
    // Whether RecNo and RecordCount give true positions (a grid's scroll bar).
    virtual bool IsSequenced() { return true; }
    void Refresh();
    void Resync(TResyncMode mode);
    // Searches by the dataset's own filter rules; Found tells the outcome.
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return found_; }

    // --- editing ---
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // Posts a modified record (or cancels an untouched one) before a move.
    void CheckBrowseMode();
    // Asks the controls to write their pending values into the fields.
    void UpdateRecord();

    // --- bookmarks ---
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark &bookmark);
    virtual bool BookmarkValid(const TBookmark &bookmark) { return false; }
    // -1, 0 or 1; an empty bookmark sorts after any other.
    virtual int CompareBookmarks(const TBookmark &a, const TBookmark &b);

    // --- fields ---
    int FieldCount() const { return int(fields_.size()); }
    TField *Fields(int index) const;
    TField *FindField(const std::string &name) const;
    // Raises "Field '%s' not found".
    TField &FieldByName(const std::string &name) const;
    // Moves on whenever a field object is added, removed or renamed: a field
    // found by name stays the one to read while this is unchanged.
    uint64_t FieldsVersion() const { return fieldsVersion_; }
    TField *FieldByNumber(int fieldNo) const;
    // The fields named in a ";" list; raises for an unknown name.
    std::vector<TField *> GetFieldList(const std::string &names) const;
    // The value of one field, or an array of the values of several.
    Variant FieldValues(const std::string &names) const;
    // Adds a field object of the program's own (a persistent field); the
    // dataset owns it. Only a closed dataset takes one, unless the derived
    // dataset can make room for it while open (TakeFieldWhileOpen).
    TField &AddField(std::unique_ptr<TField> field);
    template <class T>
    T &AddField(const std::string &name, int size = 0, TFieldKind kind = fkData)
    {
        auto field = std::make_unique<T>();
        field->SetFieldName(name);
        if (size > 0)
            field->SetSize(size);
        field->SetFieldKind(kind);
        return static_cast<T &>(AddField(std::move(field)));
    }
    // Takes a field object out of the dataset and destroys it. An open
    // dataset stays open (a pending edit is posted first); the other fields
    // keep their places.
    void RemoveField(TField &field);
    // True while the fields were made by the dataset from its field definitions.
    bool DefaultFields() const { return defaultFields_; }
    TFieldDefs &FieldDefs() { return fieldDefs_; }
    const TFieldDefs &FieldDefs() const { return fieldDefs_; }

    // --- filtering and searching ---
    const std::string &Filter() const { return filterText_; }
    void SetFilter(const std::string &text) { SetFilterText(text); }
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(TFilterOptions options);
    const TFilterRecordEvent &OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent handler);
    // Moves to the first record whose `keyFields` (";" list) hold `keyValues`
    // (one value, or an array with one per field); false leaves it in place.
    virtual bool Locate(const std::string &keyFields, const Variant &keyValues, TLocateOptions options);
    // The `resultFields` of the first such record without moving; null when none.
    virtual Variant Lookup(const std::string &keyFields, const Variant &keyValues, const std::string &resultFields);

    // --- controls ---
    // While disabled, no data source hears of moves or changes; enabling
    // again sends one data-set change.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }

    // --- keys (set-key state) ---
    void SetKey() { SetKeyBuffer(kiLookup, true); }
    void EditKey() { SetKeyBuffer(kiLookup, false); }
    bool KeyExclusive() const;
    void SetKeyExclusive(bool value);
    int KeyFieldCount() const;
    void SetKeyFieldCount(int value);

    // --- links ---
    // The master source of a detail dataset; none here.
    virtual TDataSource *GetDataSource() const { return nullptr; }
    // True when `source` shows this dataset or one of its masters.
    bool IsLinkedTo(const TDataSource *source) const;

    // --- what fields call ---
    // The value of `field` in the buffer the state selects; false for null.
    virtual bool GetFieldData(TField *field, Variant &value);
    // The same value as text ("" for null), as a string field reads it.
    virtual std::string GetFieldText(TField *field);
    // Writes `field` in the buffer the state selects, after the state checks.
    virtual void SetFieldData(TField *field, const Variant &value);
    virtual bool GetIsIndexField(TField *field) { return false; }
    virtual TFieldClass GetFieldClass(TFieldType type) { return DefaultFieldClass(type); }
    virtual std::unique_ptr<TStream> CreateBlobStream(TField *field, TBlobStreamMode mode) { return nullptr; }
    // Fills FieldDefs from the storage.
    virtual void InitFieldDefs() { InternalInitFieldDefs(); }
    virtual void UpdateIndexDefs() {}

    // --- events ---
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

protected:
    // ===== Hooks of a derived dataset =====
    // Opens the storage and fills FieldDefs; the base then makes the default
    // fields (unless the hook made fields itself) and binds them. On a
    // failure InternalClose follows, so it must cope with a half-open storage.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() {}
    // Reads the record at the cursor (gmCurrent) or the next/prior visible
    // one into `buffer`: values, bookmark (flag bfCurrent), then calculated
    // fields (GetCalcFields) and the client filter (FilterRecord). Records
    // the filter refuses are skipped. `doCheck` asks for an exception on error.
    virtual TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) = 0;
    // Cursor before the first / after the last record.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const TBookmark &bookmark) = 0;
    // Cursor onto the record a buffer holds.
    virtual void InternalSetToRecord(TRecordBuffer &buffer) { InternalGotoBookmark(buffer.Bookmark); }
    // Stores the active buffer: an edit over its record, an insert before the
    // record its bookmark names (bfInserted), first (bfBOF) or last (bfEOF);
    // leaves the cursor on the stored record.
    virtual void InternalPost() = 0;
    // Deletes the record at the cursor; leaves the cursor on the next one.
    virtual void InternalDelete() = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    virtual void InternalInitRecord(TRecordBuffer &buffer);
    virtual std::unique_ptr<TRecordBuffer> AllocRecordBuffer();
    virtual bool GetCanModify() { return true; }
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual bool FindRecord(bool restart, bool goForward) { return false; }
    virtual void SetFilterText(const std::string &text);
    // The record matching the keys (the cursor left on it when `syncCursor`);
    // nullptr when none. The base walks the records from the first.
    virtual std::unique_ptr<TRecordBuffer> LocateRecord(const std::string &keyFields, const Variant &keyValues,
                                                        TLocateOptions options, bool syncCursor);

    // ===== Events, overridable =====
    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(AfterRefresh); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }
    virtual void DoOnCalcFields() { Fire(OnCalcFields); }

    // ===== Helpers for derived datasets =====
    virtual void DataEvent(TDataEvent event, TField *field = nullptr, int info = 0);
    void SetState(TDataSetState value);
    // A temporary state in which fields read and write `buffer` (calc-fields,
    // internal-calc, filter); data sources hear nothing meanwhile. The state,
    // the modified mark and the buffers come back when the scope ends.
    class TTempState {
    public:
        TTempState(TDataSet &dataSet, TDataSetState state, TRecordBuffer *buffer = nullptr);
        ~TTempState();
        TTempState(const TTempState &) = delete;
        TTempState &operator=(const TTempState &) = delete;

    private:
        TDataSet &dataSet_;
        TDataSetState savedState_;
        bool savedModified_;
        TRecordBuffer *savedCalcBuffer_, *savedFilterBuffer_;
    };
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify();
    void CheckRequiredFields();
    // The buffer fields read and write in the current state; nullptr when none.
    TRecordBuffer *ActiveRecBuf();
    TRecordBuffer *ActiveBuffer() { return active_.get(); }
    // Whether the client filter (Filtered with OnFilterRecord) accepts the record.
    bool FilterRecord(TRecordBuffer &buffer);
    // Works out the calculated and lookup fields of a buffer.
    void GetCalcFields(TRecordBuffer &buffer);
    virtual void ClearCalcFields(TRecordBuffer &buffer);
    virtual void InitRecord(TRecordBuffer &buffer);
    // The storage cursor may no longer be on the active record.
    void CursorPosChanged() { cursorOnActive_ = false; }
    void UpdateCursorPos();
    // Stores a checked value into the state's buffer and tells the controls.
    void StoreFieldValue(TField *field, const Variant &value);
    // A field object is about to leave the dataset (RemoveField): a derived
    // dataset forgets what it keeps of it.
    virtual void FieldRemoving(TField &) {}
    // A field object is added to the open dataset: true when the derived
    // dataset made room for it (a field definition for a data field and
    // storage for its values); the base then binds it and reads the record
    // again. False refuses it as for any open dataset.
    virtual bool TakeFieldWhileOpen(TField &) { return false; }
    // Makes a field per definition. Fields added while the dataset opens
    // (here or in InternalOpen) go again when it closes.
    virtual void CreateFields();
    void SetDefaultFields(bool value) { defaultFields_ = value; }
    void BindFields(bool binding);
    void DestroyFields();
    void SetFound(bool found) { found_ = found; }
    // Runs an edit, post or delete step, offering a failure to its error event.
    void CheckOperation(const std::function<void()> &operation, const TDataSetErrorEvent &onError);
    TKeyBuffer &SetKeyBuffer(TKeyIndex index, bool clear);
    void PostKeyBuffer(bool commit);
    TKeyBuffer &KeyBuffer(TKeyIndex index) { return keyBuffers_[index]; }
    // Puts `values` into `fields` of the key buffer `index` (set-key state).
    void SetKeyFields(TKeyIndex index, const std::vector<TField *> &fields, const VariantList &values);
    // Whether a buffer's values match the keys, by the Locate rules.
    bool RecordMatches(TRecordBuffer &buffer, const std::vector<TField *> &fields, const VariantList &keys,
                       TLocateOptions options);

private:
    friend class TDataSource;
    friend class TField;

    void Fire(const TDataSetNotifyEvent &event) { if (event) event(*this); }
    void CloseCursor();
    void ClearBuffers();
    void ActivateBuffers();
    // Reads the next or prior record into the active buffer; false at either end.
    bool MoveCursor(TGetMode mode);
    // Replaces the active record with the one just read into the spare buffer.
    void TakeSpareBuffer();
    void BeginInsertAppend();
    void EndInsertAppend();
    void CalculateFields(TRecordBuffer &buffer);
    void UpdateCalcFields();
    void InitKeyBuffer(TKeyBuffer &key);
    // The key being set up; raises outside set-key state.
    TKeyBuffer &CurrentKey() const;
    void ChangeFilter(const std::function<void()> &change);
    Variant &Slot(TRecordBuffer &buffer, const TField &field);
    // After fields go or one is renamed.
    void RebuildFieldIndex();

    TDataSetState state_ = dsInactive;
    bool modified_ = false;
    bool bof_ = true, eof_ = true;
    bool hasRecord_ = false;       // the active buffer holds a record
    bool cursorOnActive_ = false;  // the storage cursor is on that record
    bool found_ = false;
    bool defaultFields_ = false;
    bool cursorOpen_ = false;
    int disableCount_ = 0;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    int calcFieldCount_ = 0;

    std::unique_ptr<TRecordBuffer> active_, spare_;
    TRecordBuffer *calcBuffer_ = nullptr;
    TRecordBuffer *filterBuffer_ = nullptr;
    std::array<TKeyBuffer, kiSave + 1> keyBuffers_;
    TKeyBuffer *keyBuffer_ = nullptr;

    std::vector<std::unique_ptr<TField>> fields_;
    // The first field of each name in fields_: programs look fields up by
    // name for every record they read.
    TNameIndex<TField *> fieldIndex_;
    uint64_t fieldsVersion_ = 0;
    TFieldDefs fieldDefs_{this};
    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_;
    TFilterRecordEvent onFilterRecord_;
    std::vector<TDataSource *> dataSources_;
};
