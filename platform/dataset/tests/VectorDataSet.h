#pragma once
// A dataset over rows kept in a vector, in the order they were added: the
// smallest storage that drives every step of the dataset base. It serves the
// tests of the base, the conformance suite, and tests of code that walks
// datasets (platform_dataset_testing).
#include <string>
#include <vector>

#include "DataSet.h"
#include "DataSource.h"

class TVectorDataSet : public TDataSet {
public:
    TVectorDataSet();
    ~TVectorDataSet() override;

    // Rows hold one value per field definition; they stay across Close.
    void AddRow(VariantList values);
    int RowCount() const { return int(rows_.size()); }
    const VariantList &RowValues(int index) const { return rows_.at(size_t(index)).Values; }

    bool ReadOnly = false;
    // Fields that may be written in set-key state.
    std::string IndexFields;
    // The next n edits, posts or deletes fail with a database error.
    int FailingEdits = 0, FailingPosts = 0, FailingDeletes = 0;

    // Detail of MasterSource: shows the rows whose DetailFields equal the
    // master's MasterFields, and gives new rows those values.
    void SetMasterSource(TDataSource *source);
    void SetMasterFields(const std::string &names) { masterLink_.SetFieldNames(names); }
    void SetDetailFields(const std::string &names) { detailFields_ = names; }
    TDataSource *GetDataSource() const override { return masterLink_.DataSource(); }

    bool GetIsIndexField(TField *field) override;
    bool BookmarkValid(const TBookmark &bookmark) override;
    int CompareBookmarks(const TBookmark &a, const TBookmark &b) override;
    void SetRecNo(int value) override;

protected:
    void InternalOpen() override;
    void InternalClose() override {}
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = int(rows_.size()); }
    void InternalGotoBookmark(const TBookmark &bookmark) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalDelete() override;
    bool GetCanModify() override { return !ReadOnly; }
    int GetRecordCount() override;
    int GetRecNo() override;
    void DoOnNewRecord() override;

private:
    struct Row {
        int Id;
        VariantList Values;
    };
    int IndexOfBookmark(const TBookmark &bookmark) const;
    bool InRange(const Row &row);
    // Whether the row is shown: inside the master's range and accepted by the filter.
    bool Visible(const Row &row, TRecordBuffer &buffer);
    void Fill(TRecordBuffer &buffer, const Row &row);
    void MasterChanged();

    std::vector<Row> rows_;
    int nextId_ = 1;
    int cursor_ = -1;
    TMasterDataLink masterLink_{this};
    std::string detailFields_;
    VariantList masterValues_;
};
