#include "FtpClient.h"

#include "FilePlace.h"
#include "FileWrite.h"
#include "KnownHosts.h"
#include "Registry.h"

#include <curl/curl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        ssh_init();
    });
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

// Upper-case hex of the certificate fingerprint, colons between bytes, as
// "openssl x509 -fingerprint -sha256" shows it.
std::string HexFingerprint(const unsigned char *digest, unsigned length)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        if (i)
            out += ':';
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// A fingerprint as the operator may write it: any case, with or without
// colons or spaces, with or without "SHA256:".
std::string NormalFingerprint(std::string text)
{
    if (text.size() > 7 && std::equal(text.begin(), text.begin() + 7, "SHA256:", [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        }))
        text.erase(0, 7);
    std::string out;
    for (unsigned char c : text)
        if (std::isxdigit(c))
            out += static_cast<char>(std::toupper(c));
    return out;
}

// The process's umask, read without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
    return 022;
}

// -1: no such file; -2: the server cannot tell the size.
constexpr int64_t kNoFile = -1, kSizeUnknown = -2;

} // namespace

// How far an upload got: whether the server was asked to make the file
// (opened) and said it did (created), the bytes taken from the local file, and
// whether the last of them went out (whole).
struct TUploadState {
    bool opened = false;
    bool created = false;
    bool whole = false;
    int64_t sent = 0;
};

// One protocol's side of the connection. Every call runs on the worker
// thread, except Abort, which any thread may call to end a blocked call.
class FtpBackend {
public:
    virtual ~FtpBackend() = default;
    virtual void Connect() = 0;
    // False once the line is lost; the next operation then connects anew.
    virtual bool Alive() const = 0;
    virtual void List(const std::string &folder, TFtpDirItems &items) = 0;
    // Writes a new remote file, noting in state how far it got.
    virtual void Upload(FILE *in, int64_t size, const std::string &remote, TUploadState &state) = 0;
    virtual int64_t Size(const std::string &remote) = 0;
    virtual void Download(const std::string &remote, int fd) = 0;
    virtual void Remove(const std::string &remote) = 0;
    virtual void Rename(const std::string &from, const std::string &to) = 0;
    virtual void Abort() = 0;
};

struct TFtpClientCom::Session {
    explicit Session(TFtpClientCom &o) : owner(o) {}
    ~Session() { Close(); }

    TFtpClientCom &owner;
    // Set and cleared under backendMutex, so an abort never meets a backend
    // being made or destroyed; active is the one an abort must reach.
    std::unique_ptr<FtpBackend> backend;
    FtpBackend *active = nullptr;
    std::mutex backendMutex;
    int32_t state = ftpDisconnected;

    // Fixed at Connect, so settings changed later wait for the next connection.
    std::string host, login, password, knownHosts, caInfo, pinned, listParams;
    int32_t protocol = ftpProtocolFTP, port = 21, timeout = 60, fileLimit = 600, transferMode = ftpBinary;
    bool extendedPassive = true;

    // Between the waiting thread and the worker.
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::function<void()>> events;
    std::atomic<int64_t> position{-1}, total{-1};
    std::atomic<Clock::rep> lastActivity{0};
    std::atomic<bool> cancelRequested{false}, asking{false}, aborting{false};
    std::string certificateFingerprint; // written by the worker, read once it has ended
    bool running = false, closeAfterRun = false;

    bool IsFtp() const { return protocol != ftpProtocolSFTP; }
    std::string Where() const { return host + ":" + std::to_string(port); }
    std::string Mask(const std::string &text) const { return Replace(text, password, "****"); }

    std::unique_ptr<FtpBackend> MakeBackend();

    void Close()
    {
        if (running) {
            // Called from an event during an operation: the worker still uses the backend.
            closeAfterRun = true;
            cancelRequested = true;
            return;
        }
        SetBackend(nullptr); // an FTP server gets its QUIT here
        state = ftpDisconnected;
    }

    void SetBackend(std::unique_ptr<FtpBackend> next)
    {
        std::unique_ptr<FtpBackend> old;
        {
            std::lock_guard<std::mutex> lock(backendMutex);
            old = std::exchange(backend, std::move(next));
            active = backend.get();
        }
    }

    // Caller side: ends what the worker is blocked in, and whatever it starts next.
    void AbortBackend()
    {
        aborting = true;
        std::lock_guard<std::mutex> lock(backendMutex);
        if (active)
            active->Abort();
    }

    void Fail(int32_t code, const std::string &text)
    {
        std::string masked = Mask(text);
        if (owner.OnDone)
            owner.OnDone(code, masked);
        throw EFtpError(code, masked);
    }

    // An operation started from an event of a running one (OnIdle lets the
    // window take clicks) would share the connection with it.
    void RequireIdle()
    {
        if (running)
            Fail(ftpErrBusy, "Another transfer is running.");
    }

    void RequireConnected()
    {
        RequireIdle();
        if (state != ftpConnected || !backend)
            Fail(ftpErrNotConnected, "Not connected.");
    }

    void CheckPath(const std::string &path)
    {
        if (HasControlChars(path))
            Fail(ftpErrBadPath, "Invalid remote path.");
    }

    // Worker side: something moved, so the line is not stalled.
    void Touch() { lastActivity = Clock::now().time_since_epoch().count(); }

    // Worker side: an event for the calling thread.
    void Post(std::function<void()> event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::move(event));
        }
        wake.notify_all();
    }

    // Worker side: a question only the calling thread may put to the operator.
    bool Ask(const std::function<bool()> &question)
    {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> result = answer->get_future();
        asking = true;
        Post([question, answer] {
            try {
                answer->set_value(question());
            } catch (...) {
                answer->set_exception(std::current_exception());
            }
        });
        try {
            bool yes = result.get();
            asking = false;
            Touch();
            return yes;
        } catch (...) {
            asking = false;
            throw;
        }
    }

    void Progress(int64_t now, int64_t all)
    {
        if (now != position || all != total)
            Touch();
        position = now;
        total = all;
    }

    // Runs work on a worker thread while this thread waits without spinning,
    // passing on the events, calling OnIdle and watching for Cancel, a
    // stalled line and the overall limit (limit seconds; 0 none).
    void Run(const std::function<void()> &work, int32_t limit = 0)
    {
        bool finished = false;
        std::exception_ptr error, eventError;
        position = total = -1;
        cancelRequested = false;
        aborting = false;
        closeAfterRun = false;
        Touch();
        running = true;
        const auto started = Clock::now();
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            wake.notify_all();
        });
        int64_t shownPosition = -1, shownTotal = -1;
        int32_t abortCode = 0;
        std::string abortText;
        while (true) {
            std::vector<std::function<void()>> due;
            bool done;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished || !events.empty(); });
                due.swap(events);
                done = finished;
            }
            try {
                for (auto &event : due)
                    event();
                const int64_t p = position, t = total;
                if (owner.OnProgress && p >= 0 && (p != shownPosition || t != shownTotal)) {
                    shownPosition = p;
                    shownTotal = t;
                    auto clamp = [](int64_t v) {
                        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
                    };
                    owner.OnProgress(clamp(p), clamp(t));
                }
                if (done)
                    break;
                if (owner.OnIdle)
                    owner.OnIdle();
            } catch (...) {
                // A failing event ends the operation as Cancel would.
                if (!eventError)
                    eventError = std::current_exception();
                cancelRequested = true;
            }
            if (abortCode || asking)
                continue;
            const auto now = Clock::now();
            const auto quiet = now - Clock::time_point(Clock::duration(lastActivity.load()));
            if (cancelRequested) {
                abortCode = ftpErrCancelled;
                abortText = "The transfer was cancelled.";
            } else if (timeout > 0 && quiet > std::chrono::seconds(timeout)) {
                abortCode = ftpErrTimeout;
                abortText = "The server " + Where() + " did not answer for " + std::to_string(timeout) + " seconds.";
            } else if (limit > 0 && now - started > std::chrono::seconds(limit)) {
                abortCode = ftpErrTimeout;
                abortText = "The transfer did not end within " + std::to_string(limit) + " seconds and was stopped.";
            }
            if (abortCode)
                AbortBackend();
        }
        worker.join();
        running = false;
        if (abortCode) {
            // The line was cut to end the wait: nothing of it can be used again.
            SetBackend(nullptr);
            if (abortCode == ftpErrCancelled || closeAfterRun)
                state = ftpDisconnected;
            if (eventError)
                std::rethrow_exception(eventError);
            throw EFtpError(abortCode, abortText);
        }
        if (eventError)
            std::rethrow_exception(eventError);
        if (closeAfterRun)
            Close();
        if (error)
            std::rethrow_exception(error);
    }

    // Worker side: the next bytes may complete the file on the server, which
    // the owner hears first; its failure stops the upload before them.
    void BeforeWhole(TUploadState &state)
    {
        if (owner.OnUploadWhole) {
            std::string failure;
            Ask([&] {
                try {
                    owner.OnUploadWhole();
                } catch (const std::exception &e) {
                    failure = e.what();
                } catch (...) {
                    failure = "unknown error";
                }
                return true;
            });
            if (!failure.empty())
                throw EFtpError(ftpErrLocalFile, "The upload was stopped before its last bytes: " + failure);
        }
        state.whole = true;
    }

    // Worker side: a lost line is connected anew, as a new command would.
    FtpBackend &Live()
    {
        if (backend && backend->Alive())
            return *backend;
        SetBackend(nullptr);
        auto fresh = MakeBackend();
        {
            std::lock_guard<std::mutex> lock(backendMutex);
            active = fresh.get();
        }
        if (aborting)
            fresh->Abort();
        try {
            fresh->Connect();
        } catch (...) {
            std::lock_guard<std::mutex> lock(backendMutex);
            active = nullptr;
            throw; // fresh goes with nothing pointing at it
        }
        SetBackend(std::move(fresh));
        return *backend;
    }

    // Caller side: what the known_hosts file says of the server's key, and the
    // operator's word on a key not on record. Raises when the key is refused.
    void CheckHostKey(const std::string &blob)
    {
        TKnownHosts known(knownHosts);
        const std::string type = HostKeyType(blob);
        const std::string fingerprint = HostKeyFingerprint(blob);
        std::string stored;
        switch (known.Check(host, port, blob, &stored)) {
        case HostKeyMatch::Known: return;
        case HostKeyMatch::Changed:
            throw EFtpError(ftpErrHostKey,
                            "WARNING: the " + type + " host key of " + Where() + " has changed.\nThe stored key is "
                                + stored + ", the server now offers " + fingerprint
                                + ".\nSomeone may be intercepting the connection, so it was refused. Only if your "
                                  "clearinghouse confirms the new key, remove the "
                                + type + " line of " + TKnownHosts::HostField(host, port) + " from " + known.FileName()
                                + " and connect again.");
        case HostKeyMatch::Unknown: break;
        }
        THostKeyQuestion question{host, port, type, fingerprint, {}};
        for (const auto &[otherType, otherFingerprint] : known.Keys(host, port))
            question.KnownKeys.push_back(otherType + " " + otherFingerprint);
        if (owner.OnUnknownHostKey && owner.OnUnknownHostKey(question)) {
            known.Add(host, port, blob); // unwritable: the operator is asked again next time
            return;
        }
        throw EFtpError(ftpErrHostKey, "The " + type + " host key of " + Where() + " (" + fingerprint
                                           + ") was not accepted. The connection was refused.");
    }
};

namespace {

// FTP and FTPS through libcurl. The easy handle keeps the control connection
// between requests and connects anew when it was lost.
class CurlBackend : public FtpBackend {
public:
    explicit CurlBackend(TFtpClientCom::Session &s) : s_(s)
    {
        const char *scheme = s.protocol == ftpProtocolFTPSImplicit ? "ftps" : "ftp";
        std::string hostPart = s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
        baseUrl_ = std::string(scheme) + "://" + hostPart + ":" + std::to_string(s.port);
        curl_ = curl_easy_init();
        if (!curl_)
            throw EFtpError(ftpErrNotConnected, "The FTP client could not be started.");
    }
    ~CurlBackend() override { curl_easy_cleanup(curl_); }

    void Connect() override
    {
        PrepareCommand(nullptr);
        Perform();
    }

    bool Alive() const override { return true; }

    void List(const std::string &folder, TFtpDirItems &items) override
    {
        Prepare();
        std::string url = Url(folder, true);
        std::string body;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t n, void *userp) {
            static_cast<std::string *>(userp)->append(data, size * n);
            return size * n;
        });
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
        std::string listCommand = "LIST " + s_.listParams;
        if (!s_.listParams.empty())
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, listCommand.c_str());
        Perform();
        ParseListing(body, items);
    }

    void Upload(FILE *in, int64_t size, const std::string &remote, TUploadState &state) override
    {
        Prepare();
        std::string url = Url(remote, false);
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
        struct Source {
            FILE *file;
            TUploadState &state;
            int64_t size;
            TFtpClientCom::Session &session;
            std::exception_ptr failure;
        } source{in, state, size, s_, nullptr};
        // Data is asked for only once the server took the STOR.
        curl_easy_setopt(curl_, CURLOPT_READFUNCTION, +[](char *buffer, size_t size, size_t n, void *userp) -> size_t {
            auto *u = static_cast<Source *>(userp);
            const size_t got = std::fread(buffer, size, n, u->file);
            u->state.created = true;
            if (!u->state.whole && (got == 0 || u->state.sent + static_cast<int64_t>(got * size) >= u->size)) {
                try {
                    u->session.BeforeWhole(u->state);
                } catch (...) {
                    u->failure = std::current_exception();
                    return CURL_READFUNC_ABORT;
                }
            }
            u->state.sent += static_cast<int64_t>(got * size);
            return got * size;
        });
        curl_easy_setopt(curl_, CURLOPT_READDATA, &source);
        curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        uploading_ = true;
        state.opened = true;
        try {
            Perform();
        } catch (...) {
            if (source.failure)
                std::rethrow_exception(source.failure);
            throw;
        }
    }

    int64_t Size(const std::string &remote) override
    {
        Prepare();
        std::string url = Url(remote, false);
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
        std::string text;
        CURLcode rc = Attempt(text);
        if (rc == CURLE_REMOTE_FILE_NOT_FOUND)
            return kNoFile;
        if (rc != CURLE_OK)
            throw EFtpError(rc, text);
        curl_off_t length = -1;
        curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0)
            return length;
        // No SIZE on this server: the folder's listing tells whether the name is taken.
        const size_t slash = remote.find_last_of('/');
        TFtpDirItems items;
        List(slash == std::string::npos ? "" : remote.substr(0, slash + 1), items);
        const std::string name = BaseName(remote);
        for (int16_t i = 0; i < items.Count(); ++i)
            if (items.Item(i).Name == name)
                return kSizeUnknown;
        return kNoFile;
    }

    void Download(const std::string &remote, int fd) override
    {
        Prepare();
        std::string url = Url(remote, false);
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t n, void *userp) {
            return WriteAll(*static_cast<int *>(userp), data, size * n) ? size * n : 0;
        });
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &fd);
        downloading_ = true;
        Perform();
    }

    void Remove(const std::string &remote) override { Command({"DELE " + remote}); }

    void Rename(const std::string &from, const std::string &to) override
    {
        Command({"RNFR " + from, "RNTO " + to});
    }

    void Abort() override { abort_ = true; }

private:
    // The address of a remote path. FTP paths are relative to the login
    // folder unless they start with "/", which "%2F" keeps absolute.
    std::string Url(const std::string &path, bool folder) const
    {
        std::string p = path;
        if (folder && (p.empty() || p.back() != '/'))
            p += '/';
        bool absolute = !p.empty() && p[0] == '/';
        return baseUrl_ + (absolute ? "/%2F" + PercentEncode(p.substr(1)) : "/" + PercentEncode(p));
    }

    // Every request starts from the connection settings; the open connection
    // itself survives the reset and is used again.
    void Prepare()
    {
        curl_easy_reset(curl_);
        errorBuffer_[0] = 0;
        replyBuffer_.clear();
        leafFingerprint_.clear();
        uploading_ = downloading_ = false;
        moved_ = 0;
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
        // Headers curl makes up for a size query are nobody's output.
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, +[](char *, size_t size, size_t n, void *) { return size * n; });
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, +[](char *, size_t size, size_t n, void *) { return size * n; });
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        curl_easy_setopt(curl_, CURLOPT_USERNAME, s_.login.c_str());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, s_.password.c_str());
        curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, DebugCallback);
        curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
        curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
        if (s_.timeout > 0) {
            curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s_.timeout));
            curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s_.timeout));
        }
        curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(curl_, CURLOPT_FTP_USE_EPSV, s_.extendedPassive ? 1L : 0L);
        if (s_.protocol == ftpProtocolFTPSExplicit)
            curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (s_.protocol != ftpProtocolFTP) {
            curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, SslContextCallback);
            curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, this);
            if (!s_.caInfo.empty())
                curl_easy_setopt(curl_, CURLOPT_CAINFO, s_.caInfo.c_str());
            if (!s_.pinned.empty()) {
                // The pinned fingerprint is checked in the handshake instead.
                curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 0L);
                curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
            }
        }
        if (s_.transferMode == ftpAscii)
            curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, 1L);
    }

    // A request that runs commands on the server and transfers nothing.
    void PrepareCommand(curl_slist *commands)
    {
        Prepare();
        curl_easy_setopt(curl_, CURLOPT_URL, Url("/", true).c_str());
        curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
        if (commands)
            curl_easy_setopt(curl_, CURLOPT_QUOTE, commands);
    }

    void Command(std::initializer_list<std::string> lines)
    {
        curl_slist *commands = nullptr;
        for (const std::string &line : lines)
            commands = curl_slist_append(commands, line.c_str());
        std::unique_ptr<curl_slist, void (*)(curl_slist *)> guard(commands, curl_slist_free_all);
        PrepareCommand(commands);
        Perform();
    }

    CURLcode Attempt(std::string &text)
    {
        CURLcode rc = curl_easy_perform(curl_);
        if (rc == CURLE_OK)
            return rc;
        text = errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_easy_strerror(rc));
        return rc;
    }

    void Perform()
    {
        std::string text;
        CURLcode rc = Attempt(text);
        if (rc == CURLE_OK)
            return;
        if (rc == CURLE_LOGIN_DENIED)
            throw EFtpError(ftpErrLogin, "The server refused the login (" + text + ").");
        if (!leafFingerprint_.empty() && !leafTrusted_)
            throw EFtpError(ftpErrCertificate, "The certificate of " + s_.Where()
                                                   + " is not trusted (SHA-256 fingerprint " + leafFingerprint_
                                                   + "): " + text);
        throw EFtpError(rc, text);
    }

    void Reply(const std::string &line)
    {
        int16_t code = 0;
        if (line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](unsigned char c) { return std::isdigit(c); }))
            code = static_cast<int16_t>(std::stoi(line.substr(0, 3)));
        TFtpClientCom::Session &s = s_;
        std::string command = lastCommand_, text = s.Mask(line);
        s.Post([&s, command, code, text] {
            if (s.owner.OnFTPReply)
                s.owner.OnFTPReply(command, code, text);
        });
    }

    static int DebugCallback(CURL *, curl_infotype type, char *data, size_t size, void *userp)
    {
        auto *b = static_cast<CurlBackend *>(userp);
        std::string text(data, size);
        if (type == CURLINFO_HEADER_OUT) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            b->lastCommand_ = text.rfind("PASS ", 0) == 0 ? "PASS ****" : b->s_.Mask(text);
        } else if (type == CURLINFO_HEADER_IN) {
            b->s_.Touch();
            b->replyBuffer_ += text;
            for (size_t nl; (nl = b->replyBuffer_.find('\n')) != std::string::npos;) {
                std::string line = b->replyBuffer_.substr(0, nl);
                b->replyBuffer_.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                b->Reply(line);
            }
        }
        return 0;
    }

    static int ProgressCallback(void *userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                curl_off_t ulnow)
    {
        auto *b = static_cast<CurlBackend *>(userp);
        if (b->uploading_)
            b->s_.Progress(ulnow, ultotal);
        else if (b->downloading_)
            b->s_.Progress(dlnow, dltotal);
        else if (dlnow + ulnow != b->moved_) // a listing: not shown, but the line is alive
            b->s_.Touch();
        b->moved_ = dlnow + ulnow;
        return b->abort_ ? 1 : 0; // non-zero ends the request
    }

    static int ContextIndex()
    {
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    // Notes the server certificate's fingerprint for the messages; with a pinned
    // fingerprint, that certificate and no other is accepted.
    static int VerifyCallback(int preverified, X509_STORE_CTX *store)
    {
        SSL *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto *b = ssl ? static_cast<CurlBackend *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex())) : nullptr;
        if (!b || X509_STORE_CTX_get_error_depth(store) != 0)
            return b && !b->s_.pinned.empty() ? 1 : preverified;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        X509 *cert = X509_STORE_CTX_get_current_cert(store);
        if (!cert || !X509_digest(cert, EVP_sha256(), digest, &length))
            return 0;
        b->leafFingerprint_ = HexFingerprint(digest, length);
        b->s_.certificateFingerprint = b->leafFingerprint_;
        if (!b->s_.pinned.empty())
            preverified = NormalFingerprint(b->leafFingerprint_) == NormalFingerprint(b->s_.pinned);
        b->leafTrusted_ = preverified;
        return preverified;
    }

    static CURLcode SslContextCallback(CURL *, void *context, void *userp)
    {
        auto *ctx = static_cast<SSL_CTX *>(context);
        SSL_CTX_set_ex_data(ctx, ContextIndex(), userp);
        const bool pinned = !static_cast<CurlBackend *>(userp)->s_.pinned.empty();
        SSL_CTX_set_verify(ctx, pinned ? SSL_VERIFY_PEER : SSL_CTX_get_verify_mode(ctx), VerifyCallback);
        return CURLE_OK;
    }

    TFtpClientCom::Session &s_;
    CURL *curl_ = nullptr;
    std::string baseUrl_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::string lastCommand_, replyBuffer_, leafFingerprint_;
    bool leafTrusted_ = false, uploading_ = false, downloading_ = false;
    curl_off_t moved_ = 0;
    std::atomic<bool> abort_{false};
};

// SFTP through libssh, which speaks the host-key types servers use today
// (rsa-sha2-256/512, ed25519, ECDSA). The socket is the client's own, so a
// blocked call can be ended by shutting it down.
class SshBackend : public FtpBackend {
public:
    explicit SshBackend(TFtpClientCom::Session &s) : s_(s) {}
    ~SshBackend() override
    {
        if (sftp_)
            sftp_free(sftp_);
        if (ssh_) {
            ssh_disconnect(ssh_);
            ssh_free(ssh_);
        }
        // libssh closes its copy of the socket when it sees the line drop,
        // and leaves it open otherwise; only while it still is our socket is
        // it closed here, never a number the system has given out again.
        if (handed_ >= 0 && fd_ >= 0 && SameFile(handed_, fd_))
            ::close(handed_);
        if (fd_ >= 0)
            ::close(fd_);
    }

    void Connect() override
    {
        OpenSocket();
        ssh_ = ssh_new();
        if (!ssh_)
            throw EFtpError(ftpErrNotConnected, "The SFTP client could not be started.");
        // libssh gets a copy of its own: it may close that one at any time,
        // while Abort and the destructor keep to ours.
        handed_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (handed_ < 0)
            throw EFtpError(ftpErrNotConnected, "The SFTP client could not be started.");
        const int fd = handed_;
        const bool no = false;
        const unsigned port = static_cast<unsigned>(s_.port);
        const long timeout = s_.timeout > 0 ? s_.timeout : 0;
        const std::string algorithms = HostKeyAlgorithms();
        ssh_options_set(ssh_, SSH_OPTIONS_FD, &fd);
        ssh_options_set(ssh_, SSH_OPTIONS_HOST, s_.host.c_str());
        ssh_options_set(ssh_, SSH_OPTIONS_PORT, &port);
        ssh_options_set(ssh_, SSH_OPTIONS_USER, s_.login.c_str());
        // The program's known_hosts file is the only one that counts; the
        // user's ssh configuration has no say either.
        ssh_options_set(ssh_, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(ssh_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        ssh_options_set(ssh_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
        ssh_options_set(ssh_, SSH_OPTIONS_HOSTKEYS, algorithms.c_str());
        if (timeout > 0)
            ssh_options_set(ssh_, SSH_OPTIONS_TIMEOUT, &timeout);
        const auto began = std::chrono::steady_clock::now();
        if (ssh_connect(ssh_) != SSH_OK) {
            // libssh tells a time-out only in its text: a set-up that failed
            // once the whole limit had gone by met a server that never spoke.
            if (timeout > 0 && std::chrono::steady_clock::now() - began >= std::chrono::seconds(timeout))
                throw EFtpError(ftpErrTimeout, "The SSH session could not be set up: the server " + s_.Where() +
                                                   " did not answer within " + std::to_string(timeout) + " seconds.");
            throw Lost("The SSH session could not be set up");
        }
        s_.Touch();

        ssh_key key = nullptr;
        char *base64 = nullptr;
        if (ssh_get_server_publickey(ssh_, &key) == SSH_OK)
            ssh_pki_export_pubkey_base64(key, &base64);
        ssh_key_free(key);
        const std::string keyBlob = base64 ? HostKeyBlob(base64) : std::string();
        ssh_string_free_char(base64);
        if (keyBlob.empty())
            throw EFtpError(ftpErrHostKey, "The server " + s_.Where() + " sent no usable host key.");
        // Checked before the password goes out.
        std::exception_ptr refused;
        s_.Ask([&] {
            try {
                s_.CheckHostKey(keyBlob);
            } catch (...) {
                refused = std::current_exception();
            }
            return true;
        });
        if (refused)
            std::rethrow_exception(refused);

        Login();
        sftp_ = sftp_new(ssh_);
        if (!sftp_ || sftp_init(sftp_) != SSH_OK)
            throw Lost("The server " + s_.Where() + " offers no SFTP");
        s_.Touch();
    }

    bool Alive() const override { return ssh_ && sftp_ && ssh_is_connected(ssh_); }

    void List(const std::string &folder, TFtpDirItems &items) override
    {
        const std::string path = folder.empty() ? "." : folder;
        sftp_dir dir = sftp_opendir(sftp_, path.c_str());
        if (!dir)
            throw Refused("Cannot list " + folder);
        std::unique_ptr<sftp_dir_struct, int (*)(sftp_dir)> guard(dir, sftp_closedir);
        while (sftp_attributes entry = sftp_readdir(sftp_, dir)) {
            s_.Touch();
            TFtpDirItem item;
            item.Name = entry->name ? entry->name : "";
            item.Type = entry->type == SSH_FILEXFER_TYPE_DIRECTORY ? fitFolder
                        : entry->type == SSH_FILEXFER_TYPE_SYMLINK ? fitLink
                                                                    : fitFile;
            sftp_attributes_free(entry);
            items.Add(std::move(item));
        }
        if (!sftp_dir_eof(dir))
            throw Refused("Cannot list " + folder);
    }

    void Upload(FILE *in, int64_t size, const std::string &remote, TUploadState &state) override
    {
        // Exclusive: an upload never writes into a file that is already there.
        state.opened = true;
        sftp_->errnum = SSH_FX_OK;
        sftp_file file = sftp_open(sftp_, remote.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (!file)
            throw Unanswered("Cannot create " + remote);
        state.created = true;
        int64_t &sent = state.sent;
        char buffer[32768];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            if (!state.whole && sent + static_cast<int64_t>(got) >= size) {
                try {
                    s_.BeforeWhole(state);
                } catch (...) {
                    sftp_close(file);
                    throw;
                }
            }
            sent += static_cast<int64_t>(got);
            for (size_t done = 0; done < got;) {
                sftp_->errnum = SSH_FX_OK;
                ssize_t n = sftp_write(file, buffer + done, got - done);
                if (n <= 0) {
                    const EFtpError failure = Unanswered("Cannot write " + remote);
                    sftp_close(file);
                    throw failure;
                }
                done += static_cast<size_t>(n);
            }
            s_.Progress(sent, size);
        }
        if (std::ferror(in)) {
            sftp_close(file);
            throw EFtpError(ftpErrLocalFile, "Cannot read the local file.");
        }
        if (!state.whole) {
            try {
                s_.BeforeWhole(state); // an empty file is whole at its close
            } catch (...) {
                sftp_close(file);
                throw;
            }
        }
        // The server's answer to the close is where a discarded file shows.
        sftp_->errnum = SSH_FX_OK;
        if (sftp_close(file) != SSH_OK)
            throw Unanswered("The server did not keep " + remote);
    }

    int64_t Size(const std::string &remote) override
    {
        sftp_->errnum = SSH_FX_OK;
        sftp_attributes attributes = sftp_stat(sftp_, remote.c_str());
        if (!attributes) {
            if (sftp_get_error(sftp_) == SSH_FX_NO_SUCH_FILE)
                return kNoFile;
            throw Unanswered("Cannot look up " + remote);
        }
        const bool known = attributes->flags & SSH_FILEXFER_ATTR_SIZE;
        const int64_t size = static_cast<int64_t>(attributes->size);
        sftp_attributes_free(attributes);
        return known ? size : kSizeUnknown;
    }

    void Download(const std::string &remote, int fd) override
    {
        sftp_file file = sftp_open(sftp_, remote.c_str(), O_RDONLY, 0);
        if (!file)
            throw Refused("Cannot open " + remote);
        std::unique_ptr<sftp_file_struct, int (*)(sftp_file)> guard(file, sftp_close);
        int64_t all = -1;
        if (sftp_attributes attributes = sftp_fstat(file)) {
            if (attributes->flags & SSH_FILEXFER_ATTR_SIZE)
                all = static_cast<int64_t>(attributes->size);
            sftp_attributes_free(attributes);
        }
        char buffer[32768];
        int64_t got = 0;
        while (true) {
            ssize_t n = sftp_read(file, buffer, sizeof buffer);
            if (n < 0)
                throw Refused("Cannot read " + remote);
            if (n == 0)
                break;
            if (!WriteAll(fd, buffer, static_cast<size_t>(n)))
                throw EFtpError(ftpErrLocalFile, "Cannot write the local copy.");
            got += n;
            s_.Progress(got, all);
        }
    }

    void Remove(const std::string &remote) override
    {
        if (sftp_unlink(sftp_, remote.c_str()) != SSH_OK)
            throw Refused("Cannot delete " + remote);
    }

    void Rename(const std::string &from, const std::string &to) override
    {
        if (sftp_rename(sftp_, from.c_str(), to.c_str()) != SSH_OK)
            throw Refused("Cannot rename " + from + " to " + to);
    }

    void Abort() override
    {
        abort_ = true;
        const int fd = fd_;
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    }

private:
    // The connection itself, made here so that Abort can end it at any time,
    // even while it is being made.
    void OpenSocket()
    {
        addrinfo hints{}, *found = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        const std::string service = std::to_string(s_.port);
        if (getaddrinfo(s_.host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
            throw EFtpError(ftpErrBadHost, "Could not resolve host: " + s_.host);
        std::unique_ptr<addrinfo, void (*)(addrinfo *)> guard(found, freeaddrinfo);
        std::string why = "Could not connect to " + s_.Where();
        const auto deadline = Clock::now() + std::chrono::seconds(s_.timeout > 0 ? s_.timeout : 3600);
        for (addrinfo *a = found; a; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0)
                continue;
            fd_ = fd;
            int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
            while (error == EINPROGRESS && !abort_ && Clock::now() < deadline) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 100) > 0) {
                    socklen_t length = sizeof error;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                }
            }
            if (error == 0 && !abort_) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return;
            }
            why += ": " + std::string(error == EINPROGRESS ? "timed out" : std::strerror(error));
            fd_ = -1;
            ::close(fd);
            if (abort_)
                break;
        }
        throw EFtpError(ftpErrNotConnected, why + ".");
    }

    // The known types of this server first, so a server with several keys
    // shows the one on record.
    std::string HostKeyAlgorithms() const
    {
        std::vector<std::string> order;
        auto add = [&](const std::string &names) {
            std::stringstream list(names);
            for (std::string name; std::getline(list, name, ',');)
                if (std::find(order.begin(), order.end(), name) == order.end())
                    order.push_back(name);
        };
        for (const auto &[type, fingerprint] : TKnownHosts(s_.knownHosts).Keys(s_.host, s_.port))
            add(type == "ssh-rsa" ? "rsa-sha2-512,rsa-sha2-256" : type);
        add("ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256");
        std::string out;
        for (const std::string &name : order)
            out += (out.empty() ? "" : ",") + name;
        return out;
    }

    void Login()
    {
        int rc = ssh_userauth_none(ssh_, nullptr);
        if (rc == SSH_AUTH_SUCCESS)
            return;
        if (rc == SSH_AUTH_ERROR)
            throw Lost("The login failed");
        const int methods = ssh_userauth_list(ssh_, nullptr);
        if (!(methods & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE)))
            throw EFtpError(ftpErrNoPasswordLogin, "The server refused the login: it accepts no password login"
                                         + std::string(methods & SSH_AUTH_METHOD_PUBLICKEY ? " (only key login)." : "."));
        rc = SSH_AUTH_DENIED;
        if (methods & SSH_AUTH_METHOD_PASSWORD)
            rc = ssh_userauth_password(ssh_, nullptr, s_.password.c_str());
        if (rc == SSH_AUTH_DENIED && (methods & SSH_AUTH_METHOD_INTERACTIVE))
            rc = KeyboardInteractive();
        if (rc == SSH_AUTH_ERROR)
            throw Lost("The login failed");
        if (rc != SSH_AUTH_SUCCESS)
            throw EFtpError(ftpErrLogin, "The server refused the login.");
        s_.Touch();
    }

    // The password answers a server that asks for it by keyboard-interactive
    // prompts; a server asking anything else is refused.
    int KeyboardInteractive()
    {
        int rc = ssh_userauth_kbdint(ssh_, nullptr, nullptr);
        for (int round = 0; rc == SSH_AUTH_INFO && round < 4; ++round) {
            const int prompts = ssh_userauth_kbdint_getnprompts(ssh_);
            if (prompts > 1)
                return SSH_AUTH_DENIED;
            if (prompts == 1 && ssh_userauth_kbdint_setanswer(ssh_, 0, s_.password.c_str()) < 0)
                return SSH_AUTH_ERROR;
            rc = ssh_userauth_kbdint(ssh_, nullptr, nullptr);
        }
        return rc;
    }

    EFtpError Lost(const std::string &what) const
    {
        const char *why = ssh_ ? ssh_get_error(ssh_) : "";
        return EFtpError(ftpErrServer, what + (why && *why ? std::string(": ") + why : std::string()) + ".");
    }

    // A request the server gave no status for: libssh stopped waiting for an
    // answer, which says nothing of what the server did. The status is reset
    // before each such request, so an earlier one is never taken for its answer.
    EFtpError Unanswered(const std::string &what) const
    {
        if (ssh_is_connected(ssh_) && sftp_get_error(sftp_) == SSH_FX_OK)
            return EFtpError(ftpErrTimeout, what + ": the server " + s_.Where() + " did not answer.");
        return Refused(what);
    }

    EFtpError Refused(const std::string &what) const
    {
        if (!ssh_is_connected(ssh_))
            return Lost(what + ": the connection was lost");
        std::string why;
        switch (sftp_get_error(sftp_)) {
        case SSH_FX_NO_SUCH_FILE: why = "no such file or folder"; break;
        case SSH_FX_PERMISSION_DENIED: why = "permission denied"; break;
        case SSH_FX_FILE_ALREADY_EXISTS: why = "the name is taken"; break;
        default: why = "the server reported a failure"; break;
        }
        return EFtpError(ftpErrServer, what + ": " + why + ".");
    }

    TFtpClientCom::Session &s_;
    ssh_session ssh_ = nullptr;
    sftp_session sftp_ = nullptr;
    std::atomic<int> fd_{-1};
    int handed_ = -1; // the copy of fd_ that libssh uses
    std::atomic<bool> abort_{false};

    static bool SameFile(int a, int b)
    {
        struct stat sa, sb;
        return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
};

} // namespace

std::unique_ptr<FtpBackend> TFtpClientCom::Session::MakeBackend()
{
    if (IsFtp())
        return std::make_unique<CurlBackend>(*this);
    return std::make_unique<SshBackend>(*this);
}

TFtpClientCom::TFtpClientCom() : KnownHostsFile(ProgramConfigFolder() + "/known_hosts")
{
    GlobalInit();
    session_ = std::make_unique<Session>(*this);
}

TFtpClientCom::~TFtpClientCom() = default;

int32_t TFtpClientCom::State() const { return session_->state; }

std::string TFtpClientCom::CertificateFingerprint() const { return session_->certificateFingerprint; }

void TFtpClientCom::Connect()
{
    Session &s = *session_;
    s.RequireIdle();
    s.Close();
    s.host = Hostname;
    s.login = Login;
    s.password = Password;
    s.port = Port;
    s.protocol = Protocol;
    s.timeout = Timeout;
    s.fileLimit = FileTimeLimit;
    s.extendedPassive = ExtendedPassive;
    s.transferMode = TransferMode;
    s.listParams = ListParams;
    s.knownHosts = KnownHostsFile;
    s.caInfo = CAInfo;
    s.pinned = PinnedCertificate;

    switch (Protocol) {
    case ftpProtocolFTP:
    case ftpProtocolFTPSExplicit:
    case ftpProtocolSFTP:
    case ftpProtocolFTPSImplicit: break;
    default: s.Fail(ftpErrBadProtocol, "Unsupported protocol " + std::to_string(Protocol) + ".");
    }
    if (!IsPlainHost(Hostname))
        s.Fail(ftpErrBadHost, "Invalid host name.");
    if (Port <= 0 || Port > 65535)
        s.Fail(ftpErrBadHost, "Invalid port " + std::to_string(Port) + ".");
    if (HasControlChars(ListParams))
        s.Fail(ftpErrBadPath, "Invalid list parameters.");

    s.state = ftpConnecting;
    try {
        s.Run([&] { s.Live(); });
        s.state = ftpConnected;
    } catch (const EFtpError &e) {
        s.Close();
        s.Fail(e.ErrorCode, e.what());
    } catch (...) {
        s.Close();
        throw;
    }
    if (OnDone)
        OnDone(0, "");
}

void TFtpClientCom::Disconnect() { session_->Close(); }

void TFtpClientCom::Cancel() { session_->cancelRequested = true; }

namespace {

// Runs one operation; its failure is reported through OnDone and raised.
template <class Work> void Operate(TFtpClientCom::Session &s, TFtpClientCom &owner, Work work, int32_t limit = 0)
{
    try {
        s.Run(work, limit);
    } catch (const EFtpError &e) {
        s.Fail(e.ErrorCode, e.what());
    }
    if (owner.OnDone)
        owner.OnDone(0, "");
}

} // namespace

void TFtpClientCom::ListDir(const std::string &remoteFolder)
{
    Session &s = *session_;
    dirItems_.Clear();
    s.RequireConnected();
    s.CheckPath(remoteFolder);
    Operate(s, *this, [&] { s.Live().List(remoteFolder, dirItems_); });
}

void TFtpClientCom::PutFile(const std::string &localFile, const std::string &remoteFolder)
{
    Session &s = *session_;
    lastUploadEnd_ = TUploadEnd::None;
    lastUploadPath_.clear();
    s.RequireConnected();
    std::error_code ec;
    const auto size = static_cast<int64_t>(fs::file_size(localFile, ec));
    FILE *in = ec ? nullptr : std::fopen(localFile.c_str(), "rb");
    if (!in)
        s.Fail(ftpErrLocalFile, "Cannot open file " + localFile + ".");
    std::unique_ptr<FILE, int (*)(FILE *)> guard(in, std::fclose);
    const std::string remote = JoinRemote(remoteFolder, BaseName(localFile));
    s.CheckPath(remote);
    lastUploadPath_ = remote;
    lastUploadEnd_ = TUploadEnd::NotHeld;

    // The file counts as sent only once the server has confirmed it whole: its
    // answer to the close (SFTP) or to the transfer (FTP), then its size read
    // back. A file already gone by then was taken by the clearinghouse at that
    // confirmed close, as many take files at once.
    const bool checkSize = s.transferMode == ftpBinary;
    TUploadState upload;
    try {
        s.Run(
            [&] {
                if (s.Live().Size(remote) != kNoFile)
                    throw EFtpError(ftpErrExists, "A file named " + remote
                                                      + " is already on the server; it was not replaced.");
                s.Live().Upload(in, size, remote, upload);
                const int64_t held = s.Live().Size(remote);
                if (checkSize && held >= 0 && held != size)
                    throw EFtpError(ftpErrIncomplete, "The server holds " + std::to_string(held) + " of the "
                                                          + std::to_string(size) + " bytes of " + remote + ".");
            },
            s.fileLimit);
    } catch (const EFtpError &e) {
        std::string text = e.what();
        lastUploadEnd_ = EndOfFailedUpload(e, upload, size, text);
        if (lastUploadEnd_ != TUploadEnd::Confirmed)
            s.Fail(e.ErrorCode, text);
    }
    lastUploadEnd_ = TUploadEnd::Confirmed;
    if (OnDone)
        OnDone(0, "");
}

TUploadEnd TFtpClientCom::EndOfFailedUpload(const EFtpError &e, const TUploadState &upload, int64_t size,
                                            std::string &text)
{
    Session &s = *session_;
    const std::string &remote = lastUploadPath_;
    if (!upload.opened)
        return TUploadEnd::NotHeld;
    // What follows is said in sentences of its own.
    if (!text.empty() && text.back() != '.')
        text += '.';
    const std::string mayRemain = " A partial file may remain on the server as " + remote + ".";
    if (e.ErrorCode == ftpErrCancelled || e.ErrorCode == ftpErrTimeout) {
        // Ended at once: the operator or the time limit asked for no more waiting.
        if (upload.whole) {
            text += " Every byte was sent, but the server's answer was not seen: it may hold the whole file as "
                    + remote + ".";
            return TUploadEnd::Unknown;
        }
        text += mayRemain;
        return TUploadEnd::PartLeft;
    }
    // An OPEN the server answered with a refusal made nothing of ours; a file
    // of that name is someone else's.
    const bool lineLost = !s.backend || !s.backend->Alive() || s.IsFtp();
    if (!upload.created && !lineLost)
        return TUploadEnd::NotHeld;
    // A refused close is the server's word that it did not keep the file; a
    // lost line is no word at all, so the server is asked again (the line is
    // connected anew for that) what it holds.
    int64_t held = kSizeUnknown;
    try {
        s.Run([&] { held = s.Live().Size(remote); });
    } catch (const std::exception &) {
        if (upload.whole && lineLost) {
            text += " Every byte was sent, but the server could not be asked whether it kept the file: it may hold "
                    "the whole file as "
                    + remote + ".";
            return TUploadEnd::Unknown;
        }
        text += mayRemain;
        return TUploadEnd::PartLeft;
    }
    if (upload.whole && lineLost) {
        // Whole, or taken away at the close the server got with every byte.
        if (held == size || held == kNoFile || (held >= 0 && s.transferMode != ftpBinary))
            return TUploadEnd::Confirmed;
        if (held == kSizeUnknown) {
            text += " The server cannot tell whether it holds the whole file as " + remote + ".";
            return TUploadEnd::Unknown;
        }
    }
    if (held == kNoFile)
        return TUploadEnd::NotHeld;
    // Only what this upload began is removed; an OPEN left unanswered made at
    // most an empty file.
    if (!upload.created && held != 0) {
        text += " A file named " + remote + " that this upload did not write is on the server; it was left there.";
        return TUploadEnd::NotHeld;
    }
    try {
        if (OnPartRemoval)
            OnPartRemoval();
        s.Run([&] { s.Live().Remove(remote); });
        if (upload.sent > 0)
            text += " The partial file was removed from the server.";
        return TUploadEnd::NotHeld;
    } catch (const std::exception &) {
        text += mayRemain;
        return TUploadEnd::PartLeft;
    }
}

int64_t TFtpClientCom::FileSize(const std::string &remoteFile)
{
    Session &s = *session_;
    s.RequireConnected();
    s.CheckPath(remoteFile);
    int64_t size = kNoFile;
    Operate(s, *this, [&] { size = s.Live().Size(remoteFile); });
    return size;
}

std::string TFtpClientCom::GetFile(const std::string &localPath, const std::string &remoteFile)
{
    Session &s = *session_;
    s.RequireConnected();
    s.CheckPath(remoteFile);
    std::string target = localPath, name;
    std::error_code ec;
    const bool intoFolder = fs::is_directory(localPath, ec) || (!localPath.empty() && localPath.back() == '/');
    if (intoFolder) {
        // Only the last part of the remote name is used, so the copy stays in the folder.
        name = BaseName(remoteFile);
        if (name.empty() || name == "." || name == "..")
            s.Fail(ftpErrBadPath, "Invalid remote file name.");
        if (name.size() > NAME_MAX)
            s.Fail(ftpErrBadPath, "The name " + name + " cannot be stored on this computer.");
        target = (fs::path(localPath) / name).string();
    }
    // A new file of our own beside the target: made exclusively, so neither a
    // link nor another file planted there is ever written through.
    const fs::path parent = fs::path(target).parent_path();
    const std::string folder = (parent.empty() ? fs::path(".") : parent).string();
    std::string partial = (fs::path(folder) / (std::string(kUnfinishedDownloadPrefix) + "XXXXXX")).string();
    const int fd = mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0)
        s.Fail(ftpErrLocalFile, "Cannot create file " + target + ".");
    try {
        s.Run([&] { s.Live().Download(remoteFile, fd); }, s.fileLimit);
    } catch (const EFtpError &e) {
        ::close(fd);
        ::unlink(partial.c_str());
        s.Fail(e.ErrorCode, e.what());
    } catch (...) {
        ::close(fd);
        ::unlink(partial.c_str());
        throw;
    }
    // The copy gets the permissions a file the program creates would get, and
    // is on disk before anyone relies on it.
    bool written = ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (written && intoFolder) {
        try {
            target = PlaceNewFile(partial, folder, name).Path;
            if (target.empty()) {
                ::unlink(partial.c_str());
                s.Fail(ftpErrLocalFile, "No free name was found in " + folder + " for " + name + ".");
            }
        } catch (const std::system_error &) {
            written = false;
        }
    } else if (written) {
        written = std::rename(partial.c_str(), target.c_str()) == 0 && SyncFolder(folder);
    }
    if (!written) {
        ::unlink(partial.c_str());
        s.Fail(ftpErrLocalFile, "Cannot write file " + target + ".");
    }
    if (OnDone)
        OnDone(0, "");
    return target;
}

void TFtpClientCom::DeleteFile(const std::string &remoteFile)
{
    Session &s = *session_;
    s.RequireConnected();
    s.CheckPath(remoteFile);
    Operate(s, *this, [&] { s.Live().Remove(remoteFile); });
}

void TFtpClientCom::Rename(const std::string &oldPath, const std::string &newPath)
{
    Session &s = *session_;
    s.RequireConnected();
    s.CheckPath(oldPath);
    s.CheckPath(newPath);
    Operate(s, *this, [&] { s.Live().Rename(oldPath, newPath); });
}

bool IsUnfinishedDownloadName(const std::string &name)
{
    const std::string prefix = kUnfinishedDownloadPrefix;
    return name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0;
}
