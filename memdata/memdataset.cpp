// The in-memory dataset: field storage, records, the cursor, bookmarks and
// editing. Sorting, searching and filtering are in memdatasort.cpp; streams
// and text files in memstreamer.cpp and memtext.cpp.
#include "memdataset.h"

#include <algorithm>

#include "memblob.h"

namespace {

TBookmark BookmarkOf(int32_t id)
{
    TBookmark bookmark(4, '\0');
    PutAt(reinterpret_cast<uint8_t *>(bookmark.data()), 0, uint32_t(id), 4);
    return bookmark;
}

bool IdOf(const TBookmark &bookmark, int32_t &id)
{
    if (bookmark.size() != 4)
        return false;
    id = int32_t(GetAt(reinterpret_cast<const uint8_t *>(bookmark.data()), 0, 4));
    return true;
}

} // namespace

TCustomMemData::TCustomMemData()
{
    auto recId = std::make_unique<TIntegerField>();
    recId->SetFieldName("RecId");
    recId->SetFieldKind(fkCalculated);
    recId->SetVisible(false);
    recId_ = &AddField(std::move(recId));
}

TCustomMemData::~TCustomMemData()
{
    Close();
}

// ---------------------------------------------------------------- open, close

void TCustomMemData::InternalOpen()
{
    if (FieldCount() == 1 && FieldDefs().Count() > 0) {
        // Only "RecId" declared: the fields come from the definitions.
        CreateFields();
        SetDefaultFields(true);
    }
    std::vector<TField *> stored;
    blobFields_.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        TField *field = Fields(i);
        if (MemTypeCode(field->DataType()) == 0)
            throw EMemDataException(FormatMessage(SUnsupportedFieldType, {field->FieldName()}));
        if (field == recId_ || (field->FieldKind() == fkData && !IsBlobFieldType(field->DataType())))
            stored.push_back(field);
        else if (field->FieldKind() == fkData)
            blobFields_.push_back(field);
    }
    if (!DefaultFields()) {
        FieldDefs().Clear();
        for (int i = 0; i < FieldCount(); ++i) {
            TField *field = Fields(i);
            if (field->FieldKind() == fkData)
                FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
        }
    }
    memFields_ = std::make_unique<TMemFields>(stored, int(blobFields_.size()), recId_);
    lastId_ = 0;
    current_ = filterPos_ = -1;
    filterList_.clear();
    filterInUse_ = FilterWanted();
    dataModified_ = false;
    PrepareIndexes(true);
}

void TCustomMemData::InternalClose()
{
    memFields_.reset();
    blobFields_.clear();
    filterList_.clear();
    filterInUse_ = false;
    lastId_ = 0;
    current_ = filterPos_ = -1;
    // Default fields go with the close; the indexes find theirs again on open.
    for (int i = 0; i < indexes_.Count(); ++i) {
        indexes_[i].field_ = nullptr;
        indexes_[i].positions_.clear();
        indexes_[i].dirty_ = true;
    }
}

void TCustomMemData::Loaded()
{
    PrepareIndexes(Active());
    if (Active() && persistent_.Option == poLoad)
        LoadPersistentData();
}

void TCustomMemData::LoadPersistentData()
{
    if (persistent_.Data.empty())
        return;
    TMemoryStream stream(persistent_.Data);
    LoadFromStream(stream);
}

// ---------------------------------------------------------------- events

void TCustomMemData::DoAfterOpen()
{
    if (loading_)
        return;
    if (persistent_.Option == poActive)
        LoadPersistentData();
    FireUnlessLoading(AfterOpen);
}

// ---------------------------------------------------------------- records and the cursor

int TCustomMemData::VisibleCount() const
{
    if (!memFields_)
        return 0;
    return filterInUse_ ? int(filterList_.size()) : int(memFields_->Records.size());
}

int TCustomMemData::IndexOfId(int32_t id) const
{
    if (!memFields_)
        return -1;
    const auto &records = memFields_->Records;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].Id == id)
            return int(i);
    return -1;
}

int TCustomMemData::IndexOfBookmark(const TBookmark &bookmark) const
{
    int32_t id;
    return IdOf(bookmark, id) ? IndexOfId(id) : -1;
}

int TCustomMemData::FilterPositionOf(int index) const
{
    const auto it = std::lower_bound(filterList_.begin(), filterList_.end(), index + 1);
    return it != filterList_.end() && *it == index + 1 ? int(it - filterList_.begin()) : -1;
}

void TCustomMemData::SetCurrent(int index)
{
    current_ = index;
    if (filterInUse_) {
        const int position = FilterPositionOf(index);
        if (position >= 0)
            filterPos_ = position;
    }
}

Variant TCustomMemData::RecIdValue(TRecordBuffer &buffer)
{
    if (!recId_)
        return {};
    TTempState temp(*this, dsInternalCalc, &buffer);
    return recId_->Value();
}

void TCustomMemData::SetRecIdValue(TRecordBuffer &buffer, const Variant &value)
{
    if (!recId_)
        return;
    TTempState temp(*this, dsInternalCalc, &buffer);
    recId_->SetValue(value);
}

bool TCustomMemData::TakeFieldWhileOpen(TField &field)
{
    if (MemTypeCode(field.DataType()) == 0)
        throw EMemDataException(FormatMessage(SUnsupportedFieldType, {field.FieldName()}));
    if (field.FieldKind() != fkData)
        return true;
    // A field removed from the open dataset leaves its definition behind;
    // one added again under that name takes it over.
    if (const int def = FieldDefs().IndexOf(field.FieldName()); def >= 0) {
        TFieldDef &existing = FieldDefs()[def];
        existing.DataType = field.DataType();
        existing.Size = field.Size();
        if (field.Required())
            existing.Attributes.Include(faRequired);
        else
            existing.Attributes.Exclude(faRequired);
    } else {
        FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
    }
    if (IsBlobFieldType(field.DataType())) {
        memFields_->AddBlob();
        blobFields_.push_back(&field);
    } else {
        memFields_->Append(&field);
    }
    return true;
}

void TCustomMemData::FieldRemoving(TField &field)
{
    for (int i = 0; i < indexes_.Count(); ++i) {
        TMemIndex &index = indexes_[i];
        if (index.field_ == &field) {
            index.field_ = nullptr;
            index.fieldName_.clear();
            index.dirty_ = true;
            index.positions_.clear();
        }
    }
    // The records are no longer kept sorted on a field that is gone.
    if (!sortedField_.empty() && SameName(sortedField_, field.FieldName()))
        sortedField_.clear();
    if (&field == recId_)
        recId_ = nullptr;
    if (!memFields_)
        return;
    memFields_->Forget(&field);
    const auto blob = std::find(blobFields_.begin(), blobFields_.end(), &field);
    if (blob != blobFields_.end()) {
        memFields_->DropBlob(int(blob - blobFields_.begin()));
        blobFields_.erase(blob);
    }
}

void TCustomMemData::ClearCalcFields(TRecordBuffer &buffer)
{
    // "RecId" is calculated but stored: it outlives the recalculation.
    const Variant recId = RecIdValue(buffer);
    TDataSet::ClearCalcFields(buffer);
    SetRecIdValue(buffer, recId);
}

void TCustomMemData::FillBuffer(TRecordBuffer &buffer, int index)
{
    const TMemRecord &record = Records().at(size_t(index));
    for (int i = 0; i < memFields_->Count(); ++i) {
        const TMemField &memField = (*memFields_)[i];
        if (!memField.Field())
            continue;
        Variant value = memField.GetValue(record.Data.data());
        if (memField.Field() == recId_)
            SetRecIdValue(buffer, value);
        else
            buffer.Values.at(size_t(memField.Field()->FieldNo() - 1)) = std::move(value);
    }
    for (size_t i = 0; i < blobFields_.size(); ++i)
        buffer.Values.at(size_t(blobFields_[i]->FieldNo() - 1)) =
            MemBlobValue(blobFields_[i]->DataType(), record.Blobs[i]);
    buffer.Bookmark = BookmarkOf(record.Id);
    buffer.BookmarkFlag = bfCurrent;
    GetCalcFields(buffer);
}

void TCustomMemData::StoreBuffer(TRecordBuffer &buffer, TMemRecord &record)
{
    // Built aside, so a value that cannot be stored leaves the record whole.
    std::vector<uint8_t> data = record.Data;
    for (int i = 0; i < memFields_->Count(); ++i) {
        const TMemField &memField = (*memFields_)[i];
        if (!memField.Field())
            continue;
        const Variant value = memField.Field() == recId_
                                  ? RecIdValue(buffer)
                                  : buffer.Values.at(size_t(memField.Field()->FieldNo() - 1));
        memField.SetValue(data.data(), value);
    }
    for (size_t i = 0; i < blobFields_.size(); ++i)
        record.Blobs[i] = VariantToString(buffer.Values.at(size_t(blobFields_[i]->FieldNo() - 1)));
    record.Data = std::move(data);
}

TGetResult TCustomMemData::GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck)
{
    if (!memFields_) {
        if (doCheck)
            throw EMemDataException(SNoRecords);
        return grError;
    }
    const int count = VisibleCount();
    if (count == 0)
        return grEOF;
    int &position = filterInUse_ ? filterPos_ : current_;
    switch (mode) {
    case gmCurrent:
        if (position < 0 || position >= count) {
            if (doCheck)
                throw EMemDataException(SNoRecords);
            return grError;
        }
        break;
    case gmNext:
        if (position >= count - 1)
            return grEOF;
        position = std::max(position, -1) + 1;
        break;
    case gmPrior:
        if (position <= 0)
            return grBOF;
        position = std::min(position, count) - 1;
        break;
    }
    if (filterInUse_)
        current_ = filterList_[size_t(filterPos_)] - 1;
    FillBuffer(buffer, current_);
    return grOK;
}

void TCustomMemData::InternalFirst()
{
    current_ = filterPos_ = -1;
}

void TCustomMemData::InternalLast()
{
    current_ = memFields_ ? int(Records().size()) : 0;
    filterPos_ = int(filterList_.size());
}

int TCustomMemData::GetRecordCount()
{
    return VisibleCount();
}

int TCustomMemData::GetRecNo()
{
    if (!memFields_)
        return 0;
    UpdateCursorPos();
    const int position = filterInUse_ ? filterPos_ : current_;
    if (position < 0 && VisibleCount() > 0)
        return 1;
    return position + 1;
}

void TCustomMemData::SetRecNo(int value)
{
    CheckBrowseMode();
    if (value < 1 || value > VisibleCount())
        return;
    UpdateCursorPos();
    const int index = filterInUse_ ? filterList_[size_t(value - 1)] - 1 : value - 1;
    if (index == current_) {
        Resync({rmExact});
        return;
    }
    DoBeforeScroll();
    SetCurrent(index);
    Resync({rmExact});
    DoAfterScroll();
}

// ---------------------------------------------------------------- bookmarks

void TCustomMemData::InternalSetToRecord(TRecordBuffer &buffer)
{
    const int index = IndexOfBookmark(buffer.Bookmark);
    if (index >= 0)
        SetCurrent(index);
}

void TCustomMemData::InternalGotoBookmark(const TBookmark &bookmark)
{
    // From the active record, so a refused move leaves the cursor on it.
    UpdateCursorPos();
    const int index = IndexOfBookmark(bookmark);
    if (index < 0)
        throw EMemDataException(SBookmarkNotFound);
    if (filterInUse_ && FilterPositionOf(index) < 0)
        return;
    SetCurrent(index);
}

bool TCustomMemData::BookmarkValid(const TBookmark &bookmark)
{
    const int index = IndexOfBookmark(bookmark);
    return index >= 0 && (!filterInUse_ || FilterPositionOf(index) >= 0);
}

int TCustomMemData::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    if (a.empty() || b.empty())
        return TDataSet::CompareBookmarks(a, b);
    int32_t idA = 0, idB = 0;
    IdOf(a, idA);
    IdOf(b, idB);
    if (memFields_ && SortMemField()) {
        idA = IndexOfId(idA);
        idB = IndexOfId(idB);
    }
    return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

// ---------------------------------------------------------------- editing

void TCustomMemData::InternalInsert()
{
    // The new record shows the number it will get.
    if (TMemField *recId = memFields_->RecIdEntry())
        SetRecIdValue(*ActiveBuffer(), Variant(recId->LastNumber() + 1));
}

void TCustomMemData::GiveNumbers(TMemRecord &record)
{
    for (TMemField *memField : memFields_->NumberFields()) {
        const Variant value = memField->GetValue(record.Data.data());
        int64_t number = memField->LastNumber() + 1;
        if (!value.IsNull() && (loading_ || value.AsInt64() > memField->LastNumber()))
            number = value.AsInt64();
        memField->SetValue(record.Data.data(), Variant(number));
        memField->SetLastNumber(std::max(memField->LastNumber(), number));
    }
}

int TCustomMemData::AddStoredRecord(TRecordBuffer &buffer, int position)
{
    auto &records = Records();
    TMemRecord record = memFields_->NewRecord();
    StoreBuffer(buffer, record);
    GiveNumbers(record);
    record.Id = ++lastId_;
    position = std::clamp(position, 0, int(records.size()));
    records.insert(records.begin() + position, std::move(record));
    current_ = position;
    dataModified_ = true;
    // A load sorts, indexes and filters once, at its end.
    if (loading_) {
        InvalidateIndexes();
        return position;
    }
    IndexesRecordInserted(position);
    if (filterInUse_) {
        for (int &number : filterList_)
            if (number >= position + 1)
                ++number;
        filterPos_ = std::clamp(filterPos_, 0, int(filterList_.size()));
        filterList_.insert(filterList_.begin() + filterPos_, position + 1);
    }
    if (SortMemField())
        current_ = MoveToSortedPlace(position);
    return current_;
}

void TCustomMemData::InternalPost()
{
    TRecordBuffer &buffer = *ActiveBuffer();
    if (State() == dsEdit) {
        const int index = IndexOfBookmark(buffer.Bookmark);
        if (index < 0)
            DatabaseError(SRecordNotFound);
        TMemRecord &record = Records()[size_t(index)];
        const std::vector<uint8_t> before = record.Data;
        StoreBuffer(buffer, record);
        SetCurrent(index);
        TMemField *sortField = SortMemField();
        if (sortField && !sortField->SameValue(before.data(), record.Data.data()))
            SetCurrent(MoveToSortedPlace(index));
        IndexesRecordChanged(current_);
        dataModified_ = true;
    } else {
        // An append has put the cursor past the last record, an insert on
        // the record the new one goes before.
        AddStoredRecord(buffer, current_ < 0 ? 0 : current_);
    }
    FilterCurrentRecord();
}

void TCustomMemData::InternalDelete()
{
    auto &records = Records();
    const int index = current_;
    if (index < 0 || index >= int(records.size()))
        DatabaseError(SRecordNotFound);
    IndexesRecordDeleted(index);
    records.erase(records.begin() + index);
    dataModified_ = true;
    if (filterInUse_) {
        const int position = FilterPositionOf(index);
        if (position >= 0)
            filterList_.erase(filterList_.begin() + position);
        for (int &number : filterList_)
            if (number > index + 1)
                --number;
        filterPos_ = std::min(filterPos_, int(filterList_.size()) - 1);
        current_ = filterPos_ >= 0 ? filterList_[size_t(filterPos_)] - 1 : -1;
    } else {
        current_ = std::min(current_, int(records.size()) - 1);
    }
}

// ---------------------------------------------------------------- blobs

std::unique_ptr<TStream> TCustomMemData::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    return std::make_unique<TMemBlobStream>(field, mode);
}
