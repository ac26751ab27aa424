// A line that drops during the upload, or a server that drops the file: neither
// profile the program sends through leaves a truncated claim file where the
// clearinghouse picks files up, nor counts the claims as sent.
#include "TransferFixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

struct DroppedCase {
    const char *name;
    const char *inbound; // the profile's inbound folder on the test server
    bool (*send)(TransferRoutines &, const std::string &claim, const std::string &local);
};

void PrintTo(const DroppedCase &c, std::ostream *os) { *os << c.name; }

class DroppedUploadTest : public TransferTest, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedUploadTest, PartialClaimFileIsRemovedAndTheClaimsAreNotSent)
{
    UseServer(TestServer::Sftp, {GetParam().inbound});
    const std::string claim = data / "240305140709p.xmt";
    TempFolder::WriteText(claim, std::string(300000, 'C'));
    {
        DroppedLine line(*server, 30000);
        EXPECT_FALSE(GetParam().send(routines, claim, Local()));
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("The upload of " + claim));
    EXPECT_THAT(Messages()[0], HasSubstr("The partial file was removed from the server."));
    EXPECT_THAT(Messages()[0], HasSubstr("The claims were not sent."));
    EXPECT_THAT(ServerTree(), ::testing::Not(::testing::Contains(HasSubstr(".xmt"))));
    EXPECT_EQ(windows.closed, 1);
}

TEST_P(DroppedUploadTest, FileDiscardedAtItsCloseLeavesTheClaimsUnsent)
{
    UseServer(TestServer::Sftp, {GetParam().inbound});
    const std::string claim = data / "240305140709p.xmt";
    TempFolder::WriteText(claim, std::string(30000, 'C'));
    {
        ServerControl discarding(*server, ".failclose", "fail");
        EXPECT_FALSE(GetParam().send(routines, claim, Local()));
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("The claims were not sent."));
    EXPECT_THAT(ServerTree(), ::testing::Not(::testing::Contains(HasSubstr(".xmt"))));
}

TEST_P(DroppedUploadTest, ClaimFileOfThatNameOnTheServerIsNotReplaced)
{
    const std::string earlier = std::string(GetParam().inbound) + "240305140709p.xmt=sent earlier";
    UseServer(TestServer::Sftp, {GetParam().inbound, earlier.c_str()});
    const std::string claim = data / "240305140709p.xmt";
    TempFolder::WriteText(claim, "new claims");
    EXPECT_FALSE(GetParam().send(routines, claim, Local()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("already on the server"));
    EXPECT_THAT(Messages()[0], HasSubstr("The claims were not sent."));
    EXPECT_EQ(ServedText(std::string(GetParam().inbound) + "240305140709p.xmt"), "sent earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, DroppedUploadTest,
    ::testing::Values(DroppedCase{"AVAILITY", "SendFiles/",
                                  [](TransferRoutines &r, const std::string &claim, const std::string &local) {
                                      return r.ftpAVAILITY(claim, kTestUser, kTestPassword, "127.0.0.1", local, 0, 1);
                                  }},
                      DroppedCase{"CAREVU", "emcuser/emcuser_ftp/IN/X12_837P_5010_A1/",
                                  [](TransferRoutines &r, const std::string &claim, const std::string &local) {
                                      return r.ftpCareVu(claim, kTestUser, kTestPassword, "127.0.0.1", "P", local, 0,
                                                         1);
                                  }}),
    [](const ::testing::TestParamInfo<DroppedCase> &info) { return std::string(info.param.name); });

} // namespace
