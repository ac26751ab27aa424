#pragma once
// The clearinghouse transfer routines, one per profile, and the road they
// share: connect, find the profile's folders in the server's root, upload the
// claim file, fetch the waiting responses. What they show goes through
// ITransferWindows, so they run without a window as well as in TfrmFtp.
#include "ClearinghouseEndpoints.h"
#include "FilePlace.h"
#include "FolderLock.h"
#include "FtpClient.h"
#include "ReleaseCheck.h"
#include "Shared.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What a look for an earlier upload found on the server.
enum class TServerHolds {
    NotLooked,   // not connected, or no inbound folder
    Whole,       // the whole file
    Nothing,     // no file of that name
    PartRemoved, // a part of it, now removed
    PartLeft,    // a part of it, which could not be removed
    CannotTell,  // the server did not say, or holds more than the file
};

// What the routines ask of the windows around them.
class ITransferWindows {
public:
    virtual ~ITransferWindows() = default;
    virtual void SetCaption(const std::string &caption) = 0;
    // Shown without blocking.
    virtual void ShowTransfer() = 0;
    virtual void CloseTransfer() = 0;
    // A routine's line, after the others, then pending messages are processed.
    virtual void InsertStatus(const std::string &line) = 0;
    // An event's line (and two profiles' own), after the others.
    virtual void AppendStatus(const std::string &line) = 0;
    // The progress window's current gauge.
    virtual void ShowProgress(int32_t position, int32_t total) = 0;
    virtual void CloseProgress() = 0;
    // Appends to the response viewer's file list.
    virtual void AddFile(const std::string &fileName) = 0;
};

class TransferRoutines {
public:
    explicit TransferRoutines(ITransferWindows &windows);

    TFtpClientCom ftpConn;
    int32_t TransferPhase = 0; // 0 idle, 1 sending, 2 receiving
    bool TransferOK = false;
    // Upper-cased folder names of a listing, outbound sub-folders, received entries.
    StringList mmoIn;
    StringList mmoOut;
    StringList mmoDirContent;

    // Above 0: replace every profile's time-out and port, so tests reach a
    // local server and do not wait minutes.
    int32_t TimeoutOverride = 0;
    int32_t PortOverride = 0;
    // The clearinghouse settings file the profiles' own hosts and ports come from.
    std::string EndpointsFile = ClearinghouseSettingsFile();
    // CAREVU endpoints whose accounts start in the root; empty: the settings file's.
    std::string CareVuRootHosts;
    // What went wrong in the last routine call, one line each, shown to the
    // operator before the window closed; empty when nothing did.
    StringList Failures;
    // The last call could not reach the waiting responses at all (no
    // connection, no listing), so it says nothing about what is waiting.
    bool ReceiveFailed = false;
    // The last call's connection waited out its time limit: the server took
    // the line, or nothing answered at all, within Timeout.
    bool ServerSilent = false;
    // How the last call's upload ended, as far as what the server may hold
    // (None when it made none): Unknown, the server may hold the whole file,
    // so it counts neither as sent nor as not sent; PartLeft, at most a part
    // of it may remain there.
    TUploadEnd UploadEnd = TUploadEnd::None;
    // Set to the claim file's size before a call, the send step uploads
    // nothing: it looks for the file on the server and removes what is only
    // a part of it; Found tells the outcome.
    int64_t LookForBytes = -1;
    TServerHolds Found = TServerHolds::NotLooked;
    // Called just before a part of the claim file is removed from the server
    // (by a failed upload, or by the look above): from then on the server
    // holds at most that part, perhaps nothing. An exception from it leaves
    // the part there.
    std::function<void()> OnPartRemoval;
    // The operator pressed Disconnect during the last call.
    bool StoppedByOperator = false;
    // The longest wait, in seconds, for another workstation's receive into the same folder.
    int32_t ReceiveLockWait = 600;
    // The server DownloadUpdaterProgram fetches from, how, and the key the
    // updater's signature must verify with; tests use plain FTP and their own key.
    std::string UpdateServer;
    int32_t UpdateProtocol = ftpProtocolFTPSImplicit;
    TReleaseKey ReleaseKey = VendorReleaseKey;
    // The seconds each of its files may take in all; tests shorten it.
    int32_t UpdateTimeLimit = ReleaseDownloadTimeLimit;

    // The client is linked in, so it is always usable; kept for the routines' order.
    bool SetupFTP();

    bool ftpAVAILITY(const std::string &FileName, const std::string &UserID, const std::string &Password,
                     const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode);
    bool ftpCareVu(const std::string &FileName, const std::string &UserID, const std::string &Password,
                   const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                   int32_t Protocol, int32_t Mode);

    // The profiles no command of the program dispatches to.
    bool ftpTHIN(const std::string &FileName, const std::string &UserID, const std::string &Password,
                 const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                 int32_t Protocol, int32_t Mode);
    bool ftpIngenix(const std::string &FileName, const std::string &UserID, const std::string &Password,
                    const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                    int32_t Protocol, int32_t Mode);
    bool ftpCLAIMSNET(const std::string &FileName, const std::string &UserID, const std::string &Password,
                      const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                      int32_t Protocol, int32_t Mode);
    bool ftpP2P(const std::string &FileName, const std::string &UserID, const std::string &Password,
                const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                const std::string &RemoteRoot, int32_t Protocol, int32_t Mode);
    bool ftpPINSIGHT(const std::string &FileName, const std::string &UserID, const std::string &Password,
                     const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode);
    bool ftpZirMed(const std::string &FileName, const std::string &UserID, const std::string &Password,
                   const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode);
    bool ftpENS(const std::string &FileName, const std::string &UserID, const std::string &Password,
                const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode);
    bool ftpGEDI(const std::string &FileName, const std::string &UserID, const std::string &Password,
                 const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode);
    bool ftpAETNA(const std::string &FileName, const std::string &UserID, const std::string &Password,
                  const std::string &Host, const std::string &LocalFolder, int32_t Protocol);
    bool ftpIMMTRAC(const std::string &FileName, const std::string &UserID, const std::string &Password,
                    const std::string &LocalFolder);
    bool ftpTMHP(const std::string &FileName, const std::string &UserID, const std::string &Password,
                 const std::string &Host, const std::string &LocalFolder, int32_t Mode);

    // Support downloads and the moving of received files.
    void DownloadFTP();
    void Downloaddlls();
    void DownloadUpdaterProgram();
    void DecryptFileGPG(const std::string &Folder, bool KeepExisting, std::string &FileName);
    void DecryptFileListGPG(const std::string &Folder, const std::string &, bool KeepExisting, StringList &List);

    // The client's events.
    void ftpConnDone(int32_t ErrorCode, const std::string &ErrorText);
    void ftpConnFTPReply(const std::string &Command, int16_t ReplyCode, const std::string &ReplyText);
    void ftpConnProgress(int32_t Position, int32_t Total);

private:
    struct Connection;
    struct Road;
    enum class AfterReceive { Nothing, Delete, AddFile, DeleteAndAddFile, ArchiveAndAddFile };
    enum class Announce { None, GettingFile, GetFileAtEnd };
    struct ReceiveRules {
        bool skipFolders = true;
        bool (*skipName)(const std::string &) = nullptr;
        AfterReceive after = AfterReceive::DeleteAndAddFile;
        Announce announce = Announce::None;
    };

    // Starts a routine call: the result and the failures of the last one are forgotten.
    void Begin(bool sending, bool receiving);
    // Shows what went wrong, closes the window and returns TransferOK.
    bool Finish();
    // A failure line, in the status box now and in the message at the end.
    void Fail(const std::string &line, bool alreadyShown = false);
    // Runs one step; an error it raises becomes a failure line starting with what.
    bool Step(const std::string &what, const std::function<void()> &step);
    std::string Where() const;
    // The profile's port: the settings file's for section (when given), else own.
    int32_t ProfilePort(const char *section, int32_t own) const;
    // The port the connection will use: the override, else the profile's.
    // Captions show it, so the window names the server actually reached.
    std::string PortInUse(const char *section, int32_t own) const;
    void Status(const std::string &line);
    // Timeout 0 keeps the client's time-out; port 0 keeps its port. The
    // section (when given) names the profile in the settings file, whose port
    // and certificate then count.
    void Configure(const std::string &UserID, const std::string &Password, const std::string &Host,
                   int32_t protocol, const char *section, int32_t port, int32_t timeout, bool thirdSwitch);
    // A connect error as the operator can act on it.
    std::string ConnectFailure(const std::exception &e) const;
    // False when not connected afterwards; a connect error is dropped or shown.
    bool ConnectTrapped(bool showError);
    bool Connected() const;
    // Lists the folder and keeps the upper-cased names of its folders; returns
    // the names as the server wrote them.
    StringList LookupFolders(const std::string &path, StringList &list, bool namesToStatus = false);
    // Uploads the claim file (or only looks for it, see LookForBytes); a
    // failure is reported and leaves TransferOK false.
    void Upload(const std::string &FileName, const std::string &remoteFolder);
    void LookForUpload(const std::string &FileName, const std::string &remoteFolder);
    // Takes the entries of the listing just made: downloads each into LocalFolder and,
    // once the local copy is on disk, does what the profile does with a received file.
    // False when receiving ended early (the line or the operator), the files left named.
    bool ReceiveListed(const std::string &remoteFolder, const std::string &LocalFolder, const ReceiveRules &rules);
    // One receive into a folder at a time, across workstations: takes the
    // folder's receive lock for the rest of the routine call, waiting while
    // another receive holds it, and clears what stopped receives left there.
    // Taken, taken after a wait (the listing is then out of date), or not.
    enum class ReceiveLock { Taken, TakenAfterWait, NotTaken };
    // Whether a listing of the folder, made now, no longer holds name.
    bool GoneFromServer(const std::string &remoteFolder, const std::string &name);
    ReceiveLock TakeReceiveLock(const std::string &LocalFolder);
    bool RunProfile(const Connection &connection, const Road &road, const std::string &FileName,
                    const std::string &UserID, const std::string &Password, const std::string &LocalFolder);
    void SendStep(const Road &road, const std::string &root, const std::string &FileName);
    void ReceiveStep(const Road &road, const std::string &root, const std::string &LocalFolder);
    // The client's operations, each named first so that the line its
    // completion writes says what finished.
    void ftpConnect();
    void ftpListDir(const std::string &remoteFolder);
    void ftpPutFile(const std::string &localFile, const std::string &remoteFolder);
    std::string ftpGetFile(const std::string &localPath, const std::string &remoteFile);
    void ftpDeleteFile(const std::string &remoteFile);
    void ftpRename(const std::string &oldPath, const std::string &newPath);

    ITransferWindows &windows_;
    std::unique_ptr<TFolderLock> receiveLock_; // held from the first receive to the routine's end
    bool receiveStopped_ = false;              // the rest of this call's receive is left on the server
    size_t received_ = 0;                      // files this call brought in whole
    bool leftNamed_ = false;                   // a failure line already says what stays on the server
    const char *section_ = nullptr; // the profile's section in the settings file
    size_t shownFailures_ = 0;
    std::string doing_; // the client operation under way
    bool sending_ = false, receiving_ = false;
};

// A remote name that can be used as a file name in the local folder: no
// separators, no "." or "..", no control characters, not too long, not
// taken for an unfinished copy (".download-...").
bool IsSafeLocalName(const std::string &name);

// The receive lock in a folder that receives responses (the practice's EMC
// folder, shared by its workstations). The first receive makes the file; a
// receive holds it from its first download to the end of its routine call.
// A holder that crashes leaves the file (free again) and perhaps one
// unfinished ".download-..." copy, which the next receive clears under the lock.
inline constexpr const char *ReceiveLockName = ".receive.lock";

