#include "ReleaseCheck.h"

#include "Convert.h"
#include "FilePlace.h"
#include "FileWrite.h"
#include "ReleaseText.h"
#include "Shared.h"
#include "TransferTexts.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Its secret half stays on the vendor's signing machine.
const TReleaseKey VendorReleaseKey = {0x54, 0x03, 0x5f, 0x34, 0x74, 0x71, 0x67, 0x26, 0x7d, 0x5b, 0xad,
                                      0x74, 0xf1, 0x9a, 0x91, 0x31, 0x5a, 0xaf, 0xfd, 0xe2, 0xe3, 0x47,
                                      0x92, 0x6d, 0x37, 0xc7, 0xca, 0x0b, 0x4b, 0x34, 0x78, 0x69};

namespace {

constexpr const char *DownloadMarker = ".download.";
constexpr size_t UniqueLength = 6; // the XXXXXX of mkdtemp and mkstemp

bool SignedBy(const std::string &text, const std::string &signatureHex, const TReleaseKey &Key)
{
    unsigned char signature[crypto_sign_BYTES];
    size_t length = 0;
    if (sodium_init() < 0
        || sodium_hex2bin(signature, sizeof signature, signatureHex.data(), signatureHex.size(), nullptr, &length,
                          nullptr) != 0
        || length != sizeof signature)
        return false;
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                                       Key.data())
           == 0;
}

std::string VersionText(int32_t major, int32_t minor, int32_t release, int32_t build)
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) + "."
           + std::to_string(build);
}

// A name mkdtemp or mkstemp made from "<name>.download.XXXXXX".
bool IsDownloadName(const std::string &name)
{
    const size_t marker = std::char_traits<char>::length(DownloadMarker);
    if (name.size() <= marker + UniqueLength)
        return false;
    const size_t at = name.size() - UniqueLength - marker;
    return name.compare(at, marker, DownloadMarker) == 0
           && std::all_of(name.end() - UniqueLength, name.end(), [](unsigned char c) { return std::isalnum(c); });
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string ReleaseRefused(const std::string &FileName, const std::string &why)
{
    return FileName + " was not installed: " + why;
}

std::string RecordRefusal(const TUpdateRecord *Record, const std::string &FileName, const TReleaseKey &Key)
{
    if (!Record)
        return ReleaseRefused(FileName, "the update list has no line for it.");
    if (RecordSha256(*Record).empty())
        return ReleaseRefused(FileName, "the update list gives no checksum for it.");
    if (RecordSize(*Record) < 0)
        return ReleaseRefused(FileName, "the update list gives no size for it.");
    if (RecordSignature(*Record).empty())
        return ReleaseRefused(FileName, "the update list gives no signature for it.");
    const std::string text = ReleaseText(Record->Name, Record->Major, Record->Minor, Record->Release, Record->Build,
                                         RecordSize(*Record), RecordSha256(*Record));
    if (!SignedBy(text, RecordSignature(*Record), Key))
        return ReleaseRefused(FileName, "its signature is not the vendor's.");
    return "";
}

std::string VersionRefusal(const TUpdateRecord &Record, const std::string &FileName, const std::string &Installed)
{
    std::error_code ec;
    if (!fs::exists(Installed, ec))
        return "";
    int major = 0, minor = 0, release = 0, build = 0;
    try {
        GetVersionNumbers(Installed, major, minor, release, build);
    } catch (const EConvertError &) {
        return ReleaseRefused(FileName, "the version of the installed " + Installed + " cannot be read.");
    }
    if (!IsNewer(Record, major, minor, release))
        return ReleaseRefused(FileName, "its version " + VersionText(Record.Major, Record.Minor, Record.Release,
                                                                     Record.Build)
                                            + " is not newer than the installed "
                                            + VersionText(major, minor, release, build) + ".");
    return "";
}

TReleaseDownload::TReleaseDownload(const std::string &Folder, const std::string &FileName, const TUpdateRecord &Record)
    : name_(FileName), size_(RecordSize(Record)), sha256_(RecordSha256(Record))
{
    assert(size_ >= 0);
    if (sodium_init() < 0)
        throw EUpdateError("The signature check cannot start.");
    crypto_hash_sha256_init(&hash_);
    std::string folder = (fs::path(Folder) / (FileName + DownloadMarker + std::string(UniqueLength, 'X'))).string();
    // mkdtemp makes the folder 0700 whatever the umask; the lock tells a
    // cleanup in another instance that it is in use.
    struct stat made, held;
    if (!mkdtemp(folder.data()))
        throw EUpdateError("Cannot create a folder in \"" + Folder + "\".");
    folder_ = folder;
    dir_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_ < 0 || flock(dir_, LOCK_EX | LOCK_NB) != 0 || fstat(dir_, &held) != 0
        || lstat(folder_.c_str(), &made) != 0 || !SameFile(made, held)) {
        std::error_code ec;
        if (dir_ >= 0)
            close(dir_);
        fs::remove(folder_, ec);
        throw EUpdateError("Cannot create a folder in \"" + Folder + "\".");
    }
    file_ = openat(dir_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file_ < 0) {
        std::error_code ec;
        close(dir_);
        fs::remove_all(folder_, ec);
        throw EUpdateError("Cannot create file \"" + Path() + "\".");
    }
}

TReleaseDownload::~TReleaseDownload()
{
    if (file_ >= 0)
        close(file_);
    if (!kept_) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    close(dir_);
}

std::string TReleaseDownload::Path() const
{
    return folder_ + "/" + name_;
}

bool TReleaseDownload::Write(const char *data, size_t size)
{
    if (static_cast<int64_t>(size) > size_ - written_) {
        oversized_ = true;
        return false;
    }
    crypto_hash_sha256_update(&hash_, reinterpret_cast<const unsigned char *>(data), size);
    written_ += static_cast<int64_t>(size);
    return WriteAll(file_, data, size);
}

bool TReleaseDownload::Arrived(int64_t bytes)
{
    if (bytes > size_)
        oversized_ = true;
    return !oversized_;
}

// The client wrote a file of its own at Path(): it is opened once, and that
// descriptor is what is hashed, checked and installed.
void TReleaseDownload::Adopt()
{
    close(file_);
    file_ = openat(dir_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (file_ < 0 || fstat(file_, &st) != 0 || !S_ISREG(st.st_mode))
        throw EUpdateError("Cannot read file \"" + Path() + "\".");
    crypto_hash_sha256_init(&hash_);
    written_ = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(file_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EUpdateError("Cannot read file \"" + Path() + "\".");
        if (n == 0)
            return;
        if (n > size_ - written_) {
            oversized_ = true;
            return;
        }
        crypto_hash_sha256_update(&hash_, reinterpret_cast<const unsigned char *>(buffer), static_cast<size_t>(n));
        written_ += n;
    }
}

std::string TReleaseDownload::Check(const std::string &FileName)
{
    assert(!checked_);
    if (oversized_)
        return ReleaseRefused(FileName, "it is larger than the " + std::to_string(size_)
                                            + " bytes the update list signs for.");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash_, digest);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    if (written_ != size_ || hex != sha256_)
        return ReleaseRefused(FileName, "it does not match the checksum in the update list.");
    // The name must still lead to the file that was hashed.
    struct stat named, held;
    if (fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || fstat(file_, &held) != 0
        || !SameFile(named, held))
        return ReleaseRefused(FileName, "its downloaded copy was replaced before it was checked.");
    // Only programs are installed, and each is started as it lies.
    if (fchmod(file_, 0755) != 0)
        throw EUpdateError("Cannot write file \"" + Path() + "\".");
    checked_ = true;
    return "";
}

void TReleaseDownload::Install(const std::string &Target)
{
    assert(checked_);
    // On disk before and after it takes the old one's place: a power loss
    // must not leave an empty program under the name.
    if (fsync(file_) != 0 || renameat(dir_, name_.c_str(), AT_FDCWD, Target.c_str()) != 0)
        throw EUpdateError("Cannot write file \"" + Target + "\".");
    SyncFolder(fs::path(Target).parent_path().string());
}

void TReleaseDownload::HandOver()
{
    const int flags = fcntl(dir_, F_GETFD);
    if (flags >= 0)
        fcntl(dir_, F_SETFD, flags & ~FD_CLOEXEC);
}

void RemoveLeftoverDownloads(const std::string &Folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (!IsDownloadName(it->path().filename().string()))
            continue;
        // A download under way holds its lock; what no one holds was left behind.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) && st.st_uid == geteuid()
            && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removed;
            fs::remove_all(path, removed);
        }
        close(fd);
    }
}

std::string FetchRelease(const TUpdateFile &List, const std::string &FileName, const std::string &Installed,
                         const std::string &Folder, const TReleaseKey &Key,
                         const std::function<void(TReleaseDownload &)> &FetchTo,
                         const std::function<void(TReleaseDownload &)> &Use)
{
    const TUpdateRecord *record = FirstFileRecord(List, transfer_texts::Upper(FileName));
    if (std::string refusal = RecordRefusal(record, FileName, Key); !refusal.empty())
        return refusal;
    if (std::string refusal = VersionRefusal(*record, FileName, Installed); !refusal.empty())
        return refusal;
    TReleaseDownload download(Folder, FileName, *record);
    try {
        FetchTo(download);
    } catch (const std::exception &) {
        // A client stopped by Write reports a failed request; the reason is the size.
        if (!download.Oversized())
            throw;
    }
    if (std::string refusal = download.Check(FileName); !refusal.empty())
        return refusal;
    Use(download);
    return "";
}
