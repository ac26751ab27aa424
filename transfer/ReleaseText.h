#pragma once
// What the vendor's signature on a file of the update list covers: the name
// the list gives it, its version, size and SHA-256, one per line under a
// heading. The signature thus vouches for what the file is, not only for its
// bytes: it cannot be moved to another name, version or size. sign_release
// signs this text and the program checks it, so both build it here.
#include <cstdint>
#include <string>

// Sha256Hex in lower case.
inline std::string ReleaseText(const std::string &Name, int32_t Major, int32_t Minor, int32_t Release, int32_t Build,
                               int64_t Size, const std::string &Sha256Hex)
{
    return "CorVasta EMC release\n"
           "name "
           + Name + "\nversion " + std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release)
           + "." + std::to_string(Build) + "\nsize " + std::to_string(Size) + "\nsha256 " + Sha256Hex + "\n";
}
