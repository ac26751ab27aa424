#include "ReleaseCheck.h"

#include "TransferTexts.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Its secret half stays on the vendor's signing machine.
const TReleaseKey VendorReleaseKey = {0x54, 0x03, 0x5f, 0x34, 0x74, 0x71, 0x67, 0x26, 0x7d, 0x5b, 0xad,
                                      0x74, 0xf1, 0x9a, 0x91, 0x31, 0x5a, 0xaf, 0xfd, 0xe2, 0xe3, 0x47,
                                      0x92, 0x6d, 0x37, 0xc7, 0xca, 0x0b, 0x4b, 0x34, 0x78, 0x69};

namespace {

using Digest = std::array<unsigned char, crypto_hash_sha256_BYTES>;

std::string Refused(const std::string &FileName, const std::string &why)
{
    return FileName + " was not installed: " + why;
}

bool FileSha256(const std::string &path, Digest &digest)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(buffer),
                                  static_cast<unsigned long long>(in.gcount()));
    if (in.bad())
        return false;
    crypto_hash_sha256_final(&state, digest.data());
    return true;
}

std::string Hex(const Digest &digest)
{
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());
    return hex;
}

bool SignedBy(const Digest &digest, const std::string &signatureHex, const TReleaseKey &Key)
{
    unsigned char signature[crypto_sign_BYTES];
    size_t length = 0;
    if (sodium_init() < 0
        || sodium_hex2bin(signature, sizeof signature, signatureHex.data(), signatureHex.size(), nullptr, &length,
                          nullptr) != 0
        || length != sizeof signature)
        return false;
    return crypto_sign_verify_detached(signature, digest.data(), digest.size(), Key.data()) == 0;
}

// Why FileName must not even be fetched with this record (none, or no
// checksum or signature in it); empty when the record can vouch for it.
std::string ReleaseRecordRefusal(const TUpdateRecord *Record, const std::string &FileName)
{
    if (!Record || RecordSha256(*Record).empty())
        return Refused(FileName, "the update list gives no checksum for it.");
    if (RecordSignature(*Record).empty())
        return Refused(FileName, "the update list gives no signature for it.");
    return "";
}

// Why the file at Part is not the release Record describes; empty when it is.
std::string Mismatch(const TUpdateRecord &Record, const std::string &Part, const std::string &FileName,
                     const TReleaseKey &Key)
{
    if (const std::string refusal = ReleaseRecordRefusal(&Record, FileName); !refusal.empty())
        return refusal;
    Digest digest;
    if (!FileSha256(Part, digest) || Hex(digest) != RecordSha256(Record))
        return Refused(FileName, "it does not match the checksum in the update list.");
    if (!SignedBy(digest, RecordSignature(Record), Key))
        return Refused(FileName, "its signature is not the vendor's.");
    return "";
}

} // namespace

std::string InstallRelease(const TUpdateRecord &Record, const std::string &Part, const std::string &Target,
                           const std::string &FileName, const TReleaseKey &Key)
{
    std::error_code ec;
    const std::string mismatch = Mismatch(Record, Part, FileName, Key);
    if (!mismatch.empty()) {
        fs::remove(Part, ec);
        return mismatch;
    }
    // Only programs are installed, and each is started as it lies.
    fs::permissions(Part,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                        | fs::perms::others_exec,
                    ec);
    if (!ec)
        fs::rename(Part, Target, ec);
    if (ec) {
        fs::remove(Part, ec);
        throw EUpdateError("Cannot write file \"" + Target + "\".");
    }
    return "";
}

std::string FetchRelease(const std::string &ListFile, const std::string &FileName, const std::string &Target,
                         const TReleaseKey &Key, const std::function<void(const std::string &)> &FetchTo)
{
    const TUpdateFile list(ListFile, "");
    const TUpdateRecord *record = FirstFileRecord(list, transfer_texts::Upper(FileName));
    if (const std::string refusal = ReleaseRecordRefusal(record, FileName); !refusal.empty())
        return refusal;
    const std::string part = Target + ".download";
    FetchTo(part);
    return InstallRelease(*record, part, Target, FileName, Key);
}
