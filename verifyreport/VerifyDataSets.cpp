#include "VerifyDataSets.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "ProgramTables.h"

namespace {

// Practice tables go by their names in the data dictionary, which keeps
// them itself (there is no "BILLING.NDT" file beside it).
void FollowOn(TDbeTable &table, TDbeConnection &connection, const char *tableName, const char *indexFields,
              TDataSource *master = nullptr, const char *masterFields = "")
{
    table.SetDbeConnection(&connection);
    table.SetTableType(ttDbeNDT);
    table.SetTableName(tableName);
    table.SetIndexFieldNames(indexFields);
    if (master) {
        table.SetMasterSource(master);
        table.SetMasterFields(masterFields);
    }
}

} // namespace

TVerifyDataSets::TVerifyDataSets(TDbeConnection &Datapath, TDbeConnection &CorVasta)
{
    const std::pair<TDataSet *, const char *> names[] = {
        {&qryVerifyPayors, "qryVerifyPayors"}, {&tblKVVerify, "tblKVVerify"},   {&tblInvoice, "tblInvoice"},
        {&tblPatient, "tblPatient"},           {&tblBillDetail, "tblBillDetail"}, {&tblBillingCode, "tblBillingCode"},
        {&tblProcedureCode, "tblProcedureCode"}, {&tblInsurance, "tblInsurance"}, {&tblReferringDr, "tblReferringDr"},
        {&tblProvider, "tblProvider"},
    };
    for (const auto &[dataSet, name] : names)
        dataSet->Name = name;
    qryVerifyPayors.SetDbeConnection(&CorVasta);
    qryVerifyPayors.SetSQL({"Select Distinct PAYOR, TYPE, FILEID From KVVERIFY", "Order By PAYOR, TYPE, FILEID"});
    dsVerifyPayors.SetDataSet(&qryVerifyPayors);

    tblKVVerify.SetDbeConnection(&CorVasta);
    tblKVVerify.SetTableType(ttDbeNDT);
    tblKVVerify.SetTableName("KVVERIFY.NDT");
    LinkKVVerify();
    dsKVVerify.SetDataSet(&tblKVVerify);

    FollowOn(tblInvoice, Datapath, "BILLING", "PATIENT;INVOICE", &dsKVVerify, "PATIENT;INVOICE");
    dsInvoice.SetDataSet(&tblInvoice);
    FollowOn(tblPatient, Datapath, "PATIENT", "CODE", &dsInvoice, "PATIENT");
    FollowOn(tblBillDetail, Datapath, "BILLING DETAIL", "INVOICE;DATE", &dsInvoice, "INVOICE");
    tblBillDetail.SetOnFilterRecord(tblBillDetailFilterRecord);
    tblBillDetail.SetFiltered(true);
    dsBillDetail.SetDataSet(&tblBillDetail);
    FollowOn(tblBillingCode, Datapath, "BILLING CODE", "CODE", &dsBillDetail, "CODE");
    FollowOn(tblProcedureCode, Datapath, "BILLING CODE", "CODE", &dsBillDetail, "CODE");
    FollowOn(tblInsurance, Datapath, "CONTACT", "CODE", &dsInvoice, "INS1_CODE");
    FollowOn(tblReferringDr, Datapath, "CONTACT", "CODE", &dsKVVerify, "REF_PHY");
    FollowOn(tblProvider, Datapath, "EMPLOYEE", "EMPLOYEE", &dsInvoice, "EMPLOYEE");
}

void TVerifyDataSets::LinkKVVerify()
{
    tblKVVerify.SetIndexFieldNames("PAYOR;TYPE;FILEID;INVOICE");
    tblKVVerify.SetMasterSource(&dsVerifyPayors);
    tblKVVerify.SetMasterFields("PAYOR;TYPE;FILEID");
}

bool TVerifyDataSets::Open(const std::function<void()> &processMessages)
{
    using namespace std::chrono_literals;
    qryVerifyPayors.Open();
    const auto limit = std::chrono::steady_clock::now() + 3s;
    while (!tblKVVerify.Active()) {
        try {
            tblKVVerify.Open();
        } catch (...) {
            if (std::chrono::steady_clock::now() >= limit) {
                qryVerifyPayors.Close();
                return false;
            }
            if (processMessages)
                processMessages();
            std::this_thread::sleep_for(20ms);
        }
    }
    for (TDbeTable *table : {&tblInvoice, &tblPatient, &tblBillDetail, &tblBillingCode, &tblInsurance,
                             &tblReferringDr, &tblProcedureCode, &tblProvider})
        table->Open();
    return true;
}

void TVerifyDataSets::Close()
{
    for (TDataSet *dataSet : All())
        dataSet->Close();
}

std::vector<TDataSet *> TVerifyDataSets::All()
{
    return {&qryVerifyPayors, &tblKVVerify,      &tblInvoice,   &tblPatient,     &tblBillDetail,
            &tblBillingCode,  &tblProcedureCode, &tblInsurance, &tblReferringDr, &tblProvider};
}

TDataSet *TVerifyDataSets::FindDataSet(const std::string &name)
{
    for (TDataSet *dataSet : All())
        if (dataSet->Name == name)
            return dataSet;
    return nullptr;
}
