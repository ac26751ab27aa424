#include "AckFixtures.h"
#include "ResponseFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


namespace fs = std::filesystem;

namespace {

ResponseFileList ListOf(int count)
{
    ResponseFileList list;
    for (int i = 1; i <= count; ++i)
        list.AddFile("/emc/R" + std::to_string(i) + ".RSP");
    return list;
}

} // namespace

TEST(ResponseFileList, CaptionNamesPositionCountAndEntry)
{
    ResponseFileList list = ListOf(5);
    list.SetCurrentIndex(1);
    EXPECT_EQ(list.CaptionText(), "2 of 5 /emc/R2.RSP");
    // A name the server chose shows what it is, not what it pretends to be.
    list.AddFile("/emc/report\xe2\x80\xaetxt.exe");
    list.SetCurrentIndex(5);
    EXPECT_EQ(list.CaptionText(), "6 of 6 /emc/report\\u202Etxt.exe");
}

TEST(ResponseFileList, MenuStateFollowsThePosition)
{
    struct {
        int count, index;
        bool previous, next;
    } cases[] = {{1, 0, false, false}, {3, 0, false, true}, {3, 1, true, true}, {3, 2, true, false}, {0, 0, false, false}};
    for (const auto &c : cases) {
        ResponseFileList list = ListOf(c.count);
        list.SetCurrentIndex(c.index);
        EXPECT_EQ(list.CanPrevious(), c.previous) << c.count << "/" << c.index;
        EXPECT_EQ(list.CanNext(), c.next) << c.count << "/" << c.index;
    }
}

TEST(ResponseFileList, StepsStopAtBothEnds)
{
    ResponseFileList list = ListOf(2);
    EXPECT_FALSE(list.StepPrevious());
    EXPECT_TRUE(list.StepNext());
    EXPECT_FALSE(list.StepNext());
    EXPECT_EQ(list.CurrentIndex(), 1);
    EXPECT_TRUE(list.StepPrevious());
    EXPECT_EQ(list.CurrentIndex(), 0);
}

TEST(ResponseFileList, KeepsDuplicatesAndDropsOnlyALeadingPlaceholder)
{
    ResponseFileList list;
    list.AddFile("mmoFileList");
    list.AddFile("/emc/A.RSP");
    list.AddFile("/emc/A.RSP");
    list.AddFile("mmoFileList");
    list.DropPlaceholder();
    EXPECT_EQ(list.Files(), (std::vector<std::string>{"/emc/A.RSP", "/emc/A.RSP", "mmoFileList"}));

    ResponseFileList placeholderOnly;
    placeholderOnly.AddFile("mmoFileList");
    placeholderOnly.DropPlaceholder();
    EXPECT_TRUE(placeholderOnly.Empty());
}

TEST(ResponseFiles, OpenFilterFollowsTheClearinghouse)
{
    EXPECT_EQ(OpenFilterIndex("CAREVU"), 3);
    EXPECT_EQ(OpenFilterIndex("AVAILITY"), 0);
    EXPECT_EQ(OpenFilterIndex("GENERIC"), 2);
    EXPECT_EQ(OpenFilterIndex(""), 2);
    ASSERT_EQ(OpenFilters().size(), 4u);
    EXPECT_STREQ(OpenFilters()[2].caption, "RSP Files");
}

TEST(ResponseFiles, ProgramNameCondition)
{
    EXPECT_TRUE(RunsAsBrantol("/opt/corvasta/brantol.exe"));
    EXPECT_TRUE(RunsAsBrantol("C:\\PROGRAM FILES\\BRANTOL.EXE"));
    EXPECT_FALSE(RunsAsBrantol("/opt/corvasta/brantol"));
    EXPECT_FALSE(RunsAsBrantol("/opt/corvasta/corvastaemc"));
    EXPECT_TRUE(OffersRejectProcessing("CAREVU"));
    EXPECT_TRUE(OffersRejectProcessing("MCSI"));
    EXPECT_FALSE(OffersRejectProcessing("AVAILITY"));
}

TEST(ResponseFiles, ConversionReplacesTheViewOnlyWhenItSucceeds)
{
    const std::string file = ReadFixture("golden.999");
    const ViewConversion converted = ConvertView(AckKind::Ack999, file, ReportColour::Black, "", "");
    EXPECT_TRUE(converted.message.empty());
    EXPECT_EQ(converted.colour, ReportColour::Red);
    EXPECT_EQ(converted.text.rfind("\n\t\t\t999 5010 Acknowledgment\n", 0), 0u);

    // A 277CA turns the view red only for a rejection.
    const ViewConversion ack277 = ConvertView(AckKind::Ack277CA, ReadFixture("golden.277"), ReportColour::Blue, "", "");
    EXPECT_TRUE(ack277.message.empty());
    EXPECT_EQ(ack277.colour, ReportColour::Red);
    const std::string accepted277 = ReplaceAll(ReadFixture("golden.277"), "*U*", "*WQ*");
    const std::string allAccepted = ReplaceAll(accepted277, "A7:562", "A2:20");
    EXPECT_EQ(ConvertView(AckKind::Ack277CA, allAccepted, ReportColour::Blue, "", "").colour, ReportColour::Blue);

    const ViewConversion ack997 = ConvertView(AckKind::Ack997, ReadFixture("golden.997"), ReportColour::Black, "", "");
    EXPECT_TRUE(ack997.message.empty());
    EXPECT_EQ(ack997.colour, ReportColour::Red);
    EXPECT_EQ(ack997.text.rfind("\n\t\t\t997 Functional Acknowledgment\n", 0), 0u);
    EXPECT_EQ(ConvertView(AckKind::Ack997, "", ReportColour::Blue, "", "").message,
              "The shown file could not be converted to a 997 report: the file holds no ISA segment.");

    const ViewConversion failed = ConvertView(AckKind::Ack277CA, converted.text, ReportColour::Red, "", "");
    EXPECT_EQ(failed.text, converted.text);
    EXPECT_EQ(failed.colour, ReportColour::Red);
    EXPECT_EQ(failed.message, "The shown file could not be converted to a 277CA report: the file holds no ISA segment.");
}

namespace {

class WorkingFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = FreshTempFolder("responses-clean");
        fs::create_directories(emc() / "encoded" / "keep");
        fs::create_directories(archive());
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path emc() const { return root / "EMC"; }
    fs::path archive() const { return root / "Archive"; }
    static void Write(const fs::path &p, const std::string &text) { WriteTestFile(p, text); }
    static std::string Read(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
};

} // namespace

TEST_F(WorkingFolder, EncodedFilesGoFoldersStay)
{
    Write(emc() / "encoded" / "a.enc", "x");
    Write(emc() / "encoded" / "NOEXT", "y");
    Write(emc() / "R1.RSP", "report");
    CleanWorkingFolder(emc().string(), "");
    EXPECT_FALSE(fs::exists(emc() / "encoded" / "a.enc"));
    EXPECT_FALSE(fs::exists(emc() / "encoded" / "NOEXT"));
    EXPECT_TRUE(fs::is_directory(emc() / "encoded" / "keep"));
    // Without an archive folder the working folder's own files stay.
    EXPECT_TRUE(fs::exists(emc() / "R1.RSP"));
}

TEST_F(WorkingFolder, ArchiveMovesFilesButNeverLosesOne)
{
    Write(emc() / "R1.RSP", "new report");
    Write(emc() / "EmcSetup.xml", "settings");
    Write(emc() / "SAME.999", "same");
    Write(archive() / "SAME.999", "same");
    Write(emc() / "CLASH.999", "newer");
    Write(archive() / "CLASH.999", "older");
    CleanWorkingFolder(emc().string() + "/", archive().string());

    EXPECT_FALSE(fs::exists(emc() / "R1.RSP"));
    EXPECT_EQ(Read(archive() / "R1.RSP"), "new report");
    EXPECT_TRUE(fs::exists(emc() / "EmcSetup.xml"));
    EXPECT_FALSE(fs::exists(archive() / "EmcSetup.xml"));
    EXPECT_FALSE(fs::exists(emc() / "SAME.999"));
    // An older archive copy under the same name is not overwritten, and the
    // newer working file is kept rather than lost.
    EXPECT_EQ(Read(archive() / "CLASH.999"), "older");
    EXPECT_EQ(Read(emc() / "CLASH.999"), "newer");
    EXPECT_TRUE(fs::is_directory(emc() / "encoded"));
}
