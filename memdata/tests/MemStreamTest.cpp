// The binary stream format: round trip, the older layouts, and streams that
// are cut short or not of the format at all.
#include <random>

#include "MemDataTestSupport.h"
#include "DataSource.h"
#include "memstreamer.h"

using namespace memtest;

namespace {

// Type codes as the stream carries them.
enum : uint16_t { cString = 1, cInteger = 3, cFloat = 6, cDateTime = 11, cMemo = 14, cWideString = 20, cBlob = 13 };

const std::vector<FieldSpec> AllTypes{
    {"S", ftString, 12},     {"SI", ftSmallint}, {"I", ftInteger},     {"W", ftWord},      {"B", ftBoolean},
    {"F", ftFloat},          {"C", ftCurrency},  {"BCD", ftBCD},       {"D", ftDate},      {"T", ftTime},
    {"DT", ftDateTime},      {"AI", ftAutoInc},  {"BL", ftBlob},       {"M", ftMemo},      {"G", ftGraphic},
    {"WS", ftWideString, 8}, {"LI", ftLargeint}, {"GU", ftGuid},       {"TS", ftTimeStamp}, {"FB", ftFMTBcd},
    {"WM", ftWideMemo}};

const VariantList FullRow{"h\xC3\xA9llo",
                          -12,
                          123456,
                          65000,
                          true,
                          -0.5,
                          Currency::FromUnits(-9876543),
                          Currency::FromUnits(120000),
                          Variant::FromDateTime(EncodeDate(1999, 12, 31)),
                          Variant::FromDateTime(EncodeTime(23, 59, 58, 0)),
                          Variant::FromDateTime(EncodeDateTime(2024, 2, 29, 12, 30, 15, 250)),
                          41,
                          Variant::FromBytes(std::string("\x00\x01\x02", 3)),
                          "memo\r\ntext",
                          Variant::FromBytes("GIF89a"),
                          "\xE2\x82\xAC uro",
                          int64_t(-1) << 50,
                          "{00000000-0000-0000-0000-00000000000A}",
                          Variant::FromDateTime(EncodeDateTime(1875, 5, 20, 8, 0, 0, 0)),
                          1234.5678,
                          "wide \xE2\x82\xAC memo"};

std::vector<std::string> Names(const std::vector<FieldSpec> &fields)
{
    std::vector<std::string> names;
    for (const FieldSpec &field : fields)
        names.push_back(field.Name);
    return names;
}

std::vector<VariantList> Rows(TDataSet &dataSet, const std::vector<std::string> &names)
{
    std::vector<VariantList> rows;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        VariantList row;
        for (const std::string &name : names)
            row.push_back(dataSet.FieldByName(name).Value());
        rows.push_back(row);
    }
    return rows;
}

TEST(MemStream, RoundTripKeepsEveryTypeAndNoValue)
{
    auto source = NewMemData(AllTypes);
    source->Open();
    AppendRow(*source, Names(AllTypes), FullRow);
    source->Append();
    source->Post();
    const std::string bytes = SavedBytes(*source);

    auto copy = NewMemData(AllTypes);
    LoadBytes(*copy, bytes);
    EXPECT_EQ(copy->RecordCount(), 2);
    const auto rows = Rows(*copy, Names(AllTypes));
    const auto expected = Rows(*source, Names(AllTypes));
    for (size_t f = 0; f < AllTypes.size(); ++f) {
        EXPECT_EQ(rows[0][f], expected[0][f]) << AllTypes[f].Name;
        EXPECT_TRUE(rows[1][f].IsNull() || AllTypes[f].Type == ftAutoInc) << AllTypes[f].Name;
    }
    EXPECT_EQ(Column(*copy, "RecId"), (Texts{"1", "2"}));
    EXPECT_EQ(SavedBytes(*copy), bytes);
}

TEST(MemStream, StreamWithoutHeaderIsVersionZero)
{
    auto dataSet = NewMemData({{"N", ftInteger}, {"S", ftString, 10}});
    StreamBytes stream;
    stream.I32(2).Field(4, cInteger, "N").Field(4, cString, "S");
    // No has-value bytes; old strings count their terminator.
    stream.I32(7).I32(4).Text(std::string("abc\0", 4));
    stream.I32(8).I32(1).Text(std::string(1, '\0'));
    LoadBytes(*dataSet, stream.Bytes());
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"7", "8"}));
    dataSet->First();
    EXPECT_EQ(dataSet->FieldByName("S").AsString(), "abc");
    dataSet->Next();
    EXPECT_TRUE(dataSet->FieldByName("S").IsNull());
}

TEST(MemStream, VersionBelowOneReadsAsOne)
{
    auto dataSet = NewMemData({{"N", ftInteger}});
    StreamBytes stream;
    stream.Header(0.5).I32(1).Field(4, cInteger, "N");
    stream.I8(1).I32(5).I8(0).I32(99);
    LoadBytes(*dataSet, stream.Bytes());
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"5", ""}));

    TMemoryStream raw(stream.Bytes());
    TMemDataStreamReader reader(*dataSet, raw);
    ASSERT_TRUE(reader.ReadFields());
    EXPECT_EQ(reader.Version(), 1.0);
}

TEST(MemStream, LongStringKeepsWhatTheFieldHoldsAndStaysAligned)
{
    auto dataSet = NewMemData({{"S", ftString, 15}, {"N", ftInteger}});
    StreamBytes stream;
    stream.Header(1.91).I32(2).Field(15, cString, "S").Field(4, cInteger, "N");
    stream.I8(1).I32(20).Text("ABCDEFGHIJKLMNOPQRST").I8(1).I32(42);
    stream.I8(0).I8(1).I32(43);
    LoadBytes(*dataSet, stream.Bytes());
    EXPECT_EQ(Column(*dataSet, "S"), (Texts{"ABCDEFGHIJKLMNO", ""}));
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"42", "43"}));
}

TEST(MemStream, EmptyBlobIsNoValueAndUnknownFieldsArePassedOver)
{
    auto dataSet = NewMemData({{"M", ftMemo}, {"N", ftInteger}});
    StreamBytes stream;
    stream.Header(1.91).I32(3).Field(0, cMemo, "M").Field(8, cWideString, "GHOST").Field(4, cInteger, "N");
    stream.I32(0).I8(1).I32(2).Text(std::string("a\0b\0", 4)).I8(1).I32(1);
    stream.I32(3).Text("abc").I8(0).I8(1).I32(2);
    LoadBytes(*dataSet, stream.Bytes());
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"1", "2"}));
    dataSet->First();
    EXPECT_TRUE(dataSet->FieldByName("M").IsNull());
    dataSet->Next();
    EXPECT_EQ(dataSet->FieldByName("M").AsString(), "abc");
}

TEST(MemStream, OldWideStringsHaveAPadByte)
{
    auto dataSet = NewMemData({{"W", ftWideString, 5}, {"N", ftInteger}});
    StreamBytes stream;
    stream.Header(1.5).I32(2).Field(5, cWideString, "W").Field(4, cInteger, "N");
    stream.I32(3).I8(0).Text(std::string("a\0b\0\0\0", 6)).I8(1).I32(9);
    LoadBytes(*dataSet, stream.Bytes());
    EXPECT_EQ(dataSet->FieldByName("W").AsString(), "ab");
    EXPECT_EQ(dataSet->FieldByName("N").AsInteger(), 9);
}

TEST(MemStream, ReaderCanMakeTheFieldsAStreamDescribes)
{
    struct Case {
        double Version;
        uint16_t Code;
        int32_t Size;
        int FieldSize;
    };
    for (const Case &c : {Case{1.85, cString, 11, 10}, Case{1.91, cString, 11, 11}, Case{1.85, cWideString, 7, 7}}) {
        TMemData dataSet;
        StreamBytes stream;
        stream.Header(c.Version).I32(1).Field(c.Size, c.Code, "NEW");
        TMemoryStream raw(stream.Bytes());
        TMemDataStreamReader reader(dataSet, raw);
        ASSERT_TRUE(reader.ReadFields());
        ASSERT_EQ(reader.FieldReaders().size(), 1u);
        EXPECT_EQ(reader.FieldReaders()[0]->Field(), nullptr);
        TField &field = reader.FieldReaders()[0]->CreateField(dataSet);
        EXPECT_EQ(field.FieldName(), "NEW");
        EXPECT_EQ(field.Size(), c.FieldSize) << c.Version;
        EXPECT_EQ(dataSet.FindField("NEW"), &field);
    }
}

// Found by fuzzing: a string field declared 553,713,664 characters wide in a
// stream of a few bytes; the field made from it holds no more than the
// stream could carry.
TEST(MemStream, MadeFieldsAreNoWiderThanTheStream)
{
    TMemData dataSet;
    StreamBytes stream;
    stream.Header(1.91).I32(1).Field(553713664, cString, "S").I8(1).I32(3).Text("abc");
    TMemoryStream raw(stream.Bytes());
    TMemDataStreamReader reader(dataSet, raw);
    ASSERT_TRUE(reader.ReadFields());
    TField &field = reader.FieldReaders()[0]->CreateField(dataSet);
    EXPECT_LE(field.Size(), int(stream.Bytes().size()));
    EXPECT_GE(field.Size(), 3);
    raw.Seek(0, soBeginning);
    dataSet.LoadFromStream(raw);
    EXPECT_EQ(Column(dataSet, "S"), (Texts{"abc"}));
}

// ---------------------------------------------------------------- damaged streams

std::string ThreeRecords()
{
    auto source = NewMemData({{"N", ftInteger}, {"S", ftString, 10}, {"M", ftMemo}});
    source->Open();
    for (int n = 1; n <= 3; ++n)
        AppendRow(*source, {"N", "S", "M"}, {n, "text" + std::to_string(n), "memo"});
    return SavedBytes(*source);
}

TEST(MemStream, ACutStreamKeepsTheRecordsReadWhole)
{
    const std::string bytes = ThreeRecords();
    int lastCount = 0;
    for (size_t length = 0; length <= bytes.size(); ++length) {
        auto dataSet = NewMemData({{"N", ftInteger}, {"S", ftString, 10}, {"M", ftMemo}});
        ASSERT_NO_THROW(LoadBytes(*dataSet, bytes.substr(0, length))) << length;
        const int count = dataSet->RecordCount();
        EXPECT_GE(count, lastCount) << length;
        lastCount = count;
    }
    EXPECT_EQ(lastCount, 3);
}

TEST(MemStream, ALoadReplacesTheRecordsEvenWhenTheStreamIsEmpty)
{
    auto dataSet = NewMemData({{"N", ftInteger}});
    dataSet->Open();
    AppendRow(*dataSet, {"N"}, {1});
    LoadBytes(*dataSet, "Ve");
    EXPECT_TRUE(dataSet->Active());
    EXPECT_TRUE(dataSet->IsEmpty());
}

TEST(MemStream, HugeLengthsAreCutToTheStream)
{
    auto dataSet = NewMemData({{"S", ftString, 10}, {"M", ftMemo}});
    StreamBytes strings;
    strings.Header(1.91).I32(1).Field(10, cString, "S").I8(1).I32(0x7FFFFFFF).Text("abc");
    LoadBytes(*dataSet, strings.Bytes());
    EXPECT_EQ(Column(*dataSet, "S"), (Texts{"abc"}));

    StreamBytes blobs;
    blobs.Header(1.91).I32(1).Field(0, cMemo, "M").I32(0x7FFFFFFF).Text("memo");
    LoadBytes(*dataSet, blobs.Bytes());
    EXPECT_EQ(Column(*dataSet, "M"), (Texts{"memo"}));

    StreamBytes fields;
    fields.Header(1.91).I32(0x7FFFFFFF).Field(10, cString, "S").I8(1).I32(1).Text("x");
    LoadBytes(*dataSet, fields.Bytes());
    EXPECT_TRUE(dataSet->IsEmpty());
}

struct BadStreamCase {
    const char *Name;
    std::string Bytes;
};

void PrintTo(const BadStreamCase &c, std::ostream *os) { *os << c.Name; }

class BadStreams : public ::testing::TestWithParam<BadStreamCase> {};

TEST_P(BadStreams, AreIncorrectData)
{
    auto dataSet = NewMemData({{"S", ftString, 10}, {"N", ftInteger}, {"D", ftDate}});
    dataSet->Open();
    AppendRow(*dataSet, {"N"}, {1});
    try {
        LoadBytes(*dataSet, GetParam().Bytes);
        FAIL() << "no error";
    } catch (const EMemDataException &error) {
        EXPECT_STREQ(error.what(), "The data is incorrect");
    }
    // The load still replaced the records, and the dataset works on.
    EXPECT_TRUE(dataSet->Active());
    EXPECT_TRUE(dataSet->IsEmpty());
}

std::string WithHeader(const std::function<void(StreamBytes &)> &rest)
{
    StreamBytes stream;
    stream.Header(1.91);
    rest(stream);
    return stream.Bytes();
}

INSTANTIATE_TEST_SUITE_P(
    MemStream, BadStreams,
    ::testing::Values(
        BadStreamCase{"NameLongerThan255",
                      WithHeader([](StreamBytes &s) { s.I32(1).Field(10, cString, std::string(256, 'S')); })},
        BadStreamCase{"UnknownTypeCode", WithHeader([](StreamBytes &s) { s.I32(1).Field(4, 99, "N"); })},
        BadStreamCase{"OrdinalOfAnotherSize", WithHeader([](StreamBytes &s) { s.I32(1).Field(1000, cInteger, "N"); })},
        BadStreamCase{"NegativeSize", WithHeader([](StreamBytes &s) { s.I32(1).Field(-1, cString, "S"); })},
        BadStreamCase{"NegativeStringLength",
                      WithHeader([](StreamBytes &s) { s.I32(1).Field(10, cString, "S").I8(1).I32(-5); })},
        BadStreamCase{"NegativeBlobLength", WithHeader([](StreamBytes &s) { s.I32(1).Field(0, cBlob, "S").I32(-1); })},
        BadStreamCase{"ImpossibleDate",
                      WithHeader([](StreamBytes &s) { s.I32(1).Field(4, 9, "D").I8(1).I32(-40); })},
        // Found by fuzzing: a float far outside the calendar into a date field.
        BadStreamCase{"FloatOutOfDateRange",
                      StreamBytes().I32(1).Field(8, cFloat, "D").F64(1e300).Bytes()},
        BadStreamCase{"DateTimeOutOfRange",
                      WithHeader([](StreamBytes &s) { s.I32(1).Field(8, cDateTime, "D").I8(1).F64(1e300); })},
        BadStreamCase{"FloatNotANumberIntoADate",
                      WithHeader([](StreamBytes &s) { s.I32(1).Field(8, cFloat, "D").I8(1).F64(std::nan("")); })},
        BadStreamCase{"VersionNotANumber", StreamBytes().Header(std::nan("")).I32(0).Bytes()}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(MemStream, RecordsBeforeABadValueStay)
{
    auto dataSet = NewMemData({{"D", ftDate}});
    StreamBytes stream;
    stream.Header(1.91).I32(1).Field(4, 9, "D").I8(1).I32(730120).I8(1).I32(0x7FFFFFFF);
    EXPECT_THROW(LoadBytes(*dataSet, stream.Bytes()), EMemDataException);
    EXPECT_EQ(Column(*dataSet, "D"), (Texts{"01/01/2000"}));
}

std::string AllTypesStream()
{
    auto source = NewMemData(AllTypes);
    source->Open();
    AppendRow(*source, Names(AllTypes), FullRow);
    source->Append();
    source->Post();
    return SavedBytes(*source);
}

// Random bytes, and valid streams with bytes changed: an error or a partial
// load, never a crash (run under the sanitizers as memdata_san_test).
TEST(MemStream, RandomAndDamagedBytesNeverCrash)
{
    const std::string valid[] = {ThreeRecords(), AllTypesStream()};
    std::mt19937 random(20240229);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        if (round % 2 == 0) {
            bytes.resize(size_t(random() % 120));
            for (char &c : bytes)
                c = char(byte(random));
            if (round % 4 == 0 && bytes.size() > 11)
                bytes.replace(0, 3, "Ver");
        } else {
            bytes = valid[round % 4 / 2];
            for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                bytes[random() % bytes.size()] = char(byte(random));
        }
        auto dataSet = NewMemData(AllTypes);
        try {
            LoadBytes(*dataSet, bytes);
        } catch (const EDatabaseError &) {
            // Incorrect data, or a value its field refuses.
        }
        EXPECT_LE(dataSet->RecordCount(), 40) << round;
    }
}

// ---------------------------------------------------------------- blob streams

class BlobStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataSet = NewMemData({{"NAME", ftString, 10}, {"NOTES", ftMemo}});
        dataSet->Open();
        AppendRow(*dataSet, {"NAME", "NOTES"}, {"A", "old text"});
    }
    std::string ReadAll(TStream &stream)
    {
        std::string text(64, '\0');
        text.resize(size_t(stream.Read(text.data(), 64)));
        return text;
    }
    std::unique_ptr<TMemData> dataSet;
};

TEST_F(BlobStreams, WriteModeStartsEmptyAndPostStoresIt)
{
    TField &notes = dataSet->FieldByName("NOTES");
    dataSet->Edit();
    {
        auto stream = dataSet->CreateBlobStream(&notes, bmWrite);
        EXPECT_TRUE(notes.IsNull());
        stream->Write("new", 3);
        stream->Seek(0, soEnd);
        stream->Write(" text", 5);
        stream->Seek(1, soBeginning);
        stream->Write("E", 1);
    }
    EXPECT_TRUE(dataSet->Modified());
    dataSet->Post();
    dataSet->Refresh();
    EXPECT_EQ(notes.AsString(), "nEw text");
}

TEST_F(BlobStreams, ReadModeReadsTheCurrentValue)
{
    auto stream = dataSet->CreateBlobStream(&dataSet->FieldByName("NOTES"), bmRead);
    EXPECT_EQ(stream->Seek(-4, soEnd), 4);
    EXPECT_EQ(ReadAll(*stream), "text");
    stream->SetPosition(0);
    EXPECT_EQ(ReadAll(*stream), "old text");
    EXPECT_EQ(stream->Size(), 8);
}

TEST_F(BlobStreams, WritingNeedsEditingAndAModifiableField)
{
    TField &notes = dataSet->FieldByName("NOTES");
    EXPECT_EQ(ErrorOf([&] { dataSet->CreateBlobStream(&notes, bmWrite); }), "Dataset not in edit or insert mode");
    dataSet->Edit();
    notes.SetReadOnly(true);
    EXPECT_EQ(ErrorOf([&] { dataSet->CreateBlobStream(&notes, bmReadWrite); }), "Field 'NOTES' cannot be modified");
}

TEST_F(BlobStreams, AWrittenStreamTellsTheControls)
{
    TDataSource source(dataSet.get());
    std::vector<TField *> changed;
    source.OnDataChange = [&](TDataSource &, TField *field) { changed.push_back(field); };
    dataSet->Edit();
    changed.clear();
    {
        auto stream = dataSet->CreateBlobStream(&dataSet->FieldByName("NOTES"), bmReadWrite);
        stream->Seek(0, soEnd);
        stream->Write("!", 1);
        EXPECT_TRUE(changed.empty());
    }
    EXPECT_EQ(changed, (std::vector<TField *>{&dataSet->FieldByName("NOTES")}));
    EXPECT_EQ(dataSet->FieldByName("NOTES").AsString(), "old text!");
}

} // namespace
