#include "FtpListing.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ListLineCase {
    const char *line;
    bool entry;
    const char *name;
    int32_t type;
};

void PrintTo(const ListLineCase &c, std::ostream *os) { *os << '"' << c.line << '"'; }

class ListLineTest : public ::testing::TestWithParam<ListLineCase> {};

TEST_P(ListLineTest, ReadsNameAndType)
{
    const ListLineCase &c = GetParam();
    TFtpDirItem item;
    ASSERT_EQ(ParseListLine(c.line, item), c.entry) << c.line;
    if (c.entry) {
        EXPECT_EQ(item.Name, c.name);
        EXPECT_EQ(item.Type, c.type);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ListLineTest,
    ::testing::Values(
        // SFTP long names put the day before the month.
        ListLineCase{"-rw-r--r--   1 0        0               3 12 Dec 18:47 a.txt", true, "a.txt", fitFile},
        ListLineCase{"drwxr-xr-x   2 root     root         4096 Dec 12 18:47 ReceiveFiles", true, "ReceiveFiles",
                     fitFolder},
        ListLineCase{"-rw-r--r--   1 owner group 10 Jan  1  2020 name with  spaces.txt", true,
                     "name with  spaces.txt", fitFile},
        ListLineCase{"-rw-r--r--   1 0        0               5 01 Jan 1970  padded.txt", true, "padded.txt",
                     fitFile},
        ListLineCase{"lrwxrwxrwx 1 u g 7 Mar 3 10:00 link -> target", true, "link", fitLink},
        ListLineCase{"-rw-r--r-- 1 ftp 1234 Feb 29 2024 nogroup.dat", true, "nogroup.dat", fitFile},
        ListLineCase{"-rw-r--r-- 1 u g 5 Jan 1 00:00 crlf.txt\r", true, "crlf.txt", fitFile},
        ListLineCase{"drwxr-xr-x 2 u g 4096 Jan 1 00:00 .", true, ".", fitFolder},
        // The parser reports what the server claims; callers judge the name.
        ListLineCase{"-rw-r--r-- 1 u g 5 Jan 1 00:00 ../../evil", true, "../../evil", fitFile},
        ListLineCase{"02-05-24  10:15AM       <DIR>          Sub Folder", true, "Sub Folder", fitFolder},
        ListLineCase{"02-05-2024  10:15PM            1234 file.x12", true, "file.x12", fitFile},
        ListLineCase{"total 12", false, "", 0}, ListLineCase{"", false, "", 0},
        ListLineCase{"garbage line here now", false, "", 0},
        ListLineCase{"-rw-r--r-- 1 u g 5 Jan 1 00:00", false, "", 0}));

TEST(FtpListing, KeepsServerOrderAndSkipsNonEntries)
{
    TFtpDirItems items;
    ParseListing("total 3\r\n"
                 "-rw-r--r-- 1 u g 5 Jan 1 00:00 b.txt\r\n"
                 "drwxr-xr-x 2 u g 4096 Jan 1 00:00 A\r\n"
                 "-rw-r--r-- 1 u g 5 Jan 1 00:00 a.txt\n",
                 items);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(0).Name, "b.txt");
    EXPECT_EQ(items.Item(1).Type, fitFolder);
    EXPECT_EQ(items.Item(2).Name, "a.txt");
    EXPECT_THROW(items.Item(3), std::out_of_range);
    EXPECT_THROW(items.Item(-1), std::out_of_range);
}

} // namespace
