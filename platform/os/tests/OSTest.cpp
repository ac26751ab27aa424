#include "OS.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

namespace {

struct ReleaseCase {
    const char *release;
    bool ok;
    int32_t major, minor, build;
};

std::ostream &operator<<(std::ostream &os, const ReleaseCase &c)
{
    return os << '"' << c.release << '"';
}

const ReleaseCase releaseCases[] = {
    {"6.1.0-18-amd64", true, 6, 1, 0},
    {"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
    {"6.8", true, 6, 8, 0},
    {"4.19.0-26-amd64", true, 5, 19, 0}, // never below 5
    {"7", true, 7, 0, 0},
    {"", false, 0, 0, 0},
    {"linux-6.1", false, 0, 0, 0},
};

class ReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseTest, Parses)
{
    const ReleaseCase &c = GetParam();
    OSVersionInfo info;
    ASSERT_EQ(ParseKernelRelease(c.release, info), c.ok);
    if (c.ok) {
        EXPECT_EQ(info.major, c.major);
        EXPECT_EQ(info.minor, c.minor);
        EXPECT_EQ(info.build, c.build);
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, ReleaseTest, ::testing::ValuesIn(releaseCases));

TEST(OS, QueryReportsAtLeastMajorFive)
{
    OSVersionInfo info;
    ASSERT_TRUE(QueryOSVersion(info));
    EXPECT_GE(info.major, 5);
    EXPECT_LE(info.csdVersion.size(), 127u);
}

TEST(OS, UserFoldersFollowXdgWithHomeFallback)
{
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("XDG_DATA_HOME", "/x/data");
        ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(UserAppDataFolder(), "/x/data");
        EXPECT_EQ(UserConfigFolder(), "/x/config");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv config("XDG_CONFIG_HOME", "relative/config"); // invalid, ignored
        EXPECT_EQ(UserAppDataFolder(), "/home/tester/.local/share");
        EXPECT_EQ(UserConfigFolder(), "/home/tester/.config");
    }
}

TEST(OS, RunningProgramPathIsThisTest)
{
    const std::string path = RunningProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("platform_os_test"), std::string::npos);
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
}

} // namespace
