#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "DemoSchema.h"
#include "frmPellworthQrySql.h"
#include "PracticeReader.h"

namespace {

using namespace demo;

DemoOptions Chiropractic()
{
    DemoOptions o;
    o.kind = PracticeKind::Chiropractic;
    return o;
}

// ---------------------------------------------------------------------------
// The catalogue against the columns the program reads and writes

enum class Use { Text, Whole, Number, Date, Flag, Memo, Any };

struct ColumnUse {
    std::string table, column;
    Use use;
};

std::ostream &operator<<(std::ostream &os, const ColumnUse &c) { return os << c.table << "." << c.column; }

void AddColumns(std::vector<ColumnUse> &to, const std::string &table, Use use, std::initializer_list<const char *> columns)
{
    for (const char *c : columns)
        to.push_back({table, c, use});
}

void AddNumbered(std::vector<ColumnUse> &to, const std::string &table, const std::string &prefix, int count)
{
    for (int n = 1; n <= count; ++n)
        to.push_back({table, prefix + std::to_string(n), Use::Text});
}

// Drawn from the selection, party, claim, ambulance, provider and service
// line statements, the send road's billing notes, the lookups and the
// verification report.
std::vector<ColumnUse> Checklist()
{
    std::vector<ColumnUse> c;
    AddColumns(c, "PRACTICE", Use::Text,
               {"NAME", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP", "PHONE", "FAX", "PRACT_TYPE", "EID",
                "CONTACT", "TAXONOMY", "USRECLAIM1"});
    AddColumns(c, "PRACTICE", Use::Whole, {"PROGRAM"});
    AddColumns(c, "PRACTICE", Use::Any, {"VERSION", "OPTIONS1"});

    AddColumns(c, "EMPLOYEE", Use::Text,
               {"EMPLOYEE", "TITLE", "LASTNAME", "FIRSTNAME", "MIDDLE", "COMPANY", "ADDRESS1", "ADDRESS2", "CITY",
                "STATE", "ZIP", "SPECIALTY", "TAX_ID", "SS", "LICENSE", "CLIA", "MEDICARE", "MEDICAID", "UPIN",
                "CHAMPUS", "BLUESHIELD", "COMMERCIAL", "SUPER_DR", "NPI"});
    AddColumns(c, "EMPLOYEE", Use::Any, {"MCARE_PART", "EMC_SITE"});
    AddNumbered(c, "EMPLOYEE", "CUSTOM", 20);

    AddColumns(c, "CONTACT", Use::Text,
               {"CODE", "TYPE", "COMPANY", "LASTNAME", "FIRSTNAME", "MIDDLE", "FULLNAME", "ADDRESS1", "ADDRESS2",
                "CITY", "STATE", "ZIP", "SEX", "SS", "TAX_ID", "GROUPID", "EMC_ID1", "EMC_ID2", "EMC_ID3",
                "REF_UPIN", "CLIA", "NPI", "SPECIALTY", "FACILITY"});
    AddColumns(c, "CONTACT", Use::Date, {"BIRTHDATE"});
    AddColumns(c, "CONTACT", Use::Any, {"ASSIGN"});
    AddNumbered(c, "CONTACT", "CUSTOM", 10);

    AddColumns(c, "PATIENT", Use::Text,
               {"CODE", "LASTNAME", "FIRSTNAME", "MIDDLE", "FULLNAME", "ADDRESS1", "ADDRESS2", "CITY", "STATE",
                "ZIP", "PHONE", "SEX", "MSTATUS", "REF_TYPE", "REF_CODE"});
    AddColumns(c, "PATIENT", Use::Date, {"BIRTHDATE", "DECEASED", "FIRST_DATE", "LASTDATE"});
    AddColumns(c, "PATIENT", Use::Flag, {"SIG_INFO", "SIG_ASSIGN"});
    AddNumbered(c, "PATIENT", "CUSTOM", 20);

    AddColumns(c, "BILLING", Use::Whole, {"INVOICE"});
    AddColumns(c, "BILLING", Use::Text,
               {"PATIENT", "EMPLOYEE", "REF_CODE", "FACILITY", "INS1_CODE", "INS1_TYPE", "INS1_STAT", "INS1_ID",
                "INS1_GROUP", "INS1_NAME", "INS1_GREL", "INS1_GTYPE", "INS1_GUAR", "INS1_PRIOR", "INS2_CODE",
                "INS2_GUAR", "SYMPTOM", "ACC_TYPE", "ACC_STATE", "LOCAL", "LOCAL1", "NATURE_CODE", "XRAY"});
    AddColumns(c, "BILLING", Use::Flag, {"INS1_BILL", "INS1_PAID", "INS1_ASSGN", "Ins1_ICD10"});
    AddColumns(c, "BILLING", Use::Date,
               {"INS1_DATE", "SYMPT_DATE", "ACC_DATE", "WORK1", "WORK2", "HOSP1", "HOSP2", "LAST_XRAY", "LAST_RX",
                "WORK_LAST", "WORKRETURN", "Acute_Date"});
    AddColumns(c, "BILLING", Use::Number, {"CHARGES"});
    AddColumns(c, "BILLING", Use::Memo, {"NOTES"});
    AddNumbered(c, "BILLING", "DIAG", 12);

    AddColumns(c, "BILLING DETAIL", Use::Whole, {"INVOICE", "ITEM"});
    AddColumns(c, "BILLING DETAIL", Use::Text,
               {"CODE", "CODE_TYPE", "EMPLOYEE", "MOD1", "MOD2", "MOD3", "MOD4", "Local1", "MED_POS", "MED_TOS",
                "DIAG", "EMG", "NDC_Code", "NDCTYPE"});
    AddColumns(c, "BILLING DETAIL", Use::Flag, {"BILL_PAT"});
    AddColumns(c, "BILLING DETAIL", Use::Date, {"DATE", "END_DATE"});
    AddColumns(c, "BILLING DETAIL", Use::Number, {"UNITS", "EXTENDED", "NDCUnits"});

    AddColumns(c, "BILLING CODE", Use::Text, {"CODE", "CPT_CODE"});

    AddColumns(c, "BILLING HISTORY", Use::Whole, {"INVOICE", "BATCH"});
    AddColumns(c, "BILLING HISTORY", Use::Text, {"BILL_CODE", "BILL_TYPE", "DESC", "METHOD"});
    AddColumns(c, "BILLING HISTORY", Use::Date, {"DATE"});
    AddColumns(c, "BILLING HISTORY", Use::Memo, {"NOTES"});

    AddColumns(c, "CUSTOM FIELD", Use::Text, {"FILE", "TYPE", "DESC"});
    AddColumns(c, "CUSTOM FIELD", Use::Whole, {"ITEM"});

    AddColumns(c, "DIAGNOSIS", Use::Text, {"CODE", "ICD9", "ICD10"});
    AddColumns(c, "PROVIDER ID", Use::Text, {"EMPLOYEE", "CODE", "ID"});
    AddColumns(c, "UB04", Use::Whole, {"INVOICE"});
    AddColumns(c, "UB04", Use::Text, {"TYPE"});
    return c;
}

bool Serves(Use use, ColumnType type)
{
    switch (use) {
    case Use::Text: return type == ColumnType::Char;
    case Use::Whole: return type == ColumnType::Integer;
    case Use::Number: return type == ColumnType::Double || type == ColumnType::Money;
    case Use::Date: return type == ColumnType::Date;
    case Use::Flag: return type == ColumnType::Logical;
    case Use::Memo: return type == ColumnType::Memo;
    case Use::Any: return true;
    }
    return false;
}

class ColumnChecklistTest : public ::testing::TestWithParam<ColumnUse> {};

TEST_P(ColumnChecklistTest, CatalogueHoldsTheColumnWithAFittingType)
{
    const ColumnUse &use = GetParam();
    const TableDef &table = PracticeTable(use.table);
    const int at = table.ColumnIndex(use.column);
    ASSERT_GE(at, 0) << "missing column";
    EXPECT_TRUE(Serves(use.use, table.columns[at].type)) << EngineTypeName(table.columns[at]);
}

INSTANTIATE_TEST_SUITE_P(PartsColumns, ColumnChecklistTest, ::testing::ValuesIn(Checklist()));

TEST(DemoSchema, IndexesNameRealColumnsAndNamesAreUnique)
{
    for (const TableDef &t : PracticeTables()) {
        std::set<std::string> seen;
        for (const ColumnDef &c : t.columns) {
            std::string upper = c.name;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            EXPECT_TRUE(seen.insert(upper).second) << t.name << "." << c.name << " twice";
            EXPECT_TRUE(c.type != ColumnType::Char || c.length > 0) << t.name << "." << c.name;
        }
        for (const IndexDef &i : t.indexes)
            for (const std::string &f : i.fields)
                EXPECT_GE(t.ColumnIndex(f), 0) << t.name << " index " << i.name << " names " << f;
    }
    EXPECT_EQ(EngineTypeName(PracticeTable("billing detail").columns[0]), "Integer");
    EXPECT_THROW(PracticeTable("KVVERIFY"), std::out_of_range);
}

uint16_t EngineType(ColumnType type)
{
    switch (type) {
    case ColumnType::Char: return DBE_STRING;
    case ColumnType::Integer: return DBE_INTEGER;
    case ColumnType::Double: return DBE_DOUBLE;
    case ColumnType::Money: return DBE_MONEY;
    case ColumnType::Date: return DBE_DATE;
    case ColumnType::Logical: return DBE_LOGICAL;
    case ColumnType::Memo: return DBE_MEMO;
    }
    return 0;
}

std::string IndexText(DBEHANDLE index)
{
    char name[DBE_MAX_PATH_LEN + 1] = {}, fields[DBE_MAX_KEY_SIZE] = {};
    uint16_t nameLength = sizeof name, fieldsLength = sizeof fields, unique = 0;
    DbeCheck(DbeGetIndexName(index, name, &nameLength));
    DbeCheck(DbeGetIndexExpr(index, fields, &fieldsLength));
    DbeCheck(DbeIsIndexUnique(index, &unique));
    return std::string(name) + "(" + fields + ")" + (unique ? " unique" : "");
}

TEST(DemoSchema, DictionaryHoldsEveryCatalogueColumnAndIndex)
{
    TempFolder folder;
    const PracticeDb db(Generate(folder, {}));
    for (const TableDef &t : PracticeTables()) {
        DBEHANDLE table = 0;
        ASSERT_EQ(DbeOpenTable(db.handle(), t.name.c_str(), nullptr, 0, DBE_ANSI, DBE_COMPATIBLE_LOCKING,
                               DBE_CHECKRIGHTS, DBE_READONLY, &table),
                  0u)
            << t.name;
        uint16_t fields = 0;
        DbeCheck(DbeGetNumFields(table, &fields));
        ASSERT_EQ(fields, t.columns.size()) << t.name;
        for (uint16_t f = 1; f <= fields; ++f) {
            const ColumnDef &c = t.columns[f - 1];
            char name[DBE_MAX_PATH_LEN + 1] = {};
            uint16_t length = sizeof name, type = 0;
            uint32_t size = 0;
            DbeCheck(DbeGetFieldName(table, f, name, &length));
            DbeCheck(DbeGetFieldType(table, DBEFIELD(f), &type));
            DbeCheck(DbeGetFieldLength(table, DBEFIELD(f), &size));
            EXPECT_EQ(name, c.name) << t.name;
            EXPECT_EQ(type, EngineType(c.type)) << t.name << "." << c.name;
            if (c.type == ColumnType::Char) {
                EXPECT_EQ(size, uint32_t(c.length)) << t.name << "." << c.name;
            }
        }
        std::set<std::string> stored, expected;
        uint16_t indexes = 0;
        DbeCheck(DbeGetNumIndexes(table, &indexes));
        for (uint16_t i = 1; i <= indexes; ++i) {
            DBEHANDLE index = 0;
            DbeCheck(DbeGetIndexHandleByOrder(table, i, &index));
            stored.insert(IndexText(index));
        }
        for (const IndexDef &i : t.indexes) {
            std::string fields;
            for (const std::string &f : i.fields)
                fields += (fields.empty() ? "" : ";") + f;
            expected.insert(i.name + "(" + fields + ")" + (i.unique ? " unique" : ""));
        }
        EXPECT_EQ(stored, expected) << t.name;
        DbeCloseTable(table);
    }
}

// ---------------------------------------------------------------------------
// Determinism

struct OptionCase {
    const char *name;
    DemoOptions options;
};

std::ostream &operator<<(std::ostream &os, const OptionCase &c) { return os << c.name; }

DemoOptions With(DemoOptions o, int largeClaims, bool hostile, bool dataErrors)
{
    o.largeClaims = largeClaims;
    o.hostile = hostile;
    o.dataErrors = dataErrors;
    return o;
}

const OptionCase optionCases[] = {
    {"medical", {}},
    {"chiropractic", Chiropractic()},
    {"large", With({}, 300, false, false)},
    {"hostile_with_errors", With({}, 0, true, true)},
    {"large_hostile_with_errors", With(Chiropractic(), 200, true, true)},
};

class DeterminismTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DeterminismTest, SameSeedGivesTheSameRowsAndAnotherSeedOthers)
{
    TempFolder folder;
    DemoOptions options = GetParam().options;
    const std::string first = PracticeDb(Generate(folder, options, "a.ndd")).dump();
    EXPECT_EQ(first, PracticeDb(Generate(folder, options, "b.ndd")).dump());
    options.seed += 1;
    EXPECT_NE(first, PracticeDb(Generate(folder, options, "c.ndd")).dump());
}

INSTANTIATE_TEST_SUITE_P(Options, DeterminismTest, ::testing::ValuesIn(optionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The builder's own claim-group statement, with the operator's bounds bound as parameters.

struct Selection {
    bool medicare = true, medicaid = true, blueCross = true, champus = false; // the boxes' start state
    std::string payer = {}, invoiceFrom = {}, invoiceTo = {}, patientFrom = {}, patientTo = {}, providerFrom = {},
                providerTo = {};
};

std::string GroupQuery(const Selection &s, TParams &params)
{
    TSelectionRanges ranges;
    ranges.PatientFrom = s.patientFrom;
    ranges.PatientTo = s.patientTo;
    ranges.Payer = s.payer;
    if (!s.invoiceFrom.empty())
        ranges.InvoiceFrom = std::stoi(s.invoiceFrom);
    if (!s.invoiceTo.empty())
        ranges.InvoiceTo = std::stoi(s.invoiceTo);
    ranges.ProviderFrom = s.providerFrom;
    ranges.ProviderTo = s.providerTo;
    const TSelectionStatement statement = GroupsStatement(
        ranges, {.Medicare = s.medicare, .Medicaid = s.medicaid, .BlueCross = s.blueCross, .Champus = s.champus});
    for (const TSelectionParam &p : statement.Params) {
        TParam &param = params.CreateParam(p.Integer ? ftInteger : ftString, p.Name, ptInput);
        if (p.Integer)
            param.SetAsInteger(*p.Integer);
        else
            param.SetAsString(p.Text);
    }
    std::string sql;
    for (const std::string &line : statement.SQL)
        sql += line + "\n";
    return sql;
}

struct GroupCase {
    const char *name;
    Selection selection;
    std::set<std::pair<std::string, std::string>> groups; // EMPLOYEE, INS1_CODE
};

std::ostream &operator<<(std::ostream &os, const GroupCase &c) { return os << c.name; }

const GroupCase groupCases[] = {
    {"start_boxes_leave_out_champus",
     {},
     {{"ALP", "MCD01"}, {"ALP", "NWH01"}, {"ALP", "BCBS01"}, {"JRW", "MCR01"}, {"JRW", "BCBS01"}, {"JRW", "PMI01"},
      {"MTC", "NWH01"}, {"MTC", "MCR01"}, {"MTC", "BCBS01"}}},
    {"all_boxes",
     {.champus = true},
     {{"ALP", "MCD01"}, {"ALP", "NWH01"}, {"ALP", "BCBS01"}, {"JRW", "MCR01"}, {"JRW", "BCBS01"}, {"JRW", "PMI01"},
      {"JRW", "TRI01"}, {"MTC", "NWH01"}, {"MTC", "MCR01"}, {"MTC", "BCBS01"}, {"MTC", "CVA01"}}},
    {"no_medicare_no_blue_cross",
     {.medicare = false, .blueCross = false},
     {{"ALP", "MCD01"}, {"ALP", "NWH01"}, {"JRW", "PMI01"}, {"MTC", "NWH01"}}},
    {"one_payer", {.payer = "00835"}, {{"JRW", "MCR01"}, {"MTC", "MCR01"}}},
    {"provider_range", {.providerFrom = "ALP", .providerTo = "ALP"}, {{"ALP", "MCD01"}, {"ALP", "NWH01"}, {"ALP", "BCBS01"}}},
    {"invoice_range", {.invoiceFrom = "1001", .invoiceTo = "1005"}, {{"ALP", "MCD01"}, {"JRW", "MCR01"}}},
    {"invoice_range_compared_as_numbers", {.invoiceFrom = "999", .invoiceTo = "1005"},
     {{"ALP", "MCD01"}, {"JRW", "MCR01"}}},
    {"patient_range", {.patientFrom = "GARCIE0", .patientTo = "GARCIL0"}, {{"JRW", "BCBS01"}, {"MTC", "BCBS01"}}},
    {"payer_and_provider", {.payer = "00835", .providerFrom = "MTC"}, {{"MTC", "MCR01"}}},
    {"excluded_claims_only", {.invoiceFrom = "1027", .invoiceTo = "1032"}, {}},
};

class GroupSelectionTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupSelectionTest, ReturnsTheExpectedGroupsInProviderOrder)
{
    static TempFolder folder;
    static const std::string file = Generate(folder, {});
    const PracticeDb db(file);
    TParams params;
    const std::string sql = GroupQuery(GetParam().selection, params);
    const Rows rows = db.rows(sql, params);
    std::set<std::pair<std::string, std::string>> groups;
    for (size_t i = 0; i < rows.size(); ++i) {
        groups.insert({rows[i][0], rows[i][1]});
        if (i) {
            EXPECT_LE(rows[i - 1][0], rows[i][0]) << "not ordered by provider";
        }
    }
    EXPECT_EQ(rows.size(), groups.size()) << "a group came twice";
    EXPECT_EQ(groups, GetParam().groups);
}

INSTANTIATE_TEST_SUITE_P(Demo, GroupSelectionTest, ::testing::ValuesIn(groupCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the demo practice holds

// The claims of the selection's billing lines, every payer type allowed.
constexpr const char *PendingClaims =
    "Select inv.* From BILLING inv, CONTACT ins1 Where ins1.CODE = inv.INS1_CODE and inv.INS1_BILL = TRUE and "
    "(inv.INS1_STAT = 'P' or inv.INS1_STAT is Null) and inv.INS1_PAID = FALSE and inv.CHARGES > 0 and "
    "ins1.EMC_ID1 is not null";

class DemoPracticeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder;
        db_ = new PracticeDb(Generate(*folder_, {}));
    }
    static void TearDownTestSuite()
    {
        delete db_;
        delete folder_;
    }
    const PracticeDb &db() const { return *db_; }

    static constexpr const char *pending = PendingClaims;

    static TempFolder *folder_;
    static PracticeDb *db_;
};

TempFolder *DemoPracticeTest::folder_ = nullptr;
PracticeDb *DemoPracticeTest::db_ = nullptr;

TEST_F(DemoPracticeTest, AboutTwentyFivePendingClaimsWithSeveralLines)
{
    EXPECT_EQ(db().count(pending), 26);
    EXPECT_EQ(db().count(std::string(pending) + " and inv.INS1_TYPE not in ('2', '3')"), 24);
    // Every pending claim has at least two charge lines; the demo averages more.
    EXPECT_EQ(db().count(std::string("Select p.INVOICE From (") + pending +
                         ") p Where (Select count(*) From \"BILLING DETAIL\" d Where d.INVOICE = p.INVOICE "
                         "and d.CODE_TYPE = 'CH') < 2"),
              0);
    EXPECT_GE(db().count("Select * From \"BILLING DETAIL\""), 2.2 * db().count("Select * From BILLING"));
}

TEST_F(DemoPracticeTest, HoldsEveryKindOfClaimTheSelectionLeavesOut)
{
    struct Excluded {
        const char *kind;
        std::string where;
    };
    const Excluded kinds[] = {
        {"already sent", "INS1_STAT = 'S'"},
        {"paid", "INS1_PAID = TRUE and INS1_STAT is Null"},
        {"zero charge", "CHARGES = 0"},
        {"no payer ID", "(Select EMC_ID1 From CONTACT c Where c.CODE = INS1_CODE) is Null"},
        {"not to be billed", "INS1_BILL = FALSE"},
    };
    for (const Excluded &k : kinds) {
        const std::string claims = "Select INVOICE From BILLING Where " + k.where;
        EXPECT_GE(db().count(claims), 1) << k.kind;
        EXPECT_EQ(db().count(claims + " and INVOICE in (Select INVOICE From (" + pending + "))"), 0) << k.kind;
    }
    // Sent claims carry their earlier billing note.
    EXPECT_EQ(db().count("Select INVOICE From BILLING Where INS1_STAT = 'S' and INS1_DATE is not null and INVOICE "
                         "in (Select INVOICE From \"BILLING HISTORY\" Where METHOD = 'E')"),
              db().count("Select INVOICE From BILLING Where INS1_STAT = 'S'"));
}

TEST_F(DemoPracticeTest, PendingClaimsCoverEveryPayerType)
{
    const Rows types = db().rows(std::string("Select distinct INS1_TYPE From (") + pending + ") Order By 1");
    std::vector<std::string> found;
    for (const auto &r : types)
        found.push_back(r[0]);
    EXPECT_EQ(found, (std::vector<std::string>{"0", "1", "2", "3", "5", "7"}));
}

TEST_F(DemoPracticeTest, ChargesAreTheSumOfTheChargeLines)
{
    EXPECT_EQ(db().count("Select b.INVOICE From BILLING b Where abs(b.CHARGES - coalesce((Select sum(EXTENDED) From "
                         "\"BILLING DETAIL\" d Where d.INVOICE = b.INVOICE and d.CODE_TYPE = 'CH'), 0)) > 0.001"),
              0);
    // Lines that are not sent: a payment and a charge billed to the patient.
    EXPECT_GE(db().count("Select * From \"BILLING DETAIL\" Where CODE_TYPE <> 'CH'"), 1);
    EXPECT_GE(db().count("Select * From \"BILLING DETAIL\" Where CODE_TYPE = 'CH' and BILL_PAT = TRUE"), 1);
}

TEST_F(DemoPracticeTest, EveryReferenceLeadsToARow)
{
    const char *const dangling[] = {
        "Select * From BILLING b Where not exists (Select * From PATIENT p Where p.CODE = b.PATIENT)",
        "Select * From BILLING b Where not exists (Select * From EMPLOYEE e Where e.EMPLOYEE = b.EMPLOYEE)",
        "Select * From BILLING b Where not exists (Select * From CONTACT c Where c.CODE = b.INS1_CODE and c.TYPE = 'I')",
        "Select * From BILLING b Where INS2_CODE is not null and not exists (Select * From CONTACT c Where c.CODE = "
        "b.INS2_CODE and c.TYPE = 'I')",
        "Select * From BILLING b Where REF_CODE is not null and not exists (Select * From CONTACT c Where c.CODE = "
        "b.REF_CODE and c.TYPE = 'R')",
        "Select * From BILLING b Where FACILITY is not null and not exists (Select * From CONTACT c Where c.CODE = "
        "b.FACILITY and c.TYPE = 'F')",
        "Select * From BILLING b Where INS1_GTYPE = 'P' and not exists (Select * From PATIENT p Where p.CODE = "
        "b.INS1_GUAR)",
        "Select * From BILLING b Where INS1_GTYPE not in ('S', 'P') and not exists (Select * From CONTACT c Where "
        "c.CODE = b.INS1_GUAR)",
        "Select * From \"BILLING DETAIL\" d Where not exists (Select * From \"BILLING CODE\" c Where c.CODE = d.CODE)",
        "Select * From \"BILLING DETAIL\" d Where not exists (Select * From EMPLOYEE e Where e.EMPLOYEE = d.EMPLOYEE)",
        "Select * From EMPLOYEE e Where SUPER_DR is not null and not exists (Select * From EMPLOYEE s Where "
        "s.EMPLOYEE = e.SUPER_DR)",
    };
    for (const char *sql : dangling)
        EXPECT_EQ(db().count(sql), 0) << sql;
    // Every diagnosis reference of the normal demo has its ICD-10 code.
    for (int n = 1; n <= 12; ++n) {
        const std::string d = "DIAG" + std::to_string(n);
        EXPECT_EQ(db().count("Select * From BILLING b Where " + d + " is not null and not exists (Select * From "
                             "DIAGNOSIS g Where g.CODE = b." + d + " and g.ICD10 is not null)"),
                  0)
            << d;
    }
    EXPECT_EQ(db().count("Select * From BILLING Where INS1_GREL is null"), 0);
}

TEST_F(DemoPracticeTest, ProvidersIncludeAnOrganisationAndASupervisingProvider)
{
    EXPECT_GE(db().count("Select * From EMPLOYEE Where FIRSTNAME is not null"), 3);
    EXPECT_EQ(db().count("Select * From EMPLOYEE Where FIRSTNAME is null and COMPANY is not null and NPI is not null"), 1);
    // The supervised provider has pending claims, and its supervisor exists.
    EXPECT_GE(db().count(std::string(pending) + " and inv.EMPLOYEE in (Select EMPLOYEE From EMPLOYEE Where SUPER_DR "
                                                "is not null)"),
              1);
    // A line rendered by another provider than its claim's.
    EXPECT_GE(db().count("Select * From \"BILLING DETAIL\" d, BILLING b Where b.INVOICE = d.INVOICE and d.EMPLOYEE <> "
                         "b.EMPLOYEE"),
              1);
}

struct Presence {
    const char *what;
    std::string rows; // a statement on the pending claims or on the lines
};

std::ostream &operator<<(std::ostream &os, const Presence &p) { return os << p.what; }

std::string PendingWhere(const std::string &where)
{
    return std::string("Select * From (") + PendingClaims + ") Where " + where;
}

std::string LinesWhere(const std::string &where) { return "Select * From \"BILLING DETAIL\" Where " + where; }

// What the builder's claim and line steps need to meet at least once.
const Presence presences[] = {
    {"referring doctor", PendingWhere("REF_CODE is not null")},
    {"facility with tax ID", PendingWhere("FACILITY in (Select CODE From CONTACT Where TAX_ID is not null)")},
    {"facility without tax ID", PendingWhere("FACILITY in (Select CODE From CONTACT Where TYPE = 'F' and TAX_ID is null)")},
    {"secondary insurance", PendingWhere("INS2_CODE is not null")},
    {"patient is the insured", PendingWhere("INS1_GREL = 'M' and INS1_GTYPE = 'S'")},
    {"insured is another patient", PendingWhere("INS1_GREL = 'S' and INS1_GTYPE = 'P'")},
    {"insured is a contact", PendingWhere("INS1_GREL = 'P' and INS1_GTYPE = 'C'")},
    {"deceased patient", PendingWhere("PATIENT in (Select CODE From PATIENT Where DECEASED is not null)")},
    {"auto accident", PendingWhere("ACC_TYPE = 'A' and ACC_STATE is not null and ACC_DATE is not null")},
    {"employment accident", PendingWhere("ACC_TYPE = 'E' and WORK1 is not null and WORKRETURN is not null")},
    {"hospital stay", PendingWhere("HOSP1 is not null and HOSP2 is not null")},
    {"last menstrual period", PendingWhere("SYMPTOM = 'P' and SYMPT_DATE is not null")},
    {"claim note", PendingWhere("LOCAL1 like '@CER %'")},
    {"prior authorization", PendingWhere("INS1_PRIOR is not null")},
    {"drug with NDC", LinesWhere("NDC_Code is not null and NDCUnits > 0 and NDCTYPE <> 'ME'")},
    {"drug in milligrams", LinesWhere("NDC_Code is not null and NDCTYPE = 'ME'")},
    {"date range", LinesWhere("END_DATE > DATE")},
    {"emergency", LinesWhere("EMG = 'T'")},
    {"modifier", LinesWhere("MOD1 is not null")},
};

class PresenceTest : public DemoPracticeTest, public ::testing::WithParamInterface<Presence> {};

TEST_P(PresenceTest, DemoHoldsIt) { EXPECT_GE(db().count(GetParam().rows), 1); }

INSTANTIATE_TEST_SUITE_P(Demo, PresenceTest, ::testing::ValuesIn(presences));

// Position of each ambulance name in the patient custom fields.
std::string CustomColumn(const PracticeDb &db, const std::string &file, const std::string &desc)
{
    return "CUSTOM" + db.value("Select ITEM From \"CUSTOM FIELD\" Where FILE = '" + file + "' and DESC = '" + desc + "'");
}

TEST_F(DemoPracticeTest, AmbulancePatientHasEveryCustomFieldTheBuilderReads)
{
    const char *const names[] = {
        "USE_AMBULANCE", "WEIGHT", "TRNSPRT_CODE", "TRNSPRT_REASON", "DISTANCE", "RND_TRP_PURPOSE_DESC",
        "STRTCHR_PURPOSE_DESC", "CONDITIONS_APPLY", "CONDITION1", "CONDITION2", "CONDITION3", "CONDITION4",
        "CONDITION5", "ORIGIN_ADDRESS", "DESTINATION_ADDRESS", "EPSDT_COND"};
    for (const char *name : names)
        EXPECT_EQ(db().count(std::string("Select * From \"CUSTOM FIELD\" Where FILE = 'PATIENT' and DESC = '") + name +
                             "'"),
                  1)
            << name;
    for (const char *name : {"PHY_SIG_ON_FILE", "PHY_EPSDT"})
        EXPECT_EQ(db().count(std::string("Select * From \"CUSTOM FIELD\" Where FILE = 'EMPLOYEE' and DESC = '") +
                             name + "'"),
                  1)
            << name;

    const std::string use = CustomColumn(db(), "PATIENT", "USE_AMBULANCE");
    const Rows patient = db().rows("Select CODE, " + CustomColumn(db(), "PATIENT", "WEIGHT") + ", " +
                                   CustomColumn(db(), "PATIENT", "DISTANCE") + ", " +
                                   CustomColumn(db(), "PATIENT", "ORIGIN_ADDRESS") + ", " +
                                   CustomColumn(db(), "PATIENT", "DESTINATION_ADDRESS") + " From PATIENT Where " +
                                   use + " = 'Y'");
    ASSERT_EQ(patient.size(), 1u);
    EXPECT_EQ(patient[0][3], "PAT");
    EXPECT_EQ(patient[0][4], "FAC");
    EXPECT_NE(patient[0][1], "<null>");
    EXPECT_NE(patient[0][2], "<null>");
    // A pending ambulance claim to a facility, holding an earlier note.
    EXPECT_EQ(db().count(std::string(pending) + " and inv.PATIENT = '" + patient[0][0] +
                         "' and inv.NOTES is not null and inv.FACILITY is not null"),
              1);
}

TEST_F(DemoPracticeTest, EpsdtProviderHasMedicaidChildrenWithConditions)
{
    const std::string flag = CustomColumn(db(), "EMPLOYEE", "PHY_EPSDT");
    const std::string cond = CustomColumn(db(), "PATIENT", "EPSDT_COND");
    const Rows conditions = db().rows("Select distinct p." + cond + " From (" + pending + ") b, PATIENT p, EMPLOYEE e "
                                      "Where p.CODE = b.PATIENT and e.EMPLOYEE = b.EMPLOYEE and e." + flag +
                                      " = 'Y' and b.INS1_TYPE = '1' Order By 1");
    std::vector<std::string> found;
    for (const auto &r : conditions)
        found.push_back(r[0]);
    EXPECT_EQ(found, (std::vector<std::string>{"<null>", "NU", "S2"}));
}

TEST_F(DemoPracticeTest, NormalDemoTextsHoldNoSeparators)
{
    for (const TableDef &t : PracticeTables())
        for (const ColumnDef &c : t.columns) {
            if (c.type != ColumnType::Char && c.type != ColumnType::Memo)
                continue;
            EXPECT_EQ(db().count("Select * From \"" + t.name + "\" Where \"" + c.name +
                                 "\" glob '*[*~:^'']*'"),
                      0)
                << t.name << "." << c.name;
        }
}

// NPIs pass the Luhn check over the prefix 80840, as payers test them.
bool ValidNpi(const std::string &npi)
{
    if (npi.size() != 10 || npi.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string all = "80840" + npi;
    int sum = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        int d = all[all.size() - 1 - i] - '0';
        if (i % 2 == 1 && (d *= 2) > 9)
            d -= 9;
        sum += d;
    }
    return sum % 10 == 0;
}

TEST(DemoNpi, EveryNpiIsValid)
{
    EXPECT_TRUE(ValidNpi("1234567893")); // the published example
    EXPECT_FALSE(ValidNpi("1234567890"));
    TempFolder folder;
    for (const DemoOptions &options : {DemoOptions{}, Chiropractic()}) {
        const PracticeDb db(Generate(folder, options, options.kind == PracticeKind::Medical ? "m.ndd" : "c.ndd"));
        for (const auto &r : db.rows("Select NPI From EMPLOYEE Union All Select NPI From CONTACT Where NPI is not null "
                                     "Union All Select USRECLAIM1 From PRACTICE Where USRECLAIM1 is not null"))
            EXPECT_TRUE(ValidNpi(r[0])) << r[0];
    }
}

// The engine keeps an index's unique flag but does not refuse a second key,
// so the generator itself must never write one.
TEST(DemoKeys, UniqueIndexesHoldEachKeyOnce)
{
    TempFolder folder;
    for (const DemoOptions &options : {DemoOptions{}, With(Chiropractic(), 300, true, true)}) {
        const PracticeDb db(Generate(folder, options, options.largeClaims ? "large.ndd" : "demo.ndd"));
        for (const TableDef &t : PracticeTables())
            for (const IndexDef &i : t.indexes) {
                if (!i.unique)
                    continue;
                const std::string fields = IndexFieldList(i);
                EXPECT_EQ(db.count("Select " + fields + " From " + QuotedName(t.name) + " Group By " + fields +
                                   " Having count(*) > 1"),
                          0)
                    << t.name << " " << i.name;
            }
    }
}

// ---------------------------------------------------------------------------
// Variants

TEST(DemoVariants, BothPracticesBillAsOrganisationWithConditionCodesForChiropractic)
{
    TempFolder folder;
    const PracticeDb chiro(Generate(folder, Chiropractic(), "c.ndd"));
    EXPECT_EQ(chiro.value("Select PRACT_TYPE From PRACTICE"), "C");
    EXPECT_EQ(chiro.value("Select length(USRECLAIM1) From PRACTICE"), "10");
    EXPECT_EQ(chiro.value("Select substr(printf('%05d', PROGRAM), 1, 1) From PRACTICE"), "4");
    EXPECT_EQ(chiro.count("Select * From BILLING Where NATURE_CODE is null or XRAY is null"), 0);
    EXPECT_GE(chiro.count("Select * From BILLING Where INS1_TYPE = '0' and Acute_Date is not null"), 1);
    EXPECT_GE(chiro.count("Select * From \"BILLING DETAIL\" d, \"BILLING CODE\" c Where c.CODE = d.CODE and "
                          "c.CPT_CODE like '989%'"),
              1);

    const PracticeDb medical(Generate(folder, {}, "m.ndd"));
    EXPECT_EQ(medical.value("Select PRACT_TYPE From PRACTICE"), "M");
    EXPECT_EQ(medical.value("Select length(USRECLAIM1) From PRACTICE"), "10");
    EXPECT_EQ(medical.value("Select substr(printf('%05d', PROGRAM), 1, 1) From PRACTICE"), "5");
    EXPECT_EQ(medical.count("Select * From BILLING Where NATURE_CODE is not null"), 0);
    // Both bill some payers in the organisation form (the payer holds a group ID).
    EXPECT_GE(medical.count("Select * From CONTACT Where TYPE = 'I' and GROUPID is not null"), 1);
}

TEST(DemoVariants, LargePracticeHasTheClaimsAskedFor)
{
    TempFolder folder;
    const PracticeDb db(Generate(folder, With({}, 600, false, false)));
    EXPECT_EQ(db.count("Select * From BILLING"), 600);
    EXPECT_EQ(db.value("Select min(INVOICE) || '-' || max(INVOICE) From BILLING"), "1001-1600");
    EXPECT_EQ(db.count("Select * From PATIENT"), 200);
    EXPECT_EQ(db.count("Select * From BILLING b Where not exists (Select * From \"BILLING DETAIL\" d Where "
                       "d.INVOICE = b.INVOICE)"),
              0);
    EXPECT_EQ(db.count("Select * From BILLING b Where not exists (Select * From PATIENT p Where p.CODE = b.PATIENT)"),
              0);
    const int pendingClaims = db.count(PendingClaims);
    EXPECT_GT(pendingClaims, 450);
    EXPECT_LT(pendingClaims, 600);
}

TEST(DemoVariants, HostileTextsHoldEverySeparator)
{
    TempFolder folder;
    const PracticeDb db(Generate(folder, With({}, 0, true, false)));
    const std::string texts = "Select LASTNAME || FIRSTNAME || MIDDLE || ADDRESS1 || ADDRESS2 || CITY From PATIENT "
                              "Where CODE = 'O''BRIEN' Union All Select COMPANY || ADDRESS1 || CITY From CONTACT "
                              "Where CODE = 'STAR01' Union All Select LOCAL1 From BILLING Where PATIENT = 'O''BRIEN'";
    std::string all;
    for (const auto &r : db.rows(texts))
        all += r[0];
    for (char separator : {'*', '~', ':', '^', '\''})
        EXPECT_NE(all.find(separator), std::string::npos) << separator;
    EXPECT_EQ(db.count("Select * From BILLING b, CONTACT c Where b.PATIENT = 'O''BRIEN' and c.CODE = b.INS1_CODE "
                       "and c.EMC_ID1 is not null and b.INS1_STAT is not 'S'"),
              2);
}

TEST(DemoVariants, DataErrorClaimsAreAddedOnRequest)
{
    TempFolder folder;
    const PracticeDb db(Generate(folder, With({}, 0, false, true)));
    EXPECT_EQ(db.count("Select * From BILLING Where INS1_GREL is null"), 1);
    EXPECT_EQ(db.count("Select * From BILLING b, DIAGNOSIS g Where g.CODE = b.DIAG3 and g.ICD10 is null and "
                       "b.DIAG1 is not null and b.DIAG2 is not null"),
              1);
    // Charges only billed to the patient, and a patient without a birth date.
    EXPECT_EQ(db.count("Select * From BILLING b Where b.CHARGES > 0 and not exists (Select * From \"BILLING "
                       "DETAIL\" d Where d.INVOICE = b.INVOICE and d.CODE_TYPE = 'CH' and d.BILL_PAT = FALSE)"),
              1);
    EXPECT_EQ(db.count("Select * From BILLING b, PATIENT p Where p.CODE = b.PATIENT and p.BIRTHDATE is null"), 1);

    const PracticeDb plain(Generate(folder, {}, "plain.ndd"));
    EXPECT_EQ(plain.count("Select * From PATIENT Where BIRTHDATE is null"), 0);
}

} // namespace
