// A small practice built into a claim file and compared byte for byte with
// the file checked in beside this test. Set CLAIMS_UPDATE_GOLDEN=1 to write
// the golden file anew (and read the difference before checking it in).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BuildFixture.h"
#include "DateTime.h"
#include "DemoSchema.h"
#include "PracticeStore.h"
#include "X12Check.h"

namespace {

using demo::DateValue;
using demo::MoneyValue;
using demo::PracticeTable;
using demo::TableWriter;

DateValue Day(int y, int m, int d)
{
    return {EncodeDate(y, m, d)};
}

// One practice without a group NPI; two payers: one with a group ID (the
// practice bills as an organisation and sends its taxonomy), one whose
// submitter ID is its own; a patient insured by herself, her child insured
// through her, a referring doctor, a facility without tax ID, a line by a
// second provider and a drug line.
void SmallPractice(demo::PracticeStore &store)
{
    for (const demo::TableDef &t : demo::PracticeTables())
        store.createTable(t);
    TableWriter(store, PracticeTable("PRACTICE"))
        .add({{"NAME", "LAKESIDE CLINIC"}, {"ADDRESS1", "1 SHORE RD"}, {"CITY", "LAKETOWN"}, {"STATE", "OR"},
              {"ZIP", "973551234"}, {"PHONE", "(541) 555-0100"}, {"PRACT_TYPE", "M"}, {"PROGRAM", int64_t(50100)},
              {"EID", "93-1234567"}, {"CONTACT", "ROSE HALL"}, {"TAXONOMY", "261QP2300X"}});
    TableWriter employee(store, PracticeTable("EMPLOYEE"));
    employee.add({{"EMPLOYEE", "DR1"}, {"LASTNAME", "STONE"}, {"FIRSTNAME", "ADA"}, {"MIDDLE", "B"},
                  {"ADDRESS1", "1 SHORE RD"}, {"CITY", "LAKETOWN"}, {"STATE", "OR"}, {"ZIP", "973551234"},
                  {"SPECIALTY", "207Q00000X"}, {"TAX_ID", "93-1234567"}, {"CLIA", "38D1234567"},
                  {"NPI", "1234567893"}, {"SUPER_DR", "DR2"}, {"CUSTOM1", "Y"}});
    employee.add({{"EMPLOYEE", "DR2"}, {"LASTNAME", "BROOK"}, {"FIRSTNAME", "OWEN"}, {"SPECIALTY", "207R00000X"},
                  {"NPI", "1987654328"}});
    TableWriter contact(store, PracticeTable("CONTACT"));
    contact.add({{"CODE", "BC1"}, {"TYPE", "I"}, {"COMPANY", "LAKE BLUE CROSS"}, {"ADDRESS1", "PO BOX 1"},
                 {"CITY", "PORTLAND"}, {"STATE", "OR"}, {"ZIP", "97207"}, {"GROUPID", "GRP9"}, {"EMC_ID1", "86916"}});
    contact.add({{"CODE", "MC1"}, {"TYPE", "I"}, {"COMPANY", "MEDICARE B"}, {"ADDRESS1", "PO BOX 2"},
                 {"CITY", "FARGO"}, {"STATE", "ND"}, {"ZIP", "58108"}, {"EMC_ID1", "00835"}, {"EMC_ID3", "SUB88"}});
    contact.add({{"CODE", "REF1"}, {"TYPE", "R"}, {"LASTNAME", "FERN"}, {"FIRSTNAME", "IVY"}, {"NPI", "1112223338"},
                 {"REF_UPIN", "U123"}, {"ADDRESS1", "9 ELM ST"}, {"CITY", "LAKETOWN"}, {"STATE", "OR"},
                 {"ZIP", "97355"}});
    contact.add({{"CODE", "FAC1"}, {"TYPE", "F"}, {"COMPANY", "LAKE CARE HOME"}, {"ADDRESS1", "7 BAY AVE"},
                 {"CITY", "LAKETOWN"}, {"STATE", "OR"}, {"ZIP", "97355"}, {"NPI", "1555666779"},
                 {"FACILITY", "LCH"}});
    TableWriter patient(store, PracticeTable("PATIENT"));
    patient.add({{"CODE", "MOM1"}, {"LASTNAME", "REED"}, {"FIRSTNAME", "JUNE"}, {"ADDRESS1", "3 PINE CT"},
                 {"CITY", "LAKETOWN"}, {"STATE", "OR"}, {"ZIP", "97355"}, {"SEX", "F"},
                 {"BIRTHDATE", Day(1980, 5, 4)}, {"SIG_INFO", true}, {"SIG_ASSIGN", true}});
    patient.add({{"CODE", "KID1"}, {"LASTNAME", "REED"}, {"FIRSTNAME", "TOM"}, {"ADDRESS1", "3 PINE CT"},
                 {"CITY", "LAKETOWN"}, {"STATE", "OR"}, {"ZIP", "97355"}, {"SEX", "M"},
                 {"BIRTHDATE", Day(2015, 1, 9)}, {"SIG_INFO", false}, {"SIG_ASSIGN", true}});
    TableWriter billing(store, PracticeTable("BILLING"));
    billing.add({{"INVOICE", int64_t(501)}, {"PATIENT", "MOM1"}, {"EMPLOYEE", "DR1"}, {"REF_CODE", "REF1"},
                 {"CHARGES", MoneyValue{16000}}, {"INS1_CODE", "BC1"}, {"INS1_TYPE", "7"}, {"INS1_BILL", true},
                 {"INS1_PAID", false}, {"INS1_ID", "XBC100"}, {"INS1_GROUP", "G-77"}, {"INS1_GREL", "M"},
                 {"INS1_GTYPE", "S"}, {"INS1_ASSGN", true}, {"INS1_ICD10", true}, {"SYMPT_DATE", Day(2024, 2, 1)},
                 {"DIAG1", "I10"}, {"LOCAL1", "@CER SEE ATTACHED"}});
    billing.add({{"INVOICE", int64_t(502)}, {"PATIENT", "KID1"}, {"EMPLOYEE", "DR1"}, {"FACILITY", "FAC1"},
                 {"CHARGES", MoneyValue{4550}}, {"INS1_CODE", "BC1"}, {"INS1_TYPE", "7"}, {"INS1_BILL", true},
                 {"INS1_STAT", "P"}, {"INS1_PAID", false}, {"INS1_ID", "XBC100"}, {"INS1_GREL", "P"},
                 {"INS1_GTYPE", "P"}, {"INS1_GUAR", "MOM1"}, {"INS1_ASSGN", false}, {"INS1_ICD10", true},
                 {"ACC_TYPE", "A"}, {"ACC_STATE", "OR"}, {"ACC_DATE", Day(2024, 2, 10)}, {"DIAG1", "S93"}});
    billing.add({{"INVOICE", int64_t(503)}, {"PATIENT", "MOM1"}, {"EMPLOYEE", "DR1"}, {"CHARGES", MoneyValue{9000}},
                 {"INS1_CODE", "MC1"}, {"INS1_TYPE", "0"}, {"INS1_BILL", true}, {"INS1_PAID", false},
                 {"INS1_ID", "1EG4TE5MK72"}, {"INS1_GREL", "M"}, {"INS1_GTYPE", "S"}, {"INS1_ASSGN", true},
                 {"INS1_ICD10", true}, {"INS1_PRIOR", "PA55"}, {"DIAG1", "I10"}});
    TableWriter detail(store, PracticeTable("BILLING DETAIL"));
    auto line = [&detail](int64_t invoice, int64_t item, const char *code, const char *employee, int64_t cents,
                          DateValue date, std::vector<TableWriter::Field> more = {}) {
        std::vector<TableWriter::Field> f = {{"INVOICE", invoice}, {"ITEM", item}, {"CODE", code},
                                             {"CODE_TYPE", "CH"}, {"BILL_PAT", false}, {"EMPLOYEE", employee},
                                             {"DATE", date}, {"UNITS", 1.0}, {"EXTENDED", MoneyValue{cents}},
                                             {"MED_POS", "11"}, {"DIAG", "1"}};
        f.insert(f.end(), more.begin(), more.end());
        detail.add(f);
    };
    line(501, 1, "99213", "DR1", 11000, Day(2024, 2, 1));
    line(501, 2, "J1030", "DR2", 5000, Day(2024, 2, 1),
         {{"NDC_Code", "55150012301"}, {"NDCUnits", 1.5}, {"NDCTYPE", "ML"}, {"MOD1", "JW"}});
    line(502, 1, "99213", "DR1", 4550, Day(2024, 2, 10), {{"END_DATE", Day(2024, 2, 12)}, {"EMG", "T"}});
    line(503, 1, "99214", "DR1", 9000, Day(2024, 3, 1));
    TableWriter codes(store, PracticeTable("BILLING CODE"));
    for (const char *code : {"99213", "99214", "J1030"})
        codes.add({{"CODE", code}, {"CPT_CODE", code}});
    TableWriter diagnoses(store, PracticeTable("DIAGNOSIS"));
    diagnoses.add({{"CODE", "I10"}, {"ICD9", "401.9"}, {"ICD10", "I10"}});
    diagnoses.add({{"CODE", "S93"}, {"ICD9", "845.00"}, {"ICD10", "S93.401A"}});
    TableWriter custom(store, PracticeTable("CUSTOM FIELD"));
    custom.add({{"FILE", "EMPLOYEE"}, {"ITEM", int64_t(1)}, {"TYPE", "C"}, {"DESC", "PHY_SIG_ON_FILE"}});
}

std::string ReadFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GoldenBuildTest, SmallPracticeByteForByte)
{
    BuildFixture f(SmallPractice);
    const std::string text = f.Build();
    // The organisation form needs the group NPI the practice lacks: the file
    // is written whole, but the line keeps it from being sent.
    EXPECT_EQ(f.Builder().mmo997,
              StringList{"The claims of provider DR1 to payer BC1: the practice's group NPI (USRECLAIM1) is empty. "
                         "Enter the group NPI in the practice record."});
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(HierarchyFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(ClaimTotalFaults(segments), std::vector<std::string>{});

    const std::string golden = std::string(CLAIMS_GOLDEN_DIR) + "/SmallPractice.x12";
    if (std::getenv("CLAIMS_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << text;
        GTEST_SKIP() << "golden file written: " << golden;
    }
    EXPECT_EQ(text, ReadFile(golden));
}

} // namespace
