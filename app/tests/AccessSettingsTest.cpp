#include "AccessSettings.h"

#include "Registry.h"
#include "AppFixture.h"

namespace {

const char *const kKey = "Software\\Corvasta Computer Solutions\\PellworthEMC";

using AccessSettingsTest = AppTest;

TEST_F(AccessSettingsTest, DefaultAccessIDsMatchExactly)
{
    for (const char *id : {"V73920", "mgxgxki084", "HWUTYAOZ1"})
        EXPECT_TRUE(IsProductionAccessID(id)) << id;
    for (const char *id : {"v73920", "MGXGXKI084", "HWUTYAOZ", "V739201", " V73920", "", "V73920;mgxgxki084"})
        EXPECT_FALSE(IsProductionAccessID(id)) << id;
}

TEST_F(AccessSettingsTest, AccessIDsComeFromTheRegistryStore)
{
    TRegIniFile().WriteString(kKey, "PRODUCTIONIDS", "ABC;;xyz");
    EXPECT_EQ(ProductionAccessIDs(), (std::vector<std::string>{"ABC", "xyz"}));
    EXPECT_TRUE(IsProductionAccessID("ABC"));
    EXPECT_TRUE(IsProductionAccessID("xyz"));
    EXPECT_FALSE(IsProductionAccessID("V73920"));
    EXPECT_FALSE(IsProductionAccessID(""));
}

TEST_F(AccessSettingsTest, LookupPasswordDefaultsToTheOldValue)
{
    EXPECT_EQ(LookupDatabasePassword(), "kestu");
    TRegIniFile().WriteString(kKey, "LOOKUPPASSWORD", "other");
    EXPECT_EQ(LookupDatabasePassword(), "other");
}

} // namespace
