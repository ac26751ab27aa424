#include "DBGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <map>
#include <vector>

#include "DataSet.h"
#include "DataSource.h"
#include "Prompter.h"

class TDBGridModel : public QAbstractTableModel {
public:
    struct Row {
        TBookmark Bookmark;
        QStringList Texts;
    };

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(headers.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return rows[size_t(index.row())].Texts.value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return {};
        return headers.value(section);
    }

    void Fill(TDataSet *ds)
    {
        beginResetModel();
        rows.clear();
        rowOf.clear();
        headers.clear();
        if (ds && ds->Active()) {
            std::vector<TField *> shown;
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i)->Visible()) {
                    shown.push_back(ds->Fields(i));
                    headers << QString::fromStdString(ds->Fields(i)->DisplayLabel());
                }
            for (ds->First(); !ds->Eof(); ds->Next()) {
                Row row{ds->GetBookmark(), {}};
                for (TField *f : shown)
                    row.Texts << QString::fromStdString(f->DisplayText());
                rowOf[row.Bookmark] = int(rows.size());
                rows.push_back(std::move(row));
            }
        }
        endResetModel();
    }

    int Find(const TBookmark &bookmark) const
    {
        const auto it = rowOf.find(bookmark);
        return it == rowOf.end() ? -1 : it->second;
    }

    std::vector<Row> rows;
    std::map<TBookmark, int> rowOf;
    QStringList headers;
};

class TDBGridLink : public TDataLink {
public:
    explicit TDBGridLink(TDBGrid &grid) : grid_(grid) {}

protected:
    void ActiveChanged() override { grid_.Reload(); }
    void LayoutChanged() override { grid_.Reload(); }
    void DataSetChanged() override { grid_.Sync(); }
    void DataSetScrolled(int) override { grid_.Sync(); }
    void RecordChanged(TField *) override { grid_.Sync(); }

private:
    TDBGrid &grid_;
};

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent), model_(std::make_unique<TDBGridModel>()), link_(std::make_unique<TDBGridLink>(*this))
{
    setModel(model_.get());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { RowChosen(current.row()); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (OnDblClick)
            OnDblClick();
    });
}

TDBGrid::~TDBGrid()
{
    link_->SetDataSource(nullptr);
}

TDataSource *TDBGrid::DataSource() const
{
    return link_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    link_->SetDataSource(source);
    Reload();
}

void TDBGrid::Reload()
{
    if (loading_)
        return;
    TDataSet *ds = link_->DataSet();
    loading_ = true;
    if (ds && ds->Active()) {
        const TBookmark current = ds->IsEmpty() ? TBookmark() : ds->GetBookmark();
        ds->DisableControls();
        try {
            model_->Fill(ds);
            if (!current.empty())
                ds->GotoBookmark(current);
            else
                ds->First();
        } catch (...) {
            ds->EnableControls();
            loading_ = false;
            throw;
        }
        ds->EnableControls();
    } else {
        model_->Fill(nullptr);
    }
    loading_ = false;
    // Each column as wide as its texts, so names are read whole; the last
    // column takes what room is left.
    resizeColumnsToContents();
    Sync(false);
}

void TDBGrid::Sync(bool mayReload)
{
    if (loading_)
        return;
    TDataSet *ds = link_->DataSet();
    const bool none = !ds || !ds->Active() || ds->IsEmpty();
    const int row = none ? -1 : model_->Find(ds->GetBookmark());
    // A record the grid has not read yet (or rows of a closed dataset).
    if ((row < 0) != none || (none && model_->rowCount({}) != 0)) {
        if (mayReload)
            Reload();
        return;
    }
    if (none)
        return;
    syncing_ = true;
    setCurrentIndex(model_->index(row, 0));
    syncing_ = false;
}

void TDBGrid::RowChosen(int row)
{
    if (syncing_ || loading_ || row < 0 || row >= int(model_->rows.size()))
        return;
    TDataSet *ds = link_->DataSet();
    try {
        if (ds && ds->Active())
            ds->GotoBookmark(model_->rows[size_t(row)].Bookmark);
    } catch (const std::exception &e) {
        // A record deleted meanwhile: say so and show the rows as they are.
        Prompter().error(e.what());
        Reload();
    }
}

int TDBGrid::CurrentRow() const
{
    TDataSet *ds = link_->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return -1;
    return model_->Find(ds->GetBookmark());
}

QString TDBGrid::CellText(int row, int column) const
{
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

int TDBGrid::RowCount() const
{
    return model_->rowCount({});
}
