#include "FtpClient.h"

#include "KnownHosts.h"
#include "Registry.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <utility>

namespace fs = std::filesystem;

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Replace(std::string text, const std::string &what, const std::string &with)
{
    if (what.empty())
        return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

bool HasControlChars(const std::string &s)
{
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Host names and IP addresses only: anything else could change what the address means.
bool IsPlainHost(const std::string &host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
    });
}

std::string PercentEncode(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A path argument of an SFTP quote command.
std::string SftpQuoted(const std::string &path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string BaseName(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinRemote(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

int32_t ClampInt32(curl_off_t v)
{
    return static_cast<int32_t>(std::clamp<curl_off_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace

struct TFtpClientCom::Session {
    explicit Session(TFtpClientCom &o) : owner(o) {}
    ~Session() { Close(); }

    TFtpClientCom &owner;
    CURL *curl = nullptr;
    int32_t state = ftpDisconnected;

    // Fixed at Connect, so settings changed later wait for the next connection.
    std::string baseUrl, host, login, password, knownHosts, caInfo, listParams;
    int32_t protocol = ftpProtocolFTP, port = 21, timeout = 60, transferMode = ftpBinary;
    bool extendedPassive = true, autoResume = false;

    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string lastCommand, replyBuffer, hostKeyProblem;
    std::exception_ptr callbackError;
    bool reportProgress = false, uploading = false;
    curl_off_t lastPosition = -1, lastTotal = -1;

    bool IsFtp() const { return protocol != ftpProtocolSFTP; }

    std::string Mask(const std::string &text) const { return Replace(text, password, "****"); }

    void Close()
    {
        if (curl) {
            curl_easy_cleanup(curl); // an FTP server gets its QUIT here
            curl = nullptr;
        }
        state = ftpDisconnected;
    }

    void Fail(int32_t code, const std::string &text)
    {
        std::string masked = Mask(text);
        if (owner.OnDone)
            owner.OnDone(code, masked);
        throw EFtpError(code, masked);
    }

    void RequireConnected()
    {
        if (state != ftpConnected || !curl)
            Fail(ftpErrNotConnected, "Not connected.");
    }

    // The address of a remote path. FTP paths are relative to the login
    // folder unless they start with "/", which "%2F" keeps absolute.
    std::string Url(const std::string &path, bool folder)
    {
        if (HasControlChars(path))
            Fail(ftpErrBadPath, "Invalid remote path.");
        std::string p = path;
        if (folder && (p.empty() || p.back() != '/'))
            p += '/';
        bool absolute = !p.empty() && p[0] == '/';
        if (IsFtp())
            return baseUrl + (absolute ? "/%2F" + PercentEncode(p.substr(1)) : "/" + PercentEncode(p));
        return baseUrl + (absolute ? PercentEncode(p) : "/~/" + PercentEncode(p));
    }

    // Every request starts from the connection settings; the open connection
    // itself survives the reset and is used again.
    void Prepare()
    {
        curl_easy_reset(curl);
        errorBuffer[0] = 0;
        hostKeyProblem.clear();
        replyBuffer.clear();
        callbackError = nullptr;
        reportProgress = uploading = false;
        lastPosition = lastTotal = -1;
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps,sftp");
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugCallback);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (timeout > 0) {
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout));
            curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeout));
        }
        if (IsFtp()) {
            curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
            curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, extendedPassive ? 1L : 0L);
            if (protocol == ftpProtocolFTPSExplicit)
                curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            if (!caInfo.empty())
                curl_easy_setopt(curl, CURLOPT_CAINFO, caInfo.c_str());
            if (transferMode == ftpAscii)
                curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                             static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
            curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYFUNCTION, HostKeyCallback);
            curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYDATA, this);
        }
    }

    // Performs the prepared request without reporting it; text receives
    // what went wrong.
    CURLcode Attempt(std::string &text)
    {
        CURLcode rc = curl_easy_perform(curl);
        if (callbackError)
            std::rethrow_exception(std::exchange(callbackError, nullptr));
        if (rc != CURLE_OK)
            text = !hostKeyProblem.empty() ? hostKeyProblem
                   : errorBuffer[0]        ? std::string(errorBuffer)
                                           : std::string(curl_easy_strerror(rc));
        return rc;
    }

    // Performs the prepared request; OnDone reports it, a failure raises.
    void Perform()
    {
        std::string text;
        CURLcode rc = Attempt(text);
        if (rc != CURLE_OK)
            Fail(static_cast<int32_t>(rc), text);
        if (owner.OnDone)
            owner.OnDone(0, "");
    }

    // A request that runs one command on the server and transfers nothing.
    void PrepareCommand(curl_slist *commands)
    {
        Prepare();
        curl_easy_setopt(curl, CURLOPT_URL, Url("/", true).c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_QUOTE, commands);
    }

    std::string DeleteCommand(const std::string &remoteFile) const
    {
        return IsFtp() ? "DELE " + remoteFile : "rm " + SftpQuoted(remoteFile);
    }

    void Reply(const std::string &line)
    {
        int16_t code = 0;
        if (line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](unsigned char c) { return std::isdigit(c); }))
            code = static_cast<int16_t>(std::stoi(line.substr(0, 3)));
        if (owner.OnFTPReply)
            owner.OnFTPReply(lastCommand, code, Mask(line));
    }

    static int DebugCallback(CURL *, curl_infotype type, char *data, size_t size, void *userp)
    {
        auto *s = static_cast<Session *>(userp);
        try {
            std::string text(data, size);
            if (type == CURLINFO_HEADER_OUT && s->IsFtp()) {
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                s->lastCommand = text.rfind("PASS ", 0) == 0 ? "PASS ****" : s->Mask(text);
            } else if (type == CURLINFO_HEADER_IN && s->IsFtp()) {
                s->replyBuffer += text;
                for (size_t nl; (nl = s->replyBuffer.find('\n')) != std::string::npos;) {
                    std::string line = s->replyBuffer.substr(0, nl);
                    s->replyBuffer.erase(0, nl + 1);
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    s->Reply(line);
                }
            }
        } catch (...) {
            if (!s->callbackError)
                s->callbackError = std::current_exception();
        }
        return 0;
    }

    static int ProgressCallback(void *userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                curl_off_t ulnow)
    {
        auto *s = static_cast<Session *>(userp);
        if (!s->reportProgress || !s->owner.OnProgress)
            return 0;
        curl_off_t total = s->uploading ? ultotal : dltotal;
        curl_off_t now = s->uploading ? ulnow : dlnow;
        if (now == s->lastPosition && total == s->lastTotal)
            return 0;
        s->lastPosition = now;
        s->lastTotal = total;
        try {
            s->owner.OnProgress(ClampInt32(now), ClampInt32(total));
        } catch (...) {
            s->callbackError = std::current_exception();
            return 1; // aborts the transfer
        }
        return 0;
    }

    static int HostKeyCallback(void *userp, int, const char *key, size_t keyLength)
    {
        auto *s = static_cast<Session *>(userp);
        try {
            return s->CheckHostKey(std::string(key, keyLength));
        } catch (...) {
            s->callbackError = std::current_exception();
            s->hostKeyProblem = "The host key of " + s->host + " could not be checked.";
            return CURLKHMATCH_MISMATCH;
        }
    }

    int CheckHostKey(const std::string &blob)
    {
        TKnownHosts known(knownHosts);
        std::string where = host + ":" + std::to_string(port);
        std::string fingerprint = HostKeyFingerprint(blob);
        std::string stored;
        switch (known.Check(host, port, blob, &stored)) {
        case HostKeyMatch::Known:
            return CURLKHMATCH_OK;
        case HostKeyMatch::Changed:
            hostKeyProblem = "The host key of " + where + " has changed: the key on record is " + stored
                             + ", the server offered " + fingerprint
                             + ". The connection was refused: the server may not be the one you know. If your "
                               "clearinghouse confirms the new key, remove the line of "
                             + TKnownHosts::HostField(host, port) + " from " + knownHosts + " and connect again.";
            return CURLKHMATCH_MISMATCH;
        case HostKeyMatch::Unknown:
            break;
        }
        if (owner.OnUnknownHostKey && owner.OnUnknownHostKey(host, port, fingerprint)) {
            known.Add(host, port, blob); // unwritable: the operator is asked again next time
            return CURLKHMATCH_OK;
        }
        hostKeyProblem = "The host key of " + where + " (" + fingerprint
                         + ") was not accepted. The connection was refused.";
        return CURLKHMATCH_MISSING;
    }
};

TFtpClientCom::TFtpClientCom() : KnownHostsFile(ProgramConfigFolder() + "/known_hosts")
{
    GlobalInit();
    session_ = std::make_unique<Session>(*this);
}

TFtpClientCom::~TFtpClientCom() = default;

int32_t TFtpClientCom::State() const { return session_->state; }

void TFtpClientCom::Connect()
{
    Session &s = *session_;
    s.Close();
    s.host = Hostname;
    s.login = Login;
    s.password = Password;
    s.port = Port;
    s.protocol = Protocol;
    s.timeout = Timeout;
    s.extendedPassive = ExtendedPassive;
    s.autoResume = AutoResume;
    s.transferMode = TransferMode;
    s.listParams = ListParams;
    s.knownHosts = KnownHostsFile;
    s.caInfo = CAInfo;

    const char *scheme = nullptr;
    switch (Protocol) {
    case ftpProtocolFTP:
    case ftpProtocolFTPSExplicit: scheme = "ftp"; break;
    case ftpProtocolSFTP: scheme = "sftp"; break;
    case ftpProtocolFTPSImplicit: scheme = "ftps"; break;
    default: s.Fail(ftpErrBadProtocol, "Unsupported protocol " + std::to_string(Protocol) + ".");
    }
    if (!IsPlainHost(Hostname))
        s.Fail(ftpErrBadHost, "Invalid host name.");
    if (Port <= 0 || Port > 65535)
        s.Fail(ftpErrBadHost, "Invalid port " + std::to_string(Port) + ".");
    std::string hostPart = Hostname.find(':') != std::string::npos ? "[" + Hostname + "]" : Hostname;
    s.baseUrl = std::string(scheme) + "://" + hostPart + ":" + std::to_string(Port);

    s.curl = curl_easy_init();
    if (!s.curl)
        s.Fail(ftpErrNotConnected, "The FTP client could not be started.");
    s.state = ftpConnecting;
    try {
        s.Prepare();
        curl_easy_setopt(s.curl, CURLOPT_URL, s.Url("/", true).c_str());
        curl_easy_setopt(s.curl, CURLOPT_NOBODY, 1L);
        s.Perform();
        s.state = ftpConnected;
    } catch (...) {
        s.Close();
        throw;
    }
}

void TFtpClientCom::Disconnect() { session_->Close(); }

void TFtpClientCom::ListDir(const std::string &remoteFolder)
{
    Session &s = *session_;
    dirItems_.Clear();
    s.RequireConnected();
    s.Prepare();
    std::string url = s.Url(remoteFolder, true);
    std::string body;
    curl_easy_setopt(s.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(s.curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t n, void *userp) {
        static_cast<std::string *>(userp)->append(data, size * n);
        return size * n;
    });
    curl_easy_setopt(s.curl, CURLOPT_WRITEDATA, &body);
    std::string listCommand = "LIST " + s.listParams;
    if (s.IsFtp() && !s.listParams.empty()) {
        if (HasControlChars(s.listParams))
            s.Fail(ftpErrBadPath, "Invalid list parameters.");
        curl_easy_setopt(s.curl, CURLOPT_CUSTOMREQUEST, listCommand.c_str());
    }
    s.Perform();
    ParseListing(body, dirItems_);
}

void TFtpClientCom::PutFile(const std::string &localFile, const std::string &remoteFolder)
{
    Session &s = *session_;
    s.RequireConnected();
    std::error_code ec;
    auto size = fs::file_size(localFile, ec);
    FILE *in = ec ? nullptr : std::fopen(localFile.c_str(), "rb");
    if (!in)
        s.Fail(ftpErrLocalFile, "Cannot open file " + localFile + ".");
    std::unique_ptr<FILE, int (*)(FILE *)> guard(in, std::fclose);
    s.Prepare();
    std::string url = s.Url(JoinRemote(remoteFolder, BaseName(localFile)), false);
    curl_easy_setopt(s.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 1L);
    // Counts what the library took, which tells whether the remote file was begun.
    struct Upload {
        FILE *file;
        curl_off_t read = 0;
    } upload{in};
    curl_easy_setopt(s.curl, CURLOPT_READFUNCTION, +[](char *buffer, size_t size, size_t n, void *userp) {
        auto *u = static_cast<Upload *>(userp);
        const size_t got = std::fread(buffer, size, n, u->file);
        u->read += static_cast<curl_off_t>(got * size);
        return got * size;
    });
    curl_easy_setopt(s.curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(s.curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    s.reportProgress = s.uploading = true;
    std::string text;
    CURLcode rc = s.Attempt(text);
    if (rc == CURLE_OK) {
        if (OnDone)
            OnDone(0, "");
        return;
    }
    // A dropped upload would leave a truncated claim file where the
    // clearinghouse picks files up; once bytes went out it is removed (the
    // library reconnects for that when the line was lost). No OnDone of its
    // own: the upload's failure is what the caller hears of.
    if (upload.read > 0) {
        const std::string remote = JoinRemote(remoteFolder, BaseName(localFile));
        curl_slist *command = curl_slist_append(nullptr, s.DeleteCommand(remote).c_str());
        std::unique_ptr<curl_slist, void (*)(curl_slist *)> commandGuard(command, curl_slist_free_all);
        s.PrepareCommand(command);
        std::string ignored;
        text += s.Attempt(ignored) == CURLE_OK ? " The partial file was removed from the server."
                                               : " A partial file may remain on the server as " + remote + ".";
    }
    s.Fail(static_cast<int32_t>(rc), text);
}

void TFtpClientCom::GetFile(const std::string &localPath, const std::string &remoteFile)
{
    Session &s = *session_;
    s.RequireConnected();
    std::string target = localPath;
    std::error_code ec;
    if (fs::is_directory(localPath, ec) || (!localPath.empty() && localPath.back() == '/')) {
        // Only the last part of the remote name is used, so the copy stays in the folder.
        std::string name = BaseName(remoteFile);
        if (name.empty() || name == "." || name == "..")
            s.Fail(ftpErrBadPath, "Invalid remote file name.");
        target = (fs::path(localPath) / name).string();
    }
    // The copy is written under a temporary name and renamed once complete, so
    // callers that test for the local file never see a broken one.
    std::string partial = target + ".part";
    std::string url = s.Url(remoteFile, false);
    curl_off_t resumeFrom = 0;
    if (s.autoResume && fs::exists(partial, ec))
        resumeFrom = static_cast<curl_off_t>(fs::file_size(partial, ec));
    FILE *out = std::fopen(partial.c_str(), resumeFrom > 0 ? "ab" : "wb");
    if (!out)
        s.Fail(ftpErrLocalFile, "Cannot create file " + target + ".");
    s.Prepare();
    curl_easy_setopt(s.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(s.curl, CURLOPT_WRITEDATA, out);
    if (resumeFrom > 0)
        curl_easy_setopt(s.curl, CURLOPT_RESUME_FROM_LARGE, resumeFrom);
    s.reportProgress = true;
    try {
        s.Perform();
    } catch (...) {
        std::fclose(out);
        if (!s.autoResume)
            fs::remove(partial, ec);
        throw;
    }
    bool written = std::fclose(out) == 0;
    fs::rename(partial, target, ec);
    if (!written || ec) {
        fs::remove(partial, ec);
        s.Fail(ftpErrLocalFile, "Cannot write file " + target + ".");
    }
}

void TFtpClientCom::DeleteFile(const std::string &remoteFile)
{
    Session &s = *session_;
    s.RequireConnected();
    if (HasControlChars(remoteFile))
        s.Fail(ftpErrBadPath, "Invalid remote path.");
    curl_slist *quote = curl_slist_append(nullptr, s.DeleteCommand(remoteFile).c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> guard(quote, curl_slist_free_all);
    s.PrepareCommand(quote);
    s.Perform();
}

void TFtpClientCom::Rename(const std::string &oldPath, const std::string &newPath)
{
    Session &s = *session_;
    s.RequireConnected();
    if (HasControlChars(oldPath) || HasControlChars(newPath))
        s.Fail(ftpErrBadPath, "Invalid remote path.");
    curl_slist *quote = nullptr;
    if (s.IsFtp()) {
        quote = curl_slist_append(quote, ("RNFR " + oldPath).c_str());
        quote = curl_slist_append(quote, ("RNTO " + newPath).c_str());
    } else {
        quote = curl_slist_append(quote, ("rename " + SftpQuoted(oldPath) + " " + SftpQuoted(newPath)).c_str());
    }
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> guard(quote, curl_slist_free_all);
    s.PrepareCommand(quote);
    s.Perform();
}
