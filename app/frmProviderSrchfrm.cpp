#include "frmProviderSrchfrm.h"

namespace {

const TSearchSpec kProviderSearch = {
    "frmProviderSrch", "Provider Search", "cnnProviderSrch",
    {"Select", "EMPLOYEE,", "LASTNAME,", "FIRSTNAME,", "TAX_ID,", "LICENSE"},
    {"From EMPLOYEE"},
    {{"NAME", "LASTNAME;FIRSTNAME"}, {"CODE", "EMPLOYEE"}},
    "LASTNAME;FIRSTNAME",
    "EMPLOYEE",
    "&Ok",
    10,
};

} // namespace

TfrmProviderSrch::TfrmProviderSrch(QWidget *parent) : TSearchDialog(kProviderSearch, parent) {}

bool TfrmProviderSrch::GetProvider(const std::string &databasePath, const std::string &, std::string &code)
{
    return Search(databasePath, code);
}
