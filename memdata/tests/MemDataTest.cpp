// Fields, record storage, navigation, editing and the stored "Data".
#include "MemDataTestSupport.h"
#include "memfields.h"

using namespace memtest;

namespace {

TEST(MemData, RecordLayoutOfOneStringField)
{
    auto dataSet = NewMemData({{"NAME", ftString, 15}});
    dataSet->Open();
    const TMemFields &storage = *dataSet->MemFields();
    // "RecId" (flag and integer), then the string (flag, 15 characters, terminator).
    EXPECT_EQ(storage.RecordDataSize(), 22);
    EXPECT_EQ(storage.RecordBufferSize(), 27);
    auto &fields = const_cast<TMemFields &>(storage);
    EXPECT_EQ(fields[0].Field(), dataSet->RecId());
    EXPECT_EQ(fields[0].Offset(), 0);
    EXPECT_EQ(fields[1].Offset(), 5);
    EXPECT_EQ(fields[1].DataSize(), 16);
}

struct DataSizeCase {
    TFieldType Type;
    int Size;
    int DataSize;
};

void PrintTo(const DataSizeCase &c, std::ostream *os) { *os << FieldTypeName(c.Type) << "(" << c.Size << ")"; }

class DataSizes : public ::testing::TestWithParam<DataSizeCase> {};

TEST_P(DataSizes, FollowTheType)
{
    EXPECT_EQ(MemDataSize(GetParam().Type, GetParam().Size), GetParam().DataSize) << FieldTypeName(GetParam().Type);
}

INSTANTIATE_TEST_SUITE_P(
    MemData, DataSizes,
    ::testing::Values(DataSizeCase{ftString, 15, 16}, DataSizeCase{ftGuid, 38, 39}, DataSizeCase{ftWideString, 10, 22},
                      DataSizeCase{ftSmallint, 0, 2}, DataSizeCase{ftWord, 0, 2}, DataSizeCase{ftBoolean, 0, 2},
                      DataSizeCase{ftInteger, 0, 4}, DataSizeCase{ftAutoInc, 0, 4}, DataSizeCase{ftFloat, 0, 8},
                      DataSizeCase{ftCurrency, 0, 8}, DataSizeCase{ftBCD, 4, 34}, DataSizeCase{ftDate, 0, 4},
                      DataSizeCase{ftTime, 0, 4}, DataSizeCase{ftDateTime, 0, 8}, DataSizeCase{ftLargeint, 0, 8},
                      DataSizeCase{ftMemo, 0, 0}));

// Every stored type keeps its value through a post and a read back.
struct ValueCase {
    TFieldType Type;
    int Size;
    Variant Value;
    std::string Text;
};

void PrintTo(const ValueCase &c, std::ostream *os) { *os << FieldTypeName(c.Type) << " " << c.Text; }

class StoredValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(StoredValues, SurviveAPost)
{
    const ValueCase &c = GetParam();
    auto dataSet = NewMemData({{"V", c.Type, c.Size}, {"OTHER", ftInteger}});
    dataSet->Open();
    AppendRow(*dataSet, {"V", "OTHER"}, {c.Value, 1});
    AppendRow(*dataSet, {"OTHER"}, {2});
    dataSet->First();
    EXPECT_EQ(dataSet->FieldByName("V").AsString(), c.Text);
    dataSet->Next();
    EXPECT_TRUE(dataSet->FieldByName("V").IsNull());
}

const Variant SomeDay = Variant::FromDateTime(EncodeDateTime(2011, 3, 14, 15, 9, 26, 535));
const Variant OldDay = Variant::FromDateTime(EncodeDateTime(1890, 7, 4, 6, 0, 0, 0));

INSTANTIATE_TEST_SUITE_P(
    MemData, StoredValues,
    ::testing::Values(ValueCase{ftString, 10, "CLAIM 12345678", "CLAIM 1234"},
                      ValueCase{ftString, 4, "h\xC3\xA9llo", "h\xC3\xA9l"},
                      ValueCase{ftWideString, 5, "\xE2\x82\xAC" "ab", "\xE2\x82\xAC" "ab"},
                      ValueCase{ftGuid, 38, "{00000000-0000-0000-0000-000000000001}",
                                "{00000000-0000-0000-0000-000000000001}"},
                      ValueCase{ftSmallint, 0, -32768, "-32768"}, ValueCase{ftWord, 0, 65535, "65535"},
                      ValueCase{ftInteger, 0, -2147483647 - 1, "-2147483648"},
                      ValueCase{ftLargeint, 0, int64_t(1) << 40, "1099511627776"},
                      ValueCase{ftBoolean, 0, true, "True"}, ValueCase{ftBoolean, 0, false, "False"},
                      ValueCase{ftFloat, 0, 3.25, "3.25"},
                      ValueCase{ftCurrency, 0, Currency::FromUnits(123456789), "12345.6789"},
                      ValueCase{ftBCD, 2, Currency::FromUnits(-12345), "-1.23"},
                      ValueCase{ftBCD, 4, Currency::FromUnits(922337203685477LL * 10000), "922337203685477"},
                      ValueCase{ftFMTBcd, 8, 0.125, "0.125"},
                      ValueCase{ftDate, 0, SomeDay, "03/14/2011"}, ValueCase{ftTime, 0, SomeDay, "15:09:26"},
                      ValueCase{ftDateTime, 0, SomeDay, "03/14/2011 15:09:26"},
                      ValueCase{ftDateTime, 0, OldDay, "07/04/1890 06:00:00"},
                      ValueCase{ftTimeStamp, 0, SomeDay, "03/14/2011 15:09:26"},
                      ValueCase{ftMemo, 0, "line 1\r\nline 2", "line 1\r\nline 2"}));

TEST(MemData, TimeKeepsItsMilliseconds)
{
    auto dataSet = NewMemData({{"AT", ftDateTime}});
    dataSet->Open();
    AppendRow(*dataSet, {"AT"}, {SomeDay});
    EXPECT_EQ(dataSet->FieldByName("AT").AsDateTime(), SomeDay.AsDateTime());
}

TEST(MemData, IdentifiersFollowTheirRecordsAndRestartAfterClose)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    std::vector<TBookmark> marks;
    for (const char *name : {"A", "B", "C"}) {
        AppendRow(*dataSet, {"NAME"}, {name});
        marks.push_back(dataSet->GetBookmark());
    }
    dataSet->GotoBookmark(marks[1]);
    dataSet->Delete();
    EXPECT_FALSE(dataSet->BookmarkValid(marks[1]));
    dataSet->GotoBookmark(marks[2]);
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "C");
    EXPECT_EQ(marks[2], std::string("\x03\0\0\0", 4));
    EXPECT_EQ(ErrorOf([&] { dataSet->GotoBookmark(marks[1]); }), "Bookmark not found");

    dataSet->Close();
    dataSet->Open();
    EXPECT_TRUE(dataSet->IsEmpty());
    AppendRow(*dataSet, {"NAME"}, {"D"});
    EXPECT_EQ(dataSet->GetBookmark(), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(dataSet->RecId()->AsInteger(), 1);
}

TEST(MemData, RecIdNumbersNewRecords)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"SEQ", ftAutoInc}});
    dataSet->Open();
    dataSet->Append();
    // Shown while the record is inserted.
    EXPECT_EQ(dataSet->RecId()->AsInteger(), 1);
    dataSet->Post();
    dataSet->Append();
    dataSet->RecId()->SetAsInteger(10);
    dataSet->FieldByName("SEQ").SetAsInteger(7);
    dataSet->Post();
    dataSet->Append();
    dataSet->RecId()->SetAsInteger(4);
    dataSet->FieldByName("SEQ").SetAsInteger(2);
    dataSet->Post();
    EXPECT_EQ(Column(*dataSet, "RecId"), (Texts{"1", "10", "11"}));
    EXPECT_EQ(Column(*dataSet, "SEQ"), (Texts{"1", "7", "8"}));
    // Editing keeps what it is given.
    dataSet->First();
    dataSet->Edit();
    dataSet->RecId()->SetAsInteger(5);
    dataSet->Post();
    EXPECT_EQ(dataSet->RecId()->AsInteger(), 5);
    EXPECT_TRUE(dataSet->DataModified());
}

TEST(MemData, RecIdIsCalculatedHiddenAndLeftOutOfTheDefinitions)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    EXPECT_TRUE(dataSet->RecId()->Calculated());
    EXPECT_FALSE(dataSet->RecId()->Visible());
    dataSet->Open();
    EXPECT_EQ(dataSet->FieldDefs().Count(), 1);
    EXPECT_EQ(dataSet->FieldDefs()[0].Name, "NAME");
}

TEST(MemData, FieldsComeFromDefinitionsWhenNoneAreDeclared)
{
    TMemData dataSet;
    dataSet.FieldDefs().Add("CODE", ftString, 5);
    dataSet.FieldDefs().Add("QTY", ftInteger);
    dataSet.Open();
    EXPECT_TRUE(dataSet.DefaultFields());
    EXPECT_EQ(dataSet.FieldCount(), 3);
    AppendRow(dataSet, {"CODE", "QTY"}, {"AB", 3});
    EXPECT_EQ(dataSet.FieldByName("QTY").AsInteger(), 3);
    dataSet.Close();
    EXPECT_EQ(dataSet.FieldCount(), 1);
}

TEST(MemData, UnsupportedFieldTypeKeepsTheDatasetClosed)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"RAW", ftBytes, 8}});
    EXPECT_EQ(ErrorOf([&] { dataSet->Open(); }), "Unsupported field type: RAW");
    EXPECT_FALSE(dataSet->Active());
    EXPECT_EQ(dataSet->MemFields(), nullptr);
}

TEST(MemData, RecordNumbers)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    EXPECT_EQ(dataSet->RecNo(), 0);
    EXPECT_EQ(dataSet->RecordCount(), 0);
    for (const char *name : {"A", "B", "C", "D"})
        AppendRow(*dataSet, {"NAME"}, {name});
    dataSet->First();
    EXPECT_EQ(dataSet->RecNo(), 1);
    EXPECT_EQ(dataSet->RecordCount(), 4);

    int scrolls = 0;
    dataSet->AfterScroll = [&](TDataSet &) { ++scrolls; };
    dataSet->SetRecNo(3);
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "C");
    EXPECT_EQ(dataSet->RecNo(), 3);
    EXPECT_EQ(scrolls, 1);
    // Out of range, or the record already current: no move.
    dataSet->SetRecNo(0);
    dataSet->SetRecNo(5);
    dataSet->SetRecNo(3);
    EXPECT_EQ(dataSet->RecNo(), 3);
    EXPECT_EQ(scrolls, 1);
}

TEST(MemData, WritingOutsideEditingIsRefused)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    AppendRow(*dataSet, {"NAME"}, {"A"});
    EXPECT_EQ(ErrorOf([&] { dataSet->FieldByName("NAME").SetAsString("B"); }), "Dataset not in edit or insert mode");
}

TEST(MemData, ReadOnlyRefusesEditingButStillLoadsItsData)
{
    auto source = NewMemData({{"NAME", ftString, 10}});
    source->Open();
    AppendRow(*source, {"NAME"}, {"STORED"});

    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->SetReadOnly(true);
    dataSet->Persistent().Data = SavedBytes(*source);
    dataSet->Open();
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"STORED"}));
    EXPECT_EQ(ErrorOf([&] { dataSet->Append(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { dataSet->Edit(); }), "Cannot modify a read-only dataset");
}

TEST(MemData, PersistentOptionDecidesWhenDataLoads)
{
    auto source = NewMemData({{"NAME", ftString, 10}});
    source->Open();
    AppendRow(*source, {"NAME"}, {"STORED"});
    const std::string data = SavedBytes(*source);

    for (TMemPersistentOption option : {poNone, poActive, poLoad}) {
        auto dataSet = NewMemData({{"NAME", ftString, 10}});
        TMemPersistent persistent;
        persistent.Option = option;
        persistent.Data = data;
        dataSet->Persistent().Assign(persistent);
        dataSet->Open();
        EXPECT_EQ(dataSet->RecordCount(), option == poActive ? 1 : 0) << option;
        dataSet->Loaded();
        EXPECT_EQ(dataSet->RecordCount(), option == poNone ? 0 : 1) << option;
    }
}

TEST(MemData, LoadingFiresNoDatasetEvents)
{
    auto source = NewMemData({{"NAME", ftString, 10}});
    source->Open();
    AppendRow(*source, {"NAME"}, {"A"});
    AppendRow(*source, {"NAME"}, {"B"});
    const std::string data = SavedBytes(*source);

    std::vector<std::string> log;
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    const auto note = [&log](const char *name) { return [&log, name](TDataSet &) { log.push_back(name); }; };
    dataSet->BeforeOpen = note("BeforeOpen");
    dataSet->AfterOpen = note("AfterOpen");
    dataSet->BeforeClose = note("BeforeClose");
    dataSet->AfterClose = note("AfterClose");
    dataSet->BeforeInsert = note("BeforeInsert");
    dataSet->OnNewRecord = note("OnNewRecord");
    dataSet->BeforePost = note("BeforePost");
    dataSet->AfterPost = note("AfterPost");
    dataSet->AfterScroll = note("AfterScroll");
    LoadBytes(*dataSet, data);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(dataSet->Loading());
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "A");
    EXPECT_TRUE(dataSet->Bof());
}

TEST(MemData, PostingAChangedSortValueMovesTheRecord)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"NOTE", ftString, 10}});
    dataSet->SetSortedField("NAME");
    dataSet->Open();
    for (const char *name : {"B", "D", "F"})
        AppendRow(*dataSet, {"NAME"}, {name});
    dataSet->First();
    dataSet->Edit();
    dataSet->FieldByName("NOTE").SetAsString("x");
    dataSet->Post();
    EXPECT_EQ(dataSet->RecNo(), 1);
    dataSet->Edit();
    dataSet->FieldByName("NAME").SetAsString("E");
    dataSet->Post();
    // The edited record stays current at its new place.
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "E");
    EXPECT_EQ(dataSet->RecNo(), 2);
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"D", "E", "F"}));
    // So does a new record.
    AppendRow(*dataSet, {"NAME"}, {"A"});
    EXPECT_EQ(dataSet->RecNo(), 1);
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"A", "D", "E", "F"}));
}

TEST(MemData, BookmarksCompareByPositionWhenSorted)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    AppendRow(*dataSet, {"NAME"}, {"B"});
    const TBookmark first = dataSet->GetBookmark();
    AppendRow(*dataSet, {"NAME"}, {"A"});
    const TBookmark second = dataSet->GetBookmark();
    EXPECT_EQ(dataSet->CompareBookmarks(first, second), -1);
    EXPECT_EQ(dataSet->CompareBookmarks(first, TBookmark()), -1);
    EXPECT_EQ(dataSet->CompareBookmarks(TBookmark(), second), 1);
    EXPECT_EQ(dataSet->CompareBookmarks(TBookmark(), TBookmark()), 0);
    dataSet->SetSortedField("NAME");
    EXPECT_EQ(dataSet->CompareBookmarks(first, second), 1);
}

// Field objects removed while the dataset is open: the dataset stays open
// with its records, the other fields keep their values, the indexes forget
// the field, and without "RecId" records are still added, sorted, searched
// and saved (run under the sanitizers as memdata_san_test).
TEST(MemData, FieldsRemovedFromAnOpenDatasetLeaveItsStorageAndIndexes)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"CITY", ftString, 10}, {"NOTES", ftMemo}, {"N", ftInteger}});
    TMemIndex &index = dataSet->Indexes().Add();
    index.SetFieldName("CITY");
    dataSet->Open();
    const std::vector<std::string> all{"NAME", "CITY", "NOTES", "N"};
    AppendRow(*dataSet, all, {"C", "X", "first", 1});
    AppendRow(*dataSet, all, {"A", "Y", "second", 2});
    AppendRow(*dataSet, all, {"B", "Z", "third", 3});

    dataSet->First();
    dataSet->Edit();
    dataSet->FieldByName("N").SetAsInteger(10);
    dataSet->RemoveField(dataSet->FieldByName("CITY"));
    EXPECT_TRUE(dataSet->Active());
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_EQ(dataSet->FindField("CITY"), nullptr);
    EXPECT_EQ(index.Field(), nullptr);
    EXPECT_EQ(index.FieldName(), "");
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"10", "2", "3"}));

    dataSet->RemoveField(dataSet->FieldByName("NOTES"));
    AppendRow(*dataSet, {"NAME", "N"}, {"D", 4});
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"C", "A", "B", "D"}));

    dataSet->RemoveField(*dataSet->RecId());
    EXPECT_EQ(dataSet->RecId(), nullptr);
    AppendRow(*dataSet, {"NAME", "N"}, {"A", 5});
    dataSet->SetSortedField("NAME");
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"2", "5", "3", "10", "4"}));
    EXPECT_EQ(dataSet->LocateRecNo(Variant("B"), "NAME"), 3);

    TMemData copy;
    copy.AddField<TStringField>("NAME", 10);
    copy.AddField<TIntegerField>("N");
    TMemoryStream stream;
    dataSet->SaveToStream(stream);
    stream.Seek(0, soBeginning);
    copy.LoadFromStream(stream);
    EXPECT_EQ(Column(copy, "NAME"), (Texts{"A", "A", "B", "C", "D"}));

    dataSet->Close();
    dataSet->Open();
    EXPECT_EQ(dataSet->MemFields()->Count(), 2);
    AppendRow(*dataSet, {"NAME", "N"}, {"E", 6});
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"E"}));
}

// A field removed from the open dataset can be added again, of another type
// too; the records no longer claim to be sorted on the one that went.
TEST(MemData, AFieldRemovedFromAnOpenDatasetCanBeAddedAgain)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"CITY", ftString, 10}});
    dataSet->SetSortedField("CITY");
    dataSet->Open();
    AppendRow(*dataSet, {"NAME", "CITY"}, {"A", "Zurich"});
    AppendRow(*dataSet, {"NAME", "CITY"}, {"B", "Aarau"});
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"B", "A"}));

    dataSet->RemoveField(dataSet->FieldByName("CITY"));
    EXPECT_EQ(dataSet->SortedField(), "");
    TField &city = dataSet->AddField<TIntegerField>("CITY");
    EXPECT_EQ(dataSet->FieldDefs().Find("CITY").DataType, ftInteger);
    EXPECT_EQ(Column(*dataSet, "CITY"), (Texts{"", ""}));
    dataSet->First();
    dataSet->Edit();
    city.SetAsInteger(2);
    dataSet->Post();
    AppendRow(*dataSet, {"NAME", "CITY"}, {"C", 1});
    dataSet->SetSortedField("CITY");
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"A", "C", "B"}));
    EXPECT_EQ(dataSet->LocateRecNo(Variant(2), "CITY"), 3);
}

// Field objects added while the dataset is open: the records there are get
// no value in them; new values are stored, sorted on, saved and loaded.
TEST(MemData, FieldsAddedToAnOpenDatasetTakeTheirPlaceInEveryRecord)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    AppendRow(*dataSet, {"NAME"}, {"A"});
    AppendRow(*dataSet, {"NAME"}, {"B"});
    dataSet->Last();

    TField &city = dataSet->AddField<TStringField>("CITY", 10);
    TField &notes = dataSet->AddField<TMemoField>("NOTES");
    dataSet->AddField<TStringField>("TAG", 20, fkCalculated);
    dataSet->OnCalcFields = [](TDataSet &ds) {
        ds.FieldByName("TAG").SetAsString(ds.FieldByName("NAME").AsString() + "/" + ds.FieldByName("CITY").AsString());
    };
    EXPECT_TRUE(dataSet->Active());
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "B");
    EXPECT_TRUE(city.IsNull());
    EXPECT_TRUE(notes.IsNull());
    EXPECT_EQ(dataSet->MemFields()->Count(), 3);

    dataSet->Edit();
    city.SetAsString("Zurich");
    notes.SetAsString("a note");
    dataSet->Post();
    AppendRow(*dataSet, {"NAME", "CITY", "NOTES"}, {"C", "Aarau", "more"});
    EXPECT_EQ(Column(*dataSet, "TAG"), (Texts{"A/", "B/Zurich", "C/Aarau"}));
    dataSet->SetSortedField("CITY");
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"A", "C", "B"}));
    EXPECT_EQ(dataSet->LocateRecNo(Variant("Zurich"), "CITY"), 3);

    auto copy = NewMemData({{"NAME", ftString, 10}, {"CITY", ftString, 10}, {"NOTES", ftMemo}});
    LoadBytes(*copy, SavedBytes(*dataSet));
    EXPECT_EQ(Column(*copy, "NOTES"), (Texts{"", "more", "a note"}));

    // A type the dataset cannot keep is refused and changes nothing.
    EXPECT_EQ(ErrorOf([&] { dataSet->AddField<TBytesField>("RAW"); }), "Unsupported field type: RAW");
    EXPECT_EQ(dataSet->FindField("RAW"), nullptr);
    EXPECT_EQ(dataSet->MemFields()->Count(), 3);
    EXPECT_EQ(Column(*dataSet, "CITY"), (Texts{"", "Aarau", "Zurich"}));
}

} // namespace
