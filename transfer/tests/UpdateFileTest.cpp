#include "UpdateFile.h"

#include "Convert.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

struct SplitCase {
    const char *text;
    const char *delimiter;
    bool keepEmpty;
    std::vector<std::string> pieces;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << "\"" << c.text << "\" at \"" << c.delimiter << "\"" << (c.keepEmpty ? " keeping empty" : "");
}

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, Splits)
{
    const SplitCase &c = GetParam();
    StringList list = {"left over"};
    SplitString(c.text, c.delimiter, list, c.keepEmpty);
    EXPECT_THAT(list, ElementsAreArray(c.pieces));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStringTest,
    ::testing::Values(SplitCase{"a;b;;c", ";", true, {"a", "b", "", "c"}},
                      SplitCase{"a;b;;c", ";", false, {"a", "b", "c"}},
                      // a delimiter at the very end adds no empty last piece, even when kept
                      SplitCase{"a;b;", ";", true, {"a", "b"}},
                      SplitCase{";a", ";", true, {"", "a"}},
                      SplitCase{";;", ";", true, {"", ""}},
                      SplitCase{"", ";", true, {}},
                      SplitCase{"abc", ";", true, {"abc"}},
                      SplitCase{"a::b::", "::", true, {"a", "b"}},
                      SplitCase{"a;b", "", true, {"a;b"}}));

TEST(UpdateRecordTest, FillsTheFieldsFromTheFirstNinePieces)
{
    const TUpdateRecord r("FILE;CORVASTA_EMC;note;4;2;7;19;1234;SHA256:ab;SIZE:5;extra");
    EXPECT_EQ(r.Kind, "FILE");
    EXPECT_EQ(r.Name, "CORVASTA_EMC");
    EXPECT_EQ(r.Field3, "note");
    EXPECT_EQ(r.Major, 4);
    EXPECT_EQ(r.Minor, 2);
    EXPECT_EQ(r.Release, 7);
    EXPECT_EQ(r.Build, 19);
    EXPECT_EQ(r.Field8, 1234);
    EXPECT_EQ(r.Field9, "SHA256:ab");
    EXPECT_EQ(r.SizeField, "SIZE:5");
    EXPECT_EQ(r.Signature, "extra");
    EXPECT_EQ(r.Line, "FILE;CORVASTA_EMC;note;4;2;7;19;1234;SHA256:ab;SIZE:5;extra");
}

TEST(UpdateRecordTest, EmptyNumbersAreZero)
{
    const TUpdateRecord r("FILE;X;;;;;;;z");
    EXPECT_EQ(r.Major, 0);
    EXPECT_EQ(r.Minor, 0);
    EXPECT_EQ(r.Release, 0);
    EXPECT_EQ(r.Build, 0);
    EXPECT_EQ(r.Field8, 0);
    EXPECT_EQ(r.Field9, "z");
    EXPECT_EQ(r.SizeField, "");
    EXPECT_EQ(r.Signature, "");
}

struct BadLine {
    const char *line;
    bool conversion; // EConvertError, else EUpdateError
    const char *message;
};

void PrintTo(const BadLine &c, std::ostream *os)
{
    *os << "\"" << c.line << "\"";
}

class BadUpdateLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadUpdateLineTest, RaisesAClearError)
{
    const BadLine &c = GetParam();
    try {
        TUpdateRecord record(c.line);
        FAIL() << "accepted";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(c.conversion) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(c.message));
    } catch (const EUpdateError &e) {
        EXPECT_FALSE(c.conversion) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadUpdateLineTest,
    ::testing::Values(
        BadLine{"", false, "has fewer than nine fields"},
        BadLine{"FILE;X;;4;2;7", false, "\"FILE;X;;4;2;7\" has fewer than nine fields"},
        // the empty ninth piece at the end does not count
        BadLine{"FILE;X;;4;2;7;1;0;", false, "has fewer than nine fields"},
        BadLine{"FILE;X;;4a;2;7;1;0;z", true, "'4a' is not a valid integer value in the update list line"},
        BadLine{"FILE;X;;4;2;7;1;2147483648;z", true, "'2147483648' is not a valid integer value"},
        BadLine{"FILE;X;;4;2.1;7;1;0;z", true, "'2.1' is not a valid integer value"},
        BadLine{"<html><body>Not Found</body></html>", false, "has fewer than nine fields"},
        // what the server sent is shown with its control characters written out
        BadLine{"FILE;X;;\x1b[2J;2;7;1;0;z", true,
                "'\\x1B[2J' is not a valid integer value in the update list line \"FILE;X;;\\x1B[2J;2;7;1;0;z\""},
        BadLine{"FILE;\x1b]0;forged\x07", false, "\"FILE;\\x1B]0;forged\\x07\" has fewer than nine fields"}));

TEST(UpdateRecordTest, LongLinesAreCutShortInTheMessage)
{
    const std::string line(5000, 'x');
    try {
        TUpdateRecord record(line);
        FAIL() << "accepted";
    } catch (const EUpdateError &e) {
        EXPECT_LT(std::string(e.what()).size(), 200u);
    }
}

// The list comes from the server and is read on the window's thread.
TEST(UpdateFileTest, LineOfAMillionSeparatorsIsReadAtOnce)
{
    const std::string line = "FILE;X;;4;3;0;0;0;z" + std::string(static_cast<size_t>(UpdateListMaxSize) - 20, ';');
    const auto started = std::chrono::steady_clock::now();
    const TUpdateFile list("", line);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Minor, 3);
    EXPECT_LT(seconds, 1.0);
    StringList pieces;
    SplitString(std::string(static_cast<size_t>(UpdateListMaxSize), ';'), ";", pieces, true);
    EXPECT_EQ(pieces.size(), static_cast<size_t>(UpdateListMaxSize));
}

TEST(UpdateFileTest, OneRecordPerLineInFileOrder)
{
    TempFolder folder;
    TempFolder::WriteText(folder / "updates4.txt", "FILE;A;;1;0;0;0;0;x\r\nFILE;B;;2;0;0;0;0;x\nFILE;C;;3;0;0;0;0;x\r\n");
    TUpdateFile list(folder / "updates4.txt", "");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0).Name, "A");
    EXPECT_EQ(list.Items(1).Name, "B");
    EXPECT_EQ(list.Items(2).Name, "C");
    EXPECT_EQ(list.Items(2).Line, "FILE;C;;3;0;0;0;0;x");

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Add(TUpdateRecord("FILE;D;;1;0;0;0;0;x"));
    EXPECT_EQ(list.Items(0).Name, "D");
}

TEST(UpdateFileTest, TextWinsOverTheFile)
{
    TUpdateFile list("/nonexistent/updates4.txt", "FILE;A;;1;0;0;0;0;x\rFILE;B;;1;0;0;0;0;x");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1).Name, "B");
}

TEST(UpdateFileTest, FaultsRaise)
{
    EXPECT_THROW(TUpdateFile("/nonexistent/updates4.txt", ""), EUpdateError);
    // a blank line in the middle is a line without fields
    EXPECT_THROW(TUpdateFile("", "FILE;A;;1;0;0;0;0;x\n\nFILE;B;;1;0;0;0;0;x"), EUpdateError);

    TUpdateFile list("", "FILE;A;;1;0;0;0;0;x");
    for (int32_t index : {-1, 1}) {
        try {
            list.Items(index);
            FAIL() << index;
        } catch (const EUpdateError &e) {
            EXPECT_STREQ(e.what(), "Getkey index out of range");
        }
    }
}

// One line of exactly the given length, its third field filled up.
std::string ListOfSize(size_t size)
{
    const std::string head = "FILE;A;", tail = ";1;0;0;0;0;x\n";
    return head + std::string(size - head.size() - tail.size(), 'n') + tail;
}

TEST(UpdateFileTest, ListLongerThanItsLimitIsNoList)
{
    TempFolder folder;
    const size_t limit = static_cast<size_t>(UpdateListMaxSize);
    TempFolder::WriteText(folder / "updates4.txt", ListOfSize(limit));
    EXPECT_EQ(TUpdateFile(folder / "updates4.txt", "").Count(), 1);
    TempFolder::WriteText(folder / "updates4.txt", ListOfSize(limit + 1));
    try {
        TUpdateFile(folder / "updates4.txt", "");
        FAIL() << "accepted";
    } catch (const EUpdateError &e) {
        EXPECT_THAT(e.what(), HasSubstr("is larger than 1048576 bytes"));
    }
}

TEST(FirstFileRecordTest, TakesTheFirstFileRecordNamedExactly)
{
    const TUpdateFile list("", "DLL;CORVASTA_EMC;;9;0;0;0;0;x\n"
                               "FILE;;;9;0;0;0;0;x\n"
                               "FILE;corvasta_emc;;9;0;0;0;0;x\n"
                               "FILE;CORVASTA;;3;9;9;9;0;x\n"
                               "FILE;CORVASTA_EMC.OLD;;9;0;0;0;0;x\n"
                               "FILE;CORVASTA_EMC;;4;3;0;0;0;x\n"
                               "FILE;CORVASTA_EMC;;5;0;0;0;0;x\n");
    const TUpdateRecord *record = FirstFileRecord(list, "CORVASTA_EMC");
    ASSERT_NE(record, nullptr);
    // no part of the name, nor more than it, and no other case; the first of
    // several wins, even when a later one is newer
    EXPECT_EQ(record->Name, "CORVASTA_EMC");
    EXPECT_EQ(record->Major, 4);
    EXPECT_EQ(FirstFileRecord(list, "OTHER.EXE"), nullptr);
    EXPECT_EQ(FirstFileRecord(list, ""), nullptr);
}

struct VersionCase {
    int32_t major, minor, release, build;
    bool newer;
};

void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.major << "." << c.minor << "." << c.release << "." << c.build;
}

class IsNewerTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IsNewerTest, ComparesMajorMinorReleaseAgainstLocal4_2_7_1)
{
    const VersionCase &c = GetParam();
    TUpdateRecord record("FILE;X;;0;0;0;0;0;x");
    record.Major = c.major;
    record.Minor = c.minor;
    record.Release = c.release;
    record.Build = c.build;
    EXPECT_EQ(IsNewer(record, 4, 2, 7), c.newer);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsNewerTest,
                         ::testing::Values(VersionCase{4, 2, 7, 9, false}, VersionCase{4, 2, 7, 1, false},
                                           VersionCase{4, 3, 0, 0, true}, VersionCase{3, 9, 9, 9, false},
                                           VersionCase{5, 0, 0, 0, true}, VersionCase{4, 2, 8, 0, true},
                                           VersionCase{4, 1, 99, 99, false}, VersionCase{4, 2, 6, 99, false}));

// The checksum (piece 9) and the signature (piece 11) are read only when well formed.
TEST(RecordHexFieldsTest, ReadOnlyWhenWellFormed)
{
    const std::string sha(64, 'a'), sig(128, 'b');
    struct Case {
        std::string field9, signature, sha256, signatureHex;
    } cases[] = {
        {"SHA256:" + sha, "ED25519:" + sig, sha, sig},
        {"SHA256:" + std::string(64, 'F'), "ED25519:" + std::string(128, 'C'), std::string(64, 'f'),
         std::string(128, 'c')},
        {sha, sig, "", ""},
        {"SHA256:" + sha.substr(1), "ED25519:" + sig.substr(1), "", ""},
        {"SHA256:" + sha + "0", "ED25519:" + sig + "0", "", ""},
        {"SHA256:" + sha.substr(1) + "g", "ED25519:" + sig.substr(1) + "g", "", ""},
        {"sha256:" + sha, "ed25519:" + sig, "", ""},
        {"ED25519:" + sig, "SHA256:" + sha, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field9 + " / " + c.signature);
        TUpdateRecord record("FILE;X;;0;0;0;0;0;x");
        record.Field9 = c.field9;
        record.Signature = c.signature;
        EXPECT_EQ(RecordSha256(record), c.sha256);
        EXPECT_EQ(RecordSignature(record), c.signatureHex);
    }
}

TEST(RecordSizeTest, ReadOnlyWhenWellFormed)
{
    const struct {
        const char *field;
        int64_t size;
    } cases[] = {
        {"SIZE:0", 0},          {"SIZE:1234", 1234}, {"SIZE:999999999999999999", 999999999999999999},
        {"SIZE:", -1},          {"SIZE:-1", -1},     {"SIZE:+1", -1},
        {"SIZE: 1", -1},        {"SIZE:1x", -1},     {"size:1", -1},
        {"1234", -1},           {"", -1},            {"SIZE:1000000000000000000", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        TUpdateRecord record("FILE;X;;0;0;0;0;0;x");
        record.SizeField = c.field;
        EXPECT_EQ(RecordSize(record), c.size);
    }
}

} // namespace
