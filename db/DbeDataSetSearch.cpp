// How a database dataset narrows, orders and searches its rows: the server
// filter, scopes, key ranges and master links, the active index, nearest-key
// seeks, Locate and Lookup.
#include <algorithm>
#include <cstring>

#include "DbeDataSet.h"
#include "DbeErrors.h"
#include "DbeExpr.h"

namespace {

constexpr uint16_t MaxScopeText = DBE_MAX_KEY_SIZE;

// Hides the dataset's moves from its controls for the length of a scope.
class TControlsOff {
public:
    explicit TControlsOff(TDataSet &dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsOff() { dataSet_.EnableControls(); }
    TControlsOff(const TControlsOff &) = delete;
    TControlsOff &operator=(const TControlsOff &) = delete;

private:
    TDataSet &dataSet_;
};

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool SameFieldSet(std::vector<std::string> a, std::vector<std::string> b)
{
    if (a.size() != b.size())
        return false;
    for (std::string &name : a)
        name = Upper(name);
    for (std::string &name : b)
        name = Upper(name);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// ---------------------------------------------------------------- server filter

// An engine expression call that copies `text` in another form.
static std::string ExpressionForm(uint32_t (*convert)(DBEHANDLE, const char *, char *, uint16_t *), DBEHANDLE table,
                                  const std::string &text, const DbeErrorContext &context)
{
    std::string out(text.size() * 2 + 256, '\0');
    uint16_t length = uint16_t(std::min<size_t>(out.size(), UINT16_MAX));
    uint32_t result = convert(table, text.c_str(), out.data(), &length);
    if (result == DBE_ERR_INSUFFICIENT_BUFFER) {
        out.resize(size_t(length) + 1);
        length = uint16_t(std::min<size_t>(out.size(), UINT16_MAX));
        result = convert(table, text.c_str(), out.data(), &length);
    }
    DbeCheck(result, &context);
    out.resize(length);
    return out;
}

void TDbeDataSet::SetServerFilter(const std::string &text)
{
    ClearServerFilter();
    if (text.empty())
        return;
    std::string expr = text;
    if (IsNdt())
        expr = ExpressionForm(DbeExpressionLongToShort, tableHandle_, expr, ErrorContext());
    bool exact = true;
    expr = DbePrepareFilterText(expr, exact);
    if (IsNdt())
        expr = ExpressionForm(DbeExpressionShortToLong, tableHandle_, expr, ErrorContext());
    // The exact/prefix rule goes with this filter only: the handle's own
    // setting is put back once the filter holds it.
    uint16_t savedExact = 0;
    Check(DbeGetExact22(tableHandle_, &savedExact));
    Check(DbeSetExact22(tableHandle_, exact ? 1 : 0));
    uint32_t result = 0;
    if (options_.DbeOptimizedFilters()) {
        const uint16_t resolve = options_.DbeAOFResolveImmediate ? DBE_RESOLVE_IMMEDIATE : DBE_RESOLVE_DYNAMIC;
        static const uint16_t types[] = {0, DBE_KEYSET_AOF, DBE_FIXED_AOF};
        result = DbeSetAOF(tableHandle_, expr.c_str(), uint16_t(resolve + types[options_.DbeAOFType]));
    } else {
        result = DbeSetFilter(tableHandle_, expr.c_str());
    }
    DbeSetExact22(tableHandle_, savedExact);
    Check(result);
}

void TDbeDataSet::ClearServerFilter()
{
    if (tableHandle_ == DbeNoHandle)
        return;
    for (uint32_t result : {DbeClearFilter(tableHandle_), DbeClearAOF(tableHandle_)})
        if (result != DBE_ERR_NO_FILTER)
            Check(result);
}

void TDbeDataSet::SetFilterText(const std::string &text)
{
    if (Active() && Filtered()) {
        CheckBrowseMode();
        const std::string previous = Filter();
        try {
            SetServerFilter(text);
        } catch (...) {
            // A bad text leaves the dataset filtered as it was.
            try {
                SetServerFilter(previous);
            } catch (...) {
            }
            throw;
        }
    }
    TDataSet::SetFilterText(text);
}

void TDbeDataSet::SetFiltered(bool value)
{
    if (Active() && value != Filtered()) {
        CheckBrowseMode();
        if (value)
            SetServerFilter(Filter());
        else
            ClearServerFilter();
    }
    TDataSet::SetFiltered(value);
}

// ---------------------------------------------------------------- scopes

void TDbeDataSet::SetScopeBegin(const std::string &text)
{
    if (text.size() > MaxScopeText)
        Error("Scope text length exceeded " + std::to_string(MaxScopeText));
    scopeBegin_ = text;
}

void TDbeDataSet::SetScopeEnd(const std::string &text)
{
    if (text.size() > MaxScopeText)
        Error("Scope text length exceeded " + std::to_string(MaxScopeText));
    scopeEnd_ = text;
}

void TDbeDataSet::SetScoped(bool value)
{
    if (value == scoped_)
        return;
    if (Active()) {
        CheckBrowseMode();
        if (value) {
            ActivateScope();
            scoped_ = true;
            // A record outside the scope gives way to the scope's first.
            uint16_t visible = 0;
            UpdateCursorPos();
            const uint32_t result = DbeIsRecordVisible(cursorHandle_, &visible);
            if (result != DBE_ERR_NO_CURRENT_RECORD)
                Check(result);
            if (!visible || IsEmpty())
                First();
        } else {
            scoped_ = false;
            DeactivateScope();
        }
        return;
    }
    scoped_ = value;
}

void TDbeDataSet::ActivateScope()
{
    if (cursorHandle_ == tableHandle_)
        Error("Cannot activate scope when there is no active index.");
    if (rangeActive_)
        Error("Cannot activate scope when there is an active range.");
    const auto setScope = [this](uint16_t end, const std::string &text) {
        if (!text.empty())
            Check(DbeSetScope(cursorHandle_, end, reinterpret_cast<const uint8_t *>(text.data()),
                              uint16_t(text.size()), DBE_STRINGKEY));
    };
    setScope(DBE_TOP, scopeBegin_);
    setScope(DBE_BOTTOM, scopeEnd_);
}

void TDbeDataSet::DeactivateScope()
{
    if (cursorHandle_ != tableHandle_)
        for (uint16_t end : {DBE_TOP, DBE_BOTTOM}) {
            const uint32_t result = DbeClearScope(cursorHandle_, end);
            if (result != DBE_ERR_NO_SCOPE)
                Check(result);
        }
    const TBookmark current = GetBookmark();
    if ((Bof() && Eof()) || current.empty()) {
        First();
        return;
    }
    InternalGotoBookmark(current);
    CursorPosChanged();
    Resync({rmCenter});
}

// ---------------------------------------------------------------- key ranges and master links

std::vector<std::string> TDbeDataSet::ActiveIndexSegments()
{
    if (cursorHandle_ == tableHandle_)
        Error("Internal Error: GetSegmentFieldNum : No Active Index");
    return IndexSegments(cursorHandle_);
}

std::vector<std::string> TDbeDataSet::IndexSegments(DBEHANDLE index)
{
    std::vector<std::string> names;
    uint16_t count = 0;
    Check(DbeGetNumSegments(index, &count));
    for (uint16_t segment = 1; segment <= count; ++segment) {
        char name[DBE_MAX_PATH_LEN + 1];
        uint16_t length = sizeof name;
        Check(DbeGetSegmentFieldname(index, segment, name, &length));
        names.emplace_back(name, length);
    }
    return names;
}

void TDbeDataSet::SetKeyValue(DBEHANDLE index, const TDbeFieldDef &def, const Variant &value, bool partialStrings)
{
    const char *field = def.Name.c_str();
    if (value.IsNull()) {
        Check(DbeSetEmpty(index, field));
        return;
    }
    std::string text;
    try {
        text = DbeValueToText(def, value);
    } catch (const EDBEDatabaseError &) {
        throw;
    } catch (const EDatabaseError &error) {
        Error(error.what());
    }
    if (partialStrings && DbeIsStringColumn(def.EngineType))
        text.erase(text.find_last_not_of(' ') + 1);
    Check(DbeSetField(index, field, text.c_str(), uint32_t(text.size())));
}

std::string TDbeDataSet::RawKey(DBEHANDLE index, const VariantList &values, bool partialStrings)
{
    const std::vector<std::string> segments = IndexSegments(index);
    if (values.size() > segments.size())
        Error("Too many values given for current index");
    Check(DbeInitRawKey(index));
    for (size_t i = 0; i < values.size(); ++i) {
        const int column = FieldDefs().IndexOf(segments[i]);
        if (column < 0)
            Error(FormatMessage(SFieldNotFound, {segments[i]}));
        SetKeyValue(index, dbeFieldDefs_[size_t(column)], values[i], partialStrings);
    }
    std::string key(DBE_MAX_KEY_SIZE + 1, '\0');
    uint16_t length = uint16_t(key.size());
    Check(DbeBuildRawKey(index, reinterpret_cast<uint8_t *>(key.data()), &length));
    key.resize(length);
    return key;
}

std::string TDbeDataSet::BuildRawKey(DBEHANDLE index, const TRecordBuffer &keyRecord, int fieldCount)
{
    const std::vector<std::string> segments = IndexSegments(index);
    const size_t count = fieldCount > 0 ? std::min(size_t(fieldCount), segments.size()) : segments.size();
    VariantList values;
    for (size_t i = 0; i < count; ++i) {
        const int column = FieldDefs().IndexOf(segments[i]);
        const Variant value = column < 0 ? Variant() : keyRecord.Values.at(size_t(column));
        // Without a count the key ends at the first segment left empty.
        if (fieldCount <= 0 && value.IsNull())
            break;
        values.push_back(value);
    }
    return RawKey(index, values, false);
}

void TDbeDataSet::SetRangeScopes(const std::string &top, const std::string &bottom)
{
    ClearRangeScopes();
    Check(DbeSetScope(cursorHandle_, DBE_TOP, reinterpret_cast<const uint8_t *>(top.data()), uint16_t(top.size()),
                      DBE_RAWKEY));
    Check(DbeSetScope(cursorHandle_, DBE_BOTTOM, reinterpret_cast<const uint8_t *>(bottom.data()),
                      uint16_t(bottom.size()), DBE_RAWKEY));
    rangeActive_ = true;
}

void TDbeDataSet::ClearRangeScopes()
{
    if (cursorHandle_ != DbeNoHandle && cursorHandle_ != tableHandle_)
        for (uint16_t end : {DBE_TOP, DBE_BOTTOM}) {
            const uint32_t result = DbeClearScope(cursorHandle_, end);
            if (result != DBE_ERR_NO_SCOPE)
                Check(result);
        }
    rangeActive_ = false;
}

void TDbeDataSet::ApplyRangeKeys()
{
    if (scoped_)
        Error("Cannot set range on table when there is an active scope.");
    if (cursorHandle_ == tableHandle_)
        Error("Index is not set.");
    const TKeyBuffer &start = KeyBuffer(kiRangeStart);
    const TKeyBuffer &end = KeyBuffer(kiRangeEnd);
    std::string top = BuildRawKey(cursorHandle_, start.Record, start.FieldCount);
    if (start.Exclusive && IsNdt()) {
        uint16_t length = uint16_t(top.size());
        Check(DbeStepIndexKey(cursorHandle_, reinterpret_cast<uint8_t *>(top.data()), &length, 1));
        top.resize(length);
    }
    SetRangeScopes(top, BuildRawKey(cursorHandle_, end.Record, end.FieldCount));
}

void TDbeDataSet::SetRangeStart()
{
    SetKeyBuffer(kiRangeStart, true);
}

void TDbeDataSet::SetRangeEnd()
{
    SetKeyBuffer(kiRangeEnd, true);
}

void TDbeDataSet::ApplyRange()
{
    CheckBrowseMode();
    ApplyRangeKeys();
    First();
}

void TDbeDataSet::CancelRange()
{
    CheckBrowseMode();
    ClearRangeScopes();
    First();
}

void TDbeDataSet::SetRange(const VariantList &startValues, const VariantList &endValues)
{
    CheckBrowseMode();
    if (cursorHandle_ == tableHandle_)
        Error("Index is not set.");
    const std::vector<std::string> segments = ActiveIndexSegments();
    const auto keyFields = [&](size_t count) {
        std::vector<TField *> fields;
        for (size_t i = 0; i < count && i < segments.size(); ++i)
            fields.push_back(&FieldByName(segments[i]));
        return fields;
    };
    SetKeyFields(kiRangeStart, keyFields(startValues.size()), startValues);
    SetKeyFields(kiRangeEnd, keyFields(endValues.size()), endValues);
    ApplyRange();
}

void TDbeDataSet::SetMasterSource(TDataSource *source)
{
    if (source && IsLinkedTo(source))
        Error("Circular Data Link");
    masterLink_.SetDataSource(source);
    if (!source)
        masterLink_.SetFieldNames({});
}

void TDbeDataSet::SetMasterFields(const std::string &names)
{
    masterLink_.SetFieldNames(names);
}

void TDbeDataSet::SetMasterRange()
{
    if (scoped_)
        Error("Cannot set range on table when there is an active scope.");
    if (cursorHandle_ == tableHandle_)
        Error("Index is not set.");
    // Straight from the master's values: the key buffers may not be set up yet.
    VariantList values;
    for (const TField *field : masterLink_.Fields())
        values.push_back(field->Value());
    const std::string key = RawKey(cursorHandle_, values, false);
    SetRangeScopes(key, key);
}

void TDbeDataSet::MasterChanged()
{
    CheckBrowseMode();
    SetMasterRange();
    First();
}

void TDbeDataSet::MasterDisabled()
{
    CancelRange();
}

// ---------------------------------------------------------------- index selection

void TDbeDataSet::UpdateIndexDefs()
{
    const bool wasClosed = tableHandle_ == DbeNoHandle;
    DBEHANDLE table = tableHandle_;
    if (wasClosed)
        table = OpenCursorHandle();
    try {
        indexDefs_.Clear();
        uint16_t count = 0;
        Check(DbeGetNumIndexes(table, &count));
        for (uint16_t order = 1; order <= count; ++order) {
            DBEHANDLE index = 0;
            Check(DbeGetIndexHandleByOrder(table, order, &index));
            char name[DBE_MAX_PATH_LEN + 1];
            uint16_t length = sizeof name;
            Check(DbeGetIndexName(index, name, &length));
            std::string fields;
            for (const std::string &segment : IndexSegments(index))
                fields += (fields.empty() ? "" : ";") + segment;
            TIndexOptions indexOptions;
            uint16_t flag = 0;
            Check(DbeIsIndexUnique(index, &flag));
            if (flag)
                indexOptions.Include(ixUnique);
            Check(DbeIsIndexDescending(index, &flag));
            if (flag)
                indexOptions.Include(ixDescending);
            Check(DbeIsIndexPrimaryKey(index, &flag));
            if (flag)
                indexOptions.Include(ixPrimary);
            indexDefs_.Add(std::string(name, length), fields, indexOptions);
        }
        indexDefs_.SetUpdated(true);
    } catch (...) {
        if (wasClosed)
            DbeCloseTable(table);
        throw;
    }
    if (wasClosed)
        Check(DbeCloseTable(table));
}

DBEHANDLE TDbeDataSet::IndexHandleForFields(const std::string &fields)
{
    UpdateIndexDefs();
    TIndexDef *def = indexDefs_.GetIndexForFields(fields, false);
    if (!def)
        Error("Not a valid index field name:" + fields);
    DBEHANDLE index = 0;
    Check(DbeGetIndexHandle(tableHandle_, def->Name.c_str(), &index));
    return index;
}

DBEHANDLE TDbeDataSet::FindIndexHandle()
{
    if (!indexName_.empty()) {
        const std::string name = Upper(indexName_) == "DBE_DEFAULT" ? "DBE_DEFAULT" : indexName_;
        DBEHANDLE index = 0;
        Check(DbeGetIndexHandle(tableHandle_, name.c_str(), &index));
        return index;
    }
    if (!indexFieldNames_.empty())
        return IndexHandleForFields(indexFieldNames_);
    return tableHandle_;
}

void TDbeDataSet::SwitchIndex(bool byName)
{
    CheckBrowseMode();
    // Found first, so a bad name leaves the dataset as it was.
    const DBEHANDLE index = FindIndexHandle();
    const TBookmark current = GetBookmark();
    // Ranges and scopes belong to the index they were set on.
    ClearRangeScopes();
    if (!byName)
        scoped_ = false;
    cursorHandle_ = index;
    CursorPosChanged();
    if (scoped_)
        ActivateScope();
    if (masterLink_.Active() && !masterLink_.Fields().empty()) {
        SetMasterRange();
        First();
        return;
    }
    if (current.empty()) {
        First();
        return;
    }
    InternalGotoBookmark(current);
    Resync({rmCenter});
}

void TDbeDataSet::SetIndexName(const std::string &name)
{
    const std::string previousName = indexName_, previousFields = indexFieldNames_;
    indexName_ = name;
    indexFieldNames_.clear();
    if (!Active())
        return;
    try {
        SwitchIndex(true);
    } catch (...) {
        indexName_ = previousName;
        indexFieldNames_ = previousFields;
        throw;
    }
}

void TDbeDataSet::SetIndexFieldNames(const std::string &names)
{
    const std::string previousName = indexName_, previousFields = indexFieldNames_;
    indexFieldNames_ = Trimmed(names);
    indexName_.clear();
    if (!Active())
        return;
    try {
        SwitchIndex(false);
    } catch (...) {
        indexName_ = previousName;
        indexFieldNames_ = previousFields;
        throw;
    }
}

// ---------------------------------------------------------------- nearest key and key seeks

void TDbeDataSet::SetLookupKey(const VariantList &values)
{
    if (cursorHandle_ == tableHandle_)
        Error("An index must be active to perform this operation. Set the IndexName property.");
    const std::vector<std::string> segments = ActiveIndexSegments();
    if (values.size() > segments.size())
        Error("Too many values given for current index");
    std::vector<TField *> fields;
    for (size_t i = 0; i < values.size(); ++i)
        fields.push_back(&FieldByName(segments[i]));
    SetKeyFields(kiLookup, fields, values);
}

void TDbeDataSet::FindNearest(const VariantList &values)
{
    CheckBrowseMode();
    SetLookupKey(values);
    GotoNearestKey();
}

bool TDbeDataSet::SeekKey(uint16_t seekType)
{
    if (cursorHandle_ == tableHandle_)
        Error("Index is not set.");
    const TKeyBuffer &key = KeyBuffer(kiLookup);
    const std::string raw = BuildRawKey(cursorHandle_, key.Record, key.FieldCount);
    uint16_t found = 0;
    CursorPosChanged();
    Check(DbeSeek(cursorHandle_, reinterpret_cast<const uint8_t *>(raw.data()), uint16_t(raw.size()), DBE_RAWKEY,
                  seekType, &found));
    return found != 0;
}

void TDbeDataSet::GotoNearestKey()
{
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(SeekKey(DBE_SOFTSEEK));
    Resync({rmCenter});
    DoAfterScroll();
}

bool TDbeDataSet::GotoKey()
{
    CheckBrowseMode();
    DoBeforeScroll();
    const bool found = SeekKey(DBE_HARDSEEK);
    if (!found)
        return false; // the cursor returns to the active record when next needed
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

bool TDbeDataSet::FindKey(const VariantList &values)
{
    CheckBrowseMode();
    SetLookupKey(values);
    return GotoKey();
}

// ---------------------------------------------------------------- Locate and Lookup

DBEHANDLE TDbeDataSet::SearchIndex(const std::vector<TField *> &fields)
{
    std::vector<std::string> wanted;
    for (const TField *field : fields)
        wanted.push_back(field->FieldName());
    const auto restricted = [this](DBEHANDLE index) {
        char buffer[DBE_MAX_KEY_SIZE + 2];
        uint16_t length = sizeof buffer;
        Check(DbeGetIndexCondition(index, buffer, &length));
        if (length > 0)
            return true;
        for (uint16_t end : {DBE_TOP, DBE_BOTTOM}) {
            length = sizeof buffer;
            if (DbeGetScope(index, end, reinterpret_cast<uint8_t *>(buffer), &length) == 0)
                return true;
        }
        uint16_t flag = 0;
        Check(DbeIsIndexCustom(index, &flag));
        if (flag)
            return true;
        Check(DbeIsIndexUnique(index, &flag));
        return flag != 0 && !IsNdt();
    };
    if (cursorHandle_ != tableHandle_) {
        if (SameFieldSet(IndexSegments(cursorHandle_), wanted))
            return cursorHandle_;
        if (restricted(cursorHandle_))
            return DbeNoHandle;
    }
    std::vector<DBEHANDLE> indexes(256);
    uint16_t count = uint16_t(indexes.size());
    Check(DbeGetAllIndexes(tableHandle_, indexes.data(), &count));
    for (uint16_t i = 0; i < count; ++i)
        if (SameFieldSet(IndexSegments(indexes[i]), wanted) && !restricted(indexes[i]))
            return indexes[i];
    return DbeNoHandle;
}

// The search expression over the fields' values, read from the filter buffer.
std::string TDbeDataSet::BuildFilterString(const std::vector<TField *> &fields, bool caseInsensitive)
{
    if (State() != dsFilter)
        Error("Internal Error, << BuildFilterString >>");
    std::vector<TDbeSearchTerm> terms;
    for (TField *field : fields)
        terms.push_back({field->FieldName(), DefOf(*field).EngineType, field->Value()});
    return DbeBuildSearchExpr(terms, caseInsensitive);
}

bool TDbeDataSet::FilterSearch(const std::vector<TField *> &fields, TLocateOptions options, TDbeRecordBuffer &temp)
{
    std::string expr;
    {
        TTempState filter(*this, dsFilter, &temp);
        expr = BuildFilterString(fields, options.Contains(loCaseInsensitive));
    }
    uint16_t savedExact = 0;
    Check(DbeGetExact22(tableHandle_, &savedExact));
    Check(DbeSetExact22(tableHandle_, options.Contains(loPartialKey) ? 0 : 1));
    const auto has = [this](uint32_t (*get)(DBEHANDLE, char *, uint16_t *)) {
        char buffer[2];
        uint16_t length = sizeof buffer;
        const uint32_t result = get(tableHandle_, buffer, &length);
        return (result == 0 || result == DBE_ERR_INSUFFICIENT_BUFFER) && length > 0;
    };
    const bool hasAof = has(DbeGetAOF), hasFilter = has(DbeGetFilter);
    enum { Scan, TempFilter, TempAof } road = hasAof && hasFilter ? Scan : (hasAof ? TempFilter : TempAof);
    bool found = false;
    try {
        if (road == TempFilter)
            Check(DbeSetFilter(tableHandle_, expr.c_str()));
        else if (road == TempAof)
            Check(DbeSetAOF(tableHandle_, expr.c_str(), DBE_RESOLVE_DYNAMIC));
        Check(DbeGotoTop(cursorHandle_));
        if (road == Scan) {
            while (!AtEof()) {
                uint16_t match = 0;
                Check(DbeEvalLogicalExpr(tableHandle_, expr.c_str(), &match));
                if (match)
                    break;
                Check(DbeSkip(cursorHandle_, 1));
            }
        }
        found = !AtEof();
        if (found && Filtered() && OnFilterRecord()) {
            auto probe = AllocRecordBuffer();
            for (; found; found = !AtEof()) {
                FillBuffer(DbeBuffer(*probe));
                if (CallFilterRecord(*probe))
                    break;
                Check(DbeSkip(cursorHandle_, 1));
            }
        }
    } catch (...) {
        if (road == TempFilter)
            DbeClearFilter(tableHandle_);
        else if (road == TempAof)
            DbeClearAOF(tableHandle_);
        DbeSetExact22(tableHandle_, savedExact);
        throw;
    }
    if (road == TempFilter)
        Check(DbeClearFilter(tableHandle_));
    else if (road == TempAof)
        Check(DbeClearAOF(tableHandle_));
    Check(DbeSetExact22(tableHandle_, savedExact));
    return found;
}

bool TDbeDataSet::Search(const std::string &keyFields, const Variant &keyValues, TLocateOptions options,
                         TDbeRecordBuffer &temp)
{
    const std::vector<TField *> fields = GetFieldList(keyFields);
    const VariantList values = fields.size() == 1 ? VariantList{keyValues} : keyValues.Elements();
    if (fields.empty() || values.size() != fields.size())
        Error("Field '" + keyFields + "' not found");
    for (TField *field : fields)
        if (field->FieldKind() != fkData || field->FieldNo() < 1)
            Error(FormatMessage(SFieldNotFound, {field->FieldName()}));
    TControlsOff controls(*this);
    Check(DbeClearRecordBuffer(tableHandle_, temp.Raw.data(), uint32_t(temp.Raw.size())));
    {
        TTempState filter(*this, dsFilter, &temp);
        for (size_t i = 0; i < fields.size(); ++i)
            fields[i]->SetValue(values[i]);
    }
    CursorPosChanged();
    bool found = false;
    const bool clientFilter = Filtered() && OnFilterRecord();
    const DBEHANDLE index =
        options.Contains(loCaseInsensitive) || clientFilter ? DbeNoHandle : SearchIndex(fields);
    if (index != DbeNoHandle) {
        VariantList keyValues;
        for (const std::string &segment : IndexSegments(index)) {
            TField &field = FieldByName(segment);
            const TDbeFieldDef &def = DefOf(field);
            keyValues.push_back(DbeRawToValue(def, field.DataType(), temp.Raw.data() + def.Offset, IsNdt(), true));
        }
        const std::string key = RawKey(index, keyValues, options.Contains(loPartialKey));
        uint16_t exact = 0;
        Check(DbeSeek(index, reinterpret_cast<const uint8_t *>(key.data()), uint16_t(key.size()), DBE_RAWKEY,
                      DBE_SOFTSEEK, &exact));
        found = exact != 0;
        if (!found && options.Contains(loPartialKey) && !AtEof()) {
            // A partial text matches the key it begins.
            auto probe = AllocRecordBuffer();
            FillBuffer(DbeBuffer(*probe));
            found = RecordMatches(*probe, fields, values, options);
        }
    } else {
        found = FilterSearch(fields, options, temp);
    }
    return found;
}

std::unique_ptr<TRecordBuffer> TDbeDataSet::LocateRecord(const std::string &keyFields, const Variant &keyValues,
                                                         TLocateOptions options, bool syncCursor)
{
    auto temp = AllocRecordBuffer();
    if (!Search(keyFields, keyValues, options, DbeBuffer(*temp)))
        return nullptr;
    if (syncCursor)
        return temp; // Locate: the cursor stays on the record found
    // Lookup reads the record found and leaves the dataset where it was.
    auto found = AllocRecordBuffer();
    const bool read = GetRecord(*found, gmCurrent, false) == grOK;
    CursorPosChanged();
    return read ? std::move(found) : nullptr;
}

Variant TDbeDataSet::Lookup(const std::string &keyFields, const Variant &keyValues, const std::string &resultFields)
{
    CheckBrowseMode();
    if (keyValues.IsNull())
        return {};
    return TDataSet::Lookup(keyFields, keyValues, resultFields);
}

// ---------------------------------------------------------------- index files

static TDbeDataSet &IndexFilesOwner(TDbeDataSet *owner)
{
    if (!owner)
        RaiseDbeLayerError("TDbeIndexFiles instances require a non-nil owner");
    return *owner;
}

TDbeIndexFiles::TDbeIndexFiles(TDbeDataSet *owner) : owner_(IndexFilesOwner(owner)) {}

void TDbeIndexFiles::Add(const std::string &name)
{
    if (owner_.Active())
        owner_.OpenIndexFile(name);
    names_.push_back(name);
}

void TDbeIndexFiles::Delete(int index)
{
    const std::string name = names_.at(size_t(index));
    if (owner_.Active())
        owner_.CloseIndexFile(name);
    names_.erase(names_.begin() + index);
}

void TDbeIndexFiles::Clear()
{
    while (!names_.empty())
        Delete(Count() - 1);
}

void TDbeDataSet::OpenIndexFiles()
{
    for (const std::string &name : indexFiles_.Names())
        OpenIndexFile(name);
}

void TDbeDataSet::OpenIndexFile(const std::string &name)
{
    if (tableHandle_ == DbeNoHandle)
        Error("Table must be Active.");
    DBEHANDLE handles[50];
    uint16_t count = 50;
    Check(DbeOpenIndex(tableHandle_, (Folder() + "/" + name).c_str(), handles, &count));
}

void TDbeDataSet::CloseIndexFile(const std::string &name)
{
    if (tableHandle_ == DbeNoHandle)
        Error("Table must be Active.");
    const std::string file = Folder() + "/" + name;
    std::vector<DBEHANDLE> indexes(256);
    uint16_t count = uint16_t(indexes.size());
    Check(DbeGetAllIndexes(tableHandle_, indexes.data(), &count));
    for (uint16_t i = 0; i < count; ++i) {
        char path[DBE_MAX_PATH_LEN + 1];
        uint16_t length = sizeof path;
        Check(DbeGetIndexFilename(indexes[i], 0, path, &length));
        if (std::string(path, length) != file)
            continue;
        if (indexes[i] == cursorHandle_) {
            cursorHandle_ = tableHandle_;
            indexName_.clear();
        }
        Check(DbeCloseIndex(indexes[i]));
    }
}
