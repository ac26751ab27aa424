#pragma once
// A web server for one test: a Python process serving a folder on 127.0.0.1
// at a free port, started by the constructor and stopped by Stop or the
// destructor (or when the test process ends, since it watches its input).
#include <string>
#include <sys/types.h>
#include <vector>

class HttpTestServer {
public:
    explicit HttpTestServer(const std::string &root);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    int Port() const { return port_; }
    // The paths requested so far, in order, as the server received them.
    std::vector<std::string> Requests() const;
    // Ends the server now; its port then refuses connections.
    void Stop();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
    std::string log_;
};
