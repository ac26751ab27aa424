// The service-line loop: one 2400 loop per chargeable line of the claim.
#include "frmPellworthQryfrm.h"

#include "frmPellworthQryData.h"

void TfrmPellworthQry::WriteServiceLines()
{
    // BuildCLM opened the claim's lines.
    const std::string groupProvider = Text(qryRendProvs, "EMPLOYEE");
    int32_t counter = 1;
    for (qryBillDetail.First(); !qryBillDetail.Eof(); qryBillDetail.Next()) {
        Pump();
        Write(SegLX(counter));
        Write(SegSV1("HC", Text(qryBillDetail, "CPT_CODE"), Text(qryBillDetail, "MOD1"), Text(qryBillDetail, "MOD2"),
                     Text(qryBillDetail, "MOD3"), Text(qryBillDetail, "MOD4"), Text(qryBillDetail, "Local1"),
                     qryBillDetail.FieldByName("EXTENDED").AsFloat(), "UN",
                     qryBillDetail.FieldByName("UNITS").AsFloat(), Text(qryBillDetail, "MED_POS"),
                     Text(qryBillDetail, "MED_TOS"), Text(qryBillDetail, "DIAG"),
                     EmergencyFlag(Text(qryBillDetail, "EMG")), "", "", ""));
        ++counter;
        Write(SegDTP("472", DateText(qryBillDetail, "DATE"), DateText(qryBillDetail, "END_DATE")));
        Write(SegREF("6R", std::to_string(qryBillDetail.FieldByName("ITEM").AsInteger())));
        const std::string ndc = Text(qryBillDetail, "NDC_Code"), unit = Text(qryBillDetail, "NDCTYPE");
        const double quantity = qryBillDetail.FieldByName("NDCUnits").AsFloat();
        if (WritesDrug(ndc, quantity, unit)) {
            Write(SegLIN(ndc));
            Write(SegCTP(DrugQuantity(quantity), unit));
        }
        // A line without a provider of its own is the claim's provider's.
        const std::string lineProvider = Text(qryBillDetail, "EMPLOYEE");
        if (!lineProvider.empty() && lineProvider != groupProvider)
            WriteLineProvider(lineProvider);
    }
}

void TfrmPellworthQry::WriteLineProvider(const std::string &employee)
{
    if (!Lookup(qryRendProv2, "emp", employee)) {
        mmo997.push_back(MissingLineProviderError(Invoice(), employee));
        return;
    }
    Write(SegNM1("82", "1", Text(qryRendProv2, "LASTNAME"), Text(qryRendProv2, "FIRSTNAME"),
                 Text(qryRendProv2, "MIDDLE"), "XX", Text(qryRendProv2, "NPI")));
    const std::string specialty = Text(qryRendProv2, "SPECIALTY");
    if (!specialty.empty())
        Write(SegPRV("PE", specialty, "PXC"));
}
