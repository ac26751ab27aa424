// Damaged page files and damaged pages: each one must be reported as a
// stream error, never read outside its data or loop. Built with the address
// and undefined-behaviour sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "PageFixtures.h"
#include "RpBinary.h"
#include "RpTypes.h"

namespace {

class MalformedPageFile : public testing::Test {
protected:
    // Loads the bytes as a page file and reads every page it claims;
    // whether that worked. Anything but a stream error fails the test.
    bool LoadAndReadAll(const std::string &bytes)
    {
        const std::string path = folder.filePath("damaged.RPP").toStdString();
        WriteWholeFile(path, bytes);
        TRpPageList list;
        try {
            list.LoadFromFile(path);
            for (int i = 1; i <= list.PageCount(); ++i)
                list.GetPage(i);
            for (int i = list.PageCount(); i >= 1; --i)
                list.GetPage(i);
            return true;
        } catch (const EStreamError &) {
            return false;
        }
    }
    QTemporaryDir folder;
};

struct Damage {
    const char *name;
    bool compressed;
    std::function<void(std::string &)> apply;
};

void PutAt(std::string &bytes, size_t at, int32_t value)
{
    std::string le;
    PutLE(le, value);
    bytes.replace(at, 4, le);
}

// Where page 2's record starts in a fresh file.
size_t SecondRecord(const std::string &bytes) { return size_t(GetLE<int32_t>(bytes.data() + 132)); }

const Damage Damages[] = {
    {"Empty", false, [](std::string &b) { b.clear(); }},
    {"HeaderOnlyClaimingPages", false, [](std::string &b) { b.resize(128); }},
    {"NegativePageCount", false, [](std::string &b) { PutAt(b, 8, -3); }},
    {"MorePagesThanRecords", false, [](std::string &b) { PutAt(b, 8, 1000); }},
    {"HugePageCount", true, [](std::string &b) { PutAt(b, 8, 0x7FFFFFFF); }},
    {"LastPointerOutside", false, [](std::string &b) { PutAt(b, b.size() - 4, 0x7FFFFFF0); }},
    {"LastPointerIntoHeader", false, [](std::string &b) { PutAt(b, b.size() - 4, 4); }},
    {"EndOffsetPointsBack", false, [](std::string &b) { PutAt(b, 132, 128); }},
    {"EndOffsetCycle", false,
     [](std::string &b) { PutAt(b, SecondRecord(b) + 4, int32_t(SecondRecord(b))); }},
    {"BackPointerForward", false, [](std::string &b) { PutAt(b, SecondRecord(b) - 4, int32_t(b.size() - 20)); }},
    {"PageNumberOutOfRange", false, [](std::string &b) { PutAt(b, SecondRecord(b), 77); }},
    {"HugeCompressedLength", true, [](std::string &b) { PutAt(b, 136, 0x7FFFFFFF); }},
    {"NegativeCompressedLength", true, [](std::string &b) { PutAt(b, 136, -1); }},
    {"CompressedFlagOnPlainPages", false, [](std::string &b) { b[25] = 1; }},
    {"PlainFlagOnCompressedPages", true, [](std::string &b) { b[25] = 0; }},
    {"PageSignatureBroken", false, [](std::string &b) { b[136] = 'X'; }},
};

class KnownDamage : public MalformedPageFile, public testing::WithParamInterface<Damage> {};

TEST_P(KnownDamage, IsAStreamError)
{
    std::string bytes = PageFileBytes(3, GetParam().compressed);
    GetParam().apply(bytes);
    EXPECT_FALSE(LoadAndReadAll(bytes));
}

INSTANTIATE_TEST_SUITE_P(PageFile, KnownDamage, testing::ValuesIn(Damages),
                         [](const testing::TestParamInfo<Damage> &info) { return info.param.name; });

TEST_F(MalformedPageFile, EveryTruncationAndEveryFlippedByte)
{
    for (bool compressed : {false, true}) {
        const std::string good = PageFileBytes(3, compressed);
        ASSERT_TRUE(LoadAndReadAll(good));
        for (size_t length = 0; length < good.size(); length += 7)
            LoadAndReadAll(good.substr(0, length));
        for (size_t at = 0; at < good.size(); ++at) {
            std::string bytes = good;
            bytes[at] = char(bytes[at] ^ 0xFF);
            LoadAndReadAll(bytes);
        }
    }
}

TEST_F(MalformedPageFile, RandomBytes)
{
    std::mt19937 random(20240315);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(size_t(random() % 4096), '\0');
        for (char &c : bytes)
            c = char(random() & 0xFF);
        // Some with a plausible header, so the reader gets further.
        if (round % 2 && bytes.size() > 140)
            bytes.replace(0, 4, std::string("\x03\x00\x28\x00", 4)), bytes.replace(136, 4, "RPDL");
        EXPECT_FALSE(LoadAndReadAll(bytes));
    }
}

// ----- Damaged pages -----

struct PageDamage {
    const char *name;
    std::function<void(std::string &)> apply;
};

const PageDamage PageDamages[] = {
    {"Empty", [](std::string &b) { b.clear(); }},
    {"HeaderCut", [](std::string &b) { b.resize(20); }},
    {"OtherSignature", [](std::string &b) { b[0] = 'E'; }},
    {"NewerVersion", [](std::string &b) { b[4] = 2; }},
    {"ZeroWidth", [](std::string &b) { PutAt(b, 8, 0); }},
    {"HugeHeight", [](std::string &b) { PutAt(b, 12, 200000); }},
    {"MoreRecordsThanBytes", [](std::string &b) { PutAt(b, 16, 100000); }},
    {"FewerRecordsThanBytes", [](std::string &b) { PutAt(b, 16, 1); }},
    {"LengthBeyondData", [](std::string &b) { PutAt(b, 20, 0x7FFFFFFF); }},
    {"UnknownRecordType", [](std::string &b) { b[24] = 99; }},
    {"RecordLongerThanData", [](std::string &b) { PutAt(b, 28, 0x7FFFFFF0); }},
    {"TrailingBytes", [](std::string &b) { b += "xx"; }},
};

class DamagedPage : public testing::TestWithParam<PageDamage> {};

TEST_P(DamagedPage, IsAReadError)
{
    std::string bytes = NumberedPage(1).SaveToBytes();
    GetParam().apply(bytes);
    TMetafile page;
    EXPECT_THROW(page.LoadFromBytes(bytes), EReadError);
    EXPECT_TRUE(page.Records().empty());
}

INSTANTIATE_TEST_SUITE_P(Page, DamagedPage, testing::ValuesIn(PageDamages),
                         [](const testing::TestParamInfo<PageDamage> &info) { return info.param.name; });

TEST(DamagedPageTest, EveryFlippedByteOfEveryRecordKind)
{
    // One record of each kind, so every reader is flipped through.
    TMetafile page(2159, 2794);
    TMetafileCanvas canvas(page);
    canvas.Pen.Style = TRpPenStyle::Dash;
    canvas.TextAlign = TRpTextAlign::Right;
    canvas.TextRect({0, 0, 500, 100}, 500, 0, "Claim Total: ");
    canvas.Rectangle({10, 10, 20, 20});
    canvas.Ellipse({10, 10, 20, 20});
    canvas.RoundRect({10, 10, 20, 20}, 4, 4);
    canvas.MoveTo(0, 0);
    canvas.LineTo(5, 5);
    page.Add(TRpImageRecord{{0, 0, 10, 10}, "not really a PNG"});
    const std::string good = page.SaveToBytes();
    TMetafile check;
    check.LoadFromBytes(good);
    ASSERT_EQ(check.Records(), page.Records());
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bytes = good;
        bytes[at] = char(bytes[at] ^ 0xA5);
        TMetafile loaded;
        try {
            loaded.LoadFromBytes(bytes);
        } catch (const EReadError &) {
        }
    }
}

} // namespace
