#pragma once
// The new-practice dialog: asks for a practice name and folder and accepts
// only a folder that holds a practice database.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

class TfrmPracticeInfo : public QDialog {
public:
    explicit TfrmPracticeInfo(QWidget *parent = nullptr);

    QLineEdit *Edit1; // Name
    QLineEdit *Edit2; // Directory
    QPushButton *Button3; // Search
    QPushButton *Button1; // Save
    QPushButton *Button2; // Cancel

    // Shows the dialog with an empty name and initialFolder as the folder;
    // gives the accepted name and folder (as typed), or two empty texts.
    void GetNewPractice(std::string &name, const std::string &initialFolder, std::string &path);

    void Button1Click();
    void Button2Click();
    void Button3Click();

    // OpenDialog1: the files picked in the file-open dialog (empty when it
    // was cancelled); tests replace it.
    std::function<QStringList(QWidget *parent, const QString &folder)> OpenDialog1;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    std::string enteredName_;
    std::string enteredPath_;
};
