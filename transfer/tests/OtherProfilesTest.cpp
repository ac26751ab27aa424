#include "TransferFixture.h"

using ::testing::HasSubstr;

namespace {

using Routine = bool (*)(TransferRoutines &, const std::string &file, const std::string &local);
using Names = std::vector<std::string>;

struct ProfileCase {
    const char *name;
    TestServer::Kind kind;
    std::vector<const char *> served;
    bool withClaim;
    Routine run;
    bool result;
    Names serverAfter;
    Names localAfter;
    Names added; // "CLAIM" stands for the claim file itself
    Names messages;
    Names statusHas;
};

void PrintTo(const ProfileCase &c, std::ostream *os) { *os << c.name; }

const std::string U = kTestUser, P = kTestPassword, H = "127.0.0.1";

const ProfileCase kCases[] = {
    {"THIN_SendsAndFetchesButLeavesResponsesOnTheServer", TestServer::Sftp,
     {"inbound/", "outbound/o1.txt"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpTHIN(f, U, P, H, "p", l, 2, 1); },
     true, {"inbound/", "inbound/240305140709p.xmt", "outbound/", "outbound/o1.txt"}, {"o1.txt"}, {}, {}, {}},
    {"P2P_SkipsTempAndDeletesWhatItFetched", TestServer::Sftp,
     {"Inbound/", "OUTBOUND/p1.txt", "OUTBOUND/temp/"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpP2P(f, U, P, H, "", l, "", 0, 1); },
     true, {"Inbound/", "Inbound/240305140709p.xmt", "OUTBOUND/", "OUTBOUND/temp/"}, {"p1.txt"}, {}, {},
     {"\nINBOUND\n", "\nOUTBOUND\n"}},
    {"PINSIGHT_SendListsTheClaimFile", TestServer::Sftp, {"batches/", "responses/x.rsp"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpPINSIGHT(f, U, P, H, l, 2, 1); },
     true, {"batches/", "batches/240305140709p.xmt", "responses/", "responses/x.rsp"}, {}, {"CLAIM"}, {}, {}},
    {"PINSIGHT_ReceiveListsAndKeepsTheResponses", TestServer::Sftp, {"batches/", "responses/x.rsp", "responses/old/"},
     false,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpPINSIGHT(f, U, P, H, l, 2, 1); },
     false, {"batches/", "responses/", "responses/old/", "responses/x.rsp"}, {"x.rsp"}, {"x.rsp"}, {}, {}},
    {"ZirMed_ReceiveArchivesOnTheServer", TestServer::Sftp, {"Upload/", "Download/z1.txt", "Download/Archive/"}, false,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpZirMed(f, U, P, H, l, 0, 1); },
     false, {"Download/", "Download/Archive/", "Download/Archive/z1.txt", "Upload/"}, {"z1.txt"}, {"z1.txt"}, {}, {}},
    {"ENS_FetchesOutAnd835AndDeletesEachWhereItLay", TestServer::Sftp, {"IN/", "OUT/e1.txt", "835/e2.835"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpENS(f, U, P, H, l, 2, 1); },
     true, {"835/", "IN/", "IN/240305140709p.xmt", "OUT/"}, {"e1.txt", "e2.835"}, {}, {}, {}},
    {"ENS_Missing835IsSilentMissingOutIsNot", TestServer::Sftp, {"IN/", "835/e2.835"}, false,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpENS(f, U, P, H, l, 2, 1); },
     false, {"835/", "IN/"}, {"e2.835"}, {}, {"Outbound directory could not be found."}, {}},
    {"GEDI_WalksItsFolderListInOrder", TestServer::Sftp, {"claims/", "remits/g1.txt", "997/g2.997"}, false,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpGEDI(f, U, P, H, l, 0, 1); },
     false, {"997/", "claims/", "remits/"}, {"g1.txt", "g2.997"}, {}, {"Outbound directory csrreports could not be found."},
     {}},
    {"CLAIMSNET_WorksFromTheLoginFolder", TestServer::Sftp, {"import/"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpCLAIMSNET(f, U, P, H, "P", l, 2, 1); },
     true, {"import/", "import/240305140709p.xmt"}, {}, {}, {}, {}},
    {"AETNA_ReceivesBeforeItSends", TestServer::Ftp, {"a1.txt"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpAETNA(f, U, P, H, l, 4); },
     true, {"240305140709p.xmt"}, {"a1.txt"}, {}, {}, {}},
    {"TMHP_SendMovesTheClaimIntoTheDropboxAsDat", TestServer::Ftp, {"dropbox/"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpTMHP(f, U, P, H, l, 1); },
     true, {"dropbox/", "dropbox/240305140709p.dat"}, {}, {}, {}, {"looking in /\n"}},
    {"TMHP_ReceiveSkipsBidFilesAndFolders", TestServer::Ftp,
     {"dropbox/", "download/batch/t1.txt", "download/batch/t2.BID", "download/batch/sub/"}, false,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpTMHP(f, U, P, H, l, 1); },
     false, {"download/", "download/batch/", "download/batch/sub/", "download/batch/t2.BID", "dropbox/"}, {"t1.txt"}, {},
     {}, {"looking in /\n", "looking in /download/batch\n", "GetFile /download/batch/t1.txt\n"}},
    {"Ingenix_UploadErrorIsShownAndFails", TestServer::Ftps, {"other/"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpIngenix(f, U, P, H, "P", l, 3, 1); },
     false, {"other/"}, {}, {}, {"denied you to change to the given directory"}, {}},
    {"Ingenix_UploadsOverFtps", TestServer::Ftps, {"inbound/"}, true,
     [](TransferRoutines &r, const std::string &f, const std::string &l) { return r.ftpIngenix(f, U, P, H, "P", l, 3, 1); },
     true, {"inbound/", "inbound/240305140709p.xmt"}, {}, {}, {}, {}},
};

class OtherProfilesTest : public TransferTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(OtherProfilesTest, RunsItsRoad)
{
    const ProfileCase &c = GetParam();
    UseServer(c.kind, {});
    for (const char *entry : c.served)
        UseServerEntry(entry);
    const std::string claim = c.withClaim ? Claim() : "";

    EXPECT_EQ(c.run(routines, claim, Local()), c.result);
    EXPECT_EQ(ServerTree(), c.serverAfter);
    EXPECT_EQ(LocalFiles(), c.localAfter);
    Names added;
    for (const auto &a : Added())
        added.push_back(a == claim ? "CLAIM" : a);
    EXPECT_EQ(added, c.added);
    ASSERT_EQ(Messages().size(), c.messages.size()) << ::testing::PrintToString(Messages());
    for (size_t i = 0; i < c.messages.size(); ++i)
        EXPECT_THAT(Messages()[i], HasSubstr(c.messages[i]));
    for (const auto &text : c.statusHas)
        EXPECT_THAT(windows.StatusText(), HasSubstr(text));
    EXPECT_EQ(windows.closed, 1);
}

std::string CaseName(const ::testing::TestParamInfo<ProfileCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Profiles, OtherProfilesTest, ::testing::ValuesIn(kCases), CaseName);

} // namespace
