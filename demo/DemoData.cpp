#include "DemoData.h"

#include <cstring>
#include <stdexcept>

namespace demo::data {

namespace {

// Both practices are groups with a group NPI and a tax ID, so they bill as
// an organisation (2010AA NM1*85*2 with NM109 and REF*EI), as clearinghouses
// require; their ZIP is a ZIP+4, which the billing provider's address needs. The chiropractic practice's PROGRAM starts with 4 (the older line
// statement).
const Practice medical{"RIVERBEND FAMILY MEDICINE", "1400 HARBOR VIEW DR", "SUITE 210", "MILLBROOK", "OR",
                       "973551810", "(541) 555-0142", "(541) 555-0143", "M", "93-4417205", "DANA WELLS",
                       "207Q00000X", "166012348", 50312, 12};
const Practice chiropractic{"CEDAR RIDGE CHIROPRACTIC", "820 W MAIN ST", "", "FAIRVIEW", "OR", "970249120",
                            "(503) 555-0188", "(503) 555-0189", "C", "93-6120458", "TOM REYES", "111N00000X",
                            "161834920", 41207, 12};

const Provider medicalProviders[] = {
    {"JRW", "MD", "WHITAKER", "JAMES", "R", "", "207Q00000X", "93-4417205", "", "MD24417", "38D2045113",
     "152046377", "", "Y", ""},
    {"ALP", "NP", "PATEL", "ANITA", "L", "", "363LF0000X", "", "532-44-1987", "NP20417", "", "148823590", "MTC",
     "Y", "Y"},
    {"MTC", "MD", "CHEN", "MICHAEL", "T", "", "207R00000X", "", "540-12-7731", "MD19852", "", "131790246", "",
     "Y", ""},
    {"RFM", "", "RIVERBEND FAMILY MEDICINE PC", "", "", "RIVERBEND FAMILY MEDICINE PC", "261QP2300X",
     "93-4417205", "", "", "", "166012348", "", "", ""},
};

const Provider chiropracticProviders[] = {
    {"KDM", "DC", "MORGAN", "KEVIN", "D", "", "111N00000X", "93-6120458", "", "DC1187", "", "157330194", "", "Y",
     ""},
    {"LNT", "DC", "TRAN", "LINH", "N", "", "111NS0005X", "", "541-70-2264", "DC1420", "", "140962275", "SEB",
     "Y", "Y"},
    {"SEB", "DC", "BAKER", "SARAH", "E", "", "111N00000X", "", "543-08-5516", "DC0965", "", "125587031", "",
     "Y", ""},
    {"CRC", "", "CEDAR RIDGE CHIROPRACTIC LLC", "", "", "CEDAR RIDGE CHIROPRACTIC LLC", "261QR0400X",
     "93-6120458", "", "", "", "161834920", "", "", ""},
};

// Payer IDs 00835 (a Medicare contractor of the submitter-ID list) and the
// taxonomy payers 86916 and 26374 exercise the builder's special cases.
const Payer payers[] = {
    {"MCR01", "MEDICARE PART B", "PO BOX 6703", "FARGO", "ND", "58108", "0", "00835", "SUB7745", "",
     PolicyStyle::Medicare},
    {"MCD01", "STATE MEDICAID PROGRAM", "PO BOX 14955", "SALEM", "OR", "97309", "1", "MCDOR", "", "",
     PolicyStyle::Medicaid},
    {"BCBS01", "SUMMIT BLUE CROSS BLUE SHIELD", "PO BOX 1271", "PORTLAND", "OR", "97207", "7", "86916", "",
     "RFM2210", PolicyStyle::Commercial},
    {"TRI01", "TRICARE WEST REGION", "PO BOX 202112", "FLORENCE", "SC", "29502", "2", "99726", "", "",
     PolicyStyle::Military},
    {"CVA01", "CHAMPVA", "PO BOX 469064", "DENVER", "CO", "80246", "3", "84146", "", "", PolicyStyle::Military},
    {"NWH01", "NORTHWIND HEALTH PLAN", "PO BOX 3344", "SEATTLE", "WA", "98124", "5", "NWH77", "", "",
     PolicyStyle::Commercial},
    {"PMI01", "PIONEER MUTUAL INSURANCE", "PO BOX 980", "BOISE", "ID", "83701", "5", "26374", "", "PM40521",
     PolicyStyle::Commercial},
    // A local fund that takes paper claims only: no payer ID.
    {"CIF01", "COUNTY INDIGENT CARE FUND", "300 COURTHOUSE SQ", "MILLBROOK", "OR", "97355", "5", "", "", "",
     PolicyStyle::Commercial},
};

const Payer hostilePayer{"STAR01", "STAR*HEALTH ~PLAN^ INC", "PO BOX 7:11", "O'FALLON", "MO", "63366", "5",
                         "STAR1", "", "", PolicyStyle::Commercial};

const Contact contacts[] = {
    {"REF001", "R", "", "BENSON", "LAURA", "K", "2200 RIVER RD", "MILLBROOK", "OR", "97355", "173640028",
     "B48213", "", "", "207RC0000X"},
    // No UPIN on file: the verification report marks the referring code.
    {"REF002", "R", "", "ORTIZ", "SAMUEL", "J", "45 CASCADE AVE", "FAIRVIEW", "OR", "97024", "119557304", "", "",
     "", "207X00000X"},
    {"FAC001", "F", "MILLBROOK GENERAL HOSPITAL", "", "", "", "500 HOSPITAL WAY", "MILLBROOK", "OR", "97355",
     "184470213", "", "93-0811452", "MGH", "282N00000X"},
    // No tax ID: the claim gets the facility without its REF.
    {"FAC002", "F", "SUNRISE CARE CENTER", "", "", "", "77 SUNRISE LN", "MILLBROOK", "OR", "97355", "102938475",
     "", "", "SCC", "314000000X"},
};

const Contact hostileReferring{"REF003", "R", "", "D'ANGELO", "ROSA*MAE", "~", "9 PIER:5 RD", "LAKE^SIDE",
                               "OR", "97355", "190023456", "D'0042", "", "", "207Q00000X"};

const Diagnosis diagnoses[] = {
    {"I10", "ESSENTIAL HYPERTENSION", "401.9", "I10"},
    {"E11.9", "TYPE 2 DIABETES WITHOUT COMPLICATIONS", "250.00", "E11.9"},
    {"E78.5", "HYPERLIPIDEMIA, UNSPECIFIED", "272.4", "E78.5"},
    {"J06.9", "ACUTE UPPER RESPIRATORY INFECTION", "465.9", "J06.9"},
    {"R05.9", "COUGH, UNSPECIFIED", "786.2", "R05.9"},
    {"J45.909", "ASTHMA, UNCOMPLICATED", "493.90", "J45.909"},
    {"N39.0", "URINARY TRACT INFECTION", "599.0", "N39.0"},
    {"M54.50", "LOW BACK PAIN, UNSPECIFIED", "724.2", "M54.50"},
    {"Z00.00", "ADULT EXAM WITHOUT ABNORMAL FINDINGS", "V70.0", "Z00.00"},
    {"Z00.129", "CHILD EXAM WITHOUT ABNORMAL FINDINGS", "V20.2", "Z00.129"},
    {"Z23", "ENCOUNTER FOR IMMUNIZATION", "V06.8", "Z23"},
    {"Z34.00", "SUPERVISION OF NORMAL FIRST PREGNANCY", "V22.0", "Z34.00"},
    {"S93.401A", "SPRAIN OF RIGHT ANKLE LIGAMENT, INITIAL", "845.00", "S93.401A"},
    {"S61.011A", "LACERATION OF RIGHT THUMB, INITIAL", "883.0", "S61.011A"},
    {"J18.9", "PNEUMONIA, UNSPECIFIED ORGANISM", "486", "J18.9"},
    {"N18.6", "END STAGE RENAL DISEASE", "585.6", "N18.6"},
    {"Z99.2", "DEPENDENCE ON RENAL DIALYSIS", "V45.11", "Z99.2"},
    {"R26.81", "UNSTEADINESS ON FEET", "781.2", "R26.81"},
    {"M54.2", "CERVICALGIA", "723.1", "M54.2"},
    {"M99.01", "SEGMENTAL DYSFUNCTION, CERVICAL", "739.1", "M99.01"},
    {"M99.02", "SEGMENTAL DYSFUNCTION, THORACIC", "739.2", "M99.02"},
    {"M99.03", "SEGMENTAL DYSFUNCTION, LUMBAR", "739.3", "M99.03"},
    {"S13.4XXA", "SPRAIN OF CERVICAL SPINE, INITIAL", "847.0", "S13.4XXA"},
    {"G44.209", "TENSION-TYPE HEADACHE", "307.81", "G44.209"},
    // An old code never mapped to ICD-10.
    {"V65.40", "COUNSELING, NOT OTHERWISE SPECIFIED", "V65.40", ""},
};

const Procedure procedures[] = {
    {"99203", "99203", 15000, "1"},
    {"99213", "99213", 11000, "1"},
    {"99214", "99214", 16500, "1"},
    {"36415", "36415", 1200, "5"},
    {"81002", "81002", 800, "5"},
    {"85025", "85025", 2200, "5"},
    {"87880", "87880", 2500, "5"},
    {"93000", "93000", 4500, "5"},
    {"94640", "94640", 3500, "1"},
    {"99392", "99392", 14000, "1"},
    {"90471", "90471", 2500, "1"},
    {"90686", "90686", 2800, "1"},
    {"99223", "99223", 25000, "1"},
    {"99309", "99309", 13000, "1"},
    {"96372", "96372", 3000, "1"},
    {"J1030", "J1030", 1500, "1", "55150-0123-01", 1, "ML"},
    {"J0696", "J0696", 2000, "1", "60505-0751-04", 250, "ME"},
    {"A0428", "A0428", 45000, "9"},
    {"A0425", "A0425", 950, "9"},
    {"99024", "99024", 0, "1"},
    {"99000", "99000", 1500, "5"},
    {"98940", "98940", 4500, "1"},
    {"98941", "98941", 5500, "1"},
    {"99202", "99202", 9500, "1"},
    {"97140", "97140", 4000, "1"},
    {"97110", "97110", 3800, "1"},
    {"97012", "97012", 2500, "1"},
    {"97014", "97014", 2200, "1"},
    {"72100", "72100", 7000, "4"},
    // Received payments are lines of their own, not charges.
    {"PATPMT", "", 2000, ""},
};

const char *const medicalVisits[] = {"99213", "99214", "99203"};
const char *const chiroVisits[] = {"98940", "98941", "99202"};
const char *const medicalAncillary[] = {"36415", "81002", "85025", "87880", "93000", "94640"};
const char *const chiroAncillary[] = {"97140", "97110", "97012", "97014", "72100"};
const char *const medicalDiagnoses[] = {"I10", "E11.9", "E78.5", "J06.9", "R05.9", "J45.909", "N39.0", "M54.50", "R26.81"};
const char *const chiroDiagnoses[] = {"M54.50", "M54.2", "M99.01", "M99.02", "M99.03", "S13.4XXA", "G44.209"};

// CUSTOM1 .. CUSTOM16 of PATIENT; the ambulance names in the order the
// builder's ambulance block uses them.
const char *const patientCustomFields[] = {
    "EPSDT_COND", "USE_AMBULANCE", "WEIGHT", "TRNSPRT_CODE", "TRNSPRT_REASON", "DISTANCE",
    "RND_TRP_PURPOSE_DESC", "STRTCHR_PURPOSE_DESC", "CONDITIONS_APPLY", "CONDITION1", "CONDITION2",
    "CONDITION3", "CONDITION4", "CONDITION5", "ORIGIN_ADDRESS", "DESTINATION_ADDRESS",
};
const char *const providerCustomFields[] = {"PHY_SIG_ON_FILE", "PHY_EPSDT"};
const char *const ambulanceValues[] = {
    "Y", "210", "A", "A", "12.5", "DIALYSIS TREATMENT, RETURN TRIP SAME DAY", "BED CONFINED, CANNOT SIT UPRIGHT",
    "Y", "04", "09", "", "", "", "PAT", "FAC",
};

const DemoPatient demoPatients[] = {
    {"SMITHJ0", "SMITH", "JOHN", "A", "M", 1951, 4, 12, "MCR01", Insured::Self, "", "PMI01"},
    {"SMITHM0", "SMITH", "MARGARET", "L", "F", 1953, 9, 30, "MCR01"},
    {"GARCIE0", "GARCIA", "ELENA", "R", "F", 1986, 2, 14, "BCBS01"},
    {"GARCIL0", "GARCIA", "LUIS", "M", "M", 1984, 7, 2, "BCBS01", Insured::SpouseOf, "GARCIE0"},
    {"HOLLOE0", "HOLLOWAY", "EMMA", "J", "F", 2016, 5, 20, "NWH01", Insured::ChildOfContact, "GUAR001"},
    {"NGUYEK0", "NGUYEN", "KIM", "T", "F", 2019, 11, 3, "MCD01", Insured::Self, "", "", "S2"},
    {"BROOKT0", "BROOKS", "TYLER", "J", "M", 2018, 1, 22, "MCD01", Insured::Self, "", "", "NU"},
    {"RAMIRS0", "RAMIREZ", "SOFIA", "I", "F", 1992, 8, 9, "MCD01"},
    {"THOMPD0", "THOMPSON", "DAVID", "W", "M", 1978, 12, 1, "TRI01"},
    {"WALKEG0", "WALKER", "GEORGE", "H", "M", 1948, 3, 17, "CVA01"},
    {"OKAFOC0", "OKAFOR", "CHINEDU", "E", "M", 1990, 6, 25, "NWH01"},
    {"PETERA0", "PETERSON", "ANNA", "K", "F", 1995, 10, 11, "PMI01"},
    {"MILLEF0", "MILLER", "FRANK", "D", "M", 1944, 2, 8, "MCR01", Insured::Self, "", "MCD01", "", true},
    // Her record still holds the retired, SSN-based Medicare claim number in
    // place of her beneficiary ID: the builder sends it, the payer rejects it.
    {"KOWALI0", "KOWALSKI", "IRENE", "M", "F", 1939, 7, 29, "MCR01", Insured::Self, "", "", "", false, true, 2024,
     2, 20, "543219876A"},
    {"JENSEP0", "JENSEN", "PAUL", "S", "M", 1972, 5, 5, "PMI01"},
    {"ADAMSR0", "ADAMS", "RACHEL", "N", "F", 1988, 9, 14, "NWH01"},
    {"LEEHA0", "LEE", "HANNAH", "C", "F", 2001, 1, 30, "BCBS01"},
    {"DIAZM0", "DIAZ", "MARCO", "A", "M", 1969, 4, 21, "CIF01"},
    // No release of information on file.
    {"FOSTEB0", "FOSTER", "BETH", "A", "F", 1980, 12, 12, "PMI01", Insured::Self, "", "", "", false, false},
    {"CARTEW0", "CARTER", "WESLEY", "B", "M", 1958, 8, 8, "MCR01", Insured::Self, "", "BCBS01"},
};

// Entered without a birth date (a data error).
const DemoPatient dataErrorPatient{"QUINNR0", "QUINN", "ROBERT", "F", "M", 0, 0, 0, "NWH01"};

const DemoPatient hostilePatient{"O'BRIEN", "O'BRIEN", "MARY*ANN", "^", "F", 1975, 3, 9, "STAR01"};

// Slots: 0 the main physician, 1 the nurse practitioner (supervised by slot
// 2, EPSDT provider), 2 the supervising physician.
const PlannedClaim demoClaims[] = {
    {"SMITHJ0", 0, 3, ClaimState::Pending, 0},
    {"SMITHM0", 0, 2, ClaimState::Pending, Referring},
    {"NGUYEK0", 1, 0, ClaimState::Pending, WellChild},
    {"BROOKT0", 1, 0, ClaimState::Pending, WellChild},
    {"RAMIRS0", 1, 2, ClaimState::Pending, OtherProvider},
    {"GARCIE0", 0, 3, ClaimState::Pending, PriorAuth},
    {"GARCIL0", 0, 2, ClaimState::Pending, 0},
    {"HOLLOE0", 2, 2, ClaimState::Pending, CertNote},
    {"OKAFOC0", 2, 1, ClaimState::Pending, DrugNdc},
    {"PETERA0", 0, 2, ClaimState::Pending, Pregnancy},
    {"MILLEF0", 0, 0, ClaimState::Pending, Ambulance},
    {"KOWALI0", 2, 2, ClaimState::Pending, Hospital | Referring},
    {"JENSEP0", 0, 3, ClaimState::Pending, WorkAccident},
    {"ADAMSR0", 1, 2, ClaimState::Pending, AutoAccident},
    {"LEEHA0", 1, 2, ClaimState::Pending, Emergency},
    {"CARTEW0", 2, 2, ClaimState::Pending, Nursing | DateRange | Referring},
    {"SMITHJ0", 0, 2, ClaimState::Pending, AddNote | PatientLine | PaymentLine},
    {"WALKEG0", 2, 2, ClaimState::Pending, 0},
    {"THOMPD0", 0, 2, ClaimState::Pending, 0},
    {"NGUYEK0", 1, 1, ClaimState::Pending, DrugNdcMg},
    {"FOSTEB0", 0, 2, ClaimState::Pending, Referring},
    {"GARCIE0", 2, 2, ClaimState::Pending, 0},
    {"OKAFOC0", 1, 2, ClaimState::Pending, 0},
    {"LEEHA0", 0, 3, ClaimState::Pending, 0},
    {"MILLEF0", 2, 2, ClaimState::Pending, 0},
    {"CARTEW0", 0, 2, ClaimState::Pending, 0},
    // Claims the selection must leave out.
    {"SMITHJ0", 0, 2, ClaimState::Sent, 0},
    {"GARCIE0", 1, 2, ClaimState::Sent, 0},
    {"OKAFOC0", 2, 2, ClaimState::Paid, 0},
    {"SMITHM0", 0, 0, ClaimState::Pending, ZeroCharge},
    {"DIAZM0", 0, 2, ClaimState::Pending, 0},
    {"FOSTEB0", 1, 2, ClaimState::NotBilled, 0},
};

const PlannedClaim dataErrorClaims[] = {
    {"CARTEW0", 0, 2, ClaimState::Pending, BlankRelation},
    {"JENSEP0", 2, 2, ClaimState::Pending, UnmappedDiag},
    {"ADAMSR0", 0, 1, ClaimState::Pending, NoChargeLines},
    {"QUINNR0", 0, 2, ClaimState::Pending, 0},
};

const PlannedClaim hostileClaims[] = {
    {"O'BRIEN", 0, 2, ClaimState::Pending, AddNote | Referring},
    {"O'BRIEN", 1, 2, ClaimState::Pending, 0},
};

const char *const lastNames[] = {
    "ANDERSON", "BAILEY", "BENNETT", "CAMPBELL", "COLLINS", "COOPER", "DAVIS", "EDWARDS", "EVANS", "FISHER",
    "FLORES", "GRAHAM", "GREEN", "HALL", "HARRIS", "HUGHES", "JACKSON", "JOHNSON", "KELLY", "KIM",
    "LARSON", "LOPEZ", "MARTIN", "MITCHELL", "MORRIS", "MURPHY", "NELSON", "OLSEN", "PARKER", "PHILLIPS",
    "REED", "ROBERTS", "ROGERS", "SANCHEZ", "SCOTT", "STEWART", "TAYLOR", "TURNER", "WARD", "YOUNG",
};
const FirstName firstNames[] = {
    {"AMY", "F"},   {"BRIAN", "M"},  {"CAROL", "F"}, {"DANIEL", "M"}, {"EMILY", "F"},  {"FRANK", "M"},
    {"GRACE", "F"}, {"HENRY", "M"},  {"IRIS", "F"},  {"JACOB", "M"},  {"KAREN", "F"},  {"LOGAN", "M"},
    {"MARIA", "F"}, {"NATHAN", "M"}, {"OLIVIA", "F"}, {"PETER", "M"}, {"RUTH", "F"},   {"SAMUEL", "M"},
    {"TINA", "F"},  {"VICTOR", "M"}, {"WENDY", "F"}, {"XAVIER", "M"}, {"YVONNE", "F"}, {"ZACHARY", "M"},
};
const Place places[] = {
    {"MILLBROOK", "97355"}, {"FAIRVIEW", "97024"}, {"RIVERTON", "97411"},  {"OAK HOLLOW", "97370"},
    {"CEDAR FALLS", "97013"}, {"PINE BLUFF", "97386"}, {"WILLOW CREEK", "97381"},
};
const char *const streets[] = {
    "MAPLE ST", "OAK AVE", "RIVER RD", "HILLCREST DR", "PINE ST", "CEDAR LN", "LAKEVIEW DR", "MAIN ST",
    "ORCHARD WAY", "SUMMIT AVE", "BIRCH CT", "MEADOW LN",
};
const char *const employers[] = {
    "MILLBROOK SCHOOL DISTRICT", "CASCADE LUMBER CO", "VALLEY MEDICAL SUPPLY", "RIVERTON CITY",
    "NORTHSTAR LOGISTICS", "FAIRVIEW FOODS",
};

} // namespace

const Practice &PracticeOf(PracticeKind kind) { return kind == PracticeKind::Chiropractic ? chiropractic : medical; }

std::span<const Provider> ProvidersOf(PracticeKind kind)
{
    if (kind == PracticeKind::Chiropractic)
        return chiropracticProviders;
    return medicalProviders;
}

std::span<const Payer> Payers() { return payers; }
const Payer &HostilePayer() { return hostilePayer; }
std::span<const Contact> Contacts() { return contacts; }
const Contact &HostileReferring() { return hostileReferring; }
std::span<const Diagnosis> Diagnoses() { return diagnoses; }
std::span<const Procedure> Procedures() { return procedures; }

const Procedure &FindProcedure(const char *code)
{
    for (const Procedure &p : procedures)
        if (std::strcmp(p.code, code) == 0)
            return p;
    throw std::out_of_range(std::string("no procedure ") + code);
}

std::span<const char *const> VisitCodes(PracticeKind kind)
{
    if (kind == PracticeKind::Chiropractic)
        return chiroVisits;
    return medicalVisits;
}

std::span<const char *const> AncillaryCodes(PracticeKind kind)
{
    if (kind == PracticeKind::Chiropractic)
        return chiroAncillary;
    return medicalAncillary;
}

std::span<const char *const> DiagnosisPool(PracticeKind kind)
{
    if (kind == PracticeKind::Chiropractic)
        return chiroDiagnoses;
    return medicalDiagnoses;
}

std::span<const char *const> PatientCustomFields() { return patientCustomFields; }
std::span<const char *const> ProviderCustomFields() { return providerCustomFields; }
std::span<const char *const> AmbulanceValues() { return ambulanceValues; }
std::span<const DemoPatient> DemoPatients() { return demoPatients; }
const DemoPatient &HostilePatient() { return hostilePatient; }
const DemoPatient &DataErrorPatient() { return dataErrorPatient; }

const DemoPatient &FindDemoPatient(std::string_view code)
{
    for (const auto &p : demoPatients)
        if (code == p.code)
            return p;
    throw std::out_of_range("no demo patient " + std::string(code));
}
std::span<const PlannedClaim> DemoClaims() { return demoClaims; }
std::span<const PlannedClaim> DataErrorClaims() { return dataErrorClaims; }
std::span<const PlannedClaim> HostileClaims() { return hostileClaims; }
std::span<const char *const> LastNames() { return lastNames; }
std::span<const FirstName> FirstNames() { return firstNames; }
std::span<const Place> Places() { return places; }
std::span<const char *const> Streets() { return streets; }
std::span<const char *const> Employers() { return employers; }

} // namespace demo::data
