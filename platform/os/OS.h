#pragma once
// What the program asks of the operating system: its version, the user's
// folders and the running program's own path.
#include <cstdint>
#include <string>

struct OSVersionInfo {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
    std::string csdVersion; // at most 127 characters
};

// From uname. The program treats majors below 5 as systems without a
// per-user data folder, which this platform always has, so the major is
// never reported below 5. False when the query fails.
bool QueryOSVersion(OSVersionInfo &info);
// The numbers of a kernel release text such as "6.1.0-18-amd64"; false when it starts with no number.
bool ParseKernelRelease(const std::string &release, OSVersionInfo &info);

// $XDG_DATA_HOME, else ~/.local/share; no trailing separator.
std::string UserAppDataFolder();
// $XDG_CONFIG_HOME, else ~/.config; no trailing separator.
std::string UserConfigFolder();
// The running program's full file name; empty when it cannot be told.
std::string RunningProgramPath();
