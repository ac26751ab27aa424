// Signs a release for the update list. Prints the two pieces that end the
// file's line in updates4.txt: "SHA256:" + the file's SHA-256 and
// "ED25519:" + the signature over that digest, both in hex.
//
//   sign_release <secret-key-file> <file>
//
// The secret key file holds the key's 32-byte seed (head -c 32 /dev/urandom)
// and never leaves the signing machine. The public half, printed on the
// error output, is the program's VendorReleaseKey.
#include <sodium.h>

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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sign_release <secret-key-file> <file>\n");
        return 2;
    }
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
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, secretKey);
    sodium_memzero(secretKey, sizeof secretKey);

    std::printf("SHA256:%s;ED25519:%s\n", Hex(digest, sizeof digest).c_str(),
                Hex(signature, sizeof signature).c_str());
    std::fprintf(stderr, "public key: %s\n", Hex(publicKey, sizeof publicKey).c_str());
    return 0;
}
