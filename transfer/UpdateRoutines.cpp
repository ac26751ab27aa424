#include "UpdateRoutines.h"

#include "ClearinghouseHosts.h"
#include "Convert.h"
#include "OS.h"
#include "Path.h"
#include "Prompter.h"
#include "TransferRoutines.h"
#include "TransferTexts.h"
#include "UpdateFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace transfer_texts;
namespace fs = std::filesystem;

namespace {

constexpr const char *UpdateListName = "updates4.txt";
constexpr const char *NotFound = "Could not find the file specified. ";

std::string NamePart(const std::string &path)
{
    return path.substr(ExtractFolder(path).size());
}

// The program names files in one case or another; here they are found as they lie on disk.
std::string OnDisk(const std::string &fileName)
{
    return FindNoCase(ExtractFolder(fileName), NamePart(fileName));
}

// Lower-case hex; empty when the file cannot be read.
std::string Sha256Of(const std::string &fileName)
{
    QFile file(QString::fromStdString(fileName));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return "";
    return hash.result().toHex().toStdString();
}

// Closes the progress window on every way out of a download.
class ProgressShown {
public:
    ProgressShown(const UpdateRoutines &owner, const std::string &text) : owner_(owner)
    {
        if (owner_.ShowProgress)
            owner_.ShowProgress(text);
    }
    ~ProgressShown()
    {
        if (owner_.CloseProgress)
            owner_.CloseProgress();
    }
    ProgressShown(const ProgressShown &) = delete;
    ProgressShown &operator=(const ProgressShown &) = delete;

private:
    const UpdateRoutines &owner_;
};

} // namespace

bool TProcessLauncher::StartDetached(const std::string &program, const std::vector<std::string> &arguments)
{
    QStringList args;
    for (const std::string &argument : arguments)
        args << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program), args);
}

std::string UpdaterAddress(const std::string &ProgramFileName)
{
    const std::string &name = ProgramFileName;
    const bool plain = !name.empty() && std::isalnum(static_cast<unsigned char>(name.front()))
                       && std::all_of(name.begin(), name.end(), [](unsigned char c) {
                              return std::isalnum(c) || c == '.' || c == '_' || c == '-';
                          });
    return plain ? std::string("http://") + UpdateHost + UpdateFolder + name : "";
}

UpdateRoutines::UpdateRoutines(IProgramLauncher &launcher)
    : ProgramPath(RunningProgramPath()), Host(UpdateHost), launcher_(launcher)
{
}

void UpdateRoutines::Button1Click()
{
    if (!Prompter().askYesNo("Exit this progam and download the update?"))
        return;
    RunUpdater();
}

// The program ends only once the updater runs; otherwise the operator is told
// why and keeps working, instead of being left without program and update.
void UpdateRoutines::RunUpdater()
{
    const std::string name = NamePart(ProgramPath);
    const std::string address = UpdaterAddress(name);
    if (address.empty()) {
        Prompter().info("The program file name \"" + name + "\" cannot be handed to the update program.");
        return;
    }
    const std::string updater = FindNoCase(ProgramFolder, UpdaterProgramFileName);
    if (!FileExists(updater)) {
        Prompter().info(NotFound + updater);
        return;
    }
    if (!launcher_.StartDetached(updater, {address})) {
        Prompter().info("The update program " + updater + " could not be started.");
        return;
    }
    if (Terminate)
        Terminate();
    else
        QCoreApplication::quit();
}

void UpdateRoutines::CheckUpdates(bool Silent)
{
    const std::string updater = Upper(UpdaterProgramFileName);
    try {
        if (!FileExists(FindNoCase(ProgramFolder, updater)))
            DownloadUpdate(updater, false);
        if (!SetupHTTP())
            DownloadHTTP();
        if (UpdateAvailable(true, ProgramFolder + updater))
            DownloadUpdate(updater, false);
        if (UpdateAvailable(true, "")) {
            if (Prompter().askYesNo("An update is available for this program. "
                                    "Would you like to exit this progam and download the update?"))
                RunUpdater();
        } else if (!Silent) {
            Prompter().info("There are no updates available at this time.");
        }
    } catch (const std::exception &e) {
        // A server that cannot be reached or a faulty list must not pass for "no updates".
        Prompter().error(e.what());
    }
}

bool UpdateRoutines::UpdateAvailable(bool, const std::string &FileName)
{
    // Opened as it lies on disk; matched against the list upper-cased.
    const std::string path = FileName.empty() ? ProgramPath : OnDisk(FileName);
    const std::string Name = Upper(FileName.empty() ? ProgramPath : FileName);
    if (!FileExists(path)) {
        Prompter().info(NotFound + Name);
        return false;
    }
    int major = 0, minor = 0, release = 0, build = 0;
    try {
        GetVersionNumbers(path, major, minor, release, build);
    } catch (const EConvertError &) {
        throw EUpdateError("The version of " + path + " cannot be read.");
    }
    const TUpdateFile list(FetchList(), "");
    const TUpdateRecord *record = FirstFileRecord(list, NamePart(Name));
    return record && IsNewer(*record, major, minor, release);
}

void UpdateRoutines::DownloadUpdate(const std::string &FileName, bool Secure)
{
    std::string refusal;
    {
        ProgressShown progress(*this, "Downloading " + FileName);
        refusal = FetchVerified(FileName, Secure);
    }
    if (!refusal.empty())
        Prompter().info(refusal);
}

// Downloaded code is never installed unchecked: the file waits beside its
// target until its checksum matches the one the update list gives for it.
std::string UpdateRoutines::FetchVerified(const std::string &FileName, bool Secure)
{
    if (!IsSafeLocalName(FileName))
        throw EUpdateError("\"" + FileName + "\" is not a file name.");
    const TUpdateFile list(FetchList(), "");
    const TUpdateRecord *record = FirstFileRecord(list, Upper(FileName));
    const std::string checksum = record ? RecordSha256(*record) : "";
    if (checksum.empty())
        return FileName + " was not installed: the update list gives no checksum for it.";

    const std::string target = FindNoCase(ProgramFolder, FileName);
    const std::string part = target + ".download";
    Fetch(std::string(UpdateFolder) + "/" + FileName, part, Secure);
    std::error_code ec;
    if (Sha256Of(part) != checksum) {
        fs::remove(part, ec);
        return FileName + " was not installed: it does not match the checksum in the update list.";
    }
    fs::permissions(part,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                        | fs::perms::others_exec,
                    ec);
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        throw EUpdateError("Cannot write file \"" + target + "\".");
    }
    return "";
}

std::string UpdateRoutines::FetchList()
{
    const std::string list = FindNoCase(ProgramFolder, UpdateListName);
    std::error_code ec;
    fs::remove(list, ec);
    Fetch(std::string(UpdateFolder) + "/" + UpdateListName, list, false);
    return list;
}

void UpdateRoutines::Fetch(const std::string &address, const std::string &localFile, bool secure)
{
    httpConn.Blocking = true;
    httpConn.ConnectionOption = secure ? httpSecure : httpPlain;
    httpConn.Hostname = Host;
    httpConn.Port = Port;
    httpConn.URL = address;
    httpConn.ResponseFile = localFile;
    httpConn.Get();
}

bool UpdateRoutines::SetupHTTP()
{
    return true;
}

// Nothing to fetch or register: only the set-up check remains.
void UpdateRoutines::DownloadHTTP()
{
    SetupHTTP();
}
