// Whole builds of the demo practice for the forms a strict clearinghouse
// checks and the paths of the party and claim loops that only a build
// reaches: the institutional form, EPSDT, the supervising provider, a
// deceased insured, an insured contact, the billing provider's tax ID.
#include <gtest/gtest.h>

#include <algorithm>

#include "BuildFixture.h"
#include "X12Check.h"

namespace {

bool HasSegment(const X12Segments &segments, const std::string &id, const std::string &first = "")
{
    return std::any_of(segments.begin(), segments.end(), [&](const X12Segment &s) {
        return s[0] == id && (first.empty() || Element(s, 1) == first);
    });
}

const X12Segment *FindSegment(const X12Segments &segments, const std::string &id, const std::string &first)
{
    for (const X12Segment &s : segments)
        if (s[0] == id && Element(s, 1) == first)
            return &s;
    return nullptr;
}

// The segments from the subscriber HL of a claim to its last service line.
X12Segments ClaimWithLevels(const X12Segments &segments, const std::string &invoice)
{
    size_t subscriber = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i][0] == "HL" && Element(segments[i], 3) == "22")
            subscriber = i;
        if (segments[i][0] == "CLM" && Element(segments[i], 1) == invoice) {
            size_t end = i + 1;
            while (end < segments.size() && segments[end][0] != "HL" && segments[end][0] != "SE")
                ++end;
            return X12Segments(segments.begin() + long(subscriber), segments.begin() + long(end));
        }
    }
    return {};
}

std::vector<std::string> InvoicesOf(BuildFixture &f, const std::string &where)
{
    std::vector<std::string> invoices;
    for (const TRow &r : f.PracticeRows("Select INVOICE From BILLING Where " + where))
        invoices.push_back(r.at("INVOICE"));
    return invoices;
}

struct DemoBuildCase {
    const char *name;
    demo::PracticeKind kind;
    bool ambulance;
};

class StrictFormsTest : public ::testing::TestWithParam<DemoBuildCase> {};

TEST_P(StrictFormsTest, TheDemoBuildIsAFileAClearinghouseAccepts)
{
    demo::DemoOptions options;
    options.kind = GetParam().kind;
    BuildFixture f(options);
    f.settings.ambulance = GetParam().ambulance;
    const std::string text = f.Build();
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    EXPECT_EQ(FileFaults(text), std::vector<std::string>{});
    // The practice is the billing provider, with its group NPI and tax ID.
    for (const X12Segment &nm1 : SegmentsWithID(segments, "NM1"))
        if (Element(nm1, 1) == "85") {
            EXPECT_EQ(Element(nm1, 2), "2");
            EXPECT_EQ(Element(nm1, 8), "XX");
        }
    for (const X12Segment &ref : SegmentsWithID(segments, "REF"))
        if (Element(ref, 1) == "EI") {
            EXPECT_EQ(Element(ref, 2), options.kind == demo::PracticeKind::Medical ? "934417205" : "936120458");
        }
}

INSTANTIATE_TEST_SUITE_P(Demo, StrictFormsTest,
                         ::testing::Values(DemoBuildCase{"Medical", demo::PracticeKind::Medical, false},
                                           DemoBuildCase{"Chiropractic", demo::PracticeKind::Chiropractic, false},
                                           DemoBuildCase{"Ambulance", demo::PracticeKind::Medical, true}),
                         [](const auto &info) { return std::string(info.param.name); });

class DemoPracticeBuildTest : public ::testing::Test {
protected:
    BuildFixture f{demo::DemoOptions{}};
};

TEST_F(DemoPracticeBuildTest, DisabilityIsOnePeriod)
{
    const X12Segments segments = ParseX12(f.Build());
    const std::vector<std::string> work = InvoicesOf(f, "WORK1 is not null and WORK2 is not null");
    ASSERT_FALSE(work.empty());
    for (const std::string &invoice : work) {
        const X12Segments claim = ClaimWithLevels(segments, invoice);
        const X12Segment *dtp = FindSegment(claim, "DTP", "314");
        ASSERT_NE(dtp, nullptr) << invoice;
        EXPECT_EQ(Element(*dtp, 2), "RD8");
        EXPECT_EQ(Element(*dtp, 3).size(), 17u);
        EXPECT_FALSE(HasSegment(claim, "DTP", "360"));
        EXPECT_FALSE(HasSegment(claim, "DTP", "361"));
    }
    // Only the begin known: DTP*360 alone.
    f.ExecPractice("Update BILLING Set WORK2 = null Where INVOICE = " + work[0]);
    f.RecreateVerificationTable();
    const X12Segments claim = ClaimWithLevels(ParseX12(f.Build()), work[0]);
    EXPECT_TRUE(HasSegment(claim, "DTP", "360"));
    EXPECT_FALSE(HasSegment(claim, "DTP", "314"));
}

TEST_F(DemoPracticeBuildTest, EpsdtReferralOfTheFlaggedProvider)
{
    const X12Segments segments = ParseX12(f.Build());
    int referrals = 0;
    for (const X12Segments &claim : Claims(segments)) {
        const std::string invoice = Element(claim.front(), 1);
        const TRow row = f.PracticeRows("Select b.EMPLOYEE, p.CUSTOM1 From BILLING b, PATIENT p Where p.CODE = "
                                        "b.PATIENT and b.INVOICE = " + invoice).at(0);
        const X12Segment *crc = FindSegment(claim, "CRC", "ZZ");
        // ALP is the EPSDT provider; the patient's condition is custom field 1.
        if (row.at("EMPLOYEE") != "ALP" || (row.at("CUSTOM1") != "S2" && row.at("CUSTOM1") != "NU")) {
            EXPECT_EQ(crc, nullptr) << invoice;
            continue;
        }
        ASSERT_NE(crc, nullptr) << invoice;
        ++referrals;
        const X12Segment expected = row.at("CUSTOM1") == "S2" ? X12Segment{"CRC", "ZZ", "Y", "S2"}
                                                              : X12Segment{"CRC", "ZZ", "N", "NU"};
        EXPECT_EQ(*crc, expected) << invoice;
    }
    EXPECT_GE(referrals, 2);
}

TEST_F(DemoPracticeBuildTest, SupervisingProviderFromTheProviderOrFromTheReferringDoctor)
{
    const X12Segments byProvider = ParseX12(f.Build());
    for (const X12Segments &claim : Claims(byProvider)) {
        const std::string invoice = Element(claim.front(), 1);
        const std::string employee =
            f.PracticeRows("Select EMPLOYEE From BILLING Where INVOICE = " + invoice).at(0).at("EMPLOYEE");
        const X12Segment *dq = FindSegment(claim, "NM1", "DQ");
        // Only ALP has a supervising doctor: MTC.
        ASSERT_EQ(dq != nullptr, employee == "ALP") << invoice;
        if (dq) {
            EXPECT_EQ(Element(*dq, 3), "CHEN");
            EXPECT_EQ(Element(*dq, 4), "MICHAEL");
        }
    }

    f.settings.superProvider = true;
    f.RecreateVerificationTable();
    const X12Segments byReferring = ParseX12(f.Build());
    int supervised = 0;
    for (const X12Segments &claim : Claims(byReferring)) {
        const X12Segment *dn = FindSegment(claim, "NM1", "DN");
        const X12Segment *dq = FindSegment(claim, "NM1", "DQ");
        ASSERT_EQ(dq != nullptr, dn != nullptr) << Element(claim.front(), 1);
        if (dq) {
            ++supervised;
            EXPECT_EQ(X12Segment(dq->begin() + 2, dq->end()), X12Segment(dn->begin() + 2, dn->end()));
        }
    }
    EXPECT_GE(supervised, 3);
}

TEST_F(DemoPracticeBuildTest, ADeceasedInsuredHasPATBeforeTheSubscriberName)
{
    const X12Segments segments = ParseX12(f.Build());
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{}); // the PAT is counted in SE01
    for (const std::string &invoice : InvoicesOf(f, "PATIENT = 'KOWALI0'")) {
        const X12Segments claim = ClaimWithLevels(segments, invoice);
        ASSERT_GE(claim.size(), 4u) << invoice;
        EXPECT_EQ(claim[1][0], "SBR");
        EXPECT_EQ(claim[2], (X12Segment{"PAT", "", "", "", "", "D8", "20240220"}));
        EXPECT_EQ(Element(claim[3], 1), "IL");
        EXPECT_EQ(Element(claim[3], 3), "KOWALSKI");
    }
}

TEST_F(DemoPracticeBuildTest, AnInsuredContactIsTheSubscriber)
{
    const X12Segments segments = ParseX12(f.Build());
    const TRow insured = f.PracticeRows("Select c.LASTNAME, c.FIRSTNAME, c.BIRTHDATE, c.SEX From CONTACT c, BILLING b "
                                        "Where c.CODE = b.INS1_GUAR and b.PATIENT = 'HOLLOE0'").at(0);
    for (const std::string &invoice : InvoicesOf(f, "PATIENT = 'HOLLOE0'")) {
        const X12Segments claim = ClaimWithLevels(segments, invoice);
        const X12Segment *subscriber = FindSegment(claim, "NM1", "IL");
        ASSERT_NE(subscriber, nullptr);
        EXPECT_EQ(Element(*subscriber, 3), insured.at("LASTNAME"));
        EXPECT_EQ(Element(*subscriber, 4), insured.at("FIRSTNAME"));
        EXPECT_EQ(Element(*FindSegment(claim, "SBR", "P"), 2), ""); // not the insured herself
        // The insured's DMG first, then the child's own level.
        std::vector<std::string> order;
        for (const X12Segment &s : claim)
            if (s[0] == "DMG" || (s[0] == "HL" && Element(s, 3) == "23") || s[0] == "PAT")
                order.push_back(s[0] + (s[0] == "DMG" ? Element(s, 3) : ""));
        EXPECT_EQ(order, (std::vector<std::string>{"DMG" + insured.at("SEX"), "HL", "PAT", "DMGF"}));
        EXPECT_EQ(*FindSegment(claim, "PAT", "19"), (X12Segment{"PAT", "19"}));
        EXPECT_EQ(Element(*FindSegment(claim, "NM1", "QC"), 3), "HOLLOWAY");
    }
}

TEST_F(DemoPracticeBuildTest, PersonBillingProviderTaxIDAndItsFallbacks)
{
    // Without a group NPI and payer groups, each provider bills as a person.
    f.ExecPractice("Update PRACTICE Set USRECLAIM1 = null");
    f.ExecPractice("Update CONTACT Set GROUPID = null");
    f.ExecPractice("Update EMPLOYEE Set SS = null Where EMPLOYEE = 'MTC'");
    std::map<std::string, std::string> refs; // provider last name -> the REF after its NM1*85
    auto collect = [&refs](const X12Segments &segments) {
        refs.clear();
        std::string provider;
        for (const X12Segment &s : segments) {
            if (s[0] == "NM1" && Element(s, 1) == "85")
                provider = Element(s, 3);
            else if (s[0] == "HL")
                provider.clear();
            else if (s[0] == "REF" && !provider.empty())
                refs[provider] = Element(s, 1) + "*" + Element(s, 2);
        }
    };
    collect(ParseX12(f.Build()));
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    EXPECT_EQ(refs["WHITAKER"], "EI*934417205"); // the provider's own tax ID
    EXPECT_EQ(refs["PATEL"], "SY*532441987");     // no tax ID: the social security number
    EXPECT_EQ(refs["CHEN"], "EI*934417205");      // neither: the practice's EID

    f.ExecPractice("Update PRACTICE Set EID = null");
    f.RecreateVerificationTable();
    collect(ParseX12(f.Build()));
    EXPECT_EQ(refs.count("CHEN"), 0u);
    std::set<std::string> expected;
    for (const TRow &r : f.PracticeRows("Select Distinct INS1_CODE From BILLING b, CONTACT c Where c.CODE = "
                                        "b.INS1_CODE and b.EMPLOYEE = 'MTC' and b.INS1_BILL = TRUE and "
                                        "b.INS1_PAID = FALSE and (b.INS1_STAT is null or b.INS1_STAT = 'P') and "
                                        "b.CHARGES > 0 and c.EMC_ID1 is not null"))
        expected.insert("The billing provider of provider MTC with payer " + r.at("INS1_CODE") +
                        " has no tax ID (practice EID, provider TAX_ID or SS). Enter it in the practice or "
                        "provider record.");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(std::set<std::string>(f.Builder().mmo997.begin(), f.Builder().mmo997.end()), expected);
}

struct MissingBirthDateCase {
    const char *name;
    const char *update;  // clears one birth date
    const char *patient; // whose claims name the person
    const char *line;    // after "Claim n "
};

class MissingBirthDateTest : public ::testing::TestWithParam<MissingBirthDateCase> {};

TEST_P(MissingBirthDateTest, IsAnErrorLineNotABrokenDMG)
{
    BuildFixture f{demo::DemoOptions{}};
    f.ExecPractice(GetParam().update);
    const std::string text = f.Build();
    EXPECT_EQ(Strict5010Faults(text), std::vector<std::string>{});
    StringList expected;
    for (const std::string &invoice : InvoicesOf(f, std::string("PATIENT = '") + GetParam().patient +
                                                        "' and (INS1_STAT is null or INS1_STAT = 'P')"))
        expected.push_back("Claim " + invoice + " " + GetParam().line);
    ASSERT_FALSE(expected.empty());
    StringList errors = f.Builder().mmo997;
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, expected);
}

INSTANTIATE_TEST_SUITE_P(
    People, MissingBirthDateTest,
    ::testing::Values(
        MissingBirthDateCase{"InsuredPatient", "Update PATIENT Set BIRTHDATE = null Where CODE = 'WALKEG0'", "WALKEG0",
                             "has no birth date for the insured WALKER, GEORGE. Enter it in the insured's record."},
        MissingBirthDateCase{"Patient", "Update PATIENT Set BIRTHDATE = null Where CODE = 'GARCIL0'", "GARCIL0",
                             "has no birth date for the patient GARCIA, LUIS. Enter it in the patient's record."},
        MissingBirthDateCase{"InsuredContact", "Update CONTACT Set BIRTHDATE = null, FIRSTNAME = 'PAT' Where "
                                               "CODE = 'GUAR001'",
                             "HOLLOE0",
                             "has no birth date for the insured HOLLOWAY, PAT. Enter it in the insured's record."},
        // A person without a name: the line still reads as a sentence.
        MissingBirthDateCase{"InsuredContactWithoutFirstName", "Update CONTACT Set BIRTHDATE = null, FIRSTNAME = '' "
                                                               "Where CODE = 'GUAR001'",
                             "HOLLOE0",
                             "has no birth date for the insured HOLLOWAY. Enter it in the insured's record."},
        MissingBirthDateCase{"ThirtiethOfFebruary", "Update PATIENT Set BIRTHDATE = '1948-02-30' Where CODE = 'WALKEG0'",
                             "WALKEG0",
                             "has the birth date \"1948-02-30\" for the insured WALKER, GEORGE, which is not a valid "
                             "date. Correct it in the insured's record."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DemoPracticeBuildTest, AFailedFileIDUpdateIsReportedAndBlocksTheSend)
{
    // A verification table without FILEID: the row goes in, its file ID cannot.
    f.DropVerificationTable();
    f.ExecOwn("Create Table \"KVVERIFY.NDT\" (\"PAYOR\" Char(20), \"TYPE\" Char(2), \"INVOICE\" Integer, "
              "\"POS\" Char(3), \"ProvSOF\" Char(3), \"ProvAA\" Char(3), \"PatAB\" Char(3), \"PatRel\" Char(3), "
              "\"NonPI\" Char(3), \"PATIENT\" Char(10), \"Ref_Phy\" Char(10), \"Ref_Phy_ID\" Char(25), "
              "\"Fac_ID\" Char(25), \"PROV_ID\" Char(20), \"PROV_GRP\" Char(20))");
    const X12Segments segments = ParseX12(f.Build({"", "", "", "1001", "1001"}));
    ASSERT_EQ(SegmentsWithID(segments, "CLM").size(), 1u);
    const std::string expected = "Error updating file ID " + f.lastBHTRef + " for INVOICE 1001";
    EXPECT_EQ(f.Builder().mmo997, StringList{expected});
    EXPECT_EQ(f.prompter.texts(), StringList{expected});
}

TEST_F(DemoPracticeBuildTest, InstitutionalForm)
{
    const std::string first = InvoicesOf(f, "PATIENT = 'SMITHJ0' and INS1_STAT is null").at(0);
    f.ExecPractice("Insert Into UB04 (INVOICE, TYPE) Values (" + first + ", '131')");
    const std::string text = f.Build({}, false, false, 1);
    const X12Segments segments = ParseX12(text);
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(HierarchyFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(ClaimTotalFaults(segments), std::vector<std::string>{});
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    const std::vector<X12Segments> claims = Claims(segments);
    ASSERT_GT(claims.size(), 20u);
    for (const X12Segments &claim : claims) {
        const X12Segment &clm = claim.front();
        const std::string invoice = Element(clm, 1);
        EXPECT_EQ(Element(clm, 5), invoice == first ? "13:A:1" : Element(clm, 5).substr(0, 2) + ":A:1") << invoice;
        EXPECT_EQ(Element(clm, 6), "") << invoice;
        EXPECT_EQ(clm.size(), 10u) << invoice; // nothing after CLM09
        EXPECT_FALSE(HasSegment(claim, "NM1", "DQ")) << invoice;
        EXPECT_FALSE(HasSegment(claim, "REF", "X4")) << invoice;
    }
}

TEST_F(DemoPracticeBuildTest, TableTypeSwitchesOnlyThePracticeDataSets)
{
    TfrmPellworthQry &builder = f.Builder();
    builder.ChangeTableType(ttDbeCDX);
    for (const TDbeQuery *q : {&builder.qryPrac, &builder.qryRendProvs, &builder.qryInvoice, &builder.qryBillDetail,
                               &builder.qryAmbulanceClaims, &builder.updtAmbPatient, &builder.qryUB92})
        EXPECT_EQ(q->SourceTableType(), ttDbeCDX) << q->Name;
    for (const TDbeQuery *q : {&builder.updtKVVerify, &builder.updtKVVerifyFileID, &builder.updtKVVerifyAmb})
        EXPECT_EQ(q->SourceTableType(), ttDbeNDT) << q->Name;
    EXPECT_EQ(builder.tblKVVerifyBuild.TableType(), ttDbeNDT);

    // What start-up does: the practice tables are NDT tables.
    builder.ChangeTableType(ttDbeNDT);
    EXPECT_EQ(builder.qryInvoice.SourceTableType(), ttDbeNDT);
    const X12Segments segments = ParseX12(f.Build());
    EXPECT_EQ(EnvelopeFaults(segments), std::vector<std::string>{});
    EXPECT_GT(SegmentsWithID(segments, "CLM").size(), 20u);
}

TEST(PoisonedPracticeBuildTest, OnlyTheExtendedCharacterSetReachesTheFile)
{
    BuildFixture f{demo::DemoOptions{}};
    f.ExecPractice("Update PATIENT Set LASTNAME = 'M\xC3\x9CLLER', ADDRESS1 = '12 ELM ST\r\nAPT 4', "
                   "CITY = 'MONTR\xC3\x89" "AL\t' Where CODE = 'SMITHJ0'");
    f.ExecPractice("Update BILLING Set LOCAL1 = '@ADD CALL BACK\r\nASAP \xE2\x82\xAC' Where PATIENT = 'SMITHJ0'");
    // Older text holds Latin-1 bytes; a letter outside the Latin set leaves no gap.
    f.ExecPractice("Update PATIENT Set LASTNAME = 'M\xC9NDEZ' Where CODE = 'GARCIL0'");
    f.ExecPractice("Update CONTACT Set COMPANY = ' NORTHWIND \xCE\xA9  HEALTH  PLAN ' Where CODE = 'NWH01'");
    f.settings.isa08 = "RECEIV\xC3\x89R";
    f.settings.gs03 = "RECEIV\xC3\x89R";
    const std::string text = f.Build();
    EXPECT_EQ(Strict5010Faults(text), std::vector<std::string>{});
    EXPECT_EQ(EnvelopeFaults(ParseX12(text)), std::vector<std::string>{});
    EXPECT_EQ(f.Builder().mmo997, StringList{});
    for (const char *expected : {"*ZZ*RECEIVER       *", "GS*HC*V73920*RECEIVER*", "NM1*IL*1*MULLER*JOHN",
                                 "N3*12 ELM ST APT 4~", "N4*MONTREAL*", "NTE*ADD*CALL BACK ASAP~",
                                 "NM1*QC*1*MENDEZ*", "NM1*PR*2*NORTHWIND HEALTH PLAN*****PI*"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    for (const X12Segment &segment : ParseX12(text))
        for (size_t i = 1; i < segment.size() && segment[0] != "ISA"; ++i)
            EXPECT_TRUE(segment[i].find("  ") == std::string::npos && (segment[i].empty() || segment[i].back() != ' '))
                << segment[0] << i << " \"" << segment[i] << "\"";
}

} // namespace
