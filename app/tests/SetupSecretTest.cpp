#include "SetupSecret.h"

#include "SetupFixture.h"

namespace {

using SetupSecretTest = SetupFixture;

TEST_F(SetupSecretTest, SealedValuesOpenWithTheSameKeyOnly)
{
    for (const std::string plain : {"a", "Pa55-word!", "12345678901234567890", "with space;=[]"}) {
        const std::string sealed = SealSetupSecret(plain);
        EXPECT_TRUE(IsSealedSetupSecret(sealed)) << sealed;
        if (plain.size() > 3) { // a single letter may well occur in base64
            EXPECT_EQ(sealed.find(plain), std::string::npos);
        }
        EXPECT_NE(SealSetupSecret(plain), sealed) << "each seal takes a fresh nonce";
        EXPECT_EQ(OpenSetupSecret(sealed), plain);
    }
    const std::string sealed = SealSetupSecret("Pa55-word!");
    setenv("XDG_CONFIG_HOME", (root + "other").c_str(), 1);
    SealSetupSecret("x"); // the other user's key
    EXPECT_EQ(OpenSetupSecret(sealed), std::nullopt);
}

TEST_F(SetupSecretTest, PlainAndDamagedValuesAreNotOpened)
{
    EXPECT_EQ(SealSetupSecret(""), "");
    std::string sealed = SealSetupSecret("Pa55-word!");
    sealed[sealed.size() - 3] = sealed[sealed.size() - 3] == 'A' ? 'B' : 'A';
    for (const std::string &stored : {std::string("OldPlain1"), std::string("{SB1}short"), sealed,
                                     std::string("{SB1}not base64 at all, not at all")}) {
        EXPECT_EQ(OpenSetupSecret(stored), std::nullopt) << stored;
    }
    EXPECT_FALSE(IsSealedSetupSecret("{SB1}short"));
}

TEST_F(SetupSecretTest, DamagedKeyFileIsNotReplaced)
{
    const std::string sealed = SealSetupSecret("Pa55-word!");
    std::ofstream(SetupKeyFile(), std::ios::trunc) << "short";
    EXPECT_THROW(SealSetupSecret("x"), std::runtime_error);
    EXPECT_EQ(OpenSetupSecret(sealed), std::nullopt);
    EXPECT_EQ(Bytes(SetupKeyFile()), "short");
}

} // namespace
