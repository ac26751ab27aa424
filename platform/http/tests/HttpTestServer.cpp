#include "HttpTestServer.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

HttpTestServer::HttpTestServer(const std::string &root) : log_(root + ".requests")
{
    std::ofstream(log_, std::ios::trunc).close();
    int in[2], out[2];
    // Close-on-exec, so a second server does not hold this one's input open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string python = HTTP_TEST_PYTHON, script = std::string(HTTP_TEST_SERVERS_DIR) + "/http_server.py";
    std::string rootArg = root, logArg = log_, rootFlag = "--root", logFlag = "--log";
    char *argv[] = {python.data(), script.data(), rootFlag.data(), rootArg.data(), logFlag.data(), logArg.data(), nullptr};
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    if (rc != 0) {
        pid_ = -1;
        close(out[0]);
        Stop();
        throw std::runtime_error("cannot start " + script);
    }
    // The first line names the port; end of file means the server died first.
    FILE *lines = fdopen(out[0], "r");
    char line[64] = {};
    const bool started = lines && std::fgets(line, sizeof line, lines) && std::sscanf(line, "PORT %d", &port_) == 1;
    if (lines)
        std::fclose(lines);
    if (!started) {
        Stop();
        throw std::runtime_error("test web server did not start: " + script);
    }
}

HttpTestServer::~HttpTestServer()
{
    Stop();
    std::remove(log_.c_str());
}

std::vector<std::string> HttpTestServer::Requests() const
{
    std::vector<std::string> paths;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
        paths.push_back(line);
    return paths;
}

void HttpTestServer::Stop()
{
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ > 0) {
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}
