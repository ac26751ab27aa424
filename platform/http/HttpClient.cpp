#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Host names and IPv4 addresses only; "@", ":" or "/" would move the request elsewhere.
bool IsPlainHost(const std::string &host)
{
    return !host.empty() && host.front() != '-' && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-';
    });
}

// A path of plain name characters only, so nothing in it can open a query,
// a fragment or another header line.
bool IsPlainPath(const std::string &path)
{
    return !path.empty() && path.front() == '/' && std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~';
    });
}

// Where the body goes, and how much of it may come.
struct BodySink {
    CURL *curl = nullptr;
    FILE *file = nullptr;
    const std::function<bool(const char *, size_t)> *onBody = nullptr;
    int64_t maxSize = 0;
    int64_t received = 0;
    bool tooLarge = false;
    // The request ends at this point in time, when set.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool tooLong = false;
};

int CheckDeadline(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    BodySink &sink = *static_cast<BodySink *>(userData);
    sink.tooLong = sink.deadline && std::chrono::steady_clock::now() >= *sink.deadline;
    return sink.tooLong ? 1 : 0;
}

size_t WriteBody(char *data, size_t size, size_t count, void *userData)
{
    BodySink &sink = *static_cast<BodySink *>(userData);
    const size_t bytes = size * count;
    // An error page is not the answer asked for: it is passed over, and the status raises afterwards.
    long status = 0;
    curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return bytes;
    if (sink.maxSize > 0 && static_cast<int64_t>(bytes) > sink.maxSize - sink.received) {
        sink.tooLarge = true;
        return 0;
    }
    sink.received += static_cast<int64_t>(bytes);
    if (sink.onBody)
        return (*sink.onBody)(data, bytes) ? bytes : 0;
    return std::fwrite(data, 1, bytes, sink.file);
}

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

// The body's file while it arrives: a fresh name beside ResponseFile, renamed
// over it once the answer is complete, removed otherwise.
class PartFile {
public:
    explicit PartFile(const std::string &target) : path_(target + ".XXXXXX")
    {
        const int fd = mkstemp(path_.data());
        if (fd < 0)
            throw EHttpError(httpErrLocalFile, "Cannot create file \"" + target + "\".");
        file_ = fdopen(fd, "wb");
        if (!file_) {
            close(fd);
            unlink(path_.c_str());
            throw EHttpError(httpErrLocalFile, "Cannot create file \"" + target + "\".");
        }
    }
    ~PartFile()
    {
        if (file_)
            std::fclose(file_);
        if (!kept_)
            unlink(path_.c_str());
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    FILE *Stream() const { return file_; }

    void Keep(const std::string &target)
    {
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed || std::rename(path_.c_str(), target.c_str()) != 0)
            throw EHttpError(httpErrLocalFile, "Cannot write file \"" + target + "\".");
        kept_ = true;
    }

private:
    std::string path_;
    FILE *file_ = nullptr;
    bool kept_ = false;
};

} // namespace

std::string THttpClientCom::Address() const
{
    if (!IsPlainHost(Hostname))
        throw EHttpError(httpErrBadAddress, "Invalid host name \"" + Hostname + "\".");
    if (Port < 1 || Port > 65535)
        throw EHttpError(httpErrBadAddress, "Invalid port " + std::to_string(Port) + ".");
    if (!IsPlainPath(URL))
        throw EHttpError(httpErrBadAddress, "Invalid address path \"" + URL + "\".");
    const char *scheme = ConnectionOption == httpSecure ? "https://" : "http://";
    return scheme + Hostname + ":" + std::to_string(Port) + URL;
}

void THttpClientCom::Get()
{
    statusCode_ = 0;
    const std::string address = Address();
    BodySink sink;
    sink.maxSize = MaxSize;
    std::unique_ptr<PartFile> part;
    if (OnBody) {
        sink.onBody = &OnBody;
    } else {
        if (ResponseFile.empty())
            throw EHttpError(httpErrLocalFile, "No file given for the response.");
        part = std::make_unique<PartFile>(ResponseFile);
        sink.file = part->Stream();
    }

    GlobalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw EHttpError(CURLE_FAILED_INIT, "GET " + address + " failed: the network library did not start.");
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    sink.curl = c;
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // The address names the one server meant; a redirect elsewhere is an error, not followed.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (Timeout > 0) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(Timeout));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(Timeout));
    }
    // Checked at least once a second, also while nothing arrives.
    if (TimeLimit > 0) {
        sink.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeLimit);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, CheckDeadline);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    // A longer announced length is refused before any of the body comes.
    if (MaxSize > 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxSize));

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    statusCode_ = static_cast<int32_t>(status);
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw EHttpError(httpErrTooLarge,
                         "GET " + address + " failed: the answer is larger than " + std::to_string(MaxSize) + " bytes.");
    if (sink.tooLong)
        throw EHttpError(rc, "GET " + address + " failed: it did not end within " + std::to_string(TimeLimit)
                                 + " seconds.");
    if (rc != CURLE_OK)
        throw EHttpError(rc, "GET " + address + " failed: " + (errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)));
    if (status < 200 || status > 299)
        throw EHttpError(statusCode_, "GET " + address + " answered " + std::to_string(status) + ".");
    if (part)
        part->Keep(ResponseFile);
}
