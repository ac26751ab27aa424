#pragma once
// What the transfer tests share: the windows around the routines as a record,
// and a fixture that points the routines at one of the shared test servers.
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "TestServer.h"
#include "TransferRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

struct RecordingWindows : ITransferWindows {
    std::string caption = "(unchanged)";
    int shown = 0, closed = 0, progressShown = 0, progressClosed = 0;
    std::deque<std::string> status;
    std::vector<std::string> added;

    void SetCaption(const std::string &c) override { caption = c; }
    void ShowTransfer() override { ++shown; }
    void CloseTransfer() override { ++closed; }
    void InsertStatus(const std::string &line) override { status.push_back(line); }
    void AppendStatus(const std::string &line) override { status.push_back(line); }
    void ShowProgress(int32_t, int32_t) override { ++progressShown; }
    void CloseProgress() override { ++progressClosed; }
    void AddFile(const std::string &fileName) override { added.push_back(fileName); }

    std::string StatusText() const;
};

class TransferTest : public ::testing::Test {
protected:
    // Serves exactly the given entries: "Folder/" makes a folder, "a/b.txt" a
    // file holding its own path, "a/b.txt=text" a file holding text.
    void UseServer(TestServer::Kind kind, std::initializer_list<const char *> entries);
    void UseServerEntry(const std::string &entry);
    // The served tree after the run: sorted relative paths, folders ending "/".
    std::vector<std::string> ServerTree() const;
    std::string ServedText(const std::string &path) const;
    // The local working folder, with the trailing separator the routines expect.
    std::string Local() const { return local.Path() + "/"; }
    // The working folder's files, but for the receive lock that stays there.
    std::vector<std::string> LocalFiles() const;
    // A claim file in the data folder.
    std::string Claim(const std::string &name = "240305140709p.xmt");
    // AddFile's paths, relative to the working folder where they lie in it.
    std::vector<std::string> Added() const;
    std::vector<std::string> Messages() const { return prompter.texts(); }

    TempFolder local, data, config;
    RecordingWindows windows;
    TransferRoutines routines{windows};
    ScriptedPrompter prompter;
    SharedTestServer *server = nullptr;
};

// While it lives, the shared SFTP server cuts the line of any upload that
// goes past limit bytes, leaving what arrived on its disk.
class DroppedLine : public ServerControl {
public:
    DroppedLine(SharedTestServer &server, int limit) : ServerControl(server, ".dropafter", std::to_string(limit)) {}
};
