#include "ClaimFile.h"
#include "SegmentTestSupport.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace {

std::vector<std::string> FilesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ClaimFile, TakesItsNameOnlyWhenClosedAndReplacesAnOldFile)
{
    ScratchFolder folder;
    const auto name = folder / "claims.xmt";
    const std::string older = "an older file that is longer than the new one";
    std::ofstream(name) << older;
    TClaimFile file;
    file.Create(name);
    file.Write("ST*837~");
    file.Write(""); // a dropped segment
    file.Write("SE*2*0001~\r\n");
    EXPECT_EQ(ReadBytes(name), older);
    ASSERT_EQ(FilesIn(folder.path()).size(), 2u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(name), "ST*837~SE*2*0001~\r\n");
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"claims.xmt"});
}

TEST(ClaimFile, SegmentsAreWrittenAFullBufferAtATime)
{
    ScratchFolder folder;
    TClaimFile file;
    file.Create(folder / "claims.xmt");
    const std::vector<std::string> files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    const auto temporary = folder / files[0];
    const std::string segment = "NM1*IL*1*DOE*JANE****MI*123456789~";
    std::string all;
    while (all.size() + segment.size() < TClaimFile::BufferSize) {
        file.Write(segment);
        all += segment;
    }
    EXPECT_EQ(std::filesystem::file_size(temporary), 0u) << "a write before the buffer was full";
    file.Write(segment);
    all += segment;
    EXPECT_EQ(ReadBytes(temporary), all) << "the full buffer went out in one piece";
    file.Write("IEA*1*000000001~");
    all += "IEA*1*000000001~";
    file.Close();
    EXPECT_EQ(ReadBytes(folder / "claims.xmt"), all);
}

TEST(ClaimFile, AnAbandonedFileLeavesNothing)
{
    ScratchFolder folder;
    {
        TClaimFile file;
        file.Create(folder / "claims.xmt");
        file.Write("ISA*00~");
        // The build ends by an exception: the file is never closed.
    }
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{});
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

// A file size limit stands in for a full disk: writes past it fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(ClaimFile, AFailedWriteIsReportedAndLeavesNoFile)
{
    ScratchFolder folder;
    const std::string name = (folder / "claims.xmt").string();
    TClaimFile file;
    file.Create(name);
    file.Write("ISA*00~");
    try {
        FileSizeLimit full(16);
        file.Write(std::string(TClaimFile::BufferSize, 'X'));
        FAIL() << "a write to a full disk was taken as written";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, EFBIG);
        EXPECT_NE(std::string(e.what()).find("Cannot write claim file \"" + name + "\""), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{});
}

// The last bytes reach the disk only when the file is closed: a failure
// then still leaves no file, and an older file of the name stays as it was.
TEST(ClaimFile, AWriteThatFailsAtCloseIsReportedAndLeavesNoFile)
{
    ScratchFolder folder;
    const auto name = folder / "claims.xmt";
    std::ofstream(name) << "an older file";
    TClaimFile file;
    file.Create(name);
    file.Write("ISA*00~");
    file.Write(std::string(64, 'X'));
    try {
        FileSizeLimit full(16);
        file.Close();
        FAIL() << "a file that did not fit was taken as written";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, EFBIG);
        EXPECT_NE(std::string(e.what()).find("Cannot write claim file \"" + name.string() + "\""), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"claims.xmt"});
    EXPECT_EQ(ReadBytes(name), "an older file");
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
