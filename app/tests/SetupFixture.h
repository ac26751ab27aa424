#pragma once
// A practice folder with its working folder, a private configuration folder
// (registry store and key file) and a scripted prompter, for each test.
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "ScriptedPrompter.h"
#include "Shared.h"

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        configHome = root + "config";
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        PracticeFolder = root + "PRACT1/";
        EMCFolder = PracticeFolder + "EMC/";
        std::filesystem::create_directories(EMCFolder);
        Clearinghouse.clear();
    }

    void TearDown() override
    {
        EMCFolder.clear();
        PracticeFolder.clear();
        Clearinghouse.clear();
    }

    std::string SetupFile(const std::string &name) const { return EMCFolder + "Setup/" + name; }
    std::string RegistryFile() const { return configHome + "/CorVastaEMC/registry.ini"; }

    static std::string Bytes(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static std::filesystem::perms Mode(const std::string &file)
    {
        return std::filesystem::status(file).permissions() & std::filesystem::perms::all;
    }

    QTemporaryDir dir;
    std::string root, configHome;
    ScriptedPrompter prompter;
};
