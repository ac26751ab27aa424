#pragma once
// Signs releases for the update list with a key of the tests' own, as the
// vendor's sign_release does with the real one.
#include "ReleaseCheck.h"

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

class TestReleaseSigner {
public:
    // The key grows from seedByte repeated; another byte gives another key.
    explicit TestReleaseSigner(unsigned char seedByte = 0x5a)
    {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot start");
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed;
        seed.fill(seedByte);
        crypto_sign_seed_keypair(publicKey_.data(), secretKey_.data(), seed.data());
    }

    const TReleaseKey &PublicKey() const { return publicKey_; }

    // Pieces 9 and 10 of a list line that vouch for bytes.
    std::string Fields(const std::string &bytes) const { return Checksum(bytes) + ";" + Signature(bytes); }
    // "SHA256:" and the digest of bytes.
    static std::string Checksum(const std::string &bytes) { return "SHA256:" + Hex(Digest(bytes)); }
    // "ED25519:" and this key's signature over the digest of bytes.
    std::string Signature(const std::string &bytes) const
    {
        const auto digest = Digest(bytes);
        std::array<unsigned char, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secretKey_.data());
        return "ED25519:" + Hex(signature);
    }

private:
    static std::array<unsigned char, crypto_hash_sha256_BYTES> Digest(const std::string &bytes)
    {
        std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
        crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        return digest;
    }
    template <size_t N> static std::string Hex(const std::array<unsigned char, N> &bytes)
    {
        char hex[2 * N + 1];
        sodium_bin2hex(hex, sizeof hex, bytes.data(), N);
        return hex;
    }

    TReleaseKey publicKey_;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey_;
};

// Pieces 9 and 10 that do not vouch for bytes as the vendor's release of
// name, and what the program says about them.
struct RefusalCase {
    std::string trace;
    std::string fields;
    std::string message;
    bool fetched; // whether the file is fetched before it is refused
};

inline std::vector<RefusalCase> RefusalCases(const TestReleaseSigner &vendor, const std::string &bytes,
                                             const std::string &name)
{
    const TestReleaseSigner stranger(0x11);
    const std::string refused = name + " was not installed: ";
    const std::string noChecksum = refused + "the update list gives no checksum for it.";
    const std::string noSignature = refused + "the update list gives no signature for it.";
    const std::string notTheVendors = refused + "its signature is not the vendor's.";
    return {
        {"no checksum", "x", noChecksum, false},
        {"no signature", vendor.Checksum(bytes), noSignature, false},
        {"malformed signature", vendor.Checksum(bytes) + ";ED25519:abc", noSignature, false},
        {"signed by another key", stranger.Fields(bytes), notTheVendors, true},
        {"signature of other bytes", vendor.Checksum(bytes) + ";" + vendor.Signature("other bytes"), notTheVendors,
         true},
        {"signed, but other bytes served", vendor.Fields("other bytes"),
         refused + "it does not match the checksum in the update list.", true},
    };
}
