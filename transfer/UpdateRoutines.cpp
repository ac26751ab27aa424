#include "UpdateRoutines.h"

#include "ClearinghouseHosts.h"
#include "Convert.h"
#include "OS.h"
#include "Path.h"
#include "Prompter.h"
#include "TransferRoutines.h"
#include "TransferTexts.h"
#include "UpdateFile.h"
#include "VisibleText.h"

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
    httpConn.TimeLimit = DownloadTimeLimit;
}

void UpdateRoutines::Button1Click()
{
    const std::string updater = InstalledUpdater();
    if (updater.empty())
        return;
    if (!Prompter().askYesNo("Exit this progam and download the update?"))
        return;
    RunUpdater(updater);
}

// The updater is a program of its own that this one does not bring along;
// without it the operator learns so before being asked to end the program.
std::string UpdateRoutines::InstalledUpdater() const
{
    const std::string updater = FindNoCase(ProgramFolder, UpdaterProgramFileName);
    if (FileExists(updater))
        return updater;
    Prompter().info("The update program " + updater
                    + " is not installed, so this program cannot be updated from here. It keeps running as it is.");
    return "";
}

// The program ends only once the updater runs; otherwise the operator is told
// why and keeps working, instead of being left without program and update.
// The updater gets a copy of the program that passed the release check here:
// had it fetched the address itself, it could be answered with anything.
void UpdateRoutines::RunUpdater(const std::string &updater)
{
    const std::string name = NamePart(ProgramPath);
    if (!IsPlainProgramName(name)) {
        Prompter().info("The program file name \"" + name + "\" cannot be handed to the update program.");
        return;
    }
    bool started = false;
    std::string refusal;
    try {
        // The checked copy stays in its download folder, which no other user can enter.
        refusal = FetchVerified(name, false, ProgramPath, [&](TReleaseDownload &download) {
            // The updater holds the copy's folder until it ends, however long
            // it takes to fetch the copy, so another "Updates?" leaves it be.
            download.HandOver();
            started = launcher_.StartDetached(updater, {UpdaterAddress(download.Path())});
            if (started)
                download.Keep();
        });
    } catch (const std::exception &e) {
        Prompter().error(VisibleText(e.what()));
        return;
    }
    if (!refusal.empty()) {
        Prompter().info(refusal);
        return;
    }
    if (!started) {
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
            const std::string installed = InstalledUpdater();
            if (!installed.empty()
                && Prompter().askYesNo("An update is available for this program. "
                                       "Would you like to exit this progam and download the update?"))
                RunUpdater(installed);
        } else if (!Silent) {
            Prompter().info("There are no updates available at this time.");
        }
    } catch (const std::exception &e) {
        // A server that cannot be reached or a faulty list must not pass for "no updates".
        Prompter().error(VisibleText(e.what()));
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
    if (!record || !IsNewer(*record, major, minor, release))
        return false;
    // Only a version the vendor signed counts as newer.
    if (const std::string refusal = RecordRefusal(record, NamePart(Name), ReleaseKey); !refusal.empty()) {
        Prompter().info(refusal);
        return false;
    }
    return true;
}

void UpdateRoutines::DownloadUpdate(const std::string &FileName, bool Secure)
{
    const std::string target = FindNoCase(ProgramFolder, FileName);
    const std::string refusal =
        FetchVerified(FileName, Secure, target, [&](TReleaseDownload &download) { download.Install(target); });
    if (!refusal.empty())
        Prompter().info(refusal);
}

// Downloaded code is never installed unchecked: the file waits in a folder of
// its own until the release check passes.
std::string UpdateRoutines::FetchVerified(const std::string &FileName, bool Secure, const std::string &Installed,
                                          const std::function<void(TReleaseDownload &)> &Use)
{
    ProgressShown progress(*this, "Downloading " + FileName);
    if (!IsSafeLocalName(FileName))
        throw EUpdateError("\"" + FileName + "\" is not a file name.");
    const TUpdateFile list(FetchList(), "");
    return FetchRelease(
        list, FileName, Installed, ProgramFolder, ReleaseKey,
        [&](TReleaseDownload &download) { Fetch(std::string(UpdateFolder) + "/" + FileName, "", Secure, 0, &download); },
        Use);
}

std::string UpdateRoutines::FetchList()
{
    RemoveLeftoverDownloads(ProgramFolder);
    RemoveLeftoverDownloads(FindNoCase(ProgramFolder, "temp"));
    const std::string list = FindNoCase(ProgramFolder, UpdateListName);
    std::error_code ec;
    fs::remove(list, ec);
    Fetch(std::string(UpdateFolder) + "/" + UpdateListName, list, false, UpdateListMaxSize);
    return list;
}

void UpdateRoutines::Fetch(const std::string &address, const std::string &localFile, bool secure, int64_t maxSize,
                           TReleaseDownload *download)
{
    httpConn.Blocking = true;
    httpConn.ConnectionOption = secure ? httpSecure : httpPlain;
    httpConn.Hostname = Host;
    httpConn.Port = Port;
    httpConn.URL = address;
    httpConn.ResponseFile = localFile;
    httpConn.MaxSize = maxSize;
    if (download)
        httpConn.OnBody = [download](const char *data, size_t size) { return download->Write(data, size); };
    try {
        httpConn.Get();
    } catch (...) {
        httpConn.OnBody = nullptr;
        throw;
    }
    httpConn.OnBody = nullptr;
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
