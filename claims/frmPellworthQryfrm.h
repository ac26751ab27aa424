#pragma once
// The claim file builder: owns the practice connections and the statements
// of a build, selects the claims of the operator's ranges and writes them as
// one X12 5010 837 professional file, fills the verification table and
// collects one text line per data error in mmo997. Not a window: what it
// needs from windows comes through TBuilderServices.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ANSI5010Segments.h"
#include "BuilderServices.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "DbeTable.h"
#include "ClaimEdits.h"
#include "Envelope.h"
#include "frmPellworthQryData.h"
#include "frmPellworthQryRules.h"
#include "frmPellworthQrySql.h"

class TfrmPellworthQry {
public:
    explicit TfrmPellworthQry(TBuilderServices services);
    ~TfrmPellworthQry();
    TfrmPellworthQry(const TfrmPellworthQry &) = delete;
    TfrmPellworthQry &operator=(const TfrmPellworthQry &) = delete;

    // ---- connections ----
    TDbeConnection Datapath;     // the practice's data dictionary
    TDbeConnection CorVasta;     // the practice folder: the program's own tables
    TDbeConnection connRootpath; // the data folder: the practice list

    // ---- practice data ----
    TDbeQuery qryPrac;
    TDbeQuery qryRendProvs;
    TDbeQuery qryInvoice;
    TDbeQuery qryBillDetail;
    TDbeQuery qryBillTotal;
    TDbeQuery qryPellworthCustom;
    TDbeQuery qryAmbulanceClaims;
    TDbeQuery qryUpdtAMBClaim;
    TDbeQuery updtAmbPatient;
    TDbeQuery qryInvoiceNotes;
    TDbeQuery qryChiroCR2;
    TDbeQuery qryInvoiceRefP;
    TDbeQuery qryRefProv;
    TDbeQuery qryFacility;
    TDbeQuery qrySuperProv;
    TDbeQuery qryRendProv2;
    TDbeQuery qryDiagnosis;
    TDbeQuery qryUB92;
    TDbeQuery qryLeftOut;

    // ---- the verification table ----
    TDbeQuery updtKVVerify;
    TDbeQuery updtKVVerifyRPID;
    TDbeQuery updtKVVerifyFacID;
    TDbeQuery updtKVVerifyAmb;
    TDbeQuery updtKVVerifyFileID;
    // Held open through a build, so its rows can share the build's transaction.
    TDbeTable tblKVVerifyBuild;

    // Data errors of the last build; the send road refuses to send while it has lines.
    StringList mmo997;
    // "CHIROPRACTIC" or "MEDICAL", set from the practice record at start-up.
    std::string PracticeType = "MEDICAL";
    // The first digit of the practice's program version; chooses the line statement.
    std::string ProgramDigit;
    // The ISA13 of the next build, handed out by the send road; without one
    // the envelope takes it from the clock.
    std::optional<int32_t> InterchangeControlNumber;
    // The verification report's note on the provider signature (its RpLabel38).
    std::string SignatureOnFileNote;
    // Claims per transaction set; more go into the next set of the group.
    int32_t ClaimsPerSet = MaxClaimsPerSet;

    // Builds the claim file for Args (file name, patient from/to, payer ID,
    // invoice from/to, provider from/to, clearinghouse). Returns the file
    // name, or an empty text when nothing was built (no database, or invoice
    // bounds that are no whole numbers).
    std::string BuildAnsiFile(const StringList &Args, std::string &LastBHTRef, bool Diagnostic, bool Production,
                              int32_t ClaimType);
    // Rebuilds the custom-column map from "CUSTOM FIELD".
    void FindCustomData();
    // Writes the ambulance block into the NOTES of every selected claim; in
    // production resets the flags of the patients flagged for ambulance.
    void AmbulanceClaims(const TSelectionRanges &ranges, bool Production);
    // Inserts the claim's verification row and returns its CLM segment.
    void BuildCLM(const std::string &ProviderID, int32_t ClaimType, std::string &Segment);
    // The current claim's PAT01 code.
    void GetRelation(std::string &Code);
    // Switches the practice datasets (Tag 0: the statements on Datapath) to
    // the table type; the program's own tables (Tag 1) keep theirs.
    void ChangeTableType(TDbeTableType TableType);

private:
    std::string MakeAnsiFile(const std::string &fileName, std::string &LastBHTRef, int32_t ClaimType);
    void SelectClaims(const TSelectionRanges &ranges);
    // One error line for each claim to bill that the claim statement leaves out.
    void ReportLeftOutClaims(const TSelectionRanges &ranges);

    // One claim group: header, billing provider, then each claim; a new set
    // with the same header after every ClaimsPerSet claims.
    void WriteTransactionSet(int32_t ClaimType);
    void WriteSetHeader();
    void WriteSubmitterAndReceiver();
    void WriteBillingProvider();
    // The group's payer and rendering provider values the front end edits.
    void CheckGroupValues();
    void CheckBillingZip(const std::string &zip, const std::string &state, const std::string &record);
    void OpenGroupClaims();
    // The subscriber, payer and patient levels of the current claim.
    void WriteSubscriberLevels(int32_t ClaimType);
    void WriteSubscriberName(const char *person);
    // The relationship and insured type must name the same insured.
    void CheckRelationship(const std::string &grel, const std::string &gtype);
    void WritePayerName();
    void WritePatientLevel();

    // The claim loop.
    void WriteClaim(int32_t ClaimType);
    void WriteClaimDates();
    void WriteClaimReferences(int32_t ClaimType);
    void WriteClaimNote();
    void WriteClaimInformation();
    void WriteAmbulanceTransport();
    void WriteChiropracticCR2();
    void WriteEpsdtReferral();
    void WriteDiagnoses();
    void WriteClaimProviders(int32_t ClaimType);
    void WriteReferringProvider(const std::string &refCode);
    void WriteRenderingProvider();
    void WriteServiceFacility(bool hasRefP);
    void WriteSupervisingProvider(int32_t ClaimType, const std::string &refCode);
    void WriteAmbulanceLocations(bool hasRefP, const std::string &refCode);
    void UpdateFileID();
    void WriteServiceLines();
    void WriteLineProvider(const std::string &employee);
    // Opens the claim's chargeable lines unless they are open; false when it has none.
    bool OpenClaimLines(int32_t invoice);
    // DMG of a person whose birth date is known; otherwise an error line.
    void WriteDemographics(const char *prefix, const std::string &who);
    // The person's date of death as "YYYYMMDD" ("" for none); one that cannot be read or lies ahead is an error line.
    std::string DeathDate(const char *prefix, const std::string &who);
    // Checks the values of one service line.
    void CheckServiceLine(TFieldsByName &line, double amount);
    void CheckDrug(const std::string &ndc, const std::string &unit, double quantity);
    // Numbers and dates of a line the database holds but cannot read; false when its units are such a number.
    bool CheckReadable(TFieldsByName &line, const std::string &item);
    // An NPI that is given must be valid.
    void CheckClaimNPI(const std::string &npi, const std::string &whose, const std::string &record);
    void CheckAmbulanceValues(const TAmbulanceLines &lines, const std::string &cr1, const std::string &crc);

    // Opens q for key unless it already holds that key's row; false when there is none.
    bool Lookup(TDbeQuery &q, const std::string &param, const std::string &key);
    // Opens qryRefProv for the referring code; false when the contact is unknown.
    bool OpenReferringContact(const std::string &code);
    // Opens qryFacility for the claim's facility; false when it is not found.
    bool OpenFacility();
    // N3 and N4; whose ("the patient's") names the address in an error line.
    // required: the loop needs the address; otherwise it goes whole or not at all.
    void WriteAddress(TFieldsByName &fields, const char *prefix, const std::string &whose, bool required);
    // The error lines of an address that goes (or is required): every part there and sound.
    void CheckAddress(TFieldsByName &fields, const char *prefix, const std::string &whose, bool goes);
    // An error line when an NM1 the guide requires a name in has none.
    void CheckName(const std::string &nm1, const std::string &what, const std::string &mend);
    // An error line when an identifier cannot go into the file as it stands.
    void CheckIdentifier(const std::string &id, size_t minLength, size_t maxLength, const std::string &what,
                         const std::string &mend);
    void WritePersonNM1(const char *entity, const TDbeQuery &q);

    // A failed verification write is both a message and a data error, so a
    // file whose verification rows are incomplete is never sent.
    void VerificationFailed(const std::string &text);
    // Error lines naming the current claim, or the current group's provider and payer.
    void ClaimError(const std::string &what, const std::string &mend);
    void GroupError(const std::string &what, const std::string &mend);
    void Write(const std::string &segment);
    void Pump();
    int32_t InvoiceNumber() const;
    std::string Invoice() const;
    TClaimTypeBoxes ClaimTypeBoxes() const;
    void ReadPractice();
    void BeginBuildTransaction();
    void EndBuildTransaction(bool commit);

    TBuilderServices services_;
    const ISetupSettings &frmSetup;

    // State of the build running.
    TCustomColumnMap custom_;
    TClaimFile *file_ = nullptr;
    std::string bhtReference_;
    TAnsiEnvelope *envelope_ = nullptr;
    int32_t hlNumber_ = 0;
    std::string today_;              // "YYYYMMDD": no birth date lies after it
    bool inClaim_ = false;           // error lines name the claim, else the group
    bool groupChecked_ = false;      // the group's header values were checked
    std::vector<bool> codedDiagnoses_; // the HI positions of the claim that hold a code
    int32_t claimLines_ = 0;           // the claim's chargeable lines
    std::optional<TAmbulanceLines> ambulanceLines_; // the current claim's ambulance block
    bool practiceTransaction_ = false, ownTablesTransaction_ = false;
    std::map<const TDbeQuery *, std::string> lookupKeys_; // the key each lookup query shows
    std::optional<int32_t> linesInvoice_;                  // the claim qryBillDetail shows
    std::vector<TDbeQuery *> practiceDataSets_;            // Tag 0
    TFieldsByName lineFields_{qryBillDetail}, diagnosisFields_{qryDiagnosis};
    // The claim's, its group's and the practice's fields, and those of the
    // lookups whose address is written; the claim's number is read in const members.
    mutable TFieldsByName claimFields_{qryInvoice};
    TFieldsByName groupFields_{qryRendProvs}, practiceFields_{qryPrac}, facilityFields_{qryFacility},
        referringFields_{qryRefProv};
};
