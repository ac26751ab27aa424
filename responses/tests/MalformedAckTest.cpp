// Acknowledgments that are broken in every way we could think of: each one
// must come back as "could not be converted", never as a crash. Built with
// the address and undefined-behaviour sanitizers.
#include "AckFixtures.h"
#include "Convert277CA.h"
#include "Convert999.h"
#include "RejectScan.h"
#include "ResponseFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(byte(generator));
    return bytes;
}

AckReport ConvertAs(AckKind kind, const std::string &text)
{
    switch (kind) {
    case AckKind::Ack999:
        return Convert999Report(text);
    case AckKind::Ack997:
        return Convert997Report(text);
    case AckKind::Ack277CA:
        break;
    }
    return Convert277CAReport(text);
}

constexpr AckKind AllKinds[] = {AckKind::Ack999, AckKind::Ack997, AckKind::Ack277CA};

const std::string IsaOnly =
    "ISA*00*          *00*          *ZZ*CLEARHOUSE     *ZZ*SUBMIT12345    *240315*1422*^*00501*000000905*0*P*:~";

std::string Repeated(const std::string &piece, size_t size)
{
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

// A file is refused with a problem, or converted: whole, or up to where it
// was cut, under a warning line.
struct MalformedCase {
    const char *name;
    std::string text;
    const char *problem = nullptr;    // refused, for every kind
    const char *incomplete = nullptr; // converted with this warning
};

const MalformedCase MalformedCases[] = {
    {"EmptyFile", "", "the file holds no ISA segment"},
    {"OneLineOfText", "THIS IS NOT AN ACKNOWLEDGMENT", "the file holds no ISA segment"},
    {"IsaCutShort", "ISA*00*          *00*          *ZZ*CLEARHOUSE", "the ISA segment is incomplete"},
    {"IsaWithoutSeparators", "ISA00          00          ZZCLEARHOUSE     ZZSUBMIT12345~\nIEA1~",
     "the ISA segment's element separator is a letter, a digit or a blank"},
    {"IsaEndsAtComponentSeparator", IsaOnly.substr(0, IsaOnly.size() - 1), "the ISA segment is incomplete"},
    {"ComponentSeparatorSameAsElement", ReplaceAll(IsaOnly, "P*:~", "P**~") + "\nIEA*1~",
     "the ISA segment gives one character to two separators"},
    {"BlankAsComponentSeparator", ReplaceAll(IsaOnly, "P*:~", "P* ~") + "\nIEA*1~",
     "the ISA segment's component separator is a letter, a digit or a blank"},
    {"LetterAsTerminator", ReplaceAll(IsaOnly, "P*:~", "P*:X") + "\nIEA*1X",
     "the ISA segment's segment terminator is a letter, a digit or a blank"},
    {"ControlSeparatorTwice", ReplaceAll(ReplaceAll(IsaOnly, "*", "\x1D"), ":~", "\x1D\x1C") + "IEA\x1D" "1\x1C",
     "the ISA segment gives one character to two separators"},
    {"ControlSeparatorsCutShort", ReplaceAll(IsaOnly, "*", "\x1D").substr(0, 60), "the ISA segment is incomplete"},
    {"BrokenSecondInterchange", Interchange("") + "ISA*00*          *00*", "the ISA segment is incomplete"},
    {"RandomBytes5MB", RandomBytes(5 * 1024 * 1024, 20240315), "the file holds no ISA segment"},
    {"NulBytes", std::string(4096, '\0'), "the file holds no ISA segment"},
    {"IsaOnly", IsaOnly, nullptr, "the file ends before its IEA segment"},
    {"SecondIsaBeforeIea", IsaOnly + "\n" + IsaOnly + "\nIEA*1~", nullptr, "an interchange ends without its IEA segment"},
    {"RandomBytesAfterIsa", IsaOnly + RandomBytes(64 * 1024, 7), nullptr, "the file ends before its IEA segment"},
    // Segments that lost their terminators run into one 3 MB segment, the IEA with them.
    {"NoTerminators3MB", IsaOnly + "\n" + Repeated("AK2*837*0001\nIK5*R*5\nNM1*QC*1*DOE*JANE\n", 3 << 20) + "IEA*1*905",
     nullptr, "the file ends before its IEA segment"},
    {"ControlSeparatorsNoTerminators3MB",
     ReplaceAll(IsaOnly, "*", "\x1D") + Repeated("STC\x1D" "A7\x1F" "21\x1D\x1DU\x1D" "5\n", 3 << 20), nullptr,
     "the file ends before its IEA segment"},
    {"OneSegmentOfSeparators2MB", IsaOnly + "\nNTE" + std::string(2 << 20, '*') + "~\nIEA*1*000000905~"},
};

class MalformedAck : public ::testing::TestWithParam<MalformedCase> {};

} // namespace

TEST_P(MalformedAck, IsRefusedOrConvertedWithTheRightWords)
{
    const MalformedCase &c = GetParam();
    for (AckKind kind : AllKinds) {
        const AckReport report = ConvertAs(kind, c.text);
        if (c.problem) {
            EXPECT_FALSE(report.converted);
            EXPECT_EQ(report.problem, c.problem);
            continue;
        }
        ASSERT_TRUE(report.converted) << report.problem;
        EXPECT_EQ(report.incomplete, c.incomplete ? c.incomplete : "");
        if (c.incomplete) {
            ASSERT_FALSE(report.lines.empty());
            EXPECT_EQ(report.lines[0], IncompleteWarning(c.incomplete));
        }
    }

    // A refused file stays in the view as it was, with a one-line message.
    const ViewConversion shown = ConvertView(AckKind::Ack999, c.text, ReportColour::Black, "", "");
    if (!c.problem) {
        EXPECT_EQ(shown.message, "");
        return;
    }
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.colour, ReportColour::Black);
    EXPECT_EQ(shown.message, "The shown file could not be converted to a 999 report: " + std::string(c.problem) + ".");
    EXPECT_EQ(shown.message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Inputs, MalformedAck, ::testing::ValuesIn(MalformedCases),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct ShortSegmentCase {
    const char *name;
    AckKind kind;
    const char *segment;
    const char *problem;
};

class ShortSegment : public ::testing::TestWithParam<ShortSegmentCase> {};

} // namespace

TEST_P(ShortSegment, NamesTheMissingElementAndKeepsWhatWasRead)
{
    const ShortSegmentCase &c = GetParam();
    const std::string text = Interchange(std::string("ST*1*1~\n") + c.segment + "~\n");
    const AckReport report = ConvertAs(c.kind, text);
    EXPECT_FALSE(report.converted);
    EXPECT_EQ(report.problem, c.problem);
    // The leading empty line and the title were read before the fault.
    ASSERT_GE(report.lines.size(), 2u);
    EXPECT_NE(report.lines[1].find("Acknowledg"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, ShortSegment,
    ::testing::Values(
        ShortSegmentCase{"AK1WithoutControlNumber", AckKind::Ack999, "AK1*HC", "the AK1 segment has no element AK102"},
        ShortSegmentCase{"AK1Bare", AckKind::Ack999, "AK1", "the AK1 segment has no element AK101"},
        ShortSegmentCase{"TA1WithoutStatus", AckKind::Ack999, "TA1*1*2*3", "the TA1 segment has no element TA104"},
        ShortSegmentCase{"GSCut", AckKind::Ack999, "GS*FA*A", "the GS segment has no element GS03"},
        ShortSegmentCase{"AK3WithoutPosition", AckKind::Ack999, "AK3*NM1", "the AK3 segment has no element AK302"},
        ShortSegmentCase{"AK9Cut", AckKind::Ack999, "AK9*A*1", "the AK9 segment has no element AK903"},
        ShortSegmentCase{"CtxClaimWithoutNumber", AckKind::Ack999, "CTX*CLM01",
                         "the CTX segment has no component 2 in CTX01"},
        ShortSegmentCase{"Ack997AK5Bare", AckKind::Ack997, "AK5", "the AK5 segment has no element AK501"},
        ShortSegmentCase{"Ack997TA1WithoutStatus", AckKind::Ack997, "TA1*1*2*3", "the TA1 segment has no element TA104"},
        ShortSegmentCase{"Ack997AK4Cut", AckKind::Ack997, "AK4*3*66", "the AK4 segment has no element AK403"},
        ShortSegmentCase{"Nm1ProviderCut", AckKind::Ack277CA, "NM1*85*2", "the NM1 segment has no element NM103"},
        ShortSegmentCase{"Nm1Bare", AckKind::Ack277CA, "NM1", "the NM1 segment has no element NM101"},
        ShortSegmentCase{"DtpWithoutDate", AckKind::Ack277CA, "DTP*472*D8", "the DTP segment has no element DTP03"},
        ShortSegmentCase{"RefWithoutValue", AckKind::Ack277CA, "REF*D9", "the REF segment has no element REF02"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

const std::pair<const char *, AckKind> GoldenFiles[] = {
    {"golden.999", AckKind::Ack999}, {"golden.997", AckKind::Ack997}, {"golden.277", AckKind::Ack277CA},
    {"providers.277", AckKind::Ack277CA}, {"statuses.277", AckKind::Ack277CA}};

} // namespace

TEST(MalformedAck, EveryTruncationOfTheGoldenFilesIsHandled)
{
    for (const auto &[name, kind] : GoldenFiles) {
        const std::string whole = ReadFixture(name);
        ASSERT_FALSE(whole.empty()) << name;
        const AckReport full = ConvertAs(kind, whole);
        for (size_t size = 0; size < whole.size(); ++size) {
            const AckReport report = ConvertAs(kind, whole.substr(0, size));
            // A file cut before its IEA is never taken for a whole one.
            if (size < whole.rfind("IEA")) {
                EXPECT_TRUE(!report.converted || !report.incomplete.empty()) << name << " cut at " << size;
            }
            // What was read, and at most the warning line more.
            ASSERT_LE(report.lines.size(), full.lines.size() + 1) << name << " cut at " << size;
        }
    }
}

TEST(MalformedAck, RandomDamageToTheGoldenFilesNeverCrashes)
{
    std::mt19937 generator(42);
    for (const auto &[name, kind] : GoldenFiles) {
        const std::string whole = ReadFixture(name);
        ASSERT_FALSE(whole.empty()) << name;
        std::uniform_int_distribution<size_t> position(0, whole.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int round = 0; round < 2000; ++round) {
            std::string damaged = whole;
            for (int hits = 0; hits < 1 + round % 8; ++hits)
                damaged[position(generator)] = static_cast<char>(byte(generator));
            // Every converter reads every damaged file, the 277CA in its TMHP form too.
            for (AckKind other : AllKinds) {
                const AckReport report = ConvertAs(other, damaged);
                EXPECT_TRUE(report.converted || !report.problem.empty());
            }
            const AckReport tmhp = Convert277CAReport(damaged, "TMHP", "/x/a.b.c");
            EXPECT_TRUE(tmhp.converted || !tmhp.problem.empty());
        }
    }
}

TEST(MalformedReport, RejectScanReadsAnyBytes)
{
    class Count : public RejectStore {
    public:
        bool Contains(const std::string &) override { return false; }
        void Append(const RejectRow &row) override { rows += row.claimNumber.size() <= 15 ? 1 : 1000; }
        int rows = 0;
    } store;
    RejectScan scan(store);
    scan.ScanReport(ReportLines(RandomBytes(5 * 1024 * 1024, 99)), "RANDOM.RSP");
    // Claim lines cut anywhere, at the line end above all.
    const std::string report = ReadFixture("carevu.rsp");
    for (size_t size = 0; size < report.size(); ++size)
        scan.ScanReport(ReportLines(report.substr(0, size) + "\nEND OF REPORT"), "CUT.RSP");
    const std::string claim = "PATIENT PCN";
    for (size_t size = 0; size <= claim.size(); ++size)
        scan.ScanReport({claim.substr(0, size), "RESPONSE DATE: ", "END OF REPORT"}, "SHORT.RSP");
    EXPECT_LT(store.rows, 1000);
    EXPECT_GT(store.rows, 0);
}
