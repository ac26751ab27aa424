#include <functional>
#include <gtest/gtest.h>

#include "VectorDataSet.h"

namespace {

void AddPeople(TVectorDataSet &dataSet)
{
    dataSet.Name = "tblPeople";
    dataSet.FieldDefs().Add("ID", ftInteger, 0, true);
    dataSet.FieldDefs().Add("NAME", ftString, 20);
    const char *names[] = {"ADAMS", "BAKER", "CLARK"};
    for (int i = 0; i < 3; ++i)
        dataSet.AddRow({i + 1, names[i]});
}

std::string ErrorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDatabaseError &e) {
        return e.what();
    }
    return "(no error)";
}

class PeopleTest : public ::testing::Test {
protected:
    void SetUp() override { AddPeople(people); }
    TField &F(const char *name) { return people.FieldByName(name); }
    TVectorDataSet people;
};

// ---------------------------------------------------------------- calculated and lookup fields

TEST_F(PeopleTest, CalculatedFieldsFollowTheRecordAndItsEdits)
{
    people.AddField<TIntegerField>("ID");
    people.AddField<TStringField>("NAME", 20);
    people.AddField<TStringField>("TAG", 30, fkCalculated);
    people.OnCalcFields = [](TDataSet &ds) {
        ds.FieldByName("TAG").SetAsString(ds.FieldByName("NAME").AsString() + "#" + ds.FieldByName("ID").AsString());
    };
    people.Open();
    EXPECT_EQ(F("TAG").AsString(), "ADAMS#1");
    EXPECT_EQ(F("TAG").FieldNo(), -1);
    people.Next();
    EXPECT_EQ(F("TAG").AsString(), "BAKER#2");
    people.Edit();
    F("NAME").SetAsString("BROWN");
    EXPECT_EQ(F("TAG").AsString(), "BROWN#2");
    people.AutoCalcFields = false;
    F("NAME").SetAsString("BLACK");
    EXPECT_EQ(F("TAG").AsString(), "BROWN#2");
    people.Post();
    EXPECT_EQ(F("TAG").AsString(), "BLACK#2");
}

TEST_F(PeopleTest, CalcFieldsHandlerMayNotWriteDataFields)
{
    people.AddField<TIntegerField>("ID");
    people.AddField<TStringField>("NAME", 20);
    std::string refusal;
    people.OnCalcFields = [&](TDataSet &ds) { refusal = ErrorText([&] { ds.FieldByName("NAME").SetAsString("X"); }); };
    people.Open();
    EXPECT_EQ(refusal, "Dataset not in edit or insert mode");
    EXPECT_EQ(F("NAME").AsString(), "ADAMS");
}

TEST_F(PeopleTest, LookupFieldsReadTheOtherDataSet)
{
    people.Open();
    TVectorDataSet orders;
    orders.FieldDefs().Add("CUST", ftInteger);
    orders.FieldDefs().Add("ITEM", ftString, 10);
    orders.AddRow({2, "B1"});
    orders.AddRow({9, "Z1"});
    orders.AddField<TIntegerField>("CUST");
    orders.AddField<TStringField>("ITEM", 10);
    auto &name = orders.AddField<TStringField>("CUSTNAME", 20, fkLookup);
    name.SetLookupDataSet(&people);
    name.SetKeyFields("CUST");
    name.SetLookupKeyFields("ID");
    name.SetLookupResultField("NAME");
    orders.Open();
    EXPECT_EQ(name.AsString(), "BAKER");
    orders.Next();
    EXPECT_TRUE(name.IsNull());
    // The looked-up dataset has not moved.
    EXPECT_EQ(F("ID").AsInteger(), 1);
    EXPECT_EQ(people.Lookup("ID", 3, "NAME;ID"), Variant::Array({"CLARK", 3}));
}

// ---------------------------------------------------------------- posting and its errors

TEST_F(PeopleTest, RequiredFieldBlocksThePost)
{
    people.Open();
    std::string seen;
    people.OnPostError = [&](TDataSet &, EDatabaseError &e, TDataAction &) { seen = e.what(); };
    people.Append();
    F("NAME").SetAsString("DOYLE");
    EXPECT_EQ(ErrorText([&] { people.Post(); }), "Field 'ID' must have a value");
    EXPECT_EQ(seen, "Field 'ID' must have a value");
    EXPECT_EQ(people.State(), dsInsert);
    F("ID").SetAsInteger(4);
    people.Post();
    EXPECT_EQ(people.RowCount(), 4);
}

struct ErrorActionCase {
    const char *name;
    TDataAction action;
    bool throws;
    bool aborts;
};

class PostErrorActionTest : public ::testing::TestWithParam<ErrorActionCase> {};

TEST_P(PostErrorActionTest, TheHandlerDecides)
{
    const ErrorActionCase &c = GetParam();
    TVectorDataSet people;
    AddPeople(people);
    people.Open();
    int calls = 0;
    people.OnPostError = [&](TDataSet &, EDatabaseError &e, TDataAction &action) {
        ++calls;
        EXPECT_STREQ(e.what(), "Post refused");
        action = c.action;
    };
    people.FailingPosts = 1;
    people.Edit();
    people.FieldByName("NAME").SetAsString("ALLEN");
    if (c.aborts)
        EXPECT_THROW(people.Post(), EAbort);
    else if (c.throws)
        EXPECT_THROW(people.Post(), EDatabaseError);
    else
        people.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(people.State(), c.throws ? dsEdit : dsBrowse);
    EXPECT_EQ(people.RowValues(0)[1], Variant(c.throws ? "ADAMS" : "ALLEN"));
}

INSTANTIATE_TEST_SUITE_P(Actions, PostErrorActionTest,
                         ::testing::Values(ErrorActionCase{"Fail", daFail, true, false},
                                           ErrorActionCase{"Abort", daAbort, true, true},
                                           ErrorActionCase{"Retry", daRetry, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PeopleTest, EditAndDeleteErrorsReachTheirEvents)
{
    people.Open();
    people.OnEditError = [](TDataSet &, EDatabaseError &, TDataAction &action) { action = daRetry; };
    people.FailingEdits = 1;
    people.Edit();
    EXPECT_EQ(people.State(), dsEdit);
    people.Cancel();
    int deleteErrors = 0;
    people.OnDeleteError = [&](TDataSet &, EDatabaseError &, TDataAction &) { ++deleteErrors; };
    people.FailingDeletes = 1;
    EXPECT_THROW(people.Delete(), EDatabaseError);
    EXPECT_EQ(deleteErrors, 1);
    EXPECT_EQ(people.RowCount(), 3);
    EXPECT_EQ(F("ID").AsInteger(), 1);
}

TEST_F(PeopleTest, AnAbortInBeforePostKeepsTheEdit)
{
    people.Open();
    people.BeforePost = [](TDataSet &) { throw EAbort(); };
    people.Edit();
    F("NAME").SetAsString("ALLEN");
    EXPECT_THROW(people.Post(), EAbort);
    EXPECT_EQ(people.State(), dsEdit);
    EXPECT_EQ(F("NAME").AsString(), "ALLEN");
}

TEST_F(PeopleTest, AFailingNewRecordHandlerLeavesBrowseState)
{
    people.Open();
    people.Next();
    people.OnNewRecord = [](TDataSet &) { DatabaseError("no new records"); };
    EXPECT_THROW(people.Insert(), EDatabaseError);
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(F("ID").AsInteger(), 2);
}

// ---------------------------------------------------------------- state checks

TEST_F(PeopleTest, StateChecksUseThePlatformTexts)
{
    EXPECT_EQ(ErrorText([&] { people.Next(); }), "Cannot perform this operation on a closed dataset");
    people.Open();
    EXPECT_EQ(ErrorText([&] { F("NAME").SetAsString("X"); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorText([&] { people.Post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorText([&] { people.AddField<TStringField>("X"); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorText([&] { people.FieldByName("NOPE"); }), "Field 'NOPE' not found");
    F("NAME").SetReadOnly(true);
    people.Edit();
    EXPECT_EQ(ErrorText([&] { F("NAME").SetAsString("X"); }), "Field 'NAME' cannot be modified");
    people.Cancel();
    people.ReadOnly = true;
    for (auto step : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete})
        EXPECT_EQ(ErrorText([&] { (people.*step)(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(people.RowCount(), 3);
}

TEST_F(PeopleTest, AFailedOpenLeavesTheDataSetClosed)
{
    people.AddField<TIntegerField>("ID");
    people.AddField<TStringField>("MISSING");
    bool afterOpen = false;
    people.AfterOpen = [&](TDataSet &) { afterOpen = true; };
    EXPECT_EQ(ErrorText([&] { people.Open(); }), "Field 'MISSING' not found");
    EXPECT_FALSE(people.Active());
    EXPECT_FALSE(afterOpen);

    TVectorDataSet mismatch;
    AddPeople(mismatch);
    mismatch.AddField<TStringField>("ID");
    EXPECT_EQ(ErrorText([&] { mismatch.Open(); }), "Type mismatch for field 'ID', expecting: String actual: Integer");
    EXPECT_EQ(mismatch.State(), dsInactive);
}

TEST_F(PeopleTest, DefaultFieldsLiveWhileOpen)
{
    people.Open();
    EXPECT_TRUE(people.DefaultFields());
    ASSERT_EQ(people.FieldCount(), 2);
    EXPECT_EQ(people.Fields(1)->FieldName(), "NAME");
    EXPECT_EQ(people.Fields(1)->Index(), 1);
    EXPECT_EQ(people.Fields(1)->Size(), 20);
    EXPECT_TRUE(people.Fields(0)->Required());
    people.Close();
    EXPECT_EQ(people.FieldCount(), 0);

    people.AddField<TStringField>("NAME", 20);
    people.Open();
    EXPECT_FALSE(people.DefaultFields());
    EXPECT_EQ(people.FieldCount(), 1);
    EXPECT_EQ(people.FieldByName("NAME").FieldNo(), 2);
    people.Close();
    EXPECT_EQ(people.FieldCount(), 1);
    EXPECT_TRUE(people.FieldByName("NAME").IsNull());
}

// A storage that makes its own fields while opening, as a database table does.
class SelfFieldedDataSet : public TVectorDataSet {
protected:
    void InternalOpen() override
    {
        TVectorDataSet::InternalOpen();
        FieldDefs()[1].CreateField(*this);
    }
};

TEST(DataSetFields, FieldsMadeWhileOpeningGoWhenClosing)
{
    SelfFieldedDataSet dataSet;
    AddPeople(dataSet);
    dataSet.Open();
    ASSERT_EQ(dataSet.FieldCount(), 1);
    EXPECT_EQ(dataSet.Fields(0)->AsString(), "ADAMS");
    dataSet.Close();
    EXPECT_EQ(dataSet.FieldCount(), 0);
    dataSet.FieldDefs().Clear();
    dataSet.FieldDefs().Add("ID", ftInteger);
    dataSet.FieldDefs().Add("CODE", ftString, 8);
    dataSet.Open();
    EXPECT_EQ(dataSet.Fields(0)->FieldName(), "CODE");
}

// Lookups by name go through an index; it must follow every change of the
// field list and of the names.
TEST_F(PeopleTest, NameLookupsFollowTheFieldList)
{
    people.Open();
    EXPECT_EQ(people.FindField("name"), people.Fields(1));
    people.Close();
    EXPECT_EQ(people.FindField("NAME"), nullptr);

    TField &first = people.AddField<TStringField>("");
    TField &second = people.AddField<TStringField>("");
    EXPECT_EQ(people.FindField(""), &first);
    first.SetFieldName("Name");
    EXPECT_EQ(people.FindField("NAME"), &first);
    EXPECT_EQ(people.FindField(""), &second);
    EXPECT_EQ(ErrorText([&] { second.SetFieldName("nAmE"); }), "Duplicate field name 'nAmE'");
    EXPECT_EQ(people.FindField(""), &second);
    second.SetFieldName("ID");
    first.SetFieldName("NAME2");
    EXPECT_EQ(people.FindField("Name"), nullptr);
    EXPECT_EQ(people.FindField("name2"), &first);
}

// A field kept by a caller that found it by name is found again after any
// change of the field list, and only then.
TEST_F(PeopleTest, FieldsVersionMovesWithEveryChangeOfTheFieldList)
{
    const auto moves = [&](const std::function<void()> &change) {
        const uint64_t before = people.FieldsVersion();
        change();
        return people.FieldsVersion() != before;
    };
    EXPECT_TRUE(moves([&] { people.Open(); }));
    EXPECT_FALSE(moves([&] {
        people.Next();
        people.First();
        people.FieldByName("NAME").AsString();
    }));
    EXPECT_TRUE(moves([&] { people.RemoveField(people.FieldByName("ID")); }));
    EXPECT_TRUE(moves([&] { people.Close(); }));
    TField *field = nullptr;
    EXPECT_TRUE(moves([&] { field = &people.AddField<TStringField>("A"); }));
    EXPECT_TRUE(moves([&] { field->SetFieldName("B"); }));
}

TEST_F(PeopleTest, AFieldRemovedFromAnOpenDataSetGoesAndTheOthersStay)
{
    people.AddField<TIntegerField>("ID");
    people.AddField<TStringField>("NAME", 20);
    people.Open();
    people.Next();
    people.Edit();
    F("NAME").SetAsString("BROWN");
    people.RemoveField(F("ID"));
    // The pending edit was posted; the dataset stays open where it was.
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(people.FindField("ID"), nullptr);
    EXPECT_EQ(people.FieldCount(), 1);
    EXPECT_EQ(F("NAME").AsString(), "BROWN");
    people.First();
    EXPECT_EQ(F("NAME").AsString(), "ADAMS");

    TVectorDataSet other;
    AddPeople(other);
    other.Open();
    people.RemoveField(*other.Fields(0));
    EXPECT_EQ(other.FieldCount(), 2);
    // A dataset that makes no room for new fields while open refuses them.
    EXPECT_EQ(ErrorText([&] { people.AddField<TStringField>("MORE", 5); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(people.FieldCount(), 1);
}

TEST(DataSetFieldDefs, NamesAreUniqueUntilCleared)
{
    TVectorDataSet dataSet;
    dataSet.FieldDefs().Add("ID", ftInteger);
    dataSet.FieldDefs().Add("Name", ftString, 20);
    EXPECT_EQ(ErrorText([&] { dataSet.FieldDefs().Add("NAME", ftString); }), "Duplicate field name 'NAME'");
    EXPECT_EQ(dataSet.FieldDefs().Count(), 2);
    EXPECT_EQ(dataSet.FieldDefs().IndexOf("name"), 1);
    dataSet.FieldDefs().Clear();
    EXPECT_EQ(dataSet.FieldDefs().IndexOf("NAME"), -1);
    dataSet.FieldDefs().Add("NAME", ftString);
    EXPECT_EQ(dataSet.FieldDefs().Find("name").FieldNo(), 1);
}

// ---------------------------------------------------------------- set-key state

TEST_F(PeopleTest, KeyBuffersKeepTheirValuesUntilCancelled)
{
    people.IndexFields = "ID";
    people.Open();
    people.Next();
    people.SetKey();
    EXPECT_EQ(people.State(), dsSetKey);
    EXPECT_TRUE(F("ID").IsNull());
    F("ID").SetAsInteger(3);
    people.SetKeyExclusive(true);
    EXPECT_EQ(ErrorText([&] { F("NAME").SetAsString("X"); }), "Field 'NAME' is not indexed and cannot be modified");
    people.Post();
    EXPECT_EQ(people.State(), dsBrowse);
    EXPECT_EQ(F("ID").AsInteger(), 2);

    people.EditKey();
    EXPECT_EQ(F("ID").AsInteger(), 3);
    EXPECT_TRUE(people.KeyExclusive());
    F("ID").SetAsInteger(4);
    people.Cancel();
    people.EditKey();
    EXPECT_EQ(F("ID").AsInteger(), 3);
    people.Cancel();
    EXPECT_EQ(ErrorText([&] { people.KeyFieldCount(); }), "Dataset not in edit or insert mode");
}

// ---------------------------------------------------------------- sources and links

class StateLink : public TDataLink {
public:
    std::vector<std::string> Heard;

protected:
    void ActiveChanged() override { Heard.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { Heard.push_back(Editing() ? "editing" : "browsing"); }
    void RecordChanged(TField *field) override { Heard.push_back(field ? "field " + field->FieldName() : "record"); }
    void DataSetChanged() override { Heard.push_back("changed"); }
};

TEST_F(PeopleTest, LinksHearStateAndFieldChanges)
{
    TDataSource source(&people);
    StateLink link;
    link.SetDataSource(&source);
    std::vector<TDataSetState> states;
    source.OnStateChange = [&](TDataSource &s) { states.push_back(s.State()); };
    people.Open();
    people.Edit();
    F("NAME").SetAsString("ALLEN");
    people.Post();
    people.Close();
    EXPECT_EQ(link.Heard, (std::vector<std::string>{"active", "editing", "record", "field NAME", "browsing", "changed",
                                                    "inactive"}));
    EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsEdit, dsBrowse, dsInactive}));
}

TEST_F(PeopleTest, ClosingWhileControlsAreDisabledStillDeactivatesLinks)
{
    people.Open();
    TDataSource source(&people);
    StateLink link;
    link.SetDataSource(&source);
    people.DisableControls();
    people.Close();
    EXPECT_FALSE(link.Active());
    people.EnableControls();
    people.Open();
    EXPECT_TRUE(link.Active());
}

TEST_F(PeopleTest, LinkingInACircleIsRefused)
{
    TVectorDataSet orders;
    orders.FieldDefs().Add("CUST", ftInteger);
    TDataSource peopleSource(&people);
    orders.SetMasterSource(&peopleSource);
    TDataSource ordersSource(&orders);
    EXPECT_EQ(ErrorText([&] { people.SetMasterSource(&ordersSource); }), "Circular datalinks are not allowed");
    EXPECT_EQ(ErrorText([&] { peopleSource.SetDataSet(&orders); }), "Circular datalinks are not allowed");
    EXPECT_EQ(peopleSource.DataSet(), &people);
}

TEST_F(PeopleTest, AMasterMovePostsThePendingDetailEdit)
{
    TVectorDataSet orders;
    orders.FieldDefs().Add("CUST", ftInteger);
    orders.FieldDefs().Add("ITEM", ftString, 10);
    orders.AddRow({1, "A1"});
    orders.AddRow({2, "B1"});
    TDataSource source(&people);
    orders.SetDetailFields("CUST");
    orders.SetMasterSource(&source);
    orders.SetMasterFields("ID");
    people.Open();
    orders.Open();
    orders.Edit();
    orders.FieldByName("ITEM").SetAsString("A9");
    people.Next();
    EXPECT_EQ(orders.RowValues(0)[1], Variant("A9"));
    EXPECT_EQ(orders.FieldByName("ITEM").AsString(), "B1");
    // Closing the master shows every detail row.
    people.Close();
    EXPECT_EQ(orders.RecordCount(), 2);
}

TEST_F(PeopleTest, DestroyingTheDataSetDetachesItsSources)
{
    auto doomed = std::make_unique<TVectorDataSet>();
    AddPeople(*doomed);
    doomed->Open();
    TDataSource source(doomed.get());
    StateLink link;
    link.SetDataSource(&source);
    EXPECT_TRUE(link.Active());
    doomed.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}

} // namespace
