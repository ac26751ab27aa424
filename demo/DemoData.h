#pragma once
// The fixed reference data of the demo practices: the practice records,
// providers, payers, outside contacts, diagnosis and procedure codes, custom
// field definitions, and the planned claims of the demo practice. All names,
// addresses and numbers are invented.
#include <span>
#include <string_view>

#include "DemoGenerator.h"

namespace demo::data {

struct Practice {
    const char *name, *address1, *address2, *city, *state, *zip, *phone, *fax;
    const char *practType, *eid, *contact, *taxonomy;
    const char *groupNpiBase; // nine digits of USRECLAIM1's NPI; empty for none
    int program, version;
};

// Rendering slots 0 to 2 hold people; slot 3 is the practice's organisation
// record. superDr names another provider's code; sigOnFile and epsdt are the
// provider custom fields.
struct Provider {
    const char *code, *title, *last, *first, *middle, *company, *specialty;
    const char *taxId, *ss, *license, *clia, *npiBase, *superDr, *sigOnFile, *epsdt;
};

// Payers are CONTACT rows of TYPE "I". insType is the claim's INS1_TYPE.
enum class PolicyStyle { Medicare, Medicaid, Military, Commercial };
struct Payer {
    const char *code, *company, *address1, *city, *state, *zip, *insType;
    const char *emcId1, *emcId3, *groupId;
    PolicyStyle policy;
};

// Referring doctors ("R"), service facilities ("F").
struct Contact {
    const char *code, *type, *company, *last, *first, *middle, *address1, *city, *state, *zip;
    const char *npiBase, *refUpin, *taxId, *facility, *specialty;
};

struct Diagnosis {
    const char *code, *desc, *icd9, *icd10;
};

// A procedure of the fee schedule; ndc* describe the drug of a J-code.
struct Procedure {
    const char *code, *cpt;
    int feeCents;
    const char *tos;
    const char *ndc = "";
    double ndcUnits = 0;
    const char *ndcType = "";
};

// Insured arrangements of a patient's primary coverage.
enum class Insured { Self, SpouseOf, ChildOfContact };

struct DemoPatient {
    const char *code, *last, *first, *middle, *sex;
    int birthY, birthM, birthD; // birthY 0: no birth date on file
    const char *payer;
    Insured insured = Insured::Self;
    const char *guarantor = ""; // PATIENT or CONTACT code of the insured
    const char *secondPayer = "";
    const char *epsdtCondition = "";
    bool ambulance = false;
    bool releaseOnFile = true;
    int deceasedY = 0, deceasedM = 0, deceasedD = 0;
    // Faulty data: a member ID the payer no longer takes (empty: a generated one).
    const char *memberId = "";
};

// Feature flags of a planned claim; each adds what its name says.
enum Feature : unsigned {
    Referring = 1u << 0,
    Hospital = 1u << 1,      // inpatient visit at the hospital facility
    Nursing = 1u << 2,       // visit at the nursing facility (it has no tax ID)
    AutoAccident = 1u << 3,
    WorkAccident = 1u << 4,
    CertNote = 1u << 5,      // LOCAL1 "@CER ..."
    AddNote = 1u << 6,       // LOCAL1 "@ADD ..."
    PriorAuth = 1u << 7,
    Pregnancy = 1u << 8,
    DrugNdc = 1u << 9,       // injection with a drug line carrying an NDC
    DrugNdcMg = 1u << 10,    // drug line whose NDC quantity is in milligrams
    DateRange = 1u << 11,    // a line with an end date after its date
    OtherProvider = 1u << 12, // a line by another provider of the practice
    Emergency = 1u << 13,
    PatientLine = 1u << 14,  // a charge billed to the patient
    PaymentLine = 1u << 15,  // a copay received
    Ambulance = 1u << 16,    // ambulance transport lines
    ZeroCharge = 1u << 17,   // a single line of no charge
    WellChild = 1u << 18,    // preventive visit with immunization
    BlankRelation = 1u << 19, // INS1_GREL left empty (a data error)
    UnmappedDiag = 1u << 20,  // DIAG3 refers to a code without ICD-10 (a data error)
    NoChargeLines = 1u << 21, // charges only billed to the patient: nothing for the payer (a data error)
};

enum class ClaimState { Pending, Sent, Paid, NotBilled };

struct PlannedClaim {
    const char *patient;
    int slot; // rendering provider slot
    int lines; // regular lines besides those the features add
    ClaimState state;
    unsigned features;
};

const Practice &PracticeOf(PracticeKind kind);
std::span<const Provider> ProvidersOf(PracticeKind kind);
std::span<const Payer> Payers();
const Payer &HostilePayer();
std::span<const Contact> Contacts();
const Contact &HostileReferring();
std::span<const Diagnosis> Diagnoses();
std::span<const Procedure> Procedures();
const Procedure &FindProcedure(const char *code);

// Code pools a claim draws from, per practice kind.
std::span<const char *const> VisitCodes(PracticeKind kind);
std::span<const char *const> AncillaryCodes(PracticeKind kind);
std::span<const char *const> DiagnosisPool(PracticeKind kind);

// Description of the patient custom fields CUSTOM1.. in item order, and the
// provider custom fields.
std::span<const char *const> PatientCustomFields();
std::span<const char *const> ProviderCustomFields();
// The ambulance patient's custom values, USE_AMBULANCE first.
std::span<const char *const> AmbulanceValues();

std::span<const DemoPatient> DemoPatients();
const DemoPatient &HostilePatient();
// The patient of the data-error claims who is not a demo patient.
const DemoPatient &DataErrorPatient();
// The demo patient with this chart number; throws std::out_of_range.
const DemoPatient &FindDemoPatient(std::string_view code);
std::span<const PlannedClaim> DemoClaims();
std::span<const PlannedClaim> DataErrorClaims();
std::span<const PlannedClaim> HostileClaims();

// Name and place pools for the generated patients of a large practice.
struct FirstName {
    const char *name, *sex;
};
std::span<const char *const> LastNames();
std::span<const FirstName> FirstNames();
struct Place {
    const char *city, *zip;
};
std::span<const Place> Places();
std::span<const char *const> Streets();
std::span<const char *const> Employers();

} // namespace demo::data
