#pragma once
// Downloaded code is installed or run only when the vendor signed it. The
// update list's record for a file gives its SHA-256 (piece 9) and an Ed25519
// signature over that digest made with the vendor's secret key (piece 10);
// the public half of that key is built into the program. The list and the
// file come over plain HTTP, so the checksum alone only catches a broken
// download; the signature is what a substituted one cannot carry.
#include "UpdateFile.h"

#include <array>
#include <functional>
#include <string>

using TReleaseKey = std::array<unsigned char, 32>;

// The vendor's public release key. Releases are signed with sign_release.
extern const TReleaseKey VendorReleaseKey;

// Fetches FileName, when the update list at ListFile vouches for it, with
// FetchTo into the path it is given beside Target, and installs it there
// (InstallRelease). Empty when it was installed, else why not; fetch and
// list faults raise.
std::string FetchRelease(const std::string &ListFile, const std::string &FileName, const std::string &Target,
                         const TReleaseKey &Key, const std::function<void(const std::string &)> &FetchTo);

// Checks the fetched file Part against Record and Key. When it passes, it is
// made runnable and put in place of Target; otherwise Part is removed, Target
// is left as it was, and the reason is returned. A Target that cannot be
// written raises EUpdateError (Part removed as well).
std::string InstallRelease(const TUpdateRecord &Record, const std::string &Part, const std::string &Target,
                           const std::string &FileName, const TReleaseKey &Key);
