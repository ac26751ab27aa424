#include "SegmentTestSupport.h"
#include "SegmentWriters.h"

#include <functional>

namespace {

struct WriterCase {
    const char *name;
    std::function<std::string()> write;
    const char *expected;
};

void PrintTo(const WriterCase &c, std::ostream *os) { *os << c.name; }

class SegmentWriterTest : public SegmentTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(SegmentWriterTest, WritesTheSegment)
{
    const std::string expected = GetParam().expected;
    EXPECT_EQ(GetParam().write(), expected);
    EXPECT_EQ(SegmentCount, expected.empty() ? 0 : 1) << "a dropped segment must not be counted";
}

std::string Name(const ::testing::TestParamInfo<WriterCase> &info) { return info.param.name; }

std::string Clm(const std::string &frequency, const std::string &signature, const std::string &cause1,
                const std::string &cause2, const std::string &state, const std::string &program,
                const std::string &delay, const std::string &total = "125.5")
{
    return SegCLMProfessional("1001", total, "11", frequency, "Y", "A", "Y", "Y", signature, cause1, cause2, "", state,
                              program, delay);
}

std::string Sv1(const std::string &pointers, double charge = 50, double units = 1, const std::string &emergency = "N")
{
    return SegSV1("HC", "98941", "", "", "", "", "", charge, "UN", units, "11", "1", pointers, emergency);
}

const WriterCase BodySegments[] = {
    {"LX", [] { return SegLX(3); }, "LX*3~"},
    {"HL_top", [] { return SegHL(1, 0, "20", "1"); }, "HL*1**20*1~"},
    {"HL_child", [] { return SegHL(3, 2, "23", "0"); }, "HL*3*2*23*0~"},
    {"PRV_taxonomyWrittenThird", [] { return SegPRV("BI", "111N00000X", "PXC"); }, "PRV*BI*PXC*111N00000X~"},

    {"NM1_orgNameCutTo35",
     [] { return SegNM1("PR", "2", "abcdefghijklmnopqrstuvwxyz0123456789", "", "", "PI", "12345"); },
     "NM1*PR*2*ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678*****PI*12345~"},
    {"NM1_personWithoutIdHasNoQualifier", [] { return SegNM1("QC", "1", "Doe", "Jane", "Ann", "MI", ""); },
     "NM1*QC*1*DOE*JANE*Ann~"},
    {"NM1_typeFromFirstName", [] { return SegNM1("IL", "", "Doe", "Jane", "", "MI", "w12-3"); },
     "NM1*IL*1*DOE*JANE****MI*W12-3~"},
    {"NM1_typeOrganisationWithoutFirstName", [] { return SegNM1("PR", "X", "Acme", "", "", "PI", "1"); },
     "NM1*PR*2*ACME*****PI*1~"},
    {"NM1_middleKeepsLettersDigitsBlanks", [] { return SegNM1("85", "1", "Doe", "John", "q. r", "", ""); },
     "NM1*85*1*DOE*JOHN*q r~"},
    {"NM1_firstNameCutTo25", [] { return SegNM1("85", "1", "Doe", "abcdefghijklmnopqrstuvwxyz", "", "", ""); },
     "NM1*85*1*DOE*ABCDEFGHIJKLMNOPQRSTUVWXY~"},
    {"NM1_companyNameStandsInForAnUnnamedDoctor",
     [] { return SegNM1("DN", "1", "", "", "Q", "XX", "1234567893", "Acme Clinic"); },
     "NM1*DN*1*ACME CLINIC*****XX*1234567893~"},
    {"NM1_noNameAtAll", [] { return SegNM1("PW", "2", "", "", "", "", ""); }, "NM1*PW*2~"},

    {"N3_bothLines", [] { return SegN3("12 Elm St", "Apt 4"); }, "N3*12 ELM ST*APT 4~"},
    {"N3_secondLineOnlyGetsNA", [] { return SegN3("", "Suite 5"); }, "N3*NA*SUITE 5~"},
    {"N3_cutTo55", [] { return SegN3(std::string(60, 'a'), ""); }, "N3*AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA~"},
    {"N3_emptyIsDropped", [] { return SegN3("", ""); }, ""},

    {"N4_nineDigitZip", [] { return SegN4("Albuquerque", "NM", "87102-1234"); }, "N4*ALBUQUERQUE*NM*871021234~"},
    {"N4_sixDigitZipCutToFive", [] { return SegN4("Santa Fe", "NM", "875011"); }, "N4*SANTA FE*NM*87501~"},
    {"N4_stateUpperCased", [] { return SegN4("Taos", "n.m", "87571"); }, "N4*TAOS*NM*87571~"},
    {"N4_onlyZipGetsNA", [] { return SegN4("", "", "87501"); }, "N4*NA*NA*87501~"},
    {"N4_onlyCityGetsDefaults", [] { return SegN4("St. Louis", "", ""); }, "N4*ST LOUIS*NA*00000~"},
    {"N4_cityCutTo30", [] { return SegN4(std::string(31, 'c'), "NM", "87501"); },
     "N4*CCCCCCCCCCCCCCCCCCCCCCCCCCCCCC*NM*87501~"},
    {"N4_unknownCountryDropped", [] { return SegN4("Toronto", "ON", "12345", "CA"); }, "N4*TORONTO*ON*12345~"},
    {"N4_knownCountryKept", [] { return SegN4("Tijuana", "BC", "22000", "MX"); }, "N4*TIJUANA*BC*22000*MX~"},
    {"N4_onlyUnknownCountryIsDropped", [] { return SegN4("", "", "", "CA"); }, ""},
    {"N4_emptyIsDropped", [] { return SegN4("", "", "", ""); }, ""},
    {"N4_canadianPostalCodeKeepsItsLetters", [] { return SegN4("Ottawa", "on", "k1a 0b1"); }, "N4*OTTAWA*ON*K1A0B1~"},
    {"N4_mexicanStateKeepsDigits", [] { return SegN4("Tijuana", "BC", "22-000", "MX"); }, "N4*TIJUANA*BC*22000*MX~"},

    {"REF_taxIdKeepsHyphen", [] { return SegREF("EI", "85-1234567"); }, "REF*EI*85-1234567~"},
    {"REF_upperCased", [] { return SegREF("ea", "p100-1001"); }, "REF*EA*P100-1001~"},
    {"REF_withoutQualifierIsDropped", [] { return SegREF("", "X"); }, ""},
    {"REF_withoutValueIsWritten", [] { return SegREF("G1", ""); }, "REF*G1~"},

    {"PER_phoneLettersAndDigits", [] { return SegPER("Jane Doe", "TE", "(505) 555-1234"); },
     "PER*IC*JANE DOE*TE*5055551234~"},
    {"PER_otherNumberOnlyStripped", [] { return SegPER("x", "EM", "a*b@c.com", "TE", "5-5"); },
     "PER*IC*X*EM*ab@c.com*TE*5-5~"},

    {"SBR_groupNumberHidesGroupName", [] { return SegSBR("P", "18", "GRP-100", "Some Group", "", "CI"); },
     "SBR*P*18*GRP-100******CI~"},
    {"SBR_groupNameWithoutNumber", [] { return SegSBR("P", "", "", "Some Group", "", "MB"); },
     "SBR*P***SOME GROUP*****MB~"},

    {"DMG_male", [] { return SegDMG("19700101", "M"); }, "DMG*D8*19700101*M~"},
    {"DMG_lowerCaseSexUnknown", [] { return SegDMG("19700101", "m"); }, "DMG*D8*19700101*U~"},
    {"DMG_emptySexUnknown", [] { return SegDMG("19700101", ""); }, "DMG*D8*19700101*U~"},
    {"DMG_neighboursTakeFirstLetter", [] { return SegDMG("19700101", "FU"); }, "DMG*D8*19700101*F~"},
    {"DMG_otherSexUnknown", [] { return SegDMG("19700101", "X"); }, "DMG*D8*19700101*U~"},
    {"DMG_raceKept", [] { return SegDMG("19700101", "F", "3"); }, "DMG*D8*19700101*F**3~"},
    {"DMG_raceOutOfRange", [] { return SegDMG("19700101", "F", "6"); }, "DMG*D8*19700101*F~"},
    {"DMG_raceTwoDigits", [] { return SegDMG("19700101", "F", "12"); }, "DMG*D8*19700101*F~"},

    {"PAT_relationshipOnly", [] { return SegPAT("19", ""); }, "PAT*19~"},
    {"PAT_deathDate", [] { return SegPAT("", "20230105"); }, "PAT*****D8*20230105~"},
    {"PAT_weightWithoutDeath", [] { return SegPAT("01", "", "150", "Y"); }, "PAT*01******01*150*Y~"},
    {"PAT_weightZeroNotWritten", [] { return SegPAT("01", "20230105", "0", "Y"); }, "PAT*01****D8*20230105~"},

    {"CLM_plain", [] { return Clm("1", "C", "", "", "", "", ""); }, "CLM*1001*125.5***11:B:1*Y*A*Y*Y~"},
    {"CLM_totalTripleZero", [] { return Clm("1", "", "", "", "", "", "", "000"); }, "CLM*1001*0***11:B:1*Y*A*Y*Y~"},
    {"CLM_frequencyReplacementKept", [] { return Clm("7", "", "", "", "", "", ""); },
     "CLM*1001*125.5***11:B:7*Y*A*Y*Y~"},
    {"CLM_frequencyUnknownBecomes1", [] { return Clm("3", "", "", "", "", "", ""); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y~"},
    {"CLM_frequencyTwoCodesBecome1", [] { return Clm("67", "", "", "", "", "", ""); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y~"},
    {"CLM_frequencyEmptyBecomes1", [] { return Clm("", "", "", "", "", "", ""); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y~"},
    {"CLM_signatureSourceP", [] { return Clm("1", "P", "", "", "", "", ""); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y*P~"},
    {"CLM_delayReason1Kept", [] { return Clm("1", "", "", "", "", "", "1"); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y***********1~"},
    {"CLM_delayReason12Dropped", [] { return Clm("1", "", "", "", "", "", "12"); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y~"},
    {"CLM_employmentDropsState", [] { return Clm("1", "", "EM", "", "NM", "02", ""); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y**EM::::*02~"},
    {"CLM_autoAccidentKeepsState", [] { return Clm("1", "", "AA", "", "NM", "02", ""); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y**AA:::NM:*02~"},
    {"CLM_autoAccidentSecondCause", [] { return Clm("1", "", "EM", "AA", "NM", "", ""); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y**EM:AA::NM~"},
    {"CLM_unknownSpecialProgramDropped", [] { return Clm("1", "", "", "", "", "04", "15"); },
     "CLM*1001*125.5***11:B:1*Y*A*Y*Y***********15~"},

    {"CLMInstitutional_plain",
     [] { return SegCLMInstitutional("1001", "125.5", "13", "1", "Y", "A", "Y", "Y", "P", "AA", "", "", "NM", "02", ""); },
     "CLM*1001*125.5***13:A:1**A*Y*Y~"},
    {"CLMInstitutional_noFrequencyAndDelay",
     [] { return SegCLMInstitutional("1001", "000", "13", "", "", "A", "Y", "Y", "", "", "", "", "", "", "15"); },
     "CLM*1001*0***13:A**A*Y*Y***********15~"},

    {"DTP_single", [] { return SegDTP("472", "20240201", ""); }, "DTP*472*D8*20240201~"},
    {"DTP_equalEndIsSingle", [] { return SegDTP("472", "20240201", "20240201"); }, "DTP*472*D8*20240201~"},
    {"DTP_laterEndIsRange", [] { return SegDTP("472", "20240201", "20240203"); }, "DTP*472*RD8*20240201-20240203~"},
    {"DTP_forcedRange", [] { return SegDTP("472", "20240201", "20240201", true); }, "DTP*472*RD8*20240201-20240201~"},
    {"DTP_emptyDateKeepsFormat", [] { return SegDTP("472", "", ""); }, "DTP*472*D8~"},

    {"NTE_trimmedAfterCut", [] { return SegNTE("ADD", "  see the note  "); }, "NTE*ADD*SEE THE NOTE~"},
    {"NTE_cutTo80", [] { return SegNTE("CER", std::string(79, 'x') + "  yz"); },
     "NTE*CER*XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX~"},

    {"HI_gapLeavesEmptyElement", [] { return SegHI({{"ABK", "A01"}, {"ABF", ""}, {"ABF", "B02"}}); },
     "HI*ABK:A01**ABF:B02~"},
    {"HI_pointRemoved", [] { return SegHI({{"ABK", "M54.50"}, {"ABF", "M99.03"}}); }, "HI*ABK:M5450*ABF:M9903~"},
    {"HI_codeUpperCased", [] { return SegHI({{"ABK", "j06.9"}, {"ABF", "s13.4xxa"}}); }, "HI*ABK:J069*ABF:S134XXA~"},
    {"HI_twelfthCodeAfterGaps",
     [] {
         std::vector<HICode> codes(12, HICode{"ABF", ""});
         codes[0] = {"ABK", "A01"};
         codes[11].Code = "Z99";
         return SegHI(codes);
     },
     "HI*ABK:A01***********ABF:Z99~"},
    {"HI_twelveCodes",
     [] {
         std::vector<HICode> codes;
         for (int i = 1; i <= 12; ++i)
             codes.push_back({i == 1 ? "BK" : "BF", std::to_string(700 + i)});
         return SegHI(codes);
     },
     "HI*BK:701*BF:702*BF:703*BF:704*BF:705*BF:706*BF:707*BF:708*BF:709*BF:710*BF:711*BF:712~"},
    {"HI_emptyFirstCode", [] { return SegHI({{"ABK", ""}}); }, "HI*ABK~"},

    {"SV1_descriptionIsSeventhComponent",
     [] { return SegSV1("HC", "99213", "", "25", "", "", "Office visit", 50, "UN", 1, "11", "1", "1", "N"); },
     "SV1*HC:99213:25::::Office visit*50*UN*1*11**1~"},
    {"SV1_allModifiers",
     [] { return SegSV1("HC", "99213", "a", "b-1", "c", "d", "", 50, "UN", 1, "11", "1", "1", "N"); },
     "SV1*HC:99213:A:B1:C:D*50*UN*1*11**1~"},
    {"SV1_codeUpperCased", [] { return SegSV1("HC", "g0439", "gt", "", "", "", "", 50, "UN", 1, "11", "1", "1", "N"); },
     "SV1*HC:G0439:GT*50*UN*1*11**1~"},
    {"SV1_noQualifier", [] { return SegSV1("", "A0428", "", "", "", "", "", 50, "UN", 1, "41", "", "1", "N"); },
     "SV1*A0428*50*UN*1*41**1~"},
    {"SV1_twoDigitPointersSplit", [] { return Sv1("12"); }, "SV1*HC:98941*50*UN*1*11**1:2~"},
    {"SV1_pointersWithColonsKept", [] { return Sv1("1:2:3"); }, "SV1*HC:98941*50*UN*1*11**1:2:3~"},
    {"SV1_noPointersKeepComposite", [] { return Sv1("", 50, 1, "Y"); }, "SV1*HC:98941*50*UN*1*11**:::**Y~"},
    {"SV1_zeroChargeAndUnits", [] { return Sv1("1", 0, 0); }, "SV1*HC:98941*0*UN*0*11**1~"},
    {"SV1_creditKeepsSign", [] { return Sv1("1", -40, 1); }, "SV1*HC:98941*-40*UN*1*11**1~"},
    {"SV1_unitsThreeDecimals", [] { return Sv1("1", 12.346, 2.0005); }, "SV1*HC:98941*12.35*UN*2.001*11**1~"},
    {"SV1_unitsWithoutSign", [] { return Sv1("1", 10, -1.5); }, "SV1*HC:98941*10*UN*1.5*11**1~"},
    {"SV1_emergencyOnlyY", [] { return Sv1("1", 10, 1, "T"); }, "SV1*HC:98941*10*UN*1*11**1~"},
    {"SV1_trailingProgramValues",
     [] { return SegSV1("HC", "99213", "", "", "", "", "", 50, "UN", 1, "11", "", "1", "Y", "Y", "N", "0"); },
     "SV1*HC:99213*50*UN*1*11**1**Y**Y*N***0~"},

    {"LIN_ndc", [] { return SegLIN("12345-6789-01"); }, "LIN**N4*12345-6789-01~"},
    {"LIN_emptyIsDropped", [] { return SegLIN(""); }, ""},
    {"LIN_onlySeparatorsIsDropped", [] { return SegLIN("*:~^"); }, ""},
    {"CTP_quantityAndUnit", [] { return SegCTP("2.5", "ML"); }, "CTP****2.5*ML~"},
    {"CTP_unitOnly", [] { return SegCTP("", "UN"); }, "CTP*****UN~"},
    {"CTP_emptyIsDropped", [] { return SegCTP("", ""); }, ""},

    {"CR1_full", [] { return SegCR1("150", "x", "b", "12", "round trip", "stretcher", "x", "y"); },
     "CR1*LB*150**B*DH*12***ROUND TRIP*STRETCHER~"},
    {"CR1_reasonOutsideAToE", [] { return SegCR1("", "", "F", "", "", ""); }, ""},
    {"CR1_reasonFirstCharacterOnly", [] { return SegCR1("", "", "cx", "", "", "stretcher"); },
     "CR1****C******STRETCHER~"},
    {"CR1_weightCut10DistanceKeepsItsPoint", [] { return SegCR1("12345678901", "", "", "12.5 mi", "", ""); },
     "CR1*LB*1234567890***DH*12.5~"},
    {"CR1_distanceOnePointOnly", [] { return SegCR1("", "", "A", "1.2.5.", "", ""); }, "CR1****A*DH*1.25~"},
    {"CR1_distanceWithoutDigitsIsNone", [] { return SegCR1("", "", "A", ".", "", ""); }, "CR1****A~"},
    {"CR2_conditionAndXray",
     [] {
         std::array<std::string, 12> v{};
         v[7] = "A";
         v[11] = "Y";
         return SegCR2(v);
     },
     "CR2********A****Y~"},
    {"CRC_epsdt", [] { return SegCRC({"ZZ", "N", "NU"}); }, "CRC*ZZ*N*NU~"},
    {"CRC_ambulance", [] { return SegCRC({"07", "Y", "01", "04", "", "", "09"}); }, "CRC*07*Y*01*04***09~"},
    {"OI", [] { return SegOI("Y", "P", "Y"); }, "OI***Y*P**Y~"},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, SegmentWriterTest, ::testing::ValuesIn(BodySegments), Name);

struct PointerCase {
    const char *text;
    StringList expected;
};

class DiagnosisPointersTest : public ::testing::TestWithParam<PointerCase> {};

TEST_P(DiagnosisPointersTest, GivesOnePointerPerComponent)
{
    EXPECT_EQ(DiagnosisPointers(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagnosisPointersTest,
    ::testing::Values(PointerCase{"", {"", "", "", ""}}, PointerCase{"   ", {"", "", "", ""}},
                      PointerCase{",,", {"", "", "", ""}}, PointerCase{"1", {"1"}}, PointerCase{"12", {"1", "2"}},
                      PointerCase{"123456", {"1", "2", "3", "4"}}, PointerCase{"3 ", {"3"}},
                      PointerCase{"1:2:3", {"1", "2", "3"}},
                      // Pointers 10 to 12 stay whole.
                      PointerCase{"1:10:12", {"1", "10", "12"}}, PointerCase{"1,10,12", {"1", "10", "12"}},
                      PointerCase{"11 12", {"11", "12"}}, PointerCase{"10", {"10"}},
                      PointerCase{"1102", {"1", "10", "2"}}, PointerCase{"1:2:3:4:5", {"1", "2", "3", "4"}},
                      PointerCase{"1*2~", {"1", "2"}}));

// Every string argument of every writer holds the separators; the segment
// must come out exactly as for the same value without them.
struct PoisonCase {
    const char *name;
    std::function<std::string(const std::string &)> write;
};

void PrintTo(const PoisonCase &c, std::ostream *os) { *os << c.name; }

class SeparatorsInDataTest : public SegmentTest, public ::testing::WithParamInterface<PoisonCase> {};

TEST_P(SeparatorsInDataTest, CannotBreakTheSegment)
{
    const std::string poisoned = GetParam().write("A*B:C^D~E");
    SegmentCount = 0;
    const std::string clean = GetParam().write("ABCDE");
    EXPECT_EQ(poisoned, clean);
    ASSERT_FALSE(poisoned.empty());
    EXPECT_EQ(poisoned.find('~'), poisoned.size() - 1) << poisoned;
    EXPECT_EQ(poisoned.find('^'), std::string::npos) << poisoned;
}

std::string PoisonName(const ::testing::TestParamInfo<PoisonCase> &info) { return info.param.name; }

using S = const std::string &;
const PoisonCase PoisonedWriters[] = {
    {"HL", [](S v) { return SegHL(2, 1, v, v); }},
    {"PRV", [](S v) { return SegPRV(v, v, v); }},
    {"NM1", [](S v) { return SegNM1(v, v, v, v, v, v, v, v); }},
    {"NM1_alternate", [](S v) { return SegNM1(v, v, "", "", v, v, v, v); }},
    {"N3", [](S v) { return SegN3(v, v); }},
    {"N4", [](S v) { return SegN4(v, v, v, v); }},
    {"REF", [](S v) { return SegREF(v, v); }},
    {"PER", [](S v) { return SegPER(v, v, v, v, v, v, v); }},
    {"PER_TE", [](S v) { return SegPER(v, "TE", v, v, v, v, v); }},
    {"SBR", [](S v) { return SegSBR(v, v, v, v, v, v); }},
    {"SBR_name", [](S v) { return SegSBR(v, v, "", v, v, v); }},
    {"DMG", [](S v) { return SegDMG(v, v, v); }},
    {"PAT", [](S v) { return SegPAT(v, v, v, v); }},
    {"CLMProfessional", [](S v) { return SegCLMProfessional(v, v, v, v, v, v, v, v, v, v, v, v, v, v, v); }},
    {"CLMInstitutional", [](S v) { return SegCLMInstitutional(v, v, v, v, v, v, v, v, v, v, v, v, v, v, v); }},
    {"DTP", [](S v) { return SegDTP(v, v, v); }},
    {"DTP_range", [](S v) { return SegDTP(v, v, v + "1"); }},
    {"NTE", [](S v) { return SegNTE(v, v); }},
    {"HI", [](S v) { return SegHI({{v, v}, {v, ""}, {v, v}}); }},
    // The pointers are left out: their own separators are read as pointer boundaries.
    {"SV1", [](S v) { return SegSV1(v, v, v, v, v, v, v, 12.5, v, 2, v, v, "12", v, v, v, v); }},
    {"LIN", [](S v) { return SegLIN(v); }},
    {"CTP", [](S v) { return SegCTP(v, v); }},
    {"CR1", [](S v) { return SegCR1(v, v, v, v, v, v, v, v); }},
    {"CR2", [](S v) { return SegCR2({v, v, v, v, v, v, v, v, v, v, v, v}); }},
    {"CRC", [](S v) { return SegCRC({v, v, v, v, v, v, v}); }},
    {"OI", [](S v) { return SegOI(v, v, v); }},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, SeparatorsInDataTest, ::testing::ValuesIn(PoisonedWriters), PoisonName);

// The same writers given line breaks, a tab, a control character and UTF-8
// letters: the segment holds only printable ASCII, as if the value had been
// typed with blanks and plain letters.
class CharacterSetTest : public SegmentTest, public ::testing::WithParamInterface<PoisonCase> {};

TEST_P(CharacterSetTest, OnlyTheExtendedCharacterSetReachesTheFile)
{
    const std::string poisoned = GetParam().write("\xC3\x89" "b\r\nc\t\x01\xC5\xBE\xE2\x82\xAC\xFF" "1");
    SegmentCount = 0;
    // The lone byte 0xFF is older Latin-1 text: the letter y with diaeresis.
    const std::string plain = GetParam().write("Eb  c  z y1");
    EXPECT_EQ(poisoned, plain);
    for (char c : poisoned)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << GetParam().name << ": " << int(static_cast<unsigned char>(c));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CharacterSetTest, ::testing::ValuesIn(PoisonedWriters), PoisonName);

} // namespace
