#include "OS.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

std::string HomeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// Relative XDG values are invalid and must be ignored.
std::string XdgFolder(const char *variable, const char *fallback)
{
    if (const char *value = std::getenv(variable); value && value[0] == '/')
        return value;
    return HomeFolder() + fallback;
}

} // namespace

bool ParseKernelRelease(const std::string &release, OSVersionInfo &info)
{
    int32_t numbers[3] = {0, 0, 0};
    size_t i = 0;
    for (int n = 0; n < 3; ++n) {
        if (i >= release.size() || release[i] < '0' || release[i] > '9') {
            if (n == 0)
                return false;
            break;
        }
        int64_t v = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            v = std::min<int64_t>(v * 10 + (release[i] - '0'), INT32_MAX);
            ++i;
        }
        numbers[n] = static_cast<int32_t>(v);
        if (i >= release.size() || release[i] != '.')
            break;
        ++i;
    }
    info.major = std::max(numbers[0], 5);
    info.minor = numbers[1];
    info.build = numbers[2];
    return true;
}

bool QueryOSVersion(OSVersionInfo &info)
{
    utsname u;
    if (uname(&u) != 0)
        return false;
    OSVersionInfo found;
    if (!ParseKernelRelease(u.release, found))
        return false;
    found.csdVersion = std::string(u.version).substr(0, 127);
    info = found;
    return true;
}

std::string UserAppDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string RunningProgramPath()
{
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "";
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}
