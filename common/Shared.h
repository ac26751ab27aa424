#pragma once
// The shared helper unit: folder globals, text cleaning for X12 elements,
// fixed-width fitting, path helpers and the program's registry values.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TextHelpers.h"

// Folder globals; each ends with the path separator. Set by start-up.
extern std::string ProgramFolder;
extern std::string DataFolder;
extern std::string PracticeFolder;
extern std::string EMCFolder;
extern std::string Clearinghouse;
extern std::string ArchiveFolder;

extern int32_t OSMajorVersion;
extern int32_t OSMinorVersion;
extern int32_t OSBuildNumber;
extern std::string OSCSDVersion;

extern const char *const UpdateHost;
constexpr int UpdatePort = 80;
extern const char *const UpdateFolder;
extern const std::array<const char *, 10> VersionInfoKeys;

// Text helpers; each returns a new string.
std::string StripDelimiters(const std::string &s);
std::string DigitsOnly(const std::string &s);
std::string AlphaNumOnly(const std::string &s, bool keepSpaces);
std::string FitWidth(const std::string &s, const std::string &fill, int width, bool padLeft);
// Adds the platform separator "/" to a non-empty folder; the case stays as it is
// on disk (callers that compare folder texts upper-case them themselves).
std::string IncludeTrailingBackslashUpper(const std::string &s);
// The last three characters, upper-cased, when the fourth from the end is ".".
std::string GetExtension3(const std::string &s);
// Up to and including the last "/" or "\"; empty without one.
std::string ExtractFolder(const std::string &path);
std::string GetProgramFolder();

// File and system helpers.
// 0 for a missing, unreadable or non-regular file and for a name ending "/." or "\.".
int64_t GetFileSizeOf(const std::string &fileName);
// The names, as on disk and in directory order, of the entries of mask's folder
// that match its last component ("*.*", "*.TXT", "ABC?.X"; no case); "." and ".." excepted.
void ListFiles(const std::string &mask, StringList &list);
// Both texts are the version the build stamped into the file; both are empty when
// the file is missing or carries no stamp (the caller decides what to show).
void GetVersionInfo(const std::string &fileName, std::string &fileVersion, std::string &productVersion);
void GetFileVersionText(const std::string &fileName, std::string &text);
// The file's version text split at "." into four numbers; all 0 when the file is
// missing. A piece that is no number raises EConvertError (Convert.h, platform_datetime).
void GetVersionNumbers(const std::string &fileName, int &major, int &minor, int &release, int &build);
// Fills the OS* globals; on failure they keep their values.
void GetOSVersion();
// The practice folder's sub-folder name (in whatever case it has on disk),
// made when missing, with a trailing "/". It keeps the practice folder's
// group, which the practice's workstations share, and gives other users no
// access: 02770, the set-group bit handing the group to new files. An
// existing folder of ours that is not so (an older version's, for its user
// alone or open to everyone) is made so, and the files of ours in it become
// the group's (0660). Throws when the folder cannot be made, and EFolderRefused when the
// name is a symbolic link or no folder.
std::string MakePracticeSubfolder(const std::string &practiceFolder, const std::string &name);
class EFolderRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The user's application-data folder with a trailing "/".
void GetAppDataFolder(std::string &folder);
// Values "1"/"0" under the registry key "Software\Corvasta Computer Solutions\" + section.
bool ReadRegBool(const std::string &section, const std::string &ident, bool defaultValue);
void WriteRegBool(const std::string &section, const std::string &ident, bool value);
void DeleteRegValue(const std::string &section, const std::string &ident);
