#include "DemoSchema.h"

#include <stdexcept>

namespace demo {

namespace {

ColumnDef Char(std::string name, int length) { return {std::move(name), ColumnType::Char, length}; }
ColumnDef Integer(std::string name) { return {std::move(name), ColumnType::Integer}; }
ColumnDef Double(std::string name) { return {std::move(name), ColumnType::Double}; }
ColumnDef Money(std::string name) { return {std::move(name), ColumnType::Money}; }
ColumnDef Date(std::string name) { return {std::move(name), ColumnType::Date}; }
ColumnDef Logical(std::string name) { return {std::move(name), ColumnType::Logical}; }
ColumnDef Memo(std::string name) { return {std::move(name), ColumnType::Memo}; }

using Columns = std::vector<ColumnDef>;

// Columns of one kind appended to a list, in the order given.
Columns &operator<<(Columns &to, const Columns &more)
{
    to.insert(to.end(), more.begin(), more.end());
    return to;
}

// CUSTOM1 .. CUSTOM<count>: user-defined fields, described in "CUSTOM FIELD".
Columns CustomColumns(int count)
{
    Columns c;
    for (int n = 1; n <= count; ++n)
        c.push_back(Char("CUSTOM" + std::to_string(n), 80));
    return c;
}

Columns AddressColumns()
{
    return {Char("ADDRESS1", 40), Char("ADDRESS2", 40), Char("CITY", 30), Char("STATE", 2), Char("ZIP", 10)};
}

Columns PersonNameColumns()
{
    return {Char("LASTNAME", 35), Char("FIRSTNAME", 25), Char("MIDDLE", 15)};
}

// The primary (INS1_) and secondary (INS2_) insurance of a claim carry the
// same columns.
Columns InsuranceColumns(const std::string &prefix)
{
    return {
        Char(prefix + "CODE", 10),  // payer: CONTACT.CODE
        Char(prefix + "TYPE", 2),   // "0" Medicare, "1" Medicaid, "2"/"3" Champus, "7" Blue Cross, else commercial
        Logical(prefix + "BILL"),   // to be billed to this insurance
        Char(prefix + "STAT", 1),   // null or "P" pending, "S" sent
        Logical(prefix + "PAID"),
        Date(prefix + "DATE"),      // date billed
        Char(prefix + "ID", 25),    // policy number
        Char(prefix + "GROUP", 20), // group number
        Char(prefix + "NAME", 30),  // group or plan name
        Char(prefix + "GREL", 1),   // patient to insured: "M" self, "S" spouse, "P" child, "O" other
        Char(prefix + "GTYPE", 1),  // insured is "S" the patient, "P" another patient, else a contact
        Char(prefix + "GUAR", 10),  // insured's PATIENT.CODE or CONTACT.CODE
        Logical(prefix + "ASSGN"),  // provider accepts assignment
        Char(prefix + "PRIOR", 20), // prior authorization number
        Logical(prefix + "ICD10"),  // diagnoses sent as ICD-10
    };
}

Columns DiagnosisReferences()
{
    Columns c;
    for (int n = 1; n <= 12; ++n)
        c.push_back(Char("DIAG" + std::to_string(n), 10));
    return c;
}

std::vector<TableDef> MakeCatalogue()
{
    std::vector<TableDef> tables;

    // PRACTICE: the one practice record. The builder's billing-provider
    // organisation form, the submitter contact and the practice type
    // (PRACT_TYPE "C" chiropractic, anything else medical) come from it;
    // PROGRAM's first digit chooses the service-line statement.
    {
        Columns c{Char("NAME", 40)};
        c << AddressColumns()
          << Columns{Char("PHONE", 15), Char("FAX", 15), Integer("VERSION"), Char("OPTIONS1", 20),
                     Char("PRACT_TYPE", 1), Integer("PROGRAM"), Char("EID", 15), Char("CONTACT", 30),
                     Char("TAXONOMY", 15), Char("USRECLAIM1", 15)};
        tables.push_back({tbl::Practice, c, {}});
    }

    // EMPLOYEE: the practice's providers (rendering, line and supervising
    // providers, the provider lookup). SUPER_DR names the supervising
    // provider's EMPLOYEE code; CUSTOM<n> hold the provider custom fields
    // (signature on file, EPSDT).
    {
        Columns c{Char("EMPLOYEE", 10), Char("TITLE", 10)};
        c << PersonNameColumns() << Columns{Char("COMPANY", 40)} << AddressColumns()
          << Columns{Char("SPECIALTY", 15), Char("TAX_ID", 15), Char("SS", 11), Char("LICENSE", 15),
                     Char("CLIA", 15), Char("MEDICARE", 15), Char("MEDICAID", 15), Char("UPIN", 10),
                     Char("CHAMPUS", 15), Char("BLUESHIELD", 15), Char("COMMERCIAL", 15),
                     Logical("MCARE_PART"), Char("EMC_SITE", 10), Char("SUPER_DR", 10), Char("NPI", 10)}
          << CustomColumns(20);
        tables.push_back({tbl::Employee, c,
                          {{"EMPLOYEE", {"EMPLOYEE"}, true}, {"NAME", {"LASTNAME", "FIRSTNAME"}}}});
    }

    // CONTACT: everyone outside the practice: payers (TYPE "I", with their
    // electronic payer ID EMC_ID1), referring doctors, service facilities and
    // insured persons who are not patients.
    {
        Columns c{Char("CODE", 10), Char("TYPE", 1), Char("COMPANY", 40)};
        c << PersonNameColumns() << Columns{Char("FULLNAME", 60)} << AddressColumns()
          << Columns{Date("BIRTHDATE"), Char("SEX", 1), Char("SS", 11), Char("TAX_ID", 15),
                     Char("GROUPID", 20), Char("EMC_ID1", 15), Char("EMC_ID2", 15), Char("EMC_ID3", 15),
                     Logical("ASSIGN"), Char("REF_UPIN", 10), Char("CLIA", 15), Char("NPI", 10),
                     Char("SPECIALTY", 15), Char("FACILITY", 15)}
          << CustomColumns(10);
        tables.push_back({tbl::Contact, c,
                          {{"CODE", {"CODE"}, true}, {"COMPANY", {"COMPANY"}}, {"NAME", {"LASTNAME", "FIRSTNAME"}}}});
    }

    // PATIENT: the patients (chart number CODE), also the insured when the
    // insured is another patient. CUSTOM<n> hold the patient custom fields
    // (EPSDT condition, ambulance transport data).
    {
        Columns c{Char("CODE", 10)};
        c << PersonNameColumns() << Columns{Char("FULLNAME", 60)} << AddressColumns()
          << Columns{Char("PHONE", 15), Char("SEX", 1), Date("BIRTHDATE"), Char("MSTATUS", 1),
                     Date("DECEASED"), Logical("SIG_INFO"), Logical("SIG_ASSIGN"), Date("FIRST_DATE"),
                     Char("REF_TYPE", 1), Char("REF_CODE", 10), Date("LASTDATE")}
          << CustomColumns(20);
        tables.push_back({tbl::Patient, c, {{"CODE", {"CODE"}, true}, {"NAME", {"LASTNAME", "FIRSTNAME"}}}});
    }

    // BILLING: one row per claim (invoice): patient, rendering provider,
    // primary and secondary insurance with their billing status, the claim
    // dates, diagnosis references and notes. The send road writes INS1_DATE
    // and INS1_STAT; the ambulance pre-pass writes NOTES.
    {
        Columns c{Integer("INVOICE"), Char("PATIENT", 10), Char("EMPLOYEE", 10), Char("REF_CODE", 10),
                  Char("FACILITY", 10), Money("CHARGES")};
        c << InsuranceColumns("INS1_") << InsuranceColumns("INS2_")
          << Columns{Date("SYMPT_DATE"), Char("SYMPTOM", 1), Date("ACC_DATE"), Char("ACC_TYPE", 1),
                     Char("ACC_STATE", 2), Date("WORK1"), Date("WORK2"), Date("WORK_LAST"),
                     Date("WORKRETURN"), Date("HOSP1"), Date("HOSP2"), Date("LAST_XRAY"), Date("LAST_RX"),
                     Date("Acute_Date")}
          << DiagnosisReferences()
          << Columns{Char("LOCAL", 80), Char("LOCAL1", 80), Memo("NOTES"), Char("NATURE_CODE", 1),
                     Char("XRAY", 1)};
        tables.push_back({tbl::Billing, c,
                          {{"INVOICE", {"INVOICE"}, true}, {"PATINV", {"PATIENT", "INVOICE"}}}});
    }

    // BILLING DETAIL: the lines of a claim. Charges have CODE_TYPE "CH";
    // payments and lines billed to the patient (BILL_PAT) are not sent.
    {
        Columns c{Integer("INVOICE"), Integer("ITEM"), Char("CODE", 10), Char("CODE_TYPE", 2),
                  Logical("BILL_PAT"), Char("EMPLOYEE", 10), Date("DATE"), Date("END_DATE"),
                  Double("UNITS"), Money("EXTENDED"), Char("MOD1", 2), Char("MOD2", 2), Char("MOD3", 2),
                  Char("MOD4", 2), Char("Local1", 80), Char("MED_POS", 2), Char("MED_TOS", 2),
                  Char("DIAG", 4), Char("EMG", 1), Char("NDC_Code", 15), Double("NDCUnits"),
                  Char("NDCTYPE", 2)};
        tables.push_back({tbl::BillingDetail, c,
                          {{"INVOICE", {"INVOICE", "DATE"}}, {"ITEM", {"INVOICE", "ITEM"}, true}}});
    }

    // BILLING CODE: the practice's procedure codes with the CPT/HCPCS code
    // that goes into the claim file.
    tables.push_back({tbl::BillingCode, {Char("CODE", 10), Char("CPT_CODE", 10)}, {{"CODE", {"CODE"}, true}}});

    // BILLING HISTORY: one note per billing event; the send road adds one
    // row per sent claim under the next BATCH number.
    tables.push_back({tbl::BillingHistory,
                      {Integer("INVOICE"), Integer("BATCH"), Char("BILL_CODE", 10), Char("BILL_TYPE", 1),
                       Char("DESC", 40), Char("METHOD", 1), Date("DATE"), Memo("NOTES")},
                      {{"INVOICE", {"INVOICE", "BATCH"}}, {"BATCH", {"BATCH"}}}});

    // CUSTOM FIELD: what each CUSTOM<n> column of a record kind (FILE
    // "PATIENT" or "EMPLOYEE", ITEM n) holds, found by its description DESC.
    tables.push_back({tbl::CustomField,
                      {Char("FILE", 10), Integer("ITEM"), Char("TYPE", 1), Char("DESC", 30)},
                      {{"FILE", {"FILE", "ITEM"}, true}}});

    // DIAGNOSIS: the practice's diagnosis codes that BILLING.DIAG<n> refer
    // to, with the ICD-9 and ICD-10 codes written into the claim.
    tables.push_back({tbl::Diagnosis,
                      {Char("CODE", 10), Char("DESC", 60), Char("ICD9", 10), Char("ICD10", 10)},
                      {{"CODE", {"CODE"}, true}}});

    // PROVIDER ID: the identifiers a payer gave a provider.
    tables.push_back({tbl::ProviderId,
                      {Char("EMPLOYEE", 10), Char("CODE", 10), Char("ID", 25)},
                      {{"EMPLOYEE", {"EMPLOYEE", "CODE"}, true}}});

    // UB04: institutional claim data per invoice; TYPE is the type of bill
    // (facility code and frequency) of the institutional form.
    tables.push_back({tbl::UB04, {Integer("INVOICE"), Char("TYPE", 3)}, {{"INVOICE", {"INVOICE"}, true}}});

    return tables;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto up = [](char ch) { return (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

} // namespace

int TableDef::ColumnIndex(std::string_view column) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].name, column))
            return static_cast<int>(i);
    return -1;
}

const std::vector<TableDef> &PracticeTables()
{
    static const std::vector<TableDef> tables = MakeCatalogue();
    return tables;
}

const TableDef &PracticeTable(std::string_view name)
{
    for (const TableDef &t : PracticeTables())
        if (SameName(t.name, name))
            return t;
    throw std::out_of_range("no practice table " + std::string(name));
}

std::string EngineTypeName(const ColumnDef &column)
{
    switch (column.type) {
    case ColumnType::Char: return "Char(" + std::to_string(column.length) + ")";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Double: return "Double";
    case ColumnType::Money: return "Money";
    case ColumnType::Date: return "Date";
    case ColumnType::Logical: return "Logical";
    case ColumnType::Memo: return "Memo";
    }
    return {};
}

} // namespace demo
