// The program's own statements, as it writes them, against a small practice.
#include <gtest/gtest.h>

#include <filesystem>

#include "DbeTestSupport.h"
#include "dbe.h"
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

const char *ClaimsOfGroup =
    "Select Distinct inv.INVOICE, inv.PATIENT, inv.CHARGES, ins2.COMPANY ins2COMPANY, ins1.EMC_ID1 ins1EMC_ID,\n"
    " pat.LASTNAME pLASTNAME, ins1Guarp.LASTNAME guarp1LastName\n"
    "From CONTACT ins1, PATIENT pat, BILLING inv\n"
    " left outer join CONTACT ins2 on ins2.CODE = inv.INS2_CODE\n"
    " left outer join PATIENT ins1Guarp on ins1Guarp.CODE = inv.INS1_GUAR\n"
    "Where\n"
    "inv.EMPLOYEE = :emp and\n"
    "inv.INS1_CODE = :ins1 and\n"
    "ins1.CODE = inv.INS1_CODE and\n"
    "pat.CODE = inv.PATIENT and\n"
    "inv.INS1_BILL = TRUE and\n"
    "((inv.INS1_STAT = 'P') or (inv.INS1_STAT is Null))\n"
    "and inv.INS1_PAID = FALSE and inv.CHARGES > 0\n";

const char *KVVerifyScript =
    "Create Table KVVerify (PAYOR Char(20), TYPE Char(2), FILEID Char(20), INVOICE Integer, POS Char(3),\n"
    " ProvSOF Char(3), ProvAA Char(3), PatAB Char(3), PatRel Char(3), NonPI Char(3), PATIENT Char(10),\n"
    " Ref_Phy Char(10), Ref_Phy_ID Char(25), Fac_ID Char(25), PROV_ID Char(20), PROV_GRP Char(20), WEIGHT Char(5),\n"
    " TRN_CODE Char(3), TRN_REASON Char(3), DISTANCE Char(5), RND_DESC Char(80), STR_DESC Char(80),\n"
    " CONDITION1 Char(3), CONDITION2 Char(3), CONDITION3 Char(3), CONDITION4 Char(3), CONDITION5 Char(3));\n"
    "Create Index INVOICE on \"KVVERIFY.NDT\" (INVOICE);\n"
    "Create Index FILEID on \"KVVERIFY.NDT\" (FILEID, INVOICE);\n"
    "Create Index PAYOR on \"KVVERIFY.NDT\" (PAYOR, TYPE, FILEID, INVOICE);\n";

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

TEST_F(Practice, ClaimsOfAGroupThroughParametersAndOuterJoins)
{
    DBEHANDLE st = 0, cur = 0;
    DbeCreateSQLStatement(conn, &st);
    ASSERT_EQ(0u, DbePrepareSQL(st, ClaimsOfGroup)) << lastError();
    DbeSetString(st, "emp", "DR1", 3);
    DbeSetString(st, "ins1", "MCR", 3);
    ASSERT_EQ(0u, DbeExecuteSQL(st, &cur)) << lastError();
    EXPECT_EQ((std::vector<std::string>{"101", "102"}), column(cur, "INVOICE"));
    EXPECT_EQ((std::vector<std::string>{"RIVERA", ""}), column(cur, "guarp1LastName"));
    uint16_t type = 0;
    DbeGetFieldType(cur, "CHARGES", &type);
    EXPECT_EQ(DBE_MONEY, type);
    DbeCloseSQLStatement(st);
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
    run(folder, KVVerifyScript);
    EXPECT_TRUE(std::filesystem::exists(dir / "KVVerify.ndt"));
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
    EXPECT_EQ(DBE_ERR_SQL, DbeExecuteSQLDirect(st, KVVerifyScript, &cur));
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

} // namespace
