// The page store: record chain, memory limit and temporary file, page file
// save and load (current and older headers), readers beside a writer.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <thread>

#include "Clock.h"
#include "PageFixtures.h"
#include "RpBinary.h"
#include "RpExpr.h"
#include "RpTypes.h"

namespace {

// A page file written independently of TRpPageList: header of the given
// size (124 or 128), uncompressed pages.
std::string BuildPageFile(int64_t headerSize, int count)
{
    std::string file;
    PutLE(file, uint16_t(3));
    PutLE(file, uint16_t(40));
    file.append(4, '\0');
    PutLE(file, int32_t(count));
    if (headerSize == 124) {
        PutDoubleLE(file, 45000.5);
        file += '\0';
        file += '\0'; // not compressed
    } else {
        file.append(4, '\0');
        PutDoubleLE(file, 45000.5);
        file += '\0';
        file += '\0';
    }
    file.resize(size_t(headerSize), '\0');
    for (int i = 1; i <= count; ++i) {
        const std::string page = NumberedPage(i).SaveToBytes();
        const int32_t start = int32_t(file.size());
        PutLE(file, int32_t(i));
        PutLE(file, int32_t(start + 8 + page.size() + 4));
        file += page;
        PutLE(file, start);
    }
    return file;
}

class PageFileFolder : public testing::Test {
protected:
    std::string Path(const char *name) const { return folder.filePath(name).toStdString(); }
    QTemporaryDir folder;
};

TEST(PageStoreTest, OnePageFileHasTheDocumentedLayout)
{
    FixedClock clock(45366.25);
    SetRpClock(&clock);
    TRpPageList list;
    FillPages(list, 1, false);
    SetRpClock(nullptr);
    TRpMemoryStream out;
    list.Stream()->SaveToStream(out);
    const std::string &file = out.Bytes();
    const std::string page = NumberedPage(1).SaveToBytes();

    ASSERT_EQ(file.size(), 128 + 8 + page.size() + 4);
    EXPECT_EQ(GetLE<uint16_t>(file.data()), 3);
    EXPECT_EQ(GetLE<uint16_t>(file.data() + 2), 40);
    EXPECT_EQ(GetLE<int32_t>(file.data() + 8), 1);
    EXPECT_EQ(GetDoubleLE(file.data() + 16), 45366.25);
    EXPECT_EQ(file[25], 0);
    EXPECT_EQ(GetLE<int32_t>(file.data() + 128), 1);
    EXPECT_EQ(GetLE<int32_t>(file.data() + 132), int32_t(file.size()));
    EXPECT_EQ(file.substr(136, page.size()), page);
    EXPECT_EQ(GetLE<int32_t>(file.data() + file.size() - 4), 128);
    // Written independently, the same bytes.
    std::string expected = BuildPageFile(128, 1);
    expected.replace(16, 8, file.substr(16, 8));
    EXPECT_EQ(file, expected);
}

TEST(PageStoreTest, CompressedPagesCarryTheirLength)
{
    TRpPageList list;
    FillPages(list, 1, true);
    TRpMemoryStream out;
    list.Stream()->SaveToStream(out);
    const std::string &file = out.Bytes();
    EXPECT_EQ(file[25], 1);
    EXPECT_EQ(GetLE<int32_t>(file.data() + 136), int32_t(NumberedPage(1).SaveToBytes().size()));
    EXPECT_EQ(GetLE<int32_t>(file.data() + 132), int32_t(file.size()));
}

class PagesInAnyOrder : public testing::TestWithParam<bool> {};

TEST_P(PagesInAnyOrder, EveryPageComesBack)
{
    TRpPageList list;
    FillPages(list, 12, GetParam());
    ASSERT_EQ(list.PageCount(), 12);
    const std::vector<int> orders[] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {5, 1, 12, 7, 7, 3, 11, 2},
    };
    for (const std::vector<int> &order : orders)
        for (int number : order) {
            std::unique_ptr<TMetafile> page = list.GetPage(number);
            ASSERT_TRUE(page) << number;
            EXPECT_EQ(page->Records(), NumberedPage(number).Records()) << number;
        }
    EXPECT_EQ(list.GetPage(13), nullptr);
    EXPECT_EQ(list.GetPage(0), nullptr);
    EXPECT_EQ(list.GetPage(-1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Compression, PagesInAnyOrder, testing::Bool());

TEST(PageStreamTest, StaysInMemoryUpToTheLimitThenMovesToATemporaryFile)
{
    std::string fileName;
    {
        TRpStream stream(100);
        const std::string first(100, 'a');
        stream.Write(first.data(), 100);
        EXPECT_TRUE(stream.InMemory());
        EXPECT_EQ(stream.TempFileName(), "");
        stream.Write("b", 1);
        EXPECT_FALSE(stream.InMemory());
        fileName = stream.TempFileName();
        EXPECT_TRUE(QFileInfo(QString::fromStdString(fileName)).fileName().startsWith("RPP"));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(fileName)));
        // Everything written so far is in the file, and the position kept.
        EXPECT_EQ(stream.Position(), 101);
        stream.Write("c", 1);
        TRpMemoryStream copy;
        stream.SaveToStream(copy);
        EXPECT_EQ(copy.Bytes(), first + "bc");
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(fileName)));
}

TEST(PageStoreTest, ALongReportGoesToTheTemporaryFileAndItIsGoneAfterwards)
{
    std::string fileName;
    {
        TRpPageList list;
        FillPages(list, 20, false, 1000);
        ASSERT_FALSE(list.Stream()->InMemory());
        fileName = list.Stream()->TempFileName();
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(fileName)));
        EXPECT_EQ(FirstText(*list.GetPage(17)), "Page 17");
        EXPECT_EQ(FirstText(*list.GetPage(2)), "Page 2");
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(fileName)));
}

class PageFileRoundTrip : public PageFileFolder, public testing::WithParamInterface<bool> {};

TEST_P(PageFileRoundTrip, SavedFileIsTheStreamAndLoadsBack)
{
    TRpPageList list;
    FillPages(list, 5, GetParam());
    list.SaveToFile(Path("report.RPP"));
    TRpMemoryStream stream;
    list.Stream()->SaveToStream(stream);
    EXPECT_EQ(ReadWholeFile(Path("report.RPP")), stream.Bytes());

    // A page list that does not compress reads a compressed file all the same.
    TRpPageList loaded;
    loaded.LoadFromFile(Path("report.RPP"));
    EXPECT_EQ(loaded.PageCount(), 5);
    EXPECT_EQ(loaded.Compression(), GetParam());
    EXPECT_EQ(loaded.CreationTime(), list.CreationTime());
    for (int i = 5; i >= 1; --i)
        EXPECT_EQ(loaded.GetPage(i)->Records(), NumberedPage(i).Records());
}

INSTANTIATE_TEST_SUITE_P(Compression, PageFileRoundTrip, testing::Bool());

TEST_F(PageFileFolder, FileWithTheOlder124ByteHeaderLoads)
{
    WriteWholeFile(Path("old.RPP"), BuildPageFile(124, 3));
    TRpPageList list;
    list.LoadFromFile(Path("old.RPP"));
    EXPECT_EQ(list.HeaderSize(), 124);
    EXPECT_EQ(list.PageCount(), 3);
    EXPECT_EQ(list.CreationTime(), 45000.5);
    EXPECT_EQ(FirstText(*list.GetPage(1)), "Page 1");
    EXPECT_EQ(FirstText(*list.GetPage(3)), "Page 3");
    EXPECT_EQ(FirstText(*list.GetPage(2)), "Page 2");
}

TEST_F(PageFileFolder, FailedLoadKeepsThePagesThere)
{
    TRpPageList list;
    FillPages(list, 2, false);
    std::string damaged = BuildPageFile(128, 3);
    damaged.resize(damaged.size() - 10);
    WriteWholeFile(Path("damaged.RPP"), damaged);
    EXPECT_THROW(list.LoadFromFile(Path("damaged.RPP")), EReadError);
    EXPECT_THROW(list.LoadFromFile(Path("missing.RPP")), EFOpenError);
    EXPECT_EQ(list.PageCount(), 2);
    EXPECT_EQ(FirstText(*list.GetPage(2)), "Page 2");
}

TEST_F(PageFileFolder, SavingWhereNoFileCanBeMadeFails)
{
    TRpPageList list;
    FillPages(list, 1, false);
    EXPECT_THROW(list.SaveToFile(Path("no/such/folder/report.RPP")), EFCreateError);
}

// The preview's Save onto the page file it loaded: the pages are read from
// that file while it is written.
TEST_F(PageFileFolder, SavingOntoTheLoadedFileKeepsEveryPage)
{
    TRpPageList list;
    FillPages(list, 5, false);
    list.SaveToFile(Path("report.RPP"));
    const std::string saved = ReadWholeFile(Path("report.RPP"));

    TRpPageList loaded;
    loaded.LoadFromFile(Path("report.RPP"));
    loaded.SaveToFile(Path("report.RPP"));
    EXPECT_EQ(ReadWholeFile(Path("report.RPP")), saved);
    EXPECT_EQ(FirstText(*loaded.GetPage(5)), "Page 5");
    TRpPageList again;
    again.LoadFromFile(Path("report.RPP"));
    EXPECT_EQ(again.PageCount(), 5);

    // A shorter report replaces a longer file whole, and nothing is left beside it.
    TRpPageList one;
    FillPages(one, 1, false);
    one.SaveToFile(Path("report.RPP"));
    TRpMemoryStream stream;
    one.Stream()->SaveToStream(stream);
    EXPECT_EQ(ReadWholeFile(Path("report.RPP")), stream.Bytes());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"report.RPP"});
}

TEST(PageStoreTest, PreviewReadsWhileTheReportAddsPages)
{
    TRpPageList list;
    list.SetStream(std::make_unique<TRpStream>(20000));
    constexpr int Pages = 150;
    std::thread writer([&] {
        for (int i = 1; i <= Pages; ++i)
            list.AddPage(NumberedPage(i));
        list.Finish();
    });
    int reads = 0;
    while (list.PageCount() < Pages || reads < 50) {
        const int count = list.PageCount();
        if (count == 0)
            continue;
        const int number = 1 + (reads * 7) % count;
        std::unique_ptr<TMetafile> page = list.GetPage(number);
        ASSERT_TRUE(page);
        ASSERT_EQ(FirstText(*page), "Page " + std::to_string(number));
        ++reads;
    }
    writer.join();
    EXPECT_EQ(FirstText(*list.GetPage(Pages)), "Page " + std::to_string(Pages));
}

} // namespace
