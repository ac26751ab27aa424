#pragma once
// The roads behind Send and Receive Only, without the window: build the
// claim file, show data errors or the verification report, send the file to
// the chosen clearinghouse, write billing notes and fetch the responses. The
// window disables its controls around a road and hands in the ranges.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "BillingNotes.h"
#include "SendLedger.h"
#include "TransferRoutines.h"

class IClock;
class IPrompter;
class ISetupSettings;
class TDbeConnection;

using StringList = std::vector<std::string>;

// The claim builder's form as the send road uses it.
class ISendBuilder {
public:
    virtual ~ISendBuilder() = default;
    // Disconnects the own-tables connection, then the practice connection.
    virtual void CloseConnections() = 0;
    // Deletes and recreates the empty verification table; false (the
    // operator told) when the old one could not be removed.
    virtual bool MakeVerTables() = 0;
    // The practice-list connection's folder (the data folder).
    virtual std::string RootPath() const = 0;
    // Returns the written file's name, empty when nothing was built.
    virtual std::string BuildAnsiFile(const StringList &Args, bool Diagnostic, bool Production, int32_t ClaimType,
                                      int32_t InterchangeControlNumber) = 0;
    // The data errors of the last build.
    virtual StringList ErrorLines() const = 0;
    // The practice connection (billing notes) and the own-tables one (KVVerify).
    virtual TDbeConnection &Datapath() = 0;
    virtual TDbeConnection &CorVasta() = 0;
};

// The verification report and the datasets it walks.
class IVerificationReport {
public:
    virtual ~IVerificationReport() = default;
    // False when the verification table cannot be opened.
    virtual bool Open() = 0;
    virtual void SetModeCaption(const std::string &caption) = 0;
    virtual void Print() = 0;
    // After Print: empty when the report reached the printer, else the
    // message that says it did not.
    virtual std::string PrintFailure() const { return {}; }
    virtual void Preview() = 0;
    virtual void Close() = 0;
};

// The response viewer's file list and its modal show.
class IResponseViewer {
public:
    virtual ~IResponseViewer() = default;
    virtual void ClearFileList() = 0;
    virtual void AddFile(const std::string &fileName) = 0;
    virtual int FileCount() const = 0;
    virtual void ShowReports(const std::string &folder) = 0;
};

// The transfer routines of the two clearinghouses the program sends to.
class IClearinghouseTransfer {
public:
    virtual ~IClearinghouseTransfer() = default;
    virtual bool ftpAVAILITY(const std::string &FileName, const std::string &UserID, const std::string &Password,
                             const std::string &Host, const std::string &LocalFolder, int32_t Protocol,
                             int32_t Mode) = 0;
    virtual bool ftpCareVu(const std::string &FileName, const std::string &UserID, const std::string &Password,
                           const std::string &Host, const std::string &ClaimType, const std::string &LocalFolder,
                           int32_t Protocol, int32_t Mode) = 0;
    // The last call could not reach the waiting responses (no connection, no
    // listing); the routine has already told the operator why.
    virtual bool ReceiveFailed() const { return false; }
    // How the last upload ended, as far as what the server may hold.
    virtual TUploadEnd UploadEnd() const { return TUploadEnd::None; }
    // The operator pressed Disconnect during the last call: the road ends there.
    virtual bool StoppedByOperator() const { return false; }
    // The last call's connection waited out its time limit.
    virtual bool ServerSilent() const { return false; }
    // Bytes 0 or more: the calls with a file name only look for that file of
    // that size on the server (removing a part of it) instead of uploading
    // it; -1 uploads again. Found tells what the last look found.
    virtual void LookFor(int64_t) {}
    virtual TServerHolds Found() const { return TServerHolds::NotLooked; }
    // Called just before the last bytes of an upload go out; empty: nothing.
    virtual void NoteBeforeWhole(std::function<void()>) {}
    // Called just before a part of the file is removed from the server (by
    // a failed upload or a look); empty: nothing.
    virtual void NoteBeforePartRemoved(std::function<void()>) {}
};

// The main window's ranges and flags at the press of Send.
struct TSendRanges {
    std::string PatientFrom, PatientTo, Payor, InvoiceFrom, InvoiceTo, ProviderFrom, ProviderTo;
    bool Diagnostic = false;
    bool Production = false; // the Production box
    int32_t ClaimType = 0;   // 0 professional, 1 institutional
};

// The clearinghouses' servers; tests point them at a local one.
struct TClearinghouseHosts {
    std::string AvailityProduction, AvailityTest, CareVu;
    // The built-in hosts.
    static TClearinghouseHosts Defaults();
    // The clearinghouse settings file's hosts, the built-in ones where it has none.
    static TClearinghouseHosts FromSettings();
};

struct TSendRoadServices {
    ISendBuilder &Builder;
    IVerificationReport &Report;
    IResponseViewer &Viewer;
    IClearinghouseTransfer &Transfer;
    const ISetupSettings &Setup;
    IPrompter &Prompter;
    const IClock &Clock;
    std::function<void()> ProcessMessages;
    // The registry's "PRINTDIRECT".
    std::function<bool()> PrintDirect;
    // Copies the lines into the error-report window and shows it modally.
    std::function<void(const StringList &)> ShowErrorReport;
    // Empty: read from the clearinghouse settings file at each transfer.
    std::optional<TClearinghouseHosts> Hosts;
};

// The range check of Send: false when a From is above its non-empty To.
bool RangesInOrder(const TSendRanges &ranges);

class TSendRoad {
public:
    explicit TSendRoad(TSendRoadServices services) : s_(std::move(services)) {}

    // Send; Clearinghouse, EMCFolder and PracticeFolder are the shared
    // strings. One Send per practice at a time, across workstations.
    void Send(const TSendRanges &ranges);
    // At start-up: completes what an earlier send left unfinished (billing
    // of an uploaded file); where an upload's end was not seen it looks on the
    // server, and asks the operator only where the server cannot tell. Does
    // nothing while another workstation sends.
    void SettlePendingFiles();
    // Receive Only.
    void Receive();
    // Reports: the viewer on the working folder, its list emptied first.
    void Reports();

private:
    void SendSteps(const TSendRanges &ranges, TSendLock &lock);
    // The records of earlier sends, each settled or offered to the operator;
    // false when the operator stopped a look on the server (Disconnect), so
    // the Send ends there.
    bool Settle(TSendLedger &ledger);
    // An upload whose end was not seen: what the server holds settles it;
    // the operator is asked only where the server cannot tell. False as Settle.
    bool SettleUpload(TSendLedger &ledger, TSendRecord &record);
    // What the server holds of the record's file; NotLooked when it is not
    // the server the record names or the file's size is not known.
    TServerHolds LookOnServer(TSendLedger &ledger, TSendRecord &record);
    // One "BILLING HISTORY" row and the "S" status per claim of the record;
    // the record is finished, or kept with the claims left unmarked.
    TBillingResult MakeBillingNotes(TSendLedger &ledger, TSendRecord &record);
    // Bills the record's claims on Yes; on No forgets the record.
    void AskThenBill(TSendLedger &ledger, TSendRecord &record, const std::string &question);
    // The routine's result; none for a clearinghouse without a routine here.
    std::optional<bool> Transfer(const std::string &fileName);
    // The verification table is the practice's, shared by every workstation
    // and remade by whoever holds the send lock: a road holds it open only
    // while it holds the lock, and lets go of it (report datasets closed,
    // own-tables connection closed) before the lock goes.
    void ReleaseVerification();
    // The server the routines reach for the current clearinghouse and mode.
    std::string ServerHost() const;

    TSendRoadServices s_;
};
