#include "TransferRoutines.h"

#include "ClearinghouseHosts.h"
#include "Path.h"
#include "Prompter.h"
#include "TransferTexts.h"
#include "VisibleText.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace transfer_texts;

namespace transfer_texts {

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

bool Holds(const std::vector<std::string> &list, const std::string &name)
{
    const std::string wanted = Upper(name);
    return std::any_of(list.begin(), list.end(), [&](const std::string &s) { return Upper(s) == wanted; });
}

bool FileExists(const std::string &fileName)
{
    struct stat st;
    return stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace transfer_texts

namespace {

std::string HostKeyQuestion(const THostKeyQuestion &q)
{
    const std::string where = q.Host + ":" + std::to_string(q.Port);
    std::string text;
    if (q.KnownKeys.empty()) {
        text = "The server " + where + " is not known on this computer.\n";
    } else {
        // A known server that shows a key of a new type is not a new server:
        // the operator hears what is on record and why it matters.
        text = "The server " + where + " is known on this computer with another key:\n";
        for (const std::string &key : q.KnownKeys)
            text += "    " + key + "\n";
        text += "It now offers a key of another type. A server's administrator may add one, but a changed key can "
                "also mean that someone is in between you and the server.\n";
    }
    return text + "Its " + q.KeyType + " host key fingerprint is " + q.Fingerprint + ".\n"
           + "Compare it with the fingerprint your clearinghouse gives. Do you trust this server and want to connect?";
}

} // namespace

bool IsSafeLocalName(const std::string &name)
{
    // ".download-" names are the client's unfinished copies, which the next receive clears.
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestLocalName
        || name.rfind(kUnfinishedDownloadPrefix, 0) == 0)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7f; });
}

TransferRoutines::TransferRoutines(ITransferWindows &windows) : UpdateServer(UpdateHost), windows_(windows)
{
    ftpConn.OnDone = [this](int32_t code, const std::string &text) { ftpConnDone(code, text); };
    ftpConn.OnFTPReply = [this](const std::string &command, int16_t code, const std::string &text) {
        ftpConnFTPReply(command, code, text);
    };
    ftpConn.OnProgress = [this](int32_t position, int32_t total) { ftpConnProgress(position, total); };
    // An unknown server is the operator's call; a changed key is refused by the client.
    ftpConn.OnUnknownHostKey = [](const THostKeyQuestion &question) {
        return Prompter().askYesNo(HostKeyQuestion(question));
    };
}

bool TransferRoutines::SetupFTP()
{
    try {
        ftpConn.State();
    } catch (const std::exception &e) {
        // A client that cannot be registered here has nothing to register; any
        // other fault is shown.
        if (Upper(e.what()) != "CLASS NOT REGISTERED")
            Prompter().info(e.what());
        return false;
    }
    return true;
}

void TransferRoutines::ftpConnDone(int32_t ErrorCode, const std::string &ErrorText)
{
    windows_.CloseProgress();
    // Only what ends while sending decides the result: normally the upload.
    if (TransferPhase == 1)
        TransferOK = ErrorCode == 0;
    const std::string what = doing_.empty() ? std::string("The transfer step") : doing_;
    // The client's own text may begin by naming the server once more.
    std::string why = ErrorText;
    if (const std::string named = "Could not connect to " + Where() + ": "; why.rfind(named, 0) == 0)
        why.erase(0, named.size());
    windows_.AppendStatus(ErrorCode == 0 ? what + " finished."
                                         : what + " failed: " + VisibleText(why) + " (error "
                                               + std::to_string(ErrorCode) + ")");
}

void TransferRoutines::ftpConnFTPReply(const std::string &, int16_t, const std::string &ReplyText)
{
    windows_.AppendStatus(VisibleText(ReplyText));
}

void TransferRoutines::ftpConnProgress(int32_t Position, int32_t Total) { windows_.ShowProgress(Position, Total); }

void TransferRoutines::Begin(bool sending, bool receiving)
{
    TransferOK = false;
    Failures.clear();
    shownFailures_ = 0;
    ReceiveFailed = false;
    ServerSilent = false;
    UploadEnd = TUploadEnd::None;
    Found = TServerHolds::NotLooked;
    StoppedByOperator = false;
    receiveStopped_ = false;
    received_ = 0;
    leftNamed_ = false;
    receiveLock_.reset(); // an earlier call that ended by an error may still hold it
    doing_.clear();
    sending_ = sending;
    receiving_ = receiving;
}

bool TransferRoutines::Finish()
{
    // Shown while the status box is still on screen, so nobody believes a
    // failed transfer went through.
    if (Failures.size() > shownFailures_) {
        constexpr size_t kMostLines = 10;
        std::string text;
        for (size_t i = shownFailures_; i < Failures.size() && i < shownFailures_ + kMostLines; ++i)
            text += Failures[i] + "\n";
        if (Failures.size() - shownFailures_ > kMostLines)
            text += "... and " + std::to_string(Failures.size() - shownFailures_ - kMostLines) + " more.\n";
        // What follows for the clerk, after what went wrong.
        if (sending_ && !TransferOK && UploadEnd != TUploadEnd::Unknown)
            text += "The claims were not sent. Nothing was billed, and the next Send includes them again.\n";
        if (receiving_ && ReceiveFailed)
            text += ReceiveEndText(received_, leftNamed_);
        text.pop_back();
        shownFailures_ = Failures.size();
        Prompter().error(text);
    }
    receiveLock_.reset();
    windows_.CloseTransfer();
    return TransferOK;
}

void TransferRoutines::Fail(const std::string &line, bool alreadyShown)
{
    Failures.push_back(line);
    if (alreadyShown)
        shownFailures_ = Failures.size();
    windows_.AppendStatus(line);
}

bool TransferRoutines::Step(const std::string &what, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        Fail(what + ": " + VisibleText(e.what()));
        return false;
    }
}

std::string TransferRoutines::Where() const { return ftpConn.Hostname + ":" + std::to_string(ftpConn.Port); }

int32_t TransferRoutines::ProfilePort(const char *section, int32_t own) const
{
    const int32_t configured = section ? TClearinghouseEndpoints(EndpointsFile).Port(section) : 0;
    return configured > 0 ? configured : own;
}

std::string TransferRoutines::PortInUse(const char *section, int32_t own) const
{
    return std::to_string(PortOverride > 0 ? PortOverride : ProfilePort(section, own));
}

void TransferRoutines::Status(const std::string &line) { windows_.InsertStatus(line); }

void TransferRoutines::Configure(const std::string &UserID, const std::string &Password, const std::string &Host,
                                 int32_t protocol, const char *section, int32_t port, int32_t timeout,
                                 bool thirdSwitch)
{
    // An override wins; a profile's 0 leaves the client's own setting.
    auto set = [](int32_t &setting, int32_t override, int32_t value) {
        if (override > 0 || value > 0)
            setting = override > 0 ? override : value;
    };
    ftpConn.Blocking = true;
    set(ftpConn.Timeout, TimeoutOverride, timeout);
    ftpConn.ExtendedPassive = thirdSwitch;
    ftpConn.Protocol = protocol;
    set(ftpConn.Port, PortOverride, ProfilePort(section, port));
    ftpConn.Login = UserID;
    ftpConn.Password = Password;
    ftpConn.Hostname = Host;
    // A clearinghouse with its own certificate is trusted by the profile's
    // setting alone, never machine-wide.
    section_ = section;
    if (section) {
        const TClearinghouseEndpoints endpoints(EndpointsFile);
        const std::string file = endpoints.CertificateFile(section);
        if (!file.empty())
            ftpConn.CAInfo = file;
        ftpConn.PinnedCertificate = endpoints.CertificateSHA256(section);
    }
}

std::string TransferRoutines::ConnectFailure(const std::exception &e) const
{
    const auto *ftp = dynamic_cast<const EFtpError *>(&e);
    const int32_t code = ftp ? ftp->ErrorCode : 0;
    // A refused host key is the client's own text, in lines of its own; any
    // other may carry what the server said.
    std::string text = code == ftpErrHostKey ? std::string(e.what()) : VisibleText(e.what());
    // The network library's texts end without a full stop; advice follows as a sentence of its own.
    if (!text.empty() && text.back() != '.')
        text += '.';
    const std::string section = section_ ? section_ : "profile";
    const std::string settings = "the [" + section + "] section of " + EndpointsFile;
    switch (code) {
    case ftpErrLogin: text += " Check the user ID and password in Setup."; break;
    case ftpErrNoPasswordLogin:
        text += " The clearinghouse must allow a password login for the user ID " + ftpConn.Login
                + ": this program logs in with the password in Setup only, so ask the clearinghouse to enable it.";
        break;
    case ftpErrCertificate:
        text += " If your clearinghouse confirms this fingerprint, enter it as CertificateSHA256="
                + ftpConn.CertificateFingerprint() + " in " + settings
                + " (or name the clearinghouse's certificate file there as CertificateFile=) and connect again.";
        break;
    // A refused host key says what to do itself; a cancel was the operator's own.
    case ftpErrHostKey:
    case ftpErrCancelled: break;
    default:
        text += " Check this computer's network connection and the server and port in " + settings
                + ", then try again.";
        break;
    }
    return text;
}

bool TransferRoutines::ConnectTrapped(bool showError)
{
    // The connection may take until the time-out: the window says what it waits for.
    Status("Connecting to " + Where() + "...");
    try {
        ftpConnect();
    } catch (const std::exception &e) {
        const std::string why = ConnectFailure(e);
        const auto *ftp = dynamic_cast<const EFtpError *>(&e);
        ServerSilent = ftp && ftp->ErrorCode == ftpErrTimeout;
        if (showError) {
            Prompter().info(why);
            TransferOK = false;
        }
        // Named with host and port: a wrong or unknown host name shows here,
        // once, also where the client's own text already names them.
        const std::string failed = "Could not connect to " + Where();
        Fail(why.rfind(failed, 0) == 0 ? why : failed + ": " + why, showError);
        ReceiveFailed = true;
    }
    return Connected();
}

bool TransferRoutines::Connected() const { return ftpConn.State() == ftpConnected; }

void TransferRoutines::ftpConnect()
{
    doing_ = "Connection to " + Where();
    ftpConn.Connect();
}

void TransferRoutines::ftpListDir(const std::string &remoteFolder)
{
    doing_ = "Listing of " + VisibleText(remoteFolder);
    ftpConn.ListDir(remoteFolder);
}

void TransferRoutines::ftpPutFile(const std::string &localFile, const std::string &remoteFolder)
{
    doing_ = "Upload of " + localFile + " to " + remoteFolder;
    ftpConn.OnPartRemoval = OnPartRemoval; // the caller's, as it is now
    ftpConn.PutFile(localFile, remoteFolder);
}

std::string TransferRoutines::ftpGetFile(const std::string &localPath, const std::string &remoteFile)
{
    doing_ = "Download of " + VisibleText(remoteFile);
    return ftpConn.GetFile(localPath, remoteFile);
}

void TransferRoutines::ftpDeleteFile(const std::string &remoteFile)
{
    doing_ = "Removal of " + VisibleText(remoteFile) + " from the server";
    ftpConn.DeleteFile(remoteFile);
}

void TransferRoutines::ftpRename(const std::string &oldPath, const std::string &newPath)
{
    doing_ = "Move of " + VisibleText(oldPath) + " to " + VisibleText(newPath);
    ftpConn.Rename(oldPath, newPath);
}

StringList TransferRoutines::LookupFolders(const std::string &path, StringList &list, bool namesToStatus)
{
    ftpListDir(path);
    const TFtpDirItems &items = ftpConn.DirItems();
    StringList names;
    for (int16_t i = 0; i < items.Count(); ++i) {
        if (items.Item(i).Type != fitFolder)
            continue;
        names.push_back(items.Item(i).Name);
        list.push_back(Upper(items.Item(i).Name));
        if (namesToStatus)
            windows_.AppendStatus(VisibleText(list.back()));
    }
    return names;
}

void TransferRoutines::Upload(const std::string &FileName, const std::string &remoteFolder)
{
    if (LookForBytes >= 0) {
        LookForUpload(FileName, remoteFolder);
        return;
    }
    // The client's OnDone has already made the result false.
    Step("The upload of " + FileName + " to " + Where() + " failed", [&] {
        try {
            ftpPutFile(FileName, remoteFolder);
        } catch (const EFtpError &) {
            UploadEnd = ftpConn.LastUploadEnd();
            throw;
        }
        UploadEnd = ftpConn.LastUploadEnd();
    });
}

void TransferRoutines::LookForUpload(const std::string &FileName, const std::string &remoteFolder)
{
    const std::string name = std::filesystem::path(FileName).filename().string();
    const std::string remote = remoteFolder + (remoteFolder.empty() || remoteFolder.back() == '/' ? "" : "/") + name;
    int64_t held = -1;
    Found = TServerHolds::CannotTell;
    if (!Step("Could not look for " + remote + " on " + Where(), [&] {
            doing_ = "Look for " + remote;
            held = ftpConn.FileSize(remote);
        }))
        return;
    if (held == LookForBytes)
        Found = TServerHolds::Whole;
    else if (held == -1)
        Found = TServerHolds::Nothing;
    else if (held >= 0 && held < LookForBytes) {
        // Only the start of the claim file: no clearinghouse may take it.
        Found = TServerHolds::PartRemoved;
        try {
            if (OnPartRemoval)
                OnPartRemoval();
            ftpDeleteFile(remote);
        } catch (const std::exception &e) {
            Fail(PartLeftText(name, Where(), remote, VisibleText(e.what())));
            Found = TServerHolds::PartLeft;
        }
    }
}

TransferRoutines::ReceiveLock TransferRoutines::TakeReceiveLock(const std::string &LocalFolder)
{
    if (receiveLock_)
        return ReceiveLock::Taken;
    auto lock = std::make_unique<TFolderLock>(IncludeTrailingPathDelimiter(LocalFolder) + ReceiveLockName);
    const auto started = std::chrono::steady_clock::now();
    bool waited = false;
    try {
        for (std::string holder; !lock->TryTake(ThisWorkstationText(), holder);) {
            if (!waited)
                Status("Responses are being received on " + VisibleText(HolderName(holder))
                       + "; this receive waits until that one has ended.");
            waited = true;
            if (!Connected()) {
                // The operator pressed "Disconnect": nothing more is fetched.
                ReceiveFailed = true;
                return ReceiveLock::NotTaken;
            }
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(ReceiveLockWait)) {
                Fail("Responses are still being received on " + VisibleText(HolderName(holder))
                     + "; the files waiting on the server stay there for the next receive.");
                ReceiveFailed = true;
                leftNamed_ = true;
                return ReceiveLock::NotTaken;
            }
            if (ftpConn.OnIdle)
                ftpConn.OnIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } catch (const std::exception &e) {
        Fail("Could not receive into " + LocalFolder + ": " + e.what());
        ReceiveFailed = true;
        return ReceiveLock::NotTaken;
    }
    receiveLock_ = std::move(lock);
    // A copy under way lies in the folder as ".download-XXXXXX" until it is
    // complete; with the lock held, any such file is what a stopped receive left.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(LocalFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type;
        if (IsUnfinishedDownloadName(name) && it->is_regular_file(type) && !it->is_symlink(type))
            ::unlink(it->path().c_str());
    }
    return waited ? ReceiveLock::TakenAfterWait : ReceiveLock::Taken;
}

bool TransferRoutines::GoneFromServer(const std::string &remoteFolder, const std::string &name)
{
    try {
        ftpListDir(remoteFolder);
    } catch (const std::exception &) {
        return false;
    }
    const TFtpDirItems &items = ftpConn.DirItems();
    for (int16_t i = 0; i < items.Count(); ++i)
        if (items.Item(i).Name == name)
            return false;
    return true;
}

bool TransferRoutines::ReceiveListed(const std::string &remoteFolder, const std::string &LocalFolder,
                                     const ReceiveRules &rules)
{
    if (receiveStopped_)
        return false;
    switch (TakeReceiveLock(LocalFolder)) {
    case ReceiveLock::NotTaken:
        receiveStopped_ = true;
        return false;
    case ReceiveLock::TakenAfterWait:
        // The other receive has taken what it listed.
        if (!Step("Could not list " + VisibleText(remoteFolder), [&] { ftpListDir(remoteFolder); })) {
            ReceiveFailed = true;
            return true;
        }
        break;
    case ReceiveLock::Taken:
        break;
    }
    // A copy: the steps below must not see a later listing.
    std::vector<TFtpDirItem> entries;
    for (int16_t i = 0; i < ftpConn.DirItems().Count(); ++i)
        entries.push_back(ftpConn.DirItems().Item(i));
    StringList left; // what stays on the server once receiving ended early
    bool stopped = false;
    for (const TFtpDirItem &entry : entries) {
        const std::string &name = entry.Name;
        if (name == "." || name == ".." || (rules.skipFolders && entry.Type == fitFolder))
            continue;
        if (rules.skipName && rules.skipName(name))
            continue;
        const std::string remote = remoteFolder + name;
        if (stopped) {
            left.push_back(VisibleText(name));
            continue;
        }
        // The name comes from the server and becomes a local path below.
        if (!IsSafeLocalName(name)) {
            Fail("The file " + VisibleText(remote)
                 + " has a name that cannot be stored on this computer; it stays on the server.");
            continue;
        }
        mmoDirContent.push_back(Upper(name));
        if (rules.announce == Announce::GettingFile)
            Status("Getting file " + VisibleText(name));
        else if (rules.announce == Announce::GetFileAtEnd)
            windows_.AppendStatus("GetFile " + VisibleText(remote));
        // The client never replaces a file of that name from another folder or
        // an earlier run, and names an earlier whole copy instead of making a second.
        std::string local;
        for (int attempt = 1; local.empty(); ++attempt) {
            try {
                local = ftpGetFile(LocalFolder, remote);
            } catch (const std::exception &e) {
                const auto *ftp = dynamic_cast<const EFtpError *>(&e);
                const int32_t code = ftp ? ftp->ErrorCode : 0;
                // A line that stopped answering, or the operator's Disconnect,
                // ends the receive at once: waiting again for each file would
                // only keep the operator waiting.
                const bool ends = code == ftpErrTimeout || code == ftpErrCancelled || !Connected();
                // A lost line is connected anew by the client: the file is tried once more.
                if (ends || attempt == 2 || code == ftpErrLocalFile || code == ftpErrBadPath) {
                    Fail("The file " + VisibleText(remote) + " could not be downloaded and stays on the server: "
                         + VisibleText(e.what()));
                    stopped = ends;
                    break;
                }
            }
        }
        // The client puts the copy in place only once it is whole and on disk.
        if (local.empty() || !FileExists(local))
            continue; // stays on the server for the next run
        ++received_;
        const bool deletes = rules.after == AfterReceive::Delete || rules.after == AfterReceive::DeleteAndAddFile;
        if (deletes) {
            try {
                ftpDeleteFile(remote);
            } catch (const std::exception &e) {
                // Gone already (another receive of the same account took it):
                // what the delete was for has happened.
                if (!GoneFromServer(remoteFolder, name))
                    Fail("The file " + VisibleText(remote) + " was received but could not be deleted on the server: "
                         + VisibleText(e.what()));
            }
        }
        if (rules.after == AfterReceive::ArchiveAndAddFile)
            Step("The file " + VisibleText(remote) + " was received but could not be archived on the server",
                 [&] { ftpRename(remote, remoteFolder + "Archive/" + name); });
        if (rules.after == AfterReceive::AddFile || rules.after == AfterReceive::DeleteAndAddFile
            || rules.after == AfterReceive::ArchiveAndAddFile)
            windows_.AddFile(local);
    }
    if (!stopped)
        return true;
    receiveStopped_ = true;
    ReceiveFailed = true;
    leftNamed_ = true; // the failing file's line says it stays
    std::string names;
    for (const std::string &name : left)
        names += (names.empty() ? "" : ", ") + name;
    if (!names.empty())
        Fail("Receiving ended there. These files stay on the server for the next receive: " + names + ".");
    return false;
}

bool TransferRoutines::ftpAVAILITY(const std::string &FileName, const std::string &UserID,
                                   const std::string &Password, const std::string &Host,
                                   const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
{
    int32_t protocol = ftpProtocolFTPSImplicit, port = 21;
    if (Protocol == 0) {
        protocol = ftpProtocolSFTP;
        port = 9922;
        windows_.SetCaption("ftp.SSH  " + Host + ":" + PortInUse("AVAILITY", port));
    } else if (Protocol == 1) {
        windows_.SetCaption("ftp.SSL  " + Host + ":" + PortInUse("AVAILITY", port));
        protocol = ftpProtocolFTP;
    } else if (Protocol == 2) {
        windows_.SetCaption("ftp.PGP  " + Host + ":" + PortInUse("AVAILITY", port));
    }
    windows_.ShowTransfer();
    Begin(!FileName.empty() && LookForBytes < 0, FileName.empty());
    if (!SetupFTP()) {
        Prompter().info(NotSetup);
        return Finish();
    }
    const std::string root = "/";
    TransferPhase = 0;
    Configure(UserID, Password, Host, protocol, "AVAILITY", port, 120, Mode != 1);
    if (!ConnectTrapped(false))
        return Finish();

    mmoIn.clear();
    Status("Get root file list.");
    if (!Step("Could not list the folders on " + Where(), [&] { LookupFolders(root, mmoIn); })) {
        ReceiveFailed = true;
    } else if (FileName.empty()) {
        TransferPhase = 2;
        if (Connected()) {
            if (!Holds(mmoIn, "RECEIVEFILES")) {
                // Named, so the administrator knows which account to ask
                // about; nothing is known of what waits.
                Prompter().info(OutboundMissingText(root + "ReceiveFiles/", Where(), "AVAILITY"));
                ReceiveFailed = true;
            } else {
                Status("Get outbound file list.");
                if (Step("Could not list " + root + "ReceiveFiles", [&] { ftpListDir(root + "ReceiveFiles"); })) {
                    Status("Got list.");
                    ReceiveListed(root + "ReceiveFiles/", LocalFolder,
                                  {.after = AfterReceive::DeleteAndAddFile, .announce = Announce::GettingFile});
                } else {
                    ReceiveFailed = true;
                }
            }
        }
    } else if (Connected()) {
        TransferPhase = 1;
        if (Holds(mmoIn, "SENDFILES")) {
            Status((LookForBytes >= 0 ? "Looking for file " : "Sending file ") + FileName);
            Upload(FileName, root + "SendFiles");
        } else {
            Prompter().info(InboundMissingText(InboundMissing, root + "SendFiles/", Where(), "AVAILITY"));
            TransferOK = false;
        }
    }
    ftpConn.Disconnect();
    return Finish();
}

bool TransferRoutines::ftpCareVu(const std::string &FileName, const std::string &UserID,
                                 const std::string &Password, const std::string &Host,
                                 const std::string &ClaimType, const std::string &LocalFolder, int32_t Protocol,
                                 int32_t Mode)
{
    const TClearinghouseEndpoints endpoints(EndpointsFile);
    const std::string host = !Host.empty()    ? Host
                             : Protocol == 4 ? endpoints.CareVuMainHost()
                                             : endpoints.CareVuFtpHost();
    int32_t protocol = ftpProtocolSFTP, port = 2022;
    if (Protocol == 0) {
        windows_.SetCaption("FTP Transmit.SSH  " + host + ":" + PortInUse("CAREVU", port));
    } else if (Protocol == 1) {
        protocol = ftpProtocolFTPSImplicit;
        port = 990;
        windows_.SetCaption("FTP Transmit.SSL  " + host + ":" + PortInUse("CAREVU", port));
    } else if (Protocol == 2) {
        protocol = ftpProtocolFTP;
        port = 21;
    }
    windows_.ShowTransfer();
    Begin(!FileName.empty() && LookForBytes < 0, FileName.empty());
    if (!SetupFTP()) {
        Prompter().info(NotSetup);
        return Finish();
    }
    // Accounts on the other endpoints live in a folder of their own.
    const std::string rootHosts = !CareVuRootHosts.empty() ? CareVuRootHosts : endpoints.CareVuRootHosts();
    const std::string root =
        rootHosts.find(";" + host + ";") != std::string::npos ? "/" : "/" + UserID + "/" + UserID + "_ftp/";
    TransferPhase = 0;
    const std::string claimType = Upper(ClaimType);
    ftpConn.TransferMode = ftpBinary;
    Configure(UserID, Password, host, protocol, "CAREVU", port, 0, Mode != 1);
    if (!ConnectTrapped(false))
        return Finish();

    if (!FileName.empty()) {
        TransferPhase = 1;
        mmoIn.clear();
        if (Step("Could not list " + root + "IN on " + Where(), [&] { LookupFolders(root + "IN", mmoIn); })) {
            if (claimType == "P") {
                if (Holds(mmoIn, "X12_837P_5010_A1")) {
                    Upload(FileName, root + "IN/X12_837P_5010_A1");
                } else {
                    Prompter().info(InboundMissingText("The inbound professional claims directory could not be found.",
                                                       root + "IN/X12_837P_5010_A1/", Where(), "CAREVU"));
                    TransferOK = false;
                    TransferPhase = 0;
                }
            } else if (claimType == "I") {
                if (Holds(mmoIn, "X12_837I_5010_A2")) {
                    Upload(FileName, root + "IN/x12_837i_5010_a2");
                } else {
                    Prompter().info(InboundMissingText("The inbound institutional directory could not be found.",
                                                       root + "IN/x12_837i_5010_a2/", Where(), "CAREVU"));
                    TransferOK = false;
                    TransferPhase = 0;
                }
            }
        }
    } else {
        TransferPhase = 2;
        if (Connected()) {
            // Responses wait only in the sub-folders of "out/". They are
            // entered under the names the listing gives, which a server that
            // tells case apart needs.
            mmoOut.clear();
            StringList folders;
            if (!Step("Could not list " + root + "out/ on " + Where(),
                      [&] { folders = LookupFolders(root + "out/", mmoOut); }))
                ReceiveFailed = true;
            for (const std::string &folder : folders) {
                if (folder.empty() || folder[0] == '.')
                    continue;
                mmoDirContent.clear();
                const std::string path = root + "out/" + folder;
                if (receiveStopped_)
                    break;
                if (Step("Could not list " + VisibleText(path), [&] { ftpListDir(path); }))
                    ReceiveListed(path + "/", LocalFolder, {.skipFolders = false, .after = AfterReceive::DeleteAndAddFile});
            }
        }
    }
    ftpConn.Disconnect();
    return Finish();
}
