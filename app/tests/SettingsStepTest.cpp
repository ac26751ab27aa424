// The run script's settings step, run as the script runs it: a separate
// process with no display. A message it has to give must never leave it
// waiting on a box no one sees.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

const char *const kUnopened = "The stored clearinghouse password cannot be read on this computer";

struct StepRun {
    bool finished = false;
    int exitCode = -1;
    QString errors;
};

StepRun RunSettingsStep(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("DEMO_CH_USER", "V73920");
    env.insert("DEMO_CH_PASSWORD", "Secret7");
    QProcess step;
    step.setProcessEnvironment(env);
    step.start(DEMO_CLEARINGHOUSE_SETTINGS,
               {dir.filePath("practice") + "/", "2222",
                "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl"});
    StepRun run;
    run.finished = step.waitForFinished(30000);
    if (!run.finished) {
        step.kill();
        step.waitForFinished();
    }
    run.exitCode = step.exitStatus() == QProcess::NormalExit ? step.exitCode() : -1;
    run.errors = QString::fromUtf8(step.readAllStandardError());
    return run;
}

TEST(SettingsStep, WithoutADisplayAnUnreadablePasswordIsReportedAndTheStepEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::filesystem::create_directories(dir.filePath("practice/EMC").toStdString());

    const StepRun first = RunSettingsStep(dir);
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    EXPECT_FALSE(first.errors.contains(kUnopened));

    // The configuration folder, and with it the key of the stored password, is gone.
    std::filesystem::remove_all(dir.filePath("config").toStdString());
    const StepRun second = RunSettingsStep(dir);
    ASSERT_TRUE(second.finished) << "the step waited on a message no one can see";
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_TRUE(second.errors.contains(kUnopened)) << second.errors.toStdString();

    // It went on and stored the password afresh: the next run reads it.
    const StepRun third = RunSettingsStep(dir);
    ASSERT_TRUE(third.finished);
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_FALSE(third.errors.contains(kUnopened)) << third.errors.toStdString();
}

} // namespace
