#pragma once
// Shared by the segment tests: a private scratch folder, whole-file reads,
// and the unit globals reset around each test.
#include "X12Output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// A folder of its own for one test, removed afterwards. Both test
// executables run at once, so the name carries the process id.
class ScratchFolder {
public:
    ScratchFolder()
    {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("ansi5010segments-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every test starts outside diagnostic mode with a zero count.
class SegmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DiagnosticMode = false;
        SegmentCount = 0;
    }
    void TearDown() override { DiagnosticMode = false; }
};
