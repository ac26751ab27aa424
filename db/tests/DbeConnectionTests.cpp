// TDbeConnection on dictionaries and free-table folders made by the tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DbeConnection.h"
#include "DbeTable.h"
#include "ScopedEnv.h"
#include "dbe.h"

namespace fs = std::filesystem;

namespace {

class Connections : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("dbconn_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                           "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        dd = (dir / "PellWorth.ndd").string();
        DBEHANDLE h = 0;
        ASSERT_EQ(0u, DbeDDCreate(dd.c_str(), 0, "", &h));
        run(h, "Create Table PRACTICE (NAME Char(40), PROGRAM Integer)");
        ASSERT_EQ(0u, DbeDDCreateUser(h, "Staff", "clerk", "pw-123", ""));
        DbeDisconnect(h);
    }
    void TearDown() override { fs::remove_all(dir); }
    static void run(DBEHANDLE h, const char *sql)
    {
        DBEHANDLE st = 0, cur = 0;
        DbeCreateSQLStatement(h, &st);
        ASSERT_EQ(0u, DbeExecuteSQLDirect(st, sql, &cur));
        DbeCloseSQLStatement(st);
    }
    void login(TDbeConnection &c)
    {
        c.SetConnectPath(dd);
        c.LoginPrompt = false;
        c.Username = "clerk";
        c.Password = "pw-123";
    }
    fs::path dir;
    std::string dd;
};

TEST_F(Connections, DictionaryOrFolderByThePath)
{
    TDbeConnection c;
    c.SetConnectPath((dir / "pellworth.ndd").string());
    EXPECT_TRUE(c.IsDictionaryConnection());
    c.SetConnectPath(dir.string());
    EXPECT_FALSE(c.IsDictionaryConnection());
    c.SetIsConnected(true);
    EXPECT_EQ("Local", c.GetConnectionType());
    EXPECT_NE(0u, c.ConnectionHandle());
    EXPECT_EQ(dir.string(), c.ConnectPath());
}

TEST_F(Connections, DatabasePathDropsTheDictionaryFile)
{
    TDbeConnection c;
    c.SetConnectPath("PellWorth.NDD");
    EXPECT_EQ("./", c.DatabasePath());
    c.SetConnectPath("/data/practice/PellWorth.ndd");
    EXPECT_EQ("/data/practice/", c.DatabasePath());
    c.SetConnectPath("/data/practice/");
    EXPECT_EQ("/data/practice/", c.DatabasePath());
}

TEST_F(Connections, ConnectingTwiceFiresNothingMore)
{
    TDbeConnection c;
    int connects = 0, disconnects = 0;
    c.AfterConnect = [&](TDbeConnection &) { ++connects; };
    c.AfterDisconnect = [&](TDbeConnection &) { ++disconnects; };
    c.SetConnectPath(dir.string());
    c.SetIsConnected(true);
    c.SetIsConnected(true);
    c.SetIsConnected(false);
    c.SetIsConnected(false);
    EXPECT_EQ(1, connects);
    EXPECT_EQ(1, disconnects);
}

TEST_F(Connections, ConfigurationMessages)
{
    TDbeConnection c;
    try {
        c.SetIsConnected(true);
        FAIL();
    } catch (const DbeConnectionError &e) {
        EXPECT_STREQ("Must specify connection string before getting a server connection.", e.what());
    }
    EXPECT_FALSE(c.IsConnected());
    c.SetConnectPath(dir.string());
    c.Connect();
    try {
        c.SetConnectPath("/elsewhere");
        FAIL();
    } catch (const DbeConnectionError &e) {
        EXPECT_STREQ("The TDbeConnection.ConnectPath may not be changed when IsConnected is TRUE", e.what());
    }
    try {
        c.SetAliasName("X");
        FAIL();
    } catch (const DbeConnectionError &e) {
        EXPECT_STREQ("The TDbeConnection.AliasName may not be changed when IsConnected is TRUE", e.what());
    }
    c.Disconnect();
    try {
        c.GetHandle();
        FAIL();
    } catch (const DbeConnectionError &e) {
        EXPECT_STREQ("No connection to Dbe server.", e.what());
    }
}

TEST_F(Connections, AliasesFromDbeIni)
{
    // A configuration folder of the test's own, also when run outside CTest.
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    fs::path cfg = dir / "config" / "CorVastaEMC";
    fs::create_directories(cfg);
    // A "dbe.ini" in the program's folder without these aliases is passed over.
    const fs::path programIni = fs::read_symlink("/proc/self/exe").parent_path() / "dbe.ini";
    std::ofstream(programIni) << "[Databases]\nOTHER=/nowhere;A\n";
    std::ofstream(cfg / "dbe.ini") << "[Databases]\nPRACTICE=" << dd << ";a\nFOLDER=" << dir.string() << ";C\n";
    TDbeConnection c;
    c.SetAliasName("practice");
    EXPECT_TRUE(c.IsDictionaryConnection());
    EXPECT_EQ(3, c.AliasTableType());
    EXPECT_EQ(dir.string() + "/", c.DatabasePath());
    c.LoginPrompt = false;
    c.Username = "clerk";
    c.Password = "pw-123";
    c.Connect();
    EXPECT_TRUE(c.IsConnected());
    c.Disconnect();
    c.SetAliasName("FOLDER");
    EXPECT_EQ(1, c.AliasTableType());
    c.SetAliasName("NOSUCH");
    try {
        c.Connect();
        FAIL();
    } catch (const DbeConnectionError &e) {
        EXPECT_STREQ("TDbeConnection.AliasName is not valid", e.what());
    }
    fs::remove(programIni);
}

TEST_F(Connections, LoginRefusedAndAccepted)
{
    TDbeConnection c;
    login(c);
    c.Password = "wrong";
    EXPECT_THROW(c.Connect(), DbeError);
    EXPECT_FALSE(c.IsConnected());
    c.LoginPrompt = true;
    c.OnLogin = [](TDbeConnection &, std::string &user, std::string &password) {
        user = "clerk";
        password = "pw-123";
    };
    c.Connect();
    EXPECT_TRUE(c.IsConnected());
    EXPECT_EQ("clerk", c.Username);
    EXPECT_EQ("wrong", c.Password); // the entered password is not written back
    EXPECT_EQ("Staff", c.UserGroupText());
}

TEST_F(Connections, LoginDialogCancelled)
{
    TDbeConnection c;
    c.Name = "Datapath";
    c.SetConnectPath(dd);
    TDbeConnection::LoginDialog = [](const std::string &, std::string &, std::string &) { return false; };
    try {
        c.Connect();
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_STREQ("Cannot connect to database 'Datapath'", e.what());
    }
    TDbeConnection::LoginDialog = nullptr;
}

TEST_F(Connections, TransactionsThroughTheConnection)
{
    TDbeConnection c;
    login(c);
    std::vector<std::string> events;
    c.BeforeRollback = [&](TDbeConnection &) { events.push_back("before"); };
    c.AfterRollback = [&](TDbeConnection &) { events.push_back("after"); };
    c.Connect();
    c.BeginTransaction();
    EXPECT_EQ(1, c.Execute("Insert Into PRACTICE (NAME) Values ('Gone')"));
    c.CreateSavepoint("sp");
    c.Execute("Insert Into PRACTICE (NAME) Values ('Gone too')");
    c.RollbackSavepoint("sp");
    c.Rollback();
    EXPECT_FALSE(c.TransactionActive());
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), events);
    DBEHANDLE cur = 0;
    c.Execute("Select count(*) N From PRACTICE", nullptr, &cur);
    char buf[16];
    uint32_t len = sizeof buf;
    DbeGetField(cur, "N", buf, &len, DBE_TRIM);
    EXPECT_EQ("0", std::string(buf, len));
    c.BeginTransaction();
    c.Execute("Insert Into PRACTICE (NAME) Values ('Kept')");
    c.Commit();
    EXPECT_EQ(1, c.Execute("Update PRACTICE Set PROGRAM = 4"));
}

TEST_F(Connections, ExecuteBindsParametersByType)
{
    TDbeConnection c;
    login(c);
    TParams params;
    params.CreateParam(ftString, "nam", ptInput).SetAsString("Riverside Chiropractic");
    params.CreateParam(ftInteger, "prog", ptInput).SetAsInteger(41234);
    EXPECT_EQ(1, c.Execute("Insert Into PRACTICE (NAME, PROGRAM) Values (:nam, :prog)", &params, nullptr, true));
    EXPECT_EQ(1, c.Execute("Insert Into PRACTICE (NAME, PROGRAM) Values (:nam, :prog)", &params, nullptr, true));
    TParams bad;
    bad.CreateParam(ftUnknown, "x", ptInput).SetValue(Variant(std::string("v")));
    bad[0].DataType = ftUnknown;
    try {
        c.Execute("Select * From PRACTICE Where NAME = :x", &bad);
        FAIL();
    } catch (const EDBEDatabaseError &e) {
        EXPECT_EQ(5121u, e.ErrorCode);
        EXPECT_STREQ("The field named: 'x' has the DataType of ftUnknown, which is invalid.", e.what());
    }
    TParams none;
    none.CreateParam(ftUnknown, "x", ptInput);
    EXPECT_EQ(0, c.Execute("Update PRACTICE Set PROGRAM = 1 Where NAME = :x", &none));
    try {
        c.Execute("Select NOSUCH From PRACTICE");
        FAIL();
    } catch (const EDBEDatabaseError &e) {
        EXPECT_EQ(7200u, e.ErrorCode);
        EXPECT_NE(0, e.NativeError);
    }
}

TEST_F(Connections, SameNameInTwoWindowsBindsEachToItsOwn)
{
    int windowA = 0, windowB = 0;
    TDbeConnection a(&windowA, "frmPatientSrch"), b(&windowB, "frmInsSrch");
    a.Name = b.Name = "connSearch";
    EXPECT_EQ(&a, TDbeConnection::FindForDatabaseName("CONNSEARCH", &windowA));
    EXPECT_EQ(&b, TDbeConnection::FindForDatabaseName("connSearch", &windowB));
    EXPECT_EQ(&b, TDbeConnection::FindForDatabaseName("frmInsSrch.connSearch", nullptr));
    EXPECT_EQ(nullptr, TDbeConnection::FindForDatabaseName("other", &windowA));
}

TEST_F(Connections, RenamingAConnectionRenamesTheDataSetsThatNamedIt)
{
    int window = 0, otherWindow = 0;
    TDbeConnection conn(&window, "frmPracSrch"), other(&otherWindow, "frmInsSrch");
    conn.Name = other.Name = "connSearch";
    TDbeTable bound(&window), qualified, elsewhere(&otherWindow), unrelated;
    bound.SetDatabaseName("connSearch");
    qualified.SetDatabaseName("frmPracSrch.connSearch");
    elsewhere.SetDatabaseName("connSearch");
    unrelated.SetDatabaseName(dir.string());
    ASSERT_EQ(bound.DbeConnection(), &conn);
    ASSERT_EQ(elsewhere.DbeConnection(), &other);
    conn.SetName("connPractice");
    EXPECT_EQ("connPractice", conn.Name);
    EXPECT_EQ("connPractice", bound.DatabaseName());
    EXPECT_EQ("frmPracSrch.connPractice", qualified.DatabaseName());
    EXPECT_EQ("connSearch", elsewhere.DatabaseName()); // bound to the other connection
    EXPECT_EQ(dir.string(), unrelated.DatabaseName());
}

TEST_F(Connections, ExecuteWithOptionsGivesTheStatementItsTableType)
{
    TDbeConnection c;
    c.SetConnectPath(dir.string());
    TDbeConnection::TStatementOptions dbf;
    dbf.TableType = DBE_CDX;
    c.ExecuteWithOptions("Create Table VISITS (N Integer)", nullptr, nullptr, false, dbf);
    c.ExecuteWithOptions("Insert Into VISITS (N) Values (1)", nullptr, nullptr, false, dbf);
    c.ExecuteWithOptions("Insert Into VISITS (N) Values (2)", nullptr, nullptr, false, dbf);
    c.Execute("Create Table VISITS (N Integer)");
    EXPECT_TRUE(fs::exists(dir / "VISITS.dbf"));
    EXPECT_TRUE(fs::exists(dir / "VISITS.ndt"));
    const auto count = [&](const TDbeConnection::TStatementOptions *options) {
        DBEHANDLE cur = 0;
        if (options)
            c.ExecuteWithOptions("Select * From VISITS", nullptr, &cur, false, *options);
        else
            c.Execute("Select * From VISITS", nullptr, &cur);
        uint32_t n = 0;
        DbeGetRecordCount(cur, DBE_IGNOREFILTERS, &n);
        DbeCloseTable(cur);
        return n;
    };
    EXPECT_EQ(2u, count(&dbf));
    EXPECT_EQ(0u, count(nullptr));
    // This engine keeps no links to other servers.
    EXPECT_EQ(0, c.ActiveLinkCount());
    EXPECT_THROW(c.GetActiveLinks(1), DbeError);
}

TEST_F(Connections, ImplicitConnectionsByFolder)
{
    TDynamicConnList list;
    EXPECT_EQ(0u, list.FindByPath(dir.string()));
    DBEHANDLE h = list.ConnectByPath(dir.string());
    EXPECT_NE(0u, h);
    std::string upper = dir.string();
    for (auto &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(h, list.FindByPath(upper));
    list.DisconnectAll();
    uint16_t alive = 1;
    DbeIsConnectionAlive(h, &alive);
    EXPECT_EQ(0, alive);
}

TEST_F(Connections, TableNamesOfAFolder)
{
    TDbeConnection c;
    c.SetConnectPath(dir.string());
    c.Connect();
    c.Execute("Create Table KVSETUP (ID Integer)");
    std::vector<std::string> names, files;
    c.GetTableAndFileNames(names, files, (dir / "*.ndt").string());
    EXPECT_EQ((std::vector<std::string>{"KVSETUP"}), names);
    EXPECT_EQ((std::vector<std::string>{"KVSETUP.ndt"}), files);
    TDbeConnection d;
    login(d);
    d.Connect();
    EXPECT_EQ((std::vector<std::string>{"PRACTICE"}), d.GetTableNames());
}

TEST(DbeStatementHash, ShortAndLongTexts)
{
    EXPECT_EQ(136518u, DbeStatementHash("abc"));
    EXPECT_EQ(3711908720u, DbeStatementHash("aaaaaaaabbbbbbbb"));
}

} // namespace
