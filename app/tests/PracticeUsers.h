#pragma once
// Two real users, A and B, each with a group of their own and both members
// of one practice group, made for a test and removed after it; and a
// practice folder of that group (0770, no set-group bit) they share. Making
// users needs root: without it the test is skipped with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"


class PracticeUsers {
public:
    // Empty when the users were made; else why they could not be.
    std::string Make()
    {
        if (geteuid() != 0)
            return "making two users of a practice group needs root";
        for (const char *tool : {"/usr/sbin/useradd", "/usr/sbin/groupadd", "/usr/bin/setpriv"})
            if (access(tool, X_OK) != 0)
                return std::string(tool) + " is missing";
        const std::string tag = std::to_string(getpid());
        group = "cvpg" + tag;
        a = "cvpa" + tag;
        b = "cvpb" + tag;
        if (Run({"/usr/sbin/groupadd", group}) != 0)
            return "groupadd failed";
        madeGroup_ = true;
        for (const std::string *user : {&a, &b}) {
            if (Run({"/usr/sbin/useradd", "-M", "-U", "-s", "/usr/sbin/nologin", "-G", group, *user}) != 0)
                return "useradd failed";
            made_.push_back(*user);
        }
        // The users reach the folders through the test's own.
        chmod(base.Path().c_str(), 0711);
        practice = base / "practice";
        std::filesystem::create_directory(practice);
        if (chown(practice.c_str(), static_cast<uid_t>(-1), Gid(group)) != 0 || chmod(practice.c_str(), 0770) != 0)
            return "cannot give the practice folder to the group";
        for (const std::string *user : {&a, &b})
            Own(Home(*user), *user, 0700);
        return {};
    }

    ~PracticeUsers()
    {
        for (const std::string &user : made_)
            Run({"/usr/sbin/userdel", user});
        if (madeGroup_)
            Run({"/usr/sbin/groupdel", group});
    }

    // A folder of the user's own under the test's folder (its configuration).
    std::string Home(const std::string &user) const { return base / ("home-" + user); }

    // A folder made for the user alone.
    void Own(const std::string &folder, const std::string &user, mode_t mode) const
    {
        std::filesystem::create_directories(folder);
        if (chown(folder.c_str(), Uid(user), static_cast<gid_t>(-1)) != 0 || chmod(folder.c_str(), mode) != 0)
            ADD_FAILURE() << "cannot give " << folder << " to " << user;
    }

    // Runs the program as the user (their own group and the practice group),
    // with their home as HOME and configuration folder, and a umask of 022;
    // returns what it printed.
    std::string RunAs(const std::string &user, const std::vector<std::string> &args) const
    {
        const std::string output = NextOutput(user);
        Wait(Spawn(AsUser(user, args), output));
        return TempFolder::ReadText(output);
    }

    // The same, started without waiting; Wait ends it.
    struct Started {
        pid_t pid;
        std::string output;
    };
    Started StartAs(const std::string &user, const std::vector<std::string> &args) const
    {
        const std::string output = NextOutput(user);
        return {Spawn(AsUser(user, args), output), output};
    }

    static int Run(const std::vector<std::string> &args) { return Wait(Spawn(args, "/dev/null")); }

    static pid_t Spawn(const std::vector<std::string> &args, const std::string &output)
    {
        // The users' programs start with the usual umask, whatever the test's.
        const mode_t old = umask(022);
        const pid_t pid = StartWithOutput(args, output, TChildOptions{.outputMode = 0644, .quietErrors = true});
        umask(old);
        return pid;
    }

    static int Wait(pid_t pid)
    {
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static uid_t Uid(const std::string &user)
    {
        const passwd *pw = getpwnam(user.c_str());
        return pw ? pw->pw_uid : static_cast<uid_t>(-1);
    }
    static gid_t Gid(const std::string &name)
    {
        const struct group *g = getgrnam(name.c_str());
        return g ? g->gr_gid : static_cast<gid_t>(-1);
    }

    TempFolder base;
    std::string group, a, b, practice;

    // The command line that runs args as the user, as RunAs does.
    std::vector<std::string> AsUser(const std::string &user, const std::vector<std::string> &args) const
    {
        const std::string home = Home(user);
        std::vector<std::string> line = {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups",
                                         "/usr/bin/env",     "HOME=" + home,     "XDG_CONFIG_HOME=" + home + "/config",
                                         "XDG_DATA_HOME=" + home + "/data"};
        line.insert(line.end(), args.begin(), args.end());
        return line;
    }

private:
    std::string NextOutput(const std::string &user) const
    {
        return base / ("out-" + user + "-" + std::to_string(++runs_) + ".txt");
    }

    std::vector<std::string> made_;
    bool madeGroup_ = false;
    mutable int runs_ = 0;
};
