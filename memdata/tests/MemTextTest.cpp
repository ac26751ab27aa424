// Tab-separated text exchange.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MemDataTestSupport.h"

using namespace memtest;

namespace {

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One folder per test: ctest runs the tests of this file side by side.
        folder = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / "memtext" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        dataSet = NewMemData({{"NAME", ftString, 12}, {"N", ftInteger}, {"DAY", ftDate}, {"NOTES", ftMemo}});
    }
    std::string Path(const char *name) const { return (folder / name).string(); }
    static std::string Contents(const std::string &path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void Write(const std::string &path, const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path folder;
    std::unique_ptr<TMemData> dataSet;
};

TEST_F(TextFiles, SaveWritesTheDataFieldsOfEveryRecord)
{
    dataSet->Open();
    AppendRow(*dataSet, {"NAME", "N", "DAY", "NOTES"},
              {"SMITH", 7, Variant::FromDateTime(EncodeDate(2024, 3, 1)), "not saved"});
    AppendRow(*dataSet, {"NAME"}, {"TAB\tBREAK\r\n"});
    dataSet->First();
    dataSet->SaveToTextFile(Path("out.txt"));
    EXPECT_EQ(Contents(Path("out.txt")), "NAME\tN\tDAY\r\n"
                                         "SMITH\t7\t03/01/2024\r\n"
                                         "TAB BREAK  \t\t\r\n");
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "SMITH");
}

TEST_F(TextFiles, SaveOfAClosedDatasetWritesNothing)
{
    dataSet->SaveToTextFile(Path("none.txt"));
    EXPECT_FALSE(std::filesystem::exists(Path("none.txt")));
}

TEST_F(TextFiles, LoadReplacesTheRecordsAndSkipsUnknownColumns)
{
    dataSet->SetSortedField("NAME");
    dataSet->Open();
    AppendRow(*dataSet, {"NAME"}, {"OLD"});
    Write(Path("in.txt"), "GHOST\tNAME\tNOTES\tDAY\tN\n"
                          "x\tWHITE\tignored\t12/25/2023\t2\r\n"
                          "y\tBLACK\t\t\t1\r\n");
    dataSet->LoadFromTextFile(Path("in.txt"));
    EXPECT_EQ(dataSet->RecNo(), 1);
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"BLACK", "WHITE"}));
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"1", "2"}));
    EXPECT_EQ(Column(*dataSet, "DAY"), (Texts{"", "12/25/2023"}));
    EXPECT_EQ(Column(*dataSet, "NOTES"), (Texts{"", ""}));
    EXPECT_TRUE(dataSet->FieldByName("NOTES").IsNull());
    EXPECT_EQ(Column(*dataSet, "RecId"), (Texts{"2", "1"}));
}

TEST_F(TextFiles, SavedFileLoadsBack)
{
    dataSet->Open();
    AppendRow(*dataSet, {"NAME", "N", "DAY"}, {"ONE", 1, Variant::FromDateTime(EncodeDate(1999, 12, 31))});
    AppendRow(*dataSet, {"NAME", "N"}, {"TWO", -2});
    dataSet->SaveToTextFile(Path("trip.txt"));
    auto copy = NewMemData({{"NAME", ftString, 12}, {"N", ftInteger}, {"DAY", ftDate}});
    copy->LoadFromTextFile(Path("trip.txt"));
    EXPECT_EQ(Column(*copy, "NAME"), (Texts{"ONE", "TWO"}));
    EXPECT_EQ(Column(*copy, "N"), (Texts{"1", "-2"}));
    EXPECT_EQ(Column(*copy, "DAY"), (Texts{"12/31/1999", ""}));
}

// Numbers keep every digit, times their milliseconds, and a field without a
// value comes back without one.
TEST_F(TextFiles, SavedValuesLoadBackExactly)
{
    auto values = NewMemData({{"NAME", ftString, 12}, {"X", ftFloat}, {"AT", ftDateTime}, {"T", ftTime}});
    values->Open();
    const TDateTime at = EncodeDateTime(2024, 3, 1, 8, 30, 15, 7);
    const TDateTime time = EncodeTime(23, 59, 59, 999);
    AppendRow(*values, {"NAME", "X", "AT", "T"}, {"ONE", 12345.678901, Variant::FromDateTime(at), Variant::FromDateTime(time)});
    AppendRow(*values, {"X", "AT"}, {0.000001, Variant::FromDateTime(EncodeDate(2024, 3, 1))});
    values->SaveToTextFile(Path("exact.txt"));
    EXPECT_EQ(Contents(Path("exact.txt")), "NAME\tX\tAT\tT\r\n"
                                           "ONE\t12345.678901\t03/01/2024 08:30:15.007\t23:59:59.999\r\n"
                                           "\t1E-6\t03/01/2024\t\r\n");
    values->LoadFromTextFile(Path("exact.txt"));
    values->First();
    EXPECT_EQ(values->FieldByName("X").AsFloat(), 12345.678901);
    EXPECT_DOUBLE_EQ(values->FieldByName("AT").AsDateTime(), at);
    EXPECT_DOUBLE_EQ(values->FieldByName("T").AsDateTime(), time);
    values->Next();
    EXPECT_TRUE(values->FieldByName("NAME").IsNull());
    EXPECT_TRUE(values->FieldByName("T").IsNull());
    EXPECT_EQ(values->FieldByName("X").AsFloat(), 0.000001);
}

TEST_F(TextFiles, EmptyOrMissingFiles)
{
    dataSet->Open();
    AppendRow(*dataSet, {"NAME"}, {"KEPT"});
    Write(Path("empty.txt"), "");
    dataSet->LoadFromTextFile(Path("empty.txt"));
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"KEPT"}));
    EXPECT_EQ(ErrorOf([&] { dataSet->LoadFromTextFile(Path("missing.txt")); })
                  .rfind("Cannot open file \"" + Path("missing.txt") + "\"", 0),
              0u);
}

TEST_F(TextFiles, ABadValueKeepsTheRecordsBeforeIt)
{
    Write(Path("bad.txt"), "NAME\tN\r\nA\t1\r\nB\tnot a number\r\nC\t3\r\n");
    EXPECT_EQ(ErrorOf([&] { dataSet->LoadFromTextFile(Path("bad.txt")); }),
              "'not a number' is not a valid integer value for field 'N'");
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"A"}));
}

} // namespace
