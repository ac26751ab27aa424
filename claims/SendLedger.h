#pragma once
// What a practice's sends share across workstations, kept in the practice
// folder (sub-folder "EMCSend") so that every workstation on the share sees
// it: the send lock, the interchange control counter, and the record of
// each claim file from before its upload until what the server holds of it
// is settled and its last billing note is written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"

class TFolderLock;

// Who holds a practice's send.
struct TSendHolder {
    std::string Workstation, User, Since;
};

// One Send per practice at a time. The lock is an advisory lock on a file
// in the practice folder, which the system drops when the holder ends in
// any way, so a crashed workstation never leaves the practice locked; the
// file's text names the holder for the others.
class TSendLock {
public:
    explicit TSendLock(std::string practiceFolder);
    ~TSendLock();
    TSendLock(const TSendLock &) = delete;
    TSendLock &operator=(const TSendLock &) = delete;

    // False, with holder read from the lock file, when another send holds it.
    // since is written for the others to read. Throws when the folder cannot
    // hold the lock at all.
    bool TryTake(const std::string &since, TSendHolder &holder);
    void Release();
    bool Held() const;

private:
    std::string folder_;
    std::unique_ptr<TFolderLock> lock_;
};

// "workstation HOST (user NAME)": this one, as the others are shown it.
std::string ThisWorkstationName();

// The text a second workstation is shown.
std::string SendHeldMessage(const TSendHolder &holder);

struct TSentClaim {
    int32_t Invoice = 0;
    std::string Patient, FileID;
};

enum class TSendState {
    Writing,   // the upload may have begun, but not every byte went out: the
               // server holds at most a part of the file, which is removed
    Uploading, // every byte may have gone out: the server may hold the whole
               // file (a record without Size: the upload began, how far is unknown)
    Uploaded,  // the server holds the file; no billing note yet
    Billing,   // billing notes began under Batch
    Unmarked,  // billing ended; Claims are those it could not mark
};

struct TSendRecord {
    std::string FileName; // the local claim file, full path
    int32_t ISA13 = 0;
    std::string Server;
    TSendState State = TSendState::Uploading;
    int32_t Batch = 0; // 0 until billing begins
    std::vector<TSentClaim> Claims;
    int64_t Size = 0; // of the claim file; 0 in records of older versions
    bool Bills = true; // false: a send in test mode, kept only to settle what the server holds
};

// How a file's send ended, as the list of files sent tells it.
enum class TSendEnd {
    Sent,
    NotSent, // the server does not hold it, or the operator said it was not received
    Unknown, // an upload the server left unanswered, not billed (test mode)
};

// Data folder + "YYMMDDHHMMSS" + "p.xmt" ("i.xmt" for the institutional type).
std::string ClaimFileName(const std::string &rootPath, TDateTime now, int32_t claimType);

// Every method expects the caller to hold the practice's TSendLock.
class TSendLedger {
public:
    explicit TSendLedger(std::string practiceFolder);

    // The next ISA13: one more than the last one given for the practice,
    // never below the time-based number of now; nine digits.
    int32_t NextInterchangeControlNumber(TDateTime now);
    // ClaimFileName of now, moved on by a second while that name was used
    // by an earlier file of the practice or lies in the data folder.
    std::string FreeClaimFileName(const std::string &rootPath, TDateTime now, int32_t claimType) const;

    // Written through to disk before it returns.
    void Save(const TSendRecord &record);
    // The records not yet finished, oldest first.
    std::vector<TSendRecord> Pending() const;
    // Adds the file, with how its send ended, to the list of files sent (so
    // its name is never used again) and drops its record.
    void Finish(const TSendRecord &record, TSendEnd end);

private:
    std::string RecordPath(const std::string &fileName) const;
    bool NameUsed(const std::string &baseName) const;

    std::string folder_;
};

inline constexpr const char *SendFolderName = "EMCSend";

// The sub-folder of the practice folder, made when missing: no access for
// other users, group of the practice folder kept (so the practice's
// workstations share it).
std::string SendFolderOf(const std::string &practiceFolder);
