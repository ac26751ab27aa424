#include "frmPellworthQrySql.h"

#include "frmPellworthQryRules.h"

// The texts keep the practice system's spelling of tables and columns;
// quoted names are the ones with blanks or reserved words.

const StringList mmoRendProv = {
    "Select Distinct inv.EMPLOYEE, inv.INS1_CODE,",
    "  ins1.COMPANY insCompany, ins1.ADDRESS1 insAddress1, ins1.ADDRESS2 insAddress2,",
    "  ins1.CITY insCity, ins1.STATE insState, ins1.ZIP insZip, ins1.TAX_ID insTax_ID,",
    "  ins1.GROUPID, ins1.EMC_ID1, ins1.EMC_ID3,",
    "  prov.TITLE prvTITLE, prov.LASTNAME prvLASTNAME, prov.FIRSTNAME prvFIRSTNAME, prov.MIDDLE prvMIDDLE,",
    "  prov.ADDRESS1 prvADDRESS1, prov.ADDRESS2 prvADDRESS2, prov.CITY prvCITY, prov.STATE prvSTATE,",
    "  prov.ZIP prvZIP, prov.SPECIALTY prvSPECIALTY, prov.TAX_ID prvTAX_ID, prov.SS prvSS,",
    "  prov.LICENSE prvLICENSE, prov.CLIA prvCLIA, prov.MEDICARE prvMEDICARE, prov.MEDICAID prvMEDICAID,",
    "  prov.UPIN prvUPIN, prov.CHAMPUS prvCHAMPUS, prov.BLUESHIELD prvBLUESHIELD,",
    "  prov.COMMERCIAL prvCOMMERCIAL, prov.MCARE_PART prvMCARE_PART, prov.EMC_SITE prvEMC_SITE,",
    "  prov.SUPER_DR prvSUPER_DR,",
    "  prov.CUSTOM1 provCUSTOM1, prov.CUSTOM2 provCUSTOM2, prov.CUSTOM3 provCUSTOM3, prov.CUSTOM4 provCUSTOM4,",
    "  prov.CUSTOM5 provCUSTOM5, prov.CUSTOM6 provCUSTOM6, prov.CUSTOM7 provCUSTOM7, prov.CUSTOM8 provCUSTOM8,",
    "  prov.CUSTOM9 provCUSTOM9, prov.CUSTOM10 provCUSTOM10, prov.CUSTOM11 provCUSTOM11,",
    "  prov.CUSTOM12 provCUSTOM12, prov.CUSTOM13 provCUSTOM13, prov.CUSTOM14 provCUSTOM14,",
    "  prov.CUSTOM15 provCUSTOM15, prov.CUSTOM16 provCUSTOM16, prov.CUSTOM17 provCUSTOM17,",
    "  prov.CUSTOM18 provCUSTOM18, prov.CUSTOM19 provCUSTOM19, prov.CUSTOM20 provCUSTOM20,",
    "  prov.NPI prvNPI",
    "From BILLING inv, CONTACT ins1, EMPLOYEE prov",
    "Where",
    "ins1.CODE = inv.INS1_CODE and",
    "prov.EMPLOYEE = inv.EMPLOYEE and",
    "inv.INS1_BILL = TRUE and",
    "((inv.INS1_STAT = 'P')",
    "or",
    "(inv.INS1_STAT is Null)) ",
    "and inv.INS1_PAID = FALSE",
    "and inv.CHARGES > 0",
};

const StringList mmoInvoice = {
    "Select Distinct inv.INVOICE, inv.PATIENT, inv.EMPLOYEE, inv.REF_CODE, inv.FACILITY, inv.CHARGES,",
    "  inv.INS1_CODE, inv.INS1_TYPE, inv.INS1_BILL, inv.INS1_STAT, inv.INS1_PAID, inv.INS1_DATE,",
    "  inv.INS1_ID, inv.INS1_GROUP, inv.INS1_NAME, inv.INS1_GREL, inv.INS1_GTYPE, inv.INS1_GUAR,",
    "  inv.INS1_ASSGN, inv.INS1_PRIOR, inv.Ins1_ICD10,",
    "  inv.INS2_CODE, inv.INS2_TYPE, inv.INS2_BILL, inv.INS2_STAT, inv.INS2_PAID, inv.INS2_DATE,",
    "  inv.INS2_ID, inv.INS2_GROUP, inv.INS2_NAME, inv.INS2_GREL, inv.INS2_GTYPE, inv.INS2_GUAR,",
    "  inv.INS2_ASSGN, inv.INS2_PRIOR, inv.INS2_ICD10,",
    "  inv.SYMPT_DATE, inv.SYMPTOM, inv.ACC_DATE, inv.ACC_TYPE, inv.ACC_STATE, inv.WORK1, inv.WORK2,",
    "  inv.HOSP1, inv.HOSP2, inv.LAST_XRAY, inv.LAST_RX, inv.WORK_LAST, inv.WORKRETURN, inv.Acute_Date,",
    "  inv.DIAG1, inv.DIAG2, inv.DIAG3, inv.DIAG4, inv.DIAG5, inv.DIAG6, inv.DIAG7, inv.DIAG8,",
    "  inv.DIAG9, inv.DIAG10, inv.DIAG11, inv.DIAG12, inv.LOCAL, inv.LOCAL1,",
    "  ins2.COMPANY ins2COMPANY, ins2.EMC_ID2 ins2EMC_ID2, ins2.GROUPID,",
    "  ins1.EMC_ID1 ins1EMC_ID,",
    "  pat.LASTNAME pLASTNAME, pat.FIRSTNAME pFIRSTNAME, pat.MIDDLE pMIDDLE, pat.ADDRESS1 pADDRESS1,",
    "  pat.ADDRESS2 pADDRESS2, pat.CITY pCITY, pat.STATE pSTATE, pat.ZIP pZIP, pat.SEX pSEX,",
    "  pat.BIRTHDATE pBIRTHDATE, pat.PHONE pPHONE, pat.MSTATUS pMSTATUS, pat.DECEASED pDECEASED,",
    "  pat.SIG_INFO pSIG_INFO, pat.SIG_ASSIGN pSIG_ASSIGN, pat.FIRST_DATE pFIRST_DATE,",
    "  pat.REF_TYPE patREF_TYPE, pat.REF_CODE patREF_CODE, pat.LASTDATE patLASTDATE,",
    "  pat.CUSTOM1 Custom1, pat.CUSTOM2 Custom2, pat.CUSTOM3 Custom3, pat.CUSTOM4 Custom4,",
    "  pat.CUSTOM5 Custom5, pat.CUSTOM6 Custom6, pat.CUSTOM7 Custom7, pat.CUSTOM8 Custom8,",
    "  pat.CUSTOM9 Custom9, pat.CUSTOM10 Custom10, pat.CUSTOM11 Custom11, pat.CUSTOM12 Custom12,",
    "  pat.CUSTOM13 Custom13, pat.CUSTOM14 Custom14, pat.CUSTOM15 Custom15, pat.CUSTOM16 Custom16,",
    "  pat.CUSTOM17 Custom17, pat.CUSTOM18 Custom18, pat.CUSTOM19 Custom19, pat.CUSTOM20 Custom20,",
    "  ins1Guara.CODE guara1CODE, ins1Guara.FIRSTNAME guara1FirstName, ins1Guara.LASTNAME guara1LastName,",
    "  ins1Guara.MIDDLE guara1Middle, ins1Guara.BIRTHDATE guara1BirthDate, ins1Guara.SEX guara1Sex,",
    "  ins1Guara.ADDRESS1 guara1ADDRESS1, ins1Guara.ADDRESS2 guara1ADDRESS2, ins1Guara.CITY guara1CITY,",
    "  ins1Guara.STATE guara1STATE, ins1Guara.ZIP guara1ZIP,",
    "  ins1Guarp.CODE guarp1CODE, ins1Guarp.FIRSTNAME guarp1FirstName, ins1Guarp.LASTNAME guarp1LastName,",
    "  ins1Guarp.MIDDLE guarp1Middle, ins1Guarp.BIRTHDATE guarp1BirthDate, ins1Guarp.SEX guarp1Sex,",
    "  ins1Guarp.ADDRESS1 guarp1ADDRESS1, ins1Guarp.ADDRESS2 guarp1ADDRESS2, ins1Guarp.CITY guarp1CITY,",
    "  ins1Guarp.STATE guarp1STATE, ins1Guarp.ZIP guarp1ZIP, ins1Guarp.DECEASED guarp1Deceased,",
    "  ins2Guara.FIRSTNAME guara2FirstName, ins2Guara.LASTNAME guara2LastName,",
    "  ins2Guara.MIDDLE guara2Middle, ins2Guara.BIRTHDATE guara2BirthDate, ins2Guara.SEX guara2Sex,",
    "  ins2Guara.ADDRESS1 guara2ADDRESS1, ins2Guara.ADDRESS2 guara2ADDRESS2, ins2Guara.CITY guara2CITY,",
    "  ins2Guara.STATE guara2STATE, ins2Guara.ZIP guara2ZIP,",
    "  ins2Guarp.FIRSTNAME guarp2FirstName, ins2Guarp.LASTNAME guarp2LastName,",
    "  ins2Guarp.MIDDLE guarp2Middle, ins2Guarp.BIRTHDATE guarp2BirthDate, ins2Guarp.SEX guarp2Sex,",
    "  ins2Guarp.ADDRESS1 guarp2ADDRESS1, ins2Guarp.ADDRESS2 guarp2ADDRESS2, ins2Guarp.CITY guarp2CITY,",
    "  ins2Guarp.STATE guarp2STATE, ins2Guarp.ZIP guarp2ZIP,",
    // The dates once more as the text the database holds (see mmoDetail5).
    "  Cast(inv.SYMPT_DATE as Char(40)) SYMPT_DATE_TEXT, Cast(inv.ACC_DATE as Char(40)) ACC_DATE_TEXT,",
    "  Cast(inv.WORK1 as Char(40)) WORK1_TEXT, Cast(inv.WORK2 as Char(40)) WORK2_TEXT,",
    "  Cast(inv.HOSP1 as Char(40)) HOSP1_TEXT, Cast(inv.HOSP2 as Char(40)) HOSP2_TEXT,",
    "  Cast(inv.LAST_XRAY as Char(40)) LAST_XRAY_TEXT, Cast(inv.LAST_RX as Char(40)) LAST_RX_TEXT,",
    "  Cast(inv.WORK_LAST as Char(40)) WORK_LAST_TEXT, Cast(inv.WORKRETURN as Char(40)) WORKRETURN_TEXT,",
    "  Cast(inv.Acute_Date as Char(40)) Acute_Date_TEXT, Cast(pat.FIRST_DATE as Char(40)) pFIRST_DATE_TEXT,",
    "  Cast(pat.BIRTHDATE as Char(40)) pBIRTHDATE_TEXT, Cast(ins1Guara.BIRTHDATE as Char(40)) guara1BIRTHDATE_TEXT,",
    "  Cast(ins1Guarp.BIRTHDATE as Char(40)) guarp1BIRTHDATE_TEXT, Cast(pat.DECEASED as Char(40)) pDECEASED_TEXT,",
    "  Cast(ins1Guarp.DECEASED as Char(40)) guarp1DECEASED_TEXT",
    "From CONTACT ins1, PATIENT pat, BILLING inv",
    "  left outer join CONTACT ins2 on ins2.CODE = inv.INS2_CODE",
    "  left outer join CONTACT ins1Guara on ins1Guara.CODE = inv.INS1_GUAR",
    "  left outer join PATIENT ins1Guarp on ins1Guarp.CODE = inv.INS1_GUAR",
    "  left outer join CONTACT ins2Guara on ins2Guara.CODE = inv.INS2_GUAR",
    "  left outer join PATIENT ins2Guarp on ins2Guarp.CODE = inv.INS2_GUAR",
    "Where",
    "inv.EMPLOYEE = :emp and",
    "inv.INS1_CODE = :ins1 and",
    "ins1.CODE = inv.INS1_CODE and",
    "pat.CODE = inv.PATIENT and",
    "inv.INS1_BILL = TRUE and",
    "((inv.INS1_STAT = 'P')",
    "or",
    "(inv.INS1_STAT is Null)) ",
    "and inv.INS1_PAID = FALSE",
    "and inv.CHARGES > 0",
};

// Claims to bill that the claim statement cannot take: their provider,
// patient or payer record is missing, or their status is an empty text
// (neither pending nor none). A payer without an electronic ID is billed on
// paper, so its claims are not among them.
const StringList mmoLeftOut = {
    "Select inv.INVOICE, inv.PATIENT, inv.EMPLOYEE, inv.INS1_CODE, inv.INS1_STAT,",
    "  prov.EMPLOYEE prvFOUND, pat.CODE patFOUND, ins1.CODE insFOUND",
    "From BILLING inv",
    "  left outer join EMPLOYEE prov on prov.EMPLOYEE = inv.EMPLOYEE",
    "  left outer join PATIENT pat on pat.CODE = inv.PATIENT",
    "  left outer join CONTACT ins1 on ins1.CODE = inv.INS1_CODE",
    "Where",
    "inv.INS1_BILL = TRUE and",
    "((inv.INS1_STAT = 'P') or (inv.INS1_STAT is Null) or (inv.INS1_STAT = ''))",
    "and inv.INS1_PAID = FALSE",
    "and inv.CHARGES > 0",
    "and ((inv.INS1_STAT = '') or (prov.EMPLOYEE is Null) or (pat.CODE is Null) or (ins1.CODE is Null))",
};

// No charge test here: the pre-pass looks at every claim still to be billed.
const StringList mmoAmbulanceClaims = {
    "Select inv.INVOICE, inv.PATIENT, inv.NOTES,",
    "  pat.CUSTOM1 patCUSTOM1, pat.CUSTOM2 patCUSTOM2, pat.CUSTOM3 patCUSTOM3, pat.CUSTOM4 patCUSTOM4,",
    "  pat.CUSTOM5 patCUSTOM5, pat.CUSTOM6 patCUSTOM6, pat.CUSTOM7 patCUSTOM7, pat.CUSTOM8 patCUSTOM8,",
    "  pat.CUSTOM9 patCUSTOM9, pat.CUSTOM10 patCUSTOM10, pat.CUSTOM11 patCUSTOM11,",
    "  pat.CUSTOM12 patCUSTOM12, pat.CUSTOM13 patCUSTOM13, pat.CUSTOM14 patCUSTOM14,",
    "  pat.CUSTOM15 patCUSTOM15, pat.CUSTOM16 patCUSTOM16, pat.CUSTOM17 patCUSTOM17,",
    "  pat.CUSTOM18 patCUSTOM18, pat.CUSTOM19 patCUSTOM19, pat.CUSTOM20 patCUSTOM20",
    "From BILLING inv, PATIENT pat, CONTACT ins1",
    "Where",
    "pat.CODE = inv.PATIENT and",
    "ins1.CODE = inv.INS1_CODE and",
    "inv.INS1_BILL = TRUE and",
    "((inv.INS1_STAT = 'P')",
    "or",
    "(inv.INS1_STAT is Null)) ",
    "and inv.INS1_PAID = FALSE",
};

// Charges only, and not what is billed to the patient: the same lines that
// qryBillTotalSQL sums, so CLM02 is the sum of the SV102 amounts.
// The numbers and dates come once more as the text the database holds, so a
// value it cannot read ("12,50", 30 February) is named, not taken as 12 or
// as no date.
const StringList mmoDetail5 = {
    "Select det.INVOICE, det.ITEM, det.EMPLOYEE, det.\"DATE\", det.END_DATE, det.UNITS, det.EXTENDED,",
    "  det.MOD1, det.MOD2, det.MOD3, det.MOD4, det.Local1, det.MED_POS, det.MED_TOS, det.DIAG, det.EMG,",
    "  det.NDC_Code, det.NDCUnits, det.NDCTYPE, code.CPT_CODE,",
    "  Cast(det.EXTENDED as Char(40)) EXTENDED_TEXT, Cast(det.UNITS as Char(40)) UNITS_TEXT,",
    "  Cast(det.NDCUnits as Char(40)) NDCUNITS_TEXT, Cast(det.\"DATE\" as Char(40)) DATE_TEXT,",
    "  Cast(det.END_DATE as Char(40)) END_DATE_TEXT",
    "From \"BILLING DETAIL\" det",
    "  left outer join \"BILLING CODE\" code on code.CODE = det.CODE",
    "Where",
    "det.INVOICE = :inv and",
    "det.CODE_TYPE = 'CH' and",
    "det.BILL_PAT = FALSE",
    "Order By det.ITEM",
};

// Practices of program version 4 keep the same columns for what the lines read.
const StringList mmoDetail4 = mmoDetail5;

const StringList qryPracSQL = {
    "Select NAME, ADDRESS1, ADDRESS2, CITY, STATE, ZIP, PHONE, FAX, VERSION, OPTIONS1, PRACT_TYPE,",
    "  PROGRAM, EID, CONTACT, TAXONOMY, USRECLAIM1",
    "From PRACTICE",
};

const StringList qryPellworthCustomSQL = {
    "Select FILE, ITEM, TYPE, \"DESC\"",
    "From \"CUSTOM FIELD\"",
};

const StringList qryBillTotalSQL = {
    "Select Sum(EXTENDED) Total",
    "From \"BILLING DETAIL\"",
    "Where",
    "INVOICE = :inv and",
    "CODE_TYPE = 'CH' and",
    "BILL_PAT = FALSE",
};

const StringList qryDiagnosisSQL = {
    "Select inv.INVOICE,",
    "  inv.DIAG1 Diag1, inv.DIAG2 Diag2, inv.DIAG3 Diag3, inv.DIAG4 Diag4, inv.DIAG5 Diag5,",
    "  inv.DIAG6 Diag6, inv.DIAG7 Diag7, inv.DIAG8 Diag8, inv.DIAG9 Diag9, inv.DIAG10 Diag10,",
    "  inv.DIAG11 Diag11, inv.DIAG12 Diag12,",
    "  d1.ICD10 DCode10_1, d2.ICD10 DCode10_2, d3.ICD10 DCode10_3, d4.ICD10 DCode10_4,",
    "  d5.ICD10 DCode10_5, d6.ICD10 DCode10_6, d7.ICD10 DCode10_7, d8.ICD10 DCode10_8,",
    "  d9.ICD10 DCode10_9, d10.ICD10 DCode10_10, d11.ICD10 DCode10_11, d12.ICD10 DCode10_12,",
    "  d1.ICD9 DCode9_1, d2.ICD9 DCode9_2, d3.ICD9 DCode9_3, d4.ICD9 DCode9_4,",
    "  d5.ICD9 DCode9_5, d6.ICD9 DCode9_6, d7.ICD9 DCode9_7, d8.ICD9 DCode9_8,",
    "  d9.ICD9 DCode9_9, d10.ICD9 DCode9_10, d11.ICD9 DCode9_11, d12.ICD9 DCode9_12",
    "From BILLING inv",
    "  left outer join DIAGNOSIS d1 on d1.CODE = inv.DIAG1",
    "  left outer join DIAGNOSIS d2 on d2.CODE = inv.DIAG2",
    "  left outer join DIAGNOSIS d3 on d3.CODE = inv.DIAG3",
    "  left outer join DIAGNOSIS d4 on d4.CODE = inv.DIAG4",
    "  left outer join DIAGNOSIS d5 on d5.CODE = inv.DIAG5",
    "  left outer join DIAGNOSIS d6 on d6.CODE = inv.DIAG6",
    "  left outer join DIAGNOSIS d7 on d7.CODE = inv.DIAG7",
    "  left outer join DIAGNOSIS d8 on d8.CODE = inv.DIAG8",
    "  left outer join DIAGNOSIS d9 on d9.CODE = inv.DIAG9",
    "  left outer join DIAGNOSIS d10 on d10.CODE = inv.DIAG10",
    "  left outer join DIAGNOSIS d11 on d11.CODE = inv.DIAG11",
    "  left outer join DIAGNOSIS d12 on d12.CODE = inv.DIAG12",
    "Where inv.INVOICE = :inv",
};

const StringList qryUB92SQL = {"Select INVOICE, TYPE", "From UB04", "Where INVOICE = :inv"};
const StringList qryInvoiceNotesSQL = {"Select", "Notes", "From BILLING", "Where", " INVOICE = :inv"};
const StringList qryChiroCR2SQL = {"Select INVOICE, NATURE_CODE, XRAY", "From BILLING", "Where INVOICE = :inv"};
const StringList qryInvoiceRefPSQL = {"Select INVOICE, REF_CODE, FACILITY", "From BILLING", "Where INVOICE = :inv"};

const StringList qryRefProvSQL = {
    "Select CODE, COMPANY, FIRSTNAME, MIDDLE, LASTNAME, ADDRESS1, ADDRESS2, CITY, STATE, ZIP, SS,",
    "  GROUPID, ASSIGN, REF_UPIN, CLIA, TAX_ID, NPI, SPECIALTY,",
    "  CUSTOM1, CUSTOM2, CUSTOM3, CUSTOM4, CUSTOM5, CUSTOM6, CUSTOM7, CUSTOM8, CUSTOM9, CUSTOM10",
    "From CONTACT",
    "Where CODE = :prov",
};

const StringList qryFacilitySQL = {
    "Select COMPANY, ADDRESS1, ADDRESS2, CITY, STATE, ZIP, TAX_ID, FACILITY, REF_UPIN, NPI",
    "From CONTACT",
    "Where CODE = :fac",
};

const StringList qrySuperProvSQL = {"Select *", "From EMPLOYEE", "Where EMPLOYEE = :emp"};
// A line's own provider is read like the supervisor: the whole EMPLOYEE row.
const StringList qryRendProv2SQL = qrySuperProvSQL;

const StringList qryUpdtAMBClaimSQL = {"Update BILLING", "Set NOTES = :anote", "Where", " INVOICE = :inv"};
const StringList updtAmbPatientSQL = {"Update PATIENT", "Set CUSTOM1 = 'N'", "Where CODE = :pcode"};

std::string AmbPatientSetLine(int customItem)
{
    // A number read from "CUSTOM FIELD", never a text: the column name stays ours.
    return "Set CUSTOM" + std::to_string(customItem) + " = 'N'";
}

const StringList qryMakeKVVerifySQL = {
    "Create Table \"KVVERIFY.NDT\" (",
    "  \"PAYOR\" Char(20), \"TYPE\" Char(2), \"FILEID\" Char(20), \"INVOICE\" Integer,",
    "  \"POS\" Char(3), \"ProvSOF\" Char(3), \"ProvAA\" Char(3), \"PatAB\" Char(3), \"PatRel\" Char(3),",
    "  \"NonPI\" Char(3), \"PATIENT\" Char(10), \"Ref_Phy\" Char(10), \"Ref_Phy_ID\" Char(25),",
    "  \"Fac_ID\" Char(25), \"PROV_ID\" Char(20), \"PROV_GRP\" Char(20), \"WEIGHT\" Char(5),",
    "  \"TRN_CODE\" Char(3), \"TRN_REASON\" Char(3), \"DISTANCE\" Char(5), \"RND_DESC\" Char(80),",
    "  \"STR_DESC\" Char(80), \"CONDITION1\" Char(3), \"CONDITION2\" Char(3), \"CONDITION3\" Char(3),",
    "  \"CONDITION4\" Char(3), \"CONDITION5\" Char(3));",
    "Create Index INVOICE on \"KVVERIFY.NDT\" (INVOICE);",
    "Create Index FILEID on \"KVVERIFY.NDT\" (FILEID, INVOICE);",
    "Create Index PAYOR on \"KVVERIFY.NDT\" (PAYOR, TYPE, FILEID, INVOICE);",
};

const StringList updtKVVerifySQL = {
    "Insert Into KVVERIFY (PAYOR, TYPE, INVOICE, POS, ProvSOF, ProvAA, PatAB, PatRel, NonPI, PATIENT,",
    "  PROV_ID, PROV_GRP)",
    "Values (:payor, :typ, :inv, :place, :prvsof, :prvaa, :ptab, :ptrel, :npi, :pat, :prvid, :prvgrp)",
};

const StringList updtKVVerifyRPIDSQL = {
    "Update KVVERIFY", "Set Ref_Phy = :rph, Ref_Phy_ID = :rpid", "Where INVOICE = :inv"};
const StringList updtKVVerifyFacIDSQL = {"Update KVVERIFY", "Set Fac_ID = :FID", "Where INVOICE = :inv"};
const StringList updtKVVerifyAmbSQL = {
    "Update KVVERIFY",
    "Set WEIGHT = :weight, TRN_CODE = :trncode, TRN_REASON = :trnreason, DISTANCE = :distance,",
    "  RND_DESC = :rnddesc, STR_DESC = :strdesc, CONDITION1 = :cond1, CONDITION2 = :cond2,",
    "  CONDITION3 = :cond3, CONDITION4 = :cond4, CONDITION5 = :cond5",
    "Where INVOICE = :inv",
};
const StringList updtKVVerifyFileIDSQL = {"Update KVVERIFY", "Set FILEID = :idfile", "Where INVOICE = :inv"};

// ---- selection ------------------------------------------------------------

bool ReadSelectionRanges(const StringList &Args, TSelectionRanges &ranges, std::string &message)
{
    auto arg = [&Args](size_t i) { return i < Args.size() ? Args[i] : std::string(); };
    ranges = {};
    ranges.PatientFrom = arg(1);
    ranges.PatientTo = arg(2);
    ranges.Payer = arg(3);
    ranges.ProviderFrom = arg(6);
    ranges.ProviderTo = arg(7);
    const struct {
        size_t index;
        std::optional<int32_t> &bound;
    } invoiceBounds[] = {{4, ranges.InvoiceFrom}, {5, ranges.InvoiceTo}};
    for (const auto &b : invoiceBounds) {
        const std::string text = arg(b.index);
        if (text.empty())
            continue;
        int32_t value = 0;
        if (!ParseWholeNumber(text, value)) {
            message = "The invoice range must be given as whole numbers: \"" + text + "\" is not one.";
            return false;
        }
        b.bound = value;
    }
    return true;
}

namespace {

// Adds "and <column> <op> :<param>" with its value, when the bound is given.
void AddBound(TSelectionStatement &st, const std::string &column, const char *op, const std::string &param,
              const std::string &text)
{
    if (text.empty())
        return;
    st.SQL.push_back("and " + column + " " + op + " :" + param);
    st.Params.push_back({param, text, std::nullopt});
}

void AddBound(TSelectionStatement &st, const std::string &column, const char *op, const std::string &param,
              const std::optional<int32_t> &value)
{
    if (!value)
        return;
    st.SQL.push_back("and " + column + " " + op + " :" + param);
    st.Params.push_back({param, std::to_string(*value), value});
}

void AddClaimTypeExclusions(TSelectionStatement &st, const TClaimTypeBoxes &boxes)
{
    if (!boxes.Medicare)
        st.SQL.push_back("and not inv.INS1_TYPE = '0'");
    if (!boxes.Medicaid)
        st.SQL.push_back("and not inv.INS1_TYPE = '1'");
    if (!boxes.BlueCross)
        st.SQL.push_back("and not inv.INS1_TYPE = '7'");
    if (!boxes.Champus) {
        st.SQL.push_back("and not inv.INS1_TYPE = '2'");
        st.SQL.push_back("and not inv.INS1_TYPE = '3'");
    }
}

void AddInvoiceBounds(TSelectionStatement &st, const TSelectionRanges &r)
{
    AddBound(st, "inv.INVOICE", ">=", "InvoiceFrom", r.InvoiceFrom);
    AddBound(st, "inv.INVOICE", "<=", "InvoiceTo", r.InvoiceTo);
}

void AddPatientBounds(TSelectionStatement &st, const TSelectionRanges &r)
{
    AddBound(st, "inv.PATIENT", ">=", "PatientFrom", r.PatientFrom);
    AddBound(st, "inv.PATIENT", "<=", "PatientTo", r.PatientTo);
}

void AddProviderBounds(TSelectionStatement &st, const TSelectionRanges &r)
{
    AddBound(st, "inv.EMPLOYEE", ">=", "ProviderFrom", r.ProviderFrom);
    AddBound(st, "inv.EMPLOYEE", "<=", "ProviderTo", r.ProviderTo);
}

void AddPayer(TSelectionStatement &st, const TSelectionRanges &r)
{
    if (r.Payer.empty())
        st.SQL.push_back("and ins1.EMC_ID1 Is Not Null");
    else
        AddBound(st, "ins1.EMC_ID1", "=", "PayerID", r.Payer);
}

// The groups and the ambulance pre-pass take every range the operator gave.
TSelectionStatement WithEveryRange(const StringList &stored, const TSelectionRanges &ranges,
                                   const TClaimTypeBoxes &boxes)
{
    TSelectionStatement st{stored, {}};
    AddClaimTypeExclusions(st, boxes);
    AddInvoiceBounds(st, ranges);
    AddPatientBounds(st, ranges);
    AddProviderBounds(st, ranges);
    AddPayer(st, ranges);
    return st;
}

} // namespace

TSelectionStatement GroupsStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes)
{
    TSelectionStatement st = WithEveryRange(mmoRendProv, ranges, boxes);
    st.SQL.push_back("Order By inv.EMPLOYEE, inv.INVOICE");
    return st;
}

TSelectionStatement ClaimsStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes)
{
    TSelectionStatement st{mmoInvoice, {}};
    AddClaimTypeExclusions(st, boxes);
    AddPatientBounds(st, ranges);
    AddInvoiceBounds(st, ranges);
    return st;
}

TSelectionStatement AmbulanceClaimsStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes)
{
    return WithEveryRange(mmoAmbulanceClaims, ranges, boxes);
}

TSelectionStatement LeftOutStatement(const TSelectionRanges &ranges, const TClaimTypeBoxes &boxes)
{
    TSelectionStatement st{mmoLeftOut, {}};
    AddClaimTypeExclusions(st, boxes);
    AddInvoiceBounds(st, ranges);
    AddPatientBounds(st, ranges);
    AddProviderBounds(st, ranges);
    if (ranges.Payer.empty())
        st.SQL.push_back("and ((ins1.CODE is Null) or (ins1.EMC_ID1 Is Not Null))");
    else
        AddBound(st, "ins1.EMC_ID1", "=", "PayerID", ranges.Payer);
    st.SQL.push_back("Order By inv.INVOICE");
    return st;
}
