#pragma once
// The practice chooser: lists the practices of the practice list, picks the
// practice of the run and adds or removes practices.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class TDBGrid;
struct TPracticeListQueries;

class TfrmSelectPractice : public QDialog {
public:
    explicit TfrmSelectPractice(QWidget *parent = nullptr);

    // The builder's practice-list components (not owned).
    void SetPracticeList(TPracticeListQueries *list);

    QPushButton *Button1; // Open
    QPushButton *Button2; // Cancel
    QPushButton *Button3; // New
    QPushButton *Button5; // Delete
    TDBGrid *DBGrid1;
    // Shown while the list is empty: how a practice is added.
    QLabel *lblEmptyList;

    // Opens the list in rootPath and gives the chosen practice; the path
    // comes back with a trailing separator, or empty when none was chosen.
    // With autoPick a list of exactly one practice is taken without showing
    // the chooser.
    void GetPractice(std::string &name, const std::string &rootPath, std::string &path, bool autoPick);
    void Button1Click();
    void Button2Click();
    // New (also the setup dialog's "Add DB"): the new-practice dialog, and
    // its practice added to the list.
    void Button3Click();
    void Button5Click();

protected:
    void reject() override;

private:
    std::string CurrentField(const char *name) const;
    void ShowEmptyListHint();

    TPracticeListQueries *list_ = nullptr;
    std::string chosenName_;
    std::string chosenPath_;
};
