#include "SearchDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "AccessSettings.h"
#include "Controls.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "ModalShow.h"
#include "Prompter.h"

TSearchDialog::TSearchDialog(const TSearchSpec &spec, QWidget *parent)
    : QDialog(parent), spec_(spec), connection_(std::make_unique<TDbeConnection>()),
      query_(std::make_unique<TDbeQuery>()), dataSource_(std::make_unique<TDataSource>())
{
    setObjectName(spec.Name);
    setWindowTitle(spec.Caption);

    connection_->Name = spec.ConnectionName;
    connection_->DbeServerTypes = (1u << stDBE_REMOTE) | (1u << stDBE_LOCAL);
    connection_->LoginPrompt = false;
    query_->Name = "DbeQuery1";
    query_->SetDbeConnection(connection_.get());
    dataSource_->SetDataSet(query_.get());

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->SetDataSource(dataSource_.get());
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setVisible(false);
    QStringList columns;
    for (const std::string &word : spec.Columns)
        columns << QString::fromStdString(word);
    Memo1->setPlainText(columns.join('\n'));
    edtSearchFor = new QLineEdit(this);
    edtSearchFor->setObjectName("edtSearchFor");
    if (spec.SearchMaxLength > 0)
        edtSearchFor->setMaxLength(spec.SearchMaxLength);
    cbIndex = new QComboBox(this);
    cbIndex->setObjectName("cbIndex");
    for (const auto &order : spec.Orders)
        cbIndex->addItem(QString::fromStdString(order.first));
    btnOk = NamedButton(this, "btnOk", spec.OkCaption);
    btnCancel = NamedButton(this, "btnCancel", "&Cancel");

    auto *search = new QFormLayout;
    search->addRow("Search For", edtSearchFor);
    search->addRow("Sort By", cbIndex);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(DBGrid1);
    layout->addLayout(buttons);
    setFixedSize(640, 420);
    // Enter takes the selected row wherever the focus is; Tab goes from the
    // search text straight to the grid.
    btnOk->setDefault(true);
    setTabOrder(edtSearchFor, DBGrid1);
    setTabOrder(DBGrid1, cbIndex);
    setTabOrder(cbIndex, btnOk);
    setTabOrder(btnOk, btnCancel);
    edtSearchFor->installEventFilter(this);

    connect(edtSearchFor, &QLineEdit::textChanged, this, [this] { edtSearchForChange(); });
    connect(edtSearchFor, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Upper case, as the names and codes are kept.
        if (text != text.toUpper())
            edtSearchFor->setText(text.toUpper());
    });
    connect(cbIndex, &QComboBox::currentIndexChanged, this, [this] { cbIndexChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    DBGrid1->OnDblClick = [this] { btnOkClick(); };
}

TSearchDialog::~TSearchDialog()
{
    DBGrid1->SetDataSource(nullptr);
}

void TSearchDialog::UseNDTTables()
{
    query_->Close();
    query_->SetSourceTableType(ttDbeNDT);
}

bool TSearchDialog::Search(const std::string &databasePath, std::string &code)
{
    chosen_ = false;
    query_->Close();
    connection_->SetIsConnected(false);
    connection_->SetConnectPath(databasePath);
    connection_->Password = LookupDatabasePassword();

    std::vector<std::string> sql;
    for (const QString &line : Memo1->toPlainText().split('\n'))
        sql.push_back(line.toStdString());
    sql.insert(sql.end(), spec_.TablePart.begin(), spec_.TablePart.end());
    query_->SetSQL(sql);
    query_->SetIndexFieldNames(spec_.Orders.front().second);
    {
        const QSignalBlocker quiet(cbIndex);
        cbIndex->setCurrentIndex(0);
    }
    edtSearchFor->clear();
    query_->Open();
    DBGrid1->Reload();
    ShowModal(*this);
    code = chosenCode_;
    return chosen_;
}

void TSearchDialog::edtSearchForChange()
{
    if (!query_->Active())
        return;
    try {
        query_->FindNearest({Variant(edtSearchFor->text().toStdString())});
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TSearchDialog::cbIndexChange()
{
    const std::string item = cbIndex->currentText().toStdString();
    const auto order = std::find_if(spec_.Orders.begin(), spec_.Orders.end(),
                                    [&](const auto &o) { return o.first == item; });
    try {
        query_->SetIndexFieldNames(order != spec_.Orders.end() ? order->second : spec_.FallbackOrder);
        DBGrid1->Reload();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TSearchDialog::btnOkClick()
{
    try {
        chosenCode_ = query_->Active() && !query_->IsEmpty() ? query_->FieldByName(spec_.ReturnedField).AsString()
                                                              : std::string();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
        return;
    }
    chosen_ = true;
    accept();
}

void TSearchDialog::btnCancelClick()
{
    chosenCode_.clear();
    QDialog::reject();
}

// Up and Down in the search text move the grid's row, so the operator can
// type, step to the row wanted and press Enter without leaving the text.
bool TSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSearchFor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            QCoreApplication::sendEvent(DBGrid1, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSearchDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtSearchFor->setFocus();
}

// Every way of closing ends the dialog's use of the database.
void TSearchDialog::done(int result)
{
    query_->Close();
    connection_->SetIsConnected(false);
    QDialog::done(result);
}
