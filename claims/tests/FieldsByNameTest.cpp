// The builder's kept fields: plain and prefixed names read the row's values,
// in any order, and a query whose fields were made anew is read through them.
#include <gtest/gtest.h>

#include "DbeConnection.h"
#include "TempFolder.h"
#include "frmPellworthQryData.h"

namespace {

class FieldsByNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.SetConnectPath(folder.Path());
        query.SetDbeConnection(&connection);
        Run("Create Table PEOPLE (CODE Char(4), pLASTNAME Char(20), guarp1LASTNAME Char(20))");
        Run("Insert Into PEOPLE Values ('A1', 'SMITH', 'JONES')");
        Run("Insert Into PEOPLE Values ('B2', 'ADAMS', 'BAKER')");
    }
    void Run(const std::string &sql)
    {
        query.Close();
        query.SetSQL({sql});
        query.ExecSQL();
    }
    void Select(const std::string &sql)
    {
        query.Close();
        query.SetSQL({sql});
        query.Open();
    }

    TempFolder folder;
    TDbeConnection connection;
    TDbeQuery query;
};

TEST_F(FieldsByNameTest, PlainAndPrefixedNamesReadTheRowInAnyOrder)
{
    Select("Select CODE, pLASTNAME, guarp1LASTNAME From PEOPLE Order By CODE");
    TFieldsByName fields(query);
    const char *patient = "p", *guarantor = "guarp1";
    EXPECT_EQ("A1", Text(fields("CODE")));
    EXPECT_EQ("SMITH", Text(fields(patient, "LASTNAME")));
    EXPECT_EQ("JONES", Text(fields(guarantor, "LASTNAME")));
    query.Next();
    // Out of the order the first row was read in.
    EXPECT_EQ("BAKER", Text(fields(guarantor, "LASTNAME")));
    EXPECT_EQ("B2", Text(fields("CODE")));
    EXPECT_EQ("ADAMS", Text(fields(patient, "LASTNAME")));
    EXPECT_THROW(fields(patient, "MISSING"), std::exception);
}

TEST_F(FieldsByNameTest, FieldsMadeAnewAreFoundAgain)
{
    Select("Select CODE, pLASTNAME From PEOPLE Order By CODE");
    TFieldsByName fields(query);
    const char *patient = "p";
    EXPECT_EQ("SMITH", Text(fields(patient, "LASTNAME")));
    // Other columns in another order: the query makes new field objects.
    Select("Select guarp1LASTNAME, pLASTNAME, CODE From PEOPLE Order By CODE Desc");
    EXPECT_EQ("ADAMS", Text(fields(patient, "LASTNAME")));
    EXPECT_EQ("B2", Text(fields("CODE")));
}

TEST_F(FieldsByNameTest, ANameInAReusedBufferFindsItsOwnField)
{
    Select("Select CODE, pLASTNAME From PEOPLE Order By CODE");
    TFieldsByName fields(query);
    std::string prefix = "p", name = "LASTNAME";
    EXPECT_EQ("SMITH", Text(fields(prefix.c_str(), name.c_str())));
    prefix.clear();
    name.replace(0, name.size(), "CODE");
    EXPECT_EQ("A1", Text(fields(prefix.c_str(), name.c_str())));
    EXPECT_EQ("A1", Text(fields(nullptr, name.c_str())));
}

} // namespace
