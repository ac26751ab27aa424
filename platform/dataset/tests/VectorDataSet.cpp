#include "VectorDataSet.h"

TVectorDataSet::TVectorDataSet()
{
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] {
        masterValues_.clear();
        First();
    };
}

TVectorDataSet::~TVectorDataSet()
{
    Close();
}

void TVectorDataSet::AddRow(VariantList values)
{
    rows_.push_back({nextId_++, std::move(values)});
}

void TVectorDataSet::SetMasterSource(TDataSource *source)
{
    if (IsLinkedTo(source))
        DatabaseError(SCircularDataLink);
    masterLink_.SetDataSource(source);
}

void TVectorDataSet::MasterChanged()
{
    CheckBrowseMode();
    masterValues_.clear();
    for (TField *field : masterLink_.Fields())
        masterValues_.push_back(field->Value());
    First();
}

void TVectorDataSet::InternalOpen()
{
    if (FieldDefs().Count() == 0)
        DatabaseError("No fields defined");
    cursor_ = -1;
    masterValues_.clear();
    if (masterLink_.Active())
        for (TField *field : masterLink_.Fields())
            masterValues_.push_back(field->Value());
}

bool TVectorDataSet::InRange(const Row &row)
{
    if (masterValues_.empty())
        return true;
    const std::vector<std::string> names = SplitFieldNames(detailFields_);
    for (size_t i = 0; i < names.size() && i < masterValues_.size(); ++i)
        if (!(row.Values.at(size_t(FieldDefs().Find(names[i]).FieldNo() - 1)) == masterValues_[i]))
            return false;
    return true;
}

void TVectorDataSet::Fill(TRecordBuffer &buffer, const Row &row)
{
    buffer.Values = row.Values;
    buffer.Values.resize(size_t(FieldDefs().Count()));
    buffer.Bookmark = std::to_string(row.Id);
    buffer.BookmarkFlag = bfCurrent;
    GetCalcFields(buffer);
}

bool TVectorDataSet::Visible(const Row &row, TRecordBuffer &buffer)
{
    if (!InRange(row))
        return false;
    Fill(buffer, row);
    return FilterRecord(buffer);
}

TGetResult TVectorDataSet::GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck)
{
    const int count = int(rows_.size());
    for (;;) {
        if (mode == gmNext && cursor_ < count)
            ++cursor_;
        else if (mode == gmPrior && cursor_ >= 0)
            --cursor_;
        if (cursor_ >= count)
            return grEOF;
        if (cursor_ < 0)
            return grBOF;
        if (Visible(rows_[size_t(cursor_)], buffer))
            return grOK;
        if (mode == gmCurrent)
            return grError;
    }
}

int TVectorDataSet::IndexOfBookmark(const TBookmark &bookmark) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (std::to_string(rows_[i].Id) == bookmark)
            return int(i);
    return -1;
}

void TVectorDataSet::InternalGotoBookmark(const TBookmark &bookmark)
{
    const int index = IndexOfBookmark(bookmark);
    if (index < 0)
        DatabaseError(SRecordNotFound);
    cursor_ = index;
}

bool TVectorDataSet::GetIsIndexField(TField *field)
{
    for (const std::string &name : SplitFieldNames(IndexFields))
        if (SameName(name, field->FieldName()))
            return true;
    return false;
}

bool TVectorDataSet::BookmarkValid(const TBookmark &bookmark)
{
    const int index = IndexOfBookmark(bookmark);
    if (index < 0)
        return false;
    auto buffer = AllocRecordBuffer();
    return Visible(rows_[size_t(index)], *buffer);
}

int TVectorDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b)
{
    if (a.empty() || b.empty())
        return TDataSet::CompareBookmarks(a, b);
    const int ia = IndexOfBookmark(a), ib = IndexOfBookmark(b);
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

void TVectorDataSet::InternalEdit()
{
    if (FailingEdits > 0) {
        --FailingEdits;
        DatabaseError("Edit refused");
    }
}

void TVectorDataSet::InternalPost()
{
    if (FailingPosts > 0) {
        --FailingPosts;
        DatabaseError("Post refused");
    }
    TRecordBuffer &buffer = *ActiveBuffer();
    if (State() == dsEdit) {
        rows_.at(size_t(IndexOfBookmark(buffer.Bookmark))).Values = buffer.Values;
        return;
    }
    int position = int(rows_.size());
    if (buffer.BookmarkFlag == bfBOF)
        position = 0;
    else if (buffer.BookmarkFlag == bfInserted && IndexOfBookmark(buffer.Bookmark) >= 0)
        position = IndexOfBookmark(buffer.Bookmark);
    rows_.insert(rows_.begin() + position, Row{nextId_++, buffer.Values});
    cursor_ = position;
}

void TVectorDataSet::InternalDelete()
{
    if (FailingDeletes > 0) {
        --FailingDeletes;
        DatabaseError("Delete refused");
    }
    rows_.erase(rows_.begin() + cursor_);
}

int TVectorDataSet::GetRecordCount()
{
    auto buffer = AllocRecordBuffer();
    int count = 0;
    for (const Row &row : rows_)
        count += Visible(row, *buffer) ? 1 : 0;
    return count;
}

int TVectorDataSet::GetRecNo()
{
    const TBookmark current = GetBookmark();
    if (current.empty())
        return -1;
    auto buffer = AllocRecordBuffer();
    int number = 0;
    for (const Row &row : rows_) {
        if (Visible(row, *buffer))
            ++number;
        if (std::to_string(row.Id) == current)
            return number;
    }
    return -1;
}

void TVectorDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    auto buffer = AllocRecordBuffer();
    int number = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (Visible(rows_[i], *buffer) && ++number == value) {
            DoBeforeScroll();
            cursor_ = int(i);
            Resync({rmExact});
            DoAfterScroll();
            return;
        }
    }
}

void TVectorDataSet::DoOnNewRecord()
{
    const std::vector<std::string> names = SplitFieldNames(detailFields_);
    for (size_t i = 0; i < names.size() && i < masterValues_.size(); ++i)
        FieldByName(names[i]).SetValue(masterValues_[i]);
    TDataSet::DoOnNewRecord();
}
