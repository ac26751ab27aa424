#pragma once
// A file server for one test suite: a Python process serving a folder to one
// user on 127.0.0.1 at a free port, started by the constructor and stopped by
// the destructor (or when the test process dies).
#include <initializer_list>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class TestServer {
public:
    enum Kind { Sftp, Ftp, Ftps, FtpsImplicit };
    struct Options {
        bool echoPassword = false; // a refused FTP login repeats the password
    };

    TestServer(Kind kind, const std::string &root, const std::string &user, const std::string &password,
               Options options);
    TestServer(Kind kind, const std::string &root, const std::string &user, const std::string &password)
        : TestServer(kind, root, user, password, Options{}) {}
    // Another SFTP server script of the system's Python, with its arguments;
    // it prints "PORT <n>" and "KEY <type> <base64>" once it listens.
    TestServer(const std::string &sftpScript, const std::vector<std::string> &arguments);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    int Port() const { return port_; }
    // SFTP: the host key as "type base64".
    const std::string &HostKey() const { return hostKey_; }
    // FTPS (either kind): the server's self-signed certificate (PEM).
    const std::string &CertFile() const { return certFile_; }
    // Stops the process now; the port then refuses connections.
    void Stop();

    // Writes the server's key into a known_hosts file, as if the operator had trusted it.
    void Trust(const std::string &knownHostsFile) const;

private:
    void Start(const std::vector<std::string> &args, bool sftp);

    pid_t pid_ = -1;
    int port_ = 0;
    std::string hostKey_;
    std::string certFile_;
};

constexpr const char *kTestUser = "emcuser";
constexpr const char *kTestPassword = "s3cretpw";

// One server of each kind per test program, started at first use with
// kTestUser and kTestPassword, serving a folder that ResetRoot empties.
class SharedTestServer {
public:
    static SharedTestServer &Get(TestServer::Kind kind);

    TestServer &Server() { return *server_; }
    int Port() const { return server_->Port(); }
    // The served folder, without a trailing separator.
    const std::string &Root() const { return root_; }
    // Removes everything inside Root() and makes the given folders (relative paths).
    void ResetRoot(std::initializer_list<const char *> folders = {});

private:
    explicit SharedTestServer(TestServer::Kind kind);
    std::string root_;
    std::unique_ptr<TestServer> server_;
};

// While it lives, a control file of the shared SFTP server makes it misbehave
// on purpose (see sftp_server.py: ".dropafter", ".failclose", ".hangafter",
// ".keyonly", ".delayclose", ".hangstat", ".hangopen", ".keepfiles", ".takeinto" for uploads
// and logins; ".dropread", ".slowread", ".hangread", ".hangremove", ".hangafterremove", ".journal"
// for downloads and deletes).
class ServerControl {
public:
    ServerControl(SharedTestServer &server, const std::string &name, const std::string &content);
    ~ServerControl();
    ServerControl(const ServerControl &) = delete;
    ServerControl &operator=(const ServerControl &) = delete;

private:
    std::string file_;
};

// A server on 127.0.0.1 that takes connections and never says a word: they
// queue up and are never answered.
class MuteServer {
public:
    MuteServer();
    ~MuteServer();
    MuteServer(const MuteServer &) = delete;
    MuteServer &operator=(const MuteServer &) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
