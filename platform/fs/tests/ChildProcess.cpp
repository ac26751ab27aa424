#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>

extern char **environ;

pid_t StartWithOutput(const std::vector<std::string> &args, const std::string &output, const TChildOptions &options)
{
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, options.outputMode);
    if (options.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.input, 0);
    if (options.quietErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
