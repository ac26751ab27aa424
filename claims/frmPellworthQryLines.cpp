// The service-line loop: one 2400 loop per chargeable line of the claim.
#include "frmPellworthQryfrm.h"

#include "frmPellworthQryData.h"

#include <algorithm>

void TfrmPellworthQry::WriteServiceLines()
{
    // BuildCLM opened the claim's lines; they stand on the first unless moved since.
    const std::string groupProvider = Text(groupFields_("EMPLOYEE"));
    int32_t counter = 1;
    TFieldsByName &line = lineFields_;
    if (!qryBillDetail.Bof())
        qryBillDetail.First();
    for (; !qryBillDetail.Eof(); qryBillDetail.Next()) {
        Pump();
        CheckServiceLine(line, line("EXTENDED").AsFloat());
        Write(SegLX(counter));
        Write(SegSV1("HC", Text(line("CPT_CODE")), Text(line("MOD1")), Text(line("MOD2")), Text(line("MOD3")),
                     Text(line("MOD4")), Text(line("Local1")), line("EXTENDED").AsFloat(), "UN",
                     line("UNITS").AsFloat(), Text(line("MED_POS")), Text(line("MED_TOS")), Text(line("DIAG")),
                     EmergencyFlag(Text(line("EMG"))), "", "", ""));
        ++counter;
        Write(SegDTP("472", DateText(line("DATE")), DateText(line("END_DATE"))));
        Write(SegREF("6R", std::to_string(line("ITEM").AsInteger())));
        const std::string ndc = Text(line("NDC_Code")), unit = Text(line("NDCTYPE"));
        const double quantity = line("NDCUnits").AsFloat();
        if (WritesDrug(ndc, quantity, unit)) {
            Write(SegLIN(ndc));
            Write(SegCTP(DrugQuantity(quantity), unit));
        }
        // A line without a provider of its own is the claim's provider's.
        const std::string lineProvider = Text(line("EMPLOYEE"));
        if (!lineProvider.empty() && lineProvider != groupProvider)
            WriteLineProvider(lineProvider);
    }
}

void TfrmPellworthQry::CheckServiceLine(TFieldsByName &line, double amount)
{
    const std::string item = "line " + std::to_string(line("ITEM").AsInteger());
    const std::string mend = "Correct the line in the claim's charges.";
    if (line("DATE").IsNull())
        ClaimError(item + " has no date of service", mend);
    if (Text(line("CPT_CODE")).empty())
        ClaimError(item + "'s procedure code is not in the code table",
                   "Add the code to the code table or correct the line's code.");
    if (line("UNITS").AsFloat() <= 0)
        ClaimError(item + " has " + Text(line("UNITS")) + " units", "Enter the number of units on the line.");
    if (amount < 0)
        ClaimError(item + " has the negative amount " + Text(line("EXTENDED")), mend);
    // With no diagnosis at all the claim has its own line already.
    if (std::find(codedDiagnoses_.begin(), codedDiagnoses_.end(), true) != codedDiagnoses_.end()) {
        const std::string problem = PointerProblem(Text(line("DIAG")), codedDiagnoses_);
        if (!problem.empty())
            ClaimError(item + " " + problem, "Correct the line's diagnosis pointers.");
    }
}

void TfrmPellworthQry::WriteLineProvider(const std::string &employee)
{
    if (!Lookup(qryRendProv2, "emp", employee)) {
        mmo997.push_back(MissingLineProviderError(Invoice(), employee));
        return;
    }
    CheckClaimNPI(Text(qryRendProv2, "NPI"), "the line provider " + employee + "'s", "the provider's record");
    const std::string lineSpecialty = Text(qryRendProv2, "SPECIALTY");
    if (!lineSpecialty.empty() && !IsTaxonomyCode(lineSpecialty))
        ClaimError("the line provider " + employee + "'s taxonomy code (SPECIALTY) \"" + lineSpecialty +
                       "\" is not 10 characters",
                   "Correct it in the provider's record.");
    Write(SegNM1("82", "1", Text(qryRendProv2, "LASTNAME"), Text(qryRendProv2, "FIRSTNAME"),
                 Text(qryRendProv2, "MIDDLE"), "XX", Text(qryRendProv2, "NPI")));
    const std::string specialty = Text(qryRendProv2, "SPECIALTY");
    if (!specialty.empty())
        Write(SegPRV("PE", specialty, "PXC"));
}
