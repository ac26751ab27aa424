// Custom fields found by their description, and the ambulance pre-pass that
// carries an ambulance patient's transport data into the claim's NOTES.
#include "frmPellworthQryfrm.h"

#include "SetupSettings.h"
#include "frmPellworthQryData.h"

void TfrmPellworthQry::FindCustomData()
{
    qryPellworthCustom.Close();
    qryPellworthCustom.Open();
    std::vector<TCustomFieldRow> rows;
    for (qryPellworthCustom.First(); !qryPellworthCustom.Eof(); qryPellworthCustom.Next())
        rows.push_back({Text(qryPellworthCustom, "FILE"), qryPellworthCustom.FieldByName("ITEM").AsInteger(),
                        Text(qryPellworthCustom, "DESC")});
    qryPellworthCustom.Close();
    custom_ = ::FindCustomData(rows, frmSetup.Ambulance());
    SignatureOnFileNote = ::SignatureOnFileNote(custom_);
}

void TfrmPellworthQry::AmbulanceClaims(const TSelectionRanges &ranges, bool Production)
{
    // Without every field the block would be incomplete: nothing is written
    // and the missing fields block the send.
    const std::vector<std::string> missing = MissingAmbulanceFields(custom_);
    for (const std::string &name : missing)
        mmo997.push_back(MissingCustomFieldError("PATIENT", name));
    if (!missing.empty())
        return;

    const TSelectionStatement claims = AmbulanceClaimsStatement(ranges, ClaimTypeBoxes());
    qryAmbulanceClaims.Close();
    AssignSQL(qryAmbulanceClaims, claims.SQL);
    BindParams(qryAmbulanceClaims, claims.Params);
    qryAmbulanceClaims.Open();

    // Every selected claim gets the block: the patient's flag is reset by a
    // production build, and the patient's next transport claims need it still.
    for (qryAmbulanceClaims.First(); !qryAmbulanceClaims.Eof() && frmSetup.Ambulance(); qryAmbulanceClaims.Next()) {
        std::array<std::string, AmbulanceBlockLines - 1> values;
        for (size_t line = 1; line < AmbulanceBlockLines; ++line)
            values[line - 1] = Text(qryAmbulanceClaims, custom_.AmbulanceColumn(TAmbulanceField(line)));
        qryUpdtAMBClaim.ParamByName("anote")
            .SetAsMemo(AmbulanceNotes(AmbulanceBlock(values), Text(qryAmbulanceClaims, "NOTES")));
        qryUpdtAMBClaim.ParamByName("inv").SetAsInteger(qryAmbulanceClaims.FieldByName("INVOICE").AsInteger());
        qryUpdtAMBClaim.ExecSQL();
    }

    if (frmSetup.Mode() != "PROD" && !Production)
        return;
    StringList reset = updtAmbPatientSQL;
    reset[1] = AmbPatientSetLine(custom_.Ambulance[afUseAmbulance]);
    AssignSQL(updtAmbPatient, reset);
    const std::string useAmbulance = custom_.AmbulanceColumn(afUseAmbulance);
    for (qryAmbulanceClaims.First(); !qryAmbulanceClaims.Eof(); qryAmbulanceClaims.Next()) {
        if (UpperCase(Text(qryAmbulanceClaims, useAmbulance)) != "Y")
            continue;
        updtAmbPatient.ParamByName("pcode").SetAsString(Text(qryAmbulanceClaims, "PATIENT"));
        updtAmbPatient.ExecSQL();
    }
}
