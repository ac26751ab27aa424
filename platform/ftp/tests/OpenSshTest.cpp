// The SFTP client against a real OpenSSH server: servers that offer only an
// RSA key (which must be spoken with rsa-sha2 signatures), only ed25519, or
// all three kinds.
#include "AimClient.h"
#include "OpenSshServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class OpenSshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = OpenSshServer::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    void Reach(const OpenSshServer &server, const std::string &password = kOpenSshPassword)
    {
        AimClient(client, server.Port(), ftpProtocolSFTP, kOpenSshUser, password, dir / "known_hosts");
        client.OnUnknownHostKey = [this](const THostKeyQuestion &q) {
            questions.push_back(q);
            return true;
        };
    }

    TempFolder dir;
    TFtpClientCom client;
    std::vector<THostKeyQuestion> questions;
};

TEST_F(OpenSshTest, SendAndReceiveWithEachKindOfHostKey)
{
    struct Case {
        std::vector<std::string> keys;
        const char *offered; // the type asked about
    };
    const Case cases[] = {
        {{"rsa"}, "ssh-rsa"},
        {{"ed25519"}, "ssh-ed25519"},
        {{"rsa", "ecdsa", "ed25519"}, "ssh-ed25519"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered + std::string(" of ") + std::to_string(c.keys.size()));
        OpenSshServer server(c.keys);
        fs::remove(dir / "known_hosts");
        questions.clear();
        Reach(server);
        client.Connect();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].KeyType, c.offered);
        const std::string type = std::string(c.offered) == "ssh-rsa" ? "rsa" : "ed25519";
        EXPECT_EQ(questions[0].Fingerprint, server.Fingerprint(type)) << "not what ssh-keygen -lf shows";
        EXPECT_TRUE(questions[0].KnownKeys.empty());

        TempFolder::WriteText(dir / "claim.xmt", std::string(100000, 'C'));
        client.PutFile(dir / "claim.xmt", server.Root());
        client.ListDir(server.Root());
        std::vector<std::string> names;
        for (int16_t i = 0; i < client.DirItems().Count(); ++i)
            if (client.DirItems().Item(i).Name != "." && client.DirItems().Item(i).Name != "..")
                names.push_back(client.DirItems().Item(i).Name);
        EXPECT_EQ(names, std::vector<std::string>{"claim.xmt"}) << "nothing but the claim file, under its name";
        fs::create_directory(dir / "got");
        client.GetFile(dir / "got", server.Root() + "/claim.xmt");
        EXPECT_EQ(TempFolder::ReadText(dir / "got/claim.xmt"), std::string(100000, 'C'));
        fs::remove_all(dir / "got");
        client.Disconnect();

        client.Connect();
        EXPECT_EQ(questions.size(), 1u) << "a trusted key is asked about again";
        client.Disconnect();
    }
}

TEST_F(OpenSshTest, KeyOnRecordIsTheOneChosenAmongSeveral)
{
    OpenSshServer server({"rsa", "ecdsa", "ed25519"});
    Reach(server);
    TempFolder::WriteText(dir / "known_hosts", server.KnownHostsLine("rsa"));
    client.Connect();
    EXPECT_TRUE(questions.empty()) << questions[0].KeyType;
    client.Disconnect();
}

TEST_F(OpenSshTest, RefusedLoginSaysSoAndKeyOnlyServerSaysWhy)
{
    {
        OpenSshServer server({"ed25519"});
        Reach(server, "wrong-password");
        try {
            client.Connect();
            FAIL() << "logged in with a wrong password";
        } catch (const EFtpError &e) {
            EXPECT_EQ(e.ErrorCode, ftpErrLogin) << e.what();
            EXPECT_STREQ(e.what(), "The server refused the login.");
        }
    }
    {
        OpenSshServer server({"ed25519"}, false);
        Reach(server);
        try {
            client.Connect();
            FAIL() << "logged in where only keys are accepted";
        } catch (const EFtpError &e) {
            EXPECT_EQ(e.ErrorCode, ftpErrNoPasswordLogin) << e.what();
            EXPECT_NE(std::string(e.what()).find("only key login"), std::string::npos) << e.what();
        }
    }
}

} // namespace
