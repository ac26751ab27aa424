#pragma once
// The update command and the update check. The program does not replace
// itself: the command fetches its own executable from the update server,
// checks the vendor's signature on it, hands the updater program in the
// program folder the address of that checked copy and ends the program, so
// that the updater can replace the file. The updater is not part of this
// program; without it the command says so and fetches nothing. The check
// compares the local versions with the update list "updates4.txt" on that
// server; nothing in the program calls it yet. Every download is bounded in
// time and size.
#include "HttpClient.h"
#include "ReleaseCheck.h"
#include "Shared.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Starts a program and does not wait for it. The arguments go to it as they
// are, never through a command line, so none of them can change what runs.
class IProgramLauncher {
public:
    virtual ~IProgramLauncher() = default;
    // False when the program could not be started.
    virtual bool StartDetached(const std::string &program, const std::vector<std::string> &arguments) = 0;
};

// QProcess::startDetached.
class TProcessLauncher : public IProgramLauncher {
public:
    bool StartDetached(const std::string &program, const std::vector<std::string> &arguments) override;
};

class UpdateRoutines {
public:
    explicit UpdateRoutines(IProgramLauncher &launcher);

    THttpClientCom httpConn;
    // The running program's full path.
    std::string ProgramPath;
    // The update server as the HTTP client reaches it; tests point these at a
    // local server. The address handed to the updater always names UpdateHost.
    std::string Host;
    int32_t Port = UpdatePort;
    // What a download's signature must verify with; tests sign with a key of their own.
    TReleaseKey ReleaseKey = VendorReleaseKey;
    // httpConn.TimeLimit, the seconds one download may take, starts at this.
    static constexpr int32_t DownloadTimeLimit = ReleaseDownloadTimeLimit;
    // Ends the application (without it: the application's quit).
    std::function<void()> Terminate;
    // The progress window: shown with its overall gauge at 0 and the text line given; closed.
    std::function<void(const std::string &)> ShowProgress;
    std::function<void()> CloseProgress;

    // "Updates?": asks, fetches and checks the program, starts the updater with
    // the checked copy's address and ends the program. Without the updater it
    // says so instead of asking.
    void Button1Click();
    // Fetches a newer updater and offers a newer program; "no updates" only when not Silent.
    // A failing server or a faulty update list ends the check with its message.
    void CheckUpdates(bool Silent);
    // Whether the update list names a newer version of FileName (empty: this program).
    // Flag has no effect. A server or list fault raises.
    bool UpdateAvailable(bool Flag, const std::string &FileName);
    // Fetches FileName from the update folder into the program folder. It is
    // installed only when the update list's line for it carries the vendor's
    // signature, its version is newer than the installed one, and the file
    // is the one the line describes.
    void DownloadUpdate(const std::string &FileName, bool Secure);
    // The client is linked in, so it is always usable.
    bool SetupHTTP();
    void DownloadHTTP();

private:
    // The updater's path; when it is missing, says so and gives "".
    std::string InstalledUpdater() const;
    // Steps 2 to 4 of the update command.
    void RunUpdater(const std::string &updater);
    // Replaces the program folder's update list with the server's, first
    // removing what earlier downloads left behind; returns its path.
    std::string FetchList();
    // Into localFile, or into download when given; maxSize 0 takes any size.
    void Fetch(const std::string &address, const std::string &localFile, bool secure, int64_t maxSize,
               TReleaseDownload *download = nullptr);
    // Fetches FileName under the progress window when it is newer than
    // Installed and hands it to Use once it passes the release check; empty
    // when it did, else why not.
    std::string FetchVerified(const std::string &FileName, bool Secure, const std::string &Installed,
                              const std::function<void(TReleaseDownload &)> &Use);

    IProgramLauncher &launcher_;
};

// Whether the program's file name can go into an address and a folder as it
// stands: letters, digits, ".", "_", "-", starting with a letter or digit.
bool IsPlainProgramName(const std::string &ProgramFileName);
// The address the updater receives for the checked copy of the program.
std::string UpdaterAddress(const std::string &CheckedCopy);
