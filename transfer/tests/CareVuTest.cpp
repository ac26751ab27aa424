#include "TransferFixture.h"

#include <filesystem>
#include <set>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class CareVuTest : public TransferTest {
protected:
    bool Run(const std::string &file, const std::string &claimType = "P")
    {
        return routines.ftpCareVu(file, kTestUser, kTestPassword, "127.0.0.1", claimType, Local(), 0, 1);
    }
};

// A host outside the root list keeps each account in "/<user>/<user>_ftp/".
const char *const UserRoot = "emcuser/emcuser_ftp/";

struct InboundCase {
    const char *claimType;
    const char *serverFolder; // below IN/ of the user's root; nullptr: none
    bool result;
    const char *uploaded;     // below the user's root; nullptr: nothing
    const char *message;      // nullptr: none
};

class CareVuInboundTest : public CareVuTest, public ::testing::WithParamInterface<InboundCase> {};

TEST_P(CareVuInboundTest, UploadsIntoTheInboundFolderOfTheClaimType)
{
    const InboundCase &c = GetParam();
    std::string in = std::string(UserRoot) + "IN/";
    if (c.serverFolder)
        UseServer(TestServer::Sftp, {(in + c.serverFolder + "/").c_str()});
    else
        UseServer(TestServer::Sftp, {in.c_str()});

    EXPECT_EQ(Run(Claim(), c.claimType), c.result);
    if (c.uploaded)
        EXPECT_EQ(ServedText(std::string(UserRoot) + c.uploaded), "ISA*00*claim~");
    else
        EXPECT_EQ(ServerTree().size(), c.serverFolder ? 4u : 3u) << "nothing uploaded";
    if (c.message)
        EXPECT_THAT(Messages(), ElementsAre(std::string(c.message) + " The folder /" + UserRoot +
                                            (c.claimType == std::string("I") ? "IN/x12_837i_5010_a2/"
                                                                             : "IN/X12_837P_5010_A1/") +
                                            " is not on 127.0.0.1:" + std::to_string(server->Port()) +
                                            ", so the claims were not sent. Ask CAREVU to set up this folder for "
                                            "your user ID, then send again."));
    else
        EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(windows.caption, "FTP Transmit.SSH  127.0.0.1:" + std::to_string(server->Port()));
}

INSTANTIATE_TEST_SUITE_P(
    ClaimTypes, CareVuInboundTest,
    ::testing::Values(
        InboundCase{"P", "X12_837P_5010_A1", true, "IN/X12_837P_5010_A1/240305140709p.xmt", nullptr},
        InboundCase{"p", "X12_837P_5010_A1", true, "IN/X12_837P_5010_A1/240305140709p.xmt", nullptr},
        // The institutional folder is written in lower case, and found without case.
        InboundCase{"I", "x12_837i_5010_a2", true, "IN/x12_837i_5010_a2/240305140709p.xmt", nullptr},
        InboundCase{"P", "X12_837I_5010_A2", false, nullptr,
                    "The inbound professional claims directory could not be found."},
        InboundCase{"I", nullptr, false, nullptr, "The inbound institutional directory could not be found."},
        // Another claim type sends nothing and says nothing; the listing's own
        // success in the sending phase is what the result then shows.
        InboundCase{"X", "X12_837P_5010_A1", true, nullptr, nullptr}));

TEST_F(CareVuTest, HostInTheRootListWorksFromTheServerRoot)
{
    UseServer(TestServer::Sftp, {"IN/X12_837P_5010_A1/"});
    routines.CareVuRootHosts = ";192.0.2.10;127.0.0.1;";
    EXPECT_TRUE(Run(Claim()));
    EXPECT_EQ(ServedText("IN/X12_837P_5010_A1/240305140709p.xmt"), "ISA*00*claim~");
}

TEST_F(CareVuTest, ResponsesComeOnlyFromTheSubFoldersOfOut)
{
    std::string out = std::string(UserRoot) + "out/";
    UseServer(TestServer::Sftp, {(out + "loose.txt").c_str(), (out + "999/r1.999").c_str(),
                                 (out + "999/r2.999").c_str(), (out + "277CA/s1.277").c_str(),
                                 (out + ".old/kept.999").c_str()});

    EXPECT_FALSE(Run(""));
    EXPECT_THAT(LocalFiles(), ElementsAre("r1.999", "r2.999", "s1.277"));
    EXPECT_THAT(Added(), ElementsAre("r1.999", "r2.999", "s1.277"));
    EXPECT_THAT(ServerTree(),
                ElementsAre("emcuser/", "emcuser/emcuser_ftp/", "emcuser/emcuser_ftp/out/",
                            "emcuser/emcuser_ftp/out/.old/", "emcuser/emcuser_ftp/out/.old/kept.999",
                            "emcuser/emcuser_ftp/out/277CA/", "emcuser/emcuser_ftp/out/999/",
                            "emcuser/emcuser_ftp/out/loose.txt"));
    EXPECT_THAT(routines.mmoOut, ::testing::UnorderedElementsAre(".OLD", "999", "277CA"));
}

TEST_F(CareVuTest, OneNameInTwoFoldersGivesTwoLocalFiles)
{
    std::string out = std::string(UserRoot) + "out/";
    UseServer(TestServer::Sftp, {(out + "999/report.txt=from 999").c_str(), (out + "277CA/report.txt=from 277CA").c_str()});

    EXPECT_FALSE(Run(""));
    EXPECT_THAT(LocalFiles(), ElementsAre("report.txt", "report_1.txt"));
    std::set<std::string> texts = {TempFolder::ReadText(Local() + "report.txt"),
                                   TempFolder::ReadText(Local() + "report_1.txt")};
    EXPECT_THAT(texts, ElementsAre("from 277CA", "from 999"));
    EXPECT_THAT(Added(), ElementsAre("report.txt", "report_1.txt"));
    EXPECT_THAT(ServerTree(), ElementsAre("emcuser/", "emcuser/emcuser_ftp/", "emcuser/emcuser_ftp/out/",
                                          "emcuser/emcuser_ftp/out/277CA/", "emcuser/emcuser_ftp/out/999/"));
}

TEST_F(CareVuTest, SubFoldersAreEnteredUnderTheNamesTheListingGives)
{
    // This server tells case apart: it has "reports", no "REPORTS".
    UseServer(TestServer::Sftp, {(std::string(UserRoot) + "out/reports/r.txt").c_str()});
    EXPECT_FALSE(Run(""));
    EXPECT_THAT(Added(), ElementsAre("r.txt"));
    EXPECT_THAT(routines.mmoOut, ElementsAre("REPORTS"));
    EXPECT_THAT(ServerTree(), ElementsAre("emcuser/", "emcuser/emcuser_ftp/", "emcuser/emcuser_ftp/out/",
                                          "emcuser/emcuser_ftp/out/reports/"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(windows.closed, 1);
}

} // namespace

namespace {

TEST_F(CareVuTest, WrongPasswordIsShownAndNothingIsSent)
{
    UseServer(TestServer::Sftp, {(std::string(UserRoot) + "IN/X12_837P_5010_A1/").c_str()});
    EXPECT_FALSE(routines.ftpCareVu(Claim(), kTestUser, "wrongpass", "127.0.0.1", "P", Local(), 0, 1));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "error");
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("Could not connect to 127.0.0.1:" + std::to_string(server->Port())));
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("The claims were not sent."));
    EXPECT_THAT(prompter.shown[0].text, ::testing::Not(HasSubstr("wrongpass")));
    EXPECT_EQ(ServerTree().size(), 4u) << "nothing uploaded";
    EXPECT_EQ(windows.closed, 1);
}

TEST_F(CareVuTest, ServerGoneSaysTheReportsCouldNotBeDownloaded)
{
    UseServer(TestServer::Sftp, {});
    TempFolder root;
    TestServer gone(TestServer::Sftp, root.Path(), kTestUser, kTestPassword);
    routines.PortOverride = gone.Port();
    gone.Stop();

    EXPECT_FALSE(Run(""));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("Could not connect to 127.0.0.1:"));
    EXPECT_THAT(Messages()[0], HasSubstr("The reports could not be downloaded."));
    EXPECT_TRUE(routines.ReceiveFailed);
    EXPECT_EQ(windows.closed, 1);
}

} // namespace

namespace {

TEST_F(CareVuTest, SslChoiceSendsAndReceivesOverImplicitFtps)
{
    const std::string user = UserRoot;
    UseServer(TestServer::FtpsImplicit, {(user + "IN/X12_837P_5010_A1/").c_str(), (user + "out/999/r.999").c_str()});
    EXPECT_TRUE(routines.ftpCareVu(Claim(), kTestUser, kTestPassword, "127.0.0.1", "P", Local(), 1, 1));
    EXPECT_EQ(windows.caption, "FTP Transmit.SSL  127.0.0.1:" + std::to_string(server->Port()));
    EXPECT_FALSE(routines.ftpCareVu("", kTestUser, kTestPassword, "127.0.0.1", "P", Local(), 1, 1));
    EXPECT_EQ(ServedText(user + "IN/X12_837P_5010_A1/240305140709p.xmt"), "ISA*00*claim~");
    EXPECT_THAT(Added(), ElementsAre("r.999"));
    EXPECT_FALSE(std::filesystem::exists(server->Root() + "/" + user + "out/999/r.999"));
    EXPECT_THAT(Messages(), IsEmpty());
}

} // namespace
