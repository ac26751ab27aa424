// Signs a release for the update list and prints the file's line for
// updates4.txt:
//
//   sign_release <secret-key-file> <file> <name> <version>
//
// name is the file's name as the list gives it (the program looks for it in
// upper case), version four numbers "major.minor.release.build". The line
// ends with "SHA256:" + the file's SHA-256, "SIZE:" + its size in bytes and
// "ED25519:" + the signature over the release text (ReleaseText.h), which is
// printed on the error output above the key's public half.
//
// The secret key file holds the key's 32-byte seed (head -c 32 /dev/urandom)
// and never leaves the signing machine. The public half is the program's
// VendorReleaseKey.
#include "ReleaseText.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool ReadAll(const char *path, std::string &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Hex(const unsigned char *bytes, size_t size)
{
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

int Fail(const std::string &text)
{
    std::fprintf(stderr, "sign_release: %s\n", text.c_str());
    return 1;
}

// Four decimal numbers from 0 to 2147483647 joined by dots.
bool ParseVersion(const std::string &text, int32_t (&numbers)[4])
{
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t end = i < 3 ? text.find('.', at) : text.size();
        if (end == std::string::npos || end == at || end - at > 10)
            return false;
        const std::string piece = text.substr(at, end - at);
        if (!std::all_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        const long long value = std::stoll(piece);
        if (value > INT32_MAX)
            return false;
        numbers[i] = static_cast<int32_t>(value);
        at = end + 1;
    }
    return true;
}

// A name that stands in one piece of one list line.
bool IsListName(const std::string &name)
{
    return !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return c == ';' || c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: sign_release <secret-key-file> <file> <name> <version>\n");
        return 2;
    }
    const std::string name = argv[3];
    int32_t version[4];
    if (!IsListName(name))
        return Fail("\"" + name + "\" cannot stand as a name in the update list");
    if (!ParseVersion(argv[4], version))
        return Fail(std::string("\"") + argv[4] + "\" is not a version of four numbers such as 4.3.0.12");
    if (sodium_init() < 0)
        return Fail("libsodium cannot start");
    std::string seed, payload;
    if (!ReadAll(argv[1], seed) || seed.size() != crypto_sign_SEEDBYTES)
        return Fail(std::string(argv[1]) + " does not hold a 32-byte key");
    if (!ReadAll(argv[2], payload))
        return Fail(std::string("cannot read ") + argv[2]);

    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char *>(seed.data()));
    sodium_memzero(seed.data(), seed.size());
    unsigned char digest[crypto_hash_sha256_BYTES], signature[crypto_sign_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(payload.data()), payload.size());
    const std::string sha256 = Hex(digest, sizeof digest);
    const int64_t size = static_cast<int64_t>(payload.size());
    const std::string text = ReleaseText(name, version[0], version[1], version[2], version[3], size, sha256);
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                         secretKey);
    sodium_memzero(secretKey, sizeof secretKey);

    std::printf("FILE;%s;;%d;%d;%d;%d;0;SHA256:%s;SIZE:%lld;ED25519:%s\n", name.c_str(), version[0], version[1],
                version[2], version[3], sha256.c_str(), static_cast<long long>(size),
                Hex(signature, sizeof signature).c_str());
    std::fprintf(stderr, "signed text:\n%spublic key: %s\n", text.c_str(), Hex(publicKey, sizeof publicKey).c_str());
    return 0;
}
