#include "Shared.h"

#include "Convert.h"
#include "OS.h"
#include "Path.h"
#include "Registry.h"
#include "Share.h"
#include "VersionMarker.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ProgramFolder;
std::string DataFolder;
std::string PracticeFolder;
std::string EMCFolder;
std::string Clearinghouse;
std::string ArchiveFolder;

int32_t OSMajorVersion = 0;
int32_t OSMinorVersion = 0;
int32_t OSBuildNumber = 0;
std::string OSCSDVersion;

const char *const UpdateHost = "updates.corvasta.com";
const char *const UpdateFolder = "/updates4/";
const std::array<const char *, 10> VersionInfoKeys = {
    "CompanyName",      "FileDescription", "FileVersion",  "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

namespace {

// Registry key of the program's values for one section.
std::string RegKey(const std::string &section)
{
    return "Software\\Corvasta Computer Solutions\\" + section;
}

size_t LastDelimiter(const std::string &path)
{
    return path.find_last_of("/\\");
}

} // namespace

std::string StripDelimiters(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '*' && c != ':' && c != '~')
            out += c;
    return out;
}

std::string DigitsOnly(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

std::string AlphaNumOnly(const std::string &s, bool keepSpaces)
{
    std::string out;
    for (char c : s)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (keepSpaces && c == ' '))
            out += c;
    return out;
}

std::string FitWidth(const std::string &s, const std::string &fill, int width, bool padLeft)
{
    if (width < 0)
        width = 0;
    const size_t w = static_cast<size_t>(width);
    if (s.size() >= w)
        return s.substr(0, w);
    std::string pad;
    for (size_t i = s.size(); i < w; ++i)
        pad += fill;
    return padLeft ? pad + s : s + pad;
}

std::string IncludeTrailingBackslashUpper(const std::string &s)
{
    // Case stays: the folder is opened as it is on disk.
    if (s.empty() || s.back() == PathDelim)
        return s;
    return s + PathDelim;
}

std::string GetExtension3(const std::string &s)
{
    if (s.size() < 4 || s[s.size() - 4] != '.')
        return "";
    std::string ext = s.substr(s.size() - 3);
    for (char &c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

std::string ExtractFolder(const std::string &path)
{
    const size_t pos = LastDelimiter(path);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string GetProgramFolder()
{
    return ExtractFolder(RunningProgramPath());
}

int64_t GetFileSizeOf(const std::string &fileName)
{
    const size_t n = fileName.size();
    if (n >= 2 && fileName[n - 1] == '.' && IsPathDelimiter(fileName[n - 2]))
        return 0;
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return ok ? static_cast<int64_t>(st.st_size) : 0;
}

void ListFiles(const std::string &mask, StringList &list)
{
    list.clear();
    const std::string folder = ExtractFolder(mask);
    const std::string pattern = mask.substr(folder.size());
    if (pattern.empty())
        return;
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && MatchesMask(name, pattern))
            list.push_back(name);
    }
    closedir(dir);
}

void GetVersionInfo(const std::string &fileName, std::string &fileVersion, std::string &productVersion)
{
    // The build stamps one version into each executable; it serves as both texts.
    std::string version;
    if (!ReadVersionMarker(fileName, version))
        version.clear();
    fileVersion = version;
    productVersion = version;
}

void GetFileVersionText(const std::string &fileName, std::string &text)
{
    std::string productVersion;
    GetVersionInfo(fileName, text, productVersion);
}

void GetVersionNumbers(const std::string &fileName, int &major, int &minor, int &release, int &build)
{
    struct stat st;
    if (stat(fileName.c_str(), &st) != 0) {
        major = minor = release = build = 0;
        return;
    }
    std::string rest;
    GetFileVersionText(fileName, rest);
    // Once the dots run out, the last piece stands for every number left: "1.2.3" gives 1, 2, 3, 3.
    for (int *number : {&major, &minor, &release, &build}) {
        const size_t dot = rest.find('.');
        *number = StrToInt(rest.substr(0, dot));
        if (dot != std::string::npos)
            rest.erase(0, dot + 1);
    }
}

void GetOSVersion()
{
    OSVersionInfo info;
    if (!QueryOSVersion(info))
        return;
    OSMajorVersion = info.major;
    OSMinorVersion = info.minor;
    OSBuildNumber = info.build;
    OSCSDVersion = info.csdVersion;
}

std::string MakePracticeSubfolder(const std::string &practiceFolder, const std::string &name)
{
    if (practiceFolder.empty())
        throw std::runtime_error("Practice Path not specified.");
    const std::string path = FindNoCase(practiceFolder, name);
    const std::string folder = IncludeTrailingBackslashUpper(path);
    struct stat st {};
    // A link would let whoever can change the practice folder send our
    // settings and exchange files, and our mode changes, anywhere.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        throw EFolderRefused("The folder " + path + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a folder") +
                             "; the program does not use it. The administrator must replace it by a real folder "
                             "(or remove it, and the program makes it).");
    struct stat practice {};
    const bool practiceKnown = ::stat(practiceFolder.c_str(), &practice) == 0;
    // Ours, the practice folder's group's, with the set-group bit.
    const auto share = [&](const std::string &made) {
        if (practiceKnown && ::chown(made.c_str(), -1, practice.st_gid) == 0)
            ::chmod(made.c_str(), 02770);
        else
            ::chmod(made.c_str(), 0770);
    };
    if (::stat(folder.c_str(), &st) != 0) {
        // Made under a name of its own and shared before it appears, so that
        // another user never finds it closed to them.
        std::string made = path + ".new-XXXXXX";
        if (!::mkdtemp(made.data()))
            throw std::runtime_error("Cannot make the folder " + folder + ": " + std::strerror(errno));
        share(made);
        // Never over a folder another workstation made meanwhile (it may be
        // at work in it already): theirs stays.
        if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            const int error = errno;
            ::rmdir(made.c_str());
            // A file system without the flag: made in place, shared at once.
            if ((error == EINVAL || error == ENOSYS || error == ENOTSUP) && ::mkdir(folder.c_str(), 0770) == 0)
                share(folder);
        }
        if (::stat(folder.c_str(), &st) != 0)
            throw std::runtime_error("Cannot make the folder " + folder + ": " + std::strerror(errno));
        return folder;
    }
    const bool shared = (st.st_mode & 07777) == 02770 && practiceKnown && st.st_gid == practice.st_gid;
    if (st.st_uid != ::getuid() || shared)
        return folder;
    // A folder an older version made for its user alone, or open to everyone,
    // becomes the practice group's, with what it holds of ours.
    share(folder);
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string path = folder + entry->d_name;
            struct stat file {};
            if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode))
                ShareWithFolderGroup(path);
        }
        ::closedir(dir);
    }
    return folder;
}

void GetAppDataFolder(std::string &folder)
{
    folder = IncludeTrailingBackslashUpper(UserAppDataFolder());
}

bool ReadRegBool(const std::string &section, const std::string &ident, bool defaultValue)
{
    return TRegIniFile().ReadBool(RegKey(section), ident, defaultValue);
}

void WriteRegBool(const std::string &section, const std::string &ident, bool value)
{
    TRegIniFile().WriteBool(RegKey(section), ident, value);
}

void DeleteRegValue(const std::string &section, const std::string &ident)
{
    TRegIniFile().DeleteValue(RegKey(section), ident);
}
