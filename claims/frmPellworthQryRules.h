#pragma once
// The claim builder's rules that need no database: the codes, choices and
// data-error texts of the party, claim and service-line loops, each worked
// out from the values the loops read.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SegmentWriters.h"

// ---- lists ------------------------------------------------------------------

// True when value is one whole entry of list, whose entries are separated by
// delimiter ("00520-00521", ";86916;26374;"). An empty value never matches.
bool IsListEntry(const std::string &list, char delimiter, const std::string &value);

// ---- selection --------------------------------------------------------------

// A whole number that fits 32 bits, as typed or with blanks around it.
bool ParseWholeNumber(const std::string &text, int32_t &value);

// The first digit of the practice's PROGRAM value formatted "00000"; it
// chooses the service-line statement.
std::string ProgramDigit(double program);

// ---- transaction header and party loops -----------------------------------

// NM1*41 identifies the submitter by the payer's EMC_ID3 for the payers that
// want it, otherwise by the clearinghouse login.
std::string SubmitterID(const std::string &emcId1, const std::string &emcId3, const std::string &userId);
// The payers whose own EMC_ID3 is the submitter ID.
bool TakesPayerSubmitterID(const std::string &emcId1);
// The billing provider is the rendering person when the payer has no group
// and the practice has no group NPI; otherwise the practice.
bool IsPersonBillingProvider(const std::string &groupId, const std::string &usReclaim1);
// The practice taxonomy goes to the payers listed in the setup (";86916;26374;").
bool SendsPracticeTaxonomy(const std::string &taxonomy, const std::string &taxonomyPayers, const std::string &emcId1);
// SBR09 from INS1_TYPE.
std::string FilingIndicator(const std::string &ins1Type);
// PAT01: the patient's relationship to the insured from INS1_GREL.
std::string GetRelation(const std::string &ins1Grel);

// ---- claim --------------------------------------------------------------

// The values that decide a claim's CLM segment and its verification row.
struct TCLMValues {
    std::string Invoice;          // decimal text
    double Total = 0;             // the chargeable lines' sum
    std::string PlaceOfService;   // MED_POS of the first line
    std::string SignatureOnFile;  // the provider's PHY_SIG_ON_FILE value, "Y" without that field
    bool Assigned = false;        // INS1_ASSGN
    bool BenefitsAssigned = false; // pSIG_ASSIGN
    bool ReleaseOnFile = false;   // pSIG_INFO
    std::string AccidentType, AccidentState;
    std::optional<std::string> UB04Type; // institutional form: TYPE of the claim's UB04 row
};

struct TCLMResult {
    std::string Segment;
    // The verification row's ProvSOF, ProvAA, PatAB, PatRel.
    std::string ProvSOF, ProvAA, PatAB, PatRel;
};

// ClaimType 0 professional, 1 institutional.
TCLMResult BuildCLMSegment(const TCLMValues &values, int32_t claimType);
// "AA", "EM", "OA" or empty.
std::string AccidentCause(const std::string &accType);

// Disability stands for the pair WORK1 and WORK2 (see DisabilityDate).
enum class TClaimDateRule { Always, Chiropractic, ChiropracticMedicare, MenstrualPeriod, Disability };
struct TClaimDate {
    const char *Qualifier;
    const char *Column;
    TClaimDateRule Rule;
};
// The claim's DTP segments in the order they are written.
extern const std::array<TClaimDate, 12> ClaimDates;
bool ClaimDateApplies(TClaimDateRule rule, bool chiropractic, const std::string &ins1Type,
                      const std::string &symptom);

// The one disability DTP: "314" with the range when both dates are known,
// else "360" (begin) or "361" (end) alone; none without dates. Dates "YYYYMMDD".
struct TClaimDateSegment {
    std::string Qualifier, From, To;
    bool Range = false;
};
std::optional<TClaimDateSegment> DisabilityDate(const std::string &begin, const std::string &end);

// REF*X4: the CLIA number goes to Medicare and Medicaid on the professional form.
bool SendsCLIA(int32_t claimType, const std::string &ins1Type, const std::string &clia);

// A LOCAL1 such as "@CER text" is a claim note: NTE*CER*TEXT.
bool ClaimNote(const std::string &local1, std::string &reference, std::string &text);

// A claim's diagnoses: the references (Diag<n>) and their ICD-10 and ICD-9 codes.
struct TDiagnosisRow {
    std::array<std::string, 12> Diag, Code10, Code9;
};
std::vector<HICode> DiagnosisCodes(const TDiagnosisRow &row, bool icd10);
// One error line per position with a reference but no code of the chosen version.
std::vector<std::string> DiagnosisErrors(const TDiagnosisRow &row, bool icd10, const std::string &invoice);

// ---- custom fields, ambulance and EPSDT -------------------------------------

// The custom columns a practice uses are found by their description in
// "CUSTOM FIELD" (FILE, ITEM, DESC).
struct TCustomFieldRow {
    std::string File;
    int32_t Item = 0;
    std::string Desc;
};

// The block lines 1 to 14 and the patient's ambulance flag, in the order of
// their custom fields.
enum TAmbulanceField {
    afUseAmbulance, afWeight, afTransportCode, afTransportReason, afDistance, afRoundTripPurpose,
    afStretcherPurpose, afConditionsApply, afCondition1, afCondition2, afCondition3, afCondition4,
    afCondition5, afOriginAddress, afDestinationAddress, AmbulanceFieldCount
};
extern const std::array<const char *, AmbulanceFieldCount> AmbulanceFieldNames;

// Custom columns of the records hold CUSTOM1 to CUSTOM20.
constexpr int32_t CustomColumnCount = 20;

// Item numbers of the custom fields the builder reads; 0 when the practice
// defines none.
struct TCustomColumnMap {
    int32_t PhyEpsdt = 0;     // EMPLOYEE: provider flagged for EPSDT
    int32_t PhySigOnFile = 0; // EMPLOYEE: provider signature on file
    int32_t EpsdtCond = 0;    // PATIENT: EPSDT referral condition
    std::array<int32_t, AmbulanceFieldCount> Ambulance{};

    // The query column that carries each field: the group row's "provCUSTOM<n>",
    // the claim row's "CUSTOM<n>", the ambulance query's "patCUSTOM<n>".
    std::string PhyEpsdtColumn() const;
    std::string PhySigOnFileColumn() const;
    std::string EpsdtCondColumn() const;
    std::string AmbulanceColumn(TAmbulanceField field) const;
};

// Later rows overwrite earlier ones. The ambulance names are taken only with
// the ambulance option on, by where the description stands in the text of
// the fifteen names (so "CONDITION" is CONDITIONS_APPLY); see AmbulanceFieldAt.
TCustomColumnMap FindCustomData(const std::vector<TCustomFieldRow> &rows, bool ambulance);
// The ambulance field whose name starts where desc is first found in
// "USE_AMBULANCE-WEIGHT-...-DESTINATION_ADDRESS"; AmbulanceFieldCount when
// it starts none (or desc is empty).
TAmbulanceField AmbulanceFieldAt(const std::string &desc);
// The verification report's note on CLM06.
std::string SignatureOnFileNote(const TCustomColumnMap &map);
// The ambulance fields the practice does not define, by name.
std::vector<std::string> MissingAmbulanceFields(const TCustomColumnMap &map);

// Lines 0 to 14 of the ambulance block in a claim's NOTES.
constexpr size_t AmbulanceBlockLines = 15;
using TAmbulanceLines = std::array<std::string, AmbulanceBlockLines>;

// The block ("AMBULANCE" and the values of lines 1 to 14), each line ended by LF.
std::string AmbulanceBlock(const std::array<std::string, AmbulanceBlockLines - 1> &values);
// The NOTES the pre-pass writes: the block, then the claim's earlier note
// (without the block an earlier pre-pass put in front of it).
std::string AmbulanceNotes(const std::string &block, const std::string &previousNotes);
// True when notes begin with a whole block: line 0 reads "AMBULANCE" in any
// case and lines 1 to 14 follow.
bool ReadAmbulanceBlock(const std::string &notes, TAmbulanceLines &lines);

// The EPSDT referral CRC*ZZ, when the provider is flagged "Y".
std::optional<std::array<std::string, 7>> EpsdtCRC(bool phyEpsdtKnown, const std::string &providerFlag,
                                                   bool conditionKnown, const std::string &condition);

// ---- service lines ----------------------------------------------------------

std::string EmergencyFlag(const std::string &emg);
// LIN/CTP go with a drug code and a quantity, but not for quantities in milligrams.
bool WritesDrug(const std::string &ndcCode, double ndcUnits, const std::string &ndcType);
// Shortest decimal text: 2, 2.5, 0.125.
std::string DrugQuantity(double units);

// ---- data-error lines and messages --------------------------------------

std::string BlankRelationshipError(const std::string &invoice);
std::string DiagnosisError(const std::string &invoice, int position, const std::string &diagnosis, bool icd10);
std::string VerificationInsertError(const std::string &invoice);
std::string FileIDUpdateError(const std::string &bhtReference, const std::string &invoice);
std::string ReferringIDError(const std::string &invoice);
std::string FacilityIDError(const std::string &facility, const std::string &invoice);
std::string AmbulanceVerificationError(const std::string &invoice);
std::string MissingCustomFieldError(const std::string &file, const std::string &name);
std::string MissingPracticeError();
std::string MissingInsuredError(const std::string &invoice, const std::string &insured);
std::string MissingLineProviderError(const std::string &invoice, const std::string &employee);
std::string NoChargesError(const std::string &invoice);
// who: "insured" or "patient"; name as LAST, FIRST.
std::string MissingBirthDateError(const std::string &invoice, const std::string &who, const std::string &name);
// A birth date the database holds but cannot read (30 February), as it holds it.
std::string UnreadableBirthDateError(const std::string &invoice, const std::string &who, const std::string &name,
                                     const std::string &date);
// The billing provider of the claim group: its provider code and payer code.
std::string MissingTaxIDError(const std::string &employee, const std::string &payer);
