#include "AppFixture.h"

#include "DbeConnection.h"
#include "DbeQuery.h"
#include "dbe.h"

void MakePracticeDatabase(const std::string &folder, const std::string &practType)
{
    std::filesystem::create_directories(folder);
    const std::string dictionary = folder + "/PellWorth.ndd";
    DBEHANDLE handle = 0;
    ASSERT_EQ(DbeDDCreate(dictionary.c_str(), 0, "test practice", &handle), 0u);
    DbeDisconnect(handle);

    TDbeConnection connection;
    connection.SetConnectPath(dictionary);
    TDbeQuery query;
    query.SetDbeConnection(&connection);
    const char *const script[] = {
        "Create Table PRACTICE (NAME Char(40), ADDRESS1 Char(40), ADDRESS2 Char(40), CITY Char(30), STATE Char(2), "
        "ZIP Char(10), PHONE Char(14), FAX Char(14), VERSION Char(10), OPTIONS1 Char(20), PRACT_TYPE Char(1), "
        "PROGRAM Char(10), EID Char(10), CONTACT Char(30), TAXONOMY Char(10), USRECLAIM1 Char(10))",
        "Create Table PATIENT (CODE Char(10), LASTNAME Char(20), FIRSTNAME Char(15), MIDDLE Char(1), BIRTHDATE Date)",
        "Create Index NAME on PATIENT (LASTNAME, FIRSTNAME)",
        "Create Index CODE on PATIENT (CODE)",
        "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME) Values ('A0001', 'ADAMS', 'JOHN')",
        "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME) Values ('SM100', 'ZUCKER', 'ZOE')",
        "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME) Values ('B0002', 'BAKER', 'MARY')",
        "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME) Values ('S0004', 'SNOW', 'JON')",
        "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME) Values ('A0003', 'SMITH', 'JOHN')",
        "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME) Values ('S0007', 'SMALL', 'ANN')",
        "Insert Into PATIENT (CODE, LASTNAME, FIRSTNAME) Values ('J0005', 'JONES', 'AMY')",
        "Create Table CONTACT (CODE Char(10), COMPANY Char(40), EMC_ID1 Char(15), TYPE Char(1))",
        "Create Index COMPANY on CONTACT (COMPANY)",
        "Create Index CODE on CONTACT (CODE)",
        "Insert Into CONTACT (CODE, COMPANY, EMC_ID1, TYPE) Values ('MCR', 'MEDICARE PART B', '12345', 'I')",
        "Insert Into CONTACT (CODE, COMPANY, EMC_ID1, TYPE) Values ('BCBS', 'BLUE CROSS', '54321', 'I')",
        "Insert Into CONTACT (CODE, COMPANY, EMC_ID1, TYPE) Values ('NOID', 'AARDVARK MUTUAL', NULL, 'I')",
        "Insert Into CONTACT (CODE, COMPANY, EMC_ID1, TYPE) Values ('DRX', 'ABLE REFERRALS', '99999', 'R')",
        "Create Table EMPLOYEE (EMPLOYEE Char(10), LASTNAME Char(20), FIRSTNAME Char(15), TAX_ID Char(11), "
        "LICENSE Char(15))",
        "Create Index NAME on EMPLOYEE (LASTNAME, FIRSTNAME)",
        "Create Index EMPLOYEE on EMPLOYEE (EMPLOYEE)",
        "Insert Into EMPLOYEE (EMPLOYEE, LASTNAME, FIRSTNAME, TAX_ID) Values ('DOC1', 'WELBY', 'MARCUS', '123456789')",
        "Insert Into EMPLOYEE (EMPLOYEE, LASTNAME, FIRSTNAME, TAX_ID) Values ('DOC2', 'CASEY', 'BEN', '987654321')",
    };
    for (const char *sql : script) {
        query.SetSQL({sql});
        query.ExecSQL();
    }
    query.SetSQL({"Insert Into PRACTICE (NAME, PRACT_TYPE) Values ('Test Practice', :t)"});
    query.ParamByName("t").SetAsString(practType);
    query.ExecSQL();
}
