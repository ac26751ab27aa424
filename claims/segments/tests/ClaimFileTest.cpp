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
    // Each write reaches the temporary file at once.
    const std::vector<std::string> files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(ReadBytes(folder / files[0]), "ST*837~SE*2*0001~\r\n") << files[0];
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadBytes(name), "ST*837~SE*2*0001~\r\n");
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"claims.xmt"});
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
        file.Write(std::string(64, 'X'));
        FAIL() << "a write to a full disk was taken as written";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, EFBIG);
        EXPECT_NE(std::string(e.what()).find("Cannot write claim file \"" + name + "\""), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{});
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
