#include "SendRoad.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <algorithm>

#include "Clock.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "Path.h"
#include "Prompter.h"
#include "SetupSettings.h"
#include "Shared.h"
#include "ClearinghouseEndpoints.h"
#include "ClearinghouseHosts.h"

namespace {

const char *const kRangeMessage =
    "The To Value must be less than the From Value. Please check the ranges that you have selected.";
const char *const kErrorQuestion = "An error was found during file creation. It needs to be corrected before "
                                   "proceding. Do you wish to print a report?";
const char *const kSendUnknown =
    "This program only sends claims through FTP to Availity and Carevu. The claim file is still built in the data "
    "folder, but nothing is sent or billed; to send from here, choose AVAILITY or CAREVU as the clearinghouse in "
    "Setup.";
const char *const kReceiveUnknown = "Could not determine the clearinghouse.";
const char *const kNoReports = "No Reports were downloaded";
// The verification table stayed locked; the road ends as after an error.
std::string VerifyNotOpenText()
{
    return "The verification table KVVerify.ndt in " + PracticeFolder +
           " could not be opened, so nothing was sent or billed. Another program may still hold it: press Send "
           "again in a moment.";
}
const char *const kNoClaims = "There are no claims to send.";

bool FromAboveTo(const std::string &from, const std::string &to)
{
    return !to.empty() && from > to;
}

// Local time, as the others read when this send began.
std::string SinceText(TDateTime t)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(t, year, month, day, hour, minute, second, msec);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
    return text;
}

std::string FileNameOnly(const std::string &path)
{
    return std::filesystem::path(path).filename().string();
}

template <typename T, typename F> std::string JoinedList(const std::vector<T> &items, F text)
{
    std::string list;
    for (const T &item : items)
        list += (list.empty() ? "" : ", ") + text(item);
    return list;
}

std::string InvoiceList(const std::vector<TSentClaim> &claims)
{
    return JoinedList(claims, [](const TSentClaim &c) { return std::to_string(c.Invoice); });
}

std::string ServerName(const TSendRecord &record)
{
    return record.Server.empty() ? "the clearinghouse" : record.Server;
}

std::string MayHaveReachedText(const TSendRecord &record)
{
    return "The file " + FileNameOnly(record.FileName) + " (interchange " + std::to_string(record.ISA13) +
           ") may or may not have reached " + ServerName(record) + ". Its claims are invoices " +
           InvoiceList(record.Claims) + ".";
}

std::string SentText(size_t count, const std::string &file, const std::string &server)
{
    return std::to_string(count) + (count == 1 ? " claim was" : " claims were") + " sent in " + file + " to " +
           server + ".";
}

// A test send reaches the clearinghouse's test system only: nobody may take
// it for a send that billed the payers.
std::string TestSendText(bool marked)
{
    return marked ? " This was a test send (Setup's mode is TEST): the clearinghouse bills nothing from it, but its "
                    "claims were marked as billed because the Production box is checked."
                  : " This was a test send (Setup's mode is TEST): nothing was billed, and the claims are not marked "
                    "as sent, so the next Send includes them again.";
}

// Empty when every claim was marked; else a new line naming each invoice left.
std::string UnmarkedText(const TBillingResult &result)
{
    if (result.Unmarked.empty())
        return {};
    return "\nThese invoices were not marked as billed: " +
           JoinedList(result.Unmarked, [](int32_t inv) { return std::to_string(inv); }) + " (" +
           result.FirstProblem + "). The next Send offers to mark them.";
}

// While it lives, a part of the record's file removed from the server is
// noted first: a record of a file that may have gone out whole, with nothing
// on the server, would be taken at the next start for a file the
// clearinghouse took, and billed.
struct TPartRemovalNote {
    TPartRemovalNote(IClearinghouseTransfer &transfer, TSendLedger &ledger, TSendRecord &record) : t(transfer)
    {
        t.NoteBeforePartRemoved([&ledger, &record] {
            record.State = TSendState::Writing;
            ledger.Save(record);
        });
    }
    ~TPartRemovalNote() { t.NoteBeforePartRemoved({}); }
    TPartRemovalNote(const TPartRemovalNote &) = delete;
    TPartRemovalNote &operator=(const TPartRemovalNote &) = delete;
    IClearinghouseTransfer &t;
};

} // namespace

TClearinghouseHosts TClearinghouseHosts::Defaults()
{
    return {AvailityProductionHost, AvailityTestHost, CareVuFtpHost};
}

TClearinghouseHosts TClearinghouseHosts::FromSettings()
{
    const TClearinghouseEndpoints endpoints;
    return {endpoints.AvailityHost(true), endpoints.AvailityHost(false), endpoints.CareVuFtpHost()};
}

bool RangesInOrder(const TSendRanges &ranges)
{
    return !FromAboveTo(ranges.PatientFrom, ranges.PatientTo) && !FromAboveTo(ranges.ProviderFrom, ranges.ProviderTo);
}

void TSendRoad::Send(const TSendRanges &ranges)
{
    TSendLock lock(PracticeFolder);
    // However the road ends, the practice connection is left closed and the
    // verification table let go before the send lock is (see ReleaseVerification).
    struct Guard {
        TSendRoad &road;
        ~Guard()
        {
            road.ReleaseVerification();
            road.s_.Builder.Datapath().SetIsConnected(false);
        }
    } guard{*this};
    TSendHolder holder;
    if (!lock.TryTake(SinceText(s_.Clock.Now()), holder)) {
        s_.Prompter.info(SendHeldMessage(holder));
        return;
    }
    TSendLedger ledger(PracticeFolder);
    if (!ledger.Pending().empty()) {
        s_.Builder.Datapath().SetIsConnected(true);
        if (!Settle(ledger))
            return;
    }
    s_.Builder.CloseConnections();
    // A table another workstation still holds would mix its claims with ours.
    if (!s_.Builder.MakeVerTables())
        return;
    SendSteps(ranges, lock);
}

void TSendRoad::SettlePendingFiles()
{
    // A practice that never sent has nothing to settle, and a start-up
    // writes nothing into its folder.
    if (PracticeFolder.empty() || !std::filesystem::is_directory(FindNoCase(PracticeFolder, SendFolderName)))
        return;
    TSendLock lock(PracticeFolder);
    TSendHolder holder;
    // The workstation that sends settles them itself.
    if (!lock.TryTake(SinceText(s_.Clock.Now()), holder))
        return;
    TSendLedger ledger(PracticeFolder);
    if (ledger.Pending().empty())
        return;
    struct Guard {
        ISendBuilder &b;
        ~Guard() { b.Datapath().SetIsConnected(false); }
    } guard{s_.Builder};
    s_.Builder.Datapath().SetIsConnected(true);
    Settle(ledger);
}

bool TSendRoad::Settle(TSendLedger &ledger)
{
    for (TSendRecord record : ledger.Pending()) {
        const std::string file = FileNameOnly(record.FileName);
        const std::string server = ServerName(record);
        switch (record.State) {
        case TSendState::Uploaded:
        case TSendState::Billing: {
            // The server holds the file; only the program stopped.
            const TBillingResult result = MakeBillingNotes(ledger, record);
            s_.Prompter.info("The file " + file + " was sent to " + server +
                             ", but the program stopped before its claims were marked as billed. They are marked "
                             "now." + UnmarkedText(result));
            break;
        }
        case TSendState::Writing:
        case TSendState::Uploading:
            if (!SettleUpload(ledger, record))
                return false;
            break;
        case TSendState::Unmarked:
            AskThenBill(ledger, record,
                        "The file " + file + " was sent to " + server +
                            ", but these of its invoices were not marked as billed: " + InvoiceList(record.Claims) +
                            ".\nMark them as billed now? No lets the next Send send them again.");
            break;
        }
    }
    return true;
}

bool TSendRoad::SettleUpload(TSendLedger &ledger, TSendRecord &record)
{
    const std::string file = FileNameOnly(record.FileName);
    const std::string named = "The file " + file + " (interchange " + std::to_string(record.ISA13) + ")";
    const TServerHolds found = LookOnServer(ledger, record);
    // Every byte may have gone out; a record of an older version does not
    // say how far its upload got.
    const bool mayBeWhole = record.State == TSendState::Uploading;
    const auto bill = [&](const std::string &how) {
        if (!record.Bills) {
            ledger.Finish(record, TSendEnd::Sent);
            return;
        }
        const TBillingResult result = MakeBillingNotes(ledger, record);
        s_.Prompter.info(named + " " + how + ". Its claims are marked as billed now." + UnmarkedText(result));
    };
    switch (found) {
    case TServerHolds::Whole:
        bill("is on " + ServerName(record) + " whole");
        return true;
    case TServerHolds::Nothing:
        if (!mayBeWhole) {
            // Never made, or removed whole: the claims simply go again.
            ledger.Finish(record, TSendEnd::NotSent);
            return true;
        }
        if (record.Size > 0) {
            // Every byte went out and the server has taken the file away, as
            // clearinghouses do once they have it.
            bill("was taken by " + ServerName(record) + " after its last bytes reached it");
            return true;
        }
        break;
    case TServerHolds::PartRemoved:
        ledger.Finish(record, TSendEnd::NotSent);
        s_.Prompter.info("Only a part of " + file + " had reached " + ServerName(record) +
                         "; it was removed there. Its claims were not sent in it; those not yet billed go into the "
                         "next claim file built.");
        return true;
    case TServerHolds::PartLeft:
        // Its claims were not sent; the record stays so that the part is
        // removed at the next connection (the routine named the file to remove).
        record.State = TSendState::Writing;
        ledger.Save(record);
        return true;
    case TServerHolds::NotLooked:
    case TServerHolds::CannotTell:
        break;
    }
    if (s_.Transfer.StoppedByOperator()) {
        // The operator gave up on the server: the Send ends here, and the
        // record waits for the next look.
        if (mayBeWhole && record.Bills)
            s_.Prompter.info(MayHaveReachedText(record) +
                             "\nNothing was built, and its claims are not sent again until that is settled: the "
                             "next Send (or start) looks for the file on the server again.");
        return false;
    }
    if (!mayBeWhole) {
        if (record.Server == ServerHost())
            return true; // its claims go again; the part is looked for at the next connection
        ledger.Finish(record, TSendEnd::NotSent);
        s_.Prompter.info("A part of the file " + file + " may remain in the inbound folder of " +
                         ServerName(record) + ". Remove it there before the clearinghouse takes it; its claims "
                         "were not sent.");
        return true;
    }
    if (!record.Bills) {
        // Nothing is billed in test mode, so nobody need say.
        ledger.Finish(record, TSendEnd::Unknown);
        return true;
    }
    AskThenBill(ledger, record,
                MayHaveReachedText(record) +
                    "\nThe server could not tell. Did the clearinghouse receive it? Yes marks these claims as "
                    "billed; No lets the next Send send them again.");
    return true;
}

TServerHolds TSendRoad::LookOnServer(TSendLedger &ledger, TSendRecord &record)
{
    if (record.Server.empty() || record.Server != ServerHost())
        return TServerHolds::NotLooked;
    int64_t bytes = record.Size;
    if (bytes <= 0) {
        std::error_code ec;
        const auto local = std::filesystem::file_size(record.FileName, ec);
        if (ec)
            return TServerHolds::NotLooked;
        bytes = static_cast<int64_t>(local);
    }
    struct Guard {
        IClearinghouseTransfer &t;
        ~Guard() { t.LookFor(-1); }
    } guard{s_.Transfer};
    const TPartRemovalNote partNote(s_.Transfer, ledger, record);
    s_.Transfer.LookFor(bytes);
    Transfer(record.FileName);
    return s_.Transfer.Found();
}

void TSendRoad::AskThenBill(TSendLedger &ledger, TSendRecord &record, const std::string &question)
{
    if (!s_.Prompter.askYesNo(question)) {
        // The operator's word: the claims may go out again. A file left with
        // unmarked claims did reach the server.
        ledger.Finish(record, record.State == TSendState::Uploading ? TSendEnd::NotSent : TSendEnd::Sent);
        return;
    }
    const TBillingResult result = MakeBillingNotes(ledger, record);
    if (!result.Unmarked.empty())
        s_.Prompter.info(UnmarkedText(result).substr(1));
}

void TSendRoad::SendSteps(const TSendRanges &ranges, TSendLock &lock)
{
    if (!RangesInOrder(ranges)) {
        s_.Prompter.info(kRangeMessage);
        return;
    }
    // Said once, before the build, rather than after the operator has gone
    // through the report; the file is still built, for another way to send it.
    const bool canSend = Clearinghouse == "CAREVU" || Clearinghouse == "AVAILITY";
    if (!canSend)
        s_.Prompter.info(kSendUnknown);
    TSendLedger ledger(PracticeFolder);
    const TDateTime now = s_.Clock.Now();
    const int32_t isa13 = ledger.NextInterchangeControlNumber(now);
    std::string fileName = ledger.FreeClaimFileName(s_.Builder.RootPath(), now, ranges.ClaimType);
    const StringList args = {fileName,         ranges.PatientFrom, ranges.PatientTo,  ranges.Payor, ranges.InvoiceFrom,
                             ranges.InvoiceTo, ranges.ProviderFrom, ranges.ProviderTo, Clearinghouse};
    fileName = s_.Builder.BuildAnsiFile(args, ranges.Diagnostic, ranges.Production, ranges.ClaimType, isa13);
    if (fileName.empty())
        return;
    const auto removeFile = [&fileName] {
        std::error_code ec;
        std::filesystem::remove(fileName, ec);
    };

    const std::vector<TSentClaim> claims = ReadVerifiedClaims(s_.Builder.CorVasta());
    if (claims.empty()) {
        // A group without a transaction set is no file any clearinghouse takes.
        removeFile();
        s_.Prompter.info(kNoClaims);
        return;
    }
    const StringList errors = s_.Builder.ErrorLines();
    if (!errors.empty()) {
        // A file built on wrong data must not be sent another way either.
        removeFile();
        if (s_.Prompter.askYesNo(kErrorQuestion) && s_.ShowErrorReport)
            s_.ShowErrorReport(errors);
        return;
    }

    if (!s_.Report.Open()) {
        s_.Prompter.info(VerifyNotOpenText());
        return;
    }
    s_.Report.SetModeCaption("MODE: " + s_.Setup.Mode());
    if (!ranges.Diagnostic) {
        if (s_.PrintDirect && s_.PrintDirect()) {
            s_.Report.Print();
            // Told before the send question, so nobody sends unchecked believing it printed.
            if (const std::string failure = s_.Report.PrintFailure(); !failure.empty())
                s_.Prompter.warning(failure);
        }
        else
            s_.Report.Preview();
    }

    if (ranges.Diagnostic) {
        s_.Viewer.AddFile(fileName);
        s_.Viewer.ShowReports(EMCFolder);
        removeFile();
        return;
    }

    if (!canSend || !s_.Prompter.askYesNo("Would you like to send the file now?"))
        return;
    s_.Viewer.ClearFileList();
    const bool bill = s_.Setup.Mode() == "PROD" || ranges.Production;
    std::error_code sizeError;
    const auto size = static_cast<int64_t>(std::filesystem::file_size(fileName, sizeError));
    TSendRecord record{fileName, isa13, ServerHost(), TSendState::Writing, 0, claims, sizeError ? 0 : size, bill};
    // Written before the upload, and again before its last bytes go out, so
    // that a stop at any later moment leaves the file, its claims and how far
    // the upload got known to the next start (in test mode too, so that a
    // part left on the server is removed).
    struct Note {
        IClearinghouseTransfer &t;
        ~Note() { t.NoteBeforeWhole({}); }
    } note{s_.Transfer};
    ledger.Save(record);
    s_.Transfer.NoteBeforeWhole([&ledger, &record] {
        record.State = TSendState::Uploading;
        ledger.Save(record);
    });
    const TPartRemovalNote partNote(s_.Transfer, ledger, record);
    // A failed upload never marks claims billed.
    const bool uploaded = Transfer(fileName).value_or(false);
    const TUploadEnd end = s_.Transfer.UploadEnd();
    if (uploaded) {
        TBillingResult billed;
        if (bill) {
            record.State = TSendState::Uploaded;
            ledger.Save(record);
            billed = MakeBillingNotes(ledger, record);
        } else {
            ledger.Finish(record, TSendEnd::Sent);
        }
        const std::string test = s_.Setup.Mode() == "PROD" ? std::string() : TestSendText(bill);
        s_.Prompter.info(SentText(claims.size(), FileNameOnly(fileName), record.Server) + test +
                         UnmarkedText(billed));
    } else if (end == TUploadEnd::Unknown) {
        // The server may hold the file: sending its claims again could bill
        // them twice, so they wait until that is settled.
        record.State = TSendState::Uploading;
        ledger.Save(record);
        if (bill)
            s_.Prompter.warning(MayHaveReachedText(record) +
                                "\nThey are not sent again until that is settled: the next Send (or start) looks "
                                "for the file on the server, and asks you only if it cannot tell.");
    } else if (end == TUploadEnd::PartLeft) {
        // Its claims were not sent; the record stays so that the part left on
        // the server is removed at the next connection.
        record.State = TSendState::Writing;
        ledger.Save(record);
    } else {
        ledger.Finish(record, TSendEnd::NotSent);
    }
    // Nothing more is asked of a server the operator gave up on, nor of one
    // that let the upload's connection wait out its time limit: asking it for
    // the reports would only wait as long again.
    if (s_.Transfer.StoppedByOperator())
        return;
    if (s_.Transfer.ServerSilent()) {
        s_.Prompter.info("No reports were fetched from " + record.Server +
                         ", which did not answer in time. Press Receive Only once it answers again.");
        return;
    }
    // Fetching the responses needs no practice-wide order.
    ReleaseVerification();
    lock.Release();
    Transfer("");
    if (s_.Viewer.FileCount() > 0)
        s_.Viewer.ShowReports(EMCFolder);
}

void TSendRoad::ReleaseVerification()
{
    s_.Report.Close();
    s_.Builder.CorVasta().SetIsConnected(false);
}

std::string TSendRoad::ServerHost() const
{
    const TClearinghouseHosts hosts = s_.Hosts ? *s_.Hosts : TClearinghouseHosts::FromSettings();
    if (Clearinghouse == "CAREVU")
        return hosts.CareVu;
    if (Clearinghouse == "AVAILITY")
        return s_.Setup.Mode() == "PROD" ? hosts.AvailityProduction : hosts.AvailityTest;
    return {};
}

std::optional<bool> TSendRoad::Transfer(const std::string &fileName)
{
    // Read at each use, as the setup dialog may have changed them.
    const std::string user = s_.Setup.USERID();
    const std::string password = s_.Setup.Password();
    if (Clearinghouse == "CAREVU")
        return s_.Transfer.ftpCareVu(fileName, user, password, ServerHost(), "P", EMCFolder, 0, 1);
    if (Clearinghouse == "AVAILITY")
        return s_.Transfer.ftpAVAILITY(fileName, user, password, ServerHost(), EMCFolder, 0, 1);
    return std::nullopt;
}

void TSendRoad::Receive()
{
    s_.Viewer.ClearFileList();
    const std::optional<bool> reached = Transfer("");
    if (!reached)
        s_.Prompter.info(std::string(kReceiveUnknown) + " Setup names " + Clearinghouse +
                         ", and reports are received from AVAILITY or CAREVU only: choose one of them in Setup.");
    if (s_.Viewer.FileCount() > 0)
        s_.Viewer.ShowReports(EMCFolder);
    else if (!reached || !s_.Transfer.ReceiveFailed())
        // After a failed connection nothing is known of what waits; the
        // routine has said that the download failed.
        s_.Prompter.info(kNoReports);
}

void TSendRoad::Reports()
{
    s_.Viewer.ClearFileList();
    s_.Viewer.ShowReports(EMCFolder);
}

TBillingResult TSendRoad::MakeBillingNotes(TSendLedger &ledger, TSendRecord &record)
{
    s_.Report.Close();
    // The batch is kept with the record, so that a run that stops half-way
    // is completed under the same batch without noting a claim twice.
    if (record.Batch == 0)
        record.Batch = NextBillingBatch(s_.Builder.Datapath());
    record.State = TSendState::Billing;
    ledger.Save(record);
    TBillingResult result =
        MarkClaimsBilled(s_.Builder.Datapath(), record.Claims, record.Batch, std::floor(s_.Clock.Now()),
                         s_.ProcessMessages);
    if (result.Unmarked.empty()) {
        ledger.Finish(record, TSendEnd::Sent);
        return result;
    }
    std::vector<TSentClaim> left;
    for (const TSentClaim &claim : record.Claims)
        if (std::find(result.Unmarked.begin(), result.Unmarked.end(), claim.Invoice) != result.Unmarked.end())
            left.push_back(claim);
    record.Claims = left;
    record.State = TSendState::Unmarked;
    ledger.Save(record);
    return result;
}
