#include "DataSet.h"

#include <algorithm>
#include <cctype>

#include "DataSource.h"

namespace {

bool IsTextType(TFieldType type)
{
    switch (type) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftGuid:
    case ftMemo: case ftFmtMemo: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

std::string Upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Key values are compared in the kind of the stored value.
bool ValueMatches(TFieldType type, const Variant &stored, const Variant &key, TLocateOptions options)
{
    if (key.IsNull() || stored.IsNull())
        return key.IsNull() && stored.IsNull();
    if (IsTextType(type) || stored.Type() == TVarType::String || stored.Type() == TVarType::Bytes) {
        std::string a = stored.AsString();
        std::string b = key.AsString();
        if (options.Contains(loPartialKey) && a.size() > b.size())
            a.resize(b.size());
        if (options.Contains(loCaseInsensitive))
            return Upper(a) == Upper(b);
        return a == b;
    }
    switch (stored.Type()) {
    case TVarType::Boolean:
        return stored.AsBoolean() == key.AsBoolean();
    case TVarType::Integer:
        if (key.Type() == TVarType::Integer)
            return stored.AsInt64() == key.AsInt64();
        return stored.AsFloat() == key.AsFloat();
    case TVarType::Currency:
        if (key.Type() == TVarType::Float || key.Type() == TVarType::DateTime)
            return stored.AsFloat() == key.AsFloat();
        return stored.AsCurrency() == key.AsCurrency();
    case TVarType::DateTime:
        return stored.AsDateTime() == key.AsDateTime();
    default:
        return stored.AsFloat() == key.AsFloat();
    }
}

} // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    // The derived dataset has closed its storage; tell the sources the
    // dataset is gone.
    state_ = dsInactive;
    for (TDataSource *source : std::vector<TDataSource *>(dataSources_)) {
        source->dataSet_ = nullptr;
        source->UpdateState();
    }
}

// ---------------------------------------------------------------- open, close

void TDataSet::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        try {
            defaultFields_ = FieldCount() == 0;
            cursorOpen_ = true;
            InternalOpen();
            if (defaultFields_ && FieldCount() == 0)
                CreateFields();
            BindFields(true);
            active_ = AllocRecordBuffer();
            spare_ = AllocRecordBuffer();
            for (TKeyBuffer &key : keyBuffers_)
                InitKeyBuffer(key);
            keyBuffer_ = &keyBuffers_[kiLookup];
            ClearBuffers();
            InternalFirst();
            MoveCursor(gmNext);
            bof_ = true;
        } catch (...) {
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::CloseCursor()
{
    if (cursorOpen_) {
        cursorOpen_ = false;
        InternalClose();
    }
    BindFields(false);
    DestroyFields();
    defaultFields_ = false;
    ClearBuffers();
    active_.reset();
    spare_.reset();
    keyBuffer_ = nullptr;
}

// ---------------------------------------------------------------- buffers

std::unique_ptr<TRecordBuffer> TDataSet::AllocRecordBuffer()
{
    return std::make_unique<TRecordBuffer>(size_t(fieldDefs_.Count()), size_t(calcFieldCount_));
}

void TDataSet::ClearBuffers()
{
    hasRecord_ = false;
    cursorOnActive_ = false;
    bof_ = eof_ = true;
}

void TDataSet::ActivateBuffers()
{
    hasRecord_ = true;
    bof_ = eof_ = false;
}

void TDataSet::TakeSpareBuffer()
{
    std::swap(active_, spare_);
    cursorOnActive_ = true;
}

void TDataSet::UpdateCursorPos()
{
    if (cursorOnActive_ || !hasRecord_)
        return;
    switch (active_->BookmarkFlag) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(*active_); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    cursorOnActive_ = true;
}

bool TDataSet::MoveCursor(TGetMode mode)
{
    if (hasRecord_)
        UpdateCursorPos();
    if (GetRecord(*spare_, mode, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    TakeSpareBuffer();
    if (!hasRecord_)
        ActivateBuffers();
    return true;
}

TRecordBuffer *TDataSet::ActiveRecBuf()
{
    switch (state_) {
    case dsBrowse: return IsEmpty() ? nullptr : active_.get();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return active_.get();
    case dsCalcFields:
    case dsInternalCalc: return calcBuffer_;
    case dsFilter: return filterBuffer_;
    case dsSetKey: return keyBuffer_ ? &keyBuffer_->Record : nullptr;
    default: return nullptr;
    }
}

void TDataSet::InternalInitRecord(TRecordBuffer &buffer)
{
    std::fill(buffer.Values.begin(), buffer.Values.end(), Variant());
}

void TDataSet::ClearCalcFields(TRecordBuffer &buffer)
{
    std::fill(buffer.CalcValues.begin(), buffer.CalcValues.end(), Variant());
}

void TDataSet::InitRecord(TRecordBuffer &buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    buffer.Bookmark.clear();
    buffer.BookmarkFlag = bfInserted;
}

// ---------------------------------------------------------------- state

void TDataSet::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    state_ = value;
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSet::TTempState::TTempState(TDataSet &dataSet, TDataSetState state, TRecordBuffer *buffer)
    : dataSet_(dataSet), savedState_(dataSet.state_), savedModified_(dataSet.modified_),
      savedCalcBuffer_(dataSet.calcBuffer_), savedFilterBuffer_(dataSet.filterBuffer_)
{
    dataSet_.state_ = state;
    ++dataSet_.disableCount_;
    if (buffer && state == dsFilter)
        dataSet_.filterBuffer_ = buffer;
    else if (buffer)
        dataSet_.calcBuffer_ = buffer;
}

TDataSet::TTempState::~TTempState()
{
    dataSet_.state_ = savedState_;
    dataSet_.modified_ = savedModified_;
    dataSet_.calcBuffer_ = savedCalcBuffer_;
    dataSet_.filterBuffer_ = savedFilterBuffer_;
    --dataSet_.disableCount_;
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(SDataSetOpen);
}

void TDataSet::CheckCanModify()
{
    if (!GetCanModify())
        DatabaseError(SDataSetReadOnly);
}

// ---------------------------------------------------------------- navigation

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalFirst();
    MoveCursor(gmNext);
    bof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalLast();
    MoveCursor(gmPrior);
    eof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    DoBeforeScroll();
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = eof_ = false;
        for (; distance > 0; --distance, ++moved) {
            if (!MoveCursor(gmNext)) {
                eof_ = true;
                break;
            }
        }
        for (; distance < 0; ++distance, --moved) {
            if (!MoveCursor(gmPrior)) {
                bof_ = true;
                break;
            }
        }
        DataEvent(deDataSetScroll, nullptr, moved);
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::Resync(TResyncMode mode)
{
    if (mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(*spare_, gmCurrent, true) != grOK)
            DatabaseError(SRecordNotFound);
    } else if (GetRecord(*spare_, gmCurrent, false) != grOK && GetRecord(*spare_, gmNext, false) != grOK &&
               GetRecord(*spare_, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    TakeSpareBuffer();
    ActivateBuffers();
    DataEvent(deDataSetChange);
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    DoBeforeRefresh();
    UpdateCursorPos();
    InternalRefresh();
    Resync({});
    DoAfterRefresh();
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckOperation(const std::function<void()> &operation, const TDataSetErrorEvent &onError)
{
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError &error) {
            TDataAction action = daFail;
            if (onError)
                onError(*this, error, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                throw EAbort();
        }
    }
}

void TDataSet::Edit()
{
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    if (!hasRecord_) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(*active_);
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    modified_ = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // The new record goes before the current one; its buffer keeps that
    // record's bookmark so the cursor can find the place again.
    const bool empty = !hasRecord_;
    UpdateCursorPos();
    const TBookmark before = empty ? TBookmark() : active_->Bookmark;
    InitRecord(*active_);
    if (empty) {
        active_->BookmarkFlag = bfBOF;
    } else {
        active_->Bookmark = before;
        active_->BookmarkFlag = bfInserted;
    }
    hasRecord_ = true;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    InitRecord(*active_);
    active_->BookmarkFlag = bfEOF;
    hasRecord_ = true;
    bof_ = false;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post()
{
    UpdateRecord();
    switch (state_) {
    case dsEdit:
    case dsInsert:
        DataEvent(deCheckBrowseMode);
        DoBeforePost();
        CheckOperation(
            [this] {
                CheckRequiredFields();
                InternalPost();
            },
            OnPostError);
        SetState(dsBrowse);
        Resync({});
        DoAfterPost();
        break;
    case dsSetKey:
        PostKeyBuffer(true);
        break;
    default:
        break;
    }
}

void TDataSet::Cancel()
{
    switch (state_) {
    case dsEdit:
    case dsInsert: {
        DataEvent(deCheckBrowseMode);
        DoBeforeCancel();
        const bool scrolls = state_ == dsInsert;
        if (scrolls)
            DoBeforeScroll();
        UpdateCursorPos();
        InternalCancel();
        SetState(dsBrowse);
        Resync({});
        DoAfterCancel();
        if (scrolls)
            DoAfterScroll();
        break;
    }
    case dsSetKey:
        PostKeyBuffer(false);
        break;
    default:
        break;
    }
}

void TDataSet::Delete()
{
    CheckActive();
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (!hasRecord_)
        DatabaseError(SDataSetEmpty);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord()
{
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError(SNotEditing);
    DataEvent(deUpdateRecord);
}

void TDataSet::CheckRequiredFields()
{
    for (const auto &field : fields_) {
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull())
            DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
    }
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const
{
    if ((state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && hasRecord_ &&
        active_->BookmarkFlag == bfCurrent)
        return active_->Bookmark;
    return {};
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    if (bookmark.empty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    if (a.empty() || b.empty())
        return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------- fields

TField *TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        DatabaseError("Field index out of range");
    return fields_[size_t(index)].get();
}

TField *TDataSet::FindField(const std::string &name) const
{
    const auto found = fieldIndex_.find(name);
    return found == fieldIndex_.end() ? nullptr : found->second;
}

TField &TDataSet::FieldByName(const std::string &name) const
{
    TField *field = FindField(name);
    if (!field)
        DatabaseErrorFmt(SFieldNotFound, {name});
    return *field;
}

TField *TDataSet::FieldByNumber(int fieldNo) const
{
    for (const auto &field : fields_)
        if (field->FieldNo() == fieldNo)
            return field.get();
    return nullptr;
}

std::vector<TField *> TDataSet::GetFieldList(const std::string &names) const
{
    std::vector<TField *> list;
    for (const std::string &name : SplitFieldNames(names))
        list.push_back(&FieldByName(name));
    return list;
}

Variant TDataSet::FieldValues(const std::string &names) const
{
    const std::vector<TField *> list = GetFieldList(names);
    if (list.size() == 1)
        return list[0]->Value();
    VariantList values;
    for (TField *field : list)
        values.push_back(field->Value());
    return Variant::Array(std::move(values));
}

TField &TDataSet::AddField(std::unique_ptr<TField> field)
{
    if (!field->FieldName().empty() && FindField(field->FieldName()))
        DatabaseErrorFmt(SDuplicateFieldName, {field->FieldName()});
    const bool open = Active();
    if (open) {
        CheckBrowseMode();
        if (!TakeFieldWhileOpen(*field))
            DatabaseError(SDataSetOpen);
    }
    field->dataSet_ = this;
    // Fields made while opening are the dataset's own and go when it closes.
    field->createdByDataSet_ = cursorOpen_ && !open;
    fields_.push_back(std::move(field));
    fieldIndex_.try_emplace(fields_.back()->FieldName(), fields_.back().get());
    ++fieldsVersion_;
    if (open) {
        // Every buffer gets a place for the new field; the record is read again.
        BindFields(true);
        UpdateCursorPos();
        active_ = AllocRecordBuffer();
        spare_ = AllocRecordBuffer();
        for (TKeyBuffer &key : keyBuffers_)
            InitKeyBuffer(key);
        Resync({});
    }
    DataEvent(deFieldListChange);
    return *fields_.back();
}

void TDataSet::RemoveField(TField &field)
{
    if (field.dataSet_ != this)
        return;
    CheckBrowseMode();
    FieldRemoving(field);
    std::erase_if(fields_, [&](const std::unique_ptr<TField> &f) { return f.get() == &field; });
    RebuildFieldIndex();
    DataEvent(deFieldListChange);
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < fieldDefs_.Count(); ++i)
        fieldDefs_[i].CreateField(*this);
}

void TDataSet::DestroyFields()
{
    std::erase_if(fields_, [](const std::unique_ptr<TField> &field) { return field->createdByDataSet_; });
    RebuildFieldIndex();
}

void TDataSet::RebuildFieldIndex()
{
    ++fieldsVersion_;
    fieldIndex_.clear();
    for (const auto &field : fields_)
        fieldIndex_.try_emplace(field->FieldName(), field.get());
}

void TDataSet::BindFields(bool binding)
{
    calcFieldCount_ = 0;
    for (const auto &field : fields_) {
        field->fieldNo_ = 0;
        field->calcSlot_ = -1;
        if (!binding)
            continue;
        if (field->FieldKind() == fkData) {
            const TFieldDef &def = fieldDefs_.Find(field->FieldName());
            if (def.DataType != field->DataType())
                DatabaseErrorFmt(SFieldTypeMismatch,
                                 {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(def.DataType)});
            field->fieldNo_ = def.FieldNo();
        } else {
            field->fieldNo_ = -1;
            field->calcSlot_ = calcFieldCount_++;
        }
    }
}

Variant &TDataSet::Slot(TRecordBuffer &buffer, const TField &field)
{
    if (field.FieldKind() == fkData) {
        if (field.fieldNo_ < 1 || size_t(field.fieldNo_) > buffer.Values.size())
            DatabaseErrorFmt(SFieldNotFound, {field.FieldName()});
        return buffer.Values[size_t(field.fieldNo_ - 1)];
    }
    if (field.calcSlot_ < 0 || size_t(field.calcSlot_) >= buffer.CalcValues.size())
        DatabaseErrorFmt(SFieldNotFound, {field.FieldName()});
    return buffer.CalcValues[size_t(field.calcSlot_)];
}

bool TDataSet::GetFieldData(TField *field, Variant &value)
{
    TRecordBuffer *buffer = ActiveRecBuf();
    if (!buffer || (field->FieldKind() == fkData ? field->fieldNo_ < 1 : field->calcSlot_ < 0))
        return false;
    const Variant &stored = Slot(*buffer, *field);
    if (stored.IsNull())
        return false;
    value = stored;
    return true;
}

std::string TDataSet::GetFieldText(TField *field)
{
    Variant value;
    return GetFieldData(field, value) ? value.AsString() : std::string();
}

void TDataSet::SetFieldData(TField *field, const Variant &value)
{
    switch (state_) {
    case dsEdit: case dsInsert: case dsSetKey: case dsCalcFields:
    case dsFilter: case dsNewValue: case dsInternalCalc:
        break;
    default:
        DatabaseError(SNotEditing);
    }
    if (state_ == dsSetKey && (field->FieldNo() < 1 || !GetIsIndexField(field)))
        DatabaseErrorFmt(SNotIndexField, {field->DisplayName()});
    if (field->FieldKind() == fkData) {
        if (state_ == dsCalcFields)
            DatabaseError(SNotEditing);
        if (field->ReadOnly() && state_ != dsSetKey && state_ != dsFilter)
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
    }
    StoreFieldValue(field, value);
}

void TDataSet::StoreFieldValue(TField *field, const Variant &value)
{
    TRecordBuffer *buffer = ActiveRecBuf();
    if (!buffer)
        DatabaseError(SNotEditing);
    Slot(*buffer, *field) = value;
    if (state_ != dsCalcFields && state_ != dsInternalCalc && state_ != dsFilter && state_ != dsNewValue)
        DataEvent(deFieldChange, field);
}

// ---------------------------------------------------------------- calculated fields and filters

void TDataSet::GetCalcFields(TRecordBuffer &buffer)
{
    if (calcFieldCount_ == 0 && !OnCalcFields)
        return;
    TTempState temp(*this, dsCalcFields, &buffer);
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer &buffer)
{
    if (state_ != dsInternalCalc) {
        ClearCalcFields(buffer);
        for (const auto &field : fields_) {
            TDataSet *lookup = field->LookupDataSet();
            if (field->FieldKind() != fkLookup || !lookup || !lookup->Active())
                continue;
            const Variant keys = FieldValues(field->KeyFields());
            const Variant result = lookup->Lookup(field->LookupKeyFields(), keys, field->LookupResultField());
            StoreFieldValue(field.get(), result);
        }
    }
    DoOnCalcFields();
}

void TDataSet::UpdateCalcFields()
{
    if ((state_ == dsEdit || state_ == dsInsert) && AutoCalcFields && active_)
        GetCalcFields(*active_);
}

bool TDataSet::FilterRecord(TRecordBuffer &buffer)
{
    if (!filtered_ || !onFilterRecord_)
        return true;
    TTempState temp(*this, dsFilter, &buffer);
    bool accept = true;
    onFilterRecord_(*this, accept);
    return accept;
}

void TDataSet::SetFiltered(bool value)
{
    if (Active()) {
        CheckBrowseMode();
        if (filtered_ != value) {
            filtered_ = value;
            First();
        }
    } else {
        filtered_ = value;
    }
}

void TDataSet::ChangeFilter(const std::function<void()> &change)
{
    // An active filter is applied again from the first record.
    if (Active() && filtered_) {
        CheckBrowseMode();
        change();
        First();
    } else {
        change();
    }
}

void TDataSet::SetFilterText(const std::string &text)
{
    ChangeFilter([&] { filterText_ = text; });
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    ChangeFilter([&] { filterOptions_ = options; });
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler)
{
    ChangeFilter([&] { onFilterRecord_ = std::move(handler); });
}

// ---------------------------------------------------------------- locate and lookup

bool TDataSet::RecordMatches(TRecordBuffer &buffer, const std::vector<TField *> &fields, const VariantList &keys,
                             TLocateOptions options)
{
    TTempState temp(*this, dsFilter, &buffer);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!ValueMatches(fields[i]->DataType(), fields[i]->Value(), keys[i], options))
            return false;
    }
    return true;
}

std::unique_ptr<TRecordBuffer> TDataSet::LocateRecord(const std::string &keyFields, const Variant &keyValues,
                                                      TLocateOptions options, bool syncCursor)
{
    const std::vector<TField *> fields = GetFieldList(keyFields);
    const VariantList keys = fields.size() == 1 ? VariantList{keyValues} : keyValues.Elements();
    if (fields.empty() || keys.size() != fields.size())
        DatabaseErrorFmt(SFieldNotFound, {keyFields});
    auto buffer = AllocRecordBuffer();
    // The walk leaves the cursor elsewhere; it goes back to the active
    // record when next needed.
    CursorPosChanged();
    InternalFirst();
    while (GetRecord(*buffer, gmNext, true) == grOK) {
        if (RecordMatches(*buffer, fields, keys, options)) {
            if (!syncCursor)
                CursorPosChanged();
            return buffer;
        }
    }
    CursorPosChanged();
    return nullptr;
}

bool TDataSet::Locate(const std::string &keyFields, const Variant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    DoBeforeScroll();
    if (!LocateRecord(keyFields, keyValues, options, true))
        return false;
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

Variant TDataSet::Lookup(const std::string &keyFields, const Variant &keyValues, const std::string &resultFields)
{
    CheckBrowseMode();
    auto buffer = LocateRecord(keyFields, keyValues, {}, false);
    if (!buffer)
        return {};
    TTempState temp(*this, dsCalcFields, buffer.get());
    CalculateFields(*buffer);
    return FieldValues(resultFields);
}

// ---------------------------------------------------------------- controls and events

void TDataSet::DisableControls()
{
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0) {
        if (disableState_ != state_)
            DataEvent(deUpdateState);
        if (disableState_ != dsInactive && state_ != dsInactive)
            DataEvent(enableEvent_);
    }
}

void TDataSet::DataEvent(TDataEvent event, TField *field, int info)
{
    bool notify = !ControlsDisabled();
    switch (event) {
    case deFieldChange:
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc))
            modified_ = true;
        UpdateCalcFields();
        break;
    case deLayoutChange:
        if (ControlsDisabled())
            enableEvent_ = deLayoutChange;
        break;
    case deUpdateState:
        // A dataset that opens or closes while its controls are disabled
        // still tells its links whether it is active.
        if (ControlsDisabled()) {
            event = deDisabledStateChange;
            info = state_ != dsInactive;
            notify = true;
            if (!info)
                disableState_ = dsInactive;
        }
        break;
    default:
        break;
    }
    if (notify)
        for (TDataSource *source : std::vector<TDataSource *>(dataSources_))
            source->DataEvent(event, field, info);
}

bool TDataSet::IsLinkedTo(const TDataSource *source) const
{
    while (source) {
        const TDataSet *dataSet = source->DataSet();
        if (!dataSet)
            break;
        if (dataSet == this)
            return true;
        source = dataSet->GetDataSource();
    }
    return false;
}

// ---------------------------------------------------------------- keys

void TDataSet::InitKeyBuffer(TKeyBuffer &key)
{
    key = TKeyBuffer();
    key.Record.Values.resize(size_t(fieldDefs_.Count()));
}

TKeyBuffer &TDataSet::SetKeyBuffer(TKeyIndex index, bool clear)
{
    CheckBrowseMode();
    keyBuffers_[kiSave] = keyBuffers_[index];
    if (clear)
        InitKeyBuffer(keyBuffers_[index]);
    keyBuffer_ = &keyBuffers_[index];
    SetState(dsSetKey);
    modified_ = keyBuffer_->Modified;
    DataEvent(deDataSetChange);
    return *keyBuffer_;
}

void TDataSet::PostKeyBuffer(bool commit)
{
    DataEvent(deCheckBrowseMode);
    if (commit)
        keyBuffer_->Modified = modified_;
    else
        *keyBuffer_ = keyBuffers_[kiSave];
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
}

TKeyBuffer &TDataSet::CurrentKey() const
{
    if (state_ != dsSetKey)
        DatabaseError(SNotEditing);
    return *keyBuffer_;
}

bool TDataSet::KeyExclusive() const
{
    return CurrentKey().Exclusive;
}

void TDataSet::SetKeyExclusive(bool value)
{
    CurrentKey().Exclusive = value;
}

int TDataSet::KeyFieldCount() const
{
    return CurrentKey().FieldCount;
}

void TDataSet::SetKeyFieldCount(int value)
{
    CurrentKey().FieldCount = value;
}

void TDataSet::SetKeyFields(TKeyIndex index, const std::vector<TField *> &fields, const VariantList &values)
{
    TKeyBuffer *saved = keyBuffer_;
    TTempState temp(*this, dsSetKey);
    keyBuffer_ = &keyBuffers_[index];
    InitKeyBuffer(*keyBuffer_);
    try {
        for (size_t i = 0; i < values.size() && i < fields.size(); ++i)
            fields[i]->SetValue(values[i]);
    } catch (...) {
        keyBuffer_ = saved;
        throw;
    }
    keyBuffer_->FieldCount = int(std::min(values.size(), fields.size()));
    keyBuffer_->Modified = modified_;
    keyBuffer_ = saved;
}
