#include "OS.h"
#include "Registry.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const char *const key = "Software\\Corvasta Computer Solutions\\PellworthEMC";

class RegistryTest : public ::testing::Test {
protected:
    static unsigned Mode(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }

    TempFolder config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
};

TEST_F(RegistryTest, StoreLivesInTheUsersConfigFolder)
{
    EXPECT_EQ(RegistryFileName(), config / "CorVastaEMC/registry.ini");
    TRegIniFile reg;
    EXPECT_TRUE(reg.ReadBool(key, "ARCHIVEAFTERPRINT", true)); // nothing stored yet
    reg.WriteBool(key, "PRINTDIRECT", true);
    EXPECT_EQ(Mode(config / "CorVastaEMC"), 0700u);
    EXPECT_EQ(Mode(RegistryFileName()), 0600u);
    EXPECT_EQ(TempFolder::ReadText(RegistryFileName()),
              "[Software\\Corvasta Computer Solutions\\PellworthEMC]\nPRINTDIRECT=1\n");
}

TEST_F(RegistryTest, ValuesRoundTripOnOneKeyWhateverTheSpelling)
{
    TRegIniFile reg;
    reg.WriteString(key, "ACCESSIDS", "A;B");
    reg.WriteBool("\\software\\corvasta computer solutions\\pellworthemc\\", "PRINTDIRECT", false);
    TRegIniFile again;
    EXPECT_EQ(again.ReadString("SOFTWARE\\Corvasta Computer Solutions\\PellworthEMC", "accessids", ""), "A;B");
    EXPECT_TRUE(again.ValueExists(key, "PRINTDIRECT"));
    EXPECT_FALSE(again.ReadBool(key, "PRINTDIRECT", true));
    EXPECT_FALSE(again.ValueExists("Software\\Other", "PRINTDIRECT"));
}

TEST_F(RegistryTest, DeleteValue)
{
    TRegIniFile reg;
    reg.DeleteValue(key, "MULTIPRACTICE"); // no key yet: nothing happens
    EXPECT_FALSE(reg.ValueExists(key, "MULTIPRACTICE"));
    reg.WriteBool(key, "MULTIPRACTICE", true);
    reg.WriteString(key, "ROOTDATAPATH", "/data");
    reg.DeleteValue(key, "multipractice");
    EXPECT_FALSE(reg.ValueExists(key, "MULTIPRACTICE"));
    EXPECT_EQ(reg.ReadString(key, "ROOTDATAPATH", ""), "/data");
}

} // namespace
