// The program's own statements, as it writes them, against a small practice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DbeTestSupport.h"
#include "dbe.h"
#include <sqlite3.h>

#include "DemoGenerator.h"
#include "EnginePracticeStore.h"
#include "SqlitePracticeStore.h"
#include "frmPellworthQrySql.h"

namespace {

// The builder's claim-group statement with no bounds and the boxes' start state.
std::string ClaimGroups()
{
    std::string sql;
    for (const std::string &line : GroupsStatement({}, {.Champus = false}).SQL)
        sql += line + "\n";
    return sql;
}

// The builder's verification-table script as it runs it.
std::string KVVerifyScript()
{
    std::string sql;
    for (const std::string &line : qryMakeKVVerifySQL)
        sql += line + "\n";
    return sql;
}

class Practice : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        ASSERT_EQ(0u, DbeDDCreate((dir / "PellWorth.ndd").c_str(), 0, "", &conn));
        run(conn,
            "Create Table BILLING (INVOICE Integer, PATIENT Char(10), EMPLOYEE Char(10), INS1_CODE Char(10),"
            " INS2_CODE Char(10), INS1_GUAR Char(10), INS1_BILL Logical, INS1_STAT Char(1), INS1_PAID Logical,"
            " INS1_TYPE Char(1), INS1_DATE Date, CHARGES Money, NOTES Memo);"
            "Create Table CONTACT (CODE Char(10), COMPANY Char(40), ADDRESS1 Char(40), ADDRESS2 Char(40), CITY Char(20), STATE Char(2),"
            " ZIP Char(10), TAX_ID Char(12), GROUPID Char(20), EMC_ID1 Char(15), EMC_ID3 Char(15), TYPE Char(1));"
            "Create Table EMPLOYEE (EMPLOYEE Char(10), TITLE Char(10), LASTNAME Char(20), FIRSTNAME Char(15), MIDDLE Char(15),"
            " ADDRESS1 Char(40), ADDRESS2 Char(40), CITY Char(20), STATE Char(2), ZIP Char(10), SPECIALTY Char(20),"
            " TAX_ID Char(12), SS Char(11), LICENSE Char(20), CLIA Char(20), MEDICARE Char(20), MEDICAID Char(20),"
            " UPIN Char(20), CHAMPUS Char(20), BLUESHIELD Char(20), COMMERCIAL Char(20), MCARE_PART Char(1),"
            " EMC_SITE Char(10), SUPER_DR Char(10), CUSTOM1 Char(20), CUSTOM2 Char(20), CUSTOM3 Char(20),"
            " CUSTOM4 Char(20), CUSTOM5 Char(20), CUSTOM6 Char(20), CUSTOM7 Char(20), CUSTOM8 Char(20),"
            " CUSTOM9 Char(20), CUSTOM10 Char(20), CUSTOM11 Char(20), CUSTOM12 Char(20), CUSTOM13 Char(20),"
            " CUSTOM14 Char(20), CUSTOM15 Char(20), CUSTOM16 Char(20), CUSTOM17 Char(20), CUSTOM18 Char(20),"
            " CUSTOM19 Char(20), CUSTOM20 Char(20), NPI Char(10));"
            "Create Table PATIENT (CODE Char(10), LASTNAME Char(20), FIRSTNAME Char(15));"
            "Create Table \"BILLING HISTORY\" (INVOICE Integer, BATCH Integer, BILL_CODE Char(10), BILL_TYPE Char(2),"
            " \"DESC\" Char(40), METHOD Char(10), \"DATE\" Date, NOTES Memo);"
            "Insert Into CONTACT (CODE, COMPANY, EMC_ID1, TYPE) Values ('MCR', 'Medicare Part B', '00882', 'I');"
            "Insert Into CONTACT (CODE, COMPANY, EMC_ID1, TYPE) Values ('AET', 'Aetna', '60054', 'I');"
            "Insert Into CONTACT (CODE, COMPANY, TYPE) Values ('NOID', 'No Payer Id', 'I');"
            "Insert Into EMPLOYEE (EMPLOYEE, LASTNAME, FIRSTNAME, NPI) Values ('DR1', 'KELLER', 'ANN', '1234567893');"
            "Insert Into EMPLOYEE (EMPLOYEE, LASTNAME, FIRSTNAME, NPI) Values ('DR2', 'OSTROM', 'LEE', '1245319599');"
            "Insert Into PATIENT Values ('PAT1', 'RIVERA', 'ANA');"
            "Insert Into PATIENT Values ('PAT2', 'CHEN', 'BO');"
            // pending, no status, sent, paid, zero charge, champus, no payer id
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_STAT, INS1_PAID, INS1_TYPE, CHARGES, INS1_GUAR)"
            " Values (101, 'PAT1', 'DR1', 'MCR', TRUE, 'P', FALSE, '0', 80, 'PAT1');"
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_PAID, INS1_TYPE, CHARGES)"
            " Values (102, 'PAT2', 'DR1', 'MCR', TRUE, FALSE, '0', 45.5);"
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_STAT, INS1_PAID, INS1_TYPE, CHARGES)"
            " Values (103, 'PAT1', 'DR2', 'AET', TRUE, 'S', FALSE, '5', 60);"
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_STAT, INS1_PAID, INS1_TYPE, CHARGES)"
            " Values (104, 'PAT1', 'DR2', 'AET', TRUE, 'P', TRUE, '5', 60);"
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_STAT, INS1_PAID, INS1_TYPE, CHARGES)"
            " Values (105, 'PAT2', 'DR2', 'AET', TRUE, 'P', FALSE, '5', 0);"
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_STAT, INS1_PAID, INS1_TYPE, CHARGES)"
            " Values (106, 'PAT2', 'DR2', 'AET', TRUE, 'P', FALSE, '2', 30);"
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_STAT, INS1_PAID, INS1_TYPE, CHARGES)"
            " Values (107, 'PAT2', 'DR2', 'NOID', TRUE, 'P', FALSE, '5', 30);"
            "Insert Into BILLING (INVOICE, PATIENT, EMPLOYEE, INS1_CODE, INS1_BILL, INS1_STAT, INS1_PAID, INS1_TYPE, CHARGES)"
            " Values (108, 'PAT2', 'DR2', 'AET', TRUE, 'P', FALSE, '5', 12)");
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }
    DBEHANDLE conn = 0;
};

TEST_F(Practice, ClaimGroupQuerySelectsThePendingGroups)
{
    DBEHANDLE cur = run(conn, ClaimGroups(), true);
    EXPECT_EQ((std::vector<std::string>{"DR1", "DR2"}), column(cur, "EMPLOYEE"));
    EXPECT_EQ((std::vector<std::string>{"MCR", "AET"}), column(cur, "INS1_CODE"));
    EXPECT_EQ((std::vector<std::string>{"Medicare Part B", "Aetna"}), column(cur, "insCompany"));
}

TEST_F(Practice, BillingHistoryInsertAndNextBatch)
{
    DBEHANDLE cur = run(conn, "Select MAX(BATCH) lastbatch From \"BILLING HISTORY\"", true);
    uint16_t empty = 0;
    DbeIsEmpty(cur, "lastbatch", &empty);
    EXPECT_EQ(1, empty);
    DBEHANDLE st = 0;
    DbeCreateSQLStatement(conn, &st);
    ASSERT_EQ(0u, DbePrepareSQL(st, "Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, BILL_CODE, BILL_TYPE, \"DESC\", METHOD,"
                                    " \"DATE\", NOTES) Values (:inv, :btch, :billcode, :billtype, :descr, :meth, :dat, :nots)"));
    DbeSetString(st, "inv", "101", 3);   // integers reach the engine as text
    DbeSetString(st, "btch", "1", 1);
    DbeSetString(st, "billcode", "MCR", 3);
    DbeSetString(st, "billtype", "P", 1);
    DbeSetString(st, "descr", "Electronic claim", 16);
    DbeSetString(st, "meth", "EMC", 3);
    DbeSetJulian(st, "dat", 2460375);    // 5 March 2024
    DbeSetString(st, "nots", "Sent 240305140709p.xmt", 22);
    ASSERT_EQ(0u, DbeExecuteSQL(st, nullptr)) << lastError();
    DbeCloseSQLStatement(st);
    cur = run(conn, "Select MAX(BATCH) lastbatch From \"BILLING HISTORY\"", true);
    EXPECT_EQ("1", field(cur, "lastbatch"));
    cur = run(conn, "Select INVOICE, \"DATE\", NOTES From \"BILLING HISTORY\" Where INVOICE = 101", true);
    EXPECT_EQ("20240305", field(cur, "DATE"));
    EXPECT_EQ("Sent 240305140709p.xmt", field(cur, "NOTES"));

    DbeCreateSQLStatement(conn, &st);
    ASSERT_EQ(0u, DbePrepareSQL(st, "Update BILLING Set INS1_DATE = :insdate, INS1_STAT = :insstat Where INVOICE = :inv"));
    DbeSetJulian(st, "insdate", 2460375);
    DbeSetString(st, "insstat", "S", 1);
    DbeSetString(st, "inv", "102", 3);
    ASSERT_EQ(0u, DbeExecuteSQL(st, nullptr)) << lastError();
    uint32_t changed = 0;
    DbeGetRecordCount(st, DBE_IGNOREFILTERS, &changed);
    EXPECT_EQ(1u, changed);
    DbeCloseSQLStatement(st);
}

TEST_F(Practice, KVVerifyScriptOnTheFreeTableFolder)
{
    DBEHANDLE folder = 0;
    ASSERT_EQ(0u, DbeConnect(dir.c_str(), &folder));
    run(folder, KVVerifyScript());
    EXPECT_TRUE(std::filesystem::exists(dir / "KVVERIFY.NDT"));
    DBEHANDLE t = 0;
    ASSERT_EQ(0u, DbeOpenTable(folder, "KVVERIFY.NDT", nullptr, DBE_NDT, 1, 1, 1, 0, &t));
    uint16_t n = 0;
    DbeGetNumIndexes(t, &n);
    EXPECT_EQ(3, n);
    DBEHANDLE payor = 0;
    ASSERT_EQ(0u, DbeGetIndexHandle(t, "PAYOR", &payor));
    char expr[128];
    uint16_t len = sizeof expr;
    DbeGetIndexExpr(payor, expr, &len);
    EXPECT_EQ("PAYOR;TYPE;FILEID;INVOICE", std::string(expr, len));
    DbeCloseTable(t);
    for (int inv : {102, 101}) {
        DBEHANDLE st = 0;
        DbeCreateSQLStatement(folder, &st);
        ASSERT_EQ(0u, DbePrepareSQL(st, "INSERT INTO KVVERIFY (PAYOR, TYPE, INVOICE, PATIENT) VALUES (:payor, :typ, :inv, :pat)"));
        DbeSetString(st, "payor", "MEDICARE", 8);
        DbeSetString(st, "typ", "MB", 2);
        std::string s = std::to_string(inv);
        DbeSetString(st, "inv", s.c_str(), 3);
        DbeSetEmpty(st, "pat");
        ASSERT_EQ(0u, DbeExecuteSQL(st, nullptr)) << lastError();
        DbeCloseSQLStatement(st);
    }
    run(folder, "Update KVVERIFY Set FILEID = 'BHT0001' Where INVOICE = 101");
    ASSERT_EQ(0u, DbeOpenTable(folder, "KVVerify", nullptr, DBE_NDT, 1, 1, 1, 0, &t));
    DBEHANDLE byInvoice = 0;
    DbeGetIndexHandle(t, "INVOICE", &byInvoice);
    EXPECT_EQ((std::vector<std::string>{"101", "102"}), column(byInvoice, "INVOICE"));
    EXPECT_EQ((std::vector<std::string>{"BHT0001", ""}), column(byInvoice, "FILEID"));
    // The script again on the existing table fails with the engine's text.
    DBEHANDLE st = 0, cur = 0;
    DbeCreateSQLStatement(folder, &st);
    EXPECT_EQ(DBE_ERR_SQL, DbeExecuteSQLDirect(st, KVVerifyScript().c_str(), &cur));
    EXPECT_NE(std::string::npos, lastError().find("already exists"));
    DbeCloseTable(t);
    DbeDisconnect(folder);
}

TEST_F(Practice, OldDbfListIsReadAndItsFileDeletedAfterward)
{
    DBEHANDLE folder = 0;
    ASSERT_EQ(0u, DbeConnect(dir.c_str(), &folder));
    DBEHANDLE st = 0;
    DbeCreateSQLStatement(folder, &st);
    DbeStmtSetTableType(st, DBE_CDX);
    DBEHANDLE cur = 0;
    ASSERT_EQ(0u, DbeExecuteSQLDirect(st, "Create Table KVDBLIST (PATH Char(75), NAME Char(40));"
                                          "Insert Into KVDBLIST Values ('/p/a/', 'Alpha')", &cur)) << lastError();
    DbeCloseSQLStatement(st);
    EXPECT_TRUE(std::filesystem::exists(dir / "KVDBLIST.dbf"));
    cur = run(folder, "Select * From \"KVDBLIST.DBF\"", true);
    EXPECT_EQ((std::vector<std::string>{"Alpha"}), column(cur, "NAME"));
    DbeCloseTable(cur);
    // The program removes the old file itself; the engine makes the new list after it.
    std::filesystem::remove(dir / "KVDBLIST.dbf");
    cur = run(folder, "Create Table KVDBLIST (PATH Char(75), NAME Char(40))");
    EXPECT_TRUE(std::filesystem::exists(dir / "KVDBLIST.ndt"));
    DbeDisconnect(folder);
}

TEST_F(Practice, FindTablesOfAFolderAndOfTheDictionary)
{
    char name[64], file[64];
    uint16_t nl = sizeof name, fl = sizeof file;
    DBEHANDLE find = 0;
    ASSERT_EQ(0u, DbeFindFirstTable62(conn, "", name, &nl, file, &fl, &find));
    EXPECT_EQ("BILLING", std::string(name, nl));
    DbeFindClose(conn, find);
    DBEHANDLE folder = 0;
    DbeConnect(dir.c_str(), &folder);
    run(folder, "Create Table KVSETUP (ID Integer)");
    nl = sizeof name;
    fl = sizeof file;
    std::string mask = (dir / "*.ndt").string();
    ASSERT_EQ(0u, DbeFindFirstTable62(folder, mask.c_str(), name, &nl, file, &fl, &find));
    EXPECT_EQ("KVSETUP", std::string(name, nl));
    EXPECT_EQ("KVSETUP.ndt", std::string(file, fl));
    nl = sizeof name;
    EXPECT_EQ(DBE_ERR_NO_FILE_FOUND, DbeFindNextTable(folder, find, name, &nl));
    DbeFindClose(folder, find);
    DbeDisconnect(folder);
}

// The builder's claim selection, group by group, through the engine on the
// demo practice: the same claims as plain SQLite gives on the same practice.
class DemoPractice : public DbeFolder {
protected:
    void SetUp() override
    {
        DbeFolder::SetUp();
        options.hostile = true;
        {
            demo::EnginePracticeStore store((dir / "PellWorth.ndd").string());
            demo::GenerateDemoPractice(store, options);
        }
        ASSERT_EQ(0u, DbeConnect((dir / "PellWorth.ndd").c_str(), &conn)) << lastError();
    }
    void TearDown() override
    {
        DbeDisconnect(conn);
        DbeFolder::TearDown();
    }

    static std::string joined(const StringList &lines)
    {
        std::string sql;
        for (const std::string &line : lines)
            sql += line + "\n";
        return sql;
    }
    // Rows of a statement run through the engine: the values of the named columns, "|"-joined.
    std::vector<std::string> engineRows(const TSelectionStatement &st, const std::vector<const char *> &names)
    {
        DBEHANDLE h = 0, cur = 0;
        DbeCreateSQLStatement(conn, &h);
        EXPECT_EQ(0u, DbePrepareSQL(h, joined(st.SQL).c_str())) << lastError();
        for (const TSelectionParam &p : st.Params) {
            if (p.Integer)
                EXPECT_EQ(0u, DbeSetLong(h, p.Name.c_str(), *p.Integer)) << p.Name;
            else
                EXPECT_EQ(0u, DbeSetString(h, p.Name.c_str(), p.Text.c_str(), static_cast<uint32_t>(p.Text.size()))) << p.Name;
        }
        EXPECT_EQ(0u, DbeExecuteSQL(h, &cur)) << lastError();
        std::vector<std::string> rows;
        uint16_t eof = 1;
        if (cur)
            DbeGotoTop(cur);
        for (; cur && DbeAtEOF(cur, &eof) == 0 && !eof; DbeSkip(cur, 1)) {
            std::string row;
            for (const char *n : names)
                row += field(cur, n) + "|";
            rows.push_back(row);
        }
        DbeCloseSQLStatement(h);
        return rows;
    }
    // The same through plain SQLite on a practice made from the same options.
    std::vector<std::string> sqliteRows(sqlite3 *db, const TSelectionStatement &st, const std::vector<const char *> &names)
    {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, joined(st.SQL).c_str(), -1, &stmt, nullptr)) << sqlite3_errmsg(db);
        for (const TSelectionParam &p : st.Params) {
            const int index = sqlite3_bind_parameter_index(stmt, (":" + p.Name).c_str());
            if (p.Integer)
                sqlite3_bind_int(stmt, index, *p.Integer);
            else
                sqlite3_bind_text(stmt, index, p.Text.c_str(), -1, SQLITE_TRANSIENT);
        }
        std::vector<std::string> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (const char *n : names)
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    if (std::string(sqlite3_column_name(stmt, c)) == n) {
                        const auto *text = sqlite3_column_text(stmt, c);
                        row += std::string(text ? reinterpret_cast<const char *>(text) : "") + "|";
                    }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    // Every claim of every group: invoice and patient, with the group they came in.
    template <typename Run> std::vector<std::string> selection(Run run)
    {
        const TSelectionStatement groups = GroupsStatement({}, {});
        std::vector<std::string> out;
        for (const std::string &group : run(groups, std::vector<const char *>{"EMPLOYEE", "INS1_CODE"})) {
            const size_t bar = group.find('|');
            TSelectionStatement claims = ClaimsStatement({}, {});
            claims.Params.push_back({"emp", group.substr(0, bar), std::nullopt});
            claims.Params.push_back({"ins1", group.substr(bar + 1, group.size() - bar - 2), std::nullopt});
            for (const std::string &claim : run(claims, std::vector<const char *>{"INVOICE", "PATIENT"}))
                out.push_back(group + claim);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    demo::DemoOptions options;
    DBEHANDLE conn = 0;
};

TEST_F(DemoPractice, ClaimSelectionGivesWhatPlainSqliteGives)
{
    const auto engine = selection([&](const TSelectionStatement &st, const std::vector<const char *> &names) {
        return engineRows(st, names);
    });
    const std::string plainFile = (dir / "plain.sqlite").string();
    {
        demo::SqlitePracticeStore store(plainFile);
        demo::GenerateDemoPractice(store, options);
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(plainFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    const auto plain = selection([&](const TSelectionStatement &st, const std::vector<const char *> &names) {
        return sqliteRows(db, st, names);
    });
    sqlite3_close(db);
    EXPECT_FALSE(engine.empty());
    EXPECT_EQ(plain, engine);
}

} // namespace
