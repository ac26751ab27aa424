// The practice folder's send lock, interchange control counter, claim file
// names and records of files sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "DateTime.h"
#include "SendLedger.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

const TDateTime kNow = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);

TEST(SendLockTest, ASecondSendIsRefusedWithTheHolderUntilTheFirstEnds)
{
    TempFolder practice;
    TSendLock first(practice.Path()), second(practice.Path());
    TSendHolder holder;
    ASSERT_TRUE(first.TryTake("2024-03-05 14:07", holder));

    EXPECT_FALSE(second.TryTake("2024-03-05 14:09", holder));
    EXPECT_FALSE(holder.Workstation.empty());
    EXPECT_FALSE(holder.User.empty());
    EXPECT_EQ(holder.Since, "2024-03-05 14:07");
    EXPECT_EQ(SendHeldMessage(holder), "Claims of this practice are being sent from workstation " +
                                           holder.Workstation + " (user " + holder.User +
                                           ") since 2024-03-05 14:07. Nothing was built; send again when that "
                                           "send has ended.");

    first.Release();
    EXPECT_TRUE(second.TryTake("2024-03-05 14:09", holder));
}

TEST(SendLockTest, AnEmptyPracticeFolderIsRefused)
{
    TSendLock lock("");
    TSendHolder holder;
    EXPECT_THROW(lock.TryTake("now", holder), std::runtime_error);
}

TEST(SendLedgerTest, ControlNumbersNeverRepeatForThePractice)
{
    TempFolder practice;
    TSendLedger ledger(practice.Path());
    const int32_t first = ledger.NextInterchangeControlNumber(kNow);
    EXPECT_EQ(first, 106550829) << "the first follows the time of day, as before";
    EXPECT_EQ(ledger.NextInterchangeControlNumber(kNow), first + 1) << "same second";
    // A clock set back, or the same date a year later.
    EXPECT_EQ(TSendLedger(practice.Path()).NextInterchangeControlNumber(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)),
              first + 2);
    // A later time of day moves the counter on to it.
    EXPECT_EQ(ledger.NextInterchangeControlNumber(EncodeDateTime(2024, 12, 31, 23, 0, 0, 0)), 136682800);
}

TEST(SendLedgerTest, TheCounterStaysAtNineDigits)
{
    TempFolder practice;
    TSendLedger ledger(practice.Path());
    TempFolder::WriteText(SendFolderOf(practice.Path()) + "isa13.counter", "999999999\n");
    EXPECT_EQ(ledger.NextInterchangeControlNumber(kNow), 100000000);
}

TEST(SendLedgerTest, AClaimFileNameIsNeverOneUsedBefore)
{
    TempFolder practice, data;
    TSendLedger ledger(practice.Path());
    const std::string first = ledger.FreeClaimFileName(data.Path(), kNow, 0);
    EXPECT_EQ(first, data / "240305140709p.xmt");

    // One already in the data folder.
    TempFolder::WriteText(first, "ISA");
    EXPECT_EQ(ledger.FreeClaimFileName(data.Path(), kNow, 0), data / "240305140710p.xmt");
    EXPECT_EQ(ledger.FreeClaimFileName(data.Path(), kNow, 1), data / "240305140709i.xmt");

    // One sent earlier whose file is gone, and one whose send is under way.
    fs::remove(first);
    ledger.Finish(TSendRecord{first, 1, "host", TSendState::Uploaded, 0, {}}, TSendEnd::NotSent);
    ledger.Save(TSendRecord{data / "240305140710p.xmt", 2, "host", TSendState::Uploading, 0, {}});
    EXPECT_EQ(ledger.FreeClaimFileName(data.Path(), kNow, 0), data / "240305140711p.xmt");
}

TEST(SendLedgerTest, ARecordComesBackWholeUntilFinished)
{
    TempFolder practice;
    TSendLedger ledger(practice.Path());
    TSendRecord record{"/data/240305140709p.xmt", 106550829, "sftp.example", TSendState::Billing, 8,
                       {{1001, "S0007", "45032707042"}, {1002, "SMITH\tJ", "45032707043"}}, 48213};
    ledger.Save(record);

    const auto pending = TSendLedger(practice.Path()).Pending();
    ASSERT_EQ(pending.size(), 1u);
    const TSendRecord &back = pending[0];
    EXPECT_EQ(back.FileName, record.FileName);
    EXPECT_EQ(back.ISA13, 106550829);
    EXPECT_EQ(back.Server, "sftp.example");
    EXPECT_EQ(back.State, TSendState::Billing);
    EXPECT_EQ(back.Batch, 8);
    ASSERT_EQ(back.Claims.size(), 2u);
    EXPECT_EQ(back.Claims[1].Invoice, 1002);
    EXPECT_EQ(back.Claims[1].Patient, "SMITH J") << "a tab cannot split the line";
    EXPECT_EQ(back.Claims[1].FileID, "45032707043");
    EXPECT_EQ(back.Size, 48213);
    EXPECT_TRUE(back.Bills);
    record.Bills = false;
    ledger.Save(record);
    EXPECT_FALSE(ledger.Pending().at(0).Bills);

    ledger.Finish(record, TSendEnd::Sent);
    EXPECT_TRUE(ledger.Pending().empty());
}

// Each state reads back as written; a record of an older version (no size)
// reads with size 0, which the road treats as "how far it got is unknown".
TEST(SendLedgerTest, EveryStateAndAnOldRecordReadBack)
{
    TempFolder practice;
    TSendLedger ledger(practice.Path());
    for (TSendState state : {TSendState::Writing, TSendState::Uploading, TSendState::Uploaded, TSendState::Billing,
                             TSendState::Unmarked}) {
        ledger.Save(TSendRecord{"/data/240305140709p.xmt", 1, "host", state, 0, {}, 10});
        ASSERT_EQ(ledger.Pending().size(), 1u);
        EXPECT_EQ(ledger.Pending()[0].State, state);
    }
    TempFolder::WriteText(SendFolderOf(practice.Path()) + "240305140709p.xmt.send",
                          "file=/data/240305140709p.xmt\nisa13=1\nserver=host\nstate=uploading\nbatch=0\n");
    ASSERT_EQ(ledger.Pending().size(), 1u);
    EXPECT_EQ(ledger.Pending()[0].State, TSendState::Uploading);
    EXPECT_EQ(ledger.Pending()[0].Size, 0);
    EXPECT_TRUE(ledger.Pending()[0].Bills);
}

TEST(SendLedgerTest, TheFolderIsClosedToOtherUsersAndKeepsThePracticeGroup)
{
    TempFolder practice;
    TSendLedger ledger(practice.Path());
    ledger.NextInterchangeControlNumber(kNow);
    struct stat folder {}, counter {}, parent {};
    ASSERT_EQ(stat(SendFolderOf(practice.Path()).c_str(), &folder), 0);
    ASSERT_EQ(stat((SendFolderOf(practice.Path()) + "isa13.counter").c_str(), &counter), 0);
    ASSERT_EQ(stat(practice.Path().c_str(), &parent), 0);
    EXPECT_EQ(folder.st_mode & 07777, 02770u);
    EXPECT_EQ(folder.st_gid, parent.st_gid);
    EXPECT_EQ(counter.st_mode & 0007, 0u);
    EXPECT_EQ(counter.st_gid, parent.st_gid);
}

} // namespace
