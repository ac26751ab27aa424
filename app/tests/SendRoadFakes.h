#pragma once
// Stand-ins for the response viewer and the transfer window that the send
// road tests hand the road, so the road runs headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SendRoad.h"
#include "Shared.h"
#include "TransferRoutines.h"

struct FakeViewer : IResponseViewer {
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> shown; // the list at each showing
    std::vector<bool> existedAtShow;             // whether each listed file was on disk
    void ClearFileList() override { files.clear(); }
    void AddFile(const std::string &fileName) override { files.push_back(fileName); }
    int FileCount() const override { return static_cast<int>(files.size()); }
    void ShowReports(const std::string &folder) override
    {
        EXPECT_EQ(folder, EMCFolder);
        shown.push_back(files);
        for (const auto &f : files)
            existedAtShow.push_back(std::filesystem::exists(f));
        files.clear();
    }
};

struct ViewerWindows : ITransferWindows {
    explicit ViewerWindows(FakeViewer &v) : viewer(v) {}
    FakeViewer &viewer;
    void SetCaption(const std::string &) override {}
    void ShowTransfer() override {}
    void CloseTransfer() override {}
    void InsertStatus(const std::string &) override {}
    void AppendStatus(const std::string &) override {}
    void ShowProgress(int32_t, int32_t) override {}
    void CloseProgress() override {}
    void AddFile(const std::string &fileName) override { viewer.AddFile(fileName); }
};
