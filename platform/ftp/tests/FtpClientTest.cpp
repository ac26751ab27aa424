#include "AimClient.h"
#include "KnownHosts.h"
#include "TempFolder.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sodium.h>

namespace fs = std::filesystem;

namespace {

// What the component reported through its events.
struct Events {
    std::vector<std::pair<int32_t, std::string>> done;
    std::vector<std::string> commands, replies;
    std::vector<std::pair<int32_t, int32_t>> progress;

    std::string All() const
    {
        std::string text;
        for (const auto &d : done)
            text += d.second + "\n";
        for (const auto &s : commands)
            text += s + "\n";
        for (const auto &s : replies)
            text += s + "\n";
        return text;
    }
};

void Listen(TFtpClientCom &c, Events &e)
{
    c.OnDone = [&e](int32_t code, const std::string &text) { e.done.emplace_back(code, text); };
    c.OnFTPReply = [&e](const std::string &command, int16_t, const std::string &reply) {
        if (e.commands.empty() || e.commands.back() != command)
            e.commands.push_back(command);
        e.replies.push_back(reply);
    };
    c.OnProgress = [&e](int32_t position, int32_t total) { e.progress.emplace_back(position, total); };
}

int32_t ProtocolOf(TestServer::Kind kind)
{
    switch (kind) {
    case TestServer::Sftp: return ftpProtocolSFTP;
    case TestServer::Ftp: return ftpProtocolFTP;
    case TestServer::Ftps: return ftpProtocolFTPSExplicit;
    case TestServer::FtpsImplicit: return ftpProtocolFTPSImplicit;
    }
    return ftpProtocolFTP;
}

// One shared server of the parameter's kind, emptied before each test, with a
// client set up to reach it (its host key or certificate trusted).
class FtpClientTest : public ::testing::TestWithParam<TestServer::Kind> {
protected:
    void SetUp() override
    {
        server = &SharedTestServer::Get(GetParam());
        server->ResetRoot({"Inbox"});
        Configure(client);
        Listen(client, events);
    }

    void Configure(TFtpClientCom &c)
    {
        AimClient(c, server->Port(), ProtocolOf(GetParam()), kTestUser, kTestPassword, dir / "known_hosts");
        if (GetParam() == TestServer::Sftp)
            server->Server().Trust(c.KnownHostsFile);
        if (!server->Server().CertFile().empty())
            c.CAInfo = server->Server().CertFile();
    }

    std::string Served(const std::string &name) const { return server->Root() + "/" + name; }

    TempFolder dir;
    SharedTestServer *server = nullptr;
    TFtpClientCom client;
    Events events;
};

TEST_P(FtpClientTest, FilesMoveBothWaysAndAreRenamedAndDeleted)
{
    const std::string claim(70000, 'X');
    TempFolder::WriteText(dir / "claim.xmt", claim);
    fs::create_directory(dir / "got");

    client.Connect();
    ASSERT_EQ(client.State(), ftpConnected);
    client.PutFile(dir / "claim.xmt", "/Inbox");
    EXPECT_EQ(TempFolder::ReadText(Served("Inbox/claim.xmt")), claim);
    ASSERT_FALSE(events.progress.empty());
    EXPECT_EQ(events.progress.back(), std::make_pair(int32_t(claim.size()), int32_t(claim.size())));

    client.ListDir("/");
    ASSERT_EQ(client.DirItems().Count(), 1);
    EXPECT_EQ(client.DirItems().Item(0).Name, "Inbox");
    EXPECT_EQ(client.DirItems().Item(0).Type, fitFolder);
    client.ListDir("/Inbox");
    ASSERT_EQ(client.DirItems().Count(), 1);
    EXPECT_EQ(client.DirItems().Item(0).Name, "claim.xmt");
    EXPECT_NE(client.DirItems().Item(0).Type, fitFolder);

    client.GetFile(dir / "got", "/Inbox/claim.xmt");
    EXPECT_EQ(TempFolder::ReadText(dir / "got/claim.xmt"), claim);
    client.GetFile(dir / "got/copy.txt", "/Inbox/claim.xmt");
    EXPECT_EQ(TempFolder::ReadText(dir / "got/copy.txt"), claim);

    client.Rename("/Inbox/claim.xmt", "/Inbox/claim.dat");
    EXPECT_TRUE(fs::exists(Served("Inbox/claim.dat")));
    client.DeleteFile("/Inbox/claim.dat");
    client.ListDir("/Inbox");
    EXPECT_EQ(client.DirItems().Count(), 0);
    for (const auto &d : events.done)
        EXPECT_EQ(d.first, 0) << d.second;

    client.Disconnect();
    EXPECT_EQ(client.State(), ftpDisconnected);
    EXPECT_THROW(client.ListDir("/"), EFtpError);
}

TEST_P(FtpClientTest, RefusedLoginRaisesAndLeavesNoConnection)
{
    client.Password = "wrongpass";
    try {
        client.Connect();
        FAIL() << "connected with a wrong password";
    } catch (const EFtpError &e) {
        EXPECT_NE(e.ErrorCode, 0);
    }
    EXPECT_EQ(client.State(), ftpDisconnected);
    ASSERT_FALSE(events.done.empty());
    EXPECT_NE(events.done.back().first, 0);
    EXPECT_EQ(events.All().find("wrongpass"), std::string::npos) << events.All();
}

TEST_P(FtpClientTest, FailedDownloadKeepsTheOldLocalCopyAndLeavesNoPartialFile)
{
    fs::create_directory(dir / "got");
    TempFolder::WriteText(dir / "got/missing.txt", "old");
    client.Connect();
    EXPECT_THROW(client.GetFile(dir / "got", "/Inbox/missing.txt"), EFtpError);
    EXPECT_EQ(TempFolder::ReadText(dir / "got/missing.txt"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "got"), fs::directory_iterator()), 1);
    EXPECT_NE(events.done.back().first, 0);
}

TEST_P(FtpClientTest, UploadNeverReplacesAFileOnTheServer)
{
    TempFolder::WriteText(Served("Inbox/claim.xmt"), "sent earlier");
    TempFolder::WriteText(dir / "claim.xmt", "new claims");
    client.Connect();
    try {
        client.PutFile(dir / "claim.xmt", "/Inbox");
        FAIL() << "the upload replaced the file";
    } catch (const EFtpError &e) {
        EXPECT_EQ(e.ErrorCode, ftpErrExists) << e.what();
        EXPECT_NE(std::string(e.what()).find("/Inbox/claim.xmt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(TempFolder::ReadText(Served("Inbox/claim.xmt")), "sent earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(Served("Inbox")), fs::directory_iterator()), 1);
}

TEST_P(FtpClientTest, NameWithoutRoomOnThisComputerIsRefusedBeforeDownloading)
{
    fs::create_directory(dir / "got");
    client.Connect();
    try {
        client.GetFile(dir / "got", "/Inbox/" + std::string(300, 'n'));
        FAIL() << "a 300-byte name was accepted";
    } catch (const EFtpError &e) {
        EXPECT_EQ(e.ErrorCode, ftpErrBadPath);
    }
    EXPECT_TRUE(fs::is_empty(dir / "got"));
}

TEST_P(FtpClientTest, RemotePathsCannotSmuggleCommandsOrLeaveTheLocalFolder)
{
    TempFolder::WriteText(Served("Inbox/b.txt"), "keep");
    client.Connect();
    try {
        client.DeleteFile("/Inbox/a.txt\r\nDELE /Inbox/b.txt");
        FAIL() << "a path with a line break was sent";
    } catch (const EFtpError &e) {
        EXPECT_EQ(e.ErrorCode, ftpErrBadPath);
    }
    EXPECT_TRUE(fs::exists(Served("Inbox/b.txt")));
    EXPECT_THROW(client.GetFile(dir.Path(), "/Inbox/.."), EFtpError);
    EXPECT_THROW(client.PutFile(dir / "no-such-file", "/Inbox"), EFtpError);
}

// A client for the shared SFTP server, its key trusted.
void ReachSharedSftp(TFtpClientCom &client, SharedTestServer &server, const std::string &knownHosts)
{
    AimClient(client, server.Port(), ftpProtocolSFTP, kTestUser, kTestPassword, knownHosts);
    server.Server().Trust(knownHosts);
}

TEST_P(FtpClientTest, DownloadIntoAFolderNeverReplacesAFileAndKeepsOneCopyOfTheSameBytes)
{
    TempFolder::WriteText(Served("Inbox/r.999"), "ISA*00*ack~");
    fs::create_directory(dir / "got");
    TempFolder::WriteText(dir / "got/r.999", "another response");
    client.Connect();
    EXPECT_EQ(client.GetFile(dir / "got", "/Inbox/r.999"), dir / "got/r_1.999");
    EXPECT_EQ(client.GetFile(dir / "got/", "/Inbox/r.999"), dir / "got/r_1.999") << "the copy already there";
    EXPECT_EQ(TempFolder::ReadText(dir / "got/r.999"), "another response");
    EXPECT_EQ(TempFolder::ReadText(dir / "got/r_1.999"), "ISA*00*ack~");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "got"), fs::directory_iterator()), 2);
    // A path of its own is the caller's to give: it is replaced.
    EXPECT_EQ(client.GetFile(dir / "got/r.999", "/Inbox/r.999"), dir / "got/r.999");
    EXPECT_EQ(TempFolder::ReadText(dir / "got/r.999"), "ISA*00*ack~");
}

// The line drops in the middle of a download: the next download connects
// anew and comes whole at once, and no descriptor is closed twice or left open.
TEST(SftpDroppedDownload, NextDownloadComesWholeOnANewConnection)
{
    SharedTestServer &server = SharedTestServer::Get(TestServer::Sftp);
    server.ResetRoot({"Outbox"});
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += std::to_string(i) + ";";
    TempFolder::WriteText(server.Root() + "/Outbox/big.999", big);
    TempFolder dir;
    fs::create_directory(dir / "got");
    TFtpClientCom client;
    ReachSharedSftp(client, server, dir / "known_hosts");
    client.Timeout = 5;
    auto open = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    const auto before = open();

    client.Connect();
    // The server cuts the line once a read goes past 60000 bytes, once.
    TempFolder::WriteText(server.Root() + "/.dropread", "60000");
    EXPECT_THROW(client.GetFile(dir / "got", "/Outbox/big.999"), EFtpError);
    EXPECT_FALSE(fs::exists(server.Root() + "/.dropread"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.GetFile(dir / "got", "/Outbox/big.999"), dir / "got/big.999");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(client.Timeout));
    EXPECT_TRUE(TempFolder::ReadText(dir / "got/big.999") == big);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "got"), fs::directory_iterator()), 1);
    client.Disconnect();
    EXPECT_EQ(open(), before);
}

TEST(SftpDroppedUpload, PartialRemoteFileIsRemoved)
{
    SharedTestServer &server = SharedTestServer::Get(TestServer::Sftp);
    server.ResetRoot({"Inbox"});
    TempFolder dir;
    TempFolder::WriteText(dir / "claim.xmt", std::string(200000, 'X'));
    // The server cuts the line once 20000 bytes of the upload have arrived.
    TempFolder::WriteText(server.Root() + "/.dropafter", "20000");
    TFtpClientCom client;
    ReachSharedSftp(client, server, dir / "known_hosts");
    Events events;
    Listen(client, events);

    client.Connect();
    try {
        client.PutFile(dir / "claim.xmt", "/Inbox");
        FAIL() << "the upload went through";
    } catch (const EFtpError &e) {
        EXPECT_NE(std::string(e.what()).find("The partial file was removed from the server."), std::string::npos)
            << e.what() << " code " << e.ErrorCode;
    }
    fs::remove(server.Root() + "/.dropafter");
    EXPECT_FALSE(fs::exists(server.Root() + "/Inbox/claim.xmt"));
    // One report of the upload's failure, none of the clean-up.
    ASSERT_EQ(events.done.size(), 2u);
    EXPECT_NE(events.done.back().first, 0);
}

// A server that takes every byte and then fails the close, or keeps only part
// of the file: the upload fails, and nothing of it is left on the server.
TEST(SftpDiscardedUpload, FailsWhenTheCloseFailsOrTheFileIsShort)
{
    SharedTestServer &server = SharedTestServer::Get(TestServer::Sftp);
    for (const char *mode : {"fail", "truncate"}) {
        SCOPED_TRACE(mode);
        server.ResetRoot({"Inbox"});
        TempFolder dir;
        TempFolder::WriteText(dir / "claim.xmt", std::string(50000, 'X'));
        TFtpClientCom client;
        ReachSharedSftp(client, server, dir / "known_hosts");
        client.Connect();
        {
            ServerControl discarding(server, ".failclose", mode);
            EXPECT_THROW(client.PutFile(dir / "claim.xmt", "/Inbox"), EFtpError);
        }
        EXPECT_TRUE(fs::is_empty(server.Root() + "/Inbox"));
        // The connection is still good for the next file.
        client.PutFile(dir / "claim.xmt", "/Inbox");
        EXPECT_EQ(fs::file_size(server.Root() + "/Inbox/claim.xmt"), 50000u);
    }
}

// Uploads whose end the client does not see: what it says the server may
// hold must match what the server holds, so that a file is neither sent twice
// nor counted as sent when it is not there.
TEST(SftpUnseenEnd, EachUploadEndTellsWhatTheServerMayHold)
{
    struct Case {
        const char *name, *control, *content;
        bool cancelOnceWhole; // Cancel shortly after the last bytes went out
        bool fails;
        TUploadEnd end;
        int64_t heldSize; // on the server afterwards; -1 none
    };
    constexpr int64_t kSize = 100000;
    const Case cases[] = {
        {"line cut at the close, file kept", ".failclose", "drop", false, false, TUploadEnd::Confirmed, kSize},
        {"line cut at the close, file taken", ".failclose", "take", false, false, TUploadEnd::Confirmed, -1},
        {"close answered late, cancelled", ".delayclose", "3", true, true, TUploadEnd::Unknown, kSize},
        {"size check never answered", ".hangstat", "", false, true, TUploadEnd::NotHeld, -1},
        {"open never answered", ".hangopen", "", false, true, TUploadEnd::PartLeft, 0},
        {"line cut mid-file", ".dropafter", "20000", false, true, TUploadEnd::NotHeld, -1},
        {"server hung mid-file", ".hangafter", "20000", false, true, TUploadEnd::PartLeft, 0},
    };
    SharedTestServer &server = SharedTestServer::Get(TestServer::Sftp);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.ResetRoot({"Inbox"});
        TempFolder dir;
        TempFolder::WriteText(dir / "claim.xmt", std::string(kSize, 'X'));
        TFtpClientCom client;
        ReachSharedSftp(client, server, dir / "known_hosts");
        client.Timeout = 2;
        client.Connect();
        std::chrono::steady_clock::time_point whole{};
        client.OnUploadWhole = [&] { whole = std::chrono::steady_clock::now(); };
        client.OnIdle = [&] {
            if (c.cancelOnceWhole && whole != std::chrono::steady_clock::time_point{}
                && std::chrono::steady_clock::now() - whole > std::chrono::milliseconds(300))
                client.Cancel();
        };
        {
            ServerControl misbehaving(server, c.control, c.content);
            if (c.fails)
                EXPECT_THROW(client.PutFile(dir / "claim.xmt", "/Inbox"), EFtpError);
            else
                EXPECT_NO_THROW(client.PutFile(dir / "claim.xmt", "/Inbox"));
        }
        EXPECT_EQ(client.LastUploadEnd(), c.end);
        EXPECT_EQ(client.LastUploadPath(), "/Inbox/claim.xmt");
        if (c.cancelOnceWhole)
            std::this_thread::sleep_for(std::chrono::seconds(3)); // the server's late close ends
        const std::string held = server.Root() + "/Inbox/claim.xmt";
        if (c.heldSize < 0)
            EXPECT_FALSE(fs::exists(held));
        else if (c.heldSize > 0)
            EXPECT_EQ(static_cast<int64_t>(fs::file_size(held)), c.heldSize);
        else
            EXPECT_TRUE(fs::exists(held)) << "the leftover the caller is told about";
    }
}

// A failure of the caller's note that the last bytes are going out stops the
// upload before them, and nothing of the file stays on the server.
TEST(SftpUnseenEnd, AFailedNoteBeforeTheLastBytesStopsTheUpload)
{
    SharedTestServer &server = SharedTestServer::Get(TestServer::Sftp);
    server.ResetRoot({"Inbox"});
    TempFolder dir;
    TempFolder::WriteText(dir / "claim.xmt", std::string(100000, 'X'));
    TFtpClientCom client;
    ReachSharedSftp(client, server, dir / "known_hosts");
    client.Connect();
    client.OnUploadWhole = [] { throw std::runtime_error("disk full"); };
    try {
        client.PutFile(dir / "claim.xmt", "/Inbox");
        FAIL() << "the upload went on";
    } catch (const EFtpError &e) {
        // The reason ends as a sentence before what became of the file.
        EXPECT_NE(std::string(e.what()).find("disk full. The partial file was removed from the server."),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(client.LastUploadEnd(), TUploadEnd::NotHeld);
    EXPECT_FALSE(fs::exists(server.Root() + "/Inbox/claim.xmt"));
}

// The caller hears of a part's removal while the part is still on the server
// (so it can note first that the file is not there whole); a note that fails
// leaves the part, and the end says so.
TEST(SftpUnseenEnd, APartIsRemovedOnlyAfterTheCallersNote)
{
    SharedTestServer &server = SharedTestServer::Get(TestServer::Sftp);
    const std::string held = server.Root() + "/Inbox/claim.xmt";
    for (const bool noteFails : {false, true}) {
        SCOPED_TRACE(noteFails ? "the note fails" : "the note is written");
        server.ResetRoot({"Inbox"});
        TempFolder dir;
        TempFolder::WriteText(dir / "claim.xmt", std::string(10000, 'X'));
        TFtpClientCom client;
        ReachSharedSftp(client, server, dir / "known_hosts");
        client.Connect();
        int notes = 0;
        int64_t heldAtNote = -1;
        client.OnPartRemoval = [&] {
            ++notes;
            heldAtNote = fs::exists(held) ? static_cast<int64_t>(fs::file_size(held)) : -1;
            if (noteFails)
                throw std::runtime_error("disk full");
        };
        {
            // Cut within the file's only write: every byte may have gone out.
            ServerControl cut(server, ".dropafter", "4000");
            EXPECT_THROW(client.PutFile(dir / "claim.xmt", "/Inbox"), EFtpError);
        }
        EXPECT_EQ(notes, 1);
        EXPECT_EQ(heldAtNote, 4000);
        EXPECT_EQ(client.LastUploadEnd(), noteFails ? TUploadEnd::PartLeft : TUploadEnd::NotHeld);
        EXPECT_EQ(fs::exists(held), noteFails);
    }
}

// A server that stops answering in the middle of an upload: Cancel, the
// stall time-out and the overall limit each end the wait promptly, and the
// wait itself costs next to no processor time.
TEST(SftpHungServer, WaitEndsOnCancelStallOrLimitWithoutSpinning)
{
    struct Case {
        const char *name;
        int32_t timeout, limit;
        bool cancel;
        int32_t code;
        const char *says;
    };
    const Case cases[] = {
        {"cancel", 0, 0, true, ftpErrCancelled, "cancelled"},
        {"stall", 2, 0, false, ftpErrTimeout, "did not answer for 2 seconds"},
        {"limit", 0, 2, false, ftpErrTimeout, "did not end within 2 seconds"},
    };
    SharedTestServer &server = SharedTestServer::Get(TestServer::Sftp);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.ResetRoot({"Inbox"});
        TempFolder dir;
        TempFolder::WriteText(dir / "claim.xmt", std::string(200000, 'X'));
        TFtpClientCom client;
        ReachSharedSftp(client, server, dir / "known_hosts");
        client.Timeout = c.timeout;
        client.FileTimeLimit = c.limit;
        client.Connect();

        int idle = 0;
        const auto start = std::chrono::steady_clock::now();
        int32_t nestedCall = 0;
        client.OnIdle = [&] {
            if (++idle == 1) {
                try {
                    client.ListDir("/"); // as a click on another command would, mid-transfer
                } catch (const EFtpError &e) {
                    nestedCall = e.ErrorCode;
                }
            }
            if (c.cancel && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500))
                client.Cancel();
        };
        ServerControl hanging(server, ".hangafter", "20000");
        const std::clock_t cpuBefore = std::clock();
        try {
            client.PutFile(dir / "claim.xmt", "/Inbox");
            FAIL() << "the upload to a hung server went through";
        } catch (const EFtpError &e) {
            EXPECT_EQ(e.ErrorCode, c.code) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        EXPECT_LT(seconds, 4.5);
        EXPECT_GT(idle, 5) << "the caller was not given the waits to repaint in";
        EXPECT_EQ(nestedCall, ftpErrBusy) << "a second operation ran on the connection in use";
        EXPECT_LT(cpu, 0.5 * seconds) << "waiting spins";
        if (c.cancel) {
            EXPECT_EQ(client.State(), ftpDisconnected);
        }
    }
}

// A program that sends every day must not run out of descriptors.
TEST(Connections, LeaveNoDescriptorsBehind)
{
    for (TestServer::Kind kind : {TestServer::Sftp, TestServer::Ftp}) {
        SCOPED_TRACE(kind);
        SharedTestServer &server = SharedTestServer::Get(kind);
        TempFolder dir;
        TFtpClientCom client;
        AimClient(client, server.Port(), kind == TestServer::Sftp ? ftpProtocolSFTP : ftpProtocolFTP, kTestUser,
                  kTestPassword, dir / "known_hosts");
        if (kind == TestServer::Sftp)
            server.Server().Trust(client.KnownHostsFile);
        auto open = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
        client.Connect();
        client.Disconnect();
        const auto before = open();
        for (int i = 0; i < 10; ++i) {
            client.Connect();
            client.ListDir("/");
            client.Disconnect();
        }
        EXPECT_EQ(open(), before);
    }
}

// A server that takes the connection and never says a word: Cancel ends the
// connect at once, whichever library is waiting for the greeting.
TEST(MuteServer, CancelEndsTheConnectAtOnce)
{
    MuteServer mute;
    TempFolder dir;
    for (int32_t protocol : {ftpProtocolSFTP, ftpProtocolFTP, ftpProtocolFTPSImplicit}) {
        SCOPED_TRACE(protocol);
        TFtpClientCom client;
        AimClient(client, mute.Port(), protocol, kTestUser, kTestPassword, dir / "known_hosts");
        client.Timeout = 30;
        const auto start = std::chrono::steady_clock::now();
        client.OnIdle = [&] {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500))
                client.Cancel();
        };
        try {
            client.Connect();
            FAIL() << "connected to a mute server";
        } catch (const EFtpError &e) {
            EXPECT_EQ(e.ErrorCode, ftpErrCancelled) << e.what();
        }
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
        EXPECT_EQ(client.State(), ftpDisconnected);
    }
}

std::string KindName(const ::testing::TestParamInfo<TestServer::Kind> &info)
{
    const char *names[] = {"Sftp", "Ftp", "Ftps", "FtpsImplicit"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpClientTest,
                         ::testing::Values(TestServer::Sftp, TestServer::Ftp, TestServer::Ftps,
                                           TestServer::FtpsImplicit),
                         KindName);

// SFTP host keys: the fixture's server is not trusted until a test says so.
class SftpHostKeyTest : public ::testing::Test {
protected:
    static std::string Decode(const std::string &base64)
    {
        std::string out(base64.size(), '\0');
        size_t length = 0;
        sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), base64.data(), base64.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
        out.resize(length);
        return out;
    }
    // The server's key as the client sees it.
    std::string ServerKeyBlob() const
    {
        return Decode(server->Server().HostKey().substr(server->Server().HostKey().find(' ') + 1));
    }

    void SetUp() override
    {
        server = &SharedTestServer::Get(TestServer::Sftp);
        AimClient(client, server->Port(), ftpProtocolSFTP, kTestUser, kTestPassword, dir / "cfg/known_hosts");
        client.OnUnknownHostKey = [this](const THostKeyQuestion &q) {
            asked.push_back(q.Host + ":" + std::to_string(q.Port) + " " + q.Fingerprint);
            questions.push_back(q);
            return trust;
        };
        Listen(client, events);
    }

    TempFolder dir;
    SharedTestServer *server = nullptr;
    TFtpClientCom client;
    Events events;
    std::vector<std::string> asked;
    std::vector<THostKeyQuestion> questions;
    bool trust = false;
};

TEST_F(SftpHostKeyTest, UnknownKeyIsPutToTheOperatorAndKeptWhenTrusted)
{
    trust = true;
    client.Connect();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("127.0.0.1:" + std::to_string(server->Port()) + " SHA256:", 0), 0u) << asked[0];
    EXPECT_NE(TempFolder::ReadText(client.KnownHostsFile).find(server->Server().HostKey()), std::string::npos);

    client.Disconnect();
    client.Connect();
    EXPECT_EQ(asked.size(), 1u) << "a stored key must not be asked about again";
}

TEST_F(SftpHostKeyTest, UnknownKeyRefusedByTheOperatorStopsTheConnection)
{
    EXPECT_THROW(client.Connect(), EFtpError);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(client.State(), ftpDisconnected);
    EXPECT_FALSE(fs::exists(client.KnownHostsFile));
    EXPECT_NE(events.done.back().second.find("was not accepted"), std::string::npos) << events.done.back().second;

    client.OnUnknownHostKey = nullptr; // nobody to ask: refused as well
    EXPECT_THROW(client.Connect(), EFtpError);
}

TEST_F(SftpHostKeyTest, ChangedKeyIsRefusedWithoutAsking)
{
    fs::create_directories(dir / "cfg");
    const std::string stored = "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBG5Wgwoh"
                               "VJzEyibzjMLg8mMxWRqzeM3I1jKIa1JjMfJBFCbaJNahmG3GPnPfQCjgyO7XEnPoIFLs1+fXEjhXCf4=";
    TempFolder::WriteText(client.KnownHostsFile,
                          "[127.0.0.1]:" + std::to_string(server->Port()) + " ecdsa-sha2-nistp256 " + stored + "\n");
    trust = true;
    EXPECT_THROW(client.Connect(), EFtpError);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(client.State(), ftpDisconnected);
    const std::string &text = events.done.back().second;
    EXPECT_NE(text.find("has changed"), std::string::npos) << text;
    // Both fingerprints, and the file where the old key can be removed.
    EXPECT_NE(text.find(HostKeyFingerprint(Decode(stored))), std::string::npos) << text;
    EXPECT_NE(text.find(HostKeyFingerprint(ServerKeyBlob())), std::string::npos) << text;
    EXPECT_NE(text.find(client.KnownHostsFile), std::string::npos) << text;
}

TEST_F(SftpHostKeyTest, KeyOfAnotherTypeIsAskedAboutNotRefused)
{
    fs::create_directories(dir / "cfg");
    const std::string ed25519 = "[127.0.0.1]:" + std::to_string(server->Port())
                                + " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f\n";
    TempFolder::WriteText(client.KnownHostsFile, ed25519);
    trust = true;
    client.Connect();
    ASSERT_EQ(asked.size(), 1u);
    // The question says what is on record, so a new type is not taken for a new server.
    EXPECT_EQ(questions[0].KeyType, "ecdsa-sha2-nistp256");
    EXPECT_EQ(questions[0].KnownKeys,
              std::vector<std::string>{"ssh-ed25519 " + HostKeyFingerprint(Decode(
                                                            "AAAAC3NzaC1lZDI1NTE5AAAAIAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f"))});
    EXPECT_EQ(TempFolder::ReadText(client.KnownHostsFile),
              ed25519 + "[127.0.0.1]:" + std::to_string(server->Port()) + " " + server->Server().HostKey() + "\n");
}

// Plain FTP: replies reach OnFTPReply, but never the password.
class FtpRepliesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Setup(client, SharedTestServer::Get(TestServer::Ftp).Port());
        Listen(client, events);
    }

    static void Setup(TFtpClientCom &c, int port)
    {
        AimClient(c, port, ftpProtocolFTP, kTestUser, kTestPassword, c.KnownHostsFile);
    }

    TFtpClientCom client;
    Events events;
};

TEST_F(FtpRepliesTest, RepliesAreReportedWithTheCommandAndThePasswordMasked)
{
    client.Connect();
    client.Disconnect();
    EXPECT_NE(std::find(events.commands.begin(), events.commands.end(), "USER emcuser"), events.commands.end());
    EXPECT_NE(std::find(events.commands.begin(), events.commands.end(), "PASS ****"), events.commands.end());
    EXPECT_EQ(events.All().find(kTestPassword), std::string::npos) << events.All();
    EXPECT_NE(events.All().find("230 "), std::string::npos) << events.All();
}

TEST_F(FtpRepliesTest, PasswordEchoedByTheServerIsMasked)
{
    TempFolder root;
    TestServer echoing(TestServer::Ftp, root.Path(), kTestUser, kTestPassword, {.echoPassword = true});
    client.Port = echoing.Port();
    client.Password = "badsecretpw";
    EXPECT_THROW(client.Connect(), EFtpError);
    EXPECT_EQ(events.All().find("badsecretpw"), std::string::npos) << events.All();
    EXPECT_NE(events.All().find("password ****"), std::string::npos) << events.All();
}

TEST_F(FtpRepliesTest, ExtendedPassiveChoosesEpsvOrPasv)
{
    SharedTestServer::Get(TestServer::Ftp).ResetRoot({"Inbox"});
    for (bool extended : {true, false}) {
        events = {};
        client.ExtendedPassive = extended;
        client.Connect();
        client.ListDir("/");
        EXPECT_EQ(client.DirItems().Count(), 1);
        auto sent = [&](const char *command) {
            return std::find(events.commands.begin(), events.commands.end(), command) != events.commands.end();
        };
        EXPECT_EQ(sent("EPSV"), extended);
        EXPECT_EQ(sent("PASV"), !extended);
        client.Disconnect();
    }
}

// The fingerprint "openssl x509 -fingerprint -sha256" shows for a PEM file's certificate.
std::string CertificateFingerprintOf(const std::string &pemFile)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(pemFile.c_str(), "r"), std::fclose);
    X509 *cert = file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!cert || !X509_digest(cert, EVP_sha256(), digest, &length))
        return "(unreadable)";
    X509_free(cert);
    std::string out;
    char hex[4];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, i ? ":%02X" : "%02X", digest[i]);
        out += hex;
    }
    return out;
}

// A server with a certificate of its own: refused with its fingerprint named
// until that fingerprint is pinned (in any usual spelling); another pin is refused.
TEST(FtpsCertificate, SelfSignedCertificateIsTrustedByItsPinnedFingerprintAlone)
{
    SharedTestServer &server = SharedTestServer::Get(TestServer::Ftps);
    server.ResetRoot({"Inbox"});
    const std::string fingerprint = CertificateFingerprintOf(server.Server().CertFile());
    std::string plain;
    for (char c : fingerprint)
        if (c != ':')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        std::string pin;
        bool accepted;
    };
    const Case cases[] = {
        {"", false},
        {fingerprint, true},
        {"SHA256:" + plain, true},
        {std::string(fingerprint.size() - 2, 'A') + "00", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("pin " + c.pin);
        TFtpClientCom client;
        AimClient(client, server.Port(), ftpProtocolFTPSExplicit, kTestUser, kTestPassword, "");
        client.PinnedCertificate = c.pin;
        if (!c.accepted) {
            try {
                client.Connect();
                FAIL() << "connected to an untrusted certificate";
            } catch (const EFtpError &e) {
                EXPECT_EQ(e.ErrorCode, ftpErrCertificate) << e.what();
                EXPECT_NE(std::string(e.what()).find(fingerprint), std::string::npos) << e.what();
            }
            EXPECT_EQ(client.State(), ftpDisconnected);
            EXPECT_EQ(client.CertificateFingerprint(), fingerprint);
            continue;
        }
        client.Connect();
        client.ListDir("/"); // the data connection shows the same certificate
        EXPECT_EQ(client.DirItems().Count(), 1);
        client.Disconnect();
    }
}

// What each way of trusting a certificate checks: a certificate file is an
// authority, so the certificate must also be issued for the host name
// connected to; a pinned fingerprint is that one certificate, whatever name
// the server was reached by.
TEST(FtpsCertificate, CertificateFileChecksTheHostNameAPinnedFingerprintDoesNot)
{
    SharedTestServer &server = SharedTestServer::Get(TestServer::Ftps);
    server.ResetRoot({"Inbox"});
    struct Case {
        const char *what;
        const char *host; // the certificate names 127.0.0.1 only
        bool pinned;
        bool accepted;
    };
    const Case cases[] = {
        {"file, the name it was issued for", "127.0.0.1", false, true},
        {"file, another name of the same server", "localhost", false, false},
        {"pin, another name of the same server", "localhost", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFtpClientCom client;
        AimClient(client, server.Port(), ftpProtocolFTPSExplicit, kTestUser, kTestPassword, "");
        client.Hostname = c.host;
        if (c.pinned)
            client.PinnedCertificate = CertificateFingerprintOf(server.Server().CertFile());
        else
            client.CAInfo = server.Server().CertFile();
        if (c.accepted) {
            EXPECT_NO_THROW(client.Connect());
            EXPECT_EQ(client.State(), ftpConnected);
        } else {
            try {
                client.Connect();
                FAIL() << "connected under a name the certificate does not carry";
            } catch (const EFtpError &e) {
                EXPECT_NE(std::string(e.what()).find("localhost"), std::string::npos) << e.what();
            }
            EXPECT_EQ(client.State(), ftpDisconnected);
        }
        client.Disconnect();
    }
}

} // namespace
