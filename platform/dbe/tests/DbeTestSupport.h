#pragma once
// A private folder per test, and small helpers over the engine's API.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbe.h"

class DbeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("dbe_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
        for (auto &c : const_cast<std::string &>(dir.native()))
            if (c == '/' && false)
                c = '_';
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static void writeFile(const std::filesystem::path &p, const std::string &text)
    {
        std::ofstream(p) << text;
    }

    std::filesystem::path dir;
};

inline std::string lastError()
{
    char buf[DBE_MAX_ERROR_LEN + 1];
    uint16_t len = sizeof buf;
    uint32_t code = 0;
    DbeGetLastError(&code, buf, &len);
    return std::to_string(code) + ": " + std::string(buf, len);
}

// Runs a text; returns the cursor (closed unless wanted). Fails the test on an error.
inline DBEHANDLE run(DBEHANDLE conn, const std::string &text, bool wantCursor = false)
{
    DBEHANDLE st = 0, cur = 0;
    EXPECT_EQ(0u, DbeCreateSQLStatement(conn, &st));
    uint32_t rc = DbeExecuteSQLDirect(st, text.c_str(), &cur);
    EXPECT_EQ(0u, rc) << text << "\n" << lastError();
    if (!wantCursor) {
        if (cur)
            DbeCloseTable(cur);
        DbeCloseSQLStatement(st);
        return 0;
    }
    return cur;
}

// Runs a text and closes what it gave; the engine's answer.
inline uint32_t sqlOn(DBEHANDLE conn, const std::string &text)
{
    DBEHANDLE st = 0, cur = 0;
    uint32_t rc = DbeCreateSQLStatement(conn, &st);
    if (rc == 0)
        rc = DbeExecuteSQLDirect(st, text.c_str(), &cur);
    if (cur)
        DbeCloseTable(cur);
    if (st)
        DbeCloseSQLStatement(st);
    return rc;
}

inline std::string field(DBEHANDLE h, const char *name)
{
    char buf[1024];
    uint32_t len = sizeof buf;
    if (DbeGetField(h, name, buf, &len, DBE_RTRIM) != 0)
        return "<error " + lastError() + ">";
    return std::string(buf, len);
}

// Every value of one field, walking the handle from the top.
inline std::vector<std::string> column(DBEHANDLE h, const char *name)
{
    std::vector<std::string> out;
    EXPECT_EQ(0u, DbeGotoTop(h)) << lastError();
    uint16_t eof = 0;
    while (DbeAtEOF(h, &eof) == 0 && !eof) {
        out.push_back(field(h, name));
        if (DbeSkip(h, 1) != 0)
            break;
    }
    return out;
}
