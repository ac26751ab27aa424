#pragma once
// The provider lookup: finds a provider and gives its EMPLOYEE code.
#include "SearchDialog.h"

class TfrmProviderSrch : public TSearchDialog {
public:
    explicit TfrmProviderSrch(QWidget *parent = nullptr);
    TDbeConnection &cnnProviderSrch() { return Connection(); }
    // The alias argument is the caller's and is not used.
    bool GetProvider(const std::string &databasePath, const std::string &alias, std::string &code);
};
