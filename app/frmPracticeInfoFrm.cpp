#include "frmPracticeInfoFrm.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "ModalShow.h"
#include "PracticeFolders.h"
#include "Prompter.h"
#include "Shared.h"


namespace {

QStringList ChoosePracticeFile(QWidget *parent, const QString &folder)
{
    QFileDialog dialog(parent, "Practice Information", folder);
    // The filter matches the names whatever their case on disk.
    dialog.setNameFilter("Pellworth Practice Information (DATA01.DBF DATA01.NDT PELLWORTH.NDD)");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

} // namespace

TfrmPracticeInfo::TfrmPracticeInfo(QWidget *parent) : QDialog(parent), OpenDialog1(ChoosePracticeFile)
{
    setObjectName("frmPracticeInfo");
    setWindowTitle("Practice Information");

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Button3 = NamedButton(this, "Button3", "S&earch");
    Button1 = NamedButton(this, "Button1", "&Save");
    Button2 = NamedButton(this, "Button2", "&Cancel");

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(Edit2, 1);
    folderRow->addWidget(Button3);
    auto *form = new QFormLayout;
    form->addRow("Name", Edit1);
    form->addRow("Directory", folderRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(480);
    setFixedSize(sizeHint().expandedTo(minimumSize()));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
}

void TfrmPracticeInfo::GetNewPractice(std::string &name, const std::string &initialFolder, std::string &path)
{
    enteredName_.clear();
    enteredPath_.clear();
    Edit1->clear();
    Edit2->setText(QString::fromStdString(initialFolder));
    ShowModal(*this);
    name = enteredName_;
    path = enteredPath_;
}

void TfrmPracticeInfo::Button1Click()
{
    const std::string folder = Edit2->text().toStdString();
    if (!HoldsPracticeDatabase(IncludeTrailingBackslashUpper(folder))) {
        Prompter().info("The directory or practice information does not exists. No practice database "
                        "(PELLWORTH.NDD, DATA01.NDT or DATA01.DBF) was found in " + folder +
                        ". Choose the folder that holds the practice's database.");
        return;
    }
    enteredName_ = Edit1->text().toStdString();
    enteredPath_ = folder;
    accept();
}

void TfrmPracticeInfo::Button2Click()
{
    enteredName_.clear();
    enteredPath_.clear();
    QDialog::reject();
}

void TfrmPracticeInfo::Button3Click()
{
    const QStringList files = OpenDialog1 ? OpenDialog1(this, Edit2->text()) : QStringList();
    if (!files.isEmpty())
        Edit2->setText(QString::fromStdString(ExtractFolder(files.first().toStdString())));
}

void TfrmPracticeInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

// Escape and the title bar give up like Cancel.
void TfrmPracticeInfo::reject()
{
    Button2Click();
}
