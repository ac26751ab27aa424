#include "PracticeFolders.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Path.h"
#include "Registry.h"
#include "Shared.h"

namespace fs = std::filesystem;

namespace {

bool FileExists(const std::string &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A rename, or a copy and delete when the two folders lie on different devices.
void MoveFile(const std::string &from, const std::string &to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return;
    if (fs::copy_file(from, to, fs::copy_options::none, ec))
        fs::remove(from, ec);
}

} // namespace

std::string ChooseDataFolder(int osMajorVersion, const std::string &programFolder,
                             const std::string &appDataFolder)
{
    std::error_code ec;
    if (osMajorVersion < 5) {
        const std::string folder = IncludeTrailingBackslashUpper(programFolder);
        fs::create_directories(folder, ec);
        return folder;
    }
    const std::string folder = IncludeTrailingBackslashUpper(FindNoCase(appDataFolder, "CorVastaEMC"));
    fs::create_directories(folder, ec);
    const std::string oldList = FindNoCase(programFolder, "KVDBList.ndt");
    if (!FileExists(FindNoCase(folder, "KVDBList.ndt")) && FileExists(oldList))
        MoveFile(oldList, PathJoin(folder, fs::path(oldList).filename().string()));
    return folder;
}

bool HoldsPracticeDatabase(const std::string &folder)
{
    if (folder.empty())
        return false;
    const std::string f = IncludeTrailingBackslashUpper(folder);
    for (const char *name : {"DATA01.DBF", "DATA01.NDT", "PELLWORTH.NDD"})
        if (FileExists(FindNoCase(f, name)))
            return true;
    return false;
}

bool FolderExists(const std::string &folder)
{
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

std::string PracticeTypeOf(const std::string &practType)
{
    return practType == "C" ? "CHIROPRACTIC" : "MEDICAL";
}

void MakeWrittenFilesPrivate()
{
    ::umask(007);
    const std::string config = ProgramConfigFolder();
    std::error_code ec;
    fs::create_directories(fs::path(config).parent_path(), ec);
    ::mkdir(config.c_str(), 0700);
    struct stat st {};
    if (::stat(config.c_str(), &st) == 0 && st.st_uid == ::getuid())
        ::chmod(config.c_str(), 0700);
    const std::string knownHosts = config + "/known_hosts";
    if (::lstat(knownHosts.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
        ::chmod(knownHosts.c_str(), 0600);
}

std::string PracticeFolderSharingProblem(const std::string &folder)
{
    if (folder.empty() || ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0)
        return {};
    const std::string reason = std::strerror(errno);
    const passwd *pw = ::getpwuid(::getuid());
    const std::string user = pw ? pw->pw_name : std::to_string(::getuid());
    return "User " + user + " cannot make files in the practice folder " + folder + " (" + reason +
           "); Send cannot make its verification table there. The administrator must give the practice's users one "
           "group that owns the folder, with read, write and search access (chgrp <practice group> " + folder +
           "; chmod 2770 " + folder + "), and make " + user + " a member of it.";
}
