#include "frmFTPfrm.h"

#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "TestServer.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

class frmFtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = &SharedTestServer::Get(TestServer::Sftp);
        server->ResetRoot({"SendFiles", "ReceiveFiles"});
        frm.routines.TimeoutOverride = 5;
        frm.routines.PortOverride = server->Port();
        frm.ftpConn.KnownHostsFile = config / "known_hosts";
        server->Server().Trust(frm.ftpConn.KnownHostsFile);
        frm.SetProgressWindow(&progress, &gauge);
        frm.SetAddFile([this](const std::string &path) { added.push_back(path); });
    }

    void ConnectDirectly()
    {
        frm.ftpConn.Hostname = "127.0.0.1";
        frm.ftpConn.Port = server->Port();
        frm.ftpConn.Protocol = ftpProtocolSFTP;
        frm.ftpConn.Login = kTestUser;
        frm.ftpConn.Password = kTestPassword;
        frm.ftpConn.Connect();
        frm.show();
    }

    TempFolder config, local;
    SharedTestServer *server = nullptr;
    ScriptedPrompter prompter;
    QWidget progress;
    QProgressBar gauge;
    TfrmFtp frm;
    std::vector<std::string> added;
};

// The box reads in the order things happened, each finished step named.
TEST_F(frmFtpTest, StatusLinesStandInTimeOrder)
{
    TempFolder::WriteText(server->Root() + "/ReceiveFiles/r1.999", "ISA~");
    const std::string folder = local.Path() + "/";

    EXPECT_FALSE(frm.ftpAVAILITY("", kTestUser, kTestPassword, "127.0.0.1", folder, 0, 1));
    QStringList lines = frm.StatusLines();
    ASSERT_EQ(lines.size(), 10) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0].toStdString(), "Connecting to 127.0.0.1:" + std::to_string(server->Port()) + "...");
    EXPECT_TRUE(lines[1].startsWith("Connection to 127.0.0.1:")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" finished."));
    EXPECT_EQ(lines.mid(2), (QStringList{"Get root file list.", "Listing of / finished.", "Get outbound file list.",
                                         "Listing of /ReceiveFiles finished.", "Got list.", "Getting file r1.999",
                                         "Download of /ReceiveFiles/r1.999 finished.",
                                         "Removal of /ReceiveFiles/r1.999 from the server finished."}));
    EXPECT_EQ(frm.windowTitle().toStdString(), "ftp.SSH  127.0.0.1:" + std::to_string(server->Port()));
    EXPECT_FALSE(frm.isVisible());
    EXPECT_FALSE(progress.isVisible()) << "each completion closes the progress window";
    EXPECT_EQ(gauge.maximum(), 4);
    EXPECT_THAT(added, ElementsAre(folder + "r1.999"));
}

// Records, at each message, whether the transfer window was still on screen
// with the reason among its status lines.
struct WindowWatchingPrompter : ScriptedPrompter {
    explicit WindowWatchingPrompter(TfrmFtp &f) : frm(f) {}
    void error(const std::string &text) override
    {
        ScriptedPrompter::error(text);
        Watch();
    }
    void info(const std::string &text) override
    {
        ScriptedPrompter::info(text);
        Watch();
    }
    void Watch()
    {
        visibleAtMessage = frm.isVisible();
        statusAtMessage = frm.StatusLines().join("\n").toStdString();
    }
    TfrmFtp &frm;
    bool visibleAtMessage = false;
    std::string statusAtMessage;
};

TEST_F(frmFtpTest, WrongPasswordEndsWithTheReasonShownOverTheOpenWindow)
{
    WindowWatchingPrompter watching(frm);
    EXPECT_FALSE(frm.ftpAVAILITY((local / "claim.xmt"), kTestUser, "wrongpass", "127.0.0.1", local.Path() + "/", 0, 1));
    ASSERT_EQ(watching.shown.size(), 1u);
    EXPECT_THAT(watching.shown[0].text, ::testing::HasSubstr("Could not connect to 127.0.0.1:"));
    EXPECT_THAT(watching.shown[0].text, ::testing::HasSubstr("The claims were not sent. Nothing was billed, and the "
                                                             "next Send includes them again."));
    EXPECT_THAT(watching.shown[0].text, ::testing::HasSubstr("Check the user ID and password in Setup."));
    EXPECT_TRUE(watching.visibleAtMessage);
    EXPECT_THAT(watching.statusAtMessage, ::testing::HasSubstr("Could not connect to 127.0.0.1:"));
    EXPECT_FALSE(frm.isVisible()) << "closed once the operator has read it";
}

// The clerk reads which folder is missing on which server, and that nothing
// went out, while the transfer window still shows what happened.
TEST_F(frmFtpTest, MissingInboundFolderIsNamedWithTheServerOverTheOpenWindow)
{
    server->ResetRoot({"ReceiveFiles"});
    const std::string claim = local / "240305140709p.xmt";
    TempFolder::WriteText(claim, "ISA~");
    WindowWatchingPrompter watching(frm);

    EXPECT_FALSE(frm.ftpAVAILITY(claim, kTestUser, kTestPassword, "127.0.0.1", local.Path() + "/", 0, 1));

    ASSERT_EQ(watching.shown.size(), 1u);
    EXPECT_EQ(watching.shown[0].text, "The inbound directory could not be found on the server. The folder /SendFiles/ "
                                      "is not on 127.0.0.1:" + std::to_string(server->Port()) +
                                          ", so the claims were not sent. Ask AVAILITY to set up this folder for your "
                                          "user ID, then send again.");
    EXPECT_TRUE(watching.visibleAtMessage);
    EXPECT_FALSE(frm.isVisible());
}

// Receive Only: the operator must learn that nothing could be fetched, not
// that nothing was waiting.
TEST_F(frmFtpTest, FailedReceiveOnlySaysTheReportsCouldNotBeDownloaded)
{
    struct Case {
        const char *what;
        const char *password;
        bool closedPort;
    };
    for (const Case &c : {Case{"wrong password", "wrongpass", false}, Case{"nothing listening", kTestPassword, true}}) {
        SCOPED_TRACE(c.what);
        if (c.closedPort)
            frm.routines.PortOverride = 1; // privileged and unused: the connection is refused
        WindowWatchingPrompter watching(frm);
        EXPECT_FALSE(frm.ftpAVAILITY("", kTestUser, c.password, "127.0.0.1", local.Path() + "/", 0, 1));
        EXPECT_TRUE(frm.routines.ReceiveFailed);
        ASSERT_EQ(watching.shown.size(), 1u);
        EXPECT_THAT(watching.shown[0].text, ::testing::HasSubstr("Could not connect to 127.0.0.1:"));
        // Nothing is known of what waits: the box does not say that reports do.
        EXPECT_THAT(watching.shown[0].text, ::testing::HasSubstr("The reports could not be downloaded. Any that wait on "
                                                                 "the server stay there for the next Receive Only."));
        EXPECT_THAT(watching.shown[0].text, ::testing::Not(::testing::HasSubstr("not sent")));
        // Each status line names the server once.
        EXPECT_THAT(watching.statusAtMessage, ::testing::Not(::testing::HasSubstr("failed: Could not connect to")));
        EXPECT_TRUE(watching.visibleAtMessage);
        EXPECT_FALSE(frm.isVisible());
        EXPECT_TRUE(added.empty());
    }
}

// The failure line that ends a transfer is read from its start: the box is
// not left scrolled sideways to the end of a long line.
TEST_F(frmFtpTest, FailureLineIsShownFromItsStart)
{
    struct StartWatchingPrompter : ScriptedPrompter {
        explicit StartWatchingPrompter(TfrmFtp &f) : frm(f) {}
        void error(const std::string &text) override
        {
            ScriptedPrompter::error(text);
            QTextEdit &box = *frm.mmoStatus;
            sideways = box.horizontalScrollBar()->value();
            const QTextBlock last = box.document()->lastBlock();
            lastLine = last.text().toStdString();
            QTextCursor start(last);
            startShown = box.viewport()->rect().contains(box.cursorRect(start).center());
        }
        TfrmFtp &frm;
        int sideways = -1;
        bool startShown = false;
        std::string lastLine;
    } watching(frm);
    frm.routines.PortOverride = 1; // nothing listens: a long line naming server, reason and what to do

    EXPECT_FALSE(frm.ftpAVAILITY((local / "claim.xmt"), kTestUser, kTestPassword, "127.0.0.1", local.Path() + "/", 0, 1));

    ASSERT_EQ(watching.shown.size(), 1u);
    EXPECT_EQ(watching.lastLine.rfind("Could not connect to 127.0.0.1:1: ", 0), 0u) << watching.lastLine;
    EXPECT_GT(frm.mmoStatus->fontMetrics().horizontalAdvance(QString::fromStdString(watching.lastLine)),
              frm.mmoStatus->viewport()->width())
        << "the line must be longer than the box is wide";
    EXPECT_EQ(watching.sideways, 0);
    EXPECT_TRUE(watching.startShown);
}

// Takes connections and never says a word: a transfer waits in "connecting"
// until its time-out.
class SilentServer {
public:
    SilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("the silent server could not listen");
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Clicked through the window system, as the operator's mouse would: a click
// on a window that a modal one blocks never arrives.
void ClickThroughWindow(QWidget &widget)
{
    QWidget *top = widget.window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget.mapTo(top, widget.rect().center()));
}

// While a transfer runs, the window that opened it takes no clicks, and the
// transfer window stays in front of it with "Disconnect" at hand.
TEST_F(frmFtpTest, TransferWindowStaysInFrontOfItsOpenerWithDisconnectAtHand)
{
    QWidget opener;
    QPushButton send("Send", &opener);
    opener.resize(400, 300);
    int sendClicks = 0;
    QObject::connect(&send, &QPushButton::clicked, [&] { ++sendClicks; });
    opener.show();
    TfrmFtp transfer(&opener);
    SilentServer silent;
    transfer.routines.TimeoutOverride = 60;
    transfer.routines.PortOverride = silent.Port();
    transfer.ftpConn.KnownHostsFile = config / "known_hosts";

    bool checked = false;
    std::chrono::steady_clock::time_point clicked;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &transfer, [&] {
        if (!transfer.isVisible() || checked)
            return;
        checked = true;
        poll.stop();
        EXPECT_EQ(QApplication::activeModalWidget(), &transfer);
        EXPECT_EQ(transfer.windowHandle()->transientParent(), opener.windowHandle());
        EXPECT_THAT(transfer.StatusLines(),
                    Contains(QString::fromStdString("Connecting to 127.0.0.1:" + std::to_string(silent.Port()) + "...")));
        ClickThroughWindow(send);
        clicked = std::chrono::steady_clock::now();
        ClickThroughWindow(*transfer.Button2);
    });
    poll.start(100);

    EXPECT_FALSE(transfer.ftpAVAILITY("", kTestUser, kTestPassword, "127.0.0.1", local.Path() + "/", 0, 1));

    ASSERT_TRUE(checked);
    EXPECT_EQ(sendClicks, 0) << "the opener took a click while the transfer ran";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_LT(seconds, 10.0) << "ended by the time-out, not by Disconnect";
    EXPECT_FALSE(transfer.isVisible());
    ClickThroughWindow(send);
    EXPECT_EQ(sendClicks, 1) << "the opener takes clicks again once the transfer is over";
}

// Escape and the window's close button do not hide a running transfer: they
// ask as "Disconnect" does, and No leaves the window and the transfer as they were.
TEST_F(frmFtpTest, EscapeAndCloseDuringATransferAskAsDisconnectDoes)
{
    const std::string claim = local / "240305140709p.xmt";
    TempFolder::WriteText(claim, std::string(200000, 'C'));
    ServerControl hanging(*server, ".hangafter", "20000");
    prompter.answer(false);
    prompter.answer(false);
    prompter.answer(true);
    bool stillShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &frm, [&] {
        if (!std::filesystem::exists(server->Root() + "/SendFiles/240305140709p.xmt"))
            return;
        poll.stop();
        QTest::keyClick(frm.windowHandle(), Qt::Key_Escape);
        frm.close();
        stillShown = frm.isVisible() && frm.ftpConn.State() == ftpConnected;
        ClickThroughWindow(*frm.Button2);
    });
    poll.start(200);

    EXPECT_FALSE(frm.ftpAVAILITY(claim, kTestUser, kTestPassword, "127.0.0.1", local.Path() + "/", 0, 1));

    EXPECT_TRUE(stillShown);
    ASSERT_GE(prompter.shown.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(prompter.shown[i].kind, "question");
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(frmFtpTest, ShowingTheWindowClearsTheStatusBox)
{
    frm.mmoStatus->setPlainText("left from the last run");
    frm.show();
    EXPECT_TRUE(frm.StatusLines().isEmpty());
}

TEST_F(frmFtpTest, DisconnectWhileNotConnectedClosesWithoutAsking)
{
    frm.show();
    frm.Button2Click();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(frmFtpTest, DisconnectWhileConnectedAsksFirst)
{
    ConnectDirectly();
    prompter.answer(false);
    frm.Button2Click();
    EXPECT_EQ(frm.ftpConn.State(), ftpConnected);
    EXPECT_TRUE(frm.isVisible());

    prompter.answer(true);
    frm.Button2Click();
    EXPECT_EQ(frm.ftpConn.State(), ftpDisconnected);
    EXPECT_FALSE(frm.isVisible());
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, "Disconnecting before this process is through will cause the program to not "
                                      "mark your claims sent. Do you want to continue?");
}

// A server that hangs in the middle of the upload: the window keeps taking
// events, and Disconnect ends the transfer at once with the claims unsent.
TEST_F(frmFtpTest, DisconnectEndsAHungUploadAtOnceAndTheClaimsCountAsUnsent)
{
    const std::string claim = local / "240305140709p.xmt";
    TempFolder::WriteText(claim, std::string(200000, 'C'));
    ServerControl hanging(*server, ".hangafter", "20000");
    prompter.answer(true);
    // Clicked once the upload has begun on the server, and then stands still.
    QTimer poll;
    std::chrono::steady_clock::time_point clicked;
    QObject::connect(&poll, &QTimer::timeout, &frm, [&] {
        if (!std::filesystem::exists(server->Root() + "/SendFiles/240305140709p.xmt"))
            return;
        poll.stop();
        clicked = std::chrono::steady_clock::now();
        frm.Button2->click();
    });
    poll.start(200);
    EXPECT_FALSE(frm.ftpAVAILITY(claim, kTestUser, kTestPassword, "127.0.0.1", local.Path() + "/", 0, 1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_LT(seconds, 2.0) << "ended by the time-out, not by Disconnect";
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].kind, "question");
    EXPECT_THAT(prompter.shown[1].text, ::testing::HasSubstr("cancelled"));
    EXPECT_THAT(prompter.shown[1].text, ::testing::HasSubstr("The claims were not sent."));
    EXPECT_NE(frm.ftpConn.State(), ftpConnected);
    EXPECT_FALSE(frm.isVisible());
}

} // namespace
