#include "DbeDataSet.h"

#include <algorithm>
#include <cstring>

#include "DbeConnection.h"
#include "DbeErrors.h"

namespace {

TBookmark EncodeBookmark(uint32_t bookmark)
{
    return TBookmark(reinterpret_cast<const char *>(&bookmark), sizeof bookmark);
}

bool IsBlank(const uint8_t *raw, uint32_t size)
{
    return std::all_of(raw, raw + size, [](uint8_t c) { return c == ' ' || c == 0; });
}

} // namespace

uint16_t DbeEngineTableType(TDbeTableType type)
{
    switch (type) {
    case ttDbeCDX: return DBE_CDX;
    case ttDbeNTX: return DBE_NTX;
    default: return DBE_NDT;
    }
}

// ---------------------------------------------------------------- options

void TDbeTableOptions::SetDbeLockType(TDbeLockType value)
{
    if (owner_.Active())
        owner_.Error("Table must not be Active.");
    lockType_ = value;
}

void TDbeTableOptions::SetDbeCharType(TDbeCharType value)
{
    if (owner_.Active())
        owner_.Error("Table must not be Active.");
    charType_ = value;
}

void TDbeTableOptions::SetDbeRightsCheck(bool value)
{
    if (owner_.Active())
        owner_.Error("Table must not be Active.");
    rightsCheck_ = value;
}

void TDbeTableOptions::SetDbeRecordCache(TDbeRecordCache value)
{
    recordCache_ = value;
    if (owner_.Active()) {
        static const uint16_t records[] = {0, 10, 100};
        owner_.Check(DbeCacheRecords(owner_.TableHandle(), records[value]));
    }
}

void TDbeTableOptions::SetDbeOptimizedFilters(bool value)
{
    if (value == optimizedFilters_)
        return;
    optimizedFilters_ = value;
    if (owner_.Active() && owner_.Filtered()) {
        owner_.ClearServerFilter();
        owner_.SetServerFilter(owner_.Filter());
        owner_.First();
    }
}

// ---------------------------------------------------------------- life

TDbeDataSet::TDbeDataSet(const void *owner, std::string ownerName) : owner_(owner), ownerName_(std::move(ownerName))
{
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
    DbeAddToDataSetList(this);
}

TDbeDataSet::~TDbeDataSet()
{
    DbeRemoveFromDataSetList(this);
    if (connection_)
        connection_->RemoveDataSet(this);
}

DbeErrorContext TDbeDataSet::ErrorContext() const
{
    return {Name, ownerName_, databaseName_, Folder(), TableName()};
}

void TDbeDataSet::Check(uint32_t result)
{
    if (result != 0) {
        const DbeErrorContext context = ErrorContext();
        DbeCheck(result, &context);
    }
}

void TDbeDataSet::Error(const std::string &message, uint32_t code)
{
    const DbeErrorContext context = ErrorContext();
    throw EDBEDatabaseError(&context, message, code);
}

std::string TDbeDataSet::Version() const
{
    return DbeLayerVersion();
}

void TDbeDataSet::UpdateStatus()
{
    Error("The method UpdateStatus in TDbeDataSet is not supported.");
}

void TDbeDataSet::BatchMove()
{
    Error("The method BatchMove in TDbeDataSet is not supported.");
}

void TDbeDataSet::RenameTable(const std::string &)
{
    Error("The method RenameTable in TDbeDataSet is not supported on free tables.");
}

uint32_t TDbeDataSet::LastAutoInc()
{
    uint32_t value = 0;
    Check(DbeGetLastAutoinc(cursorHandle_, &value));
    return value;
}

// ---------------------------------------------------------------- where the data lives

namespace {

bool HasPathDelimiter(const std::string &text)
{
    return text.find_first_of("/\\") != std::string::npos;
}

TDbeTableType TableTypeOfAlias(int aliasType)
{
    switch (aliasType) {
    case 1: return ttDbeCDX;
    case 2: return ttDbeNTX;
    default: return ttDbeNDT;
    }
}

} // namespace

void TDbeDataSet::SetDatabaseName(const std::string &name)
{
    if (Active())
        Error(SDataSetOpen);
    databaseName_ = name;
    aliasPath_.clear();
    if (TDbeConnection *connection = TDbeConnection::FindForDatabaseName(name, owner_)) {
        SetDbeConnection(connection);
        return;
    }
    TDbeAlias alias;
    if (!name.empty() && !HasPathDelimiter(name) && LookupDbeAlias(name, alias)) {
        aliasPath_ = alias.Path;
        if (alias.TableType != 0)
            tableType_ = TableTypeOfAlias(alias.TableType);
    }
}

void TDbeDataSet::SetDbeConnection(TDbeConnection *connection)
{
    if (connection == connection_)
        return;
    if (Active())
        Error("Table must not be Active.");
    ReleaseStatement();
    if (connection_)
        connection_->RemoveDataSet(this);
    connection_ = connection;
    if (connection_) {
        connection_->AddDataSet(this);
        if (ConnectionIsNamed() && connection_->AliasTableType() != 0)
            tableType_ = TableTypeOfAlias(connection_->AliasTableType());
    }
}

bool TDbeDataSet::ConnectionIsNamed() const
{
    return connection_ && (databaseName_.empty() || SameName(databaseName_, connection_->Name) ||
                           SameName(databaseName_, connection_->OwnerName() + "." + connection_->Name));
}

void TDbeDataSet::SetTableType(TDbeTableType type)
{
    if (Active())
        Error(SDataSetOpen);
    int aliasType = 0;
    TDbeAlias alias;
    if (connection_ && ConnectionIsNamed())
        aliasType = connection_->AliasTableType();
    else if (!aliasPath_.empty() && LookupDbeAlias(databaseName_, alias))
        aliasType = alias.TableType;
    if (aliasType != 0 && TableTypeOfAlias(aliasType) != (type == ttDbeDefault ? ttDbeNDT : type))
        Error("The table type must remain identical to the table type associated with the alias.");
    tableType_ = type;
}

void TDbeDataSet::SetTableTypeFromEngine(uint16_t engineType)
{
    tableType_ = engineType == DBE_CDX ? ttDbeCDX : (engineType == DBE_NTX ? ttDbeNTX : ttDbeNDT);
}

void TDbeDataSet::AliasTableTypeChanged(int aliasType)
{
    if (aliasType != 0)
        tableType_ = TableTypeOfAlias(aliasType);
}

bool TDbeDataSet::OnDictionary() const
{
    return connection_ && connection_->IsDictionaryConnection();
}

std::string TDbeDataSet::Folder() const
{
    std::string folder;
    TDbeAlias alias;
    if (!aliasPath_.empty())
        folder = aliasPath_;
    else if (ConnectionIsNamed())
        folder = connection_->DatabasePath();
    else if (HasPathDelimiter(databaseName_))
        folder = databaseName_;
    else if (!databaseName_.empty() && LookupDbeAlias(databaseName_, alias))
        folder = alias.Path;
    else
        folder = databaseName_;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

void TDbeDataSet::CloseForDisconnect()
{
    Close();
    ReleaseStatement();
}

void TDbeDataSet::CancelForRollback()
{
    if (Active())
        Cancel();
}

void TDbeDataSet::RefreshAfterRollback()
{
    if (Active() && State() == dsBrowse)
        Refresh();
}

DBEHANDLE TDbeDataSet::ConnectionHandle()
{
    DBEHANDLE handle = 0;
    if (connection_) {
        if (!connection_->IsConnected())
            connection_->SetIsConnected(true);
        handle = connection_->ConnectionHandle();
    } else {
        handle = TDynamicConnList::Instance().FindByPath(Folder());
        if (handle == 0)
            handle = TDynamicConnList::Instance().ConnectByPath(Folder());
    }
    if (handle == 0 || handle == DbeNoHandle)
        Error("Internal Error: invalid connection handle.");
    return handle;
}

void TDbeDataSet::FollowCharType(DBEHANDLE handle)
{
    uint16_t charType = DBE_ANSI;
    Check(DbeGetTableCharType(handle, &charType));
    options_.charType_ = charType == DBE_OEM ? TDbeCharType::OEM : TDbeCharType::ANSI;
}

// ---------------------------------------------------------------- open and close

void TDbeDataSet::InternalOpen()
{
    if (tableHandle_ != DbeNoHandle)
        Error("Table is already open.");
    tableHandle_ = cursorHandle_ = OpenCursorHandle();
    Check(DbeGetTableType(tableHandle_, &engineTableType_));
    Check(DbeGetTableOpenOptions(tableHandle_, &openOptions_));
    canModify_ = (openOptions_ & DBE_READONLY) == 0;
    if (options_.DbeRecordCache() == rcNone)
        Check(DbeCacheRecords(tableHandle_, 0));
    else if (options_.DbeRecordCache() == rcAggressive)
        Check(DbeCacheRecords(tableHandle_, 100));
    options_.DbeIndexPageSize = 0;
    uint16_t indexes = 0;
    Check(DbeGetNumIndexes(tableHandle_, &indexes));
    if (indexes > 0) {
        DBEHANDLE first = 0;
        Check(DbeGetIndexHandleByOrder(tableHandle_, 1, &first));
        Check(DbeGetIndexPageSize(first, &options_.DbeIndexPageSize));
    }
    Check(DbeGetRecordLength(tableHandle_, &recordSize_));
    InternalInitFieldDefs();
    if (FieldCount() == 0)
        CreateFields();
    OpenIndexFiles();
    cursorHandle_ = FindIndexHandle();
    if (masterLink_.Active() && !masterLink_.Fields().empty())
        SetMasterRange();
    if (scoped_)
        ActivateScope();
    if (Filtered())
        SetServerFilter(Filter());
}

void TDbeDataSet::InitFieldDefs()
{
    if (tableHandle_ != DbeNoHandle) {
        InternalInitFieldDefs();
        return;
    }
    tableHandle_ = cursorHandle_ = OpenCursorHandle();
    try {
        Check(DbeGetTableType(tableHandle_, &engineTableType_));
        InternalInitFieldDefs();
    } catch (...) {
        DbeCloseTable(tableHandle_);
        tableHandle_ = cursorHandle_ = DbeNoHandle;
        throw;
    }
    const DBEHANDLE handle = tableHandle_;
    tableHandle_ = cursorHandle_ = DbeNoHandle;
    Check(DbeCloseTable(handle));
}

void TDbeDataSet::InternalInitFieldDefs()
{
    dbeFieldDefs_.clear();
    FieldDefs().Clear();
    uint16_t count = 0;
    uint32_t namesLen = 0;
    const uint32_t sized = DbeGetFieldDescs(tableHandle_, nullptr, &count, nullptr, &namesLen);
    if (sized != DBE_ERR_INSUFFICIENT_BUFFER)
        Check(sized);
    if (!DescribeFields(tableHandle_, count, namesLen))
        Check(DBE_ERR_INSUFFICIENT_BUFFER);
    for (uint16_t n = 1; n <= descs_.size(); ++n) {
        const DBEFIELDDESC &desc = descs_[n - 1];
        TDbeFieldDef def;
        def.FieldNum = n;
        def.Name.assign(descNames_, desc.nameOffset, desc.nameLength);
        def.EngineType = desc.type;
        def.Length = desc.length;
        def.Decimals = desc.decimals;
        def.Offset = desc.offset;
        def.Rights = desc.rights;
        int size = 0;
        const TFieldType type = DbeFieldTypeOf(def, IsNdt(), options_.DbeNumericsAsFloats, size);
        TFieldDef &fieldDef = FieldDefs().Add(def.Name, type, size);
        if (type == ftBCD || type == ftFMTBcd)
            fieldDef.Precision = def.EngineType == DBE_NUMERIC ? int(def.Length) : 20;
        dbeFieldDefs_.push_back(def);
    }
}

bool TDbeDataSet::DescribeFields(DBEHANDLE handle, uint16_t count, uint32_t namesLen)
{
    descs_.resize(count);
    descNames_.resize(namesLen);
    if (DbeGetFieldDescs(handle, descs_.data(), &count, descNames_.data(), &namesLen) != 0)
        return false;
    descs_.resize(count);
    return true;
}

void TDbeDataSet::CreateFields()
{
    TDataSet::CreateFields();
    for (const TDbeFieldDef &def : dbeFieldDefs_)
        if (auto *field = dynamic_cast<TDbeStringField *>(FindField(def.Name)))
            field->CaseInsensitive = def.EngineType == DBE_CISTRING;
}

TFieldClass TDbeDataSet::GetFieldClass(TFieldType type)
{
    if (type == ftString)
        return NewFieldOf<TDbeStringField>;
    if (type == ftBCD)
        return NewFieldOf<TDbeBCDField>;
    return TDataSet::GetFieldClass(type);
}

void TDbeDataSet::InternalClose()
{
    const DBEHANDLE handle = tableHandle_;
    dbeFieldDefs_.clear();
    tableHandle_ = cursorHandle_ = DbeNoHandle;
    canModify_ = false;
    rangeActive_ = false;
    if (handle != DbeNoHandle)
        Check(DbeCloseTable(handle));
}

bool TDbeDataSet::ReadsPlainCursor()
{
    return Active() && State() == dsBrowse && tableHandle_ != DbeNoHandle && cursorHandle_ == tableHandle_ &&
           !rangeActive_ && !scoped_ && !Filtered() && !masterLink_.Active() && indexFiles_.Count() == 0;
}

bool TDbeDataSet::SameColumns(DBEHANDLE cursor)
{
    uint16_t engineType = 0;
    uint32_t length = 0, options = 0;
    if (DbeGetRecordLength(cursor, &length) != 0 || length != recordSize_ ||
        DbeGetTableType(cursor, &engineType) != 0 || engineType != engineTableType_ ||
        DbeGetTableOpenOptions(cursor, &options) != 0 || options != openOptions_)
        return false;
    // Buffers sized for our own fields refuse a cursor of more fields or
    // longer names. The offsets follow from the types and lengths, a cursor's
    // rights from its open options; only a numeric column's decimals are ever read.
    uint32_t namesLen = 0;
    for (const TDbeFieldDef &def : dbeFieldDefs_)
        namesLen += uint32_t(def.Name.size() + 1);
    if (!DescribeFields(cursor, uint16_t(dbeFieldDefs_.size()), namesLen) || descs_.size() != dbeFieldDefs_.size())
        return false;
    for (size_t k = 0; k < descs_.size(); ++k) {
        const DBEFIELDDESC &desc = descs_[k];
        const TDbeFieldDef &def = dbeFieldDefs_[k];
        if (def.Name.compare(0, std::string::npos, descNames_.data() + desc.nameOffset, desc.nameLength) != 0 ||
            desc.type != def.EngineType || desc.length != def.Length ||
            (desc.type == DBE_NUMERIC && desc.decimals != def.Decimals))
            return false;
    }
    return true;
}

bool TDbeDataSet::SwapCursor(DBEHANDLE cursor)
{
    if (!ReadsPlainCursor() || !SameColumns(cursor)) {
        DbeCloseTable(cursor);
        return false;
    }
    const DBEHANDLE old = tableHandle_;
    tableHandle_ = cursorHandle_ = cursor;
    for (TDbeFieldDef &def : dbeFieldDefs_)
        def.Modified = false;
    DbeCloseTable(old);
    First();
    return true;
}

bool TDbeDataSet::GetCanModify()
{
    return canModify_;
}

// ---------------------------------------------------------------- buffers

TDbeDataSet::TDbeRecordBuffer &TDbeDataSet::DbeBuffer(TRecordBuffer &buffer)
{
    return static_cast<TDbeRecordBuffer &>(buffer);
}

TDbeDataSet::TDbeRecordBuffer *TDbeDataSet::ActiveDbeBuffer()
{
    // Browsing reads the active buffer, always one of ours; other states may
    // read a key buffer, which is not.
    if (State() == dsBrowse)
        return static_cast<TDbeRecordBuffer *>(ActiveRecBuf());
    return dynamic_cast<TDbeRecordBuffer *>(ActiveRecBuf());
}

std::unique_ptr<TRecordBuffer> TDbeDataSet::AllocRecordBuffer()
{
    size_t calcCount = 0;
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i)->FieldKind() != fkData)
            ++calcCount;
    auto buffer = std::make_unique<TDbeRecordBuffer>(dbeFieldDefs_.size(), calcCount, recordSize_);
    for (size_t i = 0; i < dbeFieldDefs_.size(); ++i)
        if (DbeIsBlobColumn(dbeFieldDefs_[i].EngineType))
            buffer->BlobCaches[i] = std::make_unique<TDbeBlobCache>();
    return buffer;
}

const TDbeFieldDef &TDbeDataSet::DefOf(const TField &field) const
{
    return dbeFieldDefs_.at(size_t(field.FieldNo() - 1));
}

void TDbeDataSet::FillBuffer(TDbeRecordBuffer &buffer)
{
    uint32_t length = recordSize_;
    Check(DbeGetRecord(tableHandle_, buffer.Raw.data(), &length));
    Check(DbeGetRecordNum(tableHandle_, DBE_IGNOREFILTERS, &buffer.RecNo));
    switch (State()) {
    case dsBrowse: case dsEdit: case dsInsert: case dsCalcFields: case dsNewValue:
        for (auto &cache : buffer.BlobCaches)
            if (cache)
                cache->Clear();
        break;
    default:
        break;
    }
    if (options_.DbeCharType() == TDbeCharType::OEM) {
        // The engine converts the characters only when a field is read as text.
        for (const TDbeFieldDef &def : dbeFieldDefs_) {
            if (!DbeIsStringColumn(def.EngineType))
                continue;
            std::string text(def.Length + 1, '\0');
            uint32_t size = uint32_t(text.size());
            Check(DbeGetField(tableHandle_, DBEFIELD(def.FieldNum), text.data(), &size, DBE_NONE));
            std::memcpy(buffer.Raw.data() + def.Offset, text.data(), std::min<uint32_t>(size, def.Length));
        }
    }
}

bool TDbeDataSet::AtEof()
{
    uint16_t eof = 0;
    Check(DbeAtEOF(cursorHandle_, &eof));
    return eof != 0;
}

bool TDbeDataSet::AtBof()
{
    uint16_t bof = 0;
    Check(DbeAtBOF(cursorHandle_, &bof));
    return bof != 0;
}

uint32_t TDbeDataSet::CurrentRecNo()
{
    uint32_t recNo = 0;
    Check(DbeGetRecordNum(tableHandle_, DBE_IGNOREFILTERS, &recNo));
    return recNo;
}

uint32_t TDbeDataSet::CurrentSequence()
{
    if (cursorHandle_ != tableHandle_ && Sequenced) {
        if (SequencedLevel == slExact) {
            uint32_t keyNum = 0;
            Check(DbeGetKeyNum(cursorHandle_, DBE_RESPECTFILTERS, &keyNum));
            return keyNum;
        }
        double position = 0;
        const uint32_t result = DbeGetRelKeyPos(cursorHandle_, &position);
        if (result != DBE_ERR_NOT_FOUND)
            Check(result);
        return uint32_t(double(CountRecords()) * position);
    }
    return CurrentRecNo();
}

TGetResult TDbeDataSet::GetRecord(TRecordBuffer &record, TGetMode mode, bool)
{
    if (tableHandle_ == DbeNoHandle || State() == dsInsert)
        return grError;
    TDbeRecordBuffer &buffer = DbeBuffer(record);
    if (mode != gmCurrent)
        Check(DbeSkip(cursorHandle_, mode == gmNext ? 1 : -1));
    const bool calcFirst = options_.DbeCalcFieldsBeforeFilter;
    for (;;) {
        if (mode != gmPrior && AtEof())
            return grEOF;
        if (mode != gmNext && AtBof())
            return grBOF;
        uint16_t visible = 0;
        const uint32_t result = DbeIsRecordVisible(cursorHandle_, &visible);
        if (result != DBE_ERR_NO_CURRENT_RECORD)
            Check(result);
        bool accepted = false;
        if (visible) {
            FillBuffer(buffer);
            if (calcFirst)
                GetCalcFields(buffer);
            accepted = FilterRecord(buffer);
        }
        if (accepted)
            break;
        if (mode == gmCurrent)
            return grError;
        Check(DbeSkip(cursorHandle_, mode == gmPrior ? -1 : 1));
    }
    if (!calcFirst)
        GetCalcFields(buffer);
    uint32_t bookmark = 0;
    Check(DbeGetBookmark(cursorHandle_, &bookmark));
    buffer.Bookmark = EncodeBookmark(bookmark);
    buffer.BookmarkFlag = bfCurrent;
    buffer.SeqNo = CurrentSequence();
    return grOK;
}

void TDbeDataSet::InternalFirst()
{
    Check(DbeGotoBOF(cursorHandle_));
}

void TDbeDataSet::InternalLast()
{
    Check(DbeGotoBottom(cursorHandle_));
    Check(DbeSkip(cursorHandle_, 1));
}

// ---------------------------------------------------------------- field values

bool TDbeDataSet::GetFieldData(TField *field, Variant &value)
{
    TDbeRecordBuffer *buffer = field->FieldKind() == fkData ? ActiveDbeBuffer() : nullptr;
    if (!buffer || field->FieldNo() < 1)
        return TDataSet::GetFieldData(field, value);
    const TDbeFieldDef &def = DefOf(*field);
    if (DbeIsBlobColumn(def.EngineType)) {
        const std::string &content = BlobCache(*buffer, *field, false).Content();
        if (content.empty())
            return false;
        value = field->DataType() == ftMemo ? Variant(content) : Variant::FromBytes(content);
        return true;
    }
    value = DbeRawToValue(def, field->DataType(), buffer->Raw.data() + def.Offset, IsNdt(),
                          options_.DbePreserveSpaces);
    return !value.IsNull();
}

std::string TDbeDataSet::GetFieldText(TField *field)
{
    // A text column is read straight from the record, without a Variant:
    // most reads of a claim build are these.
    TDbeRecordBuffer *buffer = field->FieldKind() == fkData ? ActiveDbeBuffer() : nullptr;
    if (buffer && field->FieldNo() >= 1) {
        const TDbeFieldDef &def = DefOf(*field);
        if (DbeIsStringColumn(def.EngineType)) {
            const uint8_t *raw = buffer->Raw.data() + def.Offset;
            return DbeRawIsNull(def, raw, IsNdt()) ? std::string() : DbeRawString(def, raw, options_.DbePreserveSpaces);
        }
    }
    return TDataSet::GetFieldText(field);
}

void TDbeDataSet::SetFieldData(TField *field, const Variant &value)
{
    TDbeRecordBuffer *buffer = field->FieldKind() == fkData ? ActiveDbeBuffer() : nullptr;
    if (!buffer || field->FieldNo() < 1) {
        TDataSet::SetFieldData(field, value);
        return;
    }
    const TDataSetState state = State();
    switch (state) {
    case dsEdit: case dsInsert: case dsFilter: case dsNewValue: case dsInternalCalc:
        break;
    default:
        // Calculate-fields state reaches here with a data field too.
        Error("Dataset not in edit mode");
    }
    if (field->ReadOnly() && state != dsFilter)
        Error(FormatMessage(SFieldReadOnly, {field->DisplayName()}));
    TDbeFieldDef &def = dbeFieldDefs_[size_t(field->FieldNo() - 1)];
    if (state == dsEdit && !(def.Rights & DBE_PERMISSION_UPDATE))
        Error("Update permission not granted on this field: " + field->FieldName(), DBE_ERR_PERMISSION_DENIED);
    if (state == dsInsert && !(def.Rights & DBE_PERMISSION_INSERT))
        Error("Insert permission not granted on this field: " + field->FieldName(), DBE_ERR_PERMISSION_DENIED);
    if (DbeIsBlobColumn(def.EngineType)) {
        TDbeBlobCache &cache = BlobCache(*buffer, *field, false);
        cache.SetContent(value.IsNull() ? std::string() : value.AsString());
        DbeValueToRaw(def, cache.Content().empty() ? Variant() : Variant(1), buffer->Raw.data() + def.Offset);
    } else {
        try {
            DbeValueToRaw(def, value, buffer->Raw.data() + def.Offset);
        } catch (const EDBEDatabaseError &) {
            throw;
        } catch (const EDatabaseError &error) {
            Error(error.what());
        }
    }
    def.Modified = true;
    if (state != dsFilter && state != dsNewValue && state != dsInternalCalc)
        DataEvent(deFieldChange, field);
}

// The dataset's own call of OnFilterRecord on a record it reads.
bool TDbeDataSet::CallFilterRecord(TRecordBuffer &buffer)
{
    if (!OnFilterRecord())
        Error("Expected OnFilterRecord event.");
    TTempState temp(*this, dsFilter, &buffer);
    bool accept = true;
    OnFilterRecord()(*this, accept);
    return accept;
}

bool TDbeDataSet::GetIsIndexField(TField *field)
{
    if (cursorHandle_ == tableHandle_ || field->FieldNo() < 1)
        return false;
    for (const std::string &name : ActiveIndexSegments())
        if (SameName(name, field->FieldName()))
            return true;
    return false;
}

// ---------------------------------------------------------------- blobs

TDbeBlobCache &TDbeDataSet::BlobCache(TDbeRecordBuffer &buffer, const TField &field, bool force)
{
    const TDbeFieldDef &def = DefOf(field);
    TDbeBlobCache *cache = buffer.BlobCaches.at(size_t(field.FieldNo() - 1)).get();
    if (!cache)
        Error("Invalid blob open on non-blob field.");
    if (cache->Load(tableHandle_, def.Name, def.EngineType, buffer.RecNo, force))
        CursorPosChanged();
    return *cache;
}

std::unique_ptr<TStream> TDbeDataSet::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    if (mode != bmRead && State() != dsEdit && State() != dsInsert)
        Error("Table must be in Edit or Insert state to open blob stream in Write Mode.");
    return std::make_unique<TDbeBlobStream>(*this, *field, mode);
}

void TDbeDataSet::BlobStreamClosed(TField &field)
{
    if (field.FieldNo() >= 1) {
        TDbeFieldDef &def = dbeFieldDefs_[size_t(field.FieldNo() - 1)];
        def.Modified = true;
        if (TDbeRecordBuffer *buffer = ActiveDbeBuffer()) {
            const TDbeBlobCache &cache = *buffer->BlobCaches.at(size_t(field.FieldNo() - 1));
            DbeValueToRaw(def, cache.Content().empty() ? Variant() : Variant(1), buffer->Raw.data() + def.Offset);
        }
    }
    DataEvent(deFieldChange, &field);
}

// ---------------------------------------------------------------- editing

uint8_t TDbeDataSet::TableRights() const
{
    uint8_t rights = 0;
    for (const TDbeFieldDef &def : dbeFieldDefs_)
        rights |= def.Rights;
    return rights;
}

void TDbeDataSet::InternalEdit()
{
    if (!(TableRights() & DBE_PERMISSION_UPDATE))
        Error("Update permission not granted on this table.", DBE_ERR_PERMISSION_DENIED);
    const bool exclusive = (openOptions_ & DBE_EXCLUSIVE) != 0;
    const bool optimistic = options_.DbeRecordLockingMode == lmOptimistic;
    if (!exclusive && !optimistic) {
        const uint32_t result = DbeLockRecord(tableHandle_, 0);
        if (result == DBE_ERR_TABLE_NOT_SHARED)
            Error("This table is based on a static VIEW. Static VIEWs can not be updated.", result);
        Check(result);
    }
    // The record as stored now: the copy shown may be older than another user's change.
    if (optimistic && !exclusive)
        Check(DbeRefreshRecord(tableHandle_));
    TDbeRecordBuffer &buffer = DbeBuffer(*ActiveBuffer());
    FillBuffer(buffer);
    if (optimistic && !exclusive)
        Check(DbeGetRecordCRC(tableHandle_, &editCrc_, 0));
    for (TDbeFieldDef &def : dbeFieldDefs_)
        def.Modified = false;
    for (auto &cache : buffer.BlobCaches)
        if (cache)
            cache->Modified = false;
}

void TDbeDataSet::DoOnNewRecord()
{
    if (State() == dsInsert) {
        if (!(TableRights() & DBE_PERMISSION_INSERT))
            Error("Insert permission not granted on this table.", DBE_ERR_PERMISSION_DENIED);
        if (masterLink_.Active() && cursorHandle_ != tableHandle_) {
            const std::vector<std::string> detailFields = IndexSegments(cursorHandle_);
            const std::vector<TField *> &masterFields = masterLink_.Fields();
            for (size_t i = 0; i < masterFields.size() && i < detailFields.size(); ++i)
                FieldByName(detailFields[i]).SetValue(masterFields[i]->Value());
        }
    }
    TDataSet::DoOnNewRecord();
}

void TDbeDataSet::InternalInitRecord(TRecordBuffer &record)
{
    TDbeRecordBuffer &buffer = DbeBuffer(record);
    Check(DbeClearRecordBuffer(tableHandle_, buffer.Raw.data(), uint32_t(buffer.Raw.size())));
    for (TDbeFieldDef &def : dbeFieldDefs_) {
        def.Modified = State() == dsEdit;
        if (def.EngineType == DBE_AUTOINC)
            DbeRawSetNull(def, buffer.Raw.data() + def.Offset);
    }
    for (auto &cache : buffer.BlobCaches)
        if (cache)
            cache->Clear();
    buffer.RecNo = 0;
    for (int i = 0; i < FieldCount(); ++i) {
        TField &field = *Fields(i);
        if (field.FieldKind() == fkData && field.FieldNo() >= 1 && !field.DefaultExpression().empty())
            SetDefaultValue(field, buffer);
    }
}

void TDbeDataSet::SetDefaultValue(TField &field, TDbeRecordBuffer &buffer)
{
    TDbeFieldDef &def = dbeFieldDefs_[size_t(field.FieldNo() - 1)];
    std::string text = field.DefaultExpression();
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    try {
        Variant value(text);
        if (def.EngineType == DBE_LOGICAL) {
            std::string upper = text;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            value = Variant(upper == "TRUE" || upper == "T" || upper == ".T." || upper == "1");
        } else if (field.DataType() != ftString && field.DataType() != ftMemo) {
            double number = 0;
            TDateTime when = 0;
            if (TryStrToFloat(text, number))
                value = field.DataType() == ftBCD ? Variant(Currency::FromDouble(number)) : Variant(number);
            else if (TryStrToDateTime(text, when))
                value = Variant::FromDateTime(when);
        }
        try {
            DbeValueToRaw(def, value, buffer.Raw.data() + def.Offset);
        } catch (const EDatabaseError &) {
            Error("Numeric out of range: " + text);
        }
        def.Modified = true;
    } catch (const EDBEDatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        Error("Error setting default field value. (" + field.FieldName() + ")\r\n" + error.what());
    }
}

void TDbeDataSet::WriteModifiedColumns(TDbeRecordBuffer &buffer)
{
    for (auto def = dbeFieldDefs_.rbegin(); def != dbeFieldDefs_.rend(); ++def) {
        if (!def->Modified || DbeIsBlobColumn(def->EngineType) || def->EngineType == DBE_AUTOINC)
            continue;
        const uint8_t *raw = buffer.Raw.data() + def->Offset;
        const uint32_t size = DbeRawSize(*def);
        const char *field = DBEFIELD(def->FieldNum);
        if (DbeIsStringColumn(def->EngineType)) {
            if (!options_.DbePreserveSpaces && IsBlank(raw, size))
                Check(DbeSetEmpty(tableHandle_, field));
            else if (DbeRawIsNull(*def, raw, IsNdt()))
                Check(DbeSetEmpty(tableHandle_, field));
            else
                Check(DbeSetField(tableHandle_, field, reinterpret_cast<const char *>(raw), size));
        } else {
            Check(DbeSetFieldRaw(tableHandle_, field, raw, size));
        }
    }
    for (size_t i = 0; i < buffer.BlobCaches.size(); ++i) {
        TDbeBlobCache *cache = buffer.BlobCaches[i].get();
        if (cache && cache->Modified)
            cache->WriteBack(tableHandle_, dbeFieldDefs_[i].Name);
    }
}

void TDbeDataSet::InternalPost()
{
    TDbeRecordBuffer &buffer = DbeBuffer(*ActiveBuffer());
    const bool exclusive = (openOptions_ & DBE_EXCLUSIVE) != 0;
    if (State() == dsEdit) {
        Check(DbeGotoRecord(tableHandle_, buffer.RecNo));
        if (options_.DbeRecordLockingMode == lmOptimistic && !exclusive) {
            Check(DbeLockRecord(tableHandle_, 0));
            uint32_t crc = 0;
            const uint32_t result = DbeGetRecordCRC(tableHandle_, &crc, 0);
            if (result != 0 || crc != editCrc_) {
                // The lock was taken only for the check; the edit stays open.
                DbeUnlockRecord(tableHandle_, 0);
                Check(result);
                Error("Record was changed by another user.", 5186);
            }
        }
    } else {
        Check(DbeAppendRecord(tableHandle_));
        buffer.RecNo = CurrentRecNo();
        buffer.Bookmark = EncodeBookmark(buffer.RecNo);
    }
    const bool lockedForPost = State() == dsEdit && options_.DbeRecordLockingMode == lmOptimistic && !exclusive;
    try {
        WriteModifiedColumns(buffer);
        Check(DbeWriteRecord(tableHandle_));
    } catch (...) {
        // The edit stays in the dataset's buffer; the engine keeps nothing of
        // it, or the next move would store it unchecked.
        DbeCancelUpdate(tableHandle_);
        // The lock was taken for this post alone: others must not find the record locked
        // while the edit stays open.
        if (lockedForPost)
            DbeUnlockRecord(tableHandle_, 0);
        throw;
    }
    if (State() == dsEdit && !exclusive)
        Check(DbeUnlockRecord(tableHandle_, 0));
}

void TDbeDataSet::InternalDelete()
{
    Check(DbeDeleteRecord(tableHandle_));
    Check(DbeWriteRecord(tableHandle_));
    uint16_t showDeleted = 0;
    Check(DbeGetDeleted(&showDeleted));
    if (showDeleted)
        Check(DbeSkip(cursorHandle_, 1));
}

void TDbeDataSet::InternalCancel()
{
    const uint32_t result = DbeCancelUpdate(tableHandle_);
    if (result != DBE_ERR_NO_CURRENT_RECORD && result != DBE_ERR_NO_PENDING_UPDATE)
        Check(result);
    const bool exclusive = (openOptions_ & DBE_EXCLUSIVE) != 0;
    if (State() == dsEdit && !exclusive && options_.DbeRecordLockingMode == lmPessimistic) {
        const uint32_t unlock = DbeUnlockRecord(tableHandle_, 0);
        if (unlock != DBE_ERR_RECORD_NOT_LOCKED)
            Check(unlock);
    }
}

void TDbeDataSet::InternalRefresh()
{
    const uint32_t result = DbeRefreshRecord(tableHandle_);
    if (result != DBE_ERR_NO_CURRENT_RECORD)
        Check(result);
}

// ---------------------------------------------------------------- bookmarks and positions

uint32_t TDbeDataSet::BookmarkOf(const TBookmark &bookmark) const
{
    uint32_t value = 0;
    std::memcpy(&value, bookmark.data(), std::min(bookmark.size(), sizeof value));
    return value;
}

void TDbeDataSet::InternalGotoBookmark(const TBookmark &bookmark)
{
    const uint32_t result = DbeGotoBookmark(cursorHandle_, BookmarkOf(bookmark));
    if (result != DBE_ERR_INVALID_RECORD_NUMBER)
        Check(result);
}

bool TDbeDataSet::BookmarkValid(const TBookmark &bookmark)
{
    if (!Active() || bookmark.size() != sizeof(uint32_t))
        return false;
    CursorPosChanged();
    if (DbeGotoBookmark(cursorHandle_, BookmarkOf(bookmark)) != 0 || AtEof())
        return false;
    uint16_t deleted = 0;
    Check(DbeIsRecordDeleted(tableHandle_, &deleted));
    return deleted == 0;
}

int TDbeDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    if (a.empty() || b.empty() || !Active())
        return TDataSet::CompareBookmarks(a, b);
    int32_t result = 0;
    Check(DbeCompareBookmarks(cursorHandle_, BookmarkOf(a), BookmarkOf(b), &result));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int TDbeDataSet::GetRecordCount()
{
    CheckActive();
    return CountRecords();
}

// The count as GetRecordCount gives it, also while the dataset is opening.
int TDbeDataSet::CountRecords()
{
    uint16_t option = DBE_IGNOREFILTERS;
    if (options_.DbeFilterOptions == TDbeFilterOption::RESPECT_WHEN_COUNTING)
        option = DBE_RESPECTFILTERS;
    else if (options_.DbeScopeOptions == TDbeScopeOption::RESPECT_SCOPES_WHEN_COUNTING)
        option = DBE_RESPECTSCOPES;
    DBEHANDLE handle = tableHandle_;
    if (option != DBE_IGNOREFILTERS && cursorHandle_ != tableHandle_) {
        // The index narrows the rows only with a condition or a scope.
        char buffer[DBE_MAX_KEY_SIZE + 1];
        uint16_t length = sizeof buffer;
        Check(DbeGetIndexCondition(cursorHandle_, buffer, &length));
        bool restricts = length > 0;
        for (uint16_t end : {DBE_TOP, DBE_BOTTOM}) {
            length = sizeof buffer;
            const uint32_t result = DbeGetScope(cursorHandle_, end, reinterpret_cast<uint8_t *>(buffer), &length);
            restricts = restricts || (result == 0 && length > 0);
        }
        if (restricts || option == DBE_RESPECTSCOPES)
            handle = cursorHandle_;
    }
    uint32_t count = 0;
    Check(DbeGetRecordCount(handle, option, &count));
    return int(count);
}

int TDbeDataSet::GetRecNo()
{
    TDbeRecordBuffer *buffer = dynamic_cast<TDbeRecordBuffer *>(ActiveBuffer());
    if (!Active() || !buffer || IsEmpty() || State() == dsInsert)
        return -1;
    return int(buffer->SeqNo);
}

void TDbeDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    DoBeforeScroll();
    if (cursorHandle_ != tableHandle_) {
        uint32_t count = 0;
        Check(DbeGetRecordCount(cursorHandle_, DBE_IGNOREFILTERS, &count));
        const double position = count == 0 ? 0.0 : std::min(1.0, double(value) / double(count));
        Check(DbeSetRelKeyPos(cursorHandle_, position));
    } else {
        const auto topAndSkip = [&] {
            Check(DbeGotoTop(cursorHandle_));
            if (value > 1)
                Check(DbeSkip(cursorHandle_, value - 1));
        };
        if (Filtered()) {
            topAndSkip();
        } else {
            const uint32_t result = DbeGotoRecord(tableHandle_, uint32_t(std::max(value, 0)));
            if (result == DBE_ERR_INVALID_RECORD_NUMBER && Sequenced)
                topAndSkip();
            else if (result != DBE_ERR_INVALID_RECORD_NUMBER)
                Check(result);
        }
    }
    CursorPosChanged();
    Resync({rmCenter});
    DoAfterScroll();
}

// ---------------------------------------------------------------- find

bool TDbeDataSet::FindRecord(bool restart, bool goForward)
{
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    const bool temporaryFilter = !Filtered() && !Filter().empty();
    if (temporaryFilter)
        SetServerFilter(Filter());
    bool found = false;
    try {
        UpdateCursorPos();
        CursorPosChanged();
        if (goForward) {
            Check(restart ? DbeGotoTop(cursorHandle_) : DbeSkip(cursorHandle_, 1));
            found = !AtEof();
        } else {
            Check(restart ? DbeGotoBottom(cursorHandle_) : DbeSkip(cursorHandle_, -1));
            found = !AtBof();
        }
        if (found && OnFilterRecord()) {
            auto probe = AllocRecordBuffer();
            TDbeRecordBuffer &buffer = DbeBuffer(*probe);
            for (;;) {
                FillBuffer(buffer);
                if (CallFilterRecord(buffer))
                    break;
                Check(DbeSkip(cursorHandle_, goForward ? 1 : -1));
                if (goForward ? AtEof() : AtBof()) {
                    found = false;
                    break;
                }
            }
        }
    } catch (...) {
        if (temporaryFilter)
            ClearServerFilter();
        throw;
    }
    if (temporaryFilter)
        ClearServerFilter();
    if (found) {
        Resync({rmExact, rmCenter});
        SetFound(true);
        DoAfterScroll();
    }
    return found;
}
