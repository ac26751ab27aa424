// The clearinghouse settings file: hosts and ports the practice sets,
// the built-in values where it sets none, read again at every use.
#include "ClearinghouseEndpoints.h"
#include "ClearinghouseHosts.h"
#include "TransferFixture.h"

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(ClearinghouseEndpoints, MissingFileGivesTheBuiltInValues)
{
    TempFolder dir;
    const TClearinghouseEndpoints endpoints(dir / "clearinghouses.ini");
    EXPECT_EQ(endpoints.AvailityHost(true), AvailityProductionHost);
    EXPECT_EQ(endpoints.AvailityHost(false), AvailityTestHost);
    EXPECT_EQ(endpoints.CareVuMainHost(), CareVuMainHost);
    EXPECT_EQ(endpoints.CareVuFtpHost(), CareVuFtpHost);
    EXPECT_EQ(endpoints.CareVuRootHosts(), CareVuRootHosts);
    EXPECT_EQ(endpoints.Port("AVAILITY"), 0);
}

TEST(ClearinghouseEndpoints, ValuesOfTheFileWinAndAreReadAtEachUse)
{
    TempFolder dir;
    const TClearinghouseEndpoints endpoints(dir / "clearinghouses.ini");
    TempFolder::WriteText(dir / "clearinghouses.ini", "[availity]\nproductionhost = sftp.availity.test\n"
                                                      "TestHost=\n[CAREVU]\nFtpHost=ftp.carevu.test\n"
                                                      "RootHosts=;10.1.1.1;ftp.carevu.test;\n");
    EXPECT_EQ(endpoints.AvailityHost(true), "sftp.availity.test");
    EXPECT_EQ(endpoints.AvailityHost(false), AvailityTestHost) << "an empty value keeps the built-in one";
    EXPECT_EQ(endpoints.CareVuFtpHost(), "ftp.carevu.test");
    EXPECT_EQ(endpoints.CareVuMainHost(), CareVuMainHost);
    EXPECT_EQ(endpoints.CareVuRootHosts(), ";10.1.1.1;ftp.carevu.test;");

    TempFolder::WriteText(dir / "clearinghouses.ini", "[AVAILITY]\nProductionHost=other.availity.test\n");
    EXPECT_EQ(endpoints.AvailityHost(true), "other.availity.test");
}

struct PortCase {
    const char *written;
    int32_t port;
};

class ClearinghousePortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(ClearinghousePortTest, OnlyADecimalPortNumberCounts)
{
    TempFolder dir;
    TempFolder::WriteText(dir / "clearinghouses.ini", std::string("[AVAILITY]\nPort=") + GetParam().written + "\n");
    EXPECT_EQ(TClearinghouseEndpoints(dir / "clearinghouses.ini").Port("AVAILITY"), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Ports, ClearinghousePortTest,
                         ::testing::Values(PortCase{"2222", 2222}, PortCase{" 990 ", 990}, PortCase{"", 0},
                                           PortCase{"0", 0}, PortCase{"65536", 0}, PortCase{"0x50", 0},
                                           PortCase{"21abc", 0}, PortCase{"-21", 0}));

// The routines take their hosts and ports from the file when the caller
// leaves them to the profile.
class EndpointsRoadTest : public TransferTest {
protected:
    void Settings(const std::string &text)
    {
        routines.EndpointsFile = config / "clearinghouses.ini";
        TempFolder::WriteText(routines.EndpointsFile, text);
    }
};

TEST_F(EndpointsRoadTest, AvailityPortComesFromTheFile)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    routines.PortOverride = 0;
    Settings("[AVAILITY]\nPort=" + std::to_string(server->Port()) + "\n");
    EXPECT_TRUE(routines.ftpAVAILITY(Claim(), kTestUser, kTestPassword, "127.0.0.1", Local(), 0, 1));
    EXPECT_THAT(ServerTree(), ElementsAre("SendFiles/", "SendFiles/240305140709p.xmt"));
}

TEST_F(EndpointsRoadTest, CareVuHostPortAndRootListComeFromTheFile)
{
    UseServer(TestServer::Sftp, {"IN/X12_837P_5010_A1/"});
    routines.PortOverride = 0;
    Settings("[CAREVU]\nFtpHost=127.0.0.1\nRootHosts=;127.0.0.1;\nPort=" + std::to_string(server->Port()) + "\n");
    EXPECT_TRUE(routines.ftpCareVu(Claim(), kTestUser, kTestPassword, "", "P", Local(), 0, 1));
    EXPECT_THAT(ServerTree(), ElementsAre("IN/", "IN/X12_837P_5010_A1/", "IN/X12_837P_5010_A1/240305140709p.xmt"));
    EXPECT_EQ(windows.caption, "FTP Transmit.SSH  127.0.0.1:" + std::to_string(server->Port()))
        << "the port of the settings file, which the connection uses";
}

TEST_F(EndpointsRoadTest, UnresolvableHostIsNamedInTheMessage)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    EXPECT_FALSE(routines.ftpAVAILITY(Claim(), kTestUser, kTestPassword, "no-such-host.invalid", Local(), 0, 1));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("Could not connect to no-such-host.invalid:"));
    EXPECT_THAT(Messages()[0], HasSubstr(" Check this computer's network connection and the server and port in the "
                                         "[AVAILITY] section of " + routines.EndpointsFile + ", then try again."));
    EXPECT_THAT(Messages()[0], HasSubstr("The claims were not sent."));
}

// A clearinghouse with a certificate of its own: the refusal says which
// setting trusts it and with what; either setting then lets the claims through.
TEST_F(EndpointsRoadTest, OwnCertificateIsRefusedWithTheSettingToTrustItThenAccepted)
{
    UseServer(TestServer::FtpsImplicit, {"SendFiles/"});
    routines.ftpConn.CAInfo.clear();
    Settings("");
    EXPECT_FALSE(routines.ftpAVAILITY(Claim(), kTestUser, kTestPassword, "127.0.0.1", Local(), 2, 1));
    const std::string fingerprint = routines.ftpConn.CertificateFingerprint();
    ASSERT_EQ(fingerprint.size(), 95u) << "32 bytes as AB:CD:...";
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("not trusted (SHA-256 fingerprint " + fingerprint + ")"));
    // The network library's reason, then the advice as a sentence of its own.
    EXPECT_THAT(Messages()[0], ::testing::ContainsRegex("[a-z]\\. If your clearinghouse confirms this fingerprint"));
    EXPECT_THAT(Messages()[0], HasSubstr("CertificateSHA256=" + fingerprint + " in the [AVAILITY] section of "
                                         + routines.EndpointsFile));
    EXPECT_THAT(Messages()[0], HasSubstr("The claims were not sent."));
    EXPECT_THAT(ServerTree(), ElementsAre("SendFiles/"));

    const std::string settings[] = {"[AVAILITY]\nCertificateSHA256=" + fingerprint + "\n",
                                    "[AVAILITY]\nCertificateFile=" + server->Server().CertFile() + "\n"};
    int n = 0;
    for (const std::string &text : settings) {
        SCOPED_TRACE(text);
        Settings(text);
        routines.ftpConn.CAInfo.clear();
        const std::string name = "24030514071" + std::to_string(n++) + "p.xmt";
        EXPECT_TRUE(routines.ftpAVAILITY(Claim(name), kTestUser, kTestPassword, "127.0.0.1", Local(), 2, 1));
        EXPECT_THAT(ServerTree(), ::testing::Contains("SendFiles/" + name));
    }
    EXPECT_EQ(Messages().size(), 1u);
}

} // namespace
