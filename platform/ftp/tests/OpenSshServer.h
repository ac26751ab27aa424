#pragma once
// A real OpenSSH server for one test: sshd with its own configuration and
// host keys, on 127.0.0.1 at a free port, serving SFTP (internal-sftp) to one
// password user. The system's own sshd and its configuration are not used.
//
// Password login needs an account of the system, so the server can only run
// as root; it then makes the account kOpenSshUser (no home, no shell) if it is
// missing. Available() says whether it can run here.
#include <string>
#include <sys/types.h>
#include <vector>

constexpr const char *kOpenSshUser = "corvasta-sftp-test";
constexpr const char *kOpenSshPassword = "Sftp-test-pw-1";

class OpenSshServer {
public:
    // Empty when the server can run; else why not.
    static std::string Unavailable();

    // keyTypes: "rsa", "ed25519", "ecdsa", in the order sshd offers them.
    OpenSshServer(const std::vector<std::string> &keyTypes, bool passwordLogin = true);
    ~OpenSshServer();
    OpenSshServer(const OpenSshServer &) = delete;
    OpenSshServer &operator=(const OpenSshServer &) = delete;

    int Port() const { return port_; }
    // The folder the user starts in, owned by that user.
    const std::string &Root() const { return root_; }
    // The fingerprint ssh-keygen shows for the host key of that type.
    std::string Fingerprint(const std::string &keyType) const;
    // That key's known_hosts line for this server.
    std::string KnownHostsLine(const std::string &keyType) const;

private:
    std::string dir_, root_;
    int port_ = 0;
    pid_t pid_ = -1;
};
