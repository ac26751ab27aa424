// The in-memory dataset's order (SortedField and the indexes), its searches
// (Locate, Lookup, LocateRecNo) and its OnFilterRecord view.
#include <algorithm>
#include <cassert>
#include <functional>
#include <numeric>

#include "memdataset.h"

namespace {

template <class T>
int Order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The first of `count` positions at which `compareAt` is not below zero;
// `compareAt` must not fall along the positions.
int LowerBound(int count, const std::function<int(int)> &compareAt)
{
    int low = 0, high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareAt(middle) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

// ---------------------------------------------------------------- TMemIndex

void TMemIndex::SetFieldName(const std::string &name)
{
    if (SameName(name, fieldName_))
        return;
    if (dataSet_.Active() && !name.empty()) {
        TField &field = dataSet_.FieldByName(name);
        field_ = &field;
        fieldName_ = field.FieldName();
    } else {
        field_ = nullptr;
        fieldName_ = name;
    }
    dirty_ = true;
    positions_.clear();
}

void TMemIndex::SetSortOptions(TMemSortOptions options)
{
    if (options == sortOptions_)
        return;
    sortOptions_ = options;
    dirty_ = true;
}

void TMemIndex::Assign(const TMemIndex &source)
{
    SetFieldName(source.fieldName_);
    SetSortOptions(source.sortOptions_);
}

TMemIndex &TMemIndexes::Add()
{
    items_.push_back(std::make_unique<TMemIndex>(dataSet_));
    return *items_.back();
}

void TMemIndexes::Delete(int index)
{
    items_.erase(items_.begin() + index);
}

TMemIndex *TMemIndexes::Find(const TField *field)
{
    for (const auto &index : items_)
        if (index->Field() == field)
            return index.get();
    return nullptr;
}

// ---------------------------------------------------------------- order

TMemField *TCustomMemData::SortMemField()
{
    if (!memFields_ || sortedField_.empty())
        return nullptr;
    TField *field = FindField(sortedField_);
    return field ? memFields_->Find(field) : nullptr;
}

int TCustomMemData::CompareRecords(const TMemField &field, const TMemRecord &a, const TMemRecord &b,
                                   TMemSortOptions options)
{
    int c = CompareMemValues(field.DataType(), field.GetValue(a.Data.data()), field.GetValue(b.Data.data()),
                             options.Contains(soCaseInsensitive));
    if (const TMemField *recId = memFields_->RecIdEntry(); c == 0 && recId)
        c = CompareMemValues(ftInteger, recId->GetValue(a.Data.data()), recId->GetValue(b.Data.data()), false);
    if (c == 0)
        c = Order(a.Id, b.Id);
    return options.Contains(soDesc) ? -c : c;
}

std::vector<int> TCustomMemData::SortedPositions(TMemField &field, TMemSortOptions options)
{
    const auto &records = Records();
    const TMemField *recId = memFields_->RecIdEntry();
    // Each value decoded once, not at every comparison.
    std::vector<Variant> values, numbers;
    values.reserve(records.size());
    numbers.reserve(records.size());
    for (const TMemRecord &record : records) {
        values.push_back(field.GetValue(record.Data.data()));
        numbers.push_back(recId ? recId->GetValue(record.Data.data()) : Variant());
    }
    const bool caseInsensitive = options.Contains(soCaseInsensitive);
    const bool descending = options.Contains(soDesc);
    std::vector<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        int c = CompareMemValues(field.DataType(), values[size_t(x)], values[size_t(y)], caseInsensitive);
        if (c == 0)
            c = CompareMemValues(ftInteger, numbers[size_t(x)], numbers[size_t(y)], false);
        if (c == 0)
            c = Order(records[size_t(x)].Id, records[size_t(y)].Id);
        return descending ? c > 0 : c < 0;
    });
    return order;
}

void TCustomMemData::SortRecords()
{
    TMemField *field = SortMemField();
    if (!field)
        return;
    auto &records = Records();
    const std::vector<int> order = SortedPositions(*field, sortOptions_);
    std::vector<TMemRecord> sorted;
    sorted.reserve(records.size());
    std::vector<int> newIndexOf(records.size());
    for (size_t k = 0; k < order.size(); ++k) {
        sorted.push_back(std::move(records[size_t(order[k])]));
        newIndexOf[size_t(order[k])] = int(k);
    }
    records = std::move(sorted);
    // The cursor keeps its record number, whatever record now holds it.
    const int position = filterInUse_ ? filterPos_ : current_;
    RecordsMoved(newIndexOf);
    if (filterInUse_) {
        filterPos_ = position;
        if (position >= 0 && position < int(filterList_.size()))
            current_ = filterList_[size_t(position)] - 1;
    } else {
        current_ = position;
    }
}

void TCustomMemData::Resort()
{
    if (!Active() || loading_)
        return;
    UpdateCursorPos();
    SortRecords();
    Resync({});
}

void TCustomMemData::SetSortedField(const std::string &name)
{
    if (Active() && !loading_)
        CheckBrowseMode();
    sortedField_ = name;
    Resort();
}

void TCustomMemData::SetSortOptions(TMemSortOptions options)
{
    if (Active() && !loading_)
        CheckBrowseMode();
    sortOptions_ = options;
    Resort();
}

int TCustomMemData::MoveToSortedPlace(int index)
{
    auto &records = Records();
    TMemField &field = *SortMemField();
    const int count = int(records.size());
    int at = index;
    while (at > 0 && CompareRecords(field, records[size_t(index)], records[size_t(at - 1)], sortOptions_) < 0)
        --at;
    if (at == index)
        while (at + 1 < count &&
               CompareRecords(field, records[size_t(index)], records[size_t(at + 1)], sortOptions_) > 0)
            ++at;
    if (at == index)
        return index;
    std::vector<int> newIndexOf(static_cast<size_t>(count));
    std::iota(newIndexOf.begin(), newIndexOf.end(), 0);
    if (at < index) {
        std::rotate(records.begin() + at, records.begin() + index, records.begin() + index + 1);
        for (int k = at; k < index; ++k)
            newIndexOf[size_t(k)] = k + 1;
    } else {
        std::rotate(records.begin() + index, records.begin() + index + 1, records.begin() + at + 1);
        for (int k = index + 1; k <= at; ++k)
            newIndexOf[size_t(k)] = k - 1;
    }
    newIndexOf[size_t(index)] = at;
    RecordsMoved(newIndexOf);
    return at;
}

void TCustomMemData::RecordsMoved(const std::vector<int> &newIndexOf)
{
    for (int &number : filterList_)
        number = newIndexOf[size_t(number - 1)] + 1;
    std::sort(filterList_.begin(), filterList_.end());
    // An index orders by value, not by place: only its positions change.
    for (int i = 0; i < indexes_.Count(); ++i)
        if (!indexes_[i].dirty_)
            for (int &position : indexes_[i].positions_)
                position = newIndexOf[size_t(position)];
    if (current_ >= 0 && current_ < int(newIndexOf.size()))
        SetCurrent(newIndexOf[size_t(current_)]);
}

void TCustomMemData::InvalidateIndexes()
{
    for (int i = 0; i < indexes_.Count(); ++i)
        indexes_[i].dirty_ = true;
}

void TCustomMemData::PrepareIndexes(bool resolve)
{
    for (int i = 0; i < indexes_.Count(); ++i) {
        TMemIndex &index = indexes_[i];
        // A name given while the dataset was closed is checked now, as it
        // would have been on an open one.
        if (resolve && !index.fieldName_.empty()) {
            index.field_ = &FieldByName(index.fieldName_);
            index.fieldName_ = index.field_->FieldName();
        } else {
            index.field_ = index.fieldName_.empty() ? nullptr : FindField(index.fieldName_);
        }
        index.dirty_ = true;
    }
}

void TCustomMemData::EnsureIndex(TMemIndex &index)
{
    if (!index.dirty_)
        return;
    TMemField *field = index.field_ ? memFields_->Find(index.field_) : nullptr;
    if (!field)
        return;
    index.positions_ = SortedPositions(*field, index.sortOptions_);
    index.dirty_ = false;
}

TMemField *TCustomMemData::CleanIndexField(TMemIndex &index)
{
    TMemField *field = index.field_ ? memFields_->Find(index.field_) : nullptr;
    if (index.dirty_ || !field)
        return nullptr;
    assert(index.positions_.size() == Records().size());
    return field;
}

void TCustomMemData::PlaceInIndex(TMemIndex &index, TMemField &field, int recordIndex)
{
    const auto &records = Records();
    const TMemRecord &record = records[size_t(recordIndex)];
    auto &positions = index.positions_;
    // The order is total (ties go by "RecId", then by identifier), so the
    // place is the one a rebuild would give.
    const auto at = std::partition_point(positions.begin(), positions.end(), [&](int position) {
        return CompareRecords(field, records[size_t(position)], record, index.sortOptions_) < 0;
    });
    positions.insert(at, recordIndex);
}

void TCustomMemData::IndexesRecordInserted(int recordIndex)
{
    for (int i = 0; i < indexes_.Count(); ++i) {
        TMemIndex &index = indexes_[i];
        if (index.dirty_)
            continue;
        for (int &position : index.positions_)
            if (position >= recordIndex)
                ++position;
        TMemField *field = index.field_ ? memFields_->Find(index.field_) : nullptr;
        if (field)
            PlaceInIndex(index, *field, recordIndex);
        else
            index.dirty_ = true;
    }
}

void TCustomMemData::IndexesRecordDeleted(int recordIndex)
{
    for (int i = 0; i < indexes_.Count(); ++i) {
        TMemIndex &index = indexes_[i];
        if (!CleanIndexField(index))
            continue;
        auto &positions = index.positions_;
        positions.erase(std::find(positions.begin(), positions.end(), recordIndex));
        for (int &position : positions)
            if (position > recordIndex)
                --position;
    }
}

void TCustomMemData::IndexesRecordChanged(int recordIndex)
{
    const auto &records = Records();
    for (int i = 0; i < indexes_.Count(); ++i) {
        TMemIndex &index = indexes_[i];
        TMemField *field = CleanIndexField(index);
        if (!field)
            continue;
        auto &positions = index.positions_;
        const auto at = std::find(positions.begin(), positions.end(), recordIndex);
        const TMemRecord &record = records[size_t(recordIndex)];
        const bool afterPrevious =
            at == positions.begin() || CompareRecords(*field, records[size_t(at[-1])], record, index.sortOptions_) <= 0;
        const bool beforeNext =
            at + 1 == positions.end() || CompareRecords(*field, record, records[size_t(at[1])], index.sortOptions_) <= 0;
        if (afterPrevious && beforeNext)
            continue;
        positions.erase(at);
        PlaceInIndex(index, *field, recordIndex);
    }
}

// ---------------------------------------------------------------- searching

std::vector<TCustomMemData::TSearchKey> TCustomMemData::SearchKeys(const std::string &keyFields,
                                                                   const Variant &keyValues)
{
    const std::vector<std::string> names = SplitFieldNames(keyFields);
    if (names.empty())
        throw EMemDataException(FormatMessage(SFieldNotFound, {keyFields}));
    std::vector<TSearchKey> keys;
    for (const std::string &name : names) {
        TField *field = FindField(name);
        if (!field)
            throw EMemDataException(FormatMessage(SFieldNotFound, {keyFields}));
        TMemField *memField = memFields_->Find(field);
        if (!memField)
            throw EMemDataException(FormatMessage(SFieldUnsupportedType, {field->FieldName()}));
        keys.push_back({memField, Variant()});
    }
    const VariantList values = keys.size() == 1 && !keyValues.IsArray() ? VariantList{keyValues} : keyValues.Elements();
    if (values.size() != keys.size())
        throw EMemDataException(FormatMessage(SFieldNotFound, {keyFields}));
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].Value = MemKeyValue(keys[i].Field->DataType(), values[i]);
    return keys;
}

int TCustomMemData::SearchStart(const TSearchKey &key, TLocateOptions options)
{
    const bool caseInsensitive = options.Contains(loCaseInsensitive);
    const bool partial = options.Contains(loPartialKey) && IsMemStringType(key.Field->DataType());
    const size_t keyLength = partial && !key.Value.IsNull() ? Utf8Length(key.Value.AsString()) : 0;
    const auto &records = Records();
    // Compared without regard to case: every record a search may accept,
    // whatever its case rule, lies in the run of records that compare equal
    // so, and the sorted orders keep that run together.
    const auto compare = [&](int recordIndex, TMemSortOptions order) {
        Variant value = key.Field->GetValue(records[size_t(recordIndex)].Data.data());
        if (partial && !value.IsNull() && !key.Value.IsNull())
            value = Variant(std::string(Utf8Prefix(value.AsString(), keyLength)));
        const int c = CompareMemValues(key.Field->DataType(), value, key.Value, true);
        return order.Contains(soDesc) ? -c : c;
    };
    const int count = int(records.size());
    if (key.Field == SortMemField() && caseInsensitive == sortOptions_.Contains(soCaseInsensitive)) {
        const int first = LowerBound(count, [&](int i) { return compare(i, sortOptions_); });
        return first < count && compare(first, sortOptions_) == 0 ? first : -1;
    }
    for (int i = 0; i < indexes_.Count(); ++i) {
        TMemIndex &index = indexes_[i];
        if (index.field_ != key.Field->Field() ||
            caseInsensitive != index.sortOptions_.Contains(soCaseInsensitive))
            continue;
        EnsureIndex(index);
        const auto &positions = index.positions_;
        const auto at = [&](int k) { return compare(positions[size_t(k)], index.sortOptions_); };
        int k = LowerBound(int(positions.size()), at);
        // The run may be in another order than the records: start at the
        // earliest record of it.
        int first = -1;
        for (; k < int(positions.size()) && at(k) == 0; ++k)
            first = first < 0 ? positions[size_t(k)] : std::min(first, positions[size_t(k)]);
        return first;
    }
    return 0;
}

bool TCustomMemData::MatchesKeys(const TMemRecord &record, const std::vector<TSearchKey> &keys,
                                   TLocateOptions options)
{
    const bool caseInsensitive = options.Contains(loCaseInsensitive);
    for (const TSearchKey &key : keys) {
        const Variant stored = key.Field->GetValue(record.Data.data());
        if (stored.IsNull() || key.Value.IsNull()) {
            if (stored.IsNull() != key.Value.IsNull())
                return false;
            continue;
        }
        if (IsMemStringType(key.Field->DataType())) {
            const std::string text = stored.AsString();
            const std::string wanted = key.Value.AsString();
            std::string_view compared = text;
            if (options.Contains(loPartialKey))
                compared = Utf8Prefix(text, Utf8Length(wanted));
            if (CompareLocaleText(compared, wanted, caseInsensitive) != 0)
                return false;
        } else if (CompareMemValues(key.Field->DataType(), stored, key.Value, caseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

int TCustomMemData::FindMatch(const std::string &keyFields, const Variant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const std::vector<TSearchKey> keys = SearchKeys(keyFields, keyValues);
    const int start = SearchStart(keys[0], options);
    if (start < 0)
        return -1;
    const auto &records = Records();
    if (filterInUse_) {
        for (auto it = std::lower_bound(filterList_.begin(), filterList_.end(), start + 1); it != filterList_.end(); ++it)
            if (MatchesKeys(records[size_t(*it - 1)], keys, options))
                return *it - 1;
        return -1;
    }
    for (int i = start; i < int(records.size()); ++i)
        if (MatchesKeys(records[size_t(i)], keys, options))
            return i;
    return -1;
}

bool TCustomMemData::Locate(const std::string &keyFields, const Variant &keyValues, TLocateOptions options)
{
    const int index = FindMatch(keyFields, keyValues, options);
    if (index < 0)
        return false;
    SetRecNo(filterInUse_ ? FilterPositionOf(index) + 1 : index + 1);
    return true;
}

int TCustomMemData::LocateRecNo(const Variant &keyValues, const std::string &keyFields)
{
    const int index = FindMatch(keyFields, keyValues, {});
    if (index < 0)
        return -1;
    return filterInUse_ ? FilterPositionOf(index) + 1 : index + 1;
}

Variant TCustomMemData::Lookup(const std::string &keyFields, const Variant &keyValues, const std::string &resultFields)
{
    const int index = FindMatch(keyFields, keyValues, {});
    if (index < 0)
        return {};
    const TMemRecord &record = Records()[size_t(index)];
    VariantList values;
    for (TField *field : GetFieldList(resultFields)) {
        const auto blob = std::find(blobFields_.begin(), blobFields_.end(), field);
        if (TMemField *memField = memFields_->Find(field))
            values.push_back(memField->GetValue(record.Data.data()));
        else if (blob != blobFields_.end())
            values.push_back(Variant(record.Blobs[size_t(blob - blobFields_.begin())]));
        else
            values.push_back(Variant());
    }
    return values.size() == 1 ? values[0] : Variant::Array(std::move(values));
}

// ---------------------------------------------------------------- filtering

void TCustomMemData::DropFilteredView()
{
    filterInUse_ = false;
    filterList_.clear();
    filterPos_ = -1;
}

void TCustomMemData::BuildFilteredList()
{
    DropFilteredView();
    if (!memFields_ || !FilterWanted())
        return;
    auto buffer = AllocRecordBuffer();
    std::vector<int> list;
    for (int i = 0; i < int(Records().size()); ++i) {
        FillBuffer(*buffer, i);
        if (FilterRecord(*buffer))
            list.push_back(i + 1);
    }
    filterList_ = std::move(list);
    filterInUse_ = true;
}

void TCustomMemData::RebuildFilteredList()
{
    if (!Active())
        return;
    CheckBrowseMode();
    if (!FilterWanted()) {
        DropFilteredView();
        return;
    }
    DisableControls();
    try {
        BuildFilteredList();
        First();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TCustomMemData::FilterCurrentRecord()
{
    if (!filterInUse_ || current_ < 0 || current_ >= int(Records().size()))
        return;
    const int position = FilterPositionOf(current_);
    if (position < 0)
        return;
    auto buffer = AllocRecordBuffer();
    FillBuffer(*buffer, current_);
    if (FilterRecord(*buffer))
        return;
    filterList_.erase(filterList_.begin() + position);
    filterPos_ = position;
    if (filterPos_ < int(filterList_.size()))
        current_ = filterList_[size_t(filterPos_)] - 1;
}

void TCustomMemData::SetFiltered(bool value)
{
    if (Active())
        CheckBrowseMode();
    const bool changed = value != Filtered();
    if (changed && !value)
        DropFilteredView();
    TDataSet::SetFiltered(value);
    if (changed && value)
        RebuildFilteredList();
}

void TCustomMemData::SetOnFilterRecord(TFilterRecordEvent handler)
{
    if (Active())
        CheckBrowseMode();
    if (!handler)
        DropFilteredView();
    TDataSet::SetOnFilterRecord(std::move(handler));
    RebuildFilteredList();
}
