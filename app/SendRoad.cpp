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
const char *const kSendUnknown = "This program only sends claims through FTP to Availity and Carevu.";
const char *const kReceiveUnknown = "Could not determine the clearinghouse.";
const char *const kNoReports = "No Reports were downloaded";
// The verification table stayed locked; the road ends as after an error.
const char *const kVerifyNotOpen = "The verification table could not be opened.";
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

// Empty when every claim was marked; else a new line naming each invoice left.
std::string UnmarkedText(const TBillingResult &result)
{
    if (result.Unmarked.empty())
        return {};
    return "\nThese invoices were not marked as billed: " +
           JoinedList(result.Unmarked, [](int32_t inv) { return std::to_string(inv); }) + " (" +
           result.FirstProblem + "). The next Send offers to mark them.";
}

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
        Settle(ledger);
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

void TSendRoad::Settle(TSendLedger &ledger)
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
        case TSendState::Uploading:
            AskThenBill(ledger, record,
                        MayHaveReachedText(record) +
                            "\nDid the clearinghouse receive it? Yes marks these claims as billed; No lets the "
                            "next Send send them again.");
            break;
        case TSendState::Unmarked:
            AskThenBill(ledger, record,
                        "The file " + file + " was sent to " + server +
                            ", but these of its invoices were not marked as billed: " + InvoiceList(record.Claims) +
                            ".\nMark them as billed now? No lets the next Send send them again.");
            break;
        }
    }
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
        s_.Prompter.info(kVerifyNotOpen);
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
    TSendRecord record{fileName, isa13, ServerHost(), TSendState::Uploading, 0, claims};
    // Written before the upload, so that a stop at any later moment leaves
    // the file and its claims known to the next start.
    if (bill)
        ledger.Save(record);
    // A failed upload never marks claims billed.
    if (Transfer(fileName).value_or(false)) {
        TBillingResult billed;
        if (bill) {
            record.State = TSendState::Uploaded;
            ledger.Save(record);
            billed = MakeBillingNotes(ledger, record);
        } else {
            ledger.Finish(record, TSendEnd::Sent);
        }
        s_.Prompter.info(SentText(claims.size(), FileNameOnly(fileName), record.Server) + UnmarkedText(billed));
    } else if (s_.Transfer.UploadUnanswered()) {
        // The server may hold the file: sending its claims again could bill
        // them twice, so they wait for the operator's word.
        if (bill)
            s_.Prompter.warning(MayHaveReachedText(record) +
                                "\nThey are not sent again until you say whether the clearinghouse received it; "
                                "the next Send (or start) asks.");
        else
            ledger.Finish(record, TSendEnd::Unknown);
    } else {
        ledger.Finish(record, TSendEnd::NotSent);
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
        s_.Prompter.info(kReceiveUnknown);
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
