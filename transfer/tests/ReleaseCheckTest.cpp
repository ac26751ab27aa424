#include "ReleaseCheck.h"

#include "ReleaseText.h"
#include "TempFolder.h"
#include "TestReleaseSigner.h"
#include "UpdateFile.h"

#include <QProcess>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

ToolRun SignRelease(const QStringList &arguments)
{
    QProcess tool;
    tool.start(SIGN_RELEASE_TOOL, arguments);
    tool.waitForFinished(30000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
}

std::string Hex(const TReleaseKey &key)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : key)
        hex += {digits[b >> 4], digits[b & 15]};
    return hex;
}

std::vector<std::string> Names(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::perms Mode(const std::string &path)
{
    return fs::symlink_status(path).permissions() & fs::perms::mask;
}

// The vendor's tool and the program agree on what a signed release is.
TEST(SignReleaseTool, PrintsTheLineAndTheTextItSigned)
{
    TempFolder folder;
    const TestReleaseSigner vendor; // its seed is 0x5a repeated
    TempFolder::WriteText(folder / "release.key", std::string(32, '\x5a'));
    const std::string bytes = "\x7f" "ELF release";
    TempFolder::WriteText(folder / "corvastaupdate", bytes);

    const ToolRun run = SignRelease({QString::fromStdString(folder / "release.key"),
                                     QString::fromStdString(folder / "corvastaupdate"), "CORVASTAUPDATE", "2.1.0.7"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, vendor.Line("CORVASTAUPDATE", "2.1.0.7", bytes));
    const std::string text = "CorVasta EMC release\nname CORVASTAUPDATE\nversion 2.1.0.7\nsize 12\nsha256 "
                             + RecordSha256(TUpdateRecord(run.out.substr(0, run.out.size() - 1))) + "\n";
    EXPECT_EQ(run.err, "signed text:\n" + text + "public key: " + Hex(vendor.PublicKey()) + "\n");

    const TUpdateRecord record(run.out.substr(0, run.out.size() - 1));
    EXPECT_EQ(RecordRefusal(&record, "CORVASTAUPDATE", vendor.PublicKey()), "");
    EXPECT_EQ(RecordSize(record), 12);
}

TEST(SignReleaseTool, RefusesWhatCannotBeSigned)
{
    TempFolder folder;
    TempFolder::WriteText(folder / "release.key", std::string(32, '\x5a'));
    TempFolder::WriteText(folder / "long.key", std::string(64, '\x5a'));
    TempFolder::WriteText(folder / "payload", "bytes");
    const QString key = QString::fromStdString(folder / "release.key");
    const QString payload = QString::fromStdString(folder / "payload");
    const struct {
        QStringList arguments;
        const char *error;
    } cases[] = {
        {{QString::fromStdString(folder / "long.key"), payload, "X", "1.0.0.0"}, "does not hold a 32-byte key"},
        {{key, QString::fromStdString(folder / "missing"), "X", "1.0.0.0"}, "cannot read"},
        {{key, payload, "X", "1.0.0"}, "is not a version of four numbers"},
        {{key, payload, "X", "1.0.0.0.0"}, "is not a version of four numbers"},
        {{key, payload, "X", "1.0.0.x"}, "is not a version of four numbers"},
        {{key, payload, "X", "-1.0.0.0"}, "is not a version of four numbers"},
        {{key, payload, "X", "2147483648.0.0.0"}, "is not a version of four numbers"},
        {{key, payload, "A;B", "1.0.0.0"}, "cannot stand as a name"},
        {{key, payload, "", "1.0.0.0"}, "cannot stand as a name"},
        {{key, payload, "X"}, "usage:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = SignRelease(c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(c.error));
    }
}

// What the program passes by default is the vendor's key: a test signature does not pass it.
TEST(VendorReleaseKey, RefusesWhatTheTestKeySigned)
{
    EXPECT_NE(VendorReleaseKey, TestReleaseSigner().PublicKey());
    const std::string line = TestReleaseSigner().Line("X", "1.0.0.0", "release");
    const TUpdateRecord record(line.substr(0, line.size() - 1));
    EXPECT_EQ(RecordRefusal(&record, "X", VendorReleaseKey), "X was not installed: its signature is not the vendor's.");
    EXPECT_EQ(RecordRefusal(&record, "X", TestReleaseSigner().PublicKey()), "");
}

class ReleaseDownloadTest : public ::testing::Test {
protected:
    const TUpdateFile List() const { return TUpdateFile("", vendor.Line("CORVASTAUPDATE", "2.0.0.0", bytes)); }
    // Fetches the updater with fetch and installs it in the folder.
    std::string Fetch(const std::function<void(TReleaseDownload &)> &fetch)
    {
        return FetchRelease(List(), "CORVASTAUPDATE", folder / "CORVASTAUPDATE", folder.Path(), vendor.PublicKey(),
                            fetch, [this](TReleaseDownload &download) { download.Install(folder / "CORVASTAUPDATE"); });
    }

    TempFolder folder;
    TestReleaseSigner vendor;
    const std::string bytes = "\x7f" "ELF updater";
};

// No other user can reach the download while it is written, checked and installed.
TEST_F(ReleaseDownloadTest, IsWrittenWhereOnlyThisUserCanReachIt)
{
    const mode_t umask = ::umask(0);
    std::string staged;
    const std::string refusal = Fetch([&](TReleaseDownload &download) {
        staged = download.Path();
        ASSERT_TRUE(download.Write(bytes.data(), 4));
        EXPECT_EQ(Mode(fs::path(staged).parent_path()), fs::perms::owner_all);
        EXPECT_EQ(Mode(staged), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_THAT(fs::path(staged).parent_path().filename().string(), ::testing::StartsWith("CORVASTAUPDATE.download."));
        ASSERT_TRUE(download.Write(bytes.data() + 4, bytes.size() - 4));
    });
    ::umask(umask);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(TempFolder::ReadText(folder / "CORVASTAUPDATE"), bytes);
    EXPECT_NE(Mode(folder / "CORVASTAUPDATE") & fs::perms::owner_exec, fs::perms::none);
    EXPECT_THAT(Names(folder.Path()), ElementsAre("CORVASTAUPDATE"));
}

// The file checked is the one installed: another put in its place is refused.
TEST_F(ReleaseDownloadTest, SwappedStagedFileIsRefused)
{
    for (const bool adopted : {false, true}) {
        SCOPED_TRACE(adopted ? "written by a client" : "written through Write");
        const std::string refusal = Fetch([&](TReleaseDownload &download) {
            if (adopted) {
                TempFolder::WriteText(download.Path(), bytes);
                download.Adopt();
            } else {
                download.Write(bytes.data(), bytes.size());
            }
            const std::string other = download.Path() + ".other";
            TempFolder::WriteText(other, "\x7f" "ELF intruder");
            fs::rename(other, download.Path());
        });
        EXPECT_EQ(refusal, "CORVASTAUPDATE was not installed: its downloaded copy was replaced before it was checked.");
        EXPECT_THAT(Names(folder.Path()), IsEmpty());
    }
}

TEST_F(ReleaseDownloadTest, MoreThanTheSignedSizeIsNeverWritten)
{
    std::string staged;
    const std::string refusal = Fetch([&](TReleaseDownload &download) {
        staged = download.Path();
        EXPECT_TRUE(download.Write(bytes.data(), bytes.size()));
        EXPECT_FALSE(download.Write("x", 1));
        EXPECT_EQ(fs::file_size(staged), bytes.size());
        throw std::runtime_error("the client stops when its sink refuses");
    });
    EXPECT_EQ(refusal, "CORVASTAUPDATE was not installed: it is larger than the 12 bytes the update list signs for.");
    EXPECT_THAT(Names(folder.Path()), IsEmpty());
}

TEST_F(ReleaseDownloadTest, FailedFetchAndUnwritableTargetLeaveNothing)
{
    EXPECT_THROW(Fetch([](TReleaseDownload &) { throw std::runtime_error("network gone"); }), std::runtime_error);
    EXPECT_THAT(Names(folder.Path()), IsEmpty());

    EXPECT_THROW(FetchRelease(
                     List(), "CORVASTAUPDATE", folder / "missing/CORVASTAUPDATE", folder.Path(), vendor.PublicKey(),
                     [&](TReleaseDownload &download) { download.Write(bytes.data(), bytes.size()); },
                     [&](TReleaseDownload &download) { download.Install(folder / "missing/CORVASTAUPDATE"); }),
                 EUpdateError);
    EXPECT_THAT(Names(folder.Path()), IsEmpty());
}

TEST(RemoveLeftoverDownloads, RemovesWhatNoDownloadHolds)
{
    TempFolder folder;
    const TestReleaseSigner vendor;
    for (const char *file : {"corvasta_emc.download.a1B2c3", "CORVASTAUPDATE.download.XyZ789", "keep.download.12345",
                             "keep.download.1234567", "keep.download", "updates4.txt", "keep.download.ab-cde"})
        TempFolder::WriteText(folder / file, "left");
    fs::create_directories(folder / "corvasta_emc.download.Qw3rTy/inner");
    TempFolder::WriteText(folder / "corvasta_emc.download.Qw3rTy/inner/corvasta_emc", "left");
    fs::create_symlink(folder / "updates4.txt", folder / "link.download.abcdef");

    const std::string line = vendor.Line("CORVASTA_EMC", "4.3.0.0", "x");
    const TReleaseDownload live(folder.Path(), "corvasta_emc", TUpdateRecord(line.substr(0, line.size() - 1)));
    const std::string held = fs::path(live.Path()).parent_path().filename().string();

    RemoveLeftoverDownloads(folder.Path());
    std::vector<std::string> kept = {"keep.download",         "keep.download.12345", "keep.download.1234567",
                                     "keep.download.ab-cde",  "link.download.abcdef", "updates4.txt", held};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(folder.Path()), kept);
    EXPECT_TRUE(fs::exists(live.Path()));
}

} // namespace
