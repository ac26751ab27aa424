#pragma once
// The lookup dialogs' common build: a grid over a query on the dialog's own
// connection to the practice database, a search edit that moves to the
// nearest record as the operator types, and a choice of sort order. Each
// lookup window is its own class, told apart by a TSearchSpec.
#include <QDialog>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDBGrid;
class TDataSource;
class TDbeConnection;
class TDbeQuery;

struct TSearchSpec {
    const char *Name;       // the window's name, also the connection's prefix
    const char *Caption;
    const char *ConnectionName;
    std::vector<std::string> Columns;   // the column part, one line per word (Memo1)
    std::vector<std::string> TablePart; // added after it
    // cbIndex items and the index fields each stands for; the first is the start order.
    std::vector<std::pair<std::string, std::string>> Orders;
    std::string FallbackOrder; // for an item the list cannot produce
    std::string ReturnedField;
    const char *OkCaption;
    int SearchMaxLength; // 0: no limit
};

class TSearchDialog : public QDialog {
public:
    TSearchDialog(const TSearchSpec &spec, QWidget *parent);
    ~TSearchDialog() override;

    TDbeConnection &Connection() { return *connection_; }
    TDbeQuery &DbeQuery1() { return *query_; }
    TDataSource &DataSource1() { return *dataSource_; }

    TDBGrid *DBGrid1;
    QPlainTextEdit *Memo1;
    QLineEdit *edtSearchFor;
    QComboBox *cbIndex;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // Sets the query's source table type to NDT (start-up).
    void UseNDTTables();

    void edtSearchForChange();
    void cbIndexChange();
    void btnOkClick();
    void btnCancelClick();

protected:
    // Shows the dialog on the practice database at databasePath and gives the
    // chosen code; true only when a record was chosen (OK, Select or a
    // double-click). After Cancel code is empty; after a close through the
    // title bar it is the code chosen last.
    bool Search(const std::string &databasePath, std::string &code);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    const TSearchSpec &spec_;
    std::unique_ptr<TDbeConnection> connection_;
    std::unique_ptr<TDbeQuery> query_;
    std::unique_ptr<TDataSource> dataSource_;
    std::string chosenCode_;
    bool chosen_ = false;
};
