#pragma once
// The peer workstation of the tests (DbePeer) as a child process: one command
// line in, one answer line out.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

extern char **environ;

class Peer {
public:
    Peer()
    {
        int in[2], out[2];
        EXPECT_EQ(0, ::pipe2(in, O_CLOEXEC));
        EXPECT_EQ(0, ::pipe2(out, O_CLOEXEC));
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        char *argv[] = {const_cast<char *>(DBE_PEER_PATH), nullptr};
        EXPECT_EQ(0, posix_spawn(&pid_, DBE_PEER_PATH, &fa, nullptr, argv, environ));
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    ~Peer()
    {
        if (pid_ != 0)
            std::fputs("quit\n", to_);
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        if (pid_ != 0)
            ::waitpid(pid_, &status, 0);
    }
    // Ends the peer at once, as a crash or a power cut would.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    void send(const std::string &command)
    {
        std::fputs((command + "\n").c_str(), to_);
        std::fflush(to_);
    }
    std::string answer()
    {
        char line[256] = {};
        if (!std::fgets(line, sizeof line, from_))
            return "<peer gone>";
        std::string s = line;
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    std::string operator()(const std::string &command)
    {
        send(command);
        return answer();
    }

private:
    pid_t pid_ = 0;
    FILE *to_ = nullptr, *from_ = nullptr;
};

