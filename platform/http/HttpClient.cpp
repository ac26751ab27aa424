#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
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

size_t WriteBody(char *data, size_t size, size_t count, void *userData)
{
    return std::fwrite(data, size, count, static_cast<FILE *>(userData)) * size;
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
    if (ResponseFile.empty())
        throw EHttpError(httpErrLocalFile, "No file given for the response.");
    PartFile part(ResponseFile);

    GlobalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw EHttpError(CURLE_FAILED_INIT, "GET " + address + " failed: the network library did not start.");
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // The address names the one server meant; a redirect elsewhere is an error, not followed.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, part.Stream());
    if (Timeout > 0) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(Timeout));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(Timeout));
    }

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    statusCode_ = static_cast<int32_t>(status);
    if (rc != CURLE_OK)
        throw EHttpError(rc, "GET " + address + " failed: " + (errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)));
    if (status < 200 || status > 299)
        throw EHttpError(statusCode_, "GET " + address + " answered " + std::to_string(status) + ".");
    part.Keep(ResponseFile);
}
