#include "BillingNotes.h"

#include <exception>

#include "DbeConnection.h"
#include "DbeQuery.h"
#include "TextHelpers.h"

namespace {

const StringList qryLastBatchSQL = {"Select MAX(BATCH) lastbatch From \"BILLING HISTORY\""};
const StringList qryVerifiedClaimsSQL = {"Select INVOICE, PATIENT, FILEID From KVVERIFY"};
const StringList qryClaimPayerSQL = {"Select inv.INS1_CODE, ins.COMPANY From BILLING inv",
                                     "Left Join CONTACT ins On ins.CODE = inv.INS1_CODE",
                                     "Where inv.PATIENT = :pat and inv.INVOICE = :inv"};
const StringList qryNoteInBatchSQL = {"Select INVOICE From \"BILLING HISTORY\" Where INVOICE = :inv and BATCH = :btch"};
const StringList updtBillingNotesSQL = {
    "Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, BILL_CODE, BILL_TYPE, \"DESC\", METHOD, \"DATE\", NOTES)",
    "Values (:inv, :btch, :billcode, :billtype, :descr, :meth, :dat, :nots)"};
const StringList qryUpdateInvoiceSQL = {
    "Update BILLING Set INS1_DATE = :insdate, INS1_STAT = :insstat Where INVOICE = :inv"};

void Prepare(TDbeQuery &q, TDbeConnection &connection, const StringList &sql)
{
    q.SetDbeConnection(&connection);
    q.SetSQL(sql);
}

} // namespace

std::vector<TSentClaim> ReadVerifiedClaims(TDbeConnection &ownTables)
{
    TDbeQuery rows;
    Prepare(rows, ownTables, qryVerifiedClaimsSQL);
    rows.Open();
    std::vector<TSentClaim> claims;
    for (rows.First(); !rows.Eof(); rows.Next())
        claims.push_back({rows.FieldByName("INVOICE").AsInteger(), rows.FieldByName("PATIENT").AsString(),
                          rows.FieldByName("FILEID").AsString()});
    rows.Close();
    return claims;
}

int32_t NextBillingBatch(TDbeConnection &practice)
{
    TDbeQuery qryLastBatch;
    Prepare(qryLastBatch, practice, qryLastBatchSQL);
    qryLastBatch.Open();
    const int32_t batch = qryLastBatch.FieldByName("lastbatch").AsInteger() + 1;
    qryLastBatch.Close();
    return batch;
}

TBillingResult MarkClaimsBilled(TDbeConnection &practice, const std::vector<TSentClaim> &claims, int32_t batch,
                                TDateTime today, const std::function<void()> &processMessages)
{
    TDbeQuery payer, noted, note, status;
    Prepare(payer, practice, qryClaimPayerSQL);
    Prepare(noted, practice, qryNoteInBatchSQL);
    Prepare(note, practice, updtBillingNotesSQL);
    Prepare(status, practice, qryUpdateInvoiceSQL);

    TBillingResult result;
    for (const TSentClaim &claim : claims) {
        bool marked = false;
        try {
            practice.BeginTransaction();
            noted.Close();
            noted.ParamByName("inv").SetAsInteger(claim.Invoice);
            noted.ParamByName("btch").SetAsInteger(batch);
            noted.Open();
            const bool alreadyNoted = !noted.Eof();
            noted.Close();
            if (!alreadyNoted) {
                payer.Close();
                payer.ParamByName("pat").SetAsString(claim.Patient);
                payer.ParamByName("inv").SetAsInteger(claim.Invoice);
                payer.Open();
                const std::string billCode = payer.Eof() ? "" : payer.FieldByName("INS1_CODE").AsString();
                const std::string company = payer.Eof() ? "" : payer.FieldByName("COMPANY").AsString();
                payer.Close();
                note.ParamByName("inv").SetAsInteger(claim.Invoice);
                note.ParamByName("btch").SetAsInteger(batch);
                note.ParamByName("billcode").SetAsString(billCode);
                note.ParamByName("billtype").SetAsString("1");
                note.ParamByName("descr").SetAsString(company);
                note.ParamByName("meth").SetAsString("E");
                note.ParamByName("dat").SetAsDate(today);
                note.ParamByName("nots").SetAsMemo(claim.FileID);
                note.ExecSQL();
                if (processMessages)
                    processMessages();
                status.ParamByName("insdate").SetAsDate(today);
                status.ParamByName("insstat").SetAsString("S");
                status.ParamByName("inv").SetAsInteger(claim.Invoice);
                status.ExecSQL();
            }
            practice.Commit();
            marked = true;
        } catch (const std::exception &e) {
            if (result.FirstProblem.empty())
                result.FirstProblem = "Invoice " + std::to_string(claim.Invoice) + ": " + e.what();
        }
        if (!marked) {
            try {
                practice.Rollback();
            } catch (const std::exception &) {
                // No transaction was open: nothing of this claim was written.
            }
            result.Unmarked.push_back(claim.Invoice);
        }
        if (processMessages)
            processMessages();
    }
    return result;
}
