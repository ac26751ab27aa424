// The practice's Setup as two real users of one practice group see it, each
// in a process of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "PracticeUsers.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class SetupUsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = users.Make(); !why.empty())
            GTEST_SKIP() << why;
    }

    std::string Setup(const std::string &user, std::vector<std::string> typed = {})
    {
        typed.insert(typed.begin(), {SETUP_USER_PROCESS, users.practice});
        return users.RunAs(user, typed);
    }

    std::string SetupFile(const std::string &name) const { return users.practice + "/EMC/Setup/" + name; }

    PracticeUsers users;
};

TEST_F(SetupUsersTest, BothUsersShareOneSetupAndEachKeepsTheirOwnPassword)
{
    Setup(users.a, {"USERID=ACME01", "Password=A-secret1", "Mode=PROD", "ISA06=ACME01S", "Taxonomy=;11111;"});

    const std::string seenByB = Setup(users.b);
    EXPECT_THAT(seenByB, HasSubstr("USERID=ACME01\nPassword=\nMode=PROD\nISA06=ACME01S\nTaxonomy=;11111;\n"));
    EXPECT_THAT(seenByB, HasSubstr("Warning: The stored clearinghouse password cannot be read"));

    // B types their password once and saves.
    const std::string savedByB = Setup(users.b, {"Password=B-secret2"});
    EXPECT_THAT(savedByB, HasSubstr("USERID=ACME01\nPassword=B-secret2\nMode=PROD"));
    EXPECT_THAT(savedByB, Not(HasSubstr("Error")));

    const std::string seenByA = Setup(users.a);
    EXPECT_EQ(seenByA, "USERID=ACME01\nPassword=A-secret1\nMode=PROD\nISA06=ACME01S\nTaxonomy=;11111;\n");
    EXPECT_THAT(Setup(users.b), HasSubstr("Password=B-secret2\n"));

    for (const char *name : {"TALMAVERI.INI", "CAREVU.INI"}) {
        struct stat st {};
        ASSERT_EQ(stat(SetupFile(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
        EXPECT_EQ(st.st_gid, PracticeUsers::Gid(users.group)) << name;
    }
}

TEST_F(SetupUsersTest, SavesAtTheSameMomentKeepBothUsersPasswords)
{
    Setup(users.a, {"USERID=ACME01"});
    for (int round = 0; round < 4; ++round) {
        const std::string pa = "A-pass" + std::to_string(round), pb = "B-pass" + std::to_string(round);
        const auto a = users.StartAs(users.a, {SETUP_USER_PROCESS, users.practice, "Password=" + pa});
        const auto b = users.StartAs(users.b, {SETUP_USER_PROCESS, users.practice, "Password=" + pb});
        users.Wait(a.pid);
        users.Wait(b.pid);
        EXPECT_THAT(Setup(users.a), HasSubstr("USERID=ACME01\nPassword=" + pa + "\n")) << round;
        EXPECT_THAT(Setup(users.b), HasSubstr("USERID=ACME01\nPassword=" + pb + "\n")) << round;
    }
}

TEST_F(SetupUsersTest, AFileOnlyItsOwnerMayReadIsNamedAndNeverBlankedByAnotherUsersSave)
{
    Setup(users.a, {"USERID=ACME01", "Password=A-secret1"});
    // As an older version left it: the owner's alone.
    chmod(SetupFile("CAREVU.INI").c_str(), 0600);
    const std::string before = TempFolder::ReadText(SetupFile("CAREVU.INI"));

    const std::string savedByB = Setup(users.b, {"USERID=OTHER"});
    EXPECT_THAT(savedByB, HasSubstr("Warning: The settings file " + SetupFile("CAREVU.INI") +
                                    " cannot be read (Permission denied)"));
    EXPECT_THAT(savedByB, HasSubstr("chmod 660 " + SetupFile("CAREVU.INI")));
    EXPECT_THAT(savedByB, HasSubstr("Error: The settings could not be saved: Unable to write to " +
                                    SetupFile("CAREVU.INI")));
    EXPECT_EQ(TempFolder::ReadText(SetupFile("CAREVU.INI")), before);

    // The owner's next start shares it with the group.
    EXPECT_THAT(Setup(users.a), HasSubstr("USERID=ACME01\nPassword=A-secret1\n"));
    EXPECT_THAT(Setup(users.b), HasSubstr("USERID=ACME01\n"));
}

} // namespace
