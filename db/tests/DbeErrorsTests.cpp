// Building the layer's errors from engine texts, the error guard and the version text.
#include <gtest/gtest.h>

#include "DbeErrors.h"
#include "dbe.h"

namespace {

struct ErrorCase {
    const char *name;      // dataset name, "" for none
    const char *message;
    uint32_t code;
    const char *expectText;
    int32_t native;
    const char *column;
};

class ErrorBuilding : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorBuilding, FillsTheFactsFromTheText)
{
    const ErrorCase &c = GetParam();
    DbeErrorContext ds{c.name, "frmPellworthQry", "Datapath", "/practice/", "BILLING"};
    EDBEDatabaseError e(*c.name ? &ds : nullptr, c.message, c.code);
    EXPECT_STREQ(c.expectText, e.what());
    EXPECT_EQ(c.code, e.ErrorCode);
    EXPECT_EQ(c.native, e.NativeError);
    EXPECT_EQ(c.column, e.ColumnName);
    EXPECT_EQ(*c.name ? "BILLING" : "", e.TableName);
    EXPECT_EQ(*c.name ? "frmPellworthQry" : "", e.OwnerName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorBuilding,
    ::testing::Values(
        ErrorCase{"", "Error 7200: SQL error. NativeError = 2115; bad", 7200, "Error 7200: SQL error. NativeError = 2115; bad", 2115, ""},
        ErrorCase{"", "error 7200: x nativeerror = 12; y", 7200, "error 7200: x nativeerror = 12; y", 12, ""},
        ErrorCase{"", "NativeError = 5; without the number's marker", 7200, "NativeError = 5; without the number's marker", 0, ""},
        ErrorCase{"qryPrac", "Table not found", 7041, "qryPrac: Table not found", 0, ""},
        ErrorCase{"tblBilling", "Minimum value violated for column \"INS1_CODE\" in table", 5148,
                  "tblBilling: Minimum value violated for column \"INS1_CODE\" in table", 0, "INS1_CODE"},
        ErrorCase{"tblBilling", "column \"NOTES\" cannot be null", 5147, "tblBilling: column \"NOTES\" cannot be null", 0, "NOTES"},
        ErrorCase{"tblBilling", "column \"NOTES\" named by another code", 5022,
                  "tblBilling: column \"NOTES\" named by another code", 0, ""},
        ErrorCase{"", "The layer's own check", 5121, "The layer's own check", 0, ""}));

TEST(DbeCheck, RaisesTheEngineLastErrorWithItsCode)
{
    EXPECT_NO_THROW(DbeCheck(0));
    DbeSetLastError(5022, "Record 9 does not exist.");
    DbeErrorContext ds{"tblPatient", "", "", "", "PATIENT"};
    try {
        DbeCheck(5022, &ds);
        FAIL() << "no exception";
    } catch (const EDBEDatabaseError &e) {
        EXPECT_EQ(5022u, e.ErrorCode);
        EXPECT_STREQ("tblPatient: Record 9 does not exist.", e.what());
    }
}

TEST(DbeCheck, GuardSilencesOnlyWhileItLives)
{
    DbeSetLastError(5068, "No current record.");
    try {
        DbeErrorGuard guard;
        EXPECT_NO_THROW(DbeCheck(5068));
        throw std::runtime_error("leaving the guard by an exception");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(DbeErrorGuard::Active());
    EXPECT_THROW(DbeCheck(5068), EDBEDatabaseError);
}

TEST(DbeCheck, ErrorsOfOtherThreadsAreNotSilenced)
{
    DbeErrorGuard guard;
    bool raised = false;
    std::thread([&] {
        DbeSetLastError(5022, "x");
        try {
            DbeCheck(5022);
        } catch (const EDBEDatabaseError &) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
}

TEST(DbeVersion, TextOfLayerAndEngine)
{
    EXPECT_EQ("8.10 (DBE 8.01a)", FormatDbeVersion(8, 1, 'a'));
    EXPECT_EQ("8.10 (DBE 9.12)", FormatDbeVersion(9, 12, ' '));
    EXPECT_EQ("8.10 (DBE 10.00)", FormatDbeVersion(10, 0, '\0'));
    EXPECT_EQ("8.10 (DBE 8.01a)", DbeLayerVersion());
}

} // namespace
