#include "TransferFixture.h"

#include "ClearinghouseHosts.h"

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

class AvailityTest : public TransferTest {
protected:
    bool Send(const std::string &file) { return routines.ftpAVAILITY(file, kTestUser, kTestPassword, "127.0.0.1", Local(), 0, 1); }
    bool Receive() { return Send(""); }
};

TEST_F(AvailityTest, SendUploadsTheClaimFileIntoSendFiles)
{
    UseServer(TestServer::Sftp, {"SendFiles/", "ReceiveFiles/waiting.999"});
    const std::string claim = Claim();

    EXPECT_TRUE(Send(claim));
    EXPECT_EQ(ServedText("SendFiles/240305140709p.xmt"), "ISA*00*claim~");
    // The send call fetches nothing.
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/", "ReceiveFiles/waiting.999", "SendFiles/",
                                          "SendFiles/240305140709p.xmt"));
    EXPECT_EQ(windows.caption, "ftp.SSH  127.0.0.1:" + std::to_string(server->Port())) << "the port in use";
    EXPECT_EQ(windows.shown, 1);
    EXPECT_EQ(windows.closed, 1);
    // In the order things happened; each finished step says what finished.
    EXPECT_THAT(windows.status,
                ElementsAre("Connecting to 127.0.0.1:" + std::to_string(server->Port()) + "...",
                            StartsWith("Connection to 127.0.0.1:"), "Get root file list.", "Listing of / finished.",
                            "Sending file " + claim, "Upload of " + claim + " to /SendFiles finished."));
    EXPECT_GT(windows.progressShown, 0);
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(AvailityTest, ReceiveFetchesEachWaitingFileDeletesItAndListsIt)
{
    UseServer(TestServer::Sftp, {"SendFiles/", "ReceiveFiles/a.999", "ReceiveFiles/b.277", "ReceiveFiles/Older/",
                                 "ReceiveFiles/Older/c.999"});

    // Receiving never enters the sending phase, so its result is always false.
    EXPECT_FALSE(Receive());
    EXPECT_EQ(TempFolder::ReadText(Local() + "a.999"), "ReceiveFiles/a.999");
    EXPECT_THAT(LocalFiles(), ElementsAre("a.999", "b.277"));
    EXPECT_THAT(Added(), ElementsAre("a.999", "b.277"));
    // Sub-folders are left alone.
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/", "ReceiveFiles/Older/", "ReceiveFiles/Older/c.999",
                                          "SendFiles/"));
    EXPECT_THAT(routines.mmoDirContent, ::testing::UnorderedElementsAre("A.999", "B.277"));
    EXPECT_THAT(windows.StatusText(),
                HasSubstr("Get root file list.\nListing of / finished.\nGet outbound file list.\n"
                          "Listing of /ReceiveFiles finished.\nGot list.\nGetting file a.999\n"
                          "Download of /ReceiveFiles/a.999 finished.\n"
                          "Removal of /ReceiveFiles/a.999 from the server finished.\n"));
}

TEST_F(AvailityTest, NameLeftFromAnEarlierRunIsKeptAndTheNewFileGetsItsOwnName)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/a.999=new", "ReceiveFiles/b.277=b"});
    TempFolder::WriteText(Local() + "a.999", "earlier");
    TempFolder::WriteText(Local() + "a_1.999", "earlier too");

    EXPECT_FALSE(Receive());
    EXPECT_EQ(TempFolder::ReadText(Local() + "a.999"), "earlier");
    EXPECT_EQ(TempFolder::ReadText(Local() + "a_1.999"), "earlier too");
    EXPECT_EQ(TempFolder::ReadText(Local() + "a_2.999"), "new");
    EXPECT_THAT(Added(), ElementsAre("a_2.999", "b.277"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/"));
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(AvailityTest, FileThatCannotBeFetchedStaysAndTheOthersStillCome)
{
    // "gone.999" is listed but was taken by another workstation meanwhile.
    UseServer(TestServer::Sftp, {"ReceiveFiles/a.999", "ReceiveFiles/.hostile=gone.999", "ReceiveFiles/z.999"});

    EXPECT_FALSE(Receive());
    EXPECT_THAT(Added(), ElementsAre("a.999", "z.999"));
    EXPECT_THAT(LocalFiles(), ElementsAre("a.999", "z.999"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("The file /ReceiveFiles/gone.999 could not be downloaded and stays on the server: "));
    EXPECT_THAT(Messages()[0], Not(HasSubstr("The reports could not be downloaded.")));
    EXPECT_FALSE(routines.ReceiveFailed);
    EXPECT_EQ(windows.closed, 1);
    EXPECT_NE(routines.ftpConn.State(), ftpConnected);
}

TEST_F(AvailityTest, EmptyOutboundFolderAddsNothing)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    EXPECT_FALSE(Receive());
    EXPECT_EQ(windows.status.back(), "Got list.");
    EXPECT_THAT(windows.added, IsEmpty());
}

TEST_F(AvailityTest, ListingErrorIsShownAndTheRoadStillEnds)
{
    // The lookup ignores case, but the listing uses the folder's own spelling,
    // which this server does not have.
    UseServer(TestServer::Sftp, {"receivefiles/"});
    EXPECT_FALSE(Receive());
    EXPECT_EQ(windows.closed, 1);
    EXPECT_NE(routines.ftpConn.State(), ftpConnected);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "error");
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("Could not list /ReceiveFiles: "));
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("The reports could not be downloaded."));
    EXPECT_TRUE(routines.ReceiveFailed);
}

TEST_F(AvailityTest, MissingFoldersAreReportedAndTheSendFails)
{
    UseServer(TestServer::Sftp, {"Other/"});
    EXPECT_FALSE(Send(Claim()));
    EXPECT_FALSE(Receive());
    const std::string where = "127.0.0.1:" + std::to_string(server->Port());
    EXPECT_THAT(Messages(),
                ElementsAre("The inbound directory could not be found on the server. The folder /SendFiles/ is not on "
                                + where + ", so the claims were not sent. Ask AVAILITY to set up this folder for "
                                          "your user ID, then send again.",
                            "Outbound directory could not be found. The folder /ReceiveFiles/ is not on " + where +
                                ", so no reports were downloaded. Ask AVAILITY to set up this folder for your user "
                                "ID."));
    EXPECT_TRUE(routines.ReceiveFailed) << "the road then does not add that no reports were downloaded";
    EXPECT_THAT(ServerTree(), ElementsAre("Other/"));
}

TEST_F(AvailityTest, FailedUploadMakesTheResultFalse)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    EXPECT_FALSE(Send(data / "no-such-claim.xmt"));
    EXPECT_THAT(windows.StatusText(), HasSubstr("no-such-claim.xmt to /SendFiles failed: Cannot open file"));
    EXPECT_THAT(windows.StatusText(), HasSubstr("(error 1003)"));
    EXPECT_THAT(ServerTree(), ElementsAre("SendFiles/"));
}

TEST_F(AvailityTest, HostileNamesInTheListingAreNeverUsedAsLocalPaths)
{
    const std::string longName(300, 'n');
    const std::string hostile = "ReceiveFiles/.hostile=../escape.txt\n..\\escape.txt\n/etc/passwd\n..\n" + longName + ".999\n";
    UseServer(TestServer::Sftp, {"SendFiles/", "ReceiveFiles/good.999", "escape.txt", hostile.c_str()});
    fs::path outside = fs::path(local.Path()).parent_path() / "escape.txt";
    fs::remove(outside);

    EXPECT_FALSE(Receive()); // ends, though no free-name search could succeed for the long name
    EXPECT_THAT(LocalFiles(), ElementsAre("good.999"));
    EXPECT_THAT(Added(), ElementsAre("good.999"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_THAT(ServerTree(), ::testing::Contains("escape.txt"));
    // Named to the operator at the end, and left on the server for another way.
    ASSERT_EQ(Messages().size(), 1u);
    for (const std::string &name : std::vector<std::string>{"../escape.txt", "..\\escape.txt", "/etc/passwd", longName + ".999"})
        EXPECT_THAT(Messages()[0], HasSubstr("/ReceiveFiles/" + name + " has a name that cannot be stored on this computer"));
}

TEST_F(AvailityTest, LinkBesideTheReceivedNameIsNeverWrittenThrough)
{
    UseServer(TestServer::Sftp, {"SendFiles/", "ReceiveFiles/X.999=report"});
    TempFolder elsewhere;
    TempFolder::WriteText(elsewhere / "victim", "keep");
    fs::create_symlink(elsewhere / "victim", local / "X.999.part");
    fs::create_symlink(elsewhere / "victim", local / ".download-000000");

    Receive();
    EXPECT_EQ(TempFolder::ReadText(local / "X.999"), "report");
    EXPECT_EQ(TempFolder::ReadText(elsewhere / "victim"), "keep");
    EXPECT_TRUE(fs::is_symlink(local / "X.999.part"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/", "SendFiles/"));
}

TEST_F(AvailityTest, RefusedLoginEndsWithoutUploadAndWithoutThePassword)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    EXPECT_FALSE(routines.ftpAVAILITY(Claim(), kTestUser, "wrongpass", "127.0.0.1", Local(), 0, 1));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("The server refused the login. Check the user ID and password in Setup."));
    EXPECT_THAT(ServerTree(), ElementsAre("SendFiles/"));
    EXPECT_EQ(windows.closed, 1);
    EXPECT_THAT(windows.StatusText(), HasSubstr("Connection to 127.0.0.1:"));
    EXPECT_THAT(windows.StatusText(), HasSubstr(" failed: "));
    EXPECT_THAT(windows.StatusText(), Not(HasSubstr("wrongpass")));
}

// The program has no key login: asking the clerk to check the password
// would send them the wrong way.
TEST_F(AvailityTest, KeyOnlyServerSaysThePasswordLoginMustBeAllowed)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    ServerControl keyOnly(*server, ".keyonly", "");
    EXPECT_FALSE(Send(Claim()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("it accepts no password login (only key login). The clearinghouse must allow "
                                         "a password login for the user ID emcuser: "));
    EXPECT_THAT(Messages()[0], Not(HasSubstr("Check the user ID and password")));
    EXPECT_THAT(Messages()[0], HasSubstr("The claims were not sent."));
    EXPECT_FALSE(fs::exists(server->Root() + "/SendFiles/240305140709p.xmt"));
}

TEST_F(AvailityTest, ServerGoneIsShownWithTheEndpointAndTheClaimsUnsent)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    TempFolder root;
    auto gone = std::make_unique<TestServer>(TestServer::Sftp, root.Path(), kTestUser, kTestPassword);
    routines.PortOverride = gone->Port();
    gone->Stop();

    EXPECT_FALSE(Send(Claim()));
    ASSERT_EQ(Messages().size(), 1u);
    const std::string failed = "Could not connect to 127.0.0.1:" + std::to_string(routines.PortOverride) + ": ";
    EXPECT_THAT(Messages()[0], HasSubstr(failed));
    EXPECT_EQ(Messages()[0].find(failed, Messages()[0].find(failed) + 1), std::string::npos) << "said once";
    EXPECT_THAT(Messages()[0], HasSubstr(" Check this computer's network connection and the server and port in the "
                                         "[AVAILITY] section of " + routines.EndpointsFile + ", then try again."));
    EXPECT_THAT(Messages()[0], HasSubstr("The claims were not sent."));
    EXPECT_EQ(windows.closed, 1);
    EXPECT_NE(routines.ftpConn.State(), ftpConnected);
}

TEST_F(AvailityTest, UnknownServerIsPutToTheOperatorWithItsFingerprint)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    fs::remove(routines.ftpConn.KnownHostsFile);

    prompter.answer(false);
    EXPECT_FALSE(Send(Claim()));
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].kind, "question");
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("127.0.0.1:" + std::to_string(server->Port())));
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("SHA256:"));
    EXPECT_THAT(prompter.shown[1].text, HasSubstr("was not accepted"));
    EXPECT_THAT(ServerTree(), ElementsAre("SendFiles/"));

    prompter.answer(true);
    EXPECT_TRUE(Send(Claim()));
    EXPECT_TRUE(Send(Claim("240305140710p.xmt"))); // known now: no further question
    EXPECT_EQ(prompter.shown.size(), 3u);
}

TEST_F(AvailityTest, ChangedHostKeyRefusesTheConnectionWithAClearMessage)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    // The test server's key type, another key.
    TempFolder::WriteText(routines.ftpConn.KnownHostsFile,
                          "[127.0.0.1]:" + std::to_string(server->Port())
                              + " ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBG5Wgwoh"
                                "VJzEyibzjMLg8mMxWRqzeM3I1jKIa1JjMfJBFCbaJNahmG3GPnPfQCjgyO7XEnPoIFLs1+fXEjhXCf4=\n");
    EXPECT_FALSE(Send(Claim()));
    EXPECT_THAT(windows.StatusText(), HasSubstr("has changed"));
    ASSERT_EQ(prompter.shown.size(), 1u) << "no question";
    EXPECT_EQ(prompter.shown[0].kind, "error");
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("has changed"));
    EXPECT_THAT(prompter.shown[0].text, HasSubstr(routines.ftpConn.KnownHostsFile));
    // The line to remove is named by its key type too: a server may have a line of each type.
    const std::string where = "127.0.0.1:" + std::to_string(server->Port());
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("ecdsa-sha2-nistp256 host key of " + where + " has changed"));
    EXPECT_THAT(prompter.shown[0].text, HasSubstr("remove the ecdsa-sha2-nistp256 line of [" + where.substr(0, 9) + "]"));
    EXPECT_THAT(ServerTree(), ElementsAre("SendFiles/"));
}

TEST_F(AvailityTest, KeyOfANewTypeFromAKnownServerIsAskedAboutAsSuch)
{
    UseServer(TestServer::Sftp, {"SendFiles/"});
    const std::string ed25519 = "AAAAC3NzaC1lZDI1NTE5AAAAIAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f";
    TempFolder::WriteText(routines.ftpConn.KnownHostsFile,
                          "[127.0.0.1]:" + std::to_string(server->Port()) + " ssh-ed25519 " + ed25519 + "\n");
    prompter.answer(false);
    EXPECT_FALSE(Send(Claim()));
    ASSERT_GE(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, "question");
    const std::string &text = prompter.shown[0].text;
    EXPECT_THAT(text, HasSubstr("is known on this computer with another key"));
    EXPECT_THAT(text, HasSubstr("ssh-ed25519 SHA256:"));
    EXPECT_THAT(text, HasSubstr("someone is in between"));
    EXPECT_THAT(text, HasSubstr("Its ecdsa-sha2-nistp256 host key fingerprint is SHA256:"));
    EXPECT_THAT(ServerTree(), ElementsAre("SendFiles/"));
}

TEST_F(AvailityTest, PgpChoiceTalksImplicitFtps)
{
    UseServer(TestServer::FtpsImplicit, {"SendFiles/", "ReceiveFiles/r1.999"});
    EXPECT_TRUE(routines.ftpAVAILITY(Claim(), kTestUser, kTestPassword, "127.0.0.1", Local(), 2, 1));
    EXPECT_EQ(windows.caption, "ftp.PGP  127.0.0.1:" + std::to_string(server->Port()));
    EXPECT_FALSE(routines.ftpAVAILITY("", kTestUser, kTestPassword, "127.0.0.1", Local(), 2, 1));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/", "SendFiles/", "SendFiles/240305140709p.xmt"));
    EXPECT_THAT(Added(), ElementsAre("r1.999"));
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(AvailityTest, PlainFtpChoiceWorksTheSameRoad)
{
    UseServer(TestServer::Ftp, {"SendFiles/", "ReceiveFiles/r1.txt"});
    EXPECT_TRUE(routines.ftpAVAILITY(Claim(), kTestUser, kTestPassword, "127.0.0.1", Local(), 1, 1));
    EXPECT_FALSE(routines.ftpAVAILITY("", kTestUser, kTestPassword, "127.0.0.1", Local(), 1, 1));
    EXPECT_EQ(windows.caption, "ftp.SSL  127.0.0.1:" + std::to_string(server->Port()));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/", "SendFiles/", "SendFiles/240305140709p.xmt"));
    EXPECT_THAT(Added(), ElementsAre("r1.txt"));
    // The server's replies are shown, the password never.
    EXPECT_THAT(windows.StatusText(), HasSubstr("230 "));
    EXPECT_THAT(windows.StatusText(), Not(HasSubstr(kTestPassword)));
}

} // namespace
