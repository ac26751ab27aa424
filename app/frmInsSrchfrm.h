#pragma once
// The payer lookup: finds an insurance contact with an electronic payer ID and
// gives that ID (EMC_ID1), not the contact code.
#include "SearchDialog.h"

class TfrmInsSrch : public TSearchDialog {
public:
    explicit TfrmInsSrch(QWidget *parent = nullptr);
    TDbeConnection &cnnPayorSrch() { return Connection(); }
    // The alias argument is the caller's and is not used.
    bool GetPayor(const std::string &databasePath, const std::string &alias, std::string &code);
};
