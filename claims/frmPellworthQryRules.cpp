#include "frmPellworthQryRules.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Payers that identify the submitter by their own EMC_ID3.
const char *const SubmitterIDPayers = "00520-00521-00522-00528-00831-00832-00833-00834-00835-00836-00882-05130";
const char *const NoteReferences = "@ADD;@CER;@DCP;@DGN;@PMT;@TPO";
const char *const EpsdtConditions = "AV;ST;S2;NU";
// The X12 unit code for milligrams (CTP05-1).
const char *const MilligramUnit = "ME";

std::string UpperCased(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsBlank(const std::string &s)
{
    return s.find_first_not_of(' ') == std::string::npos;
}

std::string CustomColumn(const char *prefix, int32_t item)
{
    return item > 0 ? prefix + std::to_string(item) : std::string();
}

// The note's lines as a text list holds them: split at LF, a CR before the
// LF dropped, a last LF starting no further line.
std::vector<std::string> NoteLines(const std::string &notes, size_t maxLines, size_t &consumed)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < notes.size() && lines.size() < maxLines) {
        size_t end = notes.find('\n', pos);
        const bool ended = end != std::string::npos;
        if (!ended)
            end = notes.size();
        std::string line = notes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = ended ? end + 1 : end;
    }
    consumed = pos;
    return lines;
}

} // namespace

bool IsListEntry(const std::string &list, char delimiter, const std::string &value)
{
    if (value.empty())
        return false;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(delimiter, pos);
        if (end == std::string::npos)
            end = list.size();
        if (list.compare(pos, end - pos, value) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

bool ParseWholeNumber(const std::string &text, int32_t &value)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const size_t last = text.find_last_not_of(' ');
    size_t i = first;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+')
        ++i;
    if (i > last)
        return false;
    int64_t number = 0;
    for (; i <= last; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        number = number * 10 + (text[i] - '0');
        if (number > std::numeric_limits<int32_t>::max())
            return false;
    }
    value = static_cast<int32_t>(negative ? -number : number);
    return true;
}

std::string ProgramDigit(double program)
{
    const long long whole = std::llround(program);
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    if (digits.size() < 5)
        digits.insert(0, 5 - digits.size(), '0');
    return whole < 0 ? "-" : digits.substr(0, 1);
}

bool TakesPayerSubmitterID(const std::string &emcId1)
{
    return IsListEntry(SubmitterIDPayers, '-', emcId1);
}

std::string SubmitterID(const std::string &emcId1, const std::string &emcId3, const std::string &userId)
{
    return TakesPayerSubmitterID(emcId1) ? emcId3 : userId;
}

bool IsPersonBillingProvider(const std::string &groupId, const std::string &usReclaim1)
{
    return groupId.empty() && usReclaim1.size() != 10;
}

bool SendsPracticeTaxonomy(const std::string &taxonomy, const std::string &taxonomyPayers, const std::string &emcId1)
{
    return !taxonomy.empty() && IsListEntry(taxonomyPayers, ';', emcId1);
}

std::string FilingIndicator(const std::string &ins1Type)
{
    int32_t type = 0;
    if (!ParseWholeNumber(ins1Type, type))
        return "CI";
    switch (type) {
    case 0: return "MB";
    case 1: return "MC";
    case 2:
    case 3: return "CH";
    case 7: return "BL";
    default: return "CI";
    }
}

std::string GetRelation(const std::string &ins1Grel)
{
    if (ins1Grel == "S")
        return "01";
    if (ins1Grel == "P")
        return "19";
    if (ins1Grel == "O")
        return "G8";
    return {};
}

std::string AccidentCause(const std::string &accType)
{
    if (accType == "A")
        return "AA";
    if (accType == "E")
        return "EM";
    if (accType == "O")
        return "OA";
    return {};
}

TCLMResult BuildCLMSegment(const TCLMValues &v, int32_t claimType)
{
    TCLMResult r;
    r.ProvSOF = v.SignatureOnFile;
    r.ProvAA = v.Assigned ? "A" : "C";
    r.PatAB = v.BenefitsAssigned ? "Y" : "N";
    // "N" is no release-of-information code in 5010; without a signed
    // release the patient is taken to have been informed (I).
    r.PatRel = v.ReleaseOnFile ? "Y" : "I";
    const std::string signatureSource = v.ReleaseOnFile ? "C" : "";
    // CLM02 is required: a claim whose lines are all $0 to the insurance is sent as 0.
    const std::string total = FormatAmount(v.Total, true);
    if (claimType == 1) {
        std::string facility = v.PlaceOfService, frequency = "1";
        if (v.UB04Type && v.UB04Type->size() > 2) {
            facility = v.UB04Type->substr(0, 2);
            frequency = v.UB04Type->substr(2, 1);
        } else if (v.UB04Type && v.UB04Type->size() == 2) {
            facility = *v.UB04Type;
        }
        r.Segment = SegCLMInstitutional(v.Invoice, total, facility, frequency, "", r.ProvAA, r.PatAB, r.PatRel,
                                        "", "", "", "", "", "", "");
        return r;
    }
    const std::string cause = AccidentCause(v.AccidentType);
    r.Segment = SegCLMProfessional(v.Invoice, total, v.PlaceOfService, "1", r.ProvSOF, r.ProvAA, r.PatAB, r.PatRel,
                                   signatureSource, cause, "", "", cause.empty() ? "" : UpperCase(v.AccidentState),
                                   "", "");
    return r;
}

const std::array<TClaimDate, 12> ClaimDates = {{
    {"454", "pFIRST_DATE", TClaimDateRule::Chiropractic},
    {"304", "SYMPT_DATE", TClaimDateRule::Always},
    {"453", "Acute_Date", TClaimDateRule::ChiropracticMedicare},
    {"439", "ACC_DATE", TClaimDateRule::Always},
    {"484", "SYMPT_DATE", TClaimDateRule::MenstrualPeriod},
    {"455", "LAST_XRAY", TClaimDateRule::Always},
    {"471", "LAST_RX", TClaimDateRule::Always},
    {"360", "WORK1", TClaimDateRule::Disability},
    {"297", "WORK_LAST", TClaimDateRule::Always},
    {"296", "WORKRETURN", TClaimDateRule::Always},
    {"435", "HOSP1", TClaimDateRule::Always},
    {"096", "HOSP2", TClaimDateRule::Always},
}};

bool ClaimDateApplies(TClaimDateRule rule, bool chiropractic, const std::string &ins1Type, const std::string &symptom)
{
    switch (rule) {
    case TClaimDateRule::Always: return true;
    case TClaimDateRule::Chiropractic: return chiropractic;
    case TClaimDateRule::ChiropracticMedicare: return chiropractic && ins1Type == "0";
    case TClaimDateRule::MenstrualPeriod: return symptom == "P";
    case TClaimDateRule::Disability: return true;
    }
    return false;
}

std::optional<TClaimDateSegment> DisabilityDate(const std::string &begin, const std::string &end)
{
    // 5010 takes the disability period as one segment, never 360 and 361 together.
    if (!begin.empty() && !end.empty())
        return TClaimDateSegment{"314", begin, end, true};
    if (!begin.empty())
        return TClaimDateSegment{"360", begin, "", false};
    if (!end.empty())
        return TClaimDateSegment{"361", end, "", false};
    return std::nullopt;
}

bool SendsCLIA(int32_t claimType, const std::string &ins1Type, const std::string &clia)
{
    return claimType == 0 && (ins1Type == "0" || ins1Type == "1") && !clia.empty();
}

bool ClaimNote(const std::string &local1, std::string &reference, std::string &text)
{
    if (local1.size() < 6 || !IsListEntry(NoteReferences, ';', local1.substr(0, 4)))
        return false;
    reference = local1.substr(1, 3);
    text = local1.substr(5);
    return true;
}

std::vector<HICode> DiagnosisCodes(const TDiagnosisRow &row, bool icd10)
{
    std::vector<HICode> codes;
    for (size_t i = 0; i < row.Diag.size(); ++i) {
        const bool first = i == 0;
        std::string qualifier = icd10 ? (first ? "ABK" : "ABF") : (first ? "BK" : "BF");
        codes.push_back({qualifier, icd10 ? row.Code10[i] : row.Code9[i]});
    }
    return codes;
}

std::vector<std::string> DiagnosisErrors(const TDiagnosisRow &row, bool icd10, const std::string &invoice)
{
    std::vector<std::string> errors;
    for (size_t i = 0; i < row.Diag.size(); ++i) {
        const std::string &code = icd10 ? row.Code10[i] : row.Code9[i];
        if (!IsBlank(row.Diag[i]) && IsBlank(code))
            errors.push_back(DiagnosisError(invoice, static_cast<int>(i + 1), row.Diag[i], icd10));
    }
    return errors;
}

const std::array<const char *, AmbulanceFieldCount> AmbulanceFieldNames = {
    "USE_AMBULANCE", "WEIGHT", "TRNSPRT_CODE", "TRNSPRT_REASON", "DISTANCE",
    "RND_TRP_PURPOSE_DESC", "STRTCHR_PURPOSE_DESC", "CONDITIONS_APPLY", "CONDITION1", "CONDITION2",
    "CONDITION3", "CONDITION4", "CONDITION5", "ORIGIN_ADDRESS", "DESTINATION_ADDRESS",
};

std::string TCustomColumnMap::PhyEpsdtColumn() const { return CustomColumn("provCUSTOM", PhyEpsdt); }
std::string TCustomColumnMap::PhySigOnFileColumn() const { return CustomColumn("provCUSTOM", PhySigOnFile); }
std::string TCustomColumnMap::EpsdtCondColumn() const { return CustomColumn("CUSTOM", EpsdtCond); }
std::string TCustomColumnMap::AmbulanceColumn(TAmbulanceField field) const
{
    return CustomColumn("patCUSTOM", Ambulance[field]);
}

TCustomColumnMap FindCustomData(const std::vector<TCustomFieldRow> &rows, bool ambulance)
{
    TCustomColumnMap map;
    for (const TCustomFieldRow &row : rows) {
        // Only numbers of existing custom columns ever become column names.
        if (row.Item < 1 || row.Item > CustomColumnCount)
            continue;
        if (row.File == "EMPLOYEE" && row.Desc == "PHY_EPSDT")
            map.PhyEpsdt = row.Item;
        else if (row.File == "EMPLOYEE" && row.Desc == "PHY_SIG_ON_FILE")
            map.PhySigOnFile = row.Item;
        else if (row.File == "PATIENT" && row.Desc == "EPSDT_COND")
            map.EpsdtCond = row.Item;
        if (!ambulance || row.File != "PATIENT")
            continue;
        const TAmbulanceField field = AmbulanceFieldAt(row.Desc);
        if (field != AmbulanceFieldCount)
            map.Ambulance[field] = row.Item;
    }
    return map;
}

TAmbulanceField AmbulanceFieldAt(const std::string &desc)
{
    // Practices describe their fields relying on this text search: a leading
    // piece of a name finds that name.
    std::string names;
    for (const char *name : AmbulanceFieldNames)
        names += (names.empty() ? "" : "-") + std::string(name);
    const size_t found = desc.empty() ? std::string::npos : names.find(desc);
    size_t start = 0;
    for (size_t f = 0; f < AmbulanceFieldNames.size(); ++f) {
        if (found == start)
            return TAmbulanceField(f);
        start += std::char_traits<char>::length(AmbulanceFieldNames[f]) + 1;
    }
    return AmbulanceFieldCount;
}

std::string SignatureOnFileNote(const TCustomColumnMap &map)
{
    return map.PhySigOnFile == 0 ? "Provider Signature on File was defaulted \"Yes\"" : "-";
}

std::vector<std::string> MissingAmbulanceFields(const TCustomColumnMap &map)
{
    std::vector<std::string> missing;
    for (size_t f = 0; f < AmbulanceFieldNames.size(); ++f)
        if (map.Ambulance[f] == 0)
            missing.push_back(AmbulanceFieldNames[f]);
    return missing;
}

std::string AmbulanceBlock(const std::array<std::string, AmbulanceBlockLines - 1> &values)
{
    std::string block = "AMBULANCE\n";
    for (std::string value : values) {
        // A line break inside a value would move every later line.
        for (char &c : value)
            if (c == '\n' || c == '\r')
                c = ' ';
        block += value + "\n";
    }
    return block;
}

std::string AmbulanceNotes(const std::string &block, const std::string &previousNotes)
{
    TAmbulanceLines old;
    if (!ReadAmbulanceBlock(previousNotes, old))
        return block + previousNotes;
    size_t consumed = 0;
    NoteLines(previousNotes, AmbulanceBlockLines, consumed);
    return block + previousNotes.substr(consumed);
}

bool ReadAmbulanceBlock(const std::string &notes, TAmbulanceLines &lines)
{
    size_t consumed = 0;
    const std::vector<std::string> read = NoteLines(notes, AmbulanceBlockLines, consumed);
    if (read.size() < AmbulanceBlockLines || UpperCased(read[0]) != "AMBULANCE")
        return false;
    std::copy(read.begin(), read.end(), lines.begin());
    return true;
}

std::optional<std::array<std::string, 7>> EpsdtCRC(bool phyEpsdtKnown, const std::string &providerFlag,
                                                   bool conditionKnown, const std::string &condition)
{
    if (!phyEpsdtKnown || providerFlag != "Y")
        return std::nullopt;
    if (!conditionKnown || condition == "NU")
        return std::array<std::string, 7>{"ZZ", "N", "NU"};
    if (IsListEntry(EpsdtConditions, ';', condition))
        return std::array<std::string, 7>{"ZZ", "Y", condition};
    return std::nullopt;
}

std::string EmergencyFlag(const std::string &emg)
{
    return emg == "T" ? "Y" : "N";
}

bool WritesDrug(const std::string &ndcCode, double ndcUnits, const std::string &ndcType)
{
    return !ndcCode.empty() && ndcUnits > 0 && ndcType != MilligramUnit;
}

std::string DrugQuantity(double units)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, units, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string BlankRelationshipError(const std::string &invoice)
{
    return "Claim " + invoice + " has a blank Relationship to Insured. Choose the relationship in the claim's primary "
           "insurance.";
}

std::string DiagnosisError(const std::string &invoice, int position, const std::string &diagnosis, bool icd10)
{
    const std::string n = std::to_string(position), version = icd10 ? "ICD-10" : "ICD-9";
    return "Bill : " + invoice + " has a diagnosis error at Diagnosis " + n + ": the diagnosis \"" + diagnosis +
           "\" in DIAG" + n + " has no " + version + " code. Enter its " + version +
           " code in the diagnosis list or correct DIAG" + n + " on the claim.";
}

std::string VerificationInsertError(const std::string &invoice)
{
    return "Error performing main update to verification file for invoice " + invoice;
}

std::string FileIDUpdateError(const std::string &bhtReference, const std::string &invoice)
{
    return "Error updating file ID " + bhtReference + " for INVOICE " + invoice;
}

std::string ReferringIDError(const std::string &invoice)
{
    return "Error adding referring provider ID on invoice " + invoice;
}

std::string FacilityIDError(const std::string &facility, const std::string &invoice)
{
    return "Error adding facility ID for " + facility + " for invoice " + invoice;
}

std::string AmbulanceVerificationError(const std::string &invoice)
{
    return "Error adding ambulance information to verification file for invoice " + invoice;
}

std::string MissingCustomFieldError(const std::string &file, const std::string &name)
{
    return "The custom field " + name + " is not defined for " + file + " in CUSTOM FIELD.";
}

std::string MissingPracticeError()
{
    return "The practice record was not found in PRACTICE.";
}

std::string MissingInsuredError(const std::string &invoice, const std::string &insured)
{
    if (insured.find_first_not_of(' ') == std::string::npos)
        return "Claim " + invoice + " names no insured (INS1_GUAR is empty). Choose the insured in the claim's primary "
               "insurance.";
    return "Claim " + invoice + " names the insured " + insured + ", who was not found. Add the insured or correct "
           "the insured in the claim's primary insurance.";
}

std::string MissingLineProviderError(const std::string &invoice, const std::string &employee)
{
    return "Claim " + invoice + " has a service line of provider " + employee + ", who was not found. Add the "
           "provider or correct the line's provider in the claim's charges.";
}

std::string NoChargesError(const std::string &invoice)
{
    return "Claim " + invoice + " has no charges to bill. Enter its charges or take it out of billing.";
}

std::string MissingBirthDateError(const std::string &invoice, const std::string &who, const std::string &name)
{
    const bool named = name.find_first_not_of(" ,") != std::string::npos;
    return "Claim " + invoice + " has no birth date for the " + who + (named ? " " + name : std::string()) +
           ". Enter it in the " + who + "'s record.";
}

std::string UnreadableBirthDateError(const std::string &invoice, const std::string &who, const std::string &name,
                                     const std::string &date)
{
    const bool named = name.find_first_not_of(" ,") != std::string::npos;
    return "Claim " + invoice + " has the birth date \"" + date + "\" for the " + who +
           (named ? " " + name : std::string()) + ", which is not a valid date. Correct it in the " + who +
           "'s record.";
}

std::string MissingTaxIDError(const std::string &employee, const std::string &payer)
{
    return "The billing provider of provider " + employee + " with payer " + payer +
           " has no tax ID (practice EID, provider TAX_ID or SS). Enter it in the practice or provider record.";
}
