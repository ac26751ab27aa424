/*
 * A typed gtest suite that runs the same behavioural tests against each dataset type. Each test
 * builds a dataset through the Traits parameter's Create or CreateDetail, from the People or
 * Orders tables. It then drives navigation, editing, bookmarks, filtering or Locate, and checks
 * positions, states and the order of fired events. RecordEvents and CountingLink capture what the
 * dataset reports. The suite must be declared before the tests, and every test must be listed in
 * the registration at the end before an instantiation can run them.
 */
#pragma once
// What every dataset must do the same way: navigation, the event order of
// insert, post, cancel, edit and delete, bookmarks after a delete, one
// data-set change after DisableControls, a detail following its master, and
// OnFilterRecord hiding rows in both directions.
//
// A dataset type joins by a traits class and one line:
//
//   struct MyTraits {
//       // A closed dataset over `table` (its fields, its rows in the order
//       // given, which is also the order of table.KeyFields).
//       std::unique_ptr<TDataSet> Create(const ConformanceTable &table);
//       // A closed dataset over `table` that follows `master`, its leading
//       // key fields matching the master's `masterFields`; nullptr when the
//       // type has no master-detail link (those tests are then skipped).
//       std::unique_ptr<TDataSet> CreateDetail(const ConformanceTable &table, TDataSource &master,
//                                              const std::string &masterFields);
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(My, DataSetConformance, MyTraits);
//
// (the test target links platform_dataset_testing for this header).
// Datasets that keep an index order get rows with growing keys only, so the
// same expectations hold for insertion and index order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DataSet.h"
#include "DataSource.h"

// One column for the Traits to create. Here Size is given only for strings, and Required only for
// key fields.
struct ConformanceField {
    std::string Name;
    TFieldType Type;
    int Size = 0;
    bool Required = false;
};

struct ConformanceTable {
    std::string Name;
    std::vector<ConformanceField> Fields;
    // A unique key; the rows are given in its order.
    std::string KeyFields;
    // Each row holds its values in Fields order.
    std::vector<VariantList> Rows;
};

namespace conformance {

inline Variant Date(int year, int month, int day)
{
    // The value is built with FromDateTime because a TDateTime is a double and would otherwise
    // become a Float variant.
    return Variant::FromDateTime(EncodeDate(year, month, day));
}

inline ConformanceTable People()
{
    // The IDs ascend from 1 to 5, and the names are alphabetical in the same order. BORN dates
    // follow neither, so no test can rely on date order.
    return {"PEOPLE",
            {{"ID", ftInteger, 0, true}, {"NAME", ftString, 20}, {"BORN", ftDate}},
            "ID",
            {{1, "ADAMS", Date(1970, 1, 5)},
             {2, "BAKER", Date(1981, 2, 14)},
             {3, "CLARK", Date(1975, 7, 4)},
             {4, "DAVIS", Date(1990, 12, 31)},
             {5, "EVANS", Date(1966, 6, 1)}}};
}

inline ConformanceTable Orders()
{
    return {"ORDERS",
            {{"CUST", ftInteger, 0, true}, {"LINE", ftInteger, 0, true}, {"ITEM", ftString, 10}},
            "CUST;LINE",
            {{1, 1, "A1"}, {1, 2, "A2"}, {2, 1, "B1"}, {4, 1, "D1"}, {4, 2, "D2"}, {4, 3, "D3"}}};
}

// One field's texts from the first record to the last; the position is left at the end.
inline std::vector<std::string> Column(TDataSet &dataSet, const std::string &field)
{
    std::vector<std::string> values;
    // This moves the dataset. If a record is being edited, leaving it posts the change.
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        values.push_back(dataSet.FieldByName(field).AsString());
    return values;
}

inline void RecordEvents(TDataSet &dataSet, std::vector<std::string> &log)
{
    // Each handler keeps a reference to log, so log must outlive every event fired while the
    // handlers stay assigned. Any handlers already set on these fifteen events are replaced, and
    // no other events are logged.
    const auto note = [&log](const char *name) { return [&log, name](TDataSet &) { log.push_back(name); }; };
    dataSet.BeforeOpen = note("BeforeOpen");
    dataSet.AfterOpen = note("AfterOpen");
    dataSet.BeforeInsert = note("BeforeInsert");
    dataSet.AfterInsert = note("AfterInsert");
    dataSet.OnNewRecord = note("OnNewRecord");
    dataSet.BeforeEdit = note("BeforeEdit");
    dataSet.AfterEdit = note("AfterEdit");
    dataSet.BeforePost = note("BeforePost");
    dataSet.AfterPost = note("AfterPost");
    dataSet.BeforeCancel = note("BeforeCancel");
    dataSet.AfterCancel = note("AfterCancel");
    dataSet.BeforeDelete = note("BeforeDelete");
    dataSet.AfterDelete = note("AfterDelete");
    dataSet.BeforeScroll = note("BeforeScroll");
    dataSet.AfterScroll = note("AfterScroll");
}

// Counts what a control would hear.
class CountingLink : public TDataLink {
public:
    // These counters start at zero and only ever go up.
    int Changed = 0, Scrolled = 0, RecordChanges = 0;

protected:
    void DataSetChanged() override { ++Changed; }
    void DataSetScrolled(int) override { ++Scrolled; }
    void RecordChanged(TField *) override { ++RecordChanges; }
};

using Log = std::vector<std::string>;

} // namespace conformance

template <class Traits>
class DataSetConformance : public ::testing::Test {
protected:
    // Opening with no handlers attached keeps the open and scroll events out of the tests that log
    // later.
    std::unique_ptr<TDataSet> OpenPeople()
    {
        auto dataSet = traits.Create(conformance::People());
        dataSet->Open();
        return dataSet;
    }
    static int Id(TDataSet &dataSet) { return dataSet.FieldByName("ID").AsInteger(); }

    // gtest builds a fresh fixture for each test, so each test gets its own Traits object.
    Traits traits;
};

TYPED_TEST_SUITE_P(DataSetConformance);

TYPED_TEST_P(DataSetConformance, OpensOnTheFirstRecord)
{
    auto dataSet = this->traits.Create(conformance::People());
    conformance::Log log;
    // The handlers are attached before Open so that the open events and the first AfterScroll are
    // logged.
    conformance::RecordEvents(*dataSet, log);
    dataSet->Open();
    EXPECT_EQ(log, (conformance::Log{"BeforeOpen", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_TRUE(dataSet->Bof());
    EXPECT_FALSE(dataSet->Eof());
    EXPECT_EQ(this->Id(*dataSet), 1);
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "ADAMS");
    // The text expected here uses the fixed MM/DD/YYYY form, whatever the machine's locale.
    EXPECT_EQ(dataSet->FieldByName("BORN").AsString(), "01/05/1970");
}

TYPED_TEST_P(DataSetConformance, EmptyDataSetIsAtBothEnds)
{
    ConformanceTable empty = conformance::People();
    empty.Rows.clear();
    auto dataSet = this->traits.Create(empty);
    dataSet->Open();
    EXPECT_TRUE(dataSet->IsEmpty());
    EXPECT_TRUE(dataSet->Bof());
    EXPECT_TRUE(dataSet->Eof());
    // MoveBy returns how many records it actually moved, which is none here.
    EXPECT_EQ(dataSet->MoveBy(1), 0);
    EXPECT_TRUE(dataSet->FieldByName("ID").IsNull());
    EXPECT_THROW(dataSet->Delete(), EDatabaseError);
}

TYPED_TEST_P(DataSetConformance, WalksForwardAndBack)
{
    auto dataSet = this->OpenPeople();
    std::vector<int> forward, backward;
    // The loop ends when Next from ID 5 sets Eof.
    for (; !dataSet->Eof(); dataSet->Next())
        forward.push_back(this->Id(*dataSet));
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 5}));
    // Past the end the last record stays current.
    EXPECT_EQ(this->Id(*dataSet), 5);
    EXPECT_EQ(dataSet->MoveBy(1), 0);
    // The first Prior moves from 5 to 4. The Prior made on ID 1 sets Bof and ends the loop, so 1
    // is never pushed.
    for (dataSet->Prior(); !dataSet->Bof(); dataSet->Prior())
        backward.push_back(this->Id(*dataSet));
    EXPECT_EQ(backward, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(this->Id(*dataSet), 1);
}

TYPED_TEST_P(DataSetConformance, FirstLastAndMoveBy)
{
    auto dataSet = this->OpenPeople();
    dataSet->Last();
    EXPECT_EQ(this->Id(*dataSet), 5);
    EXPECT_TRUE(dataSet->Eof());
    dataSet->First();
    EXPECT_TRUE(dataSet->Bof());
    EXPECT_EQ(dataSet->MoveBy(3), 3);
    EXPECT_EQ(this->Id(*dataSet), 4);
    // From ID 4 only one record is left, so a request for 10 moves 1 and sets Eof.
    EXPECT_EQ(dataSet->MoveBy(10), 1);
    EXPECT_TRUE(dataSet->Eof());
    // Moving from ID 5 to ID 3 clears both flags.
    EXPECT_EQ(dataSet->MoveBy(-2), -2);
    EXPECT_EQ(this->Id(*dataSet), 3);
    EXPECT_FALSE(dataSet->Bof() || dataSet->Eof());
}

TYPED_TEST_P(DataSetConformance, InsertAndPostInEventOrder)
{
    auto dataSet = this->OpenPeople();
    // This moves from ID 1 to ID 3. The log starts only after that, so positioning events are not
    // recorded.
    dataSet->MoveBy(2);
    conformance::Log log;
    conformance::RecordEvents(*dataSet, log);
    dataSet->Insert();
    EXPECT_EQ(log, (conformance::Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(dataSet->State(), dsInsert);
    EXPECT_TRUE(dataSet->FieldByName("NAME").IsNull());
    log.clear();
    dataSet->FieldByName("ID").SetAsInteger(6);
    dataSet->FieldByName("NAME").SetAsString("FOSTER");
    dataSet->Post();
    EXPECT_EQ(log, (conformance::Log{"BeforePost", "AfterPost"}));
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_EQ(this->Id(*dataSet), 6);
    // Where the new record stands is the dataset's own order.
    std::vector<std::string> names = conformance::Column(*dataSet, "NAME");
    // The names are sorted so the check holds whatever position the dataset gives the new row.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOSTER"}));
}

TYPED_TEST_P(DataSetConformance, CancelledInsertReturnsToTheRecordBefore)
{
    auto dataSet = this->OpenPeople();
    dataSet->MoveBy(2);
    conformance::Log log;
    conformance::RecordEvents(*dataSet, log);
    dataSet->Insert();
    dataSet->FieldByName("ID").SetAsInteger(6);
    // Clearing the log here leaves out anything the field assignment might report.
    log.clear();
    dataSet->Cancel();
    EXPECT_EQ(log, (conformance::Log{"BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}));
    // The position returns to ID 3, where the insert began, and no row was added.
    EXPECT_EQ(this->Id(*dataSet), 3);
    EXPECT_EQ(conformance::Column(*dataSet, "ID").size(), 5u);
}

TYPED_TEST_P(DataSetConformance, CancelledAppendGoesToTheLastRecord)
{
    auto dataSet = this->OpenPeople();
    dataSet->Next();
    dataSet->Append();
    dataSet->FieldByName("ID").SetAsInteger(6);
    dataSet->Cancel();
    // Append starts from ID 2, yet cancelling it lands on the last record, ID 5.
    EXPECT_EQ(this->Id(*dataSet), 5);
    EXPECT_EQ(dataSet->State(), dsBrowse);
}

TYPED_TEST_P(DataSetConformance, EditThenCancelOrPost)
{
    auto dataSet = this->OpenPeople();
    dataSet->Next();
    conformance::Log log;
    conformance::RecordEvents(*dataSet, log);
    dataSet->Edit();
    EXPECT_EQ(log, (conformance::Log{"BeforeEdit", "AfterEdit"}));
    dataSet->FieldByName("NAME").SetAsString("BAILEY");
    EXPECT_TRUE(dataSet->Modified());
    log.clear();
    dataSet->Cancel();
    EXPECT_EQ(log, (conformance::Log{"BeforeCancel", "AfterCancel"}));
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "BAKER");

    dataSet->Edit();
    dataSet->FieldByName("NAME").SetAsString("BROWN");
    // Moving away posts the change.
    dataSet->Next();
    dataSet->Prior();
    EXPECT_EQ(dataSet->FieldByName("NAME").AsString(), "BROWN");
    EXPECT_EQ(this->Id(*dataSet), 2);
}

TYPED_TEST_P(DataSetConformance, DeleteMovesToTheNextRecord)
{
    auto dataSet = this->OpenPeople();
    dataSet->MoveBy(2);
    conformance::Log log;
    conformance::RecordEvents(*dataSet, log);
    dataSet->Delete();
    EXPECT_EQ(log, (conformance::Log{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(this->Id(*dataSet), 4);
    dataSet->Last();
    dataSet->Delete();
    // ID 5 has no record after it, so the delete falls back to the one before, ID 4.
    EXPECT_EQ(this->Id(*dataSet), 4);
    EXPECT_EQ(conformance::Column(*dataSet, "ID"), (std::vector<std::string>{"1", "2", "4"}));
}

TYPED_TEST_P(DataSetConformance, BookmarksSurviveADelete)
{
    auto dataSet = this->OpenPeople();
    dataSet->Next();
    const TBookmark second = dataSet->GetBookmark();
    dataSet->Next();
    const TBookmark third = dataSet->GetBookmark();
    dataSet->Next();
    const TBookmark fourth = dataSet->GetBookmark();
    ASSERT_FALSE(second.empty());
    // Bookmarks compare in the dataset's order, with ID 2 before ID 4.
    EXPECT_LT(dataSet->CompareBookmarks(second, fourth), 0);
    EXPECT_GT(dataSet->CompareBookmarks(fourth, second), 0);
    EXPECT_EQ(dataSet->CompareBookmarks(second, second), 0);

    dataSet->GotoBookmark(third);
    dataSet->Delete();
    EXPECT_FALSE(dataSet->BookmarkValid(third));
    EXPECT_TRUE(dataSet->BookmarkValid(second));
    dataSet->GotoBookmark(second);
    EXPECT_EQ(this->Id(*dataSet), 2);
    dataSet->GotoBookmark(fourth);
    EXPECT_EQ(this->Id(*dataSet), 4);
    // A bookmark to a deleted row throws, and the position stays on ID 4.
    EXPECT_THROW(dataSet->GotoBookmark(third), EDatabaseError);
    EXPECT_EQ(this->Id(*dataSet), 4);
    dataSet->Next();
    EXPECT_EQ(this->Id(*dataSet), 5);
}

TYPED_TEST_P(DataSetConformance, DisableControlsGivesOneDataSetChange)
{
    auto dataSet = this->OpenPeople();
    // Declared after dataSet, source and link are destroyed before the dataset they point to.
    TDataSource source(dataSet.get());
    conformance::CountingLink link;
    link.SetDataSource(&source);
    int dataChanges = 0;
    source.OnDataChange = [&](TDataSource &, TField *) { ++dataChanges; };

    dataSet->DisableControls();
    dataSet->Next();
    dataSet->Last();
    dataSet->Edit();
    dataSet->FieldByName("NAME").SetAsString("EVERETT");
    dataSet->Post();
    dataSet->First();
    dataSet->Next();
    // While controls are disabled, none of the moves, the edit or the post reaches the link or
    // OnDataChange.
    EXPECT_EQ(link.Changed + link.Scrolled + link.RecordChanges + dataChanges, 0);
    dataSet->EnableControls();
    EXPECT_EQ(link.Changed, 1);
    EXPECT_EQ(link.Scrolled, 0);
    EXPECT_EQ(link.RecordChanges, 0);
    EXPECT_EQ(dataChanges, 1);
    // The post has returned the dataset to browse state, so the link does not report editing.
    EXPECT_FALSE(link.Editing());

    dataSet->Next();
    // After EnableControls, scrolling is reported again one move at a time.
    EXPECT_EQ(link.Scrolled, 1);
}

TYPED_TEST_P(DataSetConformance, MasterScrollRepositionsItsDetail)
{
    auto master = this->OpenPeople();
    TDataSource masterSource(master.get());
    // Orders' CUST field follows the master's ID.
    auto detail = this->traits.CreateDetail(conformance::Orders(), masterSource, "ID");
    if (!detail)
        GTEST_SKIP() << "no master-detail link for this dataset type";
    detail->Open();
    using Items = std::vector<std::string>;
    // The master is on ID 1. Column leaves the detail on its last row, which the check after
    // DisableControls relies on.
    EXPECT_EQ(conformance::Column(*detail, "ITEM"), (Items{"A1", "A2"}));
    master->Next();
    EXPECT_EQ(conformance::Column(*detail, "ITEM"), (Items{"B1"}));
    master->Next();
    // Master ID 3 has no orders.
    EXPECT_TRUE(detail->IsEmpty());
    master->Next();
    EXPECT_EQ(conformance::Column(*detail, "ITEM"), (Items{"D1", "D2", "D3"}));
    // While the master's controls are off its detail stays where it was.
    master->DisableControls();
    master->First();
    EXPECT_EQ(detail->FieldByName("ITEM").AsString(), "D3");
    master->EnableControls();
    // EnableControls applies the master's new position, ID 1, and puts the detail on its first
    // line.
    EXPECT_EQ(detail->FieldByName("ITEM").AsString(), "A1");

    // A new detail record takes its master's key.
    master->Next();
    // CUST is never set, so the value 2 checked after Post has to come from the master's current
    // ID.
    detail->Append();
    detail->FieldByName("LINE").SetAsInteger(2);
    detail->FieldByName("ITEM").SetAsString("B2");
    detail->Post();
    EXPECT_EQ(detail->FieldByName("CUST").AsInteger(), 2);
    EXPECT_EQ(conformance::Column(*detail, "ITEM"), (Items{"B1", "B2"}));
}

TYPED_TEST_P(DataSetConformance, FilterRecordHidesRowsInBothDirections)
{
    auto dataSet = this->OpenPeople();
    dataSet->SetOnFilterRecord([](TDataSet &ds, bool &accept) {
        const int id = ds.FieldByName("ID").AsInteger();
        // Only IDs 2 and 4 are accepted, so hidden rows sit before, between and after them.
        accept = id == 2 || id == 4;
    });
    dataSet->SetFiltered(true);
    dataSet->First();
    EXPECT_EQ(this->Id(*dataSet), 2);
    // ID 2 is the first visible row, so Bof holds even though ID 1 exists.
    EXPECT_TRUE(dataSet->Bof());
    dataSet->Next();
    EXPECT_EQ(this->Id(*dataSet), 4);
    EXPECT_FALSE(dataSet->Eof());
    dataSet->Next();
    EXPECT_TRUE(dataSet->Eof());
    // Next from the last visible row sets Eof and stays on ID 4.
    EXPECT_EQ(this->Id(*dataSet), 4);
    dataSet->Prior();
    EXPECT_EQ(this->Id(*dataSet), 2);
    EXPECT_FALSE(dataSet->Bof());
    dataSet->Prior();
    EXPECT_TRUE(dataSet->Bof());
    EXPECT_EQ(this->Id(*dataSet), 2);
    dataSet->Last();
    EXPECT_EQ(this->Id(*dataSet), 4);
    // From ID 4 only one visible row lies behind, so a request for -5 moves -1.
    EXPECT_EQ(dataSet->MoveBy(-5), -1);

    dataSet->SetFiltered(false);
    // Turning the filter off shows all five rows again.
    EXPECT_EQ(conformance::Column(*dataSet, "ID").size(), 5u);
}

TYPED_TEST_P(DataSetConformance, LocateMovesAndLookupDoesNot)
{
    auto dataSet = this->OpenPeople();
    EXPECT_TRUE(dataSet->Locate("NAME", "CLARK", {}));
    EXPECT_EQ(this->Id(*dataSet), 3);
    EXPECT_TRUE(dataSet->Locate("NAME", "davis", {loCaseInsensitive}));
    EXPECT_EQ(this->Id(*dataSet), 4);
    // A partial key matches the start of the name, and only BAKER begins with "BA".
    EXPECT_TRUE(dataSet->Locate("NAME", "BA", {loPartialKey}));
    EXPECT_EQ(this->Id(*dataSet), 2);
    EXPECT_FALSE(dataSet->Locate("NAME", "ZED", {}));
    // A failed Locate leaves the position where it was.
    EXPECT_EQ(this->Id(*dataSet), 2);
    // A multi-field key takes an array of values in the order of the field list.
    EXPECT_TRUE(dataSet->Locate("ID;NAME", Variant::Array({5, "EVANS"}), {}));
    EXPECT_EQ(this->Id(*dataSet), 5);

    EXPECT_EQ(dataSet->Lookup("ID", 1, "NAME"), Variant("ADAMS"));
    // A key with no match gives a null. Neither Lookup call moves the dataset off ID 5.
    EXPECT_TRUE(dataSet->Lookup("ID", 9, "NAME").IsNull());
    EXPECT_EQ(this->Id(*dataSet), 5);
}

REGISTER_TYPED_TEST_SUITE_P(DataSetConformance, OpensOnTheFirstRecord, EmptyDataSetIsAtBothEnds, WalksForwardAndBack,
                            FirstLastAndMoveBy, InsertAndPostInEventOrder, CancelledInsertReturnsToTheRecordBefore,
                            CancelledAppendGoesToTheLastRecord, EditThenCancelOrPost, DeleteMovesToTheNextRecord,
                            BookmarksSurviveADelete, DisableControlsGivesOneDataSetChange,
                            MasterScrollRepositionsItsDetail, FilterRecordHidesRowsInBothDirections,
                            LocateMovesAndLookupDoesNot);
