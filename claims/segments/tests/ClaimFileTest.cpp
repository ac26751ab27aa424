#include "ClaimFile.h"
#include "SegmentTestSupport.h"

#include <cerrno>

namespace {

TEST(ClaimFile, ReplacesAnOldFileAndWritesEachTextAsItIs)
{
    ScratchFolder folder;
    const auto name = folder / "claims.xmt";
    std::ofstream(name) << "an older file that is longer than the new one";
    TClaimFile file;
    file.Create(name);
    file.Write("ST*837~");
    file.Write(""); // a dropped segment
    file.Write("SE*2*0001~\r\n");
    EXPECT_EQ(ReadBytes(name), "ST*837~SE*2*0001~\r\n") << "each write must reach the file at once";
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(name), "ST*837~SE*2*0001~\r\n");
}

TEST(ClaimFile, CreateInAMissingFolderNamesTheFile)
{
    ScratchFolder folder;
    const std::string name = (folder / "no such folder" / "claims.xmt").string();
    TClaimFile file;
    try {
        file.Create(name);
        FAIL() << "created a file in a missing folder";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_NE(std::string(e.what()).find("Cannot create claim file \"" + name + "\""), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(file.IsOpen());
}

TEST(ClaimFile, CreateOverAFolderFails)
{
    ScratchFolder folder;
    TClaimFile file;
    EXPECT_THROW(file.Create(folder.path().string()), EInOutError);
}

TEST(ClaimFile, AFailedWriteIsReportedNotIgnored)
{
    // The device is always full: opening works, every flushed write fails.
    TClaimFile file;
    file.Create("/dev/full");
    try {
        file.Write("ISA*00~");
        FAIL() << "a write to a full device was taken as written";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, ENOSPC);
        EXPECT_NE(std::string(e.what()).find("Cannot write claim file \"/dev/full\""), std::string::npos) << e.what();
    }
}

TEST(ClaimFile, WritingAfterCloseFails)
{
    ScratchFolder folder;
    TClaimFile file;
    file.Create(folder / "claims.xmt");
    file.Close();
    file.Close(); // closing twice is harmless
    EXPECT_THROW(file.Write("IEA*1~"), EInOutError);
    EXPECT_NO_THROW(file.Write(""));
}

} // namespace
