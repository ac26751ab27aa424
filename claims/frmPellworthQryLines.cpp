// The service-line loop: one 2400 loop per chargeable line of the claim.
#include "frmPellworthQryfrm.h"

#include "Shared.h"
#include "frmPellworthQryData.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool IsBlankText(const std::string &text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

// A number as the database holds it in text: digits with a point, a sign or an exponent, and nothing else.
bool ReadsAsNumber(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    const std::string trimmed = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    char *end = nullptr;
    std::strtod(trimmed.c_str(), &end);
    return end && *end == '\0' && trimmed.find_first_of("xXnN") == std::string::npos;
}

} // namespace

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
                     EmergencyFlag(UpperCase(Text(line("EMG")))), "", "", ""));
        ++counter;
        Write(SegDTP("472", DateText(line("DATE")), DateText(line("END_DATE"))));
        Write(SegREF("6R", std::to_string(line("ITEM").AsInteger())));
        // "ml" is the unit ML (and "me" milligrams, which go without the drug segments).
        const std::string ndc = Text(line("NDC_Code")), unit = UpperCase(Text(line("NDCTYPE")));
        const double quantity = line("NDCUnits").AsFloat();
        if (WritesDrug(ndc, quantity, unit)) {
            CheckDrug(ndc, unit, quantity);
            Write(SegLIN(NDC11(ndc)));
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
    const bool unitsRead = CheckReadable(line, item);
    const std::string from = DateText(line("DATE")), to = DateText(line("END_DATE"));
    if (from.empty() && IsBlankText(Text(line("DATE_TEXT"))))
        ClaimError(item + " has no date of service", mend);
    else if (from > today_)
        ClaimError(item + "'s date of service " + from + " lies in the future", mend);
    const std::string born = DateText(claimFields_("pBIRTHDATE"));
    // A birth date in the future has its own line.
    if (!from.empty() && !born.empty() && born <= today_ && from < born)
        ClaimError(item + "'s date of service " + from + " lies before the patient's birth date " + born, mend);
    if (!from.empty() && !to.empty() && to < from)
        ClaimError(item + "'s service dates run from " + from + " to " + to + ", ending before they start", mend);
    else if (!to.empty() && to > today_)
        ClaimError(item + "'s last date of service (END_DATE) " + to + " lies in the future", mend);
    // A first line without one has its own line (BuildCLM).
    const std::string pos = Text(line("MED_POS"));
    if (!pos.empty() && !IsPlaceOfService(pos))
        ClaimError(ValueProblem(item + "'s place of service (MED_POS)", pos, "is not a two-digit place of service code"),
                   "Enter the place of service code on the line.");
    const std::string procedure = Text(line("CPT_CODE"));
    if (procedure.empty())
        ClaimError(item + "'s procedure code is not in the code table",
                   "Add the code to the code table or correct the line's code.");
    else if (!IsProcedureCode(UpperCase(procedure)))
        ClaimError(ValueProblem(item + "'s procedure code (CPT_CODE)", procedure, "is not five letters and digits"),
                   "Correct the code in the code table.");
    for (const char *column : {"MOD1", "MOD2", "MOD3", "MOD4"}) {
        const std::string modifier = Text(line(column));
        // A modifier of separators or marks alone would leave the line without it.
        const std::string sent = AlphaNumOnly(X12Characters(modifier), false);
        if (!IsBlankText(modifier) && sent.size() != 2)
            ClaimError(ValueProblem(item + "'s modifier (" + column + ")", modifier, "is not two letters or digits"),
                       "Correct the modifier on the line.");
    }
    const double units = line("UNITS").AsFloat();
    const std::string sentUnits = FormatMagnitude(units, 3);
    if (unitsRead && units <= 0)
        ClaimError(item + (line("UNITS").IsNull() ? " has no units" : " has " + Text(line("UNITS")) + " units"),
                   "Enter the number of units on the line.");
    else if (unitsRead && sentUnits.empty())
        ClaimError(item + " has " + Text(line("UNITS_TEXT")) + " units, which is 0 at the three decimals a claim "
                          "file carries",
                   "Enter the number of units on the line.");
    else if (DigitCount(sentUnits) > MaxNumberDigits)
        ClaimError(ValueProblem(item + "'s units (UNITS)", Text(line("UNITS_TEXT")),
                                "has more than " + std::to_string(MaxNumberDigits) + " digits"),
                   "Enter the number of units on the line.");
    if (!Text(line("NDC_Code")).empty() && line("NDCUnits").AsFloat() < 0)
        ClaimError(item + "'s drug quantity (NDCUnits) " + Text(line("NDCUNITS_TEXT")) + " is negative",
                   "Correct the drug quantity on the line.");
    if (amount < 0)
        ClaimError(item + " has the negative amount " + Text(line("EXTENDED")), mend);
    else if (amount >= MaxLineAmount)
        ClaimError(ValueProblem(item + "'s amount (EXTENDED)", Text(line("EXTENDED_TEXT")),
                                "is more than the 9999999999999.99 a claim file carries to the cent"),
                   mend);
    // With no diagnosis at all the claim has its own line already.
    if (std::find(codedDiagnoses_.begin(), codedDiagnoses_.end(), true) != codedDiagnoses_.end()) {
        const std::string problem = PointerProblem(Text(line("DIAG")), codedDiagnoses_);
        if (!problem.empty())
            ClaimError(item + " " + problem, "Correct the line's diagnosis pointers.");
    }
}


bool TfrmPellworthQry::CheckReadable(TFieldsByName &line, const std::string &item)
{
    bool unitsRead = true;
    const std::string mend = "Correct the line in the claim's charges.";
    const struct {
        const char *column, *text, *what;
        bool date;
    } values[] = {
        {"EXTENDED", "EXTENDED_TEXT", "'s amount (EXTENDED)", false},
        {"UNITS", "UNITS_TEXT", "'s units (UNITS)", false},
        {"NDCUnits", "NDCUNITS_TEXT", "'s drug quantity (NDCUnits)", false},
        {"DATE", "DATE_TEXT", "'s date of service (DATE)", true},
        {"END_DATE", "END_DATE_TEXT", "'s last date of service (END_DATE)", true},
    };
    for (const auto &v : values) {
        const std::string text = Text(line(v.text));
        if (IsBlankText(text))
            continue;
        if (v.date && DateText(line(v.column)).empty()) {
            ClaimError(item + v.what + " \"" + text + "\" is not a valid date", mend);
        } else if (!v.date && !ReadsAsNumber(text)) {
            ClaimError(item + v.what + " \"" + text + "\" is not a number (a point, not a comma, before the "
                                                     "decimals)",
                       mend);
            unitsRead &= std::string(v.column) != "UNITS";
        }
    }
    return unitsRead;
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
                       "\" is not 10 letters and digits",
                   "Correct it in the provider's record.");
    const std::string nm1 = SegNM1("82", "1", Text(qryRendProv2, "LASTNAME"), Text(qryRendProv2, "FIRSTNAME"),
                                   Text(qryRendProv2, "MIDDLE"), "XX", Text(qryRendProv2, "NPI"));
    CheckName(nm1, "the line provider " + employee + "'s last name is empty", "Enter it in the provider's record.");
    Write(nm1);
    const std::string specialty = Text(qryRendProv2, "SPECIALTY");
    if (!specialty.empty())
        Write(SegPRV("PE", UpperCase(specialty), "PXC"));
}

void TfrmPellworthQry::CheckDrug(const std::string &ndc, const std::string &unit, double quantity)
{
    const std::string item = "line " + std::to_string(lineFields_("ITEM").AsInteger());
    if (!IsNDC11(NDC11(ndc)))
        ClaimError(ValueProblem(item + "'s drug code (NDC_Code)", ndc, "is not an NDC of 11 digits"),
                   "Enter the NDC in its 11-digit form (5-4-2, without hyphens) on the line.");
    if (!IsDrugUnit(unit))
        ClaimError(ValueProblem(item + "'s drug unit (NDCTYPE)", unit, "is not one of the units F2, GR, ME, ML, UN"),
                   "Enter the unit code on the line.");
    if (DigitCount(DrugQuantity(quantity)) > MaxNumberDigits)
        ClaimError(ValueProblem(item + "'s drug quantity (NDCUnits)", Text(lineFields_("NDCUNITS_TEXT")),
                                "has more than " + std::to_string(MaxNumberDigits) + " digits"),
                   "Correct the drug quantity on the line.");
}
