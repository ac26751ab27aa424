#pragma once
// Downloaded code is installed or run only when the vendor signed it. The
// update list's record for a file gives its SHA-256 (piece 9), its size
// (piece 10) and an Ed25519 signature (piece 11) over ReleaseText: the
// record's name, version, size and SHA-256. The vendor signs with a secret
// key; its public half is built into the program. The list and the file come
// over plain HTTP, so the signature is what a substituted line or file
// cannot carry, and the version it covers keeps an older release, or another
// file's, from taking a file's place.
#include "UpdateFile.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

using TReleaseKey = std::array<unsigned char, 32>;

// The seconds one download of the update list or of a release may take in
// all, however slowly it arrives.
inline constexpr int32_t ReleaseDownloadTimeLimit = 300;

// The vendor's public release key. Releases are signed with sign_release.
extern const TReleaseKey VendorReleaseKey;

// What the program says of a release it does not take: FileName + " was not installed: " + why.
std::string ReleaseRefused(const std::string &FileName, const std::string &why);

// Why Record cannot vouch for a release of FileName: there is none, it lacks
// the checksum, size or signature, or its signature is not Key's. Empty when it can.
std::string RecordRefusal(const TUpdateRecord *Record, const std::string &FileName, const TReleaseKey &Key);

// Why the release Record names may not replace the file at Installed: its
// version is not newer (the build is not compared), or Installed's version
// cannot be read. A missing Installed is replaced by any version. Empty when it may.
std::string VersionRefusal(const TUpdateRecord &Record, const std::string &FileName, const std::string &Installed);

// One download of a release, kept until it is checked in a folder of its own
// beside where it goes, Folder/<FileName>.download.XXXXXX (mode 0700, the
// file in it 0600): no other user can change it between the check and its
// install or hand-over. The file is checked through the descriptor it was
// written or first read through, and its hash taken on the way in.
class TReleaseDownload {
public:
    // Raises EUpdateError when the folder cannot be made.
    TReleaseDownload(const std::string &Folder, const std::string &FileName, const TUpdateRecord &Record);
    // Removes the folder with what is in it, unless kept.
    ~TReleaseDownload();
    TReleaseDownload(const TReleaseDownload &) = delete;
    TReleaseDownload &operator=(const TReleaseDownload &) = delete;

    // Appends to the file; false, with nothing more written, once the bytes
    // go past the record's size or cannot be written.
    bool Write(const char *data, size_t size);
    // Where the file lies, for a client that writes it itself; Adopt then takes what it wrote.
    std::string Path() const;
    void Adopt();
    // For a client writing Path() itself, at each progress report: false,
    // and Oversized, once more bytes arrived than the record's size, so the
    // client can be stopped there.
    bool Arrived(int64_t bytes);
    // Whether more bytes came than the record's size.
    bool Oversized() const { return oversized_; }
    // Why the file is not the release the record signs for; empty when it
    // is, and the file is then made runnable.
    std::string Check(const std::string &FileName);
    // Puts the checked file in place of Target; raises EUpdateError when it cannot.
    void Install(const std::string &Target);
    // Leaves the checked file at Path() once this ends.
    void Keep() { kept_ = true; }
    // The program started next inherits the folder's lock, so that no later
    // check removes the copy while that program (the updater) still runs.
    void HandOver();

private:
    std::string folder_, name_;
    int64_t size_;
    std::string sha256_;
    int dir_ = -1;
    int file_ = -1;
    int64_t written_ = 0;
    bool oversized_ = false;
    bool checked_ = false;
    bool kept_ = false;
    crypto_hash_sha256_state hash_;
};

// Removes what downloads that never ended (a killed program) left in Folder:
// "*.download.XXXXXX" files and folders that no download holds.
void RemoveLeftoverDownloads(const std::string &Folder);

// Fetches FileName's release when the first "FILE" record of List named
// FileName upper-cased vouches for it and it is newer than Installed:
// FetchTo fills a download in Folder, and once it passes the check Use
// installs or keeps it. Empty when Use ran, else why not; fetch faults
// raise, and whatever was fetched is removed.
std::string FetchRelease(const TUpdateFile &List, const std::string &FileName, const std::string &Installed,
                         const std::string &Folder, const TReleaseKey &Key,
                         const std::function<void(TReleaseDownload &)> &FetchTo,
                         const std::function<void(TReleaseDownload &)> &Use);
