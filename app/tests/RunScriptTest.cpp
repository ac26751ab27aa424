// The run script started where no display is set must say so at once, before
// it installs or builds anything; with a display (or a Qt platform) named it
// goes on. The script runs in a copy of its folder whose package step only
// reports that it was reached.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char *const kReached = "the install step was reached";

struct DisplayCase {
    const char *what;
    const char *variable; // set to value; nullptr: none of the three set
    const char *value;
    bool stops;
};

class RunScriptTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(RunScriptTest, WithoutADisplayItSaysOneIsNeededBeforeAnything)
{
    const DisplayCase &c = GetParam();
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    ASSERT_TRUE(QDir(tree.path()).mkdir("scripts"));
    ASSERT_TRUE(QFile::copy(RUN_SCRIPT, tree.filePath("scripts/run.sh")));
    QFile bootstrap(tree.filePath("scripts/bootstrap.sh"));
    ASSERT_TRUE(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(QByteArray("#!/bin/sh\necho '") + kReached + "' >&2\nexit 3\n");
    bootstrap.close();
    bootstrap.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    if (c.variable)
        env.insert(c.variable, c.value);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start("/bin/bash", {tree.filePath("scripts/run.sh")});
    ASSERT_TRUE(run.waitForFinished(30000));
    const std::string errors = QString::fromUtf8(run.readAllStandardError()).toStdString();

    EXPECT_NE(run.exitCode(), 0);
    if (c.stops) {
        EXPECT_NE(errors.find("run.sh: the program needs a display for its windows"), std::string::npos) << errors;
        EXPECT_NE(errors.find("QT_QPA_PLATFORM"), std::string::npos) << errors;
        EXPECT_EQ(errors.find(kReached), std::string::npos) << errors;
    } else {
        EXPECT_NE(errors.find(kReached), std::string::npos) << errors;
        EXPECT_EQ(errors.find("needs a display"), std::string::npos) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, RunScriptTest,
                         ::testing::Values(DisplayCase{"None", nullptr, nullptr, true},
                                           DisplayCase{"EmptyDisplay", "DISPLAY", "", true},
                                           DisplayCase{"X11", "DISPLAY", ":99", false},
                                           DisplayCase{"Wayland", "WAYLAND_DISPLAY", "wayland-0", false},
                                           DisplayCase{"QtPlatform", "QT_QPA_PLATFORM", "vnc", false}),
                         [](const auto &info) { return std::string(info.param.what); });

} // namespace
