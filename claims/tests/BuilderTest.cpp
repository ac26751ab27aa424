// End to end: the demo practice, written through our engine, built into a
// claim file; the file is read back independently of the builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "BuildFixture.h"
#include "X12Check.h"

namespace {

bool Contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasSegment(const X12Segments &segments, const std::string &id, const std::string &first = "")
{
    for (const X12Segment &s : segments)
        if (s[0] == id && (first.empty() || Element(s, 1) == first))
            return true;
    return false;
}

// One transaction set as the file holds it.
struct FileSet {
    std::string bhtReference, payerID;
    std::vector<std::string> invoices;
};

std::vector<FileSet> Sets(const X12Segments &segments)
{
    std::vector<FileSet> sets;
    for (const X12Segment &s : segments) {
        if (s[0] == "BHT")
            sets.push_back({Element(s, 3), "", {}});
        else if (s[0] == "NM1" && Element(s, 1) == "40")
            sets.back().payerID = Element(s, 9);
        else if (s[0] == "CLM")
            sets.back().invoices.push_back(Element(s, 1));
    }
    return sets;
}

// The claims to bill worked out from the BILLING and CONTACT rows, apart
// from the builder's statements.
struct ExpectedClaim {
    std::string employee, payerCode, payerID, patient, type;
};

std::map<std::string, ExpectedClaim> ClaimsToBill(BuildFixture &f)
{
    std::map<std::string, std::string> payerIDs;
    for (const TRow &c : f.PracticeRows("Select CODE, EMC_ID1 From CONTACT"))
        payerIDs[c.at("CODE")] = c.at("EMC_ID1");
    std::map<std::string, ExpectedClaim> claims;
    for (const TRow &b : f.PracticeRows("Select * From BILLING")) {
        const std::string status = b.at("INS1_STAT");
        const std::string payerID = payerIDs[b.at("INS1_CODE")];
        if (b.at("INS1_BILL") == "True" && (status.empty() || status == "P") && b.at("INS1_PAID") == "False" &&
            std::stod(b.at("CHARGES")) > 0 && !payerID.empty())
            claims[b.at("INVOICE")] = {b.at("EMPLOYEE"), b.at("INS1_CODE"), payerID, b.at("PATIENT"), b.at("INS1_TYPE")};
    }
    return claims;
}

std::string PathForm(const std::string &file)
{
    return std::filesystem::path(file).lexically_normal().string();
}

class DemoBuildTest : public testing::Test {
protected:
    BuildFixture f{demo::DemoOptions{}};
};

TEST_F(DemoBuildTest, FileKeepsItsStructure)
{
    const std::string text = f.Build();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(PathForm(f.lastResult), PathForm(f.FileName()));
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(HierarchyFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(ClaimTotalFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(f.lastBHTRef, Sets(segments).back().bhtReference);
}

TEST_F(DemoBuildTest, AnEmptyInterchangeSenderIdIsADataErrorNamingTheSetting)
{
    f.settings.isa06.clear();
    f.Build();
    EXPECT_EQ(f.Builder().mmo997, StringList{"The setting Interchange Sender ID (ISA06) is empty. Fill it in Setup."});
}

TEST_F(DemoBuildTest, OneSetPerProviderAndPayerInProviderOrder)
{
    const X12Segments segments = ParseX12(f.Build());
    const std::map<std::string, ExpectedClaim> expected = ClaimsToBill(f);
    std::set<std::pair<std::string, std::string>> groups;
    std::string lastEmployee;
    std::set<std::string> bhtReferences;
    for (const FileSet &set : Sets(segments)) {
        ASSERT_FALSE(set.invoices.empty());
        const ExpectedClaim &first = expected.at(set.invoices.front());
        for (const std::string &invoice : set.invoices) {
            EXPECT_EQ(expected.at(invoice).employee, first.employee) << invoice;
            EXPECT_EQ(expected.at(invoice).payerCode, first.payerCode) << invoice;
        }
        EXPECT_EQ(set.payerID, first.payerID);
        EXPECT_TRUE(groups.insert({first.employee, first.payerCode}).second) << "group twice";
        EXPECT_LE(lastEmployee, first.employee);
        lastEmployee = first.employee;
        EXPECT_TRUE(bhtReferences.insert(set.bhtReference).second);
    }
    std::set<std::pair<std::string, std::string>> expectedGroups;
    for (const auto &[invoice, claim] : expected)
        expectedGroups.insert({claim.employee, claim.payerCode});
    EXPECT_EQ(groups, expectedGroups);
}

TEST_F(DemoBuildTest, EveryClaimToBillAndNoOther)
{
    const X12Segments segments = ParseX12(f.Build());
    std::set<std::string> written;
    for (const X12Segment &clm : SegmentsWithID(segments, "CLM"))
        EXPECT_TRUE(written.insert(Element(clm, 1)).second) << Element(clm, 1);
    std::set<std::string> expected;
    for (const auto &[invoice, claim] : ClaimsToBill(f))
        expected.insert(invoice);
    EXPECT_EQ(written, expected);
    // The demo's claims that must stay out: sent, paid, no charge, no payer ID, not billed.
    const std::vector<TRow> excluded = f.PracticeRows(
        "Select b.INVOICE From BILLING b, CONTACT c Where c.CODE = b.INS1_CODE and (b.INS1_STAT = 'S' or "
        "b.INS1_PAID = TRUE or b.CHARGES = 0 or c.EMC_ID1 is null or b.INS1_BILL = FALSE)");
    EXPECT_GE(excluded.size(), 5u);
    for (const TRow &r : excluded)
        EXPECT_EQ(written.count(r.at("INVOICE")), 0u) << r.at("INVOICE");
}

TEST_F(DemoBuildTest, OneVerificationRowPerClaim)
{
    const X12Segments segments = ParseX12(f.Build());
    const std::map<std::string, ExpectedClaim> expected = ClaimsToBill(f);
    std::map<std::string, TRow> rows;
    for (const TRow &r : f.OwnRows("Select * From \"KVVERIFY.NDT\""))
        EXPECT_TRUE(rows.emplace(r.at("INVOICE"), r).second) << "second row for " << r.at("INVOICE");
    const std::vector<X12Segment> clms = SegmentsWithID(segments, "CLM");
    ASSERT_EQ(rows.size(), clms.size());

    std::map<std::string, std::string> facilityTaxIDs;
    for (const TRow &r : f.PracticeRows("Select b.INVOICE, c.TAX_ID From BILLING b, CONTACT c Where c.CODE = b.FACILITY"))
        facilityTaxIDs[r.at("INVOICE")] = r.at("TAX_ID");
    std::string fileID;
    std::map<std::string, std::string> fileIDs;
    for (const X12Segment &s : segments) {
        if (s[0] == "BHT")
            fileID = Element(s, 3);
        if (s[0] == "CLM")
            fileIDs[Element(s, 1)] = fileID;
    }
    for (const std::vector<X12Segment> &claim : Claims(segments)) {
        const X12Segment &clm = claim.front();
        const std::string invoice = Element(clm, 1);
        const TRow &row = rows.at(invoice);
        EXPECT_EQ(row.at("FILEID"), fileIDs.at(invoice));
        EXPECT_EQ(row.at("PAYOR"), expected.at(invoice).payerID);
        EXPECT_EQ(row.at("TYPE"), expected.at(invoice).type);
        EXPECT_EQ(row.at("PATIENT"), expected.at(invoice).patient);
        EXPECT_EQ(row.at("POS"), Element(clm, 5).substr(0, Element(clm, 5).find(':')));
        EXPECT_EQ(row.at("ProvSOF"), Element(clm, 6));
        EXPECT_EQ(row.at("ProvAA"), Element(clm, 7));
        EXPECT_EQ(row.at("PatAB"), Element(clm, 8));
        EXPECT_EQ(row.at("PatRel"), Element(clm, 9));
        EXPECT_EQ(row.at("NonPI"), "");
        EXPECT_EQ(row.at("PROV_ID"), "");
        EXPECT_EQ(HasSegment(claim, "NM1", "DN"), !row.at("Ref_Phy").empty()) << invoice;
        // The facility's tax ID is shown on the report, though the file does not carry it.
        EXPECT_EQ(row.at("Fac_ID"), HasSegment(claim, "NM1", "77") ? facilityTaxIDs[invoice] : "") << invoice;
    }
}

TEST_F(DemoBuildTest, ClaimDetails)
{
    const X12Segments segments = ParseX12(f.Build());
    std::map<std::string, std::string> patients;
    for (const TRow &r : f.OwnRows("Select INVOICE, PATIENT From \"KVVERIFY.NDT\""))
        patients[r.at("INVOICE")] = r.at("PATIENT");
    bool sawNoRelease = false, sawDrug = false, sawRange = false, sawEmergency = false;
    for (const std::vector<X12Segment> &claim : Claims(segments)) {
        const std::string invoice = Element(claim.front(), 1);
        EXPECT_TRUE(HasSegment(claim, "REF", "D9")) << invoice;
        EXPECT_TRUE(HasSegment(claim, "REF", "EA")) << invoice;
        sawNoRelease |= patients[invoice] == "FOSTEB0" && Element(claim.front(), 9) == "I";
        int lx = 0;
        for (const X12Segment &s : claim) {
            if (s[0] == "LX") {
                EXPECT_EQ(Element(s, 1), std::to_string(++lx)) << invoice;
            }
            sawDrug |= s[0] == "LIN";
            sawRange |= s[0] == "DTP" && Element(s, 1) == "472" && Element(s, 2) == "RD8";
            sawEmergency |= s[0] == "SV1" && Element(s, 9) == "Y";
        }
    }
    EXPECT_TRUE(sawNoRelease);
    EXPECT_TRUE(sawDrug);
    EXPECT_TRUE(sawRange);
    EXPECT_TRUE(sawEmergency);
    // Drug quantities in milligrams are not sent.
    for (const X12Segment &ctp : SegmentsWithID(segments, "CTP"))
        EXPECT_NE(Element(ctp, 5), "ME");
}

TEST_F(DemoBuildTest, PayerIDRestrictsTheSetsAndChoosesTheSubmitter)
{
    const X12Segments segments = ParseX12(f.Build({"", "", "00835"}));
    ASSERT_FALSE(Sets(segments).empty());
    for (const FileSet &set : Sets(segments))
        EXPECT_EQ(set.payerID, "00835");
    // 00835 identifies the submitter by the payer's EMC_ID3.
    for (const X12Segment &nm1 : SegmentsWithID(segments, "NM1")) {
        if (Element(nm1, 1) == "41") {
            EXPECT_EQ(Element(nm1, 9), "SUB7745");
        }
    }
}

TEST_F(DemoBuildTest, DiagnosticModeNumbersTheSameBytes)
{
    const std::string normal = f.Build();
    f.NewBuilder(); // the clock starts again
    const std::string diagnostic = f.Build({}, true);
    EXPECT_NE(diagnostic, normal);
    EXPECT_NE(diagnostic.find("ST*837*0001*005010X222A1~1\r\nBHT*"), std::string::npos);
    EXPECT_EQ(StripDiagnosticLayout(diagnostic), normal);
    // Every segment of a set carries its running number; the SE's is SE01.
    const std::regex line("([^~]*)~([0-9]*)\r\n");
    int expected = 0;
    for (std::sregex_iterator it(diagnostic.begin(), diagnostic.end(), line), end; it != end; ++it) {
        const std::string segment = (*it)[1], number = (*it)[2];
        if (segment.rfind("ST*", 0) == 0)
            expected = 1;
        if (segment.rfind("ISA*", 0) == 0 || segment.rfind("GS*", 0) == 0 || segment.rfind("GE*", 0) == 0 ||
            segment.rfind("IEA*", 0) == 0) {
            EXPECT_EQ(number, "") << segment;
            continue;
        }
        EXPECT_EQ(number, std::to_string(expected++)) << segment;
        if (segment.rfind("SE*", 0) == 0) {
            EXPECT_EQ(segment.substr(3, segment.find('*', 3) - 3), number);
        }
    }
}

TEST_F(DemoBuildTest, InvoiceBoundsMustBeWholeNumbers)
{
    EXPECT_EQ(f.Build({"", "", "", "1 or 1=1"}), "");
    EXPECT_EQ(f.lastResult, "");
    EXPECT_FALSE(std::filesystem::exists(f.FileName()));
    ASSERT_EQ(f.prompter.shown.size(), 1u);
    EXPECT_NE(f.prompter.shown[0].text.find("whole numbers"), std::string::npos);

    const X12Segments segments = ParseX12(f.Build({"", "", "", "1003", " 1005 "}));
    for (const X12Segment &clm : SegmentsWithID(segments, "CLM")) {
        EXPECT_GE(std::stoi(Element(clm, 1)), 1003);
        EXPECT_LE(std::stoi(Element(clm, 1)), 1005);
    }
}

TEST_F(DemoBuildTest, AMissingVerificationTableBlocksTheSend)
{
    f.DropVerificationTable();
    const X12Segments segments = ParseX12(f.Build());
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    for (const X12Segment &clm : SegmentsWithID(segments, "CLM"))
        EXPECT_TRUE(Contains(f.Builder().mmo997,
                             "Error performing main update to verification file for invoice " + Element(clm, 1)))
            << Element(clm, 1);
    EXPECT_TRUE(Contains(f.prompter.texts(), "Error performing main update to verification file for invoice " +
                                                 Element(SegmentsWithID(segments, "CLM").front(), 1)));
}

TEST_F(DemoBuildTest, MissingRowsAreErrorLines)
{
    f.ExecPractice("Delete From PRACTICE");
    f.ExecPractice("Delete From EMPLOYEE Where EMPLOYEE = 'MTC'");
    const X12Segments segments = ParseX12(f.Build());
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    const StringList &errors = f.Builder().mmo997;
    EXPECT_TRUE(Contains(errors, "The practice record was not found in PRACTICE."));
    const std::regex lineProvider("Claim [0-9]+ has a service line of provider MTC, who was not found\\. Add the provider or "
                                   "correct the line's provider in the claim's charges\\.");
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [&](const std::string &e) { return std::regex_match(e, lineProvider); }));
}

TEST_F(DemoBuildTest, AnInterruptedBuildLeavesNoRows)
{
    int pumped = 0;
    f.processMessages = [&pumped] {
        if (++pumped == 40)
            throw std::runtime_error("operator closed the program");
    };
    EXPECT_THROW(f.Build(), std::runtime_error);
    EXPECT_EQ(f.OwnRows("Select * From \"KVVERIFY.NDT\"").size(), 0u);
    // Neither a half-written claim file nor its temporary file is left.
    for (const auto &entry : std::filesystem::directory_iterator(f.Folder()))
        EXPECT_EQ(entry.path().filename().string().find(".xmt"), std::string::npos) << entry.path();
    f.processMessages = nullptr;
    f.Build();
    EXPECT_GT(f.OwnRows("Select * From \"KVVERIFY.NDT\"").size(), 20u);
}

std::string InvoiceOf(BuildFixture &f, const std::string &where)
{
    const std::vector<TRow> rows = f.PracticeRows("Select INVOICE From BILLING b Where " + where);
    EXPECT_EQ(rows.size(), 1u) << where;
    return rows.empty() ? std::string() : rows[0].at("INVOICE");
}

TEST(DataErrorBuildTest, ErrorLinesAndAWholeFile)
{
    demo::DemoOptions options;
    options.dataErrors = true;
    BuildFixture f(options);
    const std::string text = f.Build();
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(HierarchyFaults(segments), std::vector<std::string>{});
    // The claim without its relationship is the one the file alone shows; its line stops the Send.
    EXPECT_EQ(Strict5010Faults(text), std::vector<std::string>{"patient level without relationship"});
    EXPECT_EQ(segments.back()[0], "IEA");
    const std::string blank = InvoiceOf(f, "INS1_GREL is null");
    const std::string unmapped = InvoiceOf(f, "DIAG3 = 'V65.40'");
    const std::string noCharges = InvoiceOf(
        f, "CHARGES > 0 and not exists (Select * From \"BILLING DETAIL\" d Where d.INVOICE = b.INVOICE and "
           "d.CODE_TYPE = 'CH' and d.BILL_PAT = FALSE)");
    const std::string noBirthDate = InvoiceOf(f, "PATIENT = 'QUINNR0'");
    StringList errors = f.Builder().mmo997;
    std::sort(errors.begin(), errors.end());
    StringList expected = {
        "Claim " + blank + " has a blank Relationship to Insured. Choose the relationship in the claim's primary "
                           "insurance.",
        "Bill : " + unmapped + " has a diagnosis error at Diagnosis 3: the diagnosis \"V65.40\" in DIAG3 has no ICD-10 "
                               "code. Enter its ICD-10 code in the diagnosis list or correct DIAG3 on the claim.",
        "Claim " + noCharges + " has no charges to bill. Enter its charges or take it out of billing.",
        "Claim " + noBirthDate + " has no birth date for the insured QUINN, ROBERT. Enter it in the insured's "
                                 "record.",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(errors, expected);
    // The claim without charges is not written at all, not even its subscriber.
    std::set<std::string> written;
    for (const X12Segment &clm : SegmentsWithID(segments, "CLM"))
        written.insert(Element(clm, 1));
    EXPECT_EQ(written.count(noCharges), 0u);
    EXPECT_EQ(f.OwnRows("Select * From \"KVVERIFY.NDT\" Where INVOICE = " + noCharges).size(), 0u);
    EXPECT_EQ(written.count(noBirthDate), 1u);
}

TEST(HostileBuildTest, SeparatorsInDataLeaveTheSyntaxIntact)
{
    demo::DemoOptions options;
    options.hostile = true;
    BuildFixture f(options);
    const std::string text = f.Build();
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(HierarchyFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(ClaimTotalFaults(segments), std::vector<std::string>{});
    const std::regex id("[A-Z][A-Z0-9]{1,2}");
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_TRUE(std::regex_match(segments[i][0], id)) << segments[i][0];
        for (size_t e = 1; e < segments[i].size(); ++e) {
            if (!(segments[i][0] == "ISA" && e == 11)) {
                EXPECT_EQ(segments[i][e].find('^'), std::string::npos) << segments[i][0] << e;
            }
        }
    }
    EXPECT_NE(text.find("NM1*PR*2*STARHEALTH PLAN INC"), std::string::npos);
    EXPECT_EQ(Strict5010Faults(text), std::vector<std::string>{});

    // A patient bound holding a quote is a value like any other.
    f.RecreateVerificationTable();
    const X12Segments obrien = ParseX12(f.Build({"O'BRIEN", "O'BRIEN"}));
    ASSERT_EQ(SegmentsWithID(obrien, "CLM").size(), 2u);
    for (const TRow &r : f.OwnRows("Select PATIENT From \"KVVERIFY.NDT\""))
        EXPECT_EQ(r.at("PATIENT"), "O'BRIEN");
}

class AmbulanceBuildTest : public testing::Test {
protected:
    AmbulanceBuildTest() { f.settings.ambulance = true; }

    std::string Notes(const std::string &invoice)
    {
        return f.PracticeRows("Select NOTES From BILLING Where INVOICE = " + invoice).at(0).at("NOTES");
    }
    std::string AmbulanceInvoice()
    {
        return f.PracticeRows("Select INVOICE From BILLING Where NOTES is not null and PATIENT = 'MILLEF0'")
            .at(0)
            .at("INVOICE");
    }
    std::string AmbulanceFlag()
    {
        return f.PracticeRows("Select CUSTOM2 From PATIENT Where CODE = 'MILLEF0'").at(0).at("CUSTOM2");
    }

    BuildFixture f{demo::DemoOptions{}};
};

TEST_F(AmbulanceBuildTest, TransportSegmentsAndTheEarlierNoteKept)
{
    const std::string invoice = AmbulanceInvoice();
    const std::string earlier = Notes(invoice);
    const std::string text = f.Build();
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(Strict5010Faults(text), std::vector<std::string>{});
    EXPECT_EQ(f.Builder().mmo997, StringList{});

    const std::string notes = Notes(invoice);
    EXPECT_EQ(notes.rfind("AMBULANCE\n210\nA\nA\n12.5\n", 0), 0u) << notes;
    EXPECT_EQ(notes.substr(notes.size() - earlier.size()), earlier);

    // Every selected claim carries the block; only the transport patient's has values.
    std::set<std::string> patientClaims;
    for (const TRow &r : f.PracticeRows("Select INVOICE From BILLING Where PATIENT = 'MILLEF0'"))
        patientClaims.insert(r.at("INVOICE"));
    int ambulanceClaims = 0;
    for (const std::vector<X12Segment> &claim : Claims(segments)) {
        const std::string claimInvoice = Element(claim.front(), 1);
        EXPECT_EQ(Notes(claimInvoice).rfind("AMBULANCE\n", 0), 0u) << claimInvoice;
        const bool isAmbulance = patientClaims.count(claimInvoice) > 0;
        ambulanceClaims += isAmbulance;
        EXPECT_EQ(HasSegment(claim, "CR1"), isAmbulance);
        EXPECT_EQ(HasSegment(claim, "CRC", "07"), isAmbulance);
        EXPECT_FALSE(HasSegment(claim, "CR2"));
        EXPECT_FALSE(HasSegment(claim, "NM1", "77"));
        // Picked up at home; dropped off at the claim's facility, when it has one.
        if (isAmbulance) {
            EXPECT_TRUE(HasSegment(claim, "NM1", "PW"));
            EXPECT_EQ(HasSegment(claim, "NM1", "45"), claimInvoice == invoice);
        }
    }
    EXPECT_EQ(ambulanceClaims, 2);
    for (const X12Segment &cr1 : SegmentsWithID(segments, "CR1"))
        EXPECT_EQ(Element(cr1, 6), "12.5");
    const TRow row = f.OwnRows("Select * From \"KVVERIFY.NDT\" Where INVOICE = " + invoice).at(0);
    EXPECT_EQ(row.at("WEIGHT"), "210");
    EXPECT_EQ(row.at("DISTANCE"), "12.5");
    EXPECT_EQ(row.at("CONDITION1"), "04");
    // In test mode the patient stays flagged for ambulance claims.
    EXPECT_EQ(AmbulanceFlag(), "Y");
}

struct AmbulanceValueCase {
    const char *name;
    const char *weight, *condition1;
    const char *fileWeight, *fileCondition; // CR102, CRC03: also what the verification row holds
    const char *error;                      // after "Claim <n> (patient MILLEF0): "
};

class AmbulanceValueTest : public AmbulanceBuildTest, public testing::WithParamInterface<AmbulanceValueCase> {};

TEST_P(AmbulanceValueTest, TheRowHoldsWhatTheFileSaysAndOnlyNumbersAndCodesGo)
{
    const AmbulanceValueCase &c = GetParam();
    // CUSTOM3 holds WEIGHT, CUSTOM10 CONDITION1.
    f.ExecPractice(std::string("Update PATIENT Set CUSTOM3 = '") + c.weight + "', CUSTOM10 = '" + c.condition1 +
                   "' Where CODE = 'MILLEF0'");
    const X12Segments segments = ParseX12(f.Build());
    StringList expected;
    for (const TRow &r : f.PracticeRows("Select INVOICE From BILLING Where PATIENT = 'MILLEF0' and "
                                        "(INS1_STAT is null or INS1_STAT = 'P') Order By INVOICE"))
        if (*c.error)
            expected.push_back("Claim " + r.at("INVOICE") + " (patient MILLEF0): " + c.error);
    EXPECT_EQ(f.Builder().mmo997, expected);
    const X12Segments cr1 = SegmentsWithID(segments, "CR1");
    X12Segments crc;
    for (const X12Segment &s : SegmentsWithID(segments, "CRC"))
        if (Element(s, 1) == "07")
            crc.push_back(s);
    ASSERT_FALSE(cr1.empty());
    ASSERT_FALSE(crc.empty());
    EXPECT_EQ(Element(cr1[0], 2), c.fileWeight);
    EXPECT_EQ(Element(crc[0], 3), c.fileCondition);
    const TRow row = f.OwnRows("Select * From \"KVVERIFY.NDT\" Where INVOICE = " + AmbulanceInvoice()).at(0);
    EXPECT_EQ(row.at("WEIGHT"), std::string(c.fileWeight).substr(0, 5));
    EXPECT_EQ(row.at("CONDITION1"), c.fileCondition);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AmbulanceValueTest,
    testing::Values(
        AmbulanceValueCase{"AsTyped", "210", "04", "210", "04", ""},
        AmbulanceValueCase{"BlanksAroundTheWeight", " 185.5 ", "09", "185.5", "09", ""},
        AmbulanceValueCase{"SeparatorInTheCondition", "210", "0~4", "210", "04", ""},
        AmbulanceValueCase{"WeightWithItsUnit", "210.5 LBS", "04", "210.5 LBS", "04",
                           "the patient's ambulance weight \"210.5 LBS\" is not a number of pounds. Enter the weight "
                           "as a number in the patient's WEIGHT custom field."},
        AmbulanceValueCase{"ConditionThatIsNoCode", "210", "~9", "210", "9",
                           "the patient's ambulance condition \"9\" is no condition code. Enter a condition code in "
                           "the patient's CONDITION1 custom field."}),
    [](const auto &info) { return std::string(info.param.name); });

// CR104 and CR106 are required on every ambulance claim: sent valid or refused.
struct AmbulanceRequiredCase {
    const char *name;
    const char *reason, *distance; // CUSTOM5, CUSTOM6
    StringList errors;             // after "Claim <n> (patient MILLEF0): "
    bool seenInFile = true;        // false where the writer's cleaning hides the fault
    const char *indicator = "Y";   // CUSTOM9, CONDITIONS_APPLY
};

class AmbulanceRequiredTest : public AmbulanceBuildTest,
                              public testing::WithParamInterface<AmbulanceRequiredCase> {};

TEST_P(AmbulanceRequiredTest, ReasonAndDistanceGoOrAreErrorLines)
{
    const AmbulanceRequiredCase &c = GetParam();
    f.ExecPractice(std::string("Update PATIENT Set CUSTOM5 = '") + c.reason + "', CUSTOM6 = '" + c.distance +
                   "', CUSTOM9 = '" + c.indicator + "' Where CODE = 'MILLEF0'");
    const std::string text = f.Build();
    StringList expected;
    for (const TRow &r : f.PracticeRows("Select INVOICE From BILLING Where PATIENT = 'MILLEF0' and "
                                        "(INS1_STAT is null or INS1_STAT = 'P') Order By INVOICE"))
        for (const std::string &error : c.errors)
            expected.push_back("Claim " + r.at("INVOICE") + " (patient MILLEF0): " + error);
    EXPECT_EQ(f.Builder().mmo997, expected);
    EXPECT_EQ(CodeListFaults(ParseX12(text)).empty(), c.errors.empty() || !c.seenInFile);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AmbulanceRequiredTest,
    testing::Values(
        AmbulanceRequiredCase{"LowerCaseReasonAndWholeMiles", "b", "12", {}},
        AmbulanceRequiredCase{"NoReason", "", "12.5",
                              {"the patient's ambulance transport reason (TRNSPRT_REASON) is empty. Enter the reason "
                               "code in the patient's TRNSPRT_REASON custom field."}},
        AmbulanceRequiredCase{"ReasonNotACode", "F", "12.5",
                              {"the patient's ambulance transport reason (TRNSPRT_REASON) \"F\" is not one of the codes "
                               "A to E. Enter the reason code in the patient's TRNSPRT_REASON custom field."}},
        AmbulanceRequiredCase{"NoDistance", "A", "",
                              {"the patient's ambulance distance (DISTANCE) is empty. Enter the miles as a number in "
                               "the patient's DISTANCE custom field."}},
        AmbulanceRequiredCase{"DistanceWithTwoPoints", "A", "12.5.3",
                              {"the patient's ambulance distance (DISTANCE) \"12.5.3\" is not a number of miles. Enter "
                               "the miles as a number in the patient's DISTANCE custom field."},
                              false},
        AmbulanceRequiredCase{"ConditionIndicatorNotYOrN", "A", "12.5",
                              {"the patient's ambulance condition indicator (CONDITIONS_APPLY) \"YES\" is not Y or N. "
                               "Enter Y or N in the patient's CONDITIONS_APPLY custom field."},
                              true, "YES"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AmbulanceBuildTest, TheNextTransportClaimAfterAProductionBuildKeepsItsTransportData)
{
    const std::string invoice = AmbulanceInvoice();
    f.Build({}, false, true);
    ASSERT_EQ(AmbulanceFlag(), "N");
    // The patient's next transport, entered after the production build.
    f.ExecPractice("Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, CHARGES, INS1_CODE, INS1_TYPE, INS1_ID, "
                   "INS1_GREL, INS1_GTYPE, INS1_BILL, INS1_PAID, INS1_ASSGN, INS1_ICD10, DIAG1, DIAG2, FACILITY) "
                   "Select 2001, PATIENT, EMPLOYEE, CHARGES, INS1_CODE, INS1_TYPE, INS1_ID, INS1_GREL, INS1_GTYPE, "
                   "INS1_BILL, INS1_PAID, INS1_ASSGN, INS1_ICD10, DIAG1, DIAG2, FACILITY From BILLING Where INVOICE = " +
                   invoice);
    f.ExecPractice("Insert Into \"BILLING DETAIL\" (INVOICE, ITEM, CODE, CODE_TYPE, BILL_PAT, EMPLOYEE, \"DATE\", "
                   "UNITS, EXTENDED, MOD1, MED_POS, DIAG) Select 2001, ITEM, CODE, CODE_TYPE, BILL_PAT, EMPLOYEE, "
                   "\"DATE\", UNITS, EXTENDED, MOD1, MED_POS, DIAG From \"BILLING DETAIL\" Where INVOICE = " +
                   invoice);
    f.RecreateVerificationTable();
    const X12Segments segments = ParseX12(f.Build({"", "", "", "2001", "2001"}));
    const std::vector<X12Segments> claims = Claims(segments);
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(Element(claims[0].front(), 1), "2001");
    EXPECT_TRUE(HasSegment(claims[0], "CR1"));
    EXPECT_TRUE(HasSegment(claims[0], "CRC", "07"));
    EXPECT_TRUE(HasSegment(claims[0], "NM1", "PW"));
    EXPECT_EQ(f.Builder().mmo997, StringList{});
}

TEST_F(AmbulanceBuildTest, ARepeatedBuildKeepsOneBlock)
{
    const std::string invoice = AmbulanceInvoice();
    f.Build();
    const std::string once = Notes(invoice);
    f.Build();
    EXPECT_EQ(Notes(invoice), once);
}

TEST_F(AmbulanceBuildTest, ProductionResetsThePatientsFlag)
{
    f.Build({}, false, true);
    EXPECT_EQ(AmbulanceFlag(), "N");
}

TEST_F(AmbulanceBuildTest, AnInterruptedBuildKeepsTheNotesAndFlags)
{
    const std::string invoice = AmbulanceInvoice();
    const std::string earlier = Notes(invoice);
    f.processMessages = [] { throw std::runtime_error("operator closed the program"); };
    EXPECT_THROW(f.Build({}, false, true), std::runtime_error);
    EXPECT_EQ(Notes(invoice), earlier);
    EXPECT_EQ(AmbulanceFlag(), "Y");
}

TEST_F(AmbulanceBuildTest, AMissingCustomFieldIsAnErrorLine)
{
    const std::string invoice = AmbulanceInvoice();
    const std::string earlier = Notes(invoice);
    f.ExecPractice("Delete From \"CUSTOM FIELD\" Where \"DESC\" = 'WEIGHT'");
    const X12Segments segments = ParseX12(f.Build());
    EXPECT_EQ(segments.back()[0], "IEA");
    EXPECT_EQ(f.Builder().mmo997, StringList{"The custom field WEIGHT is not defined for PATIENT in CUSTOM FIELD."});
    EXPECT_EQ(Notes(invoice), earlier);
    EXPECT_FALSE(HasSegment(segments, "CR1"));
}

TEST(ChiropracticBuildTest, OrganisationBillingProviderAndCR2)
{
    demo::DemoOptions options;
    options.kind = demo::PracticeKind::Chiropractic;
    BuildFixture f(options);
    const X12Segments segments = ParseX12(f.Build());
    EXPECT_EQ(f.Builder().ProgramDigit, "4");
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(ClaimTotalFaults(segments), std::vector<std::string>{});
    for (const X12Segment &nm1 : SegmentsWithID(segments, "NM1")) {
        if (Element(nm1, 1) == "85") {
            EXPECT_EQ(Element(nm1, 2), "2");
        }
    }
    int cr2 = 0;
    for (const std::vector<X12Segment> &claim : Claims(segments)) {
        EXPECT_TRUE(HasSegment(claim, "NM1", "82")) << Element(claim.front(), 1);
        EXPECT_TRUE(HasSegment(claim, "DTP", "454")) << Element(claim.front(), 1);
        cr2 += HasSegment(claim, "CR2");
    }
    EXPECT_GT(cr2, 0);
}

TEST(ChiropracticBuildTest, APatientConditionOutsideTheCodesIsAnErrorLine)
{
    demo::DemoOptions options;
    options.kind = demo::PracticeKind::Chiropractic;
    BuildFixture f(options);
    const TRow claim = f.PracticeRows("Select INVOICE, PATIENT From BILLING Where NATURE_CODE is not null and "
                                      "INS1_PAID = FALSE and (INS1_STAT is null or INS1_STAT = 'P')")
                           .at(0);
    f.ExecPractice("Update BILLING Set NATURE_CODE = 'X' Where INVOICE = " + claim.at("INVOICE"));
    const std::string text = f.Build();
    EXPECT_EQ(f.Builder().mmo997,
              StringList{"Claim " + claim.at("INVOICE") + " (patient " + claim.at("PATIENT") +
                         "): its patient condition (NATURE_CODE) \"X\" is not one of the codes A, C, D, E, F, G, M. "
                         "Correct the patient condition on the claim."});
    EXPECT_EQ(CodeListFaults(ParseX12(text)), std::vector<std::string>{"CR2 with the patient condition X"});
}

} // namespace
