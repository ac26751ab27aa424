#include "SendRoad.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "Clock.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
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

bool FromAboveTo(const std::string &from, const std::string &to)
{
    return !to.empty() && from > to;
}

// One statement on a connection, its parameters set by fill.
void Run(TDbeConnection &connection, const StringList &sql, const std::function<void(TDbeQuery &)> &fill)
{
    TDbeQuery q;
    q.SetDbeConnection(&connection);
    q.SetSQL(sql);
    fill(q);
    q.ExecSQL();
}

struct TVerifiedClaim {
    int32_t Invoice = 0;
    std::string Patient, FileID;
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

std::string ClaimFileName(const std::string &rootPath, TDateTime now, int32_t claimType)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(now, year, month, day, hour, minute, second, msec);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d", year % 100, month, day, hour, minute, second);
    return IncludeTrailingBackslashUpper(rootPath) + stamp + (claimType == 1 ? "i.xmt" : "p.xmt");
}

bool RangesInOrder(const TSendRanges &ranges)
{
    return !FromAboveTo(ranges.PatientFrom, ranges.PatientTo) && !FromAboveTo(ranges.ProviderFrom, ranges.ProviderTo);
}

void TSendRoad::Send(const TSendRanges &ranges)
{
    s_.Builder.CloseConnections();
    s_.Builder.MakeVerTables();
    // However the road ends, the practice connection is left closed.
    struct Guard {
        ISendBuilder &b;
        ~Guard() { b.Datapath().SetIsConnected(false); }
    } guard{s_.Builder};
    SendSteps(ranges);
}

void TSendRoad::SendSteps(const TSendRanges &ranges)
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
    std::string fileName = ClaimFileName(s_.Builder.RootPath(), s_.Clock.Now(), ranges.ClaimType);
    const StringList args = {fileName,         ranges.PatientFrom, ranges.PatientTo,  ranges.Payor, ranges.InvoiceFrom,
                             ranges.InvoiceTo, ranges.ProviderFrom, ranges.ProviderTo, Clearinghouse};
    fileName = s_.Builder.BuildAnsiFile(args, ranges.Diagnostic, ranges.Production, ranges.ClaimType);

    const StringList errors = s_.Builder.ErrorLines();
    if (!errors.empty()) {
        if (s_.Prompter.askYesNo(kErrorQuestion) && s_.ShowErrorReport)
            s_.ShowErrorReport(errors);
        return;
    }
    if (fileName.empty())
        return;

    if (!s_.Report.Open()) {
        s_.Prompter.info(kVerifyNotOpen);
        return;
    }
    s_.Report.SetModeCaption("MODE: " + s_.Setup.Mode());
    if (!ranges.Diagnostic) {
        if (s_.PrintDirect && s_.PrintDirect())
            s_.Report.Print();
        else
            s_.Report.Preview();
    }

    if (ranges.Diagnostic) {
        s_.Viewer.AddFile(fileName);
        s_.Viewer.ShowReports(EMCFolder);
        std::error_code ec;
        std::filesystem::remove(fileName, ec);
        return;
    }

    if (!canSend || !s_.Prompter.askYesNo("Would you like to send the file now?"))
        return;
    s_.Viewer.ClearFileList();
    // A failed upload never marks claims billed.
    if (Transfer(fileName).value_or(false) && (s_.Setup.Mode() == "PROD" || ranges.Production))
        MakeBillingNotes();
    Transfer("");
    if (s_.Viewer.FileCount() > 0)
        s_.Viewer.ShowReports(EMCFolder);
}

std::optional<bool> TSendRoad::Transfer(const std::string &fileName)
{
    // Read at each use, as the setup dialog may have changed them.
    const std::string user = s_.Setup.USERID();
    const std::string password = s_.Setup.Password();
    const TClearinghouseHosts hosts = s_.Hosts ? *s_.Hosts : TClearinghouseHosts::FromSettings();
    if (Clearinghouse == "CAREVU")
        return s_.Transfer.ftpCareVu(fileName, user, password, hosts.CareVu, "P", EMCFolder, 0, 1);
    if (Clearinghouse == "AVAILITY") {
        const std::string &host = s_.Setup.Mode() == "PROD" ? hosts.AvailityProduction : hosts.AvailityTest;
        return s_.Transfer.ftpAVAILITY(fileName, user, password, host, EMCFolder, 0, 1);
    }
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

void TSendRoad::MakeBillingNotes()
{
    TDbeConnection &practice = s_.Builder.Datapath();
    TDbeQuery qryLastBatch;
    qryLastBatch.SetDbeConnection(&practice);
    qryLastBatch.SetSQL({"Select MAX(BATCH) lastbatch From \"BILLING HISTORY\""});
    qryLastBatch.Open();
    const int32_t batch = qryLastBatch.FieldByName("lastbatch").AsInteger() + 1;
    qryLastBatch.Close();

    // Every verification row once, in no particular order.
    s_.Report.Close();
    std::vector<TVerifiedClaim> claims;
    {
        TDbeQuery rows;
        rows.SetDbeConnection(&s_.Builder.CorVasta());
        rows.SetSQL({"Select INVOICE, PATIENT, FILEID From KVVERIFY"});
        rows.Open();
        for (rows.First(); !rows.Eof(); rows.Next())
            claims.push_back({rows.FieldByName("INVOICE").AsInteger(), rows.FieldByName("PATIENT").AsString(),
                              rows.FieldByName("FILEID").AsString()});
        rows.Close();
    }

    const TDateTime today = std::floor(s_.Clock.Now());
    TDbeQuery invoice;
    invoice.SetDbeConnection(&practice);
    invoice.SetSQL({"Select inv.INS1_CODE, ins.COMPANY From BILLING inv",
                    "Left Join CONTACT ins On ins.CODE = inv.INS1_CODE",
                    "Where inv.PATIENT = :pat and inv.INVOICE = :inv"});

    // Each claim's note and status change form one unit: the claims went
    // out, so a failing claim must not undo the others, or the next build
    // would select and send them again.
    std::vector<int32_t> unmarked;
    for (const TVerifiedClaim &claim : claims) {
        bool noted = false, marked = false;
        try {
            practice.BeginTransaction();
            invoice.Close();
            invoice.ParamByName("pat").SetAsString(claim.Patient);
            invoice.ParamByName("inv").SetAsInteger(claim.Invoice);
            invoice.Open();
            const std::string billCode = invoice.Eof() ? "" : invoice.FieldByName("INS1_CODE").AsString();
            const std::string company = invoice.Eof() ? "" : invoice.FieldByName("COMPANY").AsString();
            invoice.Close();
            Run(practice,
                {"Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, BILL_CODE, BILL_TYPE, \"DESC\", METHOD, \"DATE\", "
                 "NOTES)",
                 "Values (:inv, :btch, :billcode, :billtype, :descr, :meth, :dat, :nots)"},
                [&](TDbeQuery &q) {
                    q.ParamByName("inv").SetAsInteger(claim.Invoice);
                    q.ParamByName("btch").SetAsInteger(batch);
                    q.ParamByName("billcode").SetAsString(billCode);
                    q.ParamByName("billtype").SetAsString("1");
                    q.ParamByName("descr").SetAsString(company);
                    q.ParamByName("meth").SetAsString("E");
                    q.ParamByName("dat").SetAsDate(today);
                    q.ParamByName("nots").SetAsMemo(claim.FileID);
                });
            noted = true;
        } catch (const std::exception &) {
            s_.Prompter.info("There was a problem adding billing note for Invoice " + std::to_string(claim.Invoice));
        }
        if (s_.ProcessMessages)
            s_.ProcessMessages();
        if (noted) {
            try {
                Run(practice, {"Update BILLING Set INS1_DATE = :insdate, INS1_STAT = :insstat Where INVOICE = :inv"},
                    [&](TDbeQuery &q) {
                        q.ParamByName("insdate").SetAsDate(today);
                        q.ParamByName("insstat").SetAsString("S");
                        q.ParamByName("inv").SetAsInteger(claim.Invoice);
                    });
                practice.Commit();
                marked = true;
            } catch (const std::exception &) {
                s_.Prompter.info("There was a problem updating the billing status for Invoice " +
                                 std::to_string(claim.Invoice));
            }
        }
        if (!marked) {
            try {
                practice.Rollback();
            } catch (const std::exception &) {
                // No transaction was open: nothing of this claim was written.
            }
            unmarked.push_back(claim.Invoice);
        }
        if (s_.ProcessMessages)
            s_.ProcessMessages();
    }
    if (!unmarked.empty()) {
        std::string list;
        for (int32_t inv : unmarked)
            list += (list.empty() ? "" : ", ") + std::to_string(inv);
        s_.Prompter.info("The claims were sent, but these invoices were not marked as billed: " + list +
                         ". The next build selects them again; check them before sending.");
    }
}
