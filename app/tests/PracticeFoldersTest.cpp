#include "PracticeFolders.h"

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ostream>
#include <vector>

#include "AppFixture.h"

namespace {

struct FolderCase {
    std::vector<std::string> files;
    bool holds;
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << (c.files.empty() ? std::string("none") : c.files.front()) << (c.files.size() > 1 ? ",..." : "");
}

class HoldsPracticeDatabaseTest : public AppTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(HoldsPracticeDatabaseTest, FindsTheDatabaseFilesWhateverTheirCase)
{
    const std::string folder = root + "pract";
    std::filesystem::create_directories(folder);
    for (const std::string &f : GetParam().files)
        Touch(folder + "/" + f);
    EXPECT_EQ(HoldsPracticeDatabase(folder), GetParam().holds);
    EXPECT_EQ(HoldsPracticeDatabase(folder + "/"), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(Files, HoldsPracticeDatabaseTest,
                         ::testing::Values(FolderCase{{}, false},
                                           FolderCase{{"PELLWORTH.NDD"}, true},
                                           FolderCase{{"PellWorth.ndd"}, true},
                                           FolderCase{{"pellworth.NDD"}, true},
                                           FolderCase{{"DATA01.DBF"}, true},
                                           FolderCase{{"data01.ndt"}, true},
                                           FolderCase{{"DATA01.CDX", "BILLING.ndt", "PELLWORTH.NDX"}, false},
                                           // a folder of that name is no database
                                           FolderCase{{"PELLWORTH.NDD/x"}, false}));

using PracticeFoldersTest = AppTest;

TEST_F(PracticeFoldersTest, NoFolderHoldsNoDatabase)
{
    EXPECT_FALSE(HoldsPracticeDatabase(""));
    EXPECT_FALSE(HoldsPracticeDatabase(root + "missing"));
}

TEST_F(PracticeFoldersTest, DataFolderIsMadeInTheApplicationDataFolderAndTakesTheOldList)
{
    const std::string program = root + "bin/";
    Touch(program + "KVDBList.ndt");
    const std::string folder = ChooseDataFolder(5, program, root + "appdata/");
    EXPECT_EQ(folder, root + "appdata/CorVastaEMC/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(Exists(folder + "KVDBList.ndt"));
    EXPECT_FALSE(Exists(program + "KVDBList.ndt"));
}

TEST_F(PracticeFoldersTest, OldListInAnyCaseMovesWithItsName)
{
    const std::string program = root + "bin/";
    Touch(program + "KVDBLIST.NDT");
    const std::string folder = ChooseDataFolder(6, program, root + "appdata/");
    EXPECT_TRUE(Exists(folder + "KVDBLIST.NDT"));
    EXPECT_FALSE(Exists(program + "KVDBLIST.NDT"));
}

TEST_F(PracticeFoldersTest, ListAlreadyInTheDataFolderLeavesTheProgramCopyAlone)
{
    const std::string program = root + "bin/";
    Touch(program + "KVDBList.ndt");
    const std::string data = root + "appdata/CorVastaEMC/";
    std::filesystem::create_directories(data);
    std::ofstream(data + "kvdblist.NDT") << "current";
    ChooseDataFolder(5, program, root + "appdata/");
    EXPECT_TRUE(Exists(program + "KVDBList.ndt"));
    EXPECT_FALSE(Exists(data + "KVDBList.ndt"));
    std::ifstream in(data + "kvdblist.NDT");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "current");
}

TEST_F(PracticeFoldersTest, OlderSystemsKeepTheListBesideTheProgram)
{
    const std::string program = root + "bin";
    Touch(program + "/KVDBList.ndt");
    EXPECT_EQ(ChooseDataFolder(4, program, root + "appdata/"), program + "/");
    EXPECT_TRUE(Exists(program + "/KVDBList.ndt"));
    EXPECT_FALSE(Exists(root + "appdata/CorVastaEMC"));
}

TEST_F(PracticeFoldersTest, OlderSystemsCreateAMissingProgramFolder)
{
    EXPECT_EQ(ChooseDataFolder(4, root + "new/", root + "appdata/"), root + "new/");
    EXPECT_TRUE(std::filesystem::is_directory(root + "new"));
}

TEST(PracticeTypeTest, OnlyACapitalCIsChiropractic)
{
    EXPECT_EQ(PracticeTypeOf("C"), "CHIROPRACTIC");
    for (const char *other : {"c", "M", "", "C ", "CH"})
        EXPECT_EQ(PracticeTypeOf(other), "MEDICAL") << other;
}

} // namespace

namespace {

TEST_F(PracticeFoldersTest, WrittenFilesGiveOtherUsersNoAccessAndTheConfigurationFolderIsTheUsers)
{
    const std::string config = root + "config/CorVastaEMC";
    Touch(config + "/known_hosts");
    std::filesystem::permissions(config, std::filesystem::perms(0755));
    std::filesystem::permissions(config + "/known_hosts", std::filesystem::perms(0644));
    const mode_t previous = umask(022);

    MakeWrittenFilesPrivate();

    const mode_t now = umask(previous);
    EXPECT_EQ(now, 007u);
    const auto mode = [](const std::string &p) { return int(std::filesystem::status(p).permissions()); };
    EXPECT_EQ(mode(config), 0700);
    EXPECT_EQ(mode(config + "/known_hosts"), 0600);
}

} // namespace

namespace {

// The check's answer as another user (root's own access is never refused).
std::string SharingProblemAsOtherUser(const std::string &folder)
{
    if (geteuid() != 0)
        return PracticeFolderSharingProblem(folder);
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string text = setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0
                                     ? PracticeFolderSharingProblem(folder)
                                     : "cannot become another user";
        if (write(ends[1], text.data(), text.size()) < 0)
            _exit(1);
        _exit(0);
    }
    close(ends[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return text;
}

TEST(PracticeFolderSharing, AFolderTheUserMayNotChangeIsNamedWithWhatTheAdministratorMustSet)
{
    TempFolder base;
    chmod(base.Path().c_str(), 0711);
    const std::string practice = base / "practice";
    std::filesystem::create_directory(practice);
    chmod(practice.c_str(), 0755);
    const std::string problem = SharingProblemAsOtherUser(practice);
    EXPECT_NE(problem.find("cannot make files in the practice folder " + practice + " (Permission denied)"),
              std::string::npos)
        << problem;
    EXPECT_NE(problem.find("chgrp <practice group> " + practice + "; chmod 2770 " + practice), std::string::npos)
        << problem;

    chmod(practice.c_str(), 0777);
    EXPECT_EQ(SharingProblemAsOtherUser(practice), "");
}

} // namespace
