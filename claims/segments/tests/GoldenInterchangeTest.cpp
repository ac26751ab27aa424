// One small interchange built from given values through the envelope and the
// catalogue, compared byte for byte with the checked-in files.
#include "ANSI5010Segments.h"
#include "SegmentTestSupport.h"

#include <cctype>

namespace {

std::filesystem::path Golden(const std::string &name)
{
    return std::filesystem::path(SEGMENTS_GOLDEN_DIR) / name;
}

// Drops what diagnostic mode adds: the running number after each "~" and CR LF.
std::string WithoutDiagnosticLayout(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] != '~')
            continue;
        size_t next = i + 1;
        while (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next])))
            ++next;
        if (text.compare(next, 2, "\r\n") == 0)
            i = next + 1;
    }
    return out;
}

class GoldenInterchangeTest : public SegmentTest {
protected:
    std::string Build()
    {
        PlainSetupSettings settings;
        settings.chReceiver = "CAREVU";
        settings.mode = "TEST";
        settings.isa06 = "SUBMITTER01";
        settings.isa07 = "ZZ";
        settings.isa08 = "CLEARHOUSE";
        settings.gs02 = "SUBMITTER01";
        settings.gs03 = "CLEARHOUSE";
        const FixedClock clock(EncodeDateTime(2024, 2, 14, 9, 5, 7, 42));

        TClaimFile file;
        file.Create(fileName);
        TAnsiEnvelope envelope(file, settings, clock);
        envelope.Open();
        envelope.BeginTransactionSet();
        for (const std::string &segment : {
                 SegNM1("41", "2", "Happy Valley Chiropractic", "", "", "46", "SUB001"),
                 SegPER("Jane Doe", "TE", "(505) 555-1234"),
                 SegNM1("40", "2", "Clearinghouse", "", "", "46", "12345"),
                 SegHL(1, 0, "20", "1"),
                 SegPRV("BI", "111N00000X", "PXC"),
                 SegNM1("85", "2", "Happy Valley Chiropractic", "", "", "XX", "1234567893"),
                 SegN3("100 Main St", ""),
                 SegN4("Albuquerque", "NM", "87102-1234"),
                 SegREF("EI", "851234567"),
                 SegHL(2, 1, "22", "0"),
                 SegSBR("P", "18", "GRP100", "Some Group", "", "CI"),
                 SegNM1("IL", "1", "Doe", "John", "Q", "MI", "w123456789"),
                 SegN3("12 Elm St", "Apt 4"),
                 SegN4("Santa Fe", "NM", "87501"),
                 SegDMG("19700101", "M"),
                 SegNM1("PR", "2", "Acme Health Plan", "", "", "PI", "12345"),
                 SegCLMProfessional("1001", FormatAmount(165.5, false), "11", "1", "Y", "A", "Y", "Y", "C", "", "",
                                    "", "", "", ""),
                 SegDTP("304", "20240201", ""),
                 SegREF("D9", "1001"),
                 SegREF("EA", "P100-1001"),
                 SegN3("", ""), // dropped: neither written nor counted
                 SegHI({{"ABK", "M54.50"}, {"ABF", "M99.03"}}),
                 SegLX(1),
                 SegSV1("HC", "98941", "", "", "", "", "", 125.5, "UN", 1, "11", "1", "12", "N"),
                 SegDTP("472", "20240201", ""),
                 SegREF("6R", "1"),
                 SegLX(2),
                 SegSV1("HC", "97140", "", "GP", "", "", "MANUAL THERAPY", 40, "UN", 2, "11", "1", "1,10", "Y"),
                 SegDTP("472", "20240201", "20240203"),
                 SegREF("6R", "2"),
             })
            file.Write(segment);
        envelope.EndTransactionSet();
        envelope.Close();
        file.Close();
        return ReadBytes(fileName);
    }

    ScratchFolder folder;
    std::filesystem::path fileName = folder / "240214090507p.xmt";
};

TEST_F(GoldenInterchangeTest, NormalLayoutMatchesTheGoldenFile)
{
    const std::string expected = ReadBytes(Golden("interchange.x12"));
    ASSERT_FALSE(expected.empty()) << "golden file missing";
    EXPECT_EQ(Build(), expected);
}

TEST_F(GoldenInterchangeTest, DiagnosticLayoutMatchesTheGoldenFile)
{
    const std::string expected = ReadBytes(Golden("interchange-diagnostic.x12"));
    ASSERT_FALSE(expected.empty()) << "golden file missing";
    DiagnosticMode = true;
    EXPECT_EQ(Build(), expected);
}

TEST_F(GoldenInterchangeTest, DiagnosticLayoutWithoutNumbersAndLineBreaksIsTheNormalFile)
{
    DiagnosticMode = true;
    const std::string diagnostic = Build();
    DiagnosticMode = false;
    const std::string normal = Build();
    EXPECT_NE(diagnostic, normal);
    EXPECT_EQ(WithoutDiagnosticLayout(diagnostic), normal);
}

TEST_F(GoldenInterchangeTest, SE01CountsTheSegmentsFromSTToSE)
{
    const std::string text = Build();
    const size_t st = text.find("~ST*") + 1;
    const size_t se = text.find("~SE*") + 1;
    ASSERT_NE(st, 0u);
    ASSERT_NE(se, 0u);
    StringList setSegments;
    SplitByChar(text.substr(st, text.find('~', se) - st), '~', setSegments);
    StringList se01;
    SplitByChar(setSegments.back(), '*', se01);
    EXPECT_EQ(se01.at(1), std::to_string(setSegments.size()));
    EXPECT_EQ(setSegments.size(), 32u);
}

} // namespace
