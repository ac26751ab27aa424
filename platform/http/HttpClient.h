#pragma once
// The HTTP client component the update check drives. It works in blocking
// fashion: Get returns when the request has ended. A request that fails, on
// the network or with an answer other than 2xx, raises EHttpError, so a
// failed download never passes for a good one. The body goes to
// ResponseFile, which appears (or is replaced) only once it is complete, or
// piece by piece to OnBody.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Values of ConnectionOption: 6 asks for TLS with the server's certificate
// verified; every other value is plain HTTP.
enum HttpConnectionOptions : int32_t { httpPlain = 0, httpSecure = 6 };

// The component's own error codes. Otherwise ErrorCode holds the network
// library's code (below 1000) or the server's HTTP status (100 to 599).
enum HttpErrors : int32_t {
    httpErrBadAddress = 1000,
    httpErrLocalFile = 1001,
    httpErrTooLarge = 1002,
};

class EHttpError : public std::runtime_error {
public:
    EHttpError(int32_t code, const std::string &text) : std::runtime_error(text), ErrorCode(code) {}
    int32_t ErrorCode;
};

class THttpClientCom {
public:
    // Settings, read by Get.
    std::string Hostname;
    int32_t Port = 80;
    // The address path on the server, from its leading "/".
    std::string URL;
    // The stand-in always blocks; the switch is kept for the callers' settings.
    bool Blocking = true;
    int32_t ConnectionOption = httpPlain;
    // Where the response body is written.
    std::string ResponseFile;
    // Seconds allowed for connecting and for a stalled transfer; 0 waits without limit.
    int32_t Timeout = 60;
    // Seconds the whole request may take, so a server that sends a byte now
    // and then cannot hold it for good; 0 sets no limit.
    int32_t TimeLimit = 0;
    // The most bytes of body taken; a longer answer raises httpErrTooLarge. 0 sets no limit.
    int64_t MaxSize = 0;
    // When set, the body goes here as it arrives instead of to ResponseFile;
    // false ends the request with an error.
    std::function<bool(const char *data, size_t size)> OnBody;

    // The full address the settings make; raises EHttpError (httpErrBadAddress)
    // for a host, port or path that could change what the address means.
    std::string Address() const;
    // Sends the GET request and writes the body to ResponseFile.
    void Get();
    // The HTTP status of the last answer; 0 before one arrived.
    int32_t StatusCode() const { return statusCode_; }

private:
    int32_t statusCode_ = 0;
};
