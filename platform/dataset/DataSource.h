#pragma once
// A data source stands between one dataset and the things that show or
// follow it: grids, edit controls and detail datasets, each through a data
// link. The dataset tells its sources of every change; each source passes it
// to its links.
#include <functional>
#include <string>
#include <vector>

#include "DataSet.h"

class TDataLink;

class TDataSource {
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet *dataSet) { SetDataSet(dataSet); }
    ~TDataSource();
    TDataSource(const TDataSource &) = delete;
    TDataSource &operator=(const TDataSource &) = delete;

    TDataSet *DataSet() const { return dataSet_; }
    // Raises "Circular datalinks are not allowed" for a dataset that is
    // linked to this source already.
    void SetDataSet(TDataSet *dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Editing through a control puts the dataset in edit state first.
    bool AutoEdit = true;
    TDataSetState State() const { return state_; }
    void Edit();
    bool IsLinkedTo(const TDataSet *dataSet) const;

    std::function<void(TDataSource &)> OnStateChange;
    // Field is null for a change of the whole record or of the position.
    std::function<void(TDataSource &, TField *)> OnDataChange;
    std::function<void(TDataSource &)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent event, TField *field, int info);
    void NotifyLinks(TDataEvent event, TField *field, int info);
    void UpdateState();

    TDataSet *dataSet_ = nullptr;
    bool enabled_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink *> links_;
};

// The receiving end of a data source; a control or a detail dataset
// derives from it and overrides the notifications it needs.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // Puts the dataset in edit state when the source allows; whether it is editing.
    bool Edit();
    // Lets the link write its pending value (UpdateData) without hearing the change back.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField *field) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;

    void DataEvent(TDataEvent event, TField *field, int info);
    void UpdateState();
    void SetActive(bool active);
    void SetEditing(bool editing);

    TDataSource *dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

// A link whose far end is another dataset (a detail).
class TDetailDataLink : public TDataLink {
public:
    virtual TDataSet *DetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: MasterFields names the master's
// fields that key the detail. OnMasterChange runs when those fields may show
// other values (the master moved, changed or opened); OnMasterDisable when
// the master closes or the link loses its fields.
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet *detail) : detail_(detail) {}
    const std::string &FieldNames() const { return fieldNames_; }
    void SetFieldNames(const std::string &names);
    const std::vector<TField *> &Fields() const { return fields_; }
    TDataSet *DetailDataSet() const override { return detail_; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField *field) override;

private:
    TDataSet *detail_;
    std::string fieldNames_;
    std::vector<TField *> fields_;
};
