#include "SetupSecret.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Registry.h"

namespace {

const std::string kPrefix = "{SB1}";
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void InitSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

bool ReadKey(const std::string &path, Key &key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw std::runtime_error("cannot read the key file " + path + ": " + std::strerror(errno));
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    std::array<unsigned char, crypto_secretbox_KEYBYTES + 1> buf{};
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(key.size()))
        throw std::runtime_error("the key file " + path + " is damaged");
    std::memcpy(key.data(), buf.data(), key.size());
    sodium_memzero(buf.data(), buf.size());
    return true;
}

// O_EXCL: when two runs race, the loser reads the winner's key.
bool CreateKey(const std::string &path, Key &key)
{
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw std::runtime_error("cannot create the key file " + path + ": " + std::strerror(errno));
    }
    crypto_secretbox_keygen(key.data());
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write the key file " + path);
    }
    return true;
}

Key LoadKey(bool create)
{
    InitSodium();
    Key key{};
    const std::string path = SetupKeyFile();
    if (ReadKey(path, key))
        return key;
    if (!create)
        throw std::runtime_error("no key file " + path);
    if (CreateKey(path, key) || ReadKey(path, key))
        return key;
    throw std::runtime_error("cannot read the key file " + path);
}

} // namespace

std::string SetupKeyFile()
{
    return ProgramConfigFolder() + "/setup.key";
}

std::string SealSetupSecret(const std::string &plain)
{
    if (plain.empty())
        return {};
    Key key = LoadKey(true);
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char *nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.data()), plain.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());

    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return kPrefix + text;
}

std::string SetupSecretSlot(const std::string &key, bool create)
{
    Key own{};
    try {
        own = LoadKey(create);
    } catch (const std::runtime_error &) {
        if (create)
            throw;
        return {};
    }
    static const unsigned char context[] = "CorVasta setup slot";
    std::array<unsigned char, 8> id{};
    crypto_generichash(id.data(), id.size(), context, sizeof context - 1, own.data(), own.size());
    sodium_memzero(own.data(), own.size());
    char hex[2 * 8 + 1];
    sodium_bin2hex(hex, sizeof hex, id.data(), id.size());
    return key + "." + hex;
}

bool IsSealedSetupSecret(const std::string &stored)
{
    return stored.size() > 20 && stored.compare(0, kPrefix.size(), kPrefix) == 0;
}

std::optional<std::string> OpenSetupSecret(const std::string &stored)
{
    if (!IsSealedSetupSecret(stored))
        return std::nullopt;
    const std::string text = stored.substr(kPrefix.size());
    std::vector<unsigned char> box(text.size());
    size_t length = 0;
    InitSodium();
    if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0
        || length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;

    Key key;
    try {
        key = LoadKey(false);
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
    const size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                              box.data() + crypto_secretbox_NONCEBYTES, cipherLength, box.data(),
                                              key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0)
        return std::nullopt;
    return plain;
}
