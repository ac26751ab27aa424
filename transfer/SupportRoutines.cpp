// Support downloads and the moving of received files.
#include "TransferRoutines.h"

#include "ClearinghouseHosts.h"
#include "Path.h"
#include "Prompter.h"
#include "Registry.h"
#include "TransferTexts.h"
#include "UpdateFile.h"

#include <filesystem>
#include <functional>

using namespace transfer_texts;
namespace fs = std::filesystem;

namespace {

// Where another update server login can be set; the defaults are the built-in ones.
constexpr const char *UpdateKey = "Software\\Corvasta Computer Solutions\\Update";

} // namespace

// The client and the support libraries are linked into the program, so there
// is no library to fetch, copy or register: only the set-up check remains.
void TransferRoutines::DownloadFTP() { SetupFTP(); }

void TransferRoutines::Downloaddlls() {}

// The updater is fetched with the update list beside it and replaces the old
// one only once the list's line vouches for it: the vendor's signature over
// its name, version, size and checksum, and a version newer than the one
// installed. Until then the old updater stays, so a failed or refused fetch
// never leaves the program without one.
void TransferRoutines::DownloadUpdaterProgram()
{
    const std::string lowerName = UpdaterProgramFileName;
    const std::string upperName = Upper(lowerName);
    const std::string lowerPath = ProgramFolder + lowerName;
    std::error_code ec;
    if (fs::exists(lowerPath, ec))
        fs::permissions(lowerPath, fs::perms::owner_write, fs::perm_options::add, ec);
    windows_.ShowTransfer();

    // Each file is bounded in time, and stopped as soon as more of it
    // arrived than it may hold (the list is small, the updater no larger
    // than its signed size), not once a server's endless answer is on disk.
    // The clearinghouse roads keep the client's own settings.
    struct Restore {
        TFtpClientCom &client;
        const int32_t limit;
        const std::function<void(int32_t, int32_t)> progress;
        ~Restore()
        {
            client.FileTimeLimit = limit;
            client.OnProgress = progress;
        }
    } restore{ftpConn, ftpConn.FileTimeLimit, ftpConn.OnProgress};
    std::function<bool(int64_t)> mayHold;
    ftpConn.FileTimeLimit = UpdateTimeLimit;
    ftpConn.OnProgress = [this, &mayHold, &restore](int32_t position, int32_t total) {
        if (restore.progress)
            restore.progress(position, total);
        if (mayHold && !mayHold(position))
            ftpConn.Cancel();
    };

    TRegIniFile registry;
    Configure(registry.ReadString(UpdateKey, "Login", UpdateLoginDefault),
              registry.ReadString(UpdateKey, "Password", UpdatePasswordDefault), UpdateServer, UpdateProtocol, nullptr, 990,
              120, true);
    std::string refusal;
    try {
        RemoveLeftoverDownloads(ProgramFolder);
        ftpConnect();
        const std::string listFile = FindNoCase(ProgramFolder, UpdateListName);
        mayHold = [](int64_t bytes) { return bytes <= UpdateListMaxSize; };
        ftpGetFile(listFile, std::string("/") + UpdateListName);
        const std::string target = FindNoCase(ProgramFolder, upperName);
        refusal = FetchRelease(
            TUpdateFile(listFile, ""), upperName, target, ProgramFolder, ReleaseKey,
            [&](TReleaseDownload &download) {
                mayHold = [&download](int64_t bytes) { return download.Arrived(bytes); };
                ftpGetFile(download.Path(), "/" + lowerName);
                download.Adopt();
            },
            [&](TReleaseDownload &download) { download.Install(target); });
    } catch (const std::exception &) {
        // The closing message below stands for every other outcome.
    }
    mayHold = nullptr;
    ftpConn.Disconnect();
    windows_.CloseTransfer();
    if (!refusal.empty())
        Prompter().info(refusal);
    Prompter().info("Please attempt the update again.");
}

void TransferRoutines::DecryptFileGPG(const std::string &Folder, bool KeepExisting, std::string &FileName)
{
    const std::string ext = GetExtension3(FileName);
    const bool encrypted = ext == "ASC" || ext == "PGP" || ext == "GPG";
    if (!FileExists(FileName))
        return;
    if (encrypted) {
        Prompter().info("File(s) might be encrypted");
        return;
    }
    const std::string newName = IncludeTrailingBackslashUpper(Folder) + FileName.substr(ExtractFolder(FileName).size());
    if (newName == FileName)
        return;
    // The source goes only once its copy stands; a copy refused because the
    // target is kept leaves the source where it is.
    bool moved = false;
    try {
        if (!(KeepExisting && fs::exists(newName)))
            moved = fs::copy_file(FileName, newName, fs::copy_options::overwrite_existing) && fs::remove(FileName);
    } catch (const std::exception &) {
        moved = false;
    }
    if (!moved) {
        Prompter().info("There was a problem decoding the file " + FileName
                        + ". It is possible that the file that is encoded already exists.");
        return;
    }
    FileName = newName;
}

void TransferRoutines::DecryptFileListGPG(const std::string &Folder, const std::string &, bool KeepExisting,
                                          StringList &List)
{
    for (std::string &line : List) {
        if (GetFileSizeOf(line) >= 1) {
            DecryptFileGPG(Folder, KeepExisting, line);
        } else {
            std::error_code ec;
            fs::remove(line, ec);
        }
    }
}
