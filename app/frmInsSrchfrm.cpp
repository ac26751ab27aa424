#include "frmInsSrchfrm.h"

namespace {

const TSearchSpec kPayorSearch = {
    "frmInsSrch", "Payor Search", "cnnPayorSrch",
    {"Select", "CODE,", "COMPANY,", "EMC_ID1"},
    {"From CONTACT", "Where EMC_ID1 IS NOT NULL", "and TYPE = 'I'"},
    {{"Name", "COMPANY"}, {"Code", "CODE"}},
    "LASTNAME;FIRSTNAME",
    "EMC_ID1",
    "&Select",
    0,
};

} // namespace

TfrmInsSrch::TfrmInsSrch(QWidget *parent) : TSearchDialog(kPayorSearch, parent) {}

bool TfrmInsSrch::GetPayor(const std::string &databasePath, const std::string &, std::string &code)
{
    return Search(databasePath, code);
}
