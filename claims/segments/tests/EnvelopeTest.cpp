#include "Envelope.h"
#include "SegmentTestSupport.h"
#include "SegmentWriters.h"

namespace {

const TDateTime ValentinesMorning = EncodeDateTime(2024, 2, 14, 9, 5, 7, 42);

struct ControlCase {
    TDateTime time;
    int dayOfYear;
    int interchangeControl;
    const char *bhtReference;
};

class ControlNumberTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlNumberTest, ComeFromTheDayOfTheYearAndTheTimeOfDay)
{
    const ControlCase &c = GetParam();
    EXPECT_EQ(DayOfTheYear(c.time), c.dayOfYear);
    EXPECT_EQ(InterchangeControlNumberAt(c.time), c.interchangeControl);
    EXPECT_EQ(std::to_string(c.interchangeControl).size(), 9u);
    EXPECT_EQ(BHTReferenceAt(c.time), c.bhtReference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlNumberTest,
    ::testing::Values(ControlCase{ValentinesMorning, 45, 104532707, "45032707042"},
                      ControlCase{EncodeDateTime(2023, 2, 14, 1, 1, 1, 123), 45, 104503661, "45003661123"},
                      ControlCase{EncodeDateTime(2023, 1, 1, 0, 0, 0, 0), 1, 100100000, "1000000000"},
                      ControlCase{EncodeDateTime(2023, 3, 1, 12, 0, 0, 5), 60, 106043200, "60043200005"},
                      ControlCase{EncodeDateTime(2024, 3, 1, 12, 0, 0, 5), 61, 106143200, "61043200005"},
                      ControlCase{EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), 366, 136686399, "366086399999"}));

struct IsaCase {
    const char *authorization;
    const char *sender;
    const char *receiver;
    const char *repetition;
    const char *qualifier;
    // The fields as they must stand in ISA02, ISA06, ISA07, ISA08, ISA11.
    const char *isa01, *isa02, *isa06, *isa07, *isa08;
};

class SegISATest : public SegmentTest, public ::testing::WithParamInterface<IsaCase> {};

TEST_P(SegISATest, KeepsEveryFieldAtItsFixedWidth)
{
    const IsaCase &c = GetParam();
    const FixedClock clock(ValentinesMorning);
    const std::string isa = SegISA(c.authorization, "", c.sender, c.receiver, "1", "T", 104532707, c.repetition,
                                   c.qualifier, clock);
    ASSERT_EQ(isa.size(), 106u) << isa;
    StringList elements;
    SplitByChar(isa.substr(0, 105), '*', elements);
    ASSERT_EQ(elements.size(), 17u) << isa;
    EXPECT_EQ(elements[1], c.isa01);
    EXPECT_EQ(elements[2], c.isa02);
    EXPECT_EQ(elements[3], "00");
    EXPECT_EQ(elements[4], "          ");
    EXPECT_EQ(elements[5], "ZZ");
    EXPECT_EQ(elements[6], c.isa06);
    EXPECT_EQ(elements[7], c.isa07);
    EXPECT_EQ(elements[8], c.isa08);
    EXPECT_EQ(elements[9], "240214");
    EXPECT_EQ(elements[10], "0905");
    EXPECT_EQ(elements[11], "^");
    EXPECT_EQ(elements[12], "00501");
    EXPECT_EQ(elements[13], "104532707");
    EXPECT_EQ(elements[16], ":");
    EXPECT_EQ(isa.back(), '~');
    EXPECT_EQ(SegmentCount, 0); // envelope lines are not counted
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegISATest,
    ::testing::Values(
        IsaCase{"", "SUBMITTER01", "CLEARHOUSE", "^", "ZZ", "00", "          ", "SUBMITTER01    ", "ZZ",
                "CLEARHOUSE     "},
        // Cut to 15, not upper-cased.
        IsaCase{"", "sender-longer-than-15", "R", "^", "01", "00", "          ", "sender-longer-t", "01",
                "R              "},
        IsaCase{"", "", "", "^", "", "00", "          ", "               ", "ZZ", "               "},
        // An empty repetition separator also forces ZZ.
        IsaCase{"", "S", "R", "", "01", "00", "          ", "S              ", "ZZ", "R              "},
        // Separators in the settings are removed before the field is fitted.
        IsaCase{"AUTH*1", "AB*CD:EF~GH^IJ", "~~~~~~~~~~~~~~~~~~~~RCV", "^", "0*1", "03", "AUTH1     ",
                "ABCDEFGHIJ     ", "01", "RCV            "},
        IsaCase{"a-very-long-authorization", "S", "R", "^", "Z", "03", "a-very-lon", "S              ", "Z ",
                "R              "},
        // UTF-8 letters count as one character each; a tab is a blank.
        IsaCase{"", "S\xC3\x89NDER\t1", "RECEIV\xC3\x89R", "^", "ZZ", "00", "          ", "SENDER 1       ", "ZZ",
                "RECEIVER       "}));

TEST_F(SegmentTest, EnvelopeLinesAreWholeLinesFollowedByCrLfInDiagnosticMode)
{
    const FixedClock clock(ValentinesMorning);
    DiagnosticMode = true;
    EXPECT_EQ(SegGS("HC", "S*1", "R:2", "005010X222A1", 1, clock), "GS*HC*S1*R2*20240214*0905*1*X*005010X222A1~\r\n");
    EXPECT_EQ(SegGE(3, 1), "GE*3*1~\r\n");
    EXPECT_EQ(SegIEA(1, 104532707), "IEA*1*104532707~\r\n");
    const std::string isa = SegISA("", "", "S", "R", "1", "P", 104532707, "^", "ZZ", clock);
    EXPECT_EQ(isa.substr(isa.size() - 3), "~\r\n");
    EXPECT_EQ(SegmentCount, 0);
    DiagnosticMode = false;
    EXPECT_EQ(SegIEA(1, 42), "IEA*1*000000042~");
}

TEST_F(SegmentTest, SetNumbersHaveAtLeastFourDigits)
{
    EXPECT_EQ(SegST(12345, "837", "005010X222A1"), "ST*837*12345*005010X222A1~");
    SegmentCount = 0;
    EXPECT_EQ(SegST(1, "837", "005010X222A1"), "ST*837*0001*005010X222A1~");
    const FixedClock clock(ValentinesMorning);
    EXPECT_EQ(SegBHT("00", "45032707042", "CH", "0019", clock), "BHT*0019*00*45032707042*20240214*0905*CH~");
    EXPECT_EQ(SegSE(3), "SE*3*0003~"); // ST and BHT counted, SE is the third
}

class EnvelopeTest : public SegmentTest {
protected:
    std::string Build(int sets)
    {
        TClaimFile file;
        file.Create(fileName);
        TAnsiEnvelope envelope(file, settings, clock);
        envelope.Open();
        for (int i = 0; i < sets; ++i) {
            references.push_back(envelope.BeginTransactionSet());
            file.Write(SegLX(1));
            envelope.EndTransactionSet();
        }
        envelope.Close();
        lastReference = envelope.LastBHTReference();
        file.Close();
        return ReadBytes(fileName);
    }

    PlainSetupSettings settings;
    FixedClock clock{ValentinesMorning};
    ScratchFolder folder;
    std::filesystem::path fileName = folder / "240214090507p.xmt";
    StringList references;
    std::string lastReference;
};

TEST_F(EnvelopeTest, WithoutClaimGroupsTheFileHoldsOnlyTheOuterEnvelope)
{
    settings.isa06 = "SUB";
    settings.isa08 = "RCV";
    settings.gs02 = "SUB";
    settings.gs03 = "RCV";
    EXPECT_EQ(Build(0), "ISA*00*          *00*          *ZZ*SUB            *ZZ*RCV            *240214*0905*^*00501*"
                        "104532707*1*T*:~GS*HC*SUB*RCV*20240214*0905*1*X*005010X222A1~GE*0*1~IEA*1*104532707~");
    EXPECT_EQ(lastReference, "");
}

TEST_F(EnvelopeTest, EachSetIsNumberedAndCountedOnItsOwn)
{
    const std::string text = Build(3);
    EXPECT_NE(text.find("ST*837*0003*005010X222A1~BHT*0019*00*45032707044*20240214*0905*CH~LX*1~SE*4*0003~"),
              std::string::npos);
    EXPECT_NE(text.find("~SE*4*0001~ST*837*0002*"), std::string::npos);
    EXPECT_NE(text.find("~GE*3*1~IEA*1*104532707~"), std::string::npos);
    EXPECT_EQ(lastReference, "45032707044");
}

TEST_F(EnvelopeTest, SetsWrittenWithinOneMillisecondStillHaveTheirOwnBHTReference)
{
    // The 277CA reports find a claim's set by this reference.
    Build(3);
    EXPECT_EQ(references, (StringList{"45032707042", "45032707043", "45032707044"}));
    references.clear();
    Build(1);
    EXPECT_EQ(references, StringList{"45032707042"}); // a new file starts afresh
}

TEST_F(EnvelopeTest, BHTReferenceIsTakenAfreshForEverySet)
{
    TClaimFile file;
    file.Create(fileName);
    TAnsiEnvelope envelope(file, settings, clock);
    envelope.Open();
    EXPECT_EQ(envelope.BeginTransactionSet(), "45032707042");
    envelope.EndTransactionSet();
    clock.SetNow(EncodeDateTime(2024, 2, 14, 9, 5, 8, 7));
    EXPECT_EQ(envelope.BeginTransactionSet(), "45032708007");
    envelope.EndTransactionSet();
    envelope.Close();
    EXPECT_EQ(envelope.LastBHTReference(), "45032708007");
    EXPECT_EQ(envelope.InterchangeControlNumber(), 104532707); // fixed at Open
    EXPECT_EQ(envelope.TransactionSetNumber(), 2);
    file.Close();
    EXPECT_NE(ReadBytes(fileName).find("~IEA*1*104532707~"), std::string::npos);
}

struct EmptyIdCase {
    const char *clearinghouse;
    const char *isa06, *isa08, *gs02, *gs03;
    std::vector<std::string> settingsNamed;
};

class EmptyEnvelopeIdTest : public ::testing::TestWithParam<EmptyIdCase> {};

TEST_P(EmptyEnvelopeIdTest, EachBlankSenderOrReceiverIdIsAnErrorNamingItsSetting)
{
    const EmptyIdCase &c = GetParam();
    PlainSetupSettings settings;
    settings.chReceiver = c.clearinghouse;
    settings.isa06 = c.isa06;
    settings.isa08 = c.isa08;
    settings.gs02 = c.gs02;
    settings.gs03 = c.gs03;
    std::vector<std::string> expected;
    for (const std::string &setting : c.settingsNamed)
        expected.push_back("The setting " + setting + " is empty. Fill it in Setup.");
    EXPECT_EQ(EmptyEnvelopeIdErrors(settings), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyEnvelopeIdTest,
    ::testing::Values(EmptyIdCase{"CAREVU", "ACME01", "CAREVU", "ACME01", "CAREVU", {}},
                      EmptyIdCase{"CAREVU", "", "CAREVU", "", "CAREVU",
                                  {"Interchange Sender ID (ISA06)", "Application Sender Code (GS02)"}},
                      // Blanks are written as blanks: still no sender.
                      EmptyIdCase{"GENERIC", "   ", "", "X", " ",
                                  {"Interchange Sender ID (ISA06)", "Interchange Receiver ID (ISA08)",
                                   "Application Receiver ID (GS03)"}},
                      // AVAILITY's group sender is fixed, whatever the field holds.
                      EmptyIdCase{"AVAILITY", "AV09311993", "030240928", "", "030240928", {}}));

struct ModeCase {
    const char *mode;
    char usage;
};

class UsageIndicatorTest : public EnvelopeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(UsageIndicatorTest, IsPOnlyForProductionMode)
{
    settings.mode = GetParam().mode;
    const std::string text = Build(0);
    EXPECT_EQ(text.substr(101, 4), std::string("*") + GetParam().usage + "*:");
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageIndicatorTest,
                         ::testing::Values(ModeCase{"PROD", 'P'}, ModeCase{"prod", 'P'}, ModeCase{"Prod", 'P'},
                                           ModeCase{"TEST", 'T'}, ModeCase{"", 'T'}, ModeCase{"PRODUCTION", 'T'}));

TEST_F(EnvelopeTest, AvailityGetsItsOwnGroupSenderCode)
{
    settings.gs02 = "MYSENDER";
    settings.gs03 = "RCV";
    settings.chReceiver = "AVAILITY";
    EXPECT_NE(Build(0).find("GS*HC*V73920*RCV*"), std::string::npos);
}

TEST_F(EnvelopeTest, OtherClearinghousesGetTheGroupSenderSettingCleaned)
{
    settings.gs02 = "MY*SEND:ER";
    settings.gs03 = "R~CV";
    settings.chReceiver = "CAREVU";
    EXPECT_NE(Build(0).find("GS*HC*MYSENDER*RCV*"), std::string::npos);
}

TEST_F(EnvelopeTest, DiagnosticModeNumbersSetSegmentsButNotEnvelopeLines)
{
    DiagnosticMode = true;
    const std::string text = Build(1);
    EXPECT_EQ(text.substr(105, 3), "~\r\n");
    EXPECT_NE(text.find("\r\nGS*HC*"), std::string::npos);
    EXPECT_NE(text.find("\r\nST*837*0001*005010X222A1~1\r\nBHT*"), std::string::npos);
    EXPECT_NE(text.find("~2\r\nLX*1~3\r\nSE*4*0001~4\r\nGE*1*1~\r\nIEA*1*104532707~\r\n"), std::string::npos);
}

} // namespace
