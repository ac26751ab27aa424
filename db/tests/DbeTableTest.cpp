// TDbeTable over free tables and a dictionary: field mapping, editing and
// locking, filters, scopes, ranges, master links, indexes and searches.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include <sqlite3.h>

#include "DbDataSetSupport.h"
#include "DbePeerProcess.h"
#include "DbeErrors.h"
#include "DbeTable.h"

namespace {

using dbtest::TempFolder;
using Names = std::vector<std::string>;

Variant Date(int year, int month, int day)
{
    return Variant::FromDateTime(EncodeDate(year, month, day));
}

ConformanceTable Patients()
{
    return {"PATIENT",
            {{"ACCOUNT", ftInteger},
             {"LASTNAME", ftString, 20},
             {"FIRSTNAME", ftString, 15},
             {"BIRTH", ftDate},
             {"BALANCE", ftFloat},
             {"ACTIVE", ftBoolean}},
            "ACCOUNT",
            {{101, "ADAMS", "JOHN", Date(1970, 1, 5), 10.5, true},
             {102, "SMALL", "ANNE", Date(1981, 2, 14), 0.0, true},
             {103, "SMITH", "ZOE", Date(1975, 7, 4), 99.25, false},
             {104, "SMITH", "BOB", Date(1990, 12, 31), Variant(), true},
             {105, "SLOAN", "AMY", Variant(), 5.0, false},
             {106, "TAYLOR", "O\"NEIL", Date(2000, 1, 1), 1.0, true}}};
}

std::string Text(TDataSet &dataSet, const std::string &field)
{
    return dataSet.FieldByName(field).AsString();
}

// Every value of one field in the dataset's order.
Names Walk(TDataSet &dataSet, const std::string &field)
{
    return conformance::Column(dataSet, field);
}

class DbeTableTest : public ::testing::Test {
protected:
    void SetUp() override { dbtest::MakeTable(folder.Path(), Patients(), {{"NAME", "LASTNAME;FIRSTNAME"}}); }

    std::unique_ptr<TDbeTable> Table(const std::string &name = "PATIENT")
    {
        auto table = std::make_unique<TDbeTable>();
        table->Name = "tblPatient";
        table->SetDatabaseName(folder.Path());
        table->SetTableName(name);
        return table;
    }

    TempFolder folder;
};

// The layer's own checks carry code 5121 and the text as written.
void ExpectLayerError(const std::function<void()> &action, const std::string &text)
{
    try {
        action();
        ADD_FAILURE() << "no error for: " << text;
    } catch (const EDBEDatabaseError &error) {
        EXPECT_EQ(error.ErrorCode, 5121u);
        EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
    }
}

// ---------------------------------------------------------------- fields and records

TEST_F(DbeTableTest, FieldsFollowTheEngineColumns)
{
    auto table = Table();
    table->Open();
    struct Expected {
        const char *Name;
        TFieldType Type;
        int Size;
    };
    const Expected expected[] = {{"ACCOUNT", ftInteger, 0}, {"LASTNAME", ftString, 20}, {"FIRSTNAME", ftString, 15},
                                 {"BIRTH", ftDate, 0},      {"BALANCE", ftFloat, 0},     {"ACTIVE", ftBoolean, 0}};
    ASSERT_EQ(table->FieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(table->Fields(i)->FieldName(), expected[i].Name);
        EXPECT_EQ(table->Fields(i)->DataType(), expected[i].Type);
        EXPECT_EQ(table->Fields(i)->Size(), expected[i].Size);
    }
    EXPECT_NE(dynamic_cast<TDbeStringField *>(&table->FieldByName("LASTNAME")), nullptr);
}

TEST_F(DbeTableTest, EmptyValuesReadAsNull)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    ASSERT_TRUE(table->Locate("ACCOUNT", 104, {}));
    EXPECT_TRUE(table->FieldByName("BALANCE").IsNull());
    EXPECT_FALSE(table->FieldByName("BIRTH").IsNull());
    EXPECT_EQ(table->FieldByName("BIRTH").AsDateTime(), EncodeDate(1990, 12, 31));
    ASSERT_TRUE(table->Locate("ACCOUNT", 105, {}));
    EXPECT_TRUE(table->FieldByName("BIRTH").IsNull());
    EXPECT_FALSE(table->FieldByName("ACTIVE").IsNull());
    EXPECT_FALSE(table->FieldByName("ACTIVE").AsBoolean());
    EXPECT_EQ(table->FieldByName("BALANCE").AsFloat(), 5.0);
}

TEST_F(DbeTableTest, EditedValuesAreStoredAndBlankStringsBecomeEmpty)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    ASSERT_TRUE(table->Locate("ACCOUNT", 101, {}));
    table->Edit();
    table->FieldByName("FIRSTNAME").SetAsString("   ");
    table->FieldByName("BIRTH").SetAsDateTime(EncodeDate(1999, 3, 2));
    table->FieldByName("BALANCE").Clear();
    table->FieldByName("ACTIVE").SetAsBoolean(false);
    table->Post();
    table->Close();

    dbtest::EngineConnection engine(folder.Path());
    DBEHANDLE handle = 0;
    ASSERT_EQ(0u, DbeOpenTable(engine.Handle(), folder.File("PATIENT").c_str(), nullptr, DBE_NDT, DBE_ANSI,
                               DBE_PROPRIETARY_LOCKING, DBE_CHECKRIGHTS, 0, &handle));
    ASSERT_EQ(0u, DbeGotoTop(handle));
    uint16_t empty = 0;
    ASSERT_EQ(0u, DbeIsEmpty(handle, "FIRSTNAME", &empty));
    EXPECT_EQ(empty, 1);
    ASSERT_EQ(0u, DbeIsEmpty(handle, "BALANCE", &empty));
    EXPECT_EQ(empty, 1);
    int32_t julian = 0;
    ASSERT_EQ(0u, DbeGetJulian(handle, "BIRTH", &julian));
    EXPECT_EQ(julian, DateTimeToJulianDay(EncodeDate(1999, 3, 2)));
    uint16_t active = 1;
    ASSERT_EQ(0u, DbeGetLogical(handle, "ACTIVE", &active));
    EXPECT_EQ(active, 0);
    DbeCloseTable(handle);
}

TEST_F(DbeTableTest, PreservedSpacesAreKept)
{
    auto table = Table();
    table->DbeTableOptions().DbePreserveSpaces = true;
    table->Open();
    table->Edit();
    table->FieldByName("FIRSTNAME").SetAsString("  ");
    table->Post();
    EXPECT_FALSE(table->FieldByName("FIRSTNAME").IsNull());
    EXPECT_EQ(Text(*table, "FIRSTNAME"), std::string(15, ' '));
}

// A text field reads its column straight from the record; what it reads must
// be what its value says, browsing or editing, blanks kept or not.
TEST_F(DbeTableTest, TextFieldsReadWhatTheirValueSays)
{
    for (bool preserve : {false, true}) {
        auto table = Table();
        table->DbeTableOptions().DbePreserveSpaces = preserve;
        table->Open();
        const auto same = [&](const char *when) {
            for (int i = 0; i < table->FieldCount(); ++i) {
                const TField &field = *table->Fields(i);
                EXPECT_EQ(field.AsString(), field.Value().AsString())
                    << field.FieldName() << " " << when << (preserve ? ", blanks kept" : "");
            }
        };
        for (table->First(); !table->Eof(); table->Next())
            same("browsing");
        table->First();
        table->Edit();
        table->FieldByName("FIRSTNAME").SetAsString("AL ");
        table->FieldByName("LASTNAME").Clear();
        same("editing");
        EXPECT_EQ(Text(*table, "FIRSTNAME"), preserve ? "AL" + std::string(13, ' ') : "AL");
        EXPECT_EQ(Text(*table, "LASTNAME"), ""); // cleared: null, kept blanks or not
        table->Cancel();
        EXPECT_EQ(Text(*table, "FIRSTNAME"), preserve ? "JOHN" + std::string(11, ' ') : "JOHN");
    }
}

TEST_F(DbeTableTest, RecordNumbersAndCounts)
{
    auto table = Table();
    table->Open();
    EXPECT_EQ(table->RecordCount(), 6);
    table->MoveBy(2);
    EXPECT_EQ(table->RecNo(), 3);
    table->SetRecNo(5);
    EXPECT_EQ(Text(*table, "ACCOUNT"), "105");
    table->SetFilter("ACTIVE");
    table->SetFiltered(true);
    EXPECT_EQ(table->RecordCount(), 6); // filters are ignored when counting by default
    table->DbeTableOptions().DbeFilterOptions = TDbeFilterOption::RESPECT_WHEN_COUNTING;
    EXPECT_EQ(table->RecordCount(), 4);
}

struct RecNoCase {
    const char *index; // "" none, or an index name
    bool sequenced;
    int recNo;
    const char *account; // the record it lands on
    int readBack;        // RecNo there: its position when sequenced, else its record number
};

class SetRecNoCases : public DbeTableTest, public ::testing::WithParamInterface<RecNoCase> {};

TEST_P(SetRecNoCases, LandsOnTheNthRecordAndReadsItBack)
{
    const RecNoCase &c = GetParam();
    auto table = Table();
    table->SetIndexName(c.index);
    table->Sequenced = c.sequenced;
    table->Open();
    table->SetRecNo(c.recNo);
    EXPECT_EQ(Text(*table, "ACCOUNT"), c.account);
    EXPECT_EQ(table->RecNo(), c.readBack);
}

// Name order: 101 ADAMS, 105 SLOAN, 102 SMALL, 104 SMITH BOB, 103 SMITH ZOE, 106 TAYLOR.
INSTANTIATE_TEST_SUITE_P(Cases, SetRecNoCases,
                         ::testing::Values(RecNoCase{"", false, 1, "101", 1}, RecNoCase{"", true, 4, "104", 4},
                                           RecNoCase{"", false, 6, "106", 6}, RecNoCase{"KEY", true, 1, "101", 1},
                                           RecNoCase{"KEY", true, 5, "105", 5}, RecNoCase{"KEY", false, 6, "106", 6},
                                           RecNoCase{"NAME", true, 1, "101", 1}, RecNoCase{"NAME", true, 2, "105", 2},
                                           RecNoCase{"NAME", true, 3, "102", 3}, RecNoCase{"NAME", true, 5, "103", 5},
                                           RecNoCase{"NAME", true, 6, "106", 6}, RecNoCase{"NAME", false, 2, "105", 5},
                                           RecNoCase{"NAME", false, 4, "104", 4}));

TEST_F(DbeTableTest, OpeningByFolderAgainAndAgainKeepsOneConnection)
{
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    auto table = Table();
    table->Open();
    table->Close();
    const auto before = openFiles();
    for (int k = 0; k < 1000; ++k) {
        table->Open();
        table->Close();
    }
    EXPECT_EQ(openFiles(), before);
}

TEST_F(DbeTableTest, PessimisticEditsInTwoProcessesLoseNoUpdate)
{
    Peer peer; // another workstation on the same folder
    ASSERT_EQ(peer("connect " + folder.Path()), "ok");
    ASSERT_EQ(peer("open PATIENT"), "ok");
    auto table = Table();
    table->Open();
    constexpr int rounds = 30;
    peer.send("bump 1 ACCOUNT " + std::to_string(rounds));
    for (int k = 0; k < rounds; ++k) {
        table->First();
        for (;;) {
            try {
                table->Edit();
                break;
            } catch (const EDBEDatabaseError &error) {
                ASSERT_EQ(error.ErrorCode, DBE_ERR_LOCK_FAILED) << error.what();
            }
        }
        table->FieldByName("ACCOUNT").SetAsInteger(table->FieldByName("ACCOUNT").AsInteger() + 1);
        table->Post();
    }
    EXPECT_EQ(peer.answer(), "ok");
    table->Refresh();
    table->First();
    EXPECT_EQ(table->FieldByName("ACCOUNT").AsInteger(), 101 + 2 * rounds);
}

// The peer begins a transaction; the table's post waits for it, and gives
// way (5035) once the transaction wants the record being posted.
void PostGivingWay(Peer &peer, TDbeTable &table, const std::string &recno)
{
    ASSERT_EQ(peer("begin"), "ok");
    auto post = std::async(std::launch::async, [&]() -> uint32_t {
        try {
            table.Post();
            return 0;
        } catch (const EDBEDatabaseError &error) {
            return error.ErrorCode;
        }
    });
    ASSERT_EQ(post.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "the post did not wait";
    EXPECT_EQ(peer("lock " + recno), "err " + std::to_string(DBE_ERR_LOCK_FAILED));
    ASSERT_EQ(post.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the post waited out its limit";
    EXPECT_EQ(post.get(), DBE_ERR_LOCK_FAILED);
}

// A post that waits for another workstation's transaction, which then wants
// the record being posted, gives way at once; the edit stays open and its
// next post lands, as do the other workstation's writes.
TEST_F(DbeTableTest, APostThatGivesWayToATransactionCanBePostedAgain)
{
    Peer peer;
    ASSERT_EQ(peer("connect " + folder.Path()), "ok");
    ASSERT_EQ(peer("open PATIENT"), "ok");
    auto table = Table();
    table->Open();
    table->First();
    const int account = table->FieldByName("ACCOUNT").AsInteger();
    const int recno = table->RecNo();
    table->Edit();
    table->FieldByName("ACCOUNT").SetAsInteger(account + 1);
    PostGivingWay(peer, *table, std::to_string(recno));
    EXPECT_EQ(table->State(), dsEdit); // and the record still its own
    EXPECT_EQ(peer("commit"), "ok");
    table->Post();
    EXPECT_EQ(peer("sql UPDATE PATIENT SET LASTNAME = 'AFTER' WHERE ACCOUNT = " + std::to_string(account + 1)), "ok");
    table->Refresh();
    EXPECT_EQ(table->FieldByName("ACCOUNT").AsInteger(), account + 1);
    EXPECT_EQ(Text(*table, "LASTNAME"), "AFTER");
}

// Under optimistic locking a post locks the record for its write alone: a
// post that gives way leaves it unlocked for others, and the edit posts later
// (not taken for another user's change by what the failed post left behind).
TEST_F(DbeTableTest, AnOptimisticPostThatGivesWayLeavesTheRecordUnlocked)
{
    Peer peer;
    ASSERT_EQ(peer("connect " + folder.Path()), "ok");
    ASSERT_EQ(peer("open PATIENT"), "ok");
    auto table = Table();
    table->DbeTableOptions().DbeRecordLockingMode = lmOptimistic;
    table->Open();
    table->First();
    const int account = table->FieldByName("ACCOUNT").AsInteger();
    const std::string recno = std::to_string(table->RecNo());
    table->Edit();
    table->FieldByName("ACCOUNT").SetAsInteger(account + 1);
    PostGivingWay(peer, *table, recno);
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(peer("lock " + recno), "ok");
    EXPECT_EQ(peer("unlock " + recno), "ok");
    EXPECT_EQ(peer("commit"), "ok");
    table->Post();
    table->Refresh();
    EXPECT_EQ(table->FieldByName("ACCOUNT").AsInteger(), account + 1);
    EXPECT_EQ(peer("lock " + recno), "ok");
}

TEST_F(DbeTableTest, AColumnOfAnUnknownTypeIsALayerError)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("PATIENT.ndt").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE dbe_columns SET type = 99 WHERE name = 'BALANCE'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto table = Table();
    ExpectLayerError([&] { table->Open(); }, "Unknown field type (99) encountered.");
    EXPECT_FALSE(table->Active());
}

TEST_F(DbeTableTest, ReadOnlyTableRefusesEdits)
{
    auto table = Table();
    table->ReadOnly = true;
    table->Open();
    EXPECT_FALSE(table->CanModify());
    EXPECT_THROW(table->Edit(), EDatabaseError);
    EXPECT_EQ(table->State(), dsBrowse);
}

// ---------------------------------------------------------------- locking

class TwoConnections : public DbeTableTest {
protected:
    std::unique_ptr<TDbeTable> On(TDbeConnection &connection, TDbeRecordLockingMode mode)
    {
        connection.SetConnectPath(folder.Path());
        auto table = std::make_unique<TDbeTable>();
        table->SetDbeConnection(&connection);
        table->SetTableName("PATIENT");
        table->SetIndexFieldNames("ACCOUNT");
        table->DbeTableOptions().DbeRecordLockingMode = mode;
        table->Open();
        return table;
    }
    TDbeConnection first, second;
};

TEST_F(TwoConnections, OptimisticPostAfterAnotherWriterFailsWith5186)
{
    auto mine = On(first, lmOptimistic);
    auto theirs = On(second, lmOptimistic);
    mine->Edit();
    theirs->Edit();
    theirs->FieldByName("LASTNAME").SetAsString("THEIRS");
    theirs->Post();
    mine->FieldByName("LASTNAME").SetAsString("MINE");
    try {
        mine->Post();
        ADD_FAILURE() << "the second post went through";
    } catch (const EDBEDatabaseError &error) {
        EXPECT_EQ(error.ErrorCode, 5186u);
        EXPECT_NE(std::string(error.what()).find("Record was changed by another user."), std::string::npos);
    }
    EXPECT_EQ(mine->State(), dsEdit);
    mine->Cancel();
    mine->Refresh();
    EXPECT_EQ(Text(*mine, "LASTNAME"), "THEIRS");
    // Nothing was left locked by the failed check.
    theirs->Edit();
    theirs->Cancel();
}

// Under optimistic locking an edit starts from the record as stored, not from
// the copy shown before another user's change: a post does not undo that change.
TEST_F(TwoConnections, OptimisticEditStartsFromTheStoredRecord)
{
    auto mine = On(first, lmOptimistic);
    auto theirs = On(second, lmOptimistic);
    const std::string before = Text(*mine, "LASTNAME");
    theirs->Edit();
    theirs->FieldByName("LASTNAME").SetAsString("THEIRS");
    theirs->Post();
    mine->Edit();
    EXPECT_EQ(Text(*mine, "LASTNAME"), "THEIRS");
    mine->FieldByName("LASTNAME").SetAsString(Text(*mine, "LASTNAME") + " JR");
    mine->Post();
    theirs->Refresh();
    EXPECT_EQ(Text(*theirs, "LASTNAME"), "THEIRS JR");
    EXPECT_NE(before, "THEIRS");
}

// Another workstation appends between this one's append and its post: each
// dataset stays on its own new record.
TEST_F(TwoConnections, AppendsPostedInEitherOrderLandOnTheirOwnRecords)
{
    auto mine = On(first, lmPessimistic);
    auto theirs = On(second, lmPessimistic);
    mine->Append();
    mine->FieldByName("ACCOUNT").SetAsInteger(201);
    mine->FieldByName("LASTNAME").SetAsString("MINE");
    theirs->Append();
    theirs->FieldByName("ACCOUNT").SetAsInteger(202);
    theirs->FieldByName("LASTNAME").SetAsString("THEIRS");
    theirs->Post();
    mine->Post();
    EXPECT_EQ(Text(*mine, "LASTNAME"), "MINE");
    mine->Refresh();
    EXPECT_EQ(Text(*mine, "LASTNAME"), "MINE");
    const TBookmark mark = mine->GetBookmark();
    mine->First();
    mine->GotoBookmark(mark);
    EXPECT_EQ(Text(*mine, "ACCOUNT"), "201");
    theirs->Refresh();
    EXPECT_EQ(Text(*theirs, "LASTNAME"), "THEIRS");
}

TEST_F(TwoConnections, PessimisticEditLocksTheRecord)
{
    auto mine = On(first, lmPessimistic);
    auto theirs = On(second, lmPessimistic);
    mine->Edit();
    EXPECT_THROW(theirs->Edit(), EDBEDatabaseError);
    EXPECT_EQ(theirs->State(), dsBrowse);
    mine->Cancel();
    theirs->Edit();
    theirs->FieldByName("FIRSTNAME").SetAsString("JACK");
    theirs->Post();
    mine->Refresh();
    EXPECT_EQ(Text(*mine, "FIRSTNAME"), "JACK");
}

// ---------------------------------------------------------------- filters

TEST_F(DbeTableTest, FilterWithTrailingAsteriskMatchesByPrefix)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    table->SetFilter("LASTNAME = \"SM*\"");
    table->SetFiltered(true);
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"102", "103", "104"}));
    // Without the asterisk the same text compares whole values.
    table->SetFilter("LASTNAME = \"SMITH\"");
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"103", "104"}));
    table->SetFilter("LASTNAME = \"SM\"");
    EXPECT_TRUE(table->IsEmpty());
    // The prefix rule went with its filter only: the handle's setting is untouched.
    uint16_t exact = 7;
    ASSERT_EQ(0u, DbeGetExact22(table->TableHandle(), &exact));
    EXPECT_EQ(exact, 0);
}

TEST_F(DbeTableTest, FilterAndFilterRecordTogetherBothWays)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    table->SetFilter("ACTIVE");
    table->SetOnFilterRecord([](TDataSet &ds, bool &accept) { accept = ds.FieldByName("ACCOUNT").AsInteger() != 102; });
    table->SetFiltered(true);
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"101", "104", "106"}));
    table->Last();
    EXPECT_EQ(Text(*table, "ACCOUNT"), "106");
    table->Prior();
    EXPECT_EQ(Text(*table, "ACCOUNT"), "104");
    table->Prior();
    EXPECT_EQ(Text(*table, "ACCOUNT"), "101");
    table->Prior();
    EXPECT_TRUE(table->Bof());
    EXPECT_EQ(Text(*table, "ACCOUNT"), "101");
    EXPECT_TRUE(table->FindLast());
    EXPECT_EQ(Text(*table, "ACCOUNT"), "106");
}

TEST_F(DbeTableTest, FindFirstAndNextSearchWithTheFilterText)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    table->SetFilter("LASTNAME = \"SMITH\"");
    EXPECT_TRUE(table->FindFirst());
    EXPECT_EQ(Text(*table, "ACCOUNT"), "103");
    EXPECT_TRUE(table->FindNext());
    EXPECT_EQ(Text(*table, "ACCOUNT"), "104");
    EXPECT_FALSE(table->FindNext());
    EXPECT_FALSE(table->Found());
    EXPECT_EQ(Text(*table, "ACCOUNT"), "104");
    // The filter served the search only.
    EXPECT_FALSE(table->Filtered());
    EXPECT_EQ(Walk(*table, "ACCOUNT").size(), 6u);
}

TEST_F(DbeTableTest, BadFilterLeavesTheDataSetAsItWas)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    table->SetFilter("ACTIVE");
    table->SetFiltered(true);
    table->Next();
    for (const char *bad : {"LASTNAME = ", "NOSUCHFIELD = 1", "(ACTIVE"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(table->SetFilter(bad), EDBEDatabaseError);
        EXPECT_EQ(table->Filter(), "ACTIVE");
        EXPECT_TRUE(table->Filtered());
        EXPECT_EQ(table->State(), dsBrowse);
        EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"101", "102", "104", "106"}));
    }
    table->SetFiltered(false);
    table->SetFilter("(ACTIVE");
    EXPECT_THROW(table->SetFiltered(true), EDBEDatabaseError);
    EXPECT_FALSE(table->Filtered());
    EXPECT_EQ(Walk(*table, "ACCOUNT").size(), 6u);
}

// ---------------------------------------------------------------- indexes, scopes, ranges

TEST_F(DbeTableTest, IndexFieldNamesOrderTheRows)
{
    auto table = Table();
    table->SetIndexFieldNames(" LASTNAME;FIRSTNAME ");
    EXPECT_EQ(table->IndexFieldNames(), "LASTNAME;FIRSTNAME");
    table->Open();
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"101", "105", "102", "104", "103", "106"}));
    table->SetIndexName("KEY");
    EXPECT_TRUE(table->IndexFieldNames().empty());
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"101", "102", "103", "104", "105", "106"}));
    table->SetIndexName({});
    EXPECT_EQ(Walk(*table, "ACCOUNT").size(), 6u);
}

TEST_F(DbeTableTest, UnknownIndexFieldListIsRefusedAndTheDataSetStaysUsable)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    table->Next();
    ExpectLayerError([&] { table->SetIndexFieldNames("FIRSTNAME;BIRTH"); },
                     "Not a valid index field name:FIRSTNAME;BIRTH");
    EXPECT_EQ(table->IndexFieldNames(), "ACCOUNT");
    EXPECT_EQ(Text(*table, "ACCOUNT"), "102");
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"101", "102", "103", "104", "105", "106"}));
    // On a closed dataset the same list fails at open, and the table stays closed.
    table->Close();
    table->SetIndexFieldNames("BIRTH");
    ExpectLayerError([&] { table->Open(); }, "Not a valid index field name:BIRTH");
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(table->TableHandle(), DbeNoHandle);
}

TEST_F(DbeTableTest, FindNearestLandsOnTheFirstKeyNotBelow)
{
    auto table = Table();
    table->SetIndexFieldNames("LASTNAME;FIRSTNAME");
    table->Open();
    table->FindNearest({"SM"});
    EXPECT_EQ(Text(*table, "LASTNAME"), "SMALL");
    table->FindNearest({"SMITH", "C"});
    EXPECT_EQ(Text(*table, "FIRSTNAME"), "ZOE");
    table->FindNearest({"B"});
    EXPECT_EQ(Text(*table, "LASTNAME"), "SLOAN");
    EXPECT_TRUE(table->FindKey({"SMITH", "BOB"}));
    EXPECT_EQ(Text(*table, "ACCOUNT"), "104");
    EXPECT_FALSE(table->FindKey({"SMITHE"}));
    EXPECT_EQ(Text(*table, "ACCOUNT"), "104");
    ExpectLayerError([&] { table->FindNearest({"A", "B", "C"}); }, "Too many values given for current index");
    table->SetIndexFieldNames({});
    ExpectLayerError([&] { table->FindNearest({"A"}); },
                     "An index must be active to perform this operation. Set the IndexName property.");
}

TEST_F(DbeTableTest, ScopesNarrowTheActiveIndex)
{
    auto table = Table();
    table->SetIndexFieldNames("LASTNAME;FIRSTNAME");
    table->SetScopeBegin("SL");
    table->SetScopeEnd("SMIT");
    table->SetScoped(true);
    table->Open();
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"105", "102", "104", "103"}));
    table->Next();
    table->SetScoped(false);
    EXPECT_EQ(Walk(*table, "ACCOUNT").size(), 6u);

    ExpectLayerError([&] { table->SetScopeBegin(std::string(4083, 'A')); }, "Scope text length exceeded 4082");
    table->SetIndexFieldNames({});
    ExpectLayerError([&] { table->SetScoped(true); }, "Cannot activate scope when there is no active index.");
    EXPECT_FALSE(table->Scoped());
}

TEST_F(DbeTableTest, RangesAndScopesExcludeEachOther)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    table->SetRange({102}, {104});
    EXPECT_EQ(Walk(*table, "ACCOUNT"), (Names{"102", "103", "104"}));
    ExpectLayerError([&] { table->SetScoped(true); }, "Cannot activate scope when there is an active range.");
    table->CancelRange();
    EXPECT_EQ(Walk(*table, "ACCOUNT").size(), 6u);
    table->SetScopeBegin("103");
    table->SetScoped(true);
    ExpectLayerError([&] { table->SetRange({101}, {102}); }, "Cannot set range on table when there is an active scope.");
}

// ---------------------------------------------------------------- master and detail

TEST(DbeMasterDetail, DetailFollowsAThreeFieldPartialKeyOnAFourSegmentIndex)
{
    TempFolder folder;
    dbtest::MakeTable(folder.Path(), {"INVOICE",
                                      {{"PRACTICE", ftInteger}, {"PATIENT", ftString, 10}, {"INVOICE", ftInteger}},
                                      "PRACTICE;PATIENT;INVOICE",
                                      {{1, "P1", 10}, {1, "P1", 11}, {1, "P2", 10}, {2, "P1", 10}}});
    dbtest::MakeTable(folder.Path(),
                      {"DETAIL",
                       {{"PRACTICE", ftInteger},
                        {"PATIENT", ftString, 10},
                        {"INVOICE", ftInteger},
                        {"LINE", ftInteger},
                        {"CODE", ftString, 5}},
                       "PRACTICE;PATIENT;INVOICE;LINE",
                       {{1, "P1", 10, 2, "B"},
                        {1, "P1", 10, 1, "A"},
                        {1, "P1", 11, 1, "C"},
                        {1, "P2", 10, 1, "D"},
                        {2, "P1", 10, 1, "E"},
                        {2, "P1", 10, 2, "F"}}});
    TDbeTable master, detail;
    master.SetDatabaseName(folder.Path());
    master.SetTableName("INVOICE");
    master.SetIndexName("KEY");
    master.Open();
    TDataSource source(&master);
    detail.SetDatabaseName(folder.Path());
    detail.SetTableName("DETAIL");
    detail.SetIndexFieldNames("PRACTICE;PATIENT;INVOICE;LINE");
    detail.SetMasterSource(&source);
    detail.SetMasterFields("PRACTICE;PATIENT;INVOICE");
    detail.Open();
    EXPECT_EQ(Walk(detail, "CODE"), (Names{"A", "B"}));
    master.Next();
    EXPECT_EQ(Walk(detail, "CODE"), (Names{"C"}));
    master.Next();
    EXPECT_EQ(Walk(detail, "CODE"), (Names{"D"}));
    master.Last();
    EXPECT_EQ(Walk(detail, "CODE"), (Names{"E", "F"}));
    detail.Last();
    detail.Prior();
    EXPECT_EQ(Text(detail, "CODE"), "E");
    // A new line takes the master's key.
    detail.Append();
    detail.FieldByName("LINE").SetAsInteger(3);
    detail.FieldByName("CODE").SetAsString("G");
    detail.Post();
    EXPECT_EQ(Text(detail, "PRACTICE"), "2");
    EXPECT_EQ(Text(detail, "PATIENT"), "P1");
    EXPECT_EQ(Walk(detail, "CODE"), (Names{"E", "F", "G"}));
    master.First();
    EXPECT_EQ(Walk(detail, "CODE"), (Names{"A", "B"}));
}

TEST(DbeMasterDetail, CircularLinkIsRefused)
{
    TDbeTable table;
    TDataSource own(&table);
    ExpectLayerError([&] { table.SetMasterSource(&own); }, "Circular Data Link");
}

// ---------------------------------------------------------------- Locate and Lookup

TEST_F(DbeTableTest, LocateSeeksOrFiltersAndStaysWhenNothingMatches)
{
    auto table = Table();
    table->SetIndexFieldNames("ACCOUNT");
    table->Open();
    struct Case {
        const char *Fields;
        Variant Values;
        TLocateOptions Options;
        const char *Account; // nullptr: not found
    };
    const Case cases[] = {
        {"FIRSTNAME;LASTNAME", Variant::Array({"BOB", "SMITH"}), {}, "104"},    // an index in another order
        {"LASTNAME", "smith", {loCaseInsensitive}, "103"},                      // the filter road
        {"LASTNAME;FIRSTNAME", Variant::Array({"SMITH", "Z"}), {loPartialKey}, "103"},
        {"LASTNAME", "SMI", {loPartialKey}, "103"},                            // first in ACCOUNT order
        {"FIRSTNAME", "O\"NEIL", {}, "106"},                                    // a quote in the value
        {"BIRTH", Date(1975, 7, 4), {}, "103"},                                 // dates in one fixed form
        {"BIRTH", Variant(), {}, "105"},                                        // null: an empty value
        {"ACTIVE;BALANCE", Variant::Array({false, 5.0}), {}, "105"},
        {"LASTNAME", "SMIT", {}, nullptr},
        {"ACCOUNT", 999, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Fields);
        table->First();
        table->Next();
        EXPECT_EQ(table->Locate(c.Fields, c.Values, c.Options), c.Account != nullptr);
        EXPECT_EQ(Text(*table, "ACCOUNT"), c.Account ? c.Account : "102");
    }
    EXPECT_THROW(table->Locate("NOSUCH", 1, {}), EDatabaseError);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(Walk(*table, "ACCOUNT").size(), 6u);
}

TEST_F(DbeTableTest, LookupDoesNotMove)
{
    auto table = Table();
    table->SetIndexFieldNames("LASTNAME;FIRSTNAME");
    table->Open();
    table->Next();
    EXPECT_EQ(table->Lookup("ACCOUNT", 103, "FIRSTNAME"), Variant("ZOE"));
    const Variant both = table->Lookup("LASTNAME;FIRSTNAME", Variant::Array({"SMITH", "BOB"}), "ACCOUNT;BALANCE");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Elements()[0].AsInt64(), 104);
    EXPECT_TRUE(both.Elements()[1].IsNull());
    EXPECT_TRUE(table->Lookup("ACCOUNT", Variant(), "FIRSTNAME").IsNull());
    EXPECT_TRUE(table->Lookup("ACCOUNT", 7, "FIRSTNAME").IsNull());
    EXPECT_EQ(Text(*table, "ACCOUNT"), "105");
    table->Next();
    EXPECT_EQ(Text(*table, "ACCOUNT"), "102");
}

// ---------------------------------------------------------------- tables by name

TEST_F(DbeTableTest, OpeningNeedsANameAndAPlace)
{
    TDbeTable table;
    ExpectLayerError([&] { table.Open(); }, "Missing TableName property");
    table.SetTableName("PATIENT");
    ExpectLayerError([&] { table.Open(); },
                     "One of the DatabaseName property or the DbeConnection property must have a value.");
    EXPECT_FALSE(table.Active());
}

TEST_F(DbeTableTest, DeleteTableRemovesTheClosedTableOnly)
{
    auto table = Table("PATIENT.NDT");
    table->Open();
    ExpectLayerError([&] { table->DeleteTable(); }, "Cannot perform this operation on an open dataset");
    table->Close();
    auto other = Table();
    other->Open();
    EXPECT_THROW(table->DeleteTable(), EDBEDatabaseError); // still open elsewhere
    other->Close();
    table->DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(folder.File("PATIENT.ndt")));
    EXPECT_THROW(table->Open(), EDBEDatabaseError);
}

TEST_F(DbeTableTest, ChangingTheTableNameEmptiesIndexFiles)
{
    auto table = Table("KVVERIFY.NDT");
    table->IndexFiles().Add("KVVERIFY.NDT");
    table->SetTableName("KVVERIFY.NDT");
    EXPECT_EQ(table->IndexFiles().Count(), 1);
    table->SetTableName("PATIENT");
    EXPECT_EQ(table->IndexFiles().Count(), 0);
}

TEST_F(DbeTableTest, RenameTableWorksOnlyInADictionary)
{
    auto table = Table();
    ExpectLayerError([&] { table->RenameTable("PEOPLE"); },
                     "The method RenameTable in TDbeDataSet is not supported on free tables.");
}

TEST_F(DbeTableTest, ExclusiveOpenKeepsOthersOut)
{
    auto table = Table();
    table->Exclusive = true;
    table->Open();
    auto other = Table();
    EXPECT_THROW(other->Open(), EDBEDatabaseError);
    EXPECT_FALSE(other->Active());
    table->Close();
    other->Open();
    EXPECT_TRUE(other->Active());
}

TEST_F(DbeTableTest, DbfTableTypeOpensTheDbfFile)
{
    dbtest::EngineConnection engine(folder.Path());
    DBEHANDLE statement = 0, cursor = 0;
    ASSERT_EQ(0u, DbeCreateSQLStatement(engine.Handle(), &statement));
    ASSERT_EQ(0u, DbeStmtSetTableType(statement, DBE_CDX));
    ASSERT_EQ(0u, DbeExecuteSQLDirect(statement, "Create Table OLDLIST (NAME Char(10))", &cursor))
        << dbtest::LastEngineError();
    ASSERT_EQ(0u, DbeExecuteSQLDirect(statement, "INSERT INTO OLDLIST (NAME) VALUES ('ONE')", &cursor))
        << dbtest::LastEngineError();
    DbeCloseSQLStatement(statement);
    ASSERT_TRUE(std::filesystem::exists(folder.File("OLDLIST.dbf")));

    auto table = Table("OLDLIST.dbf");
    table->SetTableType(ttDbeCDX);
    table->Open();
    EXPECT_EQ(Walk(*table, "NAME"), (Names{"ONE"}));
}

TEST_F(DbeTableTest, DatabaseNamePrefersTheConnectionOfTheSameOwner)
{
    int windowA = 0, windowB = 0;
    TDbeConnection first(&windowA, "frmA"), second(&windowB, "frmB");
    first.Name = second.Name = "Datapath";
    first.SetConnectPath(folder.Path());
    second.SetConnectPath(folder.Path());
    TDbeTable table(&windowB, "frmB");
    table.SetDatabaseName("Datapath");
    EXPECT_EQ(table.DbeConnection(), &second);
    table.SetTableName("PATIENT");
    table.Open();
    EXPECT_TRUE(second.IsConnected());
    EXPECT_FALSE(first.IsConnected());
    EXPECT_EQ(table.RecordCount(), 6);
    // Disconnecting closes the connection's datasets.
    second.SetIsConnected(false);
    EXPECT_FALSE(table.Active());
}

TEST(DbeDictionary, TablesByNameAndFreeTablesBeside)
{
    TempFolder folder;
    const std::string dictionary = folder.File("PellWorth.ndd");
    {
        DBEHANDLE handle = 0;
        ASSERT_EQ(0u, DbeDDCreate(dictionary.c_str(), 0, "", &handle)) << dbtest::LastEngineError();
        DbeDisconnect(handle);
        dbtest::EngineConnection engine(dictionary);
        engine.Run("Create Table BILLING (INVOICE Integer, STATUS Char(1))");
        engine.Run("Create Index INVOICE on BILLING (INVOICE)");
        engine.Run("INSERT INTO BILLING (INVOICE, STATUS) VALUES (2, 'A')");
        engine.Run("INSERT INTO BILLING (INVOICE, STATUS) VALUES (1, 'B')");
        ASSERT_EQ(0u, DbeDDSetTableProperty(engine.Handle(), "BILLING", DBE_DD_TABLE_DEFAULT_INDEX, "INVOICE", 7))
            << dbtest::LastEngineError();
    }
    dbtest::MakeTable(folder.Path(), {"KVVERIFY", {{"INVOICE", ftInteger}}, "", {{7}}});
    TDbeConnection connection;
    connection.SetConnectPath(dictionary);
    connection.LoginPrompt = false;
    connection.SetIsConnected(true);

    TDbeTable billing;
    billing.SetDbeConnection(&connection);
    billing.SetTableName("BILLING");
    EXPECT_EQ(billing.IndexName(), "DBE_DEFAULT");
    billing.Open();
    EXPECT_EQ(Walk(billing, "STATUS"), (Names{"B", "A"}));
    billing.Close();
    billing.RenameTable("BILLED");
    EXPECT_EQ(billing.TableName(), "BILLED");
    billing.Open();
    EXPECT_EQ(billing.RecordCount(), 2);

    billing.Close();

    // Named by its file name, the dictionary's table is the one opened.
    TDbeTable byFile;
    byFile.SetDbeConnection(&connection);
    byFile.SetTableName("billed.ndt");
    EXPECT_EQ(byFile.IndexName(), "DBE_DEFAULT");
    byFile.Open();
    EXPECT_EQ(Walk(byFile, "STATUS"), (Names{"B", "A"}));

    // The dictionary does not know this one: it is a free table in its folder.
    TDbeTable verify;
    verify.SetDbeConnection(&connection);
    verify.SetTableName("KVVERIFY");
    EXPECT_TRUE(verify.IndexName().empty());
    verify.Open();
    EXPECT_EQ(Walk(verify, "INVOICE"), (Names{"7"}));
}

} // namespace
