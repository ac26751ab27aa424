#pragma once
// The FTP/SFTP/FTPS client component the transfer routines drive. It works in
// blocking fashion: every operation returns when it has ended, after its
// OnDone event; a failing operation raises EFtpError as well.
//
// Outside the plain settings it keeps the program's side of each protocol
// safe: SFTP host keys are checked against a known_hosts file (an unknown key
// is put to OnUnknownHostKey, a changed one refused), FTPS certificates are
// verified, and the password never reaches a reply or error text.
#include "FtpListing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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
};

class EFtpError : public std::runtime_error {
public:
    EFtpError(int32_t code, const std::string &text) : std::runtime_error(text), ErrorCode(code) {}
    int32_t ErrorCode;
};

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
    // The stand-in always blocks; the switch is kept for the callers' settings.
    bool Blocking = true;
    // On: a download continues a partial local copy left by an earlier attempt.
    bool AutoResume = false;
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

    // ErrorCode 0 is success.
    std::function<void(int32_t ErrorCode, const std::string &ErrorText)> OnDone;
    // One call per reply line of an FTP server (SFTP servers send none).
    std::function<void(const std::string &Command, int16_t ReplyCode, const std::string &ReplyText)> OnFTPReply;
    std::function<void(int32_t Position, int32_t Total)> OnProgress;
    // An SFTP server whose key the known_hosts file does not hold: true trusts
    // and stores the key. Unset, such a server is refused.
    std::function<bool(const std::string &Host, int32_t Port, const std::string &Fingerprint)> OnUnknownHostKey;

    void Connect();
    // Closes the connection; no OnDone.
    void Disconnect();
    int32_t State() const;

    // Fills DirItems with the entries of the remote folder.
    void ListDir(const std::string &remoteFolder);
    const TFtpDirItems &DirItems() const { return dirItems_; }
    // Stores the local file in the remote folder under its own name. When it
    // fails once data went out, the partial remote file is removed first.
    void PutFile(const std::string &localFile, const std::string &remoteFolder);
    // Into an existing local folder under the remote name, else at the local path.
    // The local copy appears only once it is complete.
    void GetFile(const std::string &localPath, const std::string &remoteFile);
    void DeleteFile(const std::string &remoteFile);
    void Rename(const std::string &oldPath, const std::string &newPath);

private:
    struct Session;
    std::unique_ptr<Session> session_;
    TFtpDirItems dirItems_;
};
