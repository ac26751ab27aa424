#pragma once
// Each test of the windows gets a private folder with its own configuration
// and data folders (registry store, practice list) and a scripted prompter;
// a small practice database can be made in it.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "ScriptedPrompter.h"
#include "TempFolder.h"

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (temp / "appdata").c_str(), 1);
    }

    // Creates the file (and its folders) with a little content.
    static void Touch(const std::string &file)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        TempFolder::WriteText(file, "x");
    }
    static bool Exists(const std::string &path) { return std::filesystem::exists(path); }

    TempFolder temp;
    std::string root = temp.Path() + "/";
    ScriptedPrompter prompter;
};

// A practice database "PellWorth.ndd" in folder with the tables and rows the
// start-up and the lookups read: PRACTICE (of the given PRACT_TYPE),
// PATIENT, CONTACT and EMPLOYEE.
void MakePracticeDatabase(const std::string &folder, const std::string &practType = "M");
