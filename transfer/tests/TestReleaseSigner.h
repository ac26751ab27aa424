#pragma once
// Signs releases for the update list with a key of the tests' own, as the
// vendor's sign_release does with the real one.
#include "ReleaseCheck.h"
#include "ReleaseText.h"

#include <sodium.h>

#include <array>
#include <cstdio>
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

    // The list line sign_release prints for bytes as the release of name at
    // version "major.minor.release.build", ending in a line break.
    std::string Line(const std::string &name, const std::string &version, const std::string &bytes) const
    {
        int v[4] = {};
        if (std::sscanf(version.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) != 4)
            throw std::invalid_argument(version);
        const std::string sha = Hex(Digest(bytes));
        const std::string text = ReleaseText(name, v[0], v[1], v[2], v[3], static_cast<int64_t>(bytes.size()), sha);
        std::array<unsigned char, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char *>(text.data()),
                             text.size(), secretKey_.data());
        return "FILE;" + name + ";;" + std::to_string(v[0]) + ";" + std::to_string(v[1]) + ";" + std::to_string(v[2])
               + ";" + std::to_string(v[3]) + ";0;SHA256:" + sha + ";SIZE:" + std::to_string(bytes.size())
               + ";ED25519:" + Hex(signature) + "\n";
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

// Replaces piece index (from 0) of a list line.
inline std::string WithPiece(std::string line, size_t index, const std::string &piece)
{
    size_t start = 0;
    for (size_t i = 0; i < index; ++i)
        start = line.find(';', start) + 1;
    const size_t end = line.find_first_of(";\n", start);
    return line.replace(start, end - start, piece);
}

// A list line that does not vouch for bytes as the vendor's release of name
// at version, when the installed copy is at installed (empty: none), and
// what the program says about it, naming the file shownName.
struct RefusalCase {
    std::string trace;
    std::string line;
    std::string message;
    bool fetched; // whether the file is fetched before it is refused
};

inline std::vector<RefusalCase> RefusalCases(const TestReleaseSigner &vendor, const std::string &name,
                                             const std::string &shownName, const std::string &version,
                                             const std::string &bytes, const std::string &installed)
{
    const TestReleaseSigner stranger(0x11);
    const std::string refused = shownName + " was not installed: ";
    const std::string noLine = refused + "the update list has no line for it.";
    const std::string notTheVendors = refused + "its signature is not the vendor's.";
    const std::string line = vendor.Line(name, version, bytes);
    const std::string unsigned_ = line.substr(0, line.rfind(';')) + "\n";
    std::vector<RefusalCase> cases = {
        {"no line for it", vendor.Line("OTHER", version, bytes), noLine, false},
        // a record is used only for the file it names exactly
        {"a part of its name", vendor.Line(name.substr(0, name.size() - 1), version, bytes), noLine, false},
        {"its name and more", vendor.Line(name + "X", version, bytes), noLine, false},
        {"no checksum", WithPiece(unsigned_, 8, "x"), refused + "the update list gives no checksum for it.", false},
        {"no size", WithPiece(line, 9, "SIZE:"), refused + "the update list gives no size for it.", false},
        {"unsigned", unsigned_, refused + "the update list gives no signature for it.", false},
        {"malformed signature", WithPiece(line, 10, "ED25519:abc"), refused + "the update list gives no signature for it.",
         false},
        {"signed by another key", stranger.Line(name, version, bytes), notTheVendors, false},
        // what the signature covers cannot be changed: the name, the version, the size
        {"another file's signed line", WithPiece(vendor.Line("OTHER", version, bytes), 1, name), notTheVendors, false},
        {"version raised", WithPiece(line, 3, "99"), notTheVendors, false},
        {"build changed", WithPiece(line, 6, "7"), notTheVendors, false},
        {"size changed", WithPiece(line, 9, "SIZE:" + std::to_string(bytes.size() + 1)), notTheVendors, false},
        {"signed, but other bytes served", vendor.Line(name, version, std::string(bytes.size(), '?')),
         refused + "it does not match the checksum in the update list.", true},
        {"signed, but more bytes served", vendor.Line(name, version, bytes.substr(0, bytes.size() - 1)),
         refused + "it is larger than the " + std::to_string(bytes.size() - 1) + " bytes the update list signs for.",
         true},
    };
    if (!installed.empty()) {
        cases.push_back({"equal version", vendor.Line(name, installed, bytes),
                         refused + "its version " + installed + " is not newer than the installed " + installed + ".",
                         false});
        cases.push_back({"older version", vendor.Line(name, "0.9.9.9", bytes),
                         refused + "its version 0.9.9.9 is not newer than the installed " + installed + ".", false});
    }
    return cases;
}
