// One workstation's Receive Only into a working folder, as a process of its
// own, for the tests of two receives at once and of a receive killed midway.
// Every text shown is printed on a line of its own; each received file as
// "added <path>".
//
//   receive_process --port N --known-hosts FILE --local DIR
#include <cstdio>
#include <map>
#include <string>

#include "Prompter.h"
#include "TestServer.h"
#include "TransferRoutines.h"

namespace {

void Print(const char *kind, const std::string &text)
{
    std::printf("%s: %s\n", kind, text.c_str());
    std::fflush(stdout);
}

struct PrintingPrompter : IPrompter {
    void info(const std::string &text) override { Print("info", text); }
    void warning(const std::string &text) override { Print("warning", text); }
    void error(const std::string &text) override { Print("error", text); }
    bool askYesNo(const std::string &text) override
    {
        Print("question", text);
        return false;
    }
};

struct PrintingWindows : ITransferWindows {
    void SetCaption(const std::string &) override {}
    void ShowTransfer() override {}
    void CloseTransfer() override {}
    void InsertStatus(const std::string &line) override { Print("status", line); }
    void AppendStatus(const std::string &line) override { Print("status", line); }
    void ShowProgress(int32_t, int32_t) override {}
    void CloseProgress() override {}
    void AddFile(const std::string &fileName) override { Print("added", fileName); }
};

} // namespace

int main(int argc, char **argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2)
        options[argv[i]] = argv[i + 1];
    PrintingPrompter prompter;
    SetPrompter(&prompter);
    PrintingWindows windows;
    TransferRoutines routines(windows);
    routines.TimeoutOverride = 5;
    routines.PortOverride = std::stoi(options["--port"]);
    routines.ftpConn.KnownHostsFile = options["--known-hosts"];
    routines.ftpAVAILITY("", kTestUser, kTestPassword, "127.0.0.1", options["--local"] + "/", 0, 1);
    Print("ended", "");
    return 0;
}
