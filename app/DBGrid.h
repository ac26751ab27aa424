#pragma once
// A read-only grid over a data source: one row per record of the dataset,
// one column per visible field, and the current row kept on the dataset's
// current record both ways (a click moves the dataset, a move of the
// dataset moves the row).
#include <QTableView>
#include <functional>
#include <memory>

class TDataSource;
class TDBGridModel;
class TDBGridLink;

class TDBGrid : public QTableView {
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    // Reads every record again; for a change of order, which the dataset
    // reports like a move.
    void Reload();
    // The row of the dataset's current record; -1 when none.
    int CurrentRow() const;
    // The shown text of a cell.
    QString CellText(int row, int column) const;
    int RowCount() const;

    std::function<void()> OnDblClick;

private:
    friend class TDBGridLink;
    // Puts the current row on the dataset's current record, reading the
    // records again when that record is not among them.
    void Sync(bool mayReload = true);
    void RowChosen(int row);

    std::unique_ptr<TDBGridModel> model_;
    std::unique_ptr<TDBGridLink> link_;
    bool loading_ = false;
    bool syncing_ = false;
};
