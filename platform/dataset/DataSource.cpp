#include "DataSource.h"

#include <algorithm>

// ---------------------------------------------------------------- TDataSource

TDataSource::~TDataSource()
{
    for (TDataLink *link : std::vector<TDataLink *>(links_))
        link->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

bool TDataSource::IsLinkedTo(const TDataSet *dataSet) const
{
    // This source feeds `dataSet` when it stands among the masters above it.
    return dataSet && dataSet->GetDataSource() &&
           (dataSet->GetDataSource() == this || IsLinkedTo(dataSet->GetDataSource()->DataSet()));
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (IsLinkedTo(dataSet))
        DatabaseError(SCircularDataLink);
    if (dataSet_) {
        std::erase(dataSet_->dataSources_, this);
        dataSet_ = nullptr;
        UpdateState();
    }
    if (dataSet) {
        dataSet->dataSources_.push_back(this);
        dataSet_ = dataSet;
        UpdateState();
    }
}

void TDataSource::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    UpdateState();
}

void TDataSource::Edit()
{
    if (AutoEdit && state_ == dsBrowse)
        dataSet_->Edit();
}

void TDataSource::UpdateState()
{
    const TDataSetState state = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
    if (state == state_)
        return;
    state_ = state;
    NotifyLinks(deUpdateState, nullptr, 0);
    if (OnStateChange)
        OnStateChange(*this);
}

void TDataSource::NotifyLinks(TDataEvent event, TField *field, int info)
{
    for (TDataLink *link : std::vector<TDataLink *>(links_))
        link->DataEvent(event, field, info);
}

void TDataSource::DataEvent(TDataEvent event, TField *field, int info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!enabled_)
        return;
    if (event == deDisabledStateChange) {
        // Keep the state in step without the change events the disabled
        // controls must not hear; the links then follow it.
        state_ = info ? dataSet_->State() : dsInactive;
    }
    NotifyLinks(event, field, info);
    switch (event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(*this, field);
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(*this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(*this);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink()
{
    if (dataSource_)
        std::erase(dataSource_->links_, this);
}

void TDataLink::SetDataSource(TDataSource *source)
{
    if (source == dataSource_)
        return;
    if (dataSource_)
        std::erase(dataSource_->links_, this);
    dataSource_ = source;
    if (dataSource_)
        dataSource_->links_.push_back(this);
    UpdateState();
}

void TDataLink::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    UpdateState();
}

bool TDataLink::Edit()
{
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord()
{
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::UpdateState()
{
    const TDataSetState state = dataSource_ ? dataSource_->State() : dsInactive;
    SetActive(state != dsInactive);
    SetEditing((state == dsEdit || state == dsInsert || state == dsSetKey) && !readOnly_);
}

void TDataLink::SetActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    ActiveChanged();
}

void TDataLink::SetEditing(bool editing)
{
    if (editing_ == editing)
        return;
    editing_ = editing;
    EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, TField *field, int info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (event == deDisabledStateChange) {
        // The dataset opened or closed while its controls were disabled.
        if (info)
            UpdateState();
        else
            SetActive(false);
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(field);
        break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(info); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    default: break;
    }
}

// ---------------------------------------------------------------- TMasterDataLink

void TMasterDataLink::SetFieldNames(const std::string &names)
{
    if (names == fieldNames_)
        return;
    fieldNames_ = names;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged()
{
    fields_.clear();
    if (Active())
        fields_ = DataSet()->GetFieldList(fieldNames_);
    if (!detail_->Active())
        return;
    if (Active() && !fields_.empty()) {
        if (OnMasterChange)
            OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode()
{
    if (detail_->Active())
        detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField *field)
{
    if (DataSource()->State() == dsSetKey || !detail_->Active() || fields_.empty() || !OnMasterChange)
        return;
    if (!field || std::find(fields_.begin(), fields_.end(), field) != fields_.end())
        OnMasterChange();
}
