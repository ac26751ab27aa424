#include "frmSelectPracticefrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppWindows.h"
#include "Controls.h"
#include "DBGrid.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "ModalShow.h"
#include "ProgramTables.h"
#include "Prompter.h"
#include "Shared.h"
#include "frmPracticeInfoFrm.h"

namespace {

bool HasOneRow(TDataSet &ds)
{
    ds.First();
    if (ds.Eof())
        return false;
    ds.Next();
    const bool one = ds.Eof();
    ds.First();
    return one;
}

} // namespace

TfrmSelectPractice::TfrmSelectPractice(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmSelectPractice");
    setWindowTitle("Select a practice.");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    Button1 = NamedButton(this, "Button1", "&Open");
    Button1->setDefault(true);
    Button2 = NamedButton(this, "Button2", "&Cancel");
    Button3 = NamedButton(this, "Button3", "&New");
    Button5 = NamedButton(this, "Button5", "&Delete");

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Button3, Button5})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {Button1, Button2})
        buttons->addWidget(b);
    lblEmptyList = new QLabel(
        "No practice is listed yet. Add one with New, choosing the folder that holds the practice's database.",
        this);
    lblEmptyList->setObjectName("lblEmptyList");
    lblEmptyList->setWordWrap(true);
    lblEmptyList->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblEmptyList);
    layout->addWidget(DBGrid1);
    layout->addLayout(buttons);
    setFixedSize(560, 320);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    DBGrid1->OnDblClick = [this] { Button1Click(); };
}

void TfrmSelectPractice::SetPracticeList(TPracticeListQueries *list)
{
    list_ = list;
    DBGrid1->SetDataSource(list ? &list->dsKVDBList : nullptr);
}

std::string TfrmSelectPractice::CurrentField(const char *name) const
{
    TDbeQuery &query = list_->qryKVDBList;
    return query.Active() && !query.IsEmpty() ? query.FieldByName(name).AsString() : std::string();
}

void TfrmSelectPractice::GetPractice(std::string &name, const std::string &rootPath, std::string &path, bool autoPick)
{
    OpenPracticeList(*list_, rootPath);
    if (autoPick && HasOneRow(list_->qryKVDBList)) {
        name = CurrentField("NAME");
        path = IncludeTrailingBackslashUpper(CurrentField("PATH"));
        return;
    }
    ShowEmptyListHint();
    // Without automatic pick the chooser only manages the list.
    Button1->setEnabled(autoPick);
    Button2->setText(autoPick ? "&Cancel" : "&Close");
    ShowModal(*this);
    name = chosenName_;
    path = IncludeTrailingBackslashUpper(chosenPath_);
}

void TfrmSelectPractice::Button1Click()
{
    if (!Button1->isEnabled())
        return;
    try {
        chosenName_ = CurrentField("NAME");
        chosenPath_ = CurrentField("PATH");
    } catch (const std::exception &e) {
        Prompter().error(e.what());
        return;
    }
    accept();
}

void TfrmSelectPractice::Button2Click()
{
    chosenName_.clear();
    chosenPath_.clear();
    QDialog::reject();
}

void TfrmSelectPractice::Button3Click()
{
    try {
        std::string name, path;
        frmPracticeInfo->GetNewPractice(name, list_->connRootpath.ConnectPath(), path);
        if (!path.empty())
            AddPractice(*list_, name, path);
        ShowEmptyListHint();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TfrmSelectPractice::Button5Click()
{
    try {
        const std::string name = CurrentField("NAME");
        const std::string path = CurrentField("PATH");
        if (path.empty())
            return;
        // Removing a practice from the list is not undone easily: ask first.
        if (Prompter().askYesNo("Remove the practice \"" + name + "\" (" + path + ") from the list?"))
            DeletePractice(*list_, name, path);
        ShowEmptyListHint();
    } catch (const std::exception &e) {
        Prompter().error(e.what());
    }
}

void TfrmSelectPractice::ShowEmptyListHint()
{
    TDbeQuery &query = list_->qryKVDBList;
    lblEmptyList->setVisible(query.Active() && query.IsEmpty());
}

// Escape cancels.
void TfrmSelectPractice::reject()
{
    Button2Click();
}
