#include "frmPellworthQryRules.h"

#include "ClaimEdits.h"

#include <gtest/gtest.h>

namespace {

struct ListCase {
    const char *list;
    char delimiter;
    const char *value;
    bool expected;
};

class ListEntryTest : public testing::TestWithParam<ListCase> {};

TEST_P(ListEntryTest, ComparesWholeEntries)
{
    const ListCase &c = GetParam();
    EXPECT_EQ(IsListEntry(c.list, c.delimiter, c.value), c.expected) << c.list << " / " << c.value;
}

INSTANTIATE_TEST_SUITE_P(Lists, ListEntryTest,
                         testing::Values(ListCase{"00520-00521-00835", '-', "00835", true},
                                         ListCase{"00520-00521-00835", '-', "00520", true},
                                         ListCase{"00520-00521-00835", '-', "0083", false},
                                         ListCase{"00520-00521-00835", '-', "0-00", false},
                                         ListCase{";86916;26374;", ';', "86916", true},
                                         ListCase{";86916;26374;", ';', "8691", false},
                                         ListCase{";86916;26374;", ';', "", false},
                                         ListCase{"86916;26374", ';', "26374", true},
                                         ListCase{"AV;ST;S2;NU", ';', "V;S", false}));

struct NumberCase {
    const char *text;
    bool ok;
    int32_t value;
};

class WholeNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumberTest, AcceptsOnlyWholeNumbers)
{
    const NumberCase &c = GetParam();
    int32_t value = -777;
    EXPECT_EQ(ParseWholeNumber(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
        EXPECT_EQ(value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, WholeNumberTest,
                         testing::Values(NumberCase{"1200", true, 1200}, NumberCase{" 1200 ", true, 1200},
                                         NumberCase{"-5", true, -5}, NumberCase{"2147483647", true, 2147483647},
                                         NumberCase{"2147483648", false, 0}, NumberCase{"1 or 1=1", false, 0},
                                         NumberCase{"12.5", false, 0}, NumberCase{"", false, 0},
                                         NumberCase{"  ", false, 0}, NumberCase{"-", false, 0},
                                         NumberCase{"1'", false, 0}, NumberCase{"0x10", false, 0}));

TEST(ProgramDigitTest, FirstOfAtLeastFiveDigits)
{
    EXPECT_EQ(ProgramDigit(40012), "4");
    EXPECT_EQ(ProgramDigit(51000), "5");
    EXPECT_EQ(ProgramDigit(4), "0");
    EXPECT_EQ(ProgramDigit(123456), "1");
    EXPECT_EQ(ProgramDigit(49999.6), "5");
}

TEST(PartyRulesTest, SubmitterIDByWholePayerEntry)
{
    EXPECT_EQ(SubmitterID("00835", "SUB835", "LOGIN"), "SUB835");
    EXPECT_EQ(SubmitterID("05130", "SUB5130", "LOGIN"), "SUB5130");
    EXPECT_EQ(SubmitterID("0083", "SUB", "LOGIN"), "LOGIN"); // only a piece of an entry
    EXPECT_EQ(SubmitterID("", "SUB", "LOGIN"), "LOGIN");
}

TEST(PartyRulesTest, BillingProviderForm)
{
    EXPECT_TRUE(IsPersonBillingProvider("", "123456789"));
    EXPECT_FALSE(IsPersonBillingProvider("", "1234567890"));
    EXPECT_FALSE(IsPersonBillingProvider("GRP1", "123456789"));
    EXPECT_TRUE(SendsPracticeTaxonomy("207Q00000X", ";86916;26374;", "86916"));
    EXPECT_FALSE(SendsPracticeTaxonomy("207Q00000X", ";86916;26374;", "8691"));
    EXPECT_FALSE(SendsPracticeTaxonomy("", ";86916;26374;", "86916"));
}

TEST(PartyRulesTest, FilingIndicatorAndRelation)
{
    const std::pair<const char *, const char *> filing[] = {{"0", "MB"}, {"1", "MC"}, {"2", "CH"}, {"3", "CH"},
                                                            {"7", "BL"}, {"4", "CI"}, {"", "CI"}, {"X", "CI"}};
    for (const auto &[type, code] : filing)
        EXPECT_EQ(FilingIndicator(type), code) << type;
    const std::pair<const char *, const char *> relation[] = {{"S", "01"}, {"P", "19"}, {"O", "G8"},
                                                              {"M", ""}, {"", ""}, {"s", ""}};
    for (const auto &[grel, code] : relation)
        EXPECT_EQ(GetRelation(grel), code) << grel;
}

struct CLMCase {
    const char *name;
    TCLMValues values;
    int32_t claimType;
    const char *segment;
};

TCLMValues Claim()
{
    TCLMValues v;
    v.Invoice = "1001";
    v.Total = 125;
    v.PlaceOfService = "11";
    v.SignatureOnFile = "Y";
    v.Assigned = v.BenefitsAssigned = v.ReleaseOnFile = true;
    return v;
}

template <class F>
TCLMValues ClaimWith(F change)
{
    TCLMValues v = Claim();
    change(v);
    return v;
}

class CLMTest : public testing::TestWithParam<CLMCase> {};

TEST_P(CLMTest, Segment)
{
    const CLMCase &c = GetParam();
    SegmentCount = 0;
    EXPECT_EQ(BuildCLMSegment(c.values, c.claimType).Segment, c.segment) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Claims, CLMTest,
    testing::Values(
        CLMCase{"plain", Claim(), 0, "CLM*1001*125***11:B:1*Y*A*Y*Y~"},
        CLMCase{"employment accident drops the state",
                ClaimWith([](TCLMValues &v) { v.AccidentType = "E", v.AccidentState = "NY"; }), 0,
                "CLM*1001*125***11:B:1*Y*A*Y*Y**EM~"},
        CLMCase{"auto accident keeps the state",
                ClaimWith([](TCLMValues &v) { v.AccidentType = "A", v.AccidentState = "NY"; }), 0,
                "CLM*1001*125***11:B:1*Y*A*Y*Y**AA:::NY~"},
        CLMCase{"unknown cause", ClaimWith([](TCLMValues &v) { v.AccidentType = "X", v.AccidentState = "NY"; }),
                0, "CLM*1001*125***11:B:1*Y*A*Y*Y~"},
        CLMCase{"no release written as I",
                ClaimWith([](TCLMValues &v) { v.ReleaseOnFile = v.Assigned = v.BenefitsAssigned = false; }), 0,
                "CLM*1001*125***11:B:1*Y*C*N*I~"},
        CLMCase{"cents", ClaimWith([](TCLMValues &v) { v.Total = 80.5; }), 0, "CLM*1001*80.5***11:B:1*Y*A*Y*Y~"},
        CLMCase{"institutional type of bill", ClaimWith([](TCLMValues &v) { v.UB04Type = "131"; }), 1,
                "CLM*1001*125***13:A:1**A*Y*Y~"},
        CLMCase{"institutional two characters", ClaimWith([](TCLMValues &v) { v.UB04Type = "21"; }), 1,
                "CLM*1001*125***21:A:1**A*Y*Y~"},
        CLMCase{"institutional short type", ClaimWith([](TCLMValues &v) { v.UB04Type = "2"; }), 1,
                "CLM*1001*125***11:A:1**A*Y*Y~"},
        CLMCase{"institutional without a row", Claim(), 1, "CLM*1001*125***11:A:1**A*Y*Y~"}));

TEST(CLMTest, VerificationValues)
{
    TCLMValues v = Claim();
    v.SignatureOnFile = "N";
    v.Assigned = false;
    v.ReleaseOnFile = false;
    const TCLMResult r = BuildCLMSegment(v, 0);
    EXPECT_EQ(r.ProvSOF, "N");
    EXPECT_EQ(r.ProvAA, "C");
    EXPECT_EQ(r.PatAB, "Y");
    EXPECT_EQ(r.PatRel, "I");
}

TEST(ClaimDatesTest, ConditionsOfTheTable)
{
    int always = 0;
    for (const TClaimDate &d : ClaimDates)
        always += d.Rule == TClaimDateRule::Always;
    EXPECT_EQ(always, 8);
    EXPECT_STREQ(ClaimDates.front().Qualifier, "454");
    EXPECT_STREQ(ClaimDates.back().Qualifier, "096");
    EXPECT_TRUE(ClaimDateApplies(TClaimDateRule::ChiropracticMedicare, true, "0", ""));
    EXPECT_FALSE(ClaimDateApplies(TClaimDateRule::ChiropracticMedicare, false, "0", ""));
    EXPECT_FALSE(ClaimDateApplies(TClaimDateRule::ChiropracticMedicare, true, "1", ""));
    EXPECT_TRUE(ClaimDateApplies(TClaimDateRule::Chiropractic, true, "5", ""));
    EXPECT_FALSE(ClaimDateApplies(TClaimDateRule::Chiropractic, false, "5", ""));
    EXPECT_TRUE(ClaimDateApplies(TClaimDateRule::MenstrualPeriod, false, "5", "P"));
    EXPECT_FALSE(ClaimDateApplies(TClaimDateRule::MenstrualPeriod, false, "5", "A"));
    EXPECT_TRUE(SendsCLIA(0, "1", "05D0000000"));
    EXPECT_FALSE(SendsCLIA(1, "1", "05D0000000"));
    EXPECT_FALSE(SendsCLIA(0, "7", "05D0000000"));
    EXPECT_FALSE(SendsCLIA(0, "0", ""));
}

struct DisabilityCase {
    const char *begin, *end;
    const char *segment; // empty: none
};

class DisabilityDateTest : public ::testing::TestWithParam<DisabilityCase> {};

TEST_P(DisabilityDateTest, OneSegmentForThePeriod)
{
    SegmentCount = 0;
    const auto dtp = DisabilityDate(GetParam().begin, GetParam().end);
    EXPECT_EQ(dtp ? SegDTP(dtp->Qualifier, dtp->From, dtp->To, dtp->Range) : std::string(), GetParam().segment);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisabilityDateTest,
                         ::testing::Values(DisabilityCase{"20240301", "20240315", "DTP*314*RD8*20240301-20240315~"},
                                           // The same day twice is still the period form.
                                           DisabilityCase{"20240301", "20240301", "DTP*314*RD8*20240301-20240301~"},
                                           DisabilityCase{"20240301", "", "DTP*360*D8*20240301~"},
                                           DisabilityCase{"", "20240315", "DTP*361*D8*20240315~"},
                                           DisabilityCase{"", "", ""}));

struct NoteCase {
    const char *local1;
    bool written;
    const char *reference;
    const char *text;
};

class ClaimNoteTest : public testing::TestWithParam<NoteCase> {};

TEST_P(ClaimNoteTest, ReadsTheNoteCode)
{
    const NoteCase &c = GetParam();
    std::string reference, text;
    ASSERT_EQ(ClaimNote(c.local1, reference, text), c.written) << c.local1;
    if (c.written) {
        EXPECT_EQ(reference, c.reference);
        EXPECT_EQ(text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, ClaimNoteTest,
                         testing::Values(NoteCase{"@CER Certified by Dr. Lee", true, "CER", "Certified by Dr. Lee"},
                                         NoteCase{"@TPO x", true, "TPO", "x"},
                                         NoteCase{"@XYZ not a note code", false, "", ""},
                                         NoteCase{"@ADD", false, "", ""}, NoteCase{"@ADD ", false, "", ""},
                                         NoteCase{"D @C piece of two codes", false, "", ""},
                                         NoteCase{"Plain remark", false, "", ""}, NoteCase{"", false, "", ""}));

TEST(DiagnosisTest, MissingCodeLeavesItsPositionAndReportsIt)
{
    TDiagnosisRow row;
    row.Diag = {"D1", "D2", "D3", "D4"};
    row.Code10 = {"A01.1", "B02", "", "D04"};
    row.Code9 = {"001.1", "002", "003", ""};
    SegmentCount = 0;
    EXPECT_EQ(SegHI(DiagnosisCodes(row, true)), "HI*ABK:A011*ABF:B02**ABF:D04~");
    EXPECT_EQ(DiagnosisErrors(row, true, "1001"),
              std::vector<std::string>{"Bill : 1001 has a diagnosis error at Diagnosis 3: the diagnosis \"D3\" in "
                                       "DIAG3 has no ICD-10 code. Enter its ICD-10 code in the diagnosis list or "
                                       "correct DIAG3 on the claim."});
    EXPECT_EQ(SegHI(DiagnosisCodes(row, false)), "HI*BK:0011*BF:002*BF:003~");
    EXPECT_EQ(DiagnosisErrors(row, false, "1001"),
              std::vector<std::string>{"Bill : 1001 has a diagnosis error at Diagnosis 4: the diagnosis \"D4\" in "
                                       "DIAG4 has no ICD-9 code. Enter its ICD-9 code in the diagnosis list or "
                                       "correct DIAG4 on the claim."});
}

TEST(DiagnosisTest, TwelfthPositionIsNumberedInDecimal)
{
    TDiagnosisRow row;
    row.Diag[11] = "D12";
    EXPECT_EQ(DiagnosisErrors(row, true, "7"),
              std::vector<std::string>{"Bill : 7 has a diagnosis error at Diagnosis 12: the diagnosis \"D12\" in "
                                       "DIAG12 has no ICD-10 code. Enter its ICD-10 code in the diagnosis list or "
                                       "correct DIAG12 on the claim."});
}

TEST(CustomDataTest, FindsFieldsByTheirDescription)
{
    const std::vector<TCustomFieldRow> rows = {
        {"EMPLOYEE", 3, "PHY_SIG_ON_FILE"}, {"EMPLOYEE", 4, "PHY_EPSDT"}, {"PATIENT", 5, "EPSDT_COND"},
        {"PATIENT", 1, "USE_AMBULANCE"},    {"PATIENT", 2, "WEIGHT"},    {"PATIENT", 6, "CONDITION"},
        {"PATIENT", 7, "CODE"},             {"PATIENT", 8, "DISTANCE"},  {"PATIENT", 9, "DISTANCE"},
        {"EMPLOYEE", 10, "WEIGHT"},         {"PATIENT", 25, "TRNSPRT_CODE"}, {"PATIENT", 0, "STRTCHR_PURPOSE_DESC"},
        {"EMPLOYEE", 11, "phy_epsdt"},
    };
    const TCustomColumnMap map = FindCustomData(rows, true);
    EXPECT_EQ(map.PhySigOnFileColumn(), "provCUSTOM3");
    EXPECT_EQ(map.PhyEpsdtColumn(), "provCUSTOM4");
    EXPECT_EQ(map.EpsdtCondColumn(), "CUSTOM5");
    EXPECT_EQ(map.AmbulanceColumn(afUseAmbulance), "patCUSTOM1");
    EXPECT_EQ(map.AmbulanceColumn(afWeight), "patCUSTOM2"); // the EMPLOYEE row does not count
    EXPECT_EQ(map.AmbulanceColumn(afDistance), "patCUSTOM9"); // the later row wins
    EXPECT_EQ(map.AmbulanceColumn(afConditionsApply), "patCUSTOM6"); // "CONDITION" starts CONDITIONS_APPLY
    EXPECT_EQ(map.AmbulanceColumn(afTransportCode), "");   // no CUSTOM25 column
    EXPECT_EQ(map.AmbulanceColumn(afStretcherPurpose), "");
    EXPECT_EQ(SignatureOnFileNote(map), "-");

    const std::vector<std::string> missing = MissingAmbulanceFields(map);
    EXPECT_EQ(missing.size(), 11u);
    EXPECT_EQ(missing.front(), "TRNSPRT_CODE");
}

struct PositionCase {
    const char *desc;
    TAmbulanceField field;
};

class AmbulanceFieldAtTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(AmbulanceFieldAtTest, TheNameThatStartsWhereTheDescriptionIsFound)
{
    EXPECT_EQ(AmbulanceFieldAt(GetParam().desc), GetParam().field) << GetParam().desc;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, AmbulanceFieldAtTest,
    ::testing::Values(PositionCase{"USE_AMBULANCE", afUseAmbulance}, PositionCase{"USE", afUseAmbulance},
                      PositionCase{"WEIGHT", afWeight}, PositionCase{"TRNSPRT_CODE", afTransportCode},
                      PositionCase{"TRNSPRT", afTransportCode}, PositionCase{"TRNSPRT_REASON", afTransportReason},
                      PositionCase{"DISTANCE", afDistance}, PositionCase{"RND_TRP_PURPOSE_DESC", afRoundTripPurpose},
                      PositionCase{"STRTCHR_PURPOSE_DESC", afStretcherPurpose},
                      PositionCase{"CONDITION", afConditionsApply}, PositionCase{"CONDITIONS_APPLY", afConditionsApply},
                      PositionCase{"CONDITION1", afCondition1}, PositionCase{"CONDITION5", afCondition5},
                      PositionCase{"ORIGIN_ADDRESS", afOriginAddress},
                      PositionCase{"DESTINATION_ADDRESS", afDestinationAddress},
                      // Found where no name starts, or not at all.
                      PositionCase{"CODE", AmbulanceFieldCount}, PositionCase{"AMBULANCE", AmbulanceFieldCount},
                      PositionCase{"_DESC", AmbulanceFieldCount}, PositionCase{"-", AmbulanceFieldCount},
                      PositionCase{"", AmbulanceFieldCount}, PositionCase{"weight", AmbulanceFieldCount},
                      PositionCase{"CONDITION6", AmbulanceFieldCount}));

TEST(CustomDataTest, AmbulanceNamesOnlyWithTheOption)
{
    const TCustomColumnMap map = FindCustomData({{"PATIENT", 1, "USE_AMBULANCE"}, {"PATIENT", 5, "EPSDT_COND"}},
                                                false);
    EXPECT_EQ(map.AmbulanceColumn(afUseAmbulance), "");
    EXPECT_EQ(map.EpsdtCondColumn(), "CUSTOM5");
    EXPECT_EQ(SignatureOnFileNote(map), "Provider Signature on File was defaulted \"Yes\"");
    EXPECT_EQ(MissingAmbulanceFields(map).size(), size_t(AmbulanceFieldCount));
}

std::array<std::string, 14> BlockValues()
{
    return {"180", "A0428", "A", "12", "ROUND TRIP", "STRETCHER", "Y", "01", "04", "", "", "", "PAT", "FAC"};
}

TEST(AmbulanceBlockTest, FifteenLinesEachEndedByLF)
{
    const std::string block = AmbulanceBlock(BlockValues());
    EXPECT_EQ(block, "AMBULANCE\n180\nA0428\nA\n12\nROUND TRIP\nSTRETCHER\nY\n01\n04\n\n\n\nPAT\nFAC\n");
    TAmbulanceLines lines;
    ASSERT_TRUE(ReadAmbulanceBlock(block, lines));
    EXPECT_EQ(lines[1], "180");
    EXPECT_EQ(lines[13], "PAT");
    EXPECT_EQ(lines[14], "FAC");
}

TEST(AmbulanceBlockTest, KeepsTheEarlierNoteAndReplacesAnEarlierBlock)
{
    const std::string block = AmbulanceBlock(BlockValues());
    const std::string once = AmbulanceNotes(block, "Call before pick-up.\nSecond line");
    EXPECT_EQ(once, block + "Call before pick-up.\nSecond line");

    auto values = BlockValues();
    values[0] = "175";
    const std::string newer = AmbulanceBlock(values);
    EXPECT_EQ(AmbulanceNotes(newer, once), newer + "Call before pick-up.\nSecond line");
    EXPECT_EQ(AmbulanceNotes(newer, block), newer);
    EXPECT_EQ(AmbulanceNotes(newer, ""), newer);
}

TEST(AmbulanceBlockTest, LineBreaksInsideValuesStayOnTheirLine)
{
    auto values = BlockValues();
    values[4] = "TO\nDIALYSIS";
    TAmbulanceLines lines;
    ASSERT_TRUE(ReadAmbulanceBlock(AmbulanceBlock(values), lines));
    EXPECT_EQ(lines[5], "TO DIALYSIS");
    EXPECT_EQ(lines[14], "FAC");
}

struct NotesCase {
    const char *name;
    std::string notes;
    bool isBlock;
};

class ReadBlockTest : public testing::TestWithParam<NotesCase> {};

TEST_P(ReadBlockTest, OnlyAWholeBlockCounts)
{
    TAmbulanceLines lines;
    EXPECT_EQ(ReadAmbulanceBlock(GetParam().notes, lines), GetParam().isBlock) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Notes, ReadBlockTest,
    testing::Values(NotesCase{"ordinary note", "Patient called.", false}, NotesCase{"empty", "", false},
                    NotesCase{"short block", "AMBULANCE\n180\nA0428\n", false},
                    NotesCase{"lower case", "ambulance\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\nPAT\nFAC\n", true},
                    NotesCase{"last line without LF", "AMBULANCE\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\nPAT\nFAC", true},
                    NotesCase{"CR LF", "AMBULANCE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\nPAT\r\nFAC\r\n",
                              true},
                    NotesCase{"first line with more", "AMBULANCE RUN\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n",
                              false}));

TEST(EpsdtTest, ReferralCRC)
{
    using Crc = std::array<std::string, 7>;
    EXPECT_EQ(EpsdtCRC(true, "Y", true, "S2"), (Crc{"ZZ", "Y", "S2"}));
    EXPECT_EQ(EpsdtCRC(true, "Y", true, "NU"), (Crc{"ZZ", "N", "NU"}));
    EXPECT_EQ(EpsdtCRC(true, "Y", false, ""), (Crc{"ZZ", "N", "NU"}));
    EXPECT_FALSE(EpsdtCRC(true, "Y", true, "XX"));
    EXPECT_FALSE(EpsdtCRC(true, "Y", true, ""));
    EXPECT_FALSE(EpsdtCRC(true, "Y", true, "V;S"));
    EXPECT_FALSE(EpsdtCRC(true, "N", true, "S2"));
    EXPECT_FALSE(EpsdtCRC(false, "Y", true, "S2"));
    SegmentCount = 0;
    EXPECT_EQ(SegCRC(*EpsdtCRC(true, "Y", true, "S2")), "CRC*ZZ*Y*S2~");
}

TEST(ServiceLineRulesTest, EmergencyAndDrug)
{
    EXPECT_EQ(EmergencyFlag("T"), "Y");
    EXPECT_EQ(EmergencyFlag("F"), "N");
    EXPECT_EQ(EmergencyFlag(""), "N");
    EXPECT_TRUE(WritesDrug("00002143380", 1, "UN"));
    EXPECT_FALSE(WritesDrug("00002143380", 0, "UN"));
    EXPECT_FALSE(WritesDrug("00002143380", 5, "ME"));
    EXPECT_FALSE(WritesDrug("", 5, "UN"));
    const std::pair<double, const char *> quantities[] = {{2, "2"}, {2.5, "2.5"}, {0.125, "0.125"},
                                                          {1e-7, "0.0000001"}, {1234567, "1234567"}};
    for (const auto &[units, text] : quantities)
        EXPECT_EQ(DrugQuantity(units), text);
}

} // namespace

// ---- claim edits ------------------------------------------------------------

namespace {

struct NpiCase {
    const char *npi;
    bool valid;
};

class NpiTest : public ::testing::TestWithParam<NpiCase> {};

TEST_P(NpiTest, TenDigitsWithTheLuhnCheckDigitOverThePrefix80840)
{
    EXPECT_EQ(IsValidNPI(GetParam().npi), GetParam().valid) << GetParam().npi;
}

INSTANTIATE_TEST_SUITE_P(Cases, NpiTest,
                         ::testing::Values(NpiCase{"1234567893", true}, NpiCase{"1234567890", false},
                                           NpiCase{"1245319599", true}, NpiCase{"1245319590", false},
                                           NpiCase{"123456789", false}, NpiCase{"12345678931", false},
                                           NpiCase{"123456789X", false}, NpiCase{"", false}));

TEST(AmountInCents, RoundsEachAmountOnceHalvesAwayFromZero)
{
    EXPECT_EQ(AmountInCents(10.005), 1001);
    EXPECT_EQ(AmountInCents(12.345), 1235);
    EXPECT_EQ(AmountInCents(10.0049), 1000);
    EXPECT_EQ(AmountInCents(-10.005), -1001);
    EXPECT_EQ(AmountInCents(0), 0);
    // The text the file writes for the same amount.
    EXPECT_EQ(FormatAmount(10.005, false), "10.01");
    // Amounts too large for four decimals in 64 bits keep their whole dollars, as their text does.
    EXPECT_EQ(AmountInCents(1234567890123456.0), 123456789012345600);
    EXPECT_EQ(FormatAmount(1234567890123456.0, false), "1234567890123456");
}

struct PointerCase {
    const char *pointers;
    const char *problem;
};

class PointerProblemTest : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerProblemTest, EveryPointerNamesACodedDiagnosis)
{
    // Diagnoses 1, 2 and 4 have codes; 3 is an empty HI position.
    const std::vector<bool> coded = {true, true, false, true, false, false,
                                     false, false, false, false, false, false};
    EXPECT_EQ(PointerProblem(GetParam().pointers, coded), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerProblemTest,
    ::testing::Values(PointerCase{"1", ""}, PointerCase{"124", ""}, PointerCase{"1:2:4", ""},
                      PointerCase{"", "has no diagnosis pointer"},
                      PointerCase{"3", "points at diagnosis 3, which the claim does not have"},
                      PointerCase{"1,13", "points at diagnosis 13, which the claim does not have"},
                      PointerCase{"A", "has the diagnosis pointer \"A\", which is not a number"}));

TEST(ClaimEditValues, CodesAndNumbers)
{
    EXPECT_TRUE(IsStateCode("OR"));
    EXPECT_FALSE(IsStateCode("ORE"));
    EXPECT_FALSE(IsStateCode("O1"));
    EXPECT_TRUE(IsTaxonomyCode("207Q00000X"));
    EXPECT_FALSE(IsTaxonomyCode("207Q"));
    EXPECT_TRUE(IsDecimalNumber("210.5"));
    EXPECT_FALSE(IsDecimalNumber("210.5 LBS"));
    EXPECT_FALSE(IsDecimalNumber("."));
    EXPECT_TRUE(IsAmbulanceCondition("04"));
    EXPECT_FALSE(IsAmbulanceCondition("9"));
    EXPECT_EQ(SegmentElement("CRC*07*Y*04*09~", 3), "04");
    EXPECT_EQ(SegmentElement("CR1*LB*210~", 2), "210");
    EXPECT_EQ(SegmentElement("CR1*LB*210~", 5), "");
}

// The code lists and identifier rules, each at its edges.
TEST(ClaimEditValues, CodeListsAndIdentifiers)
{
    for (const char *state : {"OR", "DC", "PR", "GU", "AE", "ON", "QC", "YT"})
        EXPECT_TRUE(IsStateCode(state)) << state;
    for (const char *state : {"XX", "or", "NA", "", "CAN", "MX"})
        EXPECT_FALSE(IsStateCode(state)) << state;

    EXPECT_EQ(ZipProblem("97355-1810", "OR"), "");
    EXPECT_EQ(ZipProblem("97355", "OR"), "");
    EXPECT_EQ(ZipProblem("9735", "OR"), "is not five digits or nine (ZIP+4)");
    EXPECT_EQ(ZipProblem("", "OR"), "is not five digits or nine (ZIP+4)");
    EXPECT_EQ(ZipProblem("97A55", "OR"), "is not a ZIP code of digits");
    EXPECT_EQ(ZipProblem("K1A 0B1", "ON"), "");
    EXPECT_EQ(ZipProblem("97355", "ON"), "is not a Canadian postal code (A9A 9A9)");

    for (const char *pos : {"01", "11", "27", "41", "66", "81", "99"})
        EXPECT_TRUE(IsPlaceOfService(pos)) << pos;
    for (const char *pos : {"1", " 1", "00", "30", "98", "OF", "111", ""})
        EXPECT_FALSE(IsPlaceOfService(pos)) << pos;
    EXPECT_TRUE(IsDrugUnit("ML"));
    EXPECT_FALSE(IsDrugUnit("ml"));
    EXPECT_FALSE(IsDrugUnit("X"));
    EXPECT_TRUE(IsTransportReason("E"));
    EXPECT_FALSE(IsTransportReason("F"));

    EXPECT_EQ(IdentifierProblem("1EG4TE5MK73", 2, 80), "");
    EXPECT_EQ(IdentifierProblem("AB*12~3", 2, 80), "holds the character \"*\", which a claim file cannot carry");
    EXPECT_EQ(IdentifierProblem("AB:1", 2, 80), "holds the character \":\", which a claim file cannot carry");
    EXPECT_EQ(IdentifierProblem("A\xC9", 2, 80), "holds the character \"\xC9\", which a claim file cannot carry");
    // A UTF-8 letter is quoted whole, so the error line stays readable text.
    EXPECT_EQ(IdentifierProblem("A\xC3\x89" "B", 2, 80), "holds the character \"\xC3\x89\", which a claim file cannot carry");
    EXPECT_EQ(IdentifierProblem("A", 2, 80), "is 1 character long; it must be 2 to 80 characters");
    EXPECT_EQ(IdentifierProblem("12345", 10, 10), "is 5 characters long; it must be 10 characters");
    EXPECT_EQ(TaxIDProblem("93-4417205"), "");
    EXPECT_EQ(TaxIDProblem("12-345"), "is not nine digits");
    EXPECT_EQ(TaxIDProblem("93-441720X"), "is not made of digits");
    EXPECT_EQ(NDC11("55150-0123-01"), "55150012301");
    EXPECT_EQ(NDC11("5515-0123-012"), "5515-0123-012");
    EXPECT_TRUE(IsNDC11("55150012301"));
    EXPECT_FALSE(IsNDC11("5515012301"));

    EXPECT_EQ(PhoneProblem("(541) 555-0142"), "");
    EXPECT_EQ(PhoneProblem("555-0142"), "is not ten digits (area code and number)");
    EXPECT_EQ(PhoneProblem("541 555 0142 x2"), "is not made of digits");
    EXPECT_TRUE(IsProcedureCode("99213"));
    EXPECT_TRUE(IsProcedureCode("J3420"));
    EXPECT_FALSE(IsProcedureCode("9921"));
    EXPECT_FALSE(IsProcedureCode("j3420"));
    for (const char *code : {"I10", "J45909", "S134XXA", "Z0000"})
        EXPECT_TRUE(IsDiagnosisCode(code, true)) << code;
    for (const char *code : {"12", "123", "IA0", "J459091X", "j069"})
        EXPECT_FALSE(IsDiagnosisCode(code, true)) << code;
    for (const char *code : {"401", "25000", "V7231", "E8889"})
        EXPECT_TRUE(IsDiagnosisCode(code, false)) << code;
    for (const char *code : {"40", "250001", "V7", "E88", "A01"})
        EXPECT_FALSE(IsDiagnosisCode(code, false)) << code;
    EXPECT_TRUE(IsPatientCondition("M"));
    EXPECT_FALSE(IsPatientCondition("B"));

    EXPECT_EQ(ValueProblem("the state", "XX", "is no state"), "the state \"XX\" is no state");
    EXPECT_EQ(ValueProblem("the state", " ", "is no state"), "the state is empty");
    EXPECT_EQ(ClaimErrorLine("1001", "", "it is wrong", "Mend it."), "Claim 1001: it is wrong. Mend it.");
}

} // namespace
