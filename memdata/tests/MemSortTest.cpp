// Sorting, indexes, Locate, Lookup, LocateRecNo and the OnFilterRecord view.
#include <cctype>
#include <random>

#include "MemDataTestSupport.h"

using namespace memtest;

namespace {

Variant Day(int year, int month, int day)
{
    return Variant::FromDateTime(EncodeDate(year, month, day));
}

// ---------------------------------------------------------------- sorting

struct SortCase {
    const char *Name;
    TFieldType Type;
    VariantList Values;
    TMemSortOptions Options;
    Texts RecIds; // the expected order, by the records' insertion numbers
};

void PrintTo(const SortCase &c, std::ostream *os) { *os << c.Name; }

class SortOrder : public ::testing::TestWithParam<SortCase> {
protected:
    std::unique_ptr<TMemData> Build(bool sortFirst)
    {
        const SortCase &c = GetParam();
        auto dataSet = NewMemData({{"V", c.Type, c.Type == ftString ? 10 : 0}});
        if (sortFirst) {
            dataSet->SetSortedField("V");
            dataSet->SetSortOptions(c.Options);
        }
        dataSet->Open();
        for (const Variant &value : c.Values)
            AppendRow(*dataSet, {"V"}, {value});
        if (!sortFirst) {
            dataSet->SetSortOptions(c.Options);
            dataSet->SetSortedField("V");
        }
        return dataSet;
    }
};

TEST_P(SortOrder, SortingTheRecords)
{
    auto dataSet = Build(false);
    EXPECT_EQ(Column(*dataSet, "RecId"), GetParam().RecIds);
}

TEST_P(SortOrder, KeepingTheOrderOnInsert)
{
    auto dataSet = Build(true);
    EXPECT_EQ(Column(*dataSet, "RecId"), GetParam().RecIds);
}

const TMemSortOptions Asc{}, Desc{soDesc}, CaseLess{soCaseInsensitive}, CaseLessDesc{soCaseInsensitive, soDesc};

INSTANTIATE_TEST_SUITE_P(
    MemSort, SortOrder,
    ::testing::Values(
        SortCase{"EqualValuesKeepInsertionOrder", ftString, {"B", "A", "B", "A"}, Asc, {"2", "4", "1", "3"}},
        SortCase{"DescendingReversesTies", ftString, {"B", "A", "B", "A"}, Desc, {"3", "1", "4", "2"}},
        SortCase{"CaseInsensitiveTiesFallToRecId", ftString, {"ABC", "abc", "Abc"}, CaseLess, {"1", "2", "3"}},
        SortCase{"CaseInsensitiveDescending", ftString, {"ABC", "abc", "Abc"}, CaseLessDesc, {"3", "2", "1"}},
        SortCase{"LowerCaseFirst", ftString, {"ABC", "abc", "Abc"}, Asc, {"2", "3", "1"}},
        SortCase{"PunctuationDigitsLetters", ftString, {"b", "1", "-", "A"}, Asc, {"3", "2", "4", "1"}},
        SortCase{"AbsentValuesFirst", ftString, {"B", Variant(), "A"}, Asc, {"2", "3", "1"}},
        SortCase{"AbsentValuesLastDescending", ftString, {"B", Variant(), "A"}, Desc, {"1", "3", "2"}},
        SortCase{"Integers", ftInteger, {10, -5, 3}, Asc, {"2", "3", "1"}},
        SortCase{"Floats", ftFloat, {2.5, -1.0, 2.25}, Asc, {"2", "3", "1"}},
        SortCase{"Money", ftBCD, {Currency::FromUnits(15000), Currency::FromUnits(-20000), Currency::FromUnits(2500)},
                 Asc, {"2", "3", "1"}},
        SortCase{"BooleansFalseFirst", ftBoolean, {true, false, Variant()}, Asc, {"3", "2", "1"}},
        SortCase{"Dates", ftDate, {Day(2020, 1, 2), Day(1999, 12, 31), Day(2020, 1, 1)}, Asc, {"2", "3", "1"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(MemSort, ResortKeepsTheRecordNumberAndUnknownNamesChangeNothing)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    for (const char *name : {"C", "A", "B"})
        AppendRow(*dataSet, {"NAME"}, {name});
    dataSet->SetSortedField("NOSUCHFIELD");
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"C", "A", "B"}));
    dataSet->First();
    dataSet->Next();
    dataSet->SetSortedField("NAME");
    // Still the second record, which now holds another name.
    EXPECT_EQ(dataSet->RecNo(), 2);
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "B");
    dataSet->SetSortOptions({soDesc});
    EXPECT_EQ(Column(*dataSet, "NAME"), (Texts{"C", "B", "A"}));
}

// ---------------------------------------------------------------- Locate

// Five records; the configurations put them in these orders (by N):
// insertion 1 2 3 4 5; sorted on NAME 3 5 1 2 4; sorted without case 3 1 5 2 4.
enum PeopleSetup { Plain, Sorted, SortedCaseLess, Indexed, SetupCount };

std::unique_ptr<TMemData> People(PeopleSetup setup)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"CITY", ftString, 10}, {"N", ftInteger}, {"NOTES", ftMemo}});
    if (setup == Sorted || setup == SortedCaseLess)
        dataSet->SetSortedField("NAME");
    if (setup == SortedCaseLess)
        dataSet->SetSortOptions({soCaseInsensitive});
    if (setup == Indexed)
        dataSet->Indexes().Add().SetFieldName("NAME");
    dataSet->Open();
    const std::vector<std::string> names{"NAME", "CITY", "N"};
    AppendRow(*dataSet, names, {"ABC", "X", 1});
    AppendRow(*dataSet, names, {"abd", "Y", 2});
    AppendRow(*dataSet, names, {"AB", "X", 3});
    AppendRow(*dataSet, names, {"ZED", Variant(), 4});
    AppendRow(*dataSet, names, {"abc", "X", 5});
    dataSet->First();
    return dataSet;
}

struct LocateCase {
    const char *Name;
    std::string KeyFields;
    Variant Keys;
    TLocateOptions Options;
    int Found[SetupCount]; // N of the record found in each setup; 0 for none
};

void PrintTo(const LocateCase &c, std::ostream *os) { *os << c.Name; }

class Locating : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locating, FindsTheFirstMatchInRecordOrder)
{
    const LocateCase &c = GetParam();
    for (int setup = 0; setup < SetupCount; ++setup) {
        auto dataSet = People(PeopleSetup(setup));
        const int recNo = dataSet->LocateRecNo(c.Keys, c.KeyFields);
        EXPECT_EQ(dataSet->RecNo(), 1) << "LocateRecNo does not move";
        const bool found = dataSet->Locate(c.KeyFields, c.Keys, c.Options);
        EXPECT_EQ(found ? dataSet->FieldByName("N").AsInteger() : 0, c.Found[setup]) << "setup " << setup;
        if (c.Options.Empty()) {
            EXPECT_EQ(recNo, found ? dataSet->RecNo() : -1) << "setup " << setup;
        }
    }
}

const Variant Null;

INSTANTIATE_TEST_SUITE_P(
    MemSort, Locating,
    ::testing::Values(LocateCase{"ExactCase", "NAME", "abc", {}, {5, 5, 5, 5}},
                      LocateCase{"CaseInsensitive", "NAME", "abc", {loCaseInsensitive}, {1, 5, 1, 1}},
                      LocateCase{"Partial", "NAME", "AB", {loPartialKey}, {1, 3, 3, 1}},
                      LocateCase{"PartialCaseInsensitive", "NAME", "ab", {loPartialKey, loCaseInsensitive}, {1, 3, 3, 1}},
                      LocateCase{"WholeKeyOnly", "NAME", "AB", {}, {3, 3, 3, 3}},
                      LocateCase{"PartialLastRecord", "NAME", "ZE", {loPartialKey}, {4, 4, 4, 4}},
                      LocateCase{"NoMatch", "NAME", "ab", {}, {0, 0, 0, 0}},
                      LocateCase{"Missing", "NAME", "zzz", {loCaseInsensitive}, {0, 0, 0, 0}},
                      LocateCase{"TwoFields", "NAME;CITY", Variant::Array({"abc", "X"}), {loCaseInsensitive},
                                 {1, 5, 1, 1}},
                      LocateCase{"TwoFieldsNoMatch", "NAME;CITY", Variant::Array({"abd", "X"}), {}, {0, 0, 0, 0}},
                      LocateCase{"NullKeyMatchesNoValue", "CITY", Null, {}, {4, 4, 4, 4}},
                      LocateCase{"Number", "N", 3, {}, {3, 3, 3, 3}},
                      LocateCase{"NumberFromText", "N", "2", {}, {2, 2, 2, 2}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(MemSort, PartialKeyNeedsTheOption)
{
    auto dataSet = People(Plain);
    EXPECT_FALSE(dataSet->Locate("NAME", "ZE", {}));
    EXPECT_TRUE(dataSet->Locate("NAME", "ZE", {loPartialKey}));
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "ZED");
}

TEST(MemSort, LocateRecNoOnEmptyAndOnTheThirdRecord)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    dataSet->Open();
    EXPECT_EQ(dataSet->LocateRecNo("A", "NAME"), -1);
    for (const char *name : {"A", "B", "C", "D"})
        AppendRow(*dataSet, {"NAME"}, {name});
    dataSet->First();
    int scrolls = 0;
    dataSet->AfterScroll = [&](TDataSet &) { ++scrolls; };
    EXPECT_EQ(dataSet->LocateRecNo("C", "NAME"), 3);
    EXPECT_EQ(dataSet->RecNo(), 1);
    EXPECT_EQ(scrolls, 0);
}

TEST(MemSort, IndexSearchStartsAtTheEarliestRecordOfTheKey)
{
    // Sorted on CITY descending, the records stand against their "RecId"
    // order; the index on NAME keeps its ties in "RecId" order.
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"CITY", ftString, 10}});
    dataSet->Indexes().Add().SetFieldName("NAME");
    dataSet->SetSortedField("CITY");
    dataSet->SetSortOptions({soDesc});
    dataSet->Open();
    AppendRow(*dataSet, {"NAME", "CITY"}, {"A", "X"});
    AppendRow(*dataSet, {"NAME", "CITY"}, {"A", "Y"});
    EXPECT_EQ(Column(*dataSet, "CITY"), (Texts{"Y", "X"}));
    EXPECT_TRUE(dataSet->Locate("NAME;CITY", Variant::Array({"A", "Y"}), {}));
    EXPECT_EQ(dataSet->RecNo(), 1);
    EXPECT_EQ(dataSet->LocateRecNo(Variant::Array({"A", "X"}), "NAME;CITY"), 2);
}

TEST(MemSort, IndexesFollowEditsAndAppendsWithoutARebuild)
{
    auto dataSet = People(Indexed);
    TMemIndex &index = dataSet->Indexes()[0];
    EXPECT_TRUE(index.Dirty());
    EXPECT_EQ(dataSet->LocateRecNo("AB", "NAME"), 3);
    EXPECT_FALSE(index.Dirty());

    dataSet->Edit();
    dataSet->FieldByName("CITY").SetAsString("Q");
    dataSet->Post();
    dataSet->Edit();
    dataSet->FieldByName("NAME").SetAsString("ABCD");
    dataSet->Post();
    dataSet->Edit();
    dataSet->FieldByName("NAME").SetAsString("ZZZ");
    dataSet->Post();
    EXPECT_FALSE(index.Dirty());
    EXPECT_EQ(dataSet->LocateRecNo("ZZZ", "NAME"), 1);
    AppendRow(*dataSet, {"NAME"}, {"NEW"});
    EXPECT_FALSE(index.Dirty());
    EXPECT_EQ(dataSet->LocateRecNo("NEW", "NAME"), 6);
}

// An index kept up to date through appends, inserts, edits that move a
// record in the index or (on the sorted field) in the record order, and
// deletes finds what a walk over the records finds, and is never rebuilt.
struct IndexUpkeep {
    const char *Name;
    TMemSortOptions IndexOptions;
    bool SortedOnCity;
};

void PrintTo(const IndexUpkeep &c, std::ostream *os) { *os << c.Name; }

class IndexUpkeepTest : public ::testing::TestWithParam<IndexUpkeep> {};

TEST_P(IndexUpkeepTest, FindsWhatAWalkFindsAfterEveryChange)
{
    const IndexUpkeep &c = GetParam();
    auto dataSet = NewMemData({{"NAME", ftString, 10}, {"CITY", ftString, 10}});
    TMemIndex &index = dataSet->Indexes().Add();
    index.SetFieldName("NAME");
    index.SetSortOptions(c.IndexOptions);
    if (c.SortedOnCity)
        dataSet->SetSortedField("CITY");
    dataSet->Open();
    const bool caseless = c.IndexOptions.Contains(soCaseInsensitive);
    const std::vector<Variant> names{"a", "A", "b", "B", "c", Variant()};
    std::mt19937 random(27);
    auto pick = [&](int count) { return int(random() % unsigned(count)); };
    auto upper = [](std::string text) {
        for (char &ch : text)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    for (int step = 0; step < 400; ++step) {
        const int count = dataSet->RecordCount();
        const int operation = count < 3 ? 0 : pick(5);
        if (operation == 0) {
            AppendRow(*dataSet, {"NAME", "CITY"}, {names[size_t(pick(6))], names[size_t(pick(5))]});
        } else if (operation == 1) {
            dataSet->SetRecNo(1 + pick(count));
            dataSet->Insert();
            dataSet->FieldByName("NAME").SetValue(names[size_t(pick(6))]);
            dataSet->Post();
        } else if (operation == 4) {
            dataSet->SetRecNo(1 + pick(count));
            dataSet->Delete();
        } else {
            dataSet->SetRecNo(1 + pick(count));
            dataSet->Edit();
            dataSet->FieldByName(operation == 2 ? "NAME" : "CITY").SetValue(names[size_t(pick(5))]);
            dataSet->Post();
        }
        const Texts walk = Column(*dataSet, "NAME");
        for (const Variant &key : {names[0], names[3]}) {
            int expected = 0;
            for (size_t n = 0; n < walk.size() && !expected; ++n)
                if (caseless ? upper(walk[n]) == upper(key.AsString()) : walk[n] == key.AsString())
                    expected = int(n) + 1;
            const bool found = dataSet->Locate("NAME", key, caseless ? TLocateOptions{loCaseInsensitive} : TLocateOptions{});
            ASSERT_EQ(found ? dataSet->RecNo() : 0, expected) << "step " << step << ", key " << key.AsString();
            ASSERT_FALSE(index.Dirty()) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, IndexUpkeepTest,
                         ::testing::Values(IndexUpkeep{"Ascending", {}, false}, IndexUpkeep{"Descending", {soDesc}, false},
                                           IndexUpkeep{"CaseInsensitive", {soCaseInsensitive}, false},
                                           IndexUpkeep{"RecordsSortedOnAnotherField", {}, true},
                                           IndexUpkeep{"DescendingOnSortedRecords", {soDesc}, true}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(MemSort, IndexFieldNameOnAnOpenDataset)
{
    auto dataSet = People(Plain);
    TMemIndex &index = dataSet->Indexes().Add();
    index.SetFieldName("city");
    EXPECT_EQ(index.FieldName(), "CITY");
    EXPECT_EQ(index.Field(), &dataSet->FieldByName("CITY"));
    EXPECT_EQ(ErrorOf([&] { index.SetFieldName("NOPE"); }), "Field 'NOPE' not found");
    TMemIndex &copy = dataSet->Indexes().Add();
    copy.Assign(index);
    EXPECT_EQ(copy.Field(), index.Field());
    EXPECT_EQ(dataSet->Indexes().Find(index.Field()), &index);
}

TEST(MemSort, IndexFieldNameOnAClosedDatasetIsCheckedAtOpen)
{
    auto dataSet = NewMemData({{"NAME", ftString, 10}});
    TMemIndex &index = dataSet->Indexes().Add();
    index.SetFieldName("name");
    EXPECT_EQ(index.Field(), nullptr);
    dataSet->Open();
    EXPECT_EQ(index.FieldName(), "NAME");
    EXPECT_EQ(index.Field(), &dataSet->FieldByName("NAME"));
    dataSet->Close();

    index.SetFieldName("NOPE");
    EXPECT_EQ(ErrorOf([&] { dataSet->Open(); }), "Field 'NOPE' not found");
    EXPECT_FALSE(dataSet->Active());
    // Loading the component's properties on a closed dataset does not check.
    EXPECT_NO_THROW(dataSet->Loaded());
    index.SetFieldName("NAME");
    dataSet->Open();
    EXPECT_TRUE(dataSet->Active());
}

struct SearchErrorCase {
    const char *KeyFields;
    Variant Keys;
    const char *Message;
};

void PrintTo(const SearchErrorCase &c, std::ostream *os) { *os << c.Message; }

class SearchErrors : public ::testing::TestWithParam<SearchErrorCase> {};

TEST_P(SearchErrors, NameTheProblem)
{
    auto dataSet = People(Plain);
    const SearchErrorCase &c = GetParam();
    EXPECT_EQ(ErrorOf([&] { dataSet->Locate(c.KeyFields, c.Keys, {}); }), c.Message);
    EXPECT_EQ(ErrorOf([&] { dataSet->LocateRecNo(c.Keys, c.KeyFields); }), c.Message);
    EXPECT_THROW(dataSet->LocateRecNo(c.Keys, c.KeyFields), EMemDataException);
}

INSTANTIATE_TEST_SUITE_P(
    MemSort, SearchErrors,
    ::testing::Values(SearchErrorCase{"NAME;NOPE", Variant::Array({"A", "B"}), "Field 'NAME;NOPE' not found"},
                      SearchErrorCase{"", "A", "Field '' not found"},
                      SearchErrorCase{"NOTES", "A", "Field 'NOTES' is of an unsupported type"},
                      SearchErrorCase{"NAME;CITY", "A", "Field 'NAME;CITY' not found"}));

TEST(MemSort, LookupGivesValuesWithoutMoving)
{
    auto dataSet = People(Plain);
    dataSet->Edit();
    dataSet->FieldByName("NOTES").SetAsString("first note");
    dataSet->Post();
    dataSet->Last();
    EXPECT_EQ(dataSet->Lookup("NAME", "AB", "N"), Variant(3));
    EXPECT_EQ(dataSet->Lookup("N", 1, "CITY;NOTES;RecId"), Variant::Array({"X", "first note", 1}));
    EXPECT_EQ(dataSet->Lookup("N", 2, "NOTES"), Variant(""));
    EXPECT_TRUE(dataSet->Lookup("NAME", "none", "N").IsNull());
    EXPECT_EQ(dataSet->RecNo(), 5);
}

// ---------------------------------------------------------------- filtering

void ShowOnly(TDataSet &dataSet, std::vector<std::string> cities)
{
    dataSet.SetOnFilterRecord([cities](TDataSet &ds, bool &accept) {
        const std::string city = ds.FieldByName("CITY").AsString();
        accept = std::find(cities.begin(), cities.end(), city) != cities.end();
    });
    dataSet.SetFiltered(true);
}

TEST(MemFilter, ARecordRefusedAfterAnEditLeavesTheViewOnly)
{
    auto dataSet = People(Plain);
    ShowOnly(*dataSet, {"X"});
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"1", "3", "5"}));
    EXPECT_EQ(dataSet->RecordCount(), 3);
    dataSet->First();
    dataSet->Next();
    dataSet->Edit();
    dataSet->FieldByName("CITY").SetAsString("GONE");
    dataSet->Post();
    EXPECT_EQ(dataSet->FieldByName("N").AsInteger(), 5);
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"1", "5"}));
    dataSet->SetFiltered(false);
    EXPECT_TRUE(dataSet->Locate("CITY", "GONE", {}));
    EXPECT_EQ(dataSet->FieldByName("N").AsInteger(), 3);
}

TEST(MemFilter, NewRecordsJoinTheViewWhenAccepted)
{
    auto dataSet = People(Plain);
    ShowOnly(*dataSet, {"X"});
    dataSet->First();
    dataSet->Next();
    dataSet->Insert();
    dataSet->FieldByName("CITY").SetAsString("X");
    dataSet->FieldByName("N").SetAsInteger(6);
    dataSet->Post();
    EXPECT_EQ(dataSet->RecNo(), 2);
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"1", "6", "3", "5"}));
    AppendRow(*dataSet, {"CITY", "N"}, {"Y", 7});
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"1", "6", "3", "5"}));
    dataSet->SetFiltered(false);
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"1", "2", "6", "3", "4", "5", "7"}));
}

TEST(MemFilter, DeleteAndSearchWorkOnTheView)
{
    auto dataSet = People(Plain);
    ShowOnly(*dataSet, {"X"});
    EXPECT_EQ(dataSet->LocateRecNo("ZED", "NAME"), -1);
    EXPECT_EQ(dataSet->LocateRecNo(5, "N"), 3);
    dataSet->Last();
    dataSet->Delete();
    EXPECT_EQ(dataSet->FieldByName("N").AsInteger(), 3);
    dataSet->First();
    dataSet->Delete();
    EXPECT_EQ(dataSet->FieldByName("N").AsInteger(), 3);
    EXPECT_EQ(dataSet->RecordCount(), 1);
    dataSet->SetFiltered(false);
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"2", "3", "4"}));
}

TEST(MemFilter, BookmarksOfHiddenRecords)
{
    auto dataSet = People(Plain);
    dataSet->Next();
    const TBookmark hidden = dataSet->GetBookmark();
    ShowOnly(*dataSet, {"X"});
    dataSet->Last();
    EXPECT_FALSE(dataSet->BookmarkValid(hidden));
    dataSet->GotoBookmark(hidden);
    EXPECT_EQ(dataSet->FieldByName("N").AsInteger(), 5);
}

TEST(MemFilter, SortedViewFollowsMovedRecords)
{
    auto dataSet = People(Sorted);
    ShowOnly(*dataSet, {"X", "Y"});
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"3", "5", "1", "2"}));
    dataSet->First();
    dataSet->Edit();
    dataSet->FieldByName("NAME").SetAsString("ZZZ");
    dataSet->Post();
    EXPECT_EQ(dataSet->RecNo(), 4);
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"5", "1", "2", "3"}));
    dataSet->SetOnFilterRecord(nullptr);
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"5", "1", "2", "4", "3"}));
}

TEST(MemFilter, ReplacingTheHandlerRebuildsTheView)
{
    auto dataSet = People(Plain);
    ShowOnly(*dataSet, {"X"});
    ShowOnly(*dataSet, {"Y"});
    EXPECT_EQ(Column(*dataSet, "N"), (Texts{"2"}));
    ShowOnly(*dataSet, {"NONE"});
    EXPECT_TRUE(dataSet->IsEmpty());
    EXPECT_EQ(dataSet->RecordCount(), 0);
}

} // namespace
