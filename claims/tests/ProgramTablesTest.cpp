#include "ProgramTables.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

#include "DbeConnection.h"
#include "Registry.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Practice = std::pair<std::string, std::string>;
using ::testing::EndsWith;
using ::testing::StartsWith;

const char *const kRegKey = "Software\\Corvasta Computer Solutions\\PellworthEMC";

class ProgramTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        fs::create_directories(data);
        fs::create_directories(practice);
    }

    // Runs one statement on a folder of free tables.
    static void Exec(const std::string &folder, const std::string &sql, TDbeTableType type = ttDbeNDT)
    {
        TDbeConnection connection;
        connection.SetConnectPath(folder);
        TDbeQuery query;
        query.SetDbeConnection(&connection);
        query.SetSourceTableType(type);
        query.SetSQL({sql});
        query.ExecSQL();
    }

    static std::vector<Practice> Rows(const std::string &folder, const std::string &table = "KVDBLIST",
                                      TDbeTableType type = ttDbeNDT)
    {
        TDbeConnection connection;
        connection.SetConnectPath(folder);
        TDbeQuery query;
        query.SetDbeConnection(&connection);
        query.SetSourceTableType(type);
        query.SetSQL({"Select NAME, PATH From \"" + table + "\""});
        std::vector<Practice> rows;
        for (query.Open(); !query.Eof(); query.Next())
            rows.emplace_back(query.FieldByName("NAME").AsString(), query.FieldByName("PATH").AsString());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // An older practice list as the program's earlier versions left it.
    void MakeOldList(const std::vector<Practice> &rows, int pathWidth = 75)
    {
        Exec(data, "Create Table \"KVDBLIST\" (\"PATH\" Char (" + std::to_string(pathWidth) + "), \"NAME\" Char (40))",
             ttDbeCDX);
        for (const auto &[name, path] : rows)
            Exec(data, "Insert Into KVDBLIST (NAME, PATH) Values ('" + name + "', '" + path + "')", ttDbeCDX);
        ASSERT_TRUE(OldListThere());
        TempFolder::WriteText(data + "/KVDBLIST.cdx", "index");
        TRegIniFile().WriteString(kRegKey, "MULTIPRACTICE", "1");
        TRegIniFile().WriteString(kRegKey, "ROOTDATAPATH", "C:\\PELLWRTH\\");
    }

    bool OldListThere() const { return fs::exists(FindFile(data, "KVDBLIST.dbf")); }
    static bool RegValue(const char *name) { return TRegIniFile().ValueExists(kRegKey, name); }
    static std::string FindFile(const std::string &folder, const std::string &name)
    {
        for (const auto &e : fs::directory_iterator(folder)) {
            std::string a = e.path().filename().string(), b = name;
            std::transform(a.begin(), a.end(), a.begin(), ::toupper);
            std::transform(b.begin(), b.end(), b.begin(), ::toupper);
            if (a == b)
                return e.path().string();
        }
        return folder + "/" + name;
    }

    TempFolder temp;
    std::string data = temp / "data", practice = temp / "practice";
    TDbeConnection CorVasta, connRootpath;
    TProgramTables tables{CorVasta, connRootpath};
    ScriptedPrompter prompter;
};

TEST_F(ProgramTablesTest, FirstStartMakesAnEmptyListAndLeavesTheRegistryAlone)
{
    TRegIniFile().WriteString(kRegKey, "MULTIPRACTICE", "1");
    tables.MakeDBList(data);
    EXPECT_TRUE(fs::exists(FindFile(data, "KVDBLIST.NDT")));
    EXPECT_TRUE(Rows(data).empty());
    EXPECT_TRUE(RegValue("MULTIPRACTICE"));
}

TEST_F(ProgramTablesTest, OlderListIsCarriedOverAndThenRemoved)
{
    const std::vector<Practice> old = {{"North Clinic", "/srv/north/"}, {"Family Care", "/srv/family/"},
                                       {"Back Center", "/srv/back/"}};
    MakeOldList(old);
    tables.MakeDBList(data);
    std::vector<Practice> expected = old;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Rows(data), expected);
    EXPECT_FALSE(OldListThere());
    EXPECT_FALSE(fs::exists(data + "/KVDBLIST.cdx"));
    EXPECT_FALSE(RegValue("MULTIPRACTICE"));
    EXPECT_FALSE(RegValue("ROOTDATAPATH"));
}

TEST_F(ProgramTablesTest, ARowThatCannotBeCopiedIsNamedAndTheOthersStay)
{
    // A folder longer than the new list's PATH column cannot be copied.
    const std::string longPath = "/srv/" + std::string(90, 'p') + "/";
    MakeOldList({{"North Clinic", "/srv/north/"}, {"Long Path", longPath}, {"West", "/srv/west/"}}, 120);
    tables.MakeDBList(data, &prompter);
    EXPECT_EQ(Rows(data), (std::vector<Practice>{{"North Clinic", "/srv/north/"}, {"West", "/srv/west/"}}));
    ASSERT_EQ(prompter.texts().size(), 1u);
    const std::string message = prompter.texts()[0];
    EXPECT_EQ(message.rfind("The practice \"Long Path\" (" + longPath + ") was not copied to the new practice list: ", 0),
              0u)
        << message;
    EXPECT_NE(message.find("its folder is longer than the 75 characters the list keeps."), std::string::npos)
        << message;
    // The older list is untouched, so nothing of it is lost.
    EXPECT_TRUE(OldListThere());
    EXPECT_TRUE(fs::exists(data + "/KVDBLIST.cdx"));
    EXPECT_TRUE(RegValue("MULTIPRACTICE"));
    EXPECT_TRUE(RegValue("ROOTDATAPATH"));
    EXPECT_EQ(Rows(data, "KVDBLIST.DBF", ttDbeCDX).size(), 3u);

    // The next start finds the list and goes on without asking again.
    tables.MakeDBList(data, &prompter);
    EXPECT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(Rows(data).size(), 2u);
}

TEST_F(ProgramTablesTest, SecondStartChangesNothing)
{
    tables.MakeDBList(data);
    AddPractice(tables.PracticeList, "North Clinic", "/srv/north/");
    tables.qryKVDBList.Close();
    MakeOldList({{"Old One", "/srv/old/"}});
    tables.MakeDBList(data);
    EXPECT_EQ(Rows(data), (std::vector<Practice>{{"North Clinic", "/srv/north/"}}));
    EXPECT_TRUE(OldListThere());
    EXPECT_TRUE(RegValue("MULTIPRACTICE"));
}

TEST_F(ProgramTablesTest, MissingDataFolderIsSilent)
{
    EXPECT_NO_THROW(tables.MakeDBList(temp / "missing"));
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST_F(ProgramTablesTest, ListIsReadByNameAndDeleteRemovesEveryEqualRow)
{
    tables.MakeDBList(data);
    OpenPracticeList(tables.PracticeList, data);
    AddPractice(tables.PracticeList, "West", "/srv/west/");
    AddPractice(tables.PracticeList, "East", "/srv/east/");
    AddPractice(tables.PracticeList, "East", "/srv/east/");
    AddPractice(tables.PracticeList, "East", "/srv/east2/");
    TDbeQuery &list = tables.qryKVDBList;
    ASSERT_TRUE(list.Active());
    std::vector<std::string> names;
    for (list.First(); !list.Eof(); list.Next())
        names.push_back(list.FieldByName("NAME").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"East", "East", "East", "West"}));

    DeletePractice(tables.PracticeList, "East", "/srv/east/");
    EXPECT_TRUE(list.Active());
    EXPECT_EQ(Rows(data), (std::vector<Practice>{{"East", "/srv/east2/"}, {"West", "/srv/west/"}}));
}

// ---- the verification table ----

class VerificationTableTest : public ProgramTablesTest {
protected:
    void SetUp() override
    {
        ProgramTablesTest::SetUp();
        CorVasta.SetConnectPath(practice + "/");
    }

    void MakeVerTables() { tables.MakeVerTables(prompter, [this] { ++pumps; }); }

    int VerifyRows()
    {
        TDbeConnection connection;
        connection.SetConnectPath(practice);
        TDbeQuery rows;
        rows.SetDbeConnection(&connection);
        rows.SetSQL({"Select Count(*) n From KVVERIFY"});
        rows.Open();
        return rows.FieldByName("n").AsInteger();
    }

    int pumps = 0;
};

TEST_F(VerificationTableTest, MissingTableIsCreatedWithItsIndexes)
{
    MakeVerTables();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_FALSE(CorVasta.IsConnected());
    TDbeTable table;
    table.SetDbeConnection(&CorVasta);
    table.SetTableName("KVVERIFY.NDT");
    table.Open();
    EXPECT_TRUE(table.IsEmpty());
    table.UpdateIndexDefs();
    std::vector<std::string> indexes;
    for (int i = 0; i < table.IndexDefs().Count(); ++i)
        indexes.push_back(table.IndexDefs()[i].Name);
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes, (std::vector<std::string>{"FILEID", "INVOICE", "PAYOR"}));
}

TEST_F(VerificationTableTest, ExistingTableIsRecreatedEmptyAndOlderFilesGo)
{
    MakeVerTables();
    Exec(practice, "Insert Into KVVERIFY (PAYOR, INVOICE) Values ('MEDICARE', 1200)");
    TempFolder::WriteText(practice + "/KVVerify.dbf", "old");
    TempFolder::WriteText(practice + "/KVVERIFY.cdx", "old");
    MakeVerTables();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(VerifyRows(), 0);
    EXPECT_FALSE(fs::exists(practice + "/KVVerify.dbf"));
    EXPECT_FALSE(fs::exists(practice + "/KVVERIFY.cdx"));
}

TEST_F(VerificationTableTest, TableHeldOpenIsReportedAndNotRecreated)
{
    MakeVerTables();
    TDbeConnection other;
    other.SetConnectPath(practice);
    TDbeTable held;
    held.SetDbeConnection(&other);
    held.SetTableName("KVVERIFY.NDT");
    held.Open();
    MakeVerTables();
    ASSERT_EQ(prompter.texts().size(), 1u);
    // The file, who has it and what to do.
    EXPECT_THAT(prompter.texts()[0], StartsWith("Unable to remove temporary table. " + practice + "/KVVERIFY.NDT is open "
                                                "in the program on another workstation (the last to build: workstation "));
    EXPECT_THAT(prompter.texts()[0], EndsWith("Close the program there, or let its send end, and press Send again."));
    EXPECT_GT(pumps, 0);
    EXPECT_TRUE(held.Active());
}

// What a workstation stopped while making or filling the table leaves:
// nobody has it open, and it is made anew.
struct Leftover {
    const char *what, *table, *journal;
};

void PrintTo(const Leftover &l, std::ostream *os)
{
    *os << l.what;
}

class VerificationLeftoverTest : public VerificationTableTest, public ::testing::WithParamInterface<Leftover> {};

TEST_P(VerificationLeftoverTest, IsRemovedAndTheTableMadeAnew)
{
    TempFolder::WriteText(practice + "/KVVERIFY.NDT", GetParam().table);
    if (*GetParam().journal)
        TempFolder::WriteText(practice + "/KVVERIFY.NDT-journal", GetParam().journal);
    MakeVerTables();
    EXPECT_TRUE(prompter.shown.empty()) << prompter.texts()[0];
    EXPECT_FALSE(fs::exists(practice + "/KVVERIFY.NDT-journal"));
    Exec(practice, "Insert Into KVVERIFY (PAYOR, INVOICE) Values ('MEDICARE', 1200)");
    EXPECT_EQ(VerifyRows(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stopped, VerificationLeftoverTest,
                         ::testing::Values(Leftover{"empty", "", ""},
                                           Leftover{"half written", "SQLite format 3\0\x10\0", ""},
                                           Leftover{"empty with a journal", "", "journal of a stopped write"}),
                         [](const auto &info) {
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(VerificationTableTest, TheMadeTableIsTheFolderGroupsWhateverTheUmask)
{
    const mode_t old = umask(077);
    MakeVerTables();
    umask(old);
    struct stat table {}, folder {};
    ASSERT_EQ(stat((practice + "/KVVERIFY.NDT").c_str(), &table), 0);
    ASSERT_EQ(stat(practice.c_str(), &folder), 0);
    EXPECT_EQ(table.st_mode & 0777, 0660u);
    EXPECT_EQ(table.st_gid, folder.st_gid);
}

// ---- table types ----

struct NameCase {
    const char *name;
    TDbeTableType type;
    const char *expected;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name << " type " << c.type;
}

class TableNameForTypeTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TableNameForTypeTest, ReplacesTheExtension)
{
    EXPECT_EQ(TableNameForType(GetParam().name, GetParam().type), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, TableNameForTypeTest,
                         ::testing::Values(NameCase{"BILLING DETAIL.ndt", ttDbeCDX, "BILLING DETAIL.dbf"},
                                           NameCase{"BILLING DETAIL.dbf", ttDbeNDT, "BILLING DETAIL.ndt"},
                                           NameCase{"Employee.ndt", ttDbeCDX, "EMPLOYEE.dbf"},
                                           NameCase{"patient.NDT", ttDbeNDT, "PATIENT.ndt"},
                                           NameCase{"BILLING", ttDbeCDX, "BILLING.dbf"},
                                           NameCase{"CONTACT.ndt", ttDbeNTX, "CONTACT.ndt"},
                                           NameCase{"CONTACT.ndt", ttDbeDefault, "CONTACT.ndt"}));

TEST(ChangeTableTypeTest, SwitchesATableAndAQueryAndBack)
{
    TDbeTable table;
    table.SetTableName("BILLING DETAIL.ndt");
    ChangeTableType(table, ttDbeCDX);
    EXPECT_EQ(table.TableType(), ttDbeCDX);
    EXPECT_EQ(table.TableName(), "BILLING DETAIL.dbf");
    ChangeTableType(table, ttDbeNDT);
    EXPECT_EQ(table.TableType(), ttDbeNDT);
    EXPECT_EQ(table.TableName(), "BILLING DETAIL.ndt");

    TDbeQuery query;
    ChangeTableType(query, ttDbeCDX);
    EXPECT_EQ(query.SourceTableType(), ttDbeCDX);
}

// ---- the service-line filter ----

TEST_F(ProgramTablesTest, ServiceLineFilterShowsChargesNotBilledToThePatient)
{
    Exec(practice, "Create Table \"BILLING DETAIL\" (INVOICE Integer, LINE Integer, CODE_TYPE Char(2), BILL_PAT Logical)");
    const char *rows[] = {"1, 1, 'CH', False", "1, 2, 'PY', False", "1, 3, 'CH', True", "1, 4, 'CH', NULL",
                          "1, 5, 'AD', False", "1, 6, 'CH', False"};
    for (const char *values : rows)
        Exec(practice, std::string("Insert Into \"BILLING DETAIL\" (INVOICE, LINE, CODE_TYPE, BILL_PAT) Values (") +
                           values + ")");
    TDbeConnection connection;
    connection.SetConnectPath(practice);
    TDbeTable tblBillDetail;
    tblBillDetail.SetDbeConnection(&connection);
    tblBillDetail.SetTableName("BILLING DETAIL.ndt");
    tblBillDetail.SetOnFilterRecord(tblBillDetailFilterRecord);
    tblBillDetail.SetFiltered(true);
    tblBillDetail.Open();
    std::vector<int> lines;
    for (tblBillDetail.First(); !tblBillDetail.Eof(); tblBillDetail.Next())
        lines.push_back(tblBillDetail.FieldByName("LINE").AsInteger());
    EXPECT_EQ(lines, (std::vector<int>{1, 4, 6}));
    std::vector<int> back;
    for (tblBillDetail.Last(); !tblBillDetail.Bof(); tblBillDetail.Prior())
        back.push_back(tblBillDetail.FieldByName("LINE").AsInteger());
    EXPECT_EQ(back, (std::vector<int>{6, 4, 1}));
}

} // namespace
