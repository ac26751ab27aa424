#pragma once
// A read-only dataset over rows given by the test: just enough storage for
// the evaluator's field elements and the report's data loop.
#include <utility>
#include <vector>

#include "DataSet.h"

class TRowsDataSet : public TDataSet {
public:
    explicit TRowsDataSet(std::string name) { Name = std::move(name); }
    ~TRowsDataSet() override { Close(); }
    void AddRow(VariantList values) { rows_.push_back(std::move(values)); }

protected:
    void InternalOpen() override { cursor_ = -1; }
    void InternalClose() override {}
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool) override
    {
        const int count = int(rows_.size());
        if (mode == gmNext && cursor_ < count)
            ++cursor_;
        else if (mode == gmPrior && cursor_ >= 0)
            --cursor_;
        if (cursor_ >= count)
            return grEOF;
        if (cursor_ < 0)
            return grBOF;
        buffer.Values = rows_[size_t(cursor_)];
        buffer.Values.resize(size_t(FieldDefs().Count()));
        buffer.Bookmark = std::to_string(cursor_);
        buffer.BookmarkFlag = bfCurrent;
        return grOK;
    }
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override { cursor_ = int(rows_.size()); }
    void InternalGotoBookmark(const TBookmark &bookmark) override { cursor_ = std::stoi(bookmark); }
    void InternalPost() override {}
    void InternalDelete() override {}
    bool GetCanModify() override { return false; }
    int GetRecordCount() override { return int(rows_.size()); }

private:
    std::vector<VariantList> rows_;
    int cursor_ = -1;
};
