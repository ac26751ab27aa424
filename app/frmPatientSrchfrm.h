#pragma once
// The patient lookup: finds a patient and gives its chart number (CODE).
#include "SearchDialog.h"

class TfrmPatientSrch : public TSearchDialog {
public:
    explicit TfrmPatientSrch(QWidget *parent = nullptr);
    TDbeConnection &cnnPatientSrch() { return Connection(); }
    // The alias argument is the caller's and is not used.
    bool GetPatient(const std::string &databasePath, const std::string &alias, std::string &code);
};
