// Receives that meet a misbehaving server or another receive: every response
// ends in the working folder once, whole and under a name of its own, or
// stays on the server and is named.
#include "TransferFixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

namespace {

class ReceiveTest : public TransferTest {
protected:
    bool Receive() { return routines.ftpAVAILITY("", kTestUser, kTestPassword, "127.0.0.1", Local(), 0, 1); }
    // A response of the given size whose bytes tell where they belong.
    void Response(const std::string &name, size_t size)
    {
        std::string text;
        while (text.size() < size)
            text += name + ":" + std::to_string(text.size()) + "~";
        text.resize(size);
        TempFolder::WriteText(server->Root() + "/ReceiveFiles/" + name, text);
        sent[name] = text;
    }
    std::vector<std::string> Downloads() const
    {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(local.Path()))
            if (entry.path().filename().string().rfind(".download-", 0) == 0)
                found.push_back(entry.path().filename().string());
        return found;
    }
    std::map<std::string, std::string> sent;
};

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(ReceiveTest, LineDroppedDuringAFileIsConnectedAgainAndEveryFileComes)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    for (const char *name : {"r1.999", "r3.999", "r4.999", "r5.277"})
        Response(name, 2000);
    Response("r2.999", 200000); // the only one that goes past the drop
    ServerControl drop(*server, ".dropread", "60000");

    const auto started = Clock::now();
    Receive();
    EXPECT_LT(SecondsSince(started), routines.TimeoutOverride) << "no time-out was waited out";
    EXPECT_FALSE(fs::exists(server->Root() + "/.dropread")) << "the line was dropped";
    for (const auto &[name, text] : sent)
        EXPECT_TRUE(fs::exists(local / name) && TempFolder::ReadText(local / name) == text) << name;
    EXPECT_THAT(LocalFiles(), ElementsAre("r1.999", "r2.999", "r3.999", "r4.999", "r5.277"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(Downloads(), IsEmpty());
}

TEST_F(ReceiveTest, ServerThatStopsAnsweringEndsTheReceiveAtOnceWithTheRestNamed)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    for (const char *name : {"r1.999", "r2.999", "r4.999", "r5.277"})
        Response(name, 2000);
    Response("r3.999", 200000);
    ServerControl hang(*server, ".hangread", "60000");
    routines.TimeoutOverride = 2;

    const auto started = Clock::now();
    Receive();
    // One time-out for the hung file, not one more for each file after it.
    EXPECT_LT(SecondsSince(started), 2 * routines.TimeoutOverride);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("The file /ReceiveFiles/r3.999 could not be downloaded and stays on the server"));
    // What came is whole; what did not is on the server and, but for the hung file, named.
    std::vector<std::string> onServer;
    size_t came = 0;
    for (const auto &[name, text] : sent) {
        if (fs::exists(local / name)) {
            EXPECT_TRUE(TempFolder::ReadText(local / name) == text) << name;
            EXPECT_FALSE(fs::exists(server->Root() + "/ReceiveFiles/" + name));
            ++came;
            continue;
        }
        EXPECT_TRUE(fs::exists(server->Root() + "/ReceiveFiles/" + name)) << name;
        if (name != "r3.999")
            onServer.push_back(name);
    }
    if (!onServer.empty()) {
        EXPECT_THAT(Messages()[0], HasSubstr("These files stay on the server for the next receive: "));
        for (const std::string &name : onServer)
            EXPECT_THAT(Messages()[0], HasSubstr(name));
    }
    // The ending is true of what came, and does not say again what stays.
    if (came == 0)
        EXPECT_THAT(Messages()[0], HasSubstr("The reports could not be downloaded."));
    else
        EXPECT_THAT(Messages()[0], AllOf(HasSubstr(std::to_string(came) + (came == 1 ? " report was" : " reports were")
                                                   + " downloaded before that."),
                                         Not(HasSubstr("could not be downloaded."))));
    EXPECT_THAT(Messages()[0], Not(HasSubstr("next Receive Only")));
    EXPECT_THAT(Downloads(), IsEmpty());
}

TEST_F(ReceiveTest, CareVuReceiveThatTimedOutEntersNoFurtherFolder)
{
    UseServer(TestServer::Sftp, {"out/A/", "out/B/"});
    const std::string big(200000, 'x');
    TempFolder::WriteText(server->Root() + "/out/A/a.999", big);
    TempFolder::WriteText(server->Root() + "/out/B/b.999", big);
    ServerControl hang(*server, ".hangread", "60000");
    routines.TimeoutOverride = 2;
    routines.CareVuRootHosts = ";127.0.0.1;";

    const auto started = Clock::now();
    routines.ftpCareVu("", kTestUser, kTestPassword, "127.0.0.1", "P", Local(), 0, 1);
    EXPECT_LT(SecondsSince(started), 2 * routines.TimeoutOverride);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("could not be downloaded and stays on the server"));
    EXPECT_THAT(Messages()[0], Not(HasSubstr("Could not list")));
    EXPECT_THAT(ServerTree(), ::testing::IsSupersetOf({"out/A/a.999", "out/B/b.999"}));
}

TEST_F(ReceiveTest, NamePlantedDuringTheDownloadSurvives)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    Response("r.999", 150000);
    bool planted = false;
    routines.ftpConn.OnIdle = [&] {
        if (!planted && !Downloads().empty()) {
            TempFolder::WriteText(local / "r.999", "a racer's response");
            planted = true;
        }
    };

    {
        ServerControl slow(*server, ".slowread", "0.1");
        Receive();
    }
    ASSERT_TRUE(planted);
    EXPECT_EQ(TempFolder::ReadText(local / "r.999"), "a racer's response");
    EXPECT_TRUE(TempFolder::ReadText(local / "r_1.999") == sent["r.999"]);
    EXPECT_THAT(Added(), ElementsAre("r_1.999"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/"));
}

TEST_F(ReceiveTest, ResponseAlreadyHereWholeIsNotFetchedAsACopy)
{
    // An earlier receive stopped between its download and the server's delete.
    UseServer(TestServer::Sftp, {"ReceiveFiles/resp1.999=ISA*00*ack~", "ReceiveFiles/resp2.999=ISA*00*other~"});
    TempFolder::WriteText(local / "resp1.999", "ISA*00*ack~");

    Receive();
    EXPECT_THAT(LocalFiles(), ElementsAre("resp1.999", "resp2.999"));
    EXPECT_THAT(Added(), ElementsAre("resp1.999", "resp2.999"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/"));
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(ReceiveTest, LeftoversOfAStoppedReceiveAreClearedButNotThoseOfALiveOne)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/a.999"});
    TempFolder::WriteText(local / ".download-Ab12Cd", "half of an earlier file");
    Receive();
    EXPECT_THAT(LocalFiles(), ElementsAre("a.999"));

    // Another workstation's receive holds the folder and writes its copy.
    UseServerEntry("ReceiveFiles/b.999");
    TFolderLock other(local / ReceiveLockName);
    std::string holder;
    ASSERT_TRUE(other.TryTake("workstation=front-desk\nuser=ann\n", holder));
    TempFolder::WriteText(local / ".download-Xy34Zw", "being written");
    routines.ReceiveLockWait = 1;
    Receive();
    EXPECT_THAT(LocalFiles(), ElementsAre(".download-Xy34Zw", "a.999"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/", "ReceiveFiles/b.999"));
    EXPECT_THAT(windows.StatusText(), HasSubstr("Responses are being received on workstation front-desk (user ann); "
                                                "this receive waits until that one has ended."));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("Responses are still being received on workstation front-desk (user ann)"));
    // Said once: the line above already says the files stay on the server.
    EXPECT_THAT(Messages()[0], HasSubstr("The reports could not be downloaded."));
    EXPECT_THAT(Messages()[0], Not(HasSubstr("next Receive Only")));
}

TEST_F(ReceiveTest, ResponseNamedLikeAnUnfinishedCopyStaysOnTheServer)
{
    // Received, it would be cleared as a leftover at the next receive.
    UseServer(TestServer::Sftp, {"ReceiveFiles/.download-Qq11Ww=a response", "ReceiveFiles/a.999"});
    Receive();
    Receive();
    EXPECT_THAT(LocalFiles(), ElementsAre("a.999"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/", "ReceiveFiles/.download-Qq11Ww"));
    ASSERT_FALSE(Messages().empty());
    EXPECT_THAT(Messages()[0], HasSubstr("/ReceiveFiles/.download-Qq11Ww has a name that cannot be stored"));
}

TEST_F(ReceiveTest, ReceiveThatWaitedForAnotherFetchesWhatThatOneLeftWithoutFalseErrors)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/a.999", "ReceiveFiles/b.999"});
    auto other = std::make_unique<TFolderLock>(local / ReceiveLockName);
    std::string holder;
    ASSERT_TRUE(other->TryTake(ThisWorkstationText(), holder));
    // The other receive takes a.999 while this one waits, then ends.
    std::thread otherReceive([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        TempFolder::WriteText(local / "a.999", "ReceiveFiles/a.999");
        fs::remove(server->Root() + "/ReceiveFiles/a.999");
        other.reset();
    });
    Receive();
    otherReceive.join();
    EXPECT_THAT(LocalFiles(), ElementsAre("a.999", "b.999"));
    EXPECT_THAT(Added(), ElementsAre("b.999"));
    EXPECT_THAT(ServerTree(), ElementsAre("ReceiveFiles/"));
    EXPECT_THAT(Messages(), IsEmpty());
}

// Another practice on the same clearinghouse account, receiving into its
// own folder, takes the file while it comes here.
TEST_F(ReceiveTest, FileTheServerNoLongerHoldsAtItsDeleteIsNoError)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/"});
    Response("r.999", 150000);
    bool taken = false;
    routines.ftpConn.OnIdle = [&] {
        if (!taken && !Downloads().empty())
            taken = fs::remove(server->Root() + "/ReceiveFiles/r.999");
    };
    {
        ServerControl slow(*server, ".slowread", "0.1");
        Receive();
    }
    ASSERT_TRUE(taken);
    EXPECT_TRUE(TempFolder::ReadText(local / "r.999") == sent["r.999"]);
    EXPECT_THAT(Added(), ElementsAre("r.999"));
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(ReceiveTest, ServerNamesAreShownWithTheirControlCharactersWrittenOut)
{
    UseServer(TestServer::Sftp, {"ReceiveFiles/ok.999", "ReceiveFiles/.hostile=evil\x1b[2J\x1b]0;pwned\x07.999"});
    UseServerEntry("ReceiveFiles/two\nThe claims were sent.999=x");

    Receive();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], AllOf(HasSubstr("/ReceiveFiles/evil\\x1B[2J\\x1B]0;pwned\\x07.999 has a name"),
                                     HasSubstr("/ReceiveFiles/two\\nThe claims were sent.999 has a name"),
                                     Not(HasSubstr("\x1b")), Not(HasSubstr("two\n"))));
    EXPECT_THAT(windows.StatusText(), Not(HasSubstr("\x1b")));
    EXPECT_THAT(Added(), ElementsAre("ok.999"));
}

} // namespace
