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
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace transfer_texts;
namespace fs = std::filesystem;

namespace {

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

bool IsPlainProgramName(const std::string &ProgramFileName)
{
    const std::string &name = ProgramFileName;
    return !name.empty() && std::isalnum(static_cast<unsigned char>(name.front()))
           && std::all_of(name.begin(), name.end(),
                          [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::string UpdaterAddress(const std::string &CheckedCopy)
{
    return QUrl::fromLocalFile(QString::fromStdString(CheckedCopy)).toString(QUrl::FullyEncoded).toStdString();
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
// The updater gets a copy of the program that passed the release check here:
// had it fetched the address itself, it could be answered with anything.
void UpdateRoutines::RunUpdater()
{
    const std::string name = NamePart(ProgramPath);
    if (!IsPlainProgramName(name)) {
        Prompter().info("The program file name \"" + name + "\" cannot be handed to the update program.");
        return;
    }
    const std::string updater = FindNoCase(ProgramFolder, UpdaterProgramFileName);
    if (!FileExists(updater)) {
        Prompter().info(NotFound + updater);
        return;
    }
    const std::string temp = FindNoCase(ProgramFolder, "temp");
    const std::string checked = PathJoin(temp, name);
    std::string refusal;
    try {
        fs::create_directories(temp);
        refusal = FetchVerified(name, false, checked);
    } catch (const std::exception &e) {
        Prompter().error(e.what());
        return;
    }
    if (!refusal.empty()) {
        Prompter().info(refusal);
        return;
    }
    if (!launcher_.StartDetached(updater, {UpdaterAddress(checked)})) {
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
    const std::string refusal = FetchVerified(FileName, Secure, FindNoCase(ProgramFolder, FileName));
    if (!refusal.empty())
        Prompter().info(refusal);
}

// Downloaded code is never installed unchecked: the file waits beside its
// target until the release check passes.
std::string UpdateRoutines::FetchVerified(const std::string &FileName, bool Secure, const std::string &Target)
{
    ProgressShown progress(*this, "Downloading " + FileName);
    if (!IsSafeLocalName(FileName))
        throw EUpdateError("\"" + FileName + "\" is not a file name.");
    return FetchRelease(FetchList(), FileName, Target, ReleaseKey, [&](const std::string &part) {
        Fetch(std::string(UpdateFolder) + "/" + FileName, part, Secure);
    });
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
