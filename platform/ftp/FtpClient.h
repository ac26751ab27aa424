#pragma once
// The FTP/SFTP/FTPS client component the transfer routines drive. It works in
// blocking fashion: every operation returns when it has ended, after its
// OnDone event; a failing operation raises EFtpError as well.
//
// Outside the plain settings it keeps the program's side of each protocol
// safe: SFTP host keys are checked against a known_hosts file (an unknown key
// is put to OnUnknownHostKey, a changed one refused), FTPS certificates are
// verified (or pinned), and the password never reaches a reply or error text.
//
// The network work runs on a thread of its own while the calling thread
// waits without spinning; the events and OnIdle are called on the calling
// thread, so a window can repaint and Cancel can end a hung operation.
#include "FtpListing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

enum FtpProtocols : int32_t {
    ftpProtocolFTP = 0,
    ftpProtocolSFTP = 1,
    ftpProtocolFTPSExplicit = 3, // AUTH TLS on the control connection
    ftpProtocolFTPSImplicit = 4, // TLS from the first byte, as on port 990
};

enum FtpStates : int32_t { ftpDisconnected = 0, ftpConnecting = 1, ftpConnected = 4 };

enum FtpTransferModes : int32_t { ftpBinary = 0, ftpAscii = 1 };

// The component's own error codes; the others are those of the network library.
enum FtpErrors : int32_t {
    ftpErrNotConnected = 1000,
    ftpErrBadPath = 1001,
    ftpErrBadProtocol = 1002,
    ftpErrLocalFile = 1003,
    ftpErrBadHost = 1004,
    ftpErrServer = 1005,      // an SFTP server's refusal or a lost line
    ftpErrCancelled = 1006,   // Cancel was called
    ftpErrTimeout = 1007,     // the server stopped answering, or a file took too long
    ftpErrLogin = 1008,       // the login was refused
    ftpErrHostKey = 1009,     // the SFTP host key was refused
    ftpErrExists = 1010,      // an upload's name is already taken on the server
    ftpErrCertificate = 1011, // the FTPS certificate is not trusted
    ftpErrIncomplete = 1012,  // the server does not hold the whole file after an upload
    ftpErrBusy = 1013,        // called from an event while an operation runs
    ftpErrNoPasswordLogin = 1014, // the server offers no password login (keys only)
};

// How the last upload ended, as far as what the server may hold.
enum class TUploadEnd : int32_t {
    None,      // no upload yet
    Confirmed, // the server holds the whole file, or took it at its close
    NotHeld,   // the file never reached the server, or was removed from it
    PartLeft,  // a part of the file (perhaps nothing of it) may remain on the server
    Unknown,   // every byte went out but the end was not seen: the server may hold the whole file
};

// A download lies in its folder under a name of this form until it is whole;
// one left by a stopped download is cleared by whoever holds the folder's
// receive lock, so no received file may take such a name.
constexpr const char *kUnfinishedDownloadPrefix = ".download-";
// The prefix and the six characters mkostemp puts after it.
bool IsUnfinishedDownloadName(const std::string &name);

class EFtpError : public std::runtime_error {
public:
    EFtpError(int32_t code, const std::string &text) : std::runtime_error(text), ErrorCode(code) {}
    int32_t ErrorCode;
};

// What the operator is asked about a server whose host key is not on record.
struct THostKeyQuestion {
    std::string Host;
    int32_t Port = 22;
    std::string KeyType;     // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    std::string Fingerprint; // "SHA256:..."
    // The keys of other types already on record for this server, as
    // "type fingerprint": a new type from a known server may mean someone in between.
    std::vector<std::string> KnownKeys;
};

struct TUploadState;

class TFtpClientCom {
public:
    TFtpClientCom();
    ~TFtpClientCom();
    TFtpClientCom(const TFtpClientCom &) = delete;
    TFtpClientCom &operator=(const TFtpClientCom &) = delete;

    // Settings, read by Connect.
    std::string Hostname;
    std::string Login;
    std::string Password;
    int32_t Port = 21;
    int32_t Protocol = ftpProtocolFTP;
    // Seconds allowed for connecting and for a stalled operation; 0 waits without limit.
    int32_t Timeout = 60;
    // Seconds one file's upload or download may take in all, however it
    // trickles; 0 sets no limit.
    int32_t FileTimeLimit = 600;
    // The stand-in always blocks; the switch is kept for the callers' settings.
    bool Blocking = true;
    // FTP data connections are always passive; on asks for them with EPSV
    // (falling back to PASV), off with PASV alone, which old firewalls prefer.
    bool ExtendedPassive = true;
    int32_t TransferMode = ftpBinary;
    // Extra arguments of the FTP LIST command; empty sends a bare LIST.
    std::string ListParams;
    // SFTP host keys; defaults to known_hosts in the program's configuration folder.
    std::string KnownHostsFile;
    // Extra trusted certificates (PEM) for FTPS; empty uses the system's store only.
    std::string CAInfo;
    // The SHA-256 fingerprint (hex, colons optional) of the one FTPS
    // certificate to accept; set, it replaces the certificate checks, so a
    // server with its own certificate can be trusted by it alone.
    std::string PinnedCertificate;

    // ErrorCode 0 is success.
    std::function<void(int32_t ErrorCode, const std::string &ErrorText)> OnDone;
    // One call per reply line of an FTP server (SFTP servers send none).
    std::function<void(const std::string &Command, int16_t ReplyCode, const std::string &ReplyText)> OnFTPReply;
    std::function<void(int32_t Position, int32_t Total)> OnProgress;
    // An SFTP server whose key the known_hosts file does not hold: true trusts
    // and stores the key. Unset, such a server is refused.
    std::function<bool(const THostKeyQuestion &Question)> OnUnknownHostKey;
    // Called about ten times a second while an operation waits on the network.
    std::function<void()> OnIdle;
    // Called just before the last bytes of an upload go out: from then on the
    // server may hold the whole file. An exception from it stops the upload
    // before them.
    std::function<void()> OnUploadWhole;
    // Called just before a failed upload's part (the start of the file, or
    // the empty file an unanswered open made) is removed from the server:
    // from then on the server holds at most that part, perhaps nothing. An
    // exception from it leaves the part there.
    std::function<void()> OnPartRemoval;

    void Connect();
    // Closes the connection; no OnDone. Not from inside an event: use Cancel there.
    void Disconnect();
    // Ends the running operation within a moment (it fails with
    // ftpErrCancelled) and the connection with it; callable from any thread
    // or event. Without a running operation it does nothing.
    void Cancel();
    int32_t State() const;
    // The SHA-256 fingerprint of the FTPS certificate the server showed last
    // (as "AB:CD:..."), trusted or not; empty before any.
    std::string CertificateFingerprint() const;

    // Fills DirItems with the entries of the remote folder.
    void ListDir(const std::string &remoteFolder);
    const TFtpDirItems &DirItems() const { return dirItems_; }
    // Stores the local file in the remote folder under its own name. It
    // succeeds only once the server has confirmed the whole file (its close or
    // transfer reply, then the size read back); a name already taken on the
    // server is never replaced (ftpErrExists). When it fails once begun, the
    // partial remote file is removed. A line lost once every byte had gone
    // out is connected anew to look: the file found whole, or gone (taken at
    // its close), counts as stored. Cancel and a time-out end it at once;
    // LastUploadEnd then tells what the server may hold.
    void PutFile(const std::string &localFile, const std::string &remoteFolder);
    TUploadEnd LastUploadEnd() const { return lastUploadEnd_; }
    // The remote path of the last upload.
    const std::string &LastUploadPath() const { return lastUploadPath_; }
    // The size of a remote file: -1 when there is none, -2 when the server cannot tell.
    int64_t FileSize(const std::string &remoteFile);
    // Into an existing local folder under the remote name, else at the local
    // path; returns where the copy lies. The copy is written into a new file
    // of its own in the target folder and appears under its name only once it
    // is complete and on disk (file and folder synced), so a caller may then
    // let the server's copy go. Into a folder it never replaces a file: a
    // taken name gives the first free numbered name (stem_1.ext, ...), and a
    // file there with the same bytes (an earlier copy) is kept and named instead.
    std::string GetFile(const std::string &localPath, const std::string &remoteFile);
    void DeleteFile(const std::string &remoteFile);
    void Rename(const std::string &oldPath, const std::string &newPath);

    // The connection's state, known to FtpClient.cpp alone.
    struct Session;

private:
    // What the server may hold after a failed upload; text gets what the operator should know.
    TUploadEnd EndOfFailedUpload(const EFtpError &e, const TUploadState &upload, int64_t size, std::string &text);

    std::unique_ptr<Session> session_;
    TFtpDirItems dirItems_;
    TUploadEnd lastUploadEnd_ = TUploadEnd::None;
    std::string lastUploadPath_;
};
