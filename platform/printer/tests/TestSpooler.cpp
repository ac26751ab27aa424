#include "TestSpooler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char *const Cupsd = "/usr/sbin/cupsd";
const char *const Lpadmin = "/usr/sbin/lpadmin";

int Run(const std::vector<std::string> &args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stderr))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Write(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

std::string ReadOutput(const std::string &command)
{
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

std::string Ppd(const std::string &paper, bool duplex)
{
    std::string ppd = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                      "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n"
                      "*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n*ModelName: \"Test\"\n"
                      "*ShortNickName: \"Test\"\n*NickName: \"Test\"\n*PSVersion: \"(3010.000) 0\"\n"
                      "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
                      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
                      "*TTRasterizer: Type42\n*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 -\"\n";
    for (const char *ui : {"PageSize", "PageRegion"}) {
        ppd += std::string("*OpenUI *") + ui + ": PickOne\n*OrderDependency: 10 AnySetup *" + ui + "\n*Default" + ui +
               ": " + paper + "\n*" + ui + " Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*" + ui +
               " A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *" + ui + "\n";
    }
    ppd += "*DefaultImageableArea: " + paper +
           "\n*ImageableArea Letter/US Letter: \"18 36 594 756\"\n*ImageableArea A4/A4: \"18 36 577 806\"\n"
           "*DefaultPaperDimension: " +
           paper + "\n*PaperDimension Letter/US Letter: \"612 792\"\n*PaperDimension A4/A4: \"595 842\"\n";
    if (duplex)
        ppd += "*OpenUI *Duplex/2-Sided Printing: PickOne\n*OrderDependency: 10 AnySetup *Duplex\n"
               "*DefaultDuplex: DuplexNoTumble\n*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
               "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
               "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n*CloseUI: *Duplex\n";
    ppd += "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
    return ppd;
}

} // namespace

TTestSpooler::TTestSpooler()
{
    if (access(Cupsd, X_OK) != 0 || access(Lpadmin, X_OK) != 0) {
        skip_ = "no print spooler (cupsd) on this machine";
        return;
    }
    char pattern[] = "/tmp/spooler.XXXXXX";
    if (!mkdtemp(pattern)) {
        skip_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    const fs::path root(folder_);
    for (const char *sub : {"spool", "cache", "state", "log", "run", "out", "bin/backend", "ppd"})
        fs::create_directories(root / sub);
    // The spooler's children run as lp when we are root.
    const passwd *lp = getuid() == 0 ? getpwnam("lp") : nullptr;
    const std::string user = lp ? "lp" : "";
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const auto &entry : fs::directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    if (lp)
        for (const char *sub : {"spool", "cache", "state", "log", "run", "out"})
            if (chown((root / sub).c_str(), lp->pw_uid, lp->pw_gid) != 0)
                skip_ = "cannot hand the spooler's folders to lp";
    // Keeps every job's document for the test to read.
    Write(root / "bin/backend/capture", "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
                                        "dir=${DEVICE_URI#capture:}\n"
                                        "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/job-$1.pdf\"; else cat > \"$dir/job-$1.pdf\"; fi\n");
    fs::permissions(root / "bin/backend/capture", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                      fs::perms::others_read | fs::perms::others_exec);
    for (const char *sub : {"daemon", "notifier", "filter"})
        if (fs::exists(fs::path("/usr/lib/cups") / sub))
            fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, root / "bin" / sub);
    socket_ = folder_ + "/run/cups.sock";
    Write(root / "cupsd.conf", "Listen " + socket_ +
                                   "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                   "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    std::string files = "ServerRoot " + folder_ + "\nStateDir " + folder_ + "/state\nCacheDir " + folder_ +
                        "/cache\nRequestRoot " + folder_ + "/spool\nTempDir " + folder_ + "/spool\nErrorLog " +
                        folder_ + "/log/error_log\nAccessLog " + folder_ + "/log/access_log\nPageLog " + folder_ +
                        "/log/page_log\nServerBin " + folder_ + "/bin\nDataDir /usr/share/cups\n";
    if (lp)
        files += "User lp\nGroup lp\n";
    Write(root / "cups-files.conf", files);
    if (!skip_.empty())
        return;

    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        execl(Cupsd, Cupsd, "-f", "-c", (folder_ + "/cupsd.conf").c_str(), "-s", (folder_ + "/cups-files.conf").c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    // Everything in this process (Qt's printing too) asks this spooler.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(socket_.c_str());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!fs::exists(socket_) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!fs::exists(socket_))
        skip_ = "the test's print spooler did not start";
}

TTestSpooler::~TTestSpooler()
{
    Stop();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

void TTestSpooler::AddQueue(const std::string &name, const std::string &paper, bool duplex)
{
    const std::string ppd = folder_ + "/ppd/" + name + ".ppd";
    Write(ppd, Ppd(paper, duplex));
    Run({Lpadmin, "-h", socket_, "-p", name, "-E", "-v", "capture:" + folder_ + "/out", "-P", ppd});
}

void TTestSpooler::Reject(const std::string &name)
{
    // Refusing jobs is lpadmin's -E undone: the queue stays, its door shuts.
    Run({"/usr/sbin/cupsreject", "-h", socket_, name});
}

void TTestSpooler::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::error_code ec;
    fs::remove(socket_, ec);
}

int TTestSpooler::LastJob(const std::string &queue) const
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int last = 0;
    for (int i = 0; i < count; ++i)
        last = std::max(last, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return last;
}

std::map<std::string, std::string> TTestSpooler::JobAttributes(int job) const
{
    std::map<std::string, std::string> values;
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        values.clear();
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        if (ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/")) {
            for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
                if (!ippGetName(a))
                    continue;
                char text[1024];
                ippAttributeString(a, text, sizeof text);
                values[ippGetName(a)] = text;
            }
            ippDelete(response);
        }
        const std::string state = values["job-state"];
        if (state == "completed" || state == "aborted" || state == "canceled" ||
            std::chrono::steady_clock::now() > until)
            return values;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> TTestSpooler::JobPages(int job) const
{
    JobAttributes(job);
    const std::string file = folder_ + "/out/job-" + std::to_string(job) + ".pdf";
    std::vector<std::string> pages;
    // pdftotext ends every page with a form feed.
    const std::string text = ReadOutput("pdftotext -layout '" + file + "' - 2>/dev/null");
    std::string page;
    for (char c : text) {
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    return pages;
}
