#pragma once
// The SFTP servers whose host keys the operator has trusted, kept as an
// OpenSSH-style known_hosts file: "host keytype base64" per line, with
// "[host]:port" for ports other than 22. A server is trusted by its key, so a
// different key of a type on record for that host is refused instead of asked
// about again; a key of a type not on record yet is simply not known.
// The file is its user's alone (0600) from the moment anything is written to it.
#include <string>
#include <utility>
#include <vector>

enum class HostKeyMatch { Known, Unknown, Changed };

// "SHA256:" and the unpadded base64 of the key's SHA-256 digest, as ssh shows it.
std::string HostKeyFingerprint(const std::string &keyBlob);
// The key blob of a known_hosts line's base64 field; empty when it is not base64.
std::string HostKeyBlob(const std::string &base64);
// The key type named inside the key blob ("ssh-ed25519", "ecdsa-sha2-nistp256", ...).
std::string HostKeyType(const std::string &keyBlob);

class TKnownHosts {
public:
    explicit TKnownHosts(std::string fileName);

    // Changed when a line of the host holds another key of this key's type;
    // storedFingerprint then receives that key's fingerprint.
    HostKeyMatch Check(const std::string &host, int port, const std::string &keyBlob,
                       std::string *storedFingerprint = nullptr) const;
    // The keys on record for the server, as (type, fingerprint), in file order.
    std::vector<std::pair<std::string, std::string>> Keys(const std::string &host, int port) const;
    // The host field a line of this server starts with ("[host]:port" unless port 22).
    static std::string HostField(const std::string &host, int port);
    // Appends the key; creates the file and its folder as needed. False when it cannot write.
    bool Add(const std::string &host, int port, const std::string &keyBlob) const;
    // Replaces the whole file with text, creating it and its folder as needed.
    bool Rewrite(const std::string &text) const;

    const std::string &FileName() const { return fileName_; }

private:
    std::string fileName_;
};
