// One workstation's Send (or start-up) on a practice folder, as a process of
// its own, for the tests of what two workstations or a killed one do. Every
// question is answered Yes (with --answer-no, "Would you like to send the
// file now?" is answered No); every text shown is printed on a line of its own.
//
//   send_road_process --practice DIR --dictionary FILE --data DIR --emc DIR --port N --known-hosts FILE
//                     [--invoices FROM TO] [--pause-file FILE] [--kill-after-upload] [--kill-in-billing]
//                     [--answer-no] [--disconnect-file FILE] [--settle | --stay | --loop | --loop-tables]
//
// --stay keeps the workstation open between commands read from standard
// input, one a line: "send", "send-no" (answered No), "tables" (what Send
// does before its build, under the send lock), "settle" (what the program
// does at its start), "receive" (Receive Only), "send-dies-in-billing" (as
// --kill-in-billing), "quit"; "done" is printed
// after each. While a transfer waits on the server, a file at
// --disconnect-file is taken as the operator's press of Disconnect (it is
// removed; "disconnect" is printed). The transfer's status lines are printed
// as "status: ...". --loop sends answering No, and --loop-tables remakes the
// verification table, over and over until the process is killed ("loop" is
// printed as each round begins).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "BuildFixture.h"
#include "BuilderServices.h"
#include "Clock.h"
#include "DateTime.h"
#include "ProgramTables.h"
#include "Prompter.h"
#include "SendRoad.h"
#include "SendRoadFakes.h"
#include "SendRoadLinks.h"
#include "SetupSettings.h"
#include "Shared.h"
#include "TestServer.h"
#include "TransferRoutines.h"
#include "VerifyDataSets.h"
#include "frmPellworthQryfrm.h"

namespace {

std::map<std::string, std::string> options;
bool answerNo = false;

struct PrintingPrompter : IPrompter {
    void Print(const char *kind, const std::string &text)
    {
        std::printf("%s: %s\n", kind, text.c_str());
        std::fflush(stdout);
    }
    void info(const std::string &text) override { Print("info", text); }
    void warning(const std::string &text) override { Print("warning", text); }
    void error(const std::string &text) override { Print("error", text); }
    bool askYesNo(const std::string &text) override
    {
        Print("question", text);
        // Holds the send at its question until the test lets it go on.
        if (text == "Would you like to send the file now?" && options.count("--pause-file"))
            while (!std::filesystem::exists(options["--pause-file"]))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !(answerNo && text == "Would you like to send the file now?");
    }
};

// The verification datasets as the program opens them around its preview.
struct DataSetsReport : IVerificationReport {
    explicit DataSetsReport(TVerifyDataSets &d) : dataSets(d) {}
    TVerifyDataSets &dataSets;
    bool Open() override { return dataSets.Open({}); }
    void SetModeCaption(const std::string &) override {}
    void Print() override {}
    void Preview() override {}
    void Close() override { dataSets.Close(); }
};

// The real upload; with --kill-after-upload the process dies as soon as the
// server holds the file, before any billing note.
struct KillingTransfer : TRoutinesTransfer {
    using TRoutinesTransfer::TRoutinesTransfer;
    bool ftpAVAILITY(const std::string &FileName, const std::string &UserID, const std::string &Password,
                     const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode) override
    {
        const bool sent = TRoutinesTransfer::ftpAVAILITY(FileName, UserID, Password, Host, LocalFolder, Protocol, Mode);
        if (sent && !FileName.empty() && options.count("--kill-after-upload"))
            std::raise(SIGKILL);
        return sent;
    }
};

// The transfer window's lines, printed, so a test knows how far a transfer got.
struct PrintingWindows : ViewerWindows {
    using ViewerWindows::ViewerWindows;
    void InsertStatus(const std::string &line) override
    {
        std::printf("status: %s\n", line.c_str());
        std::fflush(stdout);
    }
    void AppendStatus(const std::string &line) override { InsertStatus(line); }
};

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--kill-after-upload" || key == "--kill-in-billing" || key == "--settle" || key == "--stay" ||
            key == "--loop" || key == "--loop-tables" || key == "--answer-no")
            options[key] = "1";
        else if (key == "--invoices" && i + 2 < argc) {
            options["--from"] = argv[++i];
            options["--to"] = argv[++i];
        } else if (i + 1 < argc)
            options[key] = argv[++i];
    }
    PlainSetupSettings settings;
    BuildFixture::DemoSettings(settings);
    settings.userId = kTestUser;
    settings.password = kTestPassword;
    settings.mode = "PROD";
    PrintingPrompter prompter;
    SetPrompter(&prompter);
    // Both workstations build in the same second.
    FixedClock clock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    TNoBuildProgress progress;

    TfrmPellworthQry builder(TBuilderServices{settings, prompter, clock, progress, {}});
    builder.Datapath.SetConnectPath(options["--dictionary"]);
    builder.CorVasta.SetConnectPath(options["--practice"] + "/");
    builder.connRootpath.SetConnectPath(options["--data"] + "/");
    TProgramTables tables{builder.CorVasta, builder.connRootpath};
    Clearinghouse = "AVAILITY";
    EMCFolder = options["--emc"] + "/";
    PracticeFolder = options["--practice"];

    TVerifyDataSets dataSets{builder.Datapath, builder.CorVasta};
    DataSetsReport report{dataSets};
    FakeViewer viewer;
    PrintingWindows windows{viewer};
    TransferRoutines routines{windows};
    routines.TimeoutOverride = 5;
    routines.PortOverride = std::stoi(options["--port"]);
    routines.ftpConn.KnownHostsFile = options["--known-hosts"];
    // As the transfer window's Disconnect, answered Yes.
    routines.ftpConn.OnIdle = [&routines] {
        std::error_code ec;
        if (!options.count("--disconnect-file") || !std::filesystem::remove(options["--disconnect-file"], ec))
            return;
        std::printf("disconnect\n");
        std::fflush(stdout);
        routines.StoppedByOperator = true;
        routines.ftpConn.Disconnect();
    };
    TSendBuilderLink builderLink{builder, tables, prompter, {}};
    KillingTransfer transfer{routines};
    // Billing pumps messages within each claim and after it: with
    // --kill-in-billing the process dies once the first claim is marked.
    int pumps = 0;
    const auto pump = [&pumps] {
        if (options.count("--kill-in-billing") && ++pumps == 2)
            std::raise(SIGKILL);
    };
    TSendRoad road{TSendRoadServices{builderLink, report, viewer, transfer, settings, prompter, clock, pump,
                                     [] { return false; }, {},
                                     TClearinghouseHosts{"127.0.0.1", "127.0.0.1", "127.0.0.1"}}};
    TSendRanges ranges;
    ranges.InvoiceFrom = options["--from"];
    ranges.InvoiceTo = options["--to"];
    const auto send = [&](bool no) {
        answerNo = no;
        road.Send(ranges);
    };
    // What Send does before its build: the table is remade by the holder of the send lock.
    const auto remakeTables = [&] {
        TSendLock lock(PracticeFolder);
        TSendHolder holder;
        if (!lock.TryTake("now", holder))
            return;
        builderLink.CloseConnections();
        builderLink.MakeVerTables();
    };
    try {
        if (options.count("--settle")) {
            road.SettlePendingFiles();
        } else if (options.count("--loop") || options.count("--loop-tables")) {
            for (;;) {
                std::printf("loop\n");
                std::fflush(stdout);
                options.count("--loop") ? send(true) : remakeTables();
            }
        } else if (options.count("--stay")) {
            std::printf("ready\n");
            std::fflush(stdout);
            for (std::string command; std::getline(std::cin, command) && command != "quit";) {
                if (command == "send" || command == "send-no")
                    send(command == "send-no");
                else if (command == "tables")
                    remakeTables();
                else if (command == "send-dies-in-billing") {
                    options["--kill-in-billing"] = "1";
                    send(false);
                } else if (command == "settle")
                    road.SettlePendingFiles();
                else if (command == "receive")
                    road.Receive();
                std::printf("done\n");
                std::fflush(stdout);
            }
        } else {
            send(options.count("--answer-no") > 0);
        }
    } catch (const std::exception &e) {
        prompter.error(e.what());
        return 1;
    }
    return 0;
}
