#include "ReleaseCheck.h"

#include "TempFolder.h"
#include "TestReleaseSigner.h"
#include "UpdateFile.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

ToolRun SignRelease(const std::string &keyFile, const std::string &payload)
{
    QProcess tool;
    tool.start(SIGN_RELEASE_TOOL, {QString::fromStdString(keyFile), QString::fromStdString(payload)});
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

// The vendor's tool and the program agree on what a signed release is.
TEST(SignReleaseTool, MakesThePiecesTheProgramAccepts)
{
    TempFolder folder;
    const TestReleaseSigner vendor; // its seed is 0x5a repeated
    TempFolder::WriteText(folder / "release.key", std::string(32, '\x5a'));
    const std::string bytes = "\x7f" "ELF release";
    TempFolder::WriteText(folder / "CORVASTAUPDATE", bytes);

    const ToolRun run = SignRelease(folder / "release.key", folder / "CORVASTAUPDATE");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, vendor.Fields(bytes) + "\n");
    EXPECT_EQ(run.err, "public key: " + Hex(vendor.PublicKey()) + "\n");

    const TUpdateRecord record("FILE;CORVASTAUPDATE;;2;0;0;0;0;" + run.out.substr(0, run.out.size() - 1));
    fs::copy_file(folder / "CORVASTAUPDATE", folder / "part");
    EXPECT_EQ(InstallRelease(record, folder / "part", folder / "installed", "CORVASTAUPDATE", vendor.PublicKey()), "");
    EXPECT_EQ(TempFolder::ReadText(folder / "installed"), bytes);
}

TEST(SignReleaseTool, RefusesAKeyFileOfAnotherSize)
{
    TempFolder folder;
    TempFolder::WriteText(folder / "release.key", std::string(64, '\x5a'));
    TempFolder::WriteText(folder / "payload", "bytes");
    const ToolRun run = SignRelease(folder / "release.key", folder / "payload");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("does not hold a 32-byte key"), std::string::npos);
}

// What the program passes by default is the vendor's key: a test signature does not pass it.
TEST(VendorReleaseKey, RefusesWhatTheTestKeySigned)
{
    EXPECT_NE(VendorReleaseKey, TestReleaseSigner().PublicKey());
    const std::string bytes = "release";
    TempFolder folder;
    TempFolder::WriteText(folder / "part", bytes);
    const TUpdateRecord record("FILE;X;;1;0;0;0;0;" + TestReleaseSigner().Fields(bytes));
    EXPECT_EQ(InstallRelease(record, folder / "part", folder / "X", "X", VendorReleaseKey),
              "X was not installed: its signature is not the vendor's.");
    EXPECT_FALSE(fs::exists(folder / "part"));
    EXPECT_FALSE(fs::exists(folder / "X"));
}

TEST(InstallRelease, TargetThatCannotBeWrittenRaisesAndDropsTheDownload)
{
    TempFolder folder;
    const TestReleaseSigner vendor;
    const std::string bytes = "release";
    TempFolder::WriteText(folder / "part", bytes);
    const TUpdateRecord record("FILE;X;;1;0;0;0;0;" + vendor.Fields(bytes));
    EXPECT_THROW(InstallRelease(record, folder / "part", folder / "missing/X", "X", vendor.PublicKey()), EUpdateError);
    EXPECT_FALSE(fs::exists(folder / "part"));
}

} // namespace
