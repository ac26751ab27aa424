#include "frmPatientSrchfrm.h"

namespace {

const TSearchSpec kPatientSearch = {
    "frmPatientSrch", "Patient Search", "cnnPatientSrch",
    {"Select", "CODE,", "LASTNAME,", "FIRSTNAME,", "MIDDLE,", "BIRTHDATE"},
    {"From PATIENT"},
    {{"Last Name", "LASTNAME;FIRSTNAME"}, {"Chart Number", "CODE"}},
    "LASTNAME;FIRSTNAME",
    "CODE",
    "&Ok",
    0,
};

} // namespace

TfrmPatientSrch::TfrmPatientSrch(QWidget *parent) : TSearchDialog(kPatientSearch, parent) {}

bool TfrmPatientSrch::GetPatient(const std::string &databasePath, const std::string &, std::string &code)
{
    return Search(databasePath, code);
}
