#pragma once
// Every statement the claim builder runs against the practice database and
// its own verification table, in one place, and the selection lines added
// for the operator's ranges. Selection values never become SQL text: each
// one is a ":name" parameter bound when the statement is run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using StringList = std::vector<std::string>;

// ---- stored statements of the builder ----------------------------------

// Claim groups: one row per rendering provider and primary payer with a
// claim to bill to the primary insurance (pending or without status, not
// paid, with charges).
extern const StringList mmoRendProv;
// The claims of one group (":emp", ":ins1"), with patient and insured.
extern const StringList mmoInvoice;
// Claims to bill that the claim statement leaves out, with what is missing.
extern const StringList mmoLeftOut;
// Claims for the ambulance pre-pass, with the patient's custom columns.
extern const StringList mmoAmbulanceClaims;
// The chargeable lines of a claim (":inv"), ordered by line item; one text
// per practice program version.
extern const StringList mmoDetail4;
extern const StringList mmoDetail5;

extern const StringList qryPracSQL;          // the practice record
extern const StringList qryPellworthCustomSQL; // "CUSTOM FIELD" descriptions
extern const StringList qryBillTotalSQL;     // ":inv" -> Total of the chargeable lines
extern const StringList qryDiagnosisSQL;     // ":inv" -> Diag<n>, DCode10_<n>, DCode9_<n>
extern const StringList qryUB92SQL;          // ":inv" -> TYPE of the UB04 row
extern const StringList qryInvoiceNotesSQL;  // ":inv" -> NOTES
extern const StringList qryChiroCR2SQL;      // ":inv" -> NATURE_CODE, XRAY
extern const StringList qryInvoiceRefPSQL;   // ":inv" -> REF_CODE, FACILITY
extern const StringList qryRefProvSQL;       // ":prov" -> referring contact
extern const StringList qryFacilitySQL;      // ":fac" -> facility contact
extern const StringList qrySuperProvSQL;     // ":emp" -> supervising provider
extern const StringList qryRendProv2SQL;     // ":emp" -> a line's provider
extern const StringList qryUpdtAMBClaimSQL;  // ":anote", ":inv"
// Line 1 is replaced by "Set CUSTOM<n> = 'N'" before it runs (":pcode").
extern const StringList updtAmbPatientSQL;
std::string AmbPatientSetLine(int customItem);

// The verification table, on the program's own connection.
extern const StringList qryMakeKVVerifySQL;  // create script, ";"-separated
extern const StringList updtKVVerifySQL;
extern const StringList updtKVVerifyRPIDSQL;
extern const StringList updtKVVerifyFacIDSQL;
extern const StringList updtKVVerifyAmbSQL;
extern const StringList updtKVVerifyFileIDSQL;

// ---- selection ------------------------------------------------------------

// The operator's ranges (the build's Args 1 to 7); an empty text applies no bound.
struct TSelectionRanges {
    std::string PatientFrom, PatientTo;
    std::string Payer; // the payer's electronic ID (EMC_ID1)
    std::optional<int32_t> InvoiceFrom, InvoiceTo;
    std::string ProviderFrom, ProviderTo;
};

// The setup dialog's claim-type boxes; an unchecked box excludes its payer types.
struct TClaimTypeBoxes {
    bool Medicare = true, Medicaid = true, BlueCross = true, Champus = true;
};

struct TSelectionParam {
    std::string Name;
    std::string Text;           // string parameters
    std::optional<int32_t> Integer; // integer parameters
};

struct TSelectionStatement {
    StringList SQL;
    std::vector<TSelectionParam> Params;
};

// Reads Args 1 to 7. Invoice bounds must be whole numbers (blanks around
// them are allowed); otherwise returns false with the message to show.
bool ReadSelectionRanges(const StringList &Args, TSelectionRanges &ranges, std::string &message);

TSelectionStatement GroupsStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes);
// The group's provider and payer come through ":emp" and ":ins1".
TSelectionStatement ClaimsStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes);
TSelectionStatement AmbulanceClaimsStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes);
// The left-out claims within the operator's ranges.
TSelectionStatement LeftOutStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes);
