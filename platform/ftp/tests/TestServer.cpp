#include "TestServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads one line from the server's stdout, giving up after a few seconds.
bool ReadLine(int fd, std::string &line)
{
    line.clear();
    char c;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 15000) <= 0)
            return false;
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

} // namespace

TestServer::TestServer(Kind kind, const std::string &root, const std::string &user, const std::string &password,
                       Options options)
{
    std::string script = std::string(FTP_TEST_SERVERS_DIR) + (kind == Sftp ? "/sftp_server.py" : "/ftp_server.py");
    std::vector<std::string> args = {FTP_TEST_PYTHON, script, "--root", root, "--user", user, "--password", password};
    if (kind == Ftps || kind == FtpsImplicit) {
        certFile_ = root + ".pem";
        args.insert(args.end(), {"--tls", "--cert", certFile_});
    }
    if (kind == FtpsImplicit)
        args.push_back("--implicit");
    if (options.echoPassword)
        args.push_back("--echo-pass");
    Start(args, kind == Sftp);
}

TestServer::TestServer(const std::string &sftpScript, const std::vector<std::string> &arguments)
{
    std::vector<std::string> args = {FTP_TEST_PYTHON, sftpScript};
    args.insert(args.end(), arguments.begin(), arguments.end());
    Start(args, true);
}

void TestServer::Start(const std::vector<std::string> &arguments, bool sftp)
{
    std::vector<std::string> args = arguments;
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    bool ok = ReadLine(out[0], line) && std::sscanf(line.c_str(), "PORT %d", &port_) == 1;
    if (ok && sftp)
        ok = ReadLine(out[0], line) && line.rfind("KEY ", 0) == 0;
    if (ok && sftp)
        hostKey_ = line.substr(4);
    close(out[0]);
    if (!ok) {
        Stop();
        throw std::runtime_error("test server did not start: " + args[1]);
    }
}

TestServer::~TestServer() { Stop(); }

void TestServer::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void TestServer::Trust(const std::string &knownHostsFile) const
{
    std::ofstream(knownHostsFile, std::ios::app) << "[127.0.0.1]:" << port_ << ' ' << hostKey_ << '\n';
}

SharedTestServer::SharedTestServer(TestServer::Kind kind)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvasta-server-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a server folder");
    root_ = pattern;
    server_ = std::make_unique<TestServer>(kind, root_, kTestUser, kTestPassword);
}

SharedTestServer &SharedTestServer::Get(TestServer::Kind kind)
{
    // Stopped and removed at program exit; the servers die with the program anyway.
    struct Servers {
        std::unique_ptr<SharedTestServer> of[4];
        ~Servers()
        {
            std::error_code ec;
            for (auto &s : of)
                if (s) {
                    s->server_->Stop();
                    std::filesystem::remove_all(s->root_, ec);
                    std::filesystem::remove(s->root_ + ".pem", ec);
                }
        }
    };
    static Servers servers;
    auto &slot = servers.of[kind];
    if (!slot)
        slot.reset(new SharedTestServer(kind));
    return *slot;
}

void SharedTestServer::ResetRoot(std::initializer_list<const char *> folders)
{
    namespace fs = std::filesystem;
    for (const auto &entry : fs::directory_iterator(root_))
        fs::remove_all(entry.path());
    for (const char *folder : folders)
        fs::create_directories(fs::path(root_) / folder);
}

ServerControl::ServerControl(SharedTestServer &server, const std::string &name, const std::string &content)
    : file_(server.Root() + "/" + name)
{
    std::ofstream(file_) << content;
}

ServerControl::~ServerControl()
{
    std::error_code ec;
    std::filesystem::remove(file_, ec);
}

MuteServer::MuteServer()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error(std::string("Cannot listen on 127.0.0.1: ") + std::strerror(errno));
    port_ = ntohs(address.sin_port);
}

MuteServer::~MuteServer()
{
    if (fd_ >= 0)
        ::close(fd_);
}
