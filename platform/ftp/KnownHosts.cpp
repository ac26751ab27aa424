#include "KnownHosts.h"

#include "FileWrite.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Base64(const std::string &bytes, int variant)
{
    static const int ready = sodium_init();
    (void)ready;
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char *>(bytes.data()),
                      bytes.size(), variant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

std::string HostKeyBlob(const std::string &text)
{
    std::string out(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    out.resize(length);
    return out;
}

namespace {

bool ListsHost(const std::string &hostsField, const std::string &wanted)
{
    std::stringstream names(hostsField);
    std::string name;
    while (std::getline(names, name, ','))
        if (Lower(name) == wanted)
            return true;
    return false;
}

// Calls visit(type, base64 key) for each line of the file that lists the host field.
template <class Visit> void ForEachKey(const std::string &fileName, const std::string &wanted, Visit visit)
{
    std::ifstream in(fileName);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string hosts, lineType, lineKey;
        if ((fields >> hosts >> lineType >> lineKey) && hosts[0] != '#' && ListsHost(hosts, wanted))
            visit(lineType, lineKey);
    }
}

// Which servers a user trusts is that user's business alone: the file is
// created 0600 whatever the umask, and one made with wider rights is closed
// before anything more is written into it.
bool WritePrivately(const std::string &fileName, const std::string &text, int flags)
{
    std::error_code ec;
    const std::filesystem::path file(fileName);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, 0600) == 0);
    ok = ok && WriteAll(fd, text.data(), text.size());
    return ::close(fd) == 0 && ok;
}

} // namespace

std::string HostKeyFingerprint(const std::string &keyBlob)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(keyBlob.data()), keyBlob.size());
    return "SHA256:" + Base64(std::string(reinterpret_cast<char *>(digest), sizeof digest),
                              sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
}

std::string HostKeyType(const std::string &keyBlob)
{
    // The blob starts with the type as an SSH string: 32-bit big-endian length, then text.
    if (keyBlob.size() < 4)
        return "ssh-unknown";
    size_t len = 0;
    for (int i = 0; i < 4; ++i)
        len = (len << 8) | static_cast<unsigned char>(keyBlob[i]);
    if (len == 0 || len > 64 || keyBlob.size() < 4 + len)
        return "ssh-unknown";
    std::string type = keyBlob.substr(4, len);
    bool printable = std::all_of(type.begin(), type.end(),
                                 [](unsigned char c) { return c > ' ' && c < 127; });
    return printable ? type : "ssh-unknown";
}

TKnownHosts::TKnownHosts(std::string fileName) : fileName_(std::move(fileName)) {}

// Host names compare without case.
std::string TKnownHosts::HostField(const std::string &host, int port)
{
    return port == 22 ? Lower(host) : "[" + Lower(host) + "]:" + std::to_string(port);
}

HostKeyMatch TKnownHosts::Check(const std::string &host, int port, const std::string &keyBlob,
                                std::string *storedFingerprint) const
{
    const std::string type = HostKeyType(keyBlob);
    const std::string key = Base64(keyBlob, sodium_base64_VARIANT_ORIGINAL);
    bool known = false, changed = false;
    std::string other;
    ForEachKey(fileName_, HostField(host, port), [&](const std::string &lineType, const std::string &lineKey) {
        if (lineType != type)
            return;
        if (lineKey == key)
            known = true;
        else if (!changed) {
            other = lineKey;
            changed = true;
        }
    });
    if (known)
        return HostKeyMatch::Known;
    if (changed && storedFingerprint)
        *storedFingerprint = HostKeyFingerprint(HostKeyBlob(other));
    return changed ? HostKeyMatch::Changed : HostKeyMatch::Unknown;
}

std::vector<std::pair<std::string, std::string>> TKnownHosts::Keys(const std::string &host, int port) const
{
    std::vector<std::pair<std::string, std::string>> keys;
    ForEachKey(fileName_, HostField(host, port), [&](const std::string &lineType, const std::string &lineKey) {
        keys.emplace_back(lineType, HostKeyFingerprint(HostKeyBlob(lineKey)));
    });
    return keys;
}

bool TKnownHosts::Add(const std::string &host, int port, const std::string &keyBlob) const
{
    return WritePrivately(fileName_,
                          HostField(host, port) + ' ' + HostKeyType(keyBlob) + ' '
                              + Base64(keyBlob, sodium_base64_VARIANT_ORIGINAL) + '\n',
                          O_APPEND);
}

bool TKnownHosts::Rewrite(const std::string &text) const { return WritePrivately(fileName_, text, O_TRUNC); }
