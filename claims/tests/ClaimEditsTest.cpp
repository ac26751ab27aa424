// The edits a clearinghouse's front end makes, made by the build: one small
// change to the demo practice per case, then the error line it must give
// (or the segment it must mend), and no other change to the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "BuildFixture.h"
#include "X12Check.h"

namespace {

// Invoice 1001: John Smith, insured himself by Medicare (MCR01), billed by
// the practice for provider JRW. Invoice 1007: Luis Garcia, insured through
// his wife's patient record (GARCIE0) with BCBS01.
struct EditCase {
    const char *name;
    const char *invoice;
    std::vector<std::string> changes;
    // The error lines, in order; empty for a change the build mends.
    StringList errors;
    // The segments the change may alter ("SV1", "CLM"...); "*" when the claim leaves the file.
    std::set<std::string> changed;
    // A segment the mended file must hold.
    const char *mended = "";
    // False where only the practice data shows the fault (a contradiction, a missing record).
    bool seenInFile = true;
    demo::PracticeKind kind = demo::PracticeKind::Medical;
};

std::string Build(BuildFixture &f, const std::string &invoice)
{
    f.NewBuilder();
    f.RecreateVerificationTable();
    return f.Build({"", "", "", invoice, invoice});
}

// An error line reads as a sentence: no empty name or code left in it, and it ends saying where to mend.
void ExpectASentence(const std::string &line)
{
    for (const char *broken : {"  ", "\"\"", " ,", " .", "( ", " )", "diagnsosis"})
        EXPECT_EQ(line.find(broken), std::string::npos) << broken << " in: " << line;
    EXPECT_EQ(line.back(), '.') << line;
    static const std::regex mend(".*\\. (Enter|Correct|Add|Choose|Set|Split) [^.]*\\.");
    EXPECT_TRUE(std::regex_match(line, mend)) << line;
}

class ClaimEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(ClaimEditTest, GivesItsLineAndChangesNothingElse)
{
    const EditCase &c = GetParam();
    demo::DemoOptions options;
    options.kind = c.kind;
    BuildFixture f{options};
    const std::string before = Build(f, c.invoice);
    ASSERT_EQ(f.Builder().mmo997, StringList{});
    for (const std::string &change : c.changes)
        f.ExecPractice(change);
    const std::string after = Build(f, c.invoice);
    EXPECT_EQ(f.Builder().mmo997, c.errors);
    for (const std::string &line : f.Builder().mmo997)
        ExpectASentence(line);

    const X12Segments old = ParseX12(before), now = ParseX12(after);
    EXPECT_EQ(EnvelopeFaults(now), std::vector<std::string>{});
    EXPECT_EQ(HierarchyFaults(now), std::vector<std::string>{});
    EXPECT_EQ(ClaimTotalFaults(now), std::vector<std::string>{});
    // The file checker, reading the file alone, sees what the line is about.
    EXPECT_EQ(Strict5010Faults(after).empty(), c.errors.empty() || !c.seenInFile);
    if (*c.mended) {
        EXPECT_NE(after.find(std::string(c.mended) + "~"), std::string::npos) << c.mended;
    }
    if (c.changed.count("*"))
        return;
    ASSERT_EQ(now.size(), old.size());
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] != old[i]) {
            EXPECT_TRUE(c.changed.count(now[i][0])) << "segment " << i << ": " << now[i][0];
        }
    }
}

std::string ClaimLine(const char *invoice, const char *patient, const std::string &text)
{
    return std::string("Claim ") + invoice + " (patient " + patient + "): " + text;
}

const std::string Line1 = "Update \"BILLING DETAIL\" Set ";
const std::string OfLine1 = " Where INVOICE = 1001 and ITEM = 1";

INSTANTIATE_TEST_SUITE_P(
    Edits, ClaimEditTest,
    ::testing::Values(
        // Money.
        EditCase{"ZeroInsuranceTotalIsSentAsZero", "1001",
                 {"Update \"BILLING DETAIL\" Set EXTENDED = 0 Where INVOICE = 1001"}, {}, {"CLM", "SV1"},
                 "CLM*1001*0***11:B:1*Y*A*Y*Y"},
        EditCase{"FractionsOfACentAreRoundedOncePerLine", "1001",
                 {"Update \"BILLING DETAIL\" Set EXTENDED = 10.005 Where INVOICE = 1001"}, {}, {"CLM", "SV1"},
                 "CLM*1001*30.03***11:B:1*Y*A*Y*Y"},
        // Required values.
        EditCase{"PatientLastName", "1001", {"Update PATIENT Set LASTNAME = '' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the patient's last name is empty. Enter it in the patient's record.")},
                 {"NM1"}},
        EditCase{"InsuredLastName", "1007", {"Update PATIENT Set LASTNAME = '' Where CODE = 'GARCIE0'"},
                 {ClaimLine("1007", "GARCIL0", "the insured's last name is empty. Enter it in the insured's record.")},
                 {"NM1"}},
        EditCase{"MemberID", "1001", {"Update BILLING Set INS1_ID = '' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0",
                            "the insured's member ID (INS1_ID) is empty. Enter it in the claim's primary insurance.")},
                 {"NM1"}},
        EditCase{"PayerName", "1001", {"Update CONTACT Set COMPANY = '' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer has no name. Enter the payer's name in the "
                  "payer's record."},
                 {"NM1"}},
        EditCase{"PayerIDAnEmptyText", "1001", {"Update CONTACT Set EMC_ID1 = '' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer ID (EMC_ID1) is empty. Enter the payer's "
                  "electronic ID in the payer's record."},
                 {"NM1"}},
        EditCase{"SubmitterIDFromThePayer", "1001", {"Update CONTACT Set EMC_ID3 = '' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer's submitter ID (EMC_ID3) is empty. Enter it "
                  "in the payer's record."},
                 {"NM1"}},
        EditCase{"LineDate", "1001", {Line1 + "\"DATE\" = null" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 has no date of service. Correct the line in the claim's "
                                               "charges.")},
                 {"DTP"}},
        EditCase{"ProcedureCodeNotInTheCodeTable", "1001", {Line1 + "CODE = 'NOSUCH'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's procedure code is not in the code table. Add the code to "
                                               "the code table or correct the line's code.")},
                 {"SV1"}},
        EditCase{"NoDiagnosis", "1001",
                 {"Update BILLING Set DIAG1 = null, DIAG2 = null, DIAG3 = null, DIAG4 = null Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "it has no principal diagnosis. Enter the diagnosis (DIAG1) on the "
                                               "claim.")},
                 {"HI"}},
        EditCase{"PointerToNoDiagnosis", "1001", {Line1 + "DIAG = '9'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 points at diagnosis 9, which the claim does not have. Correct "
                                               "the line's diagnosis pointers.")},
                 {"SV1"}},
        EditCase{"EmptyPointer", "1001", {Line1 + "DIAG = ''" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 has no diagnosis pointer. Correct the line's diagnosis "
                                               "pointers.")},
                 {"SV1"}},
        EditCase{"PointerNotANumber", "1001", {Line1 + "DIAG = '1,B'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 has the diagnosis pointer \"B\", which is not a number. "
                                               "Correct the line's diagnosis pointers.")},
                 {"SV1"}},
        EditCase{"PlaceOfServiceOfTheFirstLine", "1001", {Line1 + "MED_POS = ''" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "its first service line has no place of service. Enter the place of "
                                               "service on that line.")},
                 {"CLM", "SV1"}},
        EditCase{"NoUnits", "1001", {Line1 + "UNITS = 0" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 has 0 units. Enter the number of units on the line.")},
                 {"SV1"}},
        EditCase{"UnitsEmpty", "1001", {Line1 + "UNITS = null" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 has no units. Enter the number of units on the line.")},
                 {"SV1"}},
        EditCase{"NegativeAmount", "1001", {Line1 + "EXTENDED = -5" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 has the negative amount -5. Correct the line in the claim's "
                                               "charges.")},
                 {"CLM", "SV1"}},
        // Values a front end refuses.
        EditCase{"LowerCaseStateIsUpperCased", "1001", {"Update PATIENT Set STATE = 'or' Where CODE = 'SMITHJ0'"},
                 {}, {}},
        EditCase{"StateThatIsNoCode", "1001", {"Update PATIENT Set STATE = 'O.' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's state \"O.\" is not a US state or Canadian province "
                                               "code. Enter the two-letter state in the insured's record.")},
                 {"N4"}},
        EditCase{"LowerCaseModifierIsUpperCased", "1001", {Line1 + "MOD1 = 'gt'" + OfLine1}, {}, {"SV1"}},
        EditCase{"RenderingNPICheckDigit", "1001", {"Update EMPLOYEE Set NPI = '1234567890' Where EMPLOYEE = 'JRW'"},
                 {"The claims of provider JRW to payer MCR01: the rendering provider's NPI \"1234567890\" is not 10 "
                  "digits with a valid check digit. Correct the NPI in the provider's record."},
                 {"NM1"}},
        EditCase{"RenderingTaxonomy", "1001", {"Update EMPLOYEE Set SPECIALTY = '207Q' Where EMPLOYEE = 'JRW'"},
                 {"The claims of provider JRW to payer MCR01: the rendering provider's taxonomy code (SPECIALTY) "
                  "\"207Q\" is not 10 letters and digits. Correct it in the provider's record."},
                 {"PRV"}},
        EditCase{"BillingProviderZipPlus4", "1001", {"Update PRACTICE Set ZIP = '97355'"},
                 {"The claims of provider JRW to payer MCR01: the billing provider's ZIP code \"97355\" is not nine "
                  "digits (ZIP+4). Enter the ZIP+4 in the practice record."},
                 {"N4"}},
        EditCase{"BirthDateInTheFuture", "1001",
                 {"Update PATIENT Set BIRTHDATE = '2024-03-06' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's birth date 20240306 lies in the future. Correct it in "
                                               "the insured's record.")},
                 {"DMG"}},
        EditCase{"AccidentStateUpperCased", "1001",
                 {"Update BILLING Set ACC_TYPE = 'A', ACC_STATE = 'or', ACC_DATE = '2024-01-02' Where INVOICE = 1001"},
                 {}, {"*"}, "*Y*A*Y*Y**AA:::OR"},
        EditCase{"AutoAccidentWithoutState", "1001",
                 {"Update BILLING Set ACC_TYPE = 'A', ACC_STATE = '', ACC_DATE = '2024-01-02' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "it is an auto accident claim, and its accident state (ACC_STATE) is "
                                               "empty. Enter the state where the accident happened on the claim.")},
                 {"*"}},
        // Code lists: states, ZIPs, places of service, drug units.
        EditCase{"StateOfTwoLettersThatIsNoState", "1001", {"Update PATIENT Set STATE = 'XX' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's state \"XX\" is not a US state or Canadian province "
                                               "code. Enter the two-letter state in the insured's record.")},
                 {"N4"}},
        EditCase{"EmptyState", "1001", {"Update PATIENT Set STATE = '' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's state is empty. Enter the two-letter state in the "
                                               "insured's record.")},
                 {"N4"}},
        EditCase{"ZipOfLetters", "1001", {"Update PATIENT Set ZIP = 'ABCDE' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's ZIP code \"ABCDE\" is not a ZIP code of digits. Enter "
                                               "the ZIP code in the insured's record.")},
                 {"N4"}},
        EditCase{"ZipOfSixDigits", "1001", {"Update PATIENT Set ZIP = '970131' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's ZIP code \"970131\" is not five digits or nine "
                                               "(ZIP+4). Enter the ZIP code in the insured's record.")},
                 {"N4"}, "", false},
        EditCase{"EmptyCityIsNotSentAsNA", "1001", {"Update PATIENT Set CITY = '' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's city is empty. Enter the city in the insured's "
                                               "record.")},
                 {"N4"}},
        EditCase{"EmptyZipIsNotSentAsZeros", "1001", {"Update PATIENT Set ZIP = '' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's ZIP code is empty. Enter the ZIP code in the insured's "
                                               "record.")},
                 {"N4"}},
        EditCase{"EmptyAddressLine", "1001", {"Update PATIENT Set ADDRESS1 = '' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's street address (ADDRESS1) is empty. Enter the address "
                                               "in the insured's record.")},
                 {"*"}},
        EditCase{"PatientWhoIsNotTheInsuredWithoutAddress", "1007",
                 {"Update PATIENT Set ADDRESS1 = '', ADDRESS2 = '', CITY = '', STATE = '', ZIP = '' Where CODE = "
                  "'GARCIL0'"},
                 {ClaimLine("1007", "GARCIL0", "the patient's street address (ADDRESS1) is empty. Enter the address "
                                               "in the patient's record."),
                  ClaimLine("1007", "GARCIL0", "the patient's city is empty. Enter the city in the patient's record."),
                  ClaimLine("1007", "GARCIL0", "the patient's state is empty. Enter the two-letter state in the "
                                               "patient's record.")},
                 {"*"}},
        EditCase{"CanadianAddressKeepsItsPostalCode", "1001",
                 {"Update PATIENT Set CITY = 'OTTAWA', STATE = 'on', ZIP = 'K1A 0B1' Where CODE = 'SMITHJ0'"}, {},
                 {"N4"}, "N4*OTTAWA*ON*K1A0B1"},
        EditCase{"CanadianPostalCodeThatIsNone", "1001",
                 {"Update PATIENT Set CITY = 'OTTAWA', STATE = 'ON', ZIP = '97013' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's ZIP code \"97013\" is not a Canadian postal code (A9A "
                                               "9A9). Enter the ZIP code in the insured's record.")},
                 {"N4"}},
        EditCase{"PlaceOfServiceOfOneDigit", "1001", {Line1 + "MED_POS = '1'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's place of service (MED_POS) \"1\" is not a two-digit place "
                                               "of service code. Enter the place of service code on the line.")},
                 {"CLM", "SV1"}},
        EditCase{"PlaceOfServiceWithALeadingBlank", "1001", {Line1 + "MED_POS = ' 1'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's place of service (MED_POS) \" 1\" is not a two-digit place "
                                               "of service code. Enter the place of service code on the line.")},
                 {"CLM", "SV1"}},
        EditCase{"PlaceOfServiceOfLettersOnALaterLine", "1001",
                 {"Update \"BILLING DETAIL\" Set MED_POS = 'OF' Where INVOICE = 1001 and ITEM = 2"},
                 {ClaimLine("1001", "SMITHJ0", "line 2's place of service (MED_POS) \"OF\" is not a two-digit place "
                                               "of service code. Enter the place of service code on the line.")},
                 {"SV1"}},
        EditCase{"PlaceOfServiceNotInTheList", "1001", {Line1 + "MED_POS = '30'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's place of service (MED_POS) \"30\" is not a two-digit place "
                                               "of service code. Enter the place of service code on the line.")},
                 {"CLM", "SV1"}},
        EditCase{"DrugUnitNotInTheList", "1001",
                 {Line1 + "NDC_Code = '55150012301', NDCUnits = 2, NDCTYPE = 'X'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's drug unit (NDCTYPE) \"X\" is not one of the units F2, GR, "
                                               "ME, ML, UN. Enter the unit code on the line.")},
                 {"*"}},
        EditCase{"DrugCodeIn542FormIsSentAsItsDigits", "1001",
                 {Line1 + "NDC_Code = '55150-0123-01', NDCUnits = 2, NDCTYPE = 'ML'" + OfLine1}, {}, {"*"},
                 "LIN**N4*55150012301"},
        EditCase{"DrugCodeThatIsNoNDC", "1001", {Line1 + "NDC_Code = '5515-0123', NDCUnits = 2, NDCTYPE = 'ML'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's drug code (NDC_Code) \"5515-0123\" is not an NDC of 11 "
                                               "digits. Enter the NDC in its 11-digit form (5-4-2, without hyphens) on "
                                               "the line.")},
                 {"*"}},
        EditCase{"LowerCaseDiagnosisIsUpperCased", "1001",
                 {"Update DIAGNOSIS Set ICD10 = 'r05.9' Where CODE = (Select DIAG1 From BILLING Where INVOICE = 1001)"},
                 {}, {}},
        EditCase{"ProcedureCodeOfFourCharacters", "1001",
                 {"Update \"BILLING CODE\" Set CPT_CODE = '9920' Where CODE = (Select CODE From \"BILLING DETAIL\" "
                  "Where INVOICE = 1001 and ITEM = 1)"},
                 {ClaimLine("1001", "SMITHJ0", "line 1's procedure code (CPT_CODE) \"9920\" is not five letters and "
                                               "digits. Correct the code in the code table.")},
                 {"SV1"}},
        EditCase{"ModifierOfOneCharacter", "1001", {Line1 + "MOD1 = '2'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's modifier (MOD1) \"2\" is not two letters or digits. Correct "
                                               "the modifier on the line.")},
                 {"SV1"}},
        EditCase{"DiagnosisCodeThatIsNoICD10Code", "1001",
                 {"Update DIAGNOSIS Set ICD10 = '12.3' Where CODE = (Select DIAG1 From BILLING Where INVOICE = 1001)"},
                 {ClaimLine("1001", "SMITHJ0", "the ICD-10 code of diagnosis 1 (DIAG1) \"12.3\" is not shaped like an "
                                               "ICD-10 code. Correct the code in the diagnosis list.")},
                 {"HI"}},
        EditCase{"PracticePhoneWithoutAreaCode", "1001", {"Update PRACTICE Set PHONE = '555-0142'"},
                 {"The claims of provider JRW to payer MCR01: the practice's phone number \"555-0142\" is not ten "
                  "digits (area code and number). Enter it in the practice record."},
                 {"PER"}},
        EditCase{"PracticePhoneEmpty", "1001", {"Update PRACTICE Set PHONE = ''"},
                 {"The claims of provider JRW to payer MCR01: the practice's phone number is empty. Enter it in the "
                  "practice record."},
                 {"PER"}},
        EditCase{"SignatureOnFileNotYOrN", "1001", {"Update EMPLOYEE Set CUSTOM1 = 'YES' Where EMPLOYEE = 'JRW'"},
                 {"The claims of provider JRW to payer MCR01: the provider's signature on file (custom field "
                  "PHY_SIG_ON_FILE) \"YES\" is not Y or N. Enter Y or N in the provider's PHY_SIG_ON_FILE custom "
                  "field."},
                 {"CLM"}},
        // Identifiers are sent as they are, or refused.
        EditCase{"MemberIDWithSeparators", "1001", {"Update BILLING Set INS1_ID = 'AB*12~3' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's member ID (INS1_ID) \"AB*12~3\" holds the character "
                                               "\"*\", which a claim file cannot carry. Enter the member ID as the "
                                               "insurance card shows it in the claim's primary insurance.")},
                 {"NM1"}, "", false},
        EditCase{"MemberIDOfOneCharacter", "1001", {"Update BILLING Set INS1_ID = 'A' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's member ID (INS1_ID) \"A\" is 1 character long; it must "
                                               "be 2 to 80 characters. Enter the member ID as the insurance card shows "
                                               "it in the claim's primary insurance.")},
                 {"NM1"}},
        EditCase{"PayerIDWithASeparator", "1001", {"Update CONTACT Set EMC_ID1 = 'NW*H7' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer ID (EMC_ID1) \"NW*H7\" holds the character "
                  "\"*\", which a claim file cannot carry. Correct the payer's electronic ID in the payer's record."},
                 {"NM1"}, "", false},
        EditCase{"TaxIDOfTheWrongLength", "1001", {"Update PRACTICE Set EID = '12-345'"},
                 {"The claims of provider JRW to payer MCR01: the practice's EID \"12-345\" is not nine digits. Enter "
                  "the nine digits in the practice record."},
                 {"REF"}},
        EditCase{"TaxIDWrittenWithItsHyphen", "1001", {"Update PRACTICE Set EID = '93-4417205'"}, {}, {}},
        EditCase{"PriorAuthorizationWithASeparator", "1006",
                 {"Update BILLING Set INS1_PRIOR = 'PA~1' Where INVOICE = 1006"},
                 {ClaimLine("1006", "GARCIE0", "its prior authorization number (INS1_PRIOR) \"PA~1\" holds the "
                                               "character \"~\", which a claim file cannot carry. Enter it as the "
                                               "payer gave it in the claim's primary insurance.")},
                 {"REF"}, "", false},
        // Values the database holds but cannot read are named, not guessed.
        EditCase{"AmountWithADecimalComma", "1001", {Line1 + "EXTENDED = '12,50'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's amount (EXTENDED) \"12,50\" is not a number (a point, not a "
                                               "comma, before the decimals). Correct the line in the claim's "
                                               "charges.")},
                 {"CLM", "SV1"}, "", false},
        EditCase{"UnitsWithADecimalComma", "1001", {Line1 + "UNITS = '1,5'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's units (UNITS) \"1,5\" is not a number (a point, not a comma, "
                                               "before the decimals). Correct the line in the claim's charges.")},
                 {"SV1"}, "", false},
        EditCase{"ServiceDateOnTheThirtiethOfFebruary", "1001", {Line1 + "\"DATE\" = '2024-02-30'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's date of service (DATE) \"2024-02-30\" is not a valid date. "
                                               "Correct the line in the claim's charges.")},
                 {"DTP"}},
        EditCase{"LastServiceDateOnTheThirtiethOfFebruary", "1001", {Line1 + "END_DATE = '2024-02-30'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's last date of service (END_DATE) \"2024-02-30\" is not a "
                                               "valid date. Correct the line in the claim's charges.")},
                 {}, "", false},
        // Dates.
        EditCase{"ServiceDatesEndingBeforeTheyStart", "1001",
                 {Line1 + "\"DATE\" = '2024-01-10', END_DATE = '2024-01-05'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's service dates run from 20240110 to 20240105, ending before "
                                               "they start. Correct the line in the claim's charges.")},
                 {"DTP"}},
        EditCase{"ServiceDateInTheFuture", "1001", {Line1 + "\"DATE\" = '2024-03-06'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's date of service 20240306 lies in the future. Correct the line "
                                               "in the claim's charges.")},
                 {"DTP"}},
        EditCase{"AccidentDateInTheFuture", "1001",
                 {"Update BILLING Set ACC_TYPE = 'A', ACC_STATE = 'OR', ACC_DATE = '2024-03-06' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "its accident date (ACC_DATE) 20240306 lies in the future. Correct the "
                                               "accident date on the claim.")},
                 {"*"}},
        EditCase{"AutoAccidentOnTheThirtiethOfFebruary", "1001",
                 {"Update BILLING Set ACC_TYPE = 'A', ACC_STATE = 'OR', ACC_DATE = '2024-02-30' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "its date ACC_DATE \"2024-02-30\" is not a valid date. Correct it on "
                                               "the claim.")},
                 {"CLM"}},
        EditCase{"AutoAccidentWithoutDate", "1001",
                 {"Update BILLING Set ACC_TYPE = 'A', ACC_STATE = 'OR', ACC_DATE = null Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "it is an auto accident claim without an accident date (ACC_DATE). "
                                               "Enter the date of the accident on the claim.")},
                 {"CLM"}},
        EditCase{"HospitalDateOnTheThirtiethOfFebruary", "1001",
                 {"Update BILLING Set HOSP1 = '2024-02-30' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "its date HOSP1 \"2024-02-30\" is not a valid date. Correct it on the "
                                               "claim.")},
                 {}, "", false},
        // Names and the taxonomy a payer needs.
        EditCase{"PracticeWithoutName", "1001", {"Update PRACTICE Set NAME = ''"},
                 {"The claims of provider JRW to payer MCR01: the practice's name is empty. Enter it in the practice "
                  "record."},
                 {"NM1"}},
        EditCase{"PersonBillingProviderWithoutName", "1001",
                 {"Update PRACTICE Set USRECLAIM1 = ''", "Update EMPLOYEE Set LASTNAME = '' Where EMPLOYEE = 'JRW'"},
                 {"The claims of provider JRW to payer MCR01: the billing provider's last name is empty. Enter it in "
                  "the provider's record."},
                 {"*"}},
        EditCase{"RenderingProviderWithoutName", "1001", {"Update EMPLOYEE Set LASTNAME = '' Where EMPLOYEE = 'JRW'"},
                 {"The claims of provider JRW to payer MCR01: the rendering provider's last name is empty. Enter it in "
                  "the provider's record."},
                 {"NM1"}},
        EditCase{"ReferringDoctorWithoutName", "1002",
                 {"Update CONTACT Set LASTNAME = '', FIRSTNAME = '', COMPANY = '' Where CODE = (Select REF_CODE From "
                  "BILLING Where INVOICE = 1002)"},
                 {ClaimLine("1002", "SMITHM0", "the referring doctor's name is empty (no last name, first name or "
                                               "company). Enter the name in the referring doctor's record.")},
                 {"NM1"}},
        EditCase{"FacilityWithoutName", "1012",
                 {"Update CONTACT Set COMPANY = '' Where CODE = 'FAC001'"},
                 {ClaimLine("1012", "KOWALI0", "the facility FAC001 has no name (COMPANY). Enter the name in the "
                                               "facility's record.")},
                 {"NM1"}},
        EditCase{"SupervisingAndLineProviderWithoutName", "1005",
                 {"Update EMPLOYEE Set LASTNAME = '' Where EMPLOYEE = 'MTC'"},
                 {ClaimLine("1005", "RAMIRS0", "the supervising provider's name is empty (no last name, first name or "
                                               "company). Enter the name in the supervising provider's record."),
                  ClaimLine("1005", "RAMIRS0", "the line provider MTC's last name is empty. Enter it in the provider's "
                                               "record.")},
                 {"NM1"}},
        // Addresses that go at all go whole.
        EditCase{"FacilityWithoutCityAndZip", "1012",
                 {"Update CONTACT Set CITY = '', ZIP = '' Where CODE = 'FAC001'"},
                 {ClaimLine("1012", "KOWALI0", "the facility's city is empty. Enter the city in the facility's record."),
                  ClaimLine("1012", "KOWALI0", "the facility's ZIP code is empty. Enter the ZIP code in the facility's "
                                               "record.")},
                 {"N4"}},
        EditCase{"PayerZipOfFourDigits", "1001", {"Update CONTACT Set ZIP = '5810' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer's ZIP code \"5810\" is not five digits or nine "
                  "(ZIP+4). Enter the ZIP code in the payer's record."},
                 {"N4"}},
        EditCase{"PayerStateEmpty", "1001", {"Update CONTACT Set STATE = '' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer's state is empty. Enter the two-letter state in "
                  "the payer's record."},
                 {"N4"}},
        EditCase{"InsuredContactWithoutZip", "1008", {"Update CONTACT Set ZIP = '' Where CODE = 'GUAR001'"},
                 {ClaimLine("1008", "HOLLOE0", "the insured's ZIP code is empty. Enter the ZIP code in the insured's "
                                               "record.")},
                 {"N4"}},
        EditCase{"InsuredContactWithoutAnyAddressGoesWithout", "1008",
                 {"Update CONTACT Set ADDRESS1 = '', ADDRESS2 = '', CITY = '', STATE = '', ZIP = '' Where CODE = "
                  "'GUAR001'"},
                 {}, {"*"}},
        EditCase{"TaxonomyPayerWithoutTaxonomy", "1007", {"Update PRACTICE Set TAXONOMY = ''"},
                 {"The claims of provider JRW to payer BCBS01: the practice's taxonomy code is empty, and payer 86916 "
                  "needs it. Enter the taxonomy code in the practice record."},
                 {"*"}, "", false},
        EditCase{"PayerCodeEmpty", "1001", {"Update BILLING Set INS1_CODE = '' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "it is to be billed but cannot be sent: it names no primary payer. "
                                               "Choose the payer in the claim's primary insurance.")},
                 {"*"}, "", false},
        // The same kinds of values in other fields: names and addresses left empty by the cleaning.
        EditCase{"PatientLastNameOfSeparatorsOnly", "1007",
                 {"Update PATIENT Set LASTNAME = '***' Where CODE = 'GARCIL0'"},
                 {ClaimLine("1007", "GARCIL0", "the patient's last name is empty. Enter it in the patient's record.")},
                 {"NM1"}},
        EditCase{"PayerNameOfSeparatorsOnly", "1001", {"Update CONTACT Set COMPANY = '~~~' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer has no name. Enter the payer's name in the "
                  "payer's record."},
                 {"NM1"}},
        EditCase{"PayerCityOfMarksOnly", "1001", {"Update CONTACT Set CITY = '---' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer's city \"---\" holds no letters or digits. "
                  "Enter the city in the payer's record."},
                 {"N4"}},
        EditCase{"PayerStreetWithoutCity", "1001", {"Update CONTACT Set CITY = '' Where CODE = 'MCR01'"},
                 {"The claims of provider JRW to payer MCR01: the payer's city is empty. Enter the city in the payer's "
                  "record."},
                 {"*"}, "", false},
        EditCase{"InsuredCityOfPointsOnly", "1001", {"Update PATIENT Set CITY = '...' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the insured's city \"...\" holds no letters or digits. Enter the city "
                                               "in the insured's record.")},
                 {"N4"}},
        // Identifiers elsewhere.
        EditCase{"GroupNumberKeepsItsHyphen", "1014", {"Update BILLING Set INS1_GROUP = 'G-65057' Where INVOICE = 1014"},
                 {}, {"SBR"}, "SBR*P*18*G-65057******CI"},
        EditCase{"GroupNumberWithASeparator", "1014",
                 {"Update BILLING Set INS1_GROUP = 'G*65057' Where INVOICE = 1014"},
                 {ClaimLine("1014", "ADAMSR0", "the insured's group number (INS1_GROUP) \"G*65057\" holds the "
                                               "character \"*\", which a claim file cannot carry. Enter the group "
                                               "number as the insurance card shows it in the claim's primary "
                                               "insurance.")},
                 {}, "", false},
        EditCase{"MemberIDWithALetterOutsideASCII", "1014",
                 {"Update BILLING Set INS1_ID = 'TF\u00dc279378439' Where INVOICE = 1014"},
                 {ClaimLine("1014", "ADAMSR0", "the insured's member ID (INS1_ID) \"TF\u00dc279378439\" holds the "
                                               "character \"\u00dc\", which a claim file cannot carry. Enter the member "
                                               "ID as the insurance card shows it in the claim's primary insurance.")},
                 {"NM1"}, "", false},
        EditCase{"GroupNPIThatIsNoNPI", "1001", {"Update PRACTICE Set USRECLAIM1 = '166012348-4'"},
                 {"The claims of provider JRW to payer MCR01: the practice's group NPI (USRECLAIM1) \"166012348-4\" is "
                  "not 10 digits with a valid check digit. Enter the group NPI in the practice record."},
                 {"*"}, "", false},
        EditCase{"PersonBillingTaxonomyWithAMark", "1001",
                 {"Update PRACTICE Set USRECLAIM1 = ''",
                  "Update EMPLOYEE Set SPECIALTY = '207Q0000-X' Where EMPLOYEE = 'JRW'"},
                 {"The claims of provider JRW to payer MCR01: the billing provider's taxonomy code (SPECIALTY) "
                  "\"207Q0000-X\" is not 10 letters and digits. Correct it in the provider's record."},
                 {"*"}},
        // Codes typed in lower case are the same codes.
        EditCase{"LowerCaseTaxonomyIsUpperCased", "1001",
                 {"Update EMPLOYEE Set SPECIALTY = '207q00000x' Where EMPLOYEE = 'JRW'"}, {}, {},
                 "PRV*PE*PXC*207Q00000X"},
        EditCase{"LowerCaseSexIsUpperCased", "1008", {"Update CONTACT Set SEX = 'f' Where CODE = 'GUAR001'"}, {},
                 {"DMG"}, "DMG*D8*19800529*F"},
        EditCase{"LowerCaseInsuredTypeIsUpperCased", "1007",
                 {"Update BILLING Set INS1_GTYPE = 'p', INS1_GREL = 's' Where INVOICE = 1007"}, {}, {}},
        EditCase{"LowerCaseAccidentTypeIsUpperCased", "1014",
                 {"Update BILLING Set ACC_TYPE = 'a' Where INVOICE = 1014"}, {}, {}, "*Y*A*Y*Y**AA:::OR"},
        EditCase{"LowerCaseDrugUnitIsUpperCased", "1009",
                 {"Update \"BILLING DETAIL\" Set NDCTYPE = 'ml' Where INVOICE = 1009 and ITEM = 3"}, {}, {},
                 "CTP****1*ML"},
        EditCase{"LowerCaseEmergencyFlagIsUpperCased", "1015",
                 {"Update \"BILLING DETAIL\" Set EMG = 't' Where INVOICE = 1015 and ITEM = 1"}, {}, {}},
        EditCase{"AccidentStateOfTwoLettersThatIsNoState", "1014",
                 {"Update BILLING Set ACC_STATE = 'XX' Where INVOICE = 1014"},
                 {ClaimLine("1014", "ADAMSR0", "it is an auto accident claim, and its accident state (ACC_STATE) \"XX\" "
                                               "is not a US state or Canadian province code. Enter the state where the "
                                               "accident happened on the claim.")},
                 {"CLM"}},
        EditCase{"AccidentTypeThatIsNoCode", "1014", {"Update BILLING Set ACC_TYPE = 'x' Where INVOICE = 1014"},
                 {ClaimLine("1014", "ADAMSR0", "its accident type (ACC_TYPE) \"x\" is not A (auto), E (employment) "
                                               "or O (other). Correct the accident type on the claim.")},
                 {"CLM"}},
        EditCase{"AccidentDateWithoutAccidentType", "1014", {"Update BILLING Set ACC_TYPE = '' Where INVOICE = 1014"},
                 {ClaimLine("1014", "ADAMSR0", "it has an accident date (ACC_DATE) but no accident type (ACC_TYPE). "
                                               "Enter the accident type on the claim, or clear the accident date.")},
                 {"CLM"}},
        EditCase{"ModifierOfSeparatorsOnly", "1001", {Line1 + "MOD2 = '**'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's modifier (MOD2) \"**\" is not two letters or digits. Correct "
                                               "the modifier on the line.")},
                 {}, "", false},
        EditCase{"ProcedureCodeWithASeparator", "1001",
                 {"Update \"BILLING CODE\" Set CPT_CODE = '9921*3' Where CODE = (Select CODE From \"BILLING DETAIL\" "
                  "Where INVOICE = 1001 and ITEM = 1)"},
                 {ClaimLine("1001", "SMITHJ0", "line 1's procedure code (CPT_CODE) \"9921*3\" is not five letters and "
                                               "digits. Correct the code in the code table.")},
                 {"SV1"}, "", false},
        // Numbers beyond what their elements carry.
        EditCase{"UnitsThatRoundToZero", "1001", {Line1 + "UNITS = 0.0004" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1 has 0.0004 units, which is 0 at the three decimals a claim file "
                                               "carries. Enter the number of units on the line.")},
                 {"SV1"}},
        EditCase{"UnitsOfMoreThanFifteenDigits", "1001", {Line1 + "UNITS = 1234567890123456" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's units (UNITS) \"1.23456789012346e+15\" has more than 15 "
                                               "digits. Enter the number of units on the line.")},
                 {"SV1"}},
        EditCase{"AmountTooLargeForItsCents", "1001", {Line1 + "EXTENDED = 123456789012345.67" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's amount (EXTENDED) \"123456789012346.0\" is more than the "
                                               "9999999999999.99 a claim file carries to the cent. Correct the line in "
                                               "the claim's charges.")},
                 {"CLM", "SV1"}, "", false},
        EditCase{"DrugQuantityOfMoreThanFifteenDigits", "1009",
                 {"Update \"BILLING DETAIL\" Set NDCUnits = 1e20 Where INVOICE = 1009 and ITEM = 3"},
                 {ClaimLine("1009", "OKAFOC0", "line 3's drug quantity (NDCUnits) \"1.0e+20\" has more than 15 digits. "
                                               "Correct the drug quantity on the line.")},
                 {"CTP"}},
        EditCase{"NegativeDrugQuantity", "1009",
                 {"Update \"BILLING DETAIL\" Set NDCUnits = -2 Where INVOICE = 1009 and ITEM = 3"},
                 {ClaimLine("1009", "OKAFOC0", "line 3's drug quantity (NDCUnits) -2.0 is negative. Correct the drug "
                                               "quantity on the line.")},
                 {"*"}, "", false},
        // Other dates.
        EditCase{"ServiceDateWithAYearTypo", "1001", {Line1 + "\"DATE\" = '0024-01-05'" + OfLine1},
                 {ClaimLine("1001", "SMITHJ0", "line 1's date of service (DATE) \"0024-01-05\" is not a valid date. "
                                               "Correct the line in the claim's charges.")},
                 {"DTP"}},
        EditCase{"DisabilityEndingBeforeItStarts", "1013",
                 {"Update BILLING Set WORK1 = '2024-02-13', WORK2 = '2024-01-29' Where INVOICE = 1013"},
                 {ClaimLine("1013", "JENSEP0", "its disability dates run from 20240213 (WORK1) to 20240129 (WORK2), "
                                               "ending before they start. Correct the dates on the claim.")},
                 {"DTP"}},
        EditCase{"DischargeBeforeAdmission", "1012", {"Update BILLING Set HOSP2 = '2024-02-01' Where INVOICE = 1012"},
                 {ClaimLine("1012", "KOWALI0", "its discharge date (HOSP2) 20240201 lies before its admission date "
                                               "(HOSP1) 20240207. Correct the dates on the claim.")},
                 {"DTP"}},
        EditCase{"LastSeenDateInTheFuture", "1004", {"Update BILLING Set SYMPT_DATE = '2024-03-20' Where INVOICE = 1004"},
                 {ClaimLine("1004", "BROOKT0", "its date SYMPT_DATE 20240320 lies in the future. Correct it on the "
                                               "claim.")},
                 {"DTP"}},
        EditCase{"DateOfDeathOnTheThirtiethOfFebruary", "1012",
                 {"Update PATIENT Set DECEASED = '2024-02-30' Where CODE = 'KOWALI0'"},
                 {ClaimLine("1012", "KOWALI0", "the patient's date of death (DECEASED) \"2024-02-30\" is not a valid "
                                               "date. Correct it in the patient's record.")},
                 {"*"}, "", false},
        EditCase{"DateOfDeathInTheFuture", "1012", {"Update PATIENT Set DECEASED = '2024-06-30' Where CODE = 'KOWALI0'"},
                 {ClaimLine("1012", "KOWALI0", "the patient's date of death (DECEASED) 20240630 lies in the future. "
                                               "Correct it in the patient's record.")},
                 {"PAT"}},
        EditCase{"ServiceBeforeBirth", "1001", {"Update PATIENT Set BIRTHDATE = '2024-02-01' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "line 1's date of service 20240105 lies before the patient's birth date "
                                               "20240201. Correct the line in the claim's charges."),
                  ClaimLine("1001", "SMITHJ0", "line 2's date of service 20240105 lies before the patient's birth date "
                                               "20240201. Correct the line in the claim's charges."),
                  ClaimLine("1001", "SMITHJ0", "line 3's date of service 20240105 lies before the patient's birth date "
                                               "20240201. Correct the line in the claim's charges.")},
                 {"DMG"}},
        EditCase{"NoteOfSeparatorsOnlyGoesWithout", "1001",
                 {"Update BILLING Set LOCAL1 = '@ADD ~~~' Where INVOICE = 1001"}, {}, {}},
        EditCase{"ChiropracticFirstVisitInTheFuture", "1001",
                 {"Update PATIENT Set FIRST_DATE = '2024-05-01' Where CODE = 'SMITHJ0'"},
                 {ClaimLine("1001", "SMITHJ0", "the patient's first visit date (FIRST_DATE) 20240501 lies in the "
                                               "future. Correct it in the patient's record.")},
                 {"DTP"}, "", true, demo::PracticeKind::Chiropractic},
        EditCase{"ChiropracticConditionInLowerCase", "1001",
                 {"Update BILLING Set NATURE_CODE = 'a' Where INVOICE = 1001"}, {}, {}, "CR2********A", true,
                 demo::PracticeKind::Chiropractic},
        // Records a claim names that are not there.
        EditCase{"FacilityNotInTheContactList", "1012",
                 {"Update BILLING Set FACILITY = 'NOSUCH' Where INVOICE = 1012"},
                 {ClaimLine("1012", "KOWALI0", "its facility NOSUCH is not in the contact list. Add the facility or "
                                               "correct the claim's facility.")},
                 {"*"}, "", false},
        EditCase{"ReferringDoctorNotInTheContactList", "1002",
                 {"Update BILLING Set REF_CODE = 'NOSUCH' Where INVOICE = 1002"},
                 {ClaimLine("1002", "SMITHM0", "its referring doctor NOSUCH is not in the contact list. Add the "
                                               "referring doctor or correct the claim's referring doctor.")},
                 {"*"}, "", false},
        EditCase{"SupervisingProviderNotInTheProviderList", "1005",
                 {"Update EMPLOYEE Set SUPER_DR = 'GONE' Where EMPLOYEE = (Select EMPLOYEE From BILLING Where INVOICE "
                  "= 1005)"},
                 {ClaimLine("1005", "RAMIRS0", "its provider's supervising provider GONE (SUPER_DR) is not in the "
                                               "provider list. Add the supervising provider or correct SUPER_DR in the "
                                               "provider's record.")},
                 {"*"}, "", false},
        // Pending claims the selection cannot take.
        EditCase{"ProviderRecordMissing", "1001", {"Update BILLING Set EMPLOYEE = 'GONE' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "it is to be billed but cannot be sent: its provider GONE is not in "
                                               "the provider list. Add the provider or correct the claim's "
                                               "provider.")},
                 {"*"}, "", false},
        EditCase{"PatientRecordMissing", "1001", {"Update BILLING Set PATIENT = 'GONE0' Where INVOICE = 1001"},
                 {ClaimLine("1001", "GONE0", "it is to be billed but cannot be sent: its patient record is missing. "
                                             "Add the patient or correct the claim's patient.")},
                 {"*"}, "", false},
        EditCase{"PayerRecordMissing", "1001", {"Update BILLING Set INS1_CODE = 'GONE01' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "it is to be billed but cannot be sent: its payer GONE01 is not in "
                                               "the contact list. Add the payer or correct the claim's primary "
                                               "insurance.")},
                 {"*"}, "", false},
        EditCase{"StatusAnEmptyText", "1001", {"Update BILLING Set INS1_STAT = '' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "it is to be billed but cannot be sent: its primary insurance status "
                                               "is an empty text. Set the status to pending (P) in the claim's "
                                               "primary insurance.")},
                 {"*"}, "", false},
        // Who the patient is.
        EditCase{"SelfWithAnotherInsured", "1001",
                 {"Update BILLING Set INS1_GTYPE = 'P', INS1_GUAR = 'SMITHM0' Where INVOICE = 1001"},
                 {ClaimLine("1001", "SMITHJ0", "the relationship says the patient is the insured, but the insured "
                                               "named is another person. Correct the relationship or the insured in "
                                               "the claim's primary insurance.")},
                 {}, "", false},
        EditCase{"SelfAsItsOwnPatientRecord", "1001",
                 {"Update BILLING Set INS1_GTYPE = 'P', INS1_GUAR = 'SMITHJ0' Where INVOICE = 1001"}, {}, {}},
        EditCase{"InsuredIsThePatientButRelationshipSaysSpouse", "1007",
                 {"Update BILLING Set INS1_GTYPE = 'S' Where INVOICE = 1007"},
                 {ClaimLine("1007", "GARCIL0", "the insured is the patient, but the relationship to the insured says "
                                               "otherwise. Correct the relationship or the insured in the claim's "
                                               "primary insurance.")},
                 {"NM1", "N3", "N4", "DMG"}, "", false},
        EditCase{"UnknownRelationship", "1007", {"Update BILLING Set INS1_GREL = 'X' Where INVOICE = 1007"},
                 {ClaimLine("1007", "GARCIL0", "the relationship to the insured (INS1_GREL) \"X\" is no known code. "
                                               "Correct the relationship or the insured in the claim's primary "
                                               "insurance.")},
                 {"*"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(SubmitterLoginTest, AnEmptyLoginIsOneLineForTheWholeFile)
{
    BuildFixture f{demo::DemoOptions{}};
    f.settings.userId = "";
    const X12Segments segments = ParseX12(f.Build());
    EXPECT_EQ(f.Builder().mmo997,
              StringList{"The setting User ID is empty. Fill it in Setup."});
    // Medicare's sets name the submitter by the payer's own ID and keep it.
    for (const X12Segment &nm1 : SegmentsWithID(segments, "NM1"))
        if (Element(nm1, 1) == "41") {
            EXPECT_EQ(Element(nm1, 9).empty(), Element(nm1, 9) != "SUB7745") << Element(nm1, 9);
        }
}

// The lines of one claim: 50 are allowed, the 51st is an error line.
TEST(ServiceLineLimitTest, FiftyLinesGoAndTheFiftyFirstIsAnErrorLine)
{
    BuildFixture f{demo::DemoOptions{}};
    const std::string chargeable = "From \"BILLING DETAIL\" Where INVOICE = 1001 and CODE_TYPE = 'CH' and "
                                   "BILL_PAT = FALSE";
    const auto items = [&] {
        std::vector<int> found;
        for (const TRow &r : f.PracticeRows("Select ITEM " + chargeable))
            found.push_back(std::stoi(r.at("ITEM")));
        std::sort(found.begin(), found.end());
        return found;
    };
    const size_t own = items().size();
    ASSERT_GT(own, 0u);
    for (int copy = 1; items().size() < 51; ++copy)
        f.ExecPractice("Insert Into \"BILLING DETAIL\" (INVOICE, ITEM, CODE, CODE_TYPE, BILL_PAT, EMPLOYEE, \"DATE\", "
                       "UNITS, EXTENDED, MED_POS, DIAG) Select INVOICE, ITEM + " + std::to_string(copy * 100) +
                       ", CODE, CODE_TYPE, BILL_PAT, EMPLOYEE, \"DATE\", UNITS, EXTENDED, MED_POS, DIAG " +
                       chargeable + " and ITEM < 100");
    const std::vector<int> all = items();
    f.ExecPractice("Delete From \"BILLING DETAIL\" Where INVOICE = 1001 and ITEM > " + std::to_string(all[50]));
    ASSERT_EQ(items().size(), 51u);

    EXPECT_EQ(SegmentsWithID(ParseX12(f.Build({"", "", "", "1001", "1001"})), "LX").size(), 51u);
    EXPECT_EQ(f.Builder().mmo997,
              StringList{"Claim 1001 (patient SMITHJ0): it has 51 service lines, more than the 50 a claim may hold. "
                         "Split the claim into claims of at most 50 lines."});

    f.ExecPractice("Delete From \"BILLING DETAIL\" Where INVOICE = 1001 and ITEM = " + std::to_string(all[50]));
    f.NewBuilder();
    f.RecreateVerificationTable();
    const std::string text = f.Build({"", "", "", "1001", "1001"});
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    EXPECT_EQ(FileFaults(text), std::vector<std::string>{});
    EXPECT_EQ(SegmentsWithID(ParseX12(text), "LX").size(), 50u);
}

// A group with more claims than a set may hold continues in the next set.
TEST(ClaimsPerSetTest, AFullSetContinuesInTheNextSetOfTheGroup)
{
    BuildFixture f{demo::DemoOptions{}};
    const X12Segments whole = ParseX12(f.Build());
    f.NewBuilder().ClaimsPerSet = 2;
    f.RecreateVerificationTable();
    const std::string text = f.Build();
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    EXPECT_EQ(FileFaults(text), std::vector<std::string>{});
    const X12Segments split = ParseX12(text);
    // The same claims in the same order, at most two per set, each set with its own reference.
    const auto invoices = [](const X12Segments &segments) {
        std::vector<std::string> found;
        for (const X12Segment &clm : SegmentsWithID(segments, "CLM"))
            found.push_back(Element(clm, 1));
        return found;
    };
    EXPECT_EQ(invoices(split), invoices(whole));
    EXPECT_GT(SegmentsWithID(split, "ST").size(), SegmentsWithID(whole, "ST").size());
    int claimsInSet = 0;
    std::set<std::string> references;
    std::map<std::string, std::string> setOfClaim;
    std::string reference;
    for (const X12Segment &s : split) {
        if (s[0] == "ST")
            claimsInSet = 0;
        claimsInSet += s[0] == "CLM";
        EXPECT_LE(claimsInSet, 2);
        if (s[0] == "BHT") {
            reference = Element(s, 3);
            EXPECT_TRUE(references.insert(reference).second);
        }
        if (s[0] == "CLM")
            setOfClaim[Element(s, 1)] = reference;
    }
    // The verification rows, which the acknowledgments are matched on, name the set of their claim.
    for (const TRow &r : f.OwnRows("Select INVOICE, FILEID From \"KVVERIFY.NDT\""))
        EXPECT_EQ(r.at("FILEID"), setOfClaim.at(r.at("INVOICE"))) << r.at("INVOICE");
}

// Generated practices of ordinary data: every claim goes, and the file keeps
// every rule a front end checks.
class LargePracticeTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(LargePracticeTest, SoundDataIsNeverRefused)
{
    demo::DemoOptions options;
    options.largeClaims = 2000;
    options.seed = GetParam();
    BuildFixture f(options);
    const std::string text = f.Build();
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    EXPECT_EQ(FileFaults(text), std::vector<std::string>{});
    std::set<std::string> references;
    for (const X12Segment &bht : SegmentsWithID(segments, "BHT"))
        EXPECT_TRUE(references.insert(Element(bht, 3)).second) << Element(bht, 3);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LargePracticeTest, ::testing::Values(1u, 2u, 20240628u));

} // namespace
