#include "OpenSshServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *kSshd = "/usr/sbin/sshd";

// Runs a program with its arguments (no shell); input goes to its stdin.
// Returns its exit status; output receives its stdout.
int RunProgram(const std::vector<std::string> &args, const std::string &input = "", std::string *output = nullptr)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(in[1]);
        close(out[0]);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0)
        input.size(); // the program's status tells
    close(in[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tools that change the account files give up while another holds their
// lock; tests of other programs may be doing the same at this moment.
void RunWithRetries(const std::vector<std::string> &args, const std::string &input = "")
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (RunProgram(args, input) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("failed: " + args[0]);
}

void EnsureTestUser()
{
    if (!getpwnam(kOpenSshUser)) {
        for (int attempt = 0; attempt < 100 && !getpwnam(kOpenSshUser); ++attempt) {
            RunProgram({"/usr/sbin/useradd", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                        "/usr/sbin/nologin", kOpenSshUser});
            if (!getpwnam(kOpenSshUser))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!getpwnam(kOpenSshUser))
            throw std::runtime_error("cannot make the test user");
    }
    RunWithRetries({"/usr/sbin/chpasswd"}, std::string(kOpenSshUser) + ":" + kOpenSshPassword + "\n");
}

int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

std::string OpenSshServer::Unavailable()
{
    if (access(kSshd, X_OK) != 0)
        return std::string(kSshd) + " is not installed";
    if (geteuid() != 0)
        return "password login to a real sshd needs root, to make the test account";
    return {};
}

OpenSshServer::OpenSshServer(const std::vector<std::string> &keyTypes, bool passwordLogin)
{
    EnsureTestUser();
    std::string pattern = (fs::temp_directory_path() / "corvasta-sshd-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the server folder");
    dir_ = pattern;
    root_ = dir_ + "/root";
    fs::create_directory(root_);
    const passwd *user = getpwnam(kOpenSshUser);
    if (chown(root_.c_str(), user->pw_uid, user->pw_gid) != 0 || chmod(dir_.c_str(), 0711) != 0)
        throw std::runtime_error("cannot hand the served folder to the test user");
    // sshd as root wants its privilege-separation folder, as its service would make it.
    mkdir("/run/sshd", 0755);

    port_ = FreePort();
    std::ofstream config(dir_ + "/sshd_config");
    config << "Port " << port_ << "\nListenAddress 127.0.0.1\nPidFile none\nUsePAM no\n"
           << "PasswordAuthentication " << (passwordLogin ? "yes" : "no") << "\n"
           << "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nAuthorizedKeysFile none\n"
           << "PermitRootLogin no\nAllowUsers " << kOpenSshUser << "\nStrictModes no\nLogLevel ERROR\n"
           << "Subsystem sftp internal-sftp\nForceCommand internal-sftp -d " << root_ << "\n";
    for (const std::string &type : keyTypes) {
        const std::string key = dir_ + "/host_" + type;
        std::vector<std::string> args = {"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-f", key};
        if (type == "rsa")
            args.insert(args.end(), {"-b", "2048"});
        if (RunProgram(args) != 0)
            throw std::runtime_error("ssh-keygen failed for " + type);
        config << "HostKey " << key << "\n";
    }
    config.close();

    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int log = open((dir_ + "/sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, STDERR_FILENO);
        const std::string configFile = dir_ + "/sshd_config";
        execl(kSshd, kSshd, "-D", "-e", "-f", configFile.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100 && !Accepts(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Accepts(port_))
        throw std::runtime_error("sshd did not start; see " + dir_ + "/sshd.log");
}

OpenSshServer::~OpenSshServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string OpenSshServer::Fingerprint(const std::string &keyType) const
{
    std::string output;
    RunProgram({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", dir_ + "/host_" + keyType + ".pub"}, "", &output);
    std::stringstream fields(output);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    return fingerprint;
}

std::string OpenSshServer::KnownHostsLine(const std::string &keyType) const
{
    std::ifstream pub(dir_ + "/host_" + keyType + ".pub");
    std::string type, key;
    pub >> type >> key;
    return "[127.0.0.1]:" + std::to_string(port_) + " " + type + " " + key + "\n";
}
