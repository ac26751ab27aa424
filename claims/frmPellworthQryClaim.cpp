// The claim loop: CLM and the claim's verification row, dates, references,
// note, ambulance or chiropractic information, diagnoses and the claim-level
// providers; the service lines follow (frmPellworthQryLines.cpp).
#include "frmPellworthQryfrm.h"

#include "SetupSettings.h"
#include "Shared.h"
#include "frmPellworthQryData.h"

void TfrmPellworthQry::WriteClaim(int32_t ClaimType)
{
    ambulanceLines_.reset();
    std::string clm;
    BuildCLM("", ClaimType, clm);
    Write(clm);
    WriteClaimDates();
    WriteClaimReferences(ClaimType);
    WriteClaimNote();
    WriteClaimInformation();
    WriteDiagnoses();
    WriteClaimProviders(ClaimType);
    UpdateFileID();
    WriteServiceLines();
}

void TfrmPellworthQry::BuildCLM(const std::string &ProviderID, int32_t ClaimType, std::string &Segment)
{
    const int32_t invoice = InvoiceNumber();
    OpenClaimLines(invoice);

    TCLMValues v;
    v.Invoice = std::to_string(invoice);
    v.PlaceOfService = HasRow(qryBillDetail) ? Text(lineFields_("MED_POS")) : "";
    // CLM02 is the sum of the line amounts as the SV102s carry them, each
    // rounded to cents once.
    int64_t cents = 0;
    claimLines_ = 0;
    for (; !qryBillDetail.Eof(); qryBillDetail.Next()) {
        cents += AmountInCents(lineFields_("EXTENDED").AsFloat());
        ++claimLines_;
    }
    qryBillDetail.First();
    v.Total = double(cents) / 100;
    if (v.PlaceOfService.empty())
        ClaimError("its first service line has no place of service", "Enter the place of service on that line.");
    if (claimLines_ > MaxServiceLines)
        ClaimError("it has " + std::to_string(claimLines_) + " service lines, more than the " +
                       std::to_string(MaxServiceLines) + " a claim may hold",
                   "Split the claim into claims of at most " + std::to_string(MaxServiceLines) + " lines.");
    v.SignatureOnFile = custom_.PhySigOnFile ? Text(qryRendProvs, custom_.PhySigOnFileColumn()) : "Y";
    v.Assigned = claimFields_("INS1_ASSGN").AsBoolean();
    v.BenefitsAssigned = claimFields_("pSIG_ASSIGN").AsBoolean();
    v.ReleaseOnFile = claimFields_("pSIG_INFO").AsBoolean();
    // A type typed in lower case is the same type.
    v.AccidentType = UpperCase(Text(claimFields_("ACC_TYPE")));
    v.AccidentState = Text(claimFields_("ACC_STATE"));
    if (AccidentCause(v.AccidentType) == "AA") {
        if (!IsStateCode(UpperCase(v.AccidentState)))
            ClaimError("it is an auto accident claim, and " +
                           ValueProblem("its accident state (ACC_STATE)", v.AccidentState,
                                        "is not a US state or Canadian province code"),
                       "Enter the state where the accident happened on the claim.");
        // CLM11 "AA" needs its DTP*439 (an unreadable date is named with the claim's dates).
        if (DateText(claimFields_("ACC_DATE")).empty() &&
            Text(claimFields_("ACC_DATE_TEXT")).find_first_not_of(' ') == std::string::npos)
            ClaimError("it is an auto accident claim without an accident date (ACC_DATE)",
                       "Enter the date of the accident on the claim.");
    } else if (AccidentCause(v.AccidentType).empty() && v.AccidentType.find_first_not_of(' ') != std::string::npos) {
        ClaimError(ValueProblem("its accident type (ACC_TYPE)", Text(claimFields_("ACC_TYPE")),
                                "is not A (auto), E (employment) or O (other)"),
                   "Correct the accident type on the claim.");
    } else if (v.AccidentType.find_first_not_of(' ') == std::string::npos &&
               Text(claimFields_("ACC_DATE_TEXT")).find_first_not_of(' ') != std::string::npos) {
        // DTP*439 goes only with an accident in CLM11.
        ClaimError("it has an accident date (ACC_DATE) but no accident type (ACC_TYPE)",
                   "Enter the accident type on the claim, or clear the accident date.");
    }
    const std::string accidentDate = DateText(claimFields_("ACC_DATE"));
    if (!accidentDate.empty() && accidentDate > today_)
        ClaimError("its accident date (ACC_DATE) " + accidentDate + " lies in the future",
                   "Correct the accident date on the claim.");
    if (ClaimType == 1 && HasRow(qryUB92))
        v.UB04Type = Text(qryUB92, "TYPE");
    const TCLMResult clm = BuildCLMSegment(v, ClaimType);

    try {
        updtKVVerify.ParamByName("payor").SetAsString(Text(claimFields_("ins1EMC_ID")));
        updtKVVerify.ParamByName("typ").SetAsString(Text(claimFields_("INS1_TYPE")));
        updtKVVerify.ParamByName("inv").SetAsInteger(invoice);
        updtKVVerify.ParamByName("place").SetAsString(v.PlaceOfService);
        updtKVVerify.ParamByName("prvsof").SetAsString(clm.ProvSOF);
        updtKVVerify.ParamByName("prvaa").SetAsString(clm.ProvAA);
        updtKVVerify.ParamByName("ptab").SetAsString(clm.PatAB);
        updtKVVerify.ParamByName("ptrel").SetAsString(clm.PatRel);
        updtKVVerify.ParamByName("npi").SetAsString("");
        updtKVVerify.ParamByName("pat").SetAsString(Text(claimFields_("PATIENT")));
        updtKVVerify.ParamByName("prvid").SetAsString(ProviderID);
        updtKVVerify.ParamByName("prvgrp").SetAsString(Text(groupFields_("GROUPID")));
        updtKVVerify.ExecSQL();
    } catch (const std::exception &) {
        VerificationFailed(VerificationInsertError(v.Invoice));
    }
    Segment = clm.Segment;
}

void TfrmPellworthQry::WriteClaimDates()
{
    const bool chiropractic = PracticeType == "CHIROPRACTIC";
    const std::string type = Text(claimFields_("INS1_TYPE")), symptom = Text(claimFields_("SYMPTOM"));
    // The first visit is the patient's (pFIRST_DATE); the other dates are the claim's.
    const auto subject = [](const std::string &column) {
        return column == "pFIRST_DATE" ? std::string("the patient's first visit date (FIRST_DATE)")
                                       : "its date " + column;
    };
    const auto mend = [](const std::string &column) {
        return std::string(column == "pFIRST_DATE" ? "Correct it in the patient's record." : "Correct it on the claim.");
    };
    // A date the database holds but cannot read would leave its DTP out unsaid.
    const auto checkReadable = [&](const char *column) {
        const std::string stored = Text(claimFields_(column, "_TEXT"));
        if (DateText(claimFields_(column)).empty() && stored.find_first_not_of(' ') != std::string::npos)
            ClaimError(subject(column) + " \"" + stored + "\" is not a valid date", mend(column));
    };
    for (const TClaimDate &d : ClaimDates) {
        if (!ClaimDateApplies(d.Rule, chiropractic, type, symptom))
            continue;
        // SYMPT_DATE serves two qualifiers; its line comes once.
        if (d.Rule != TClaimDateRule::MenstrualPeriod)
            checkReadable(d.Column);
        if (d.Rule == TClaimDateRule::Disability)
            checkReadable("WORK2");
        if (d.Rule == TClaimDateRule::Disability) {
            const std::string begin = DateText(claimFields_("WORK1")), end = DateText(claimFields_("WORK2"));
            if (!begin.empty() && !end.empty() && end < begin)
                ClaimError("its disability dates run from " + begin + " (WORK1) to " + end +
                               " (WORK2), ending before they start",
                           "Correct the dates on the claim.");
            if (const auto dtp = DisabilityDate(begin, end))
                Write(SegDTP(dtp->Qualifier, dtp->From, dtp->To, dtp->Range));
            continue;
        }
        const std::string date = DateText(claimFields_(d.Column));
        // What has happened cannot lie after today; a return to work or a
        // discharge may still be ahead. The accident date has its own line.
        const std::string column = d.Column;
        if (!date.empty() && date > today_ && column != "WORKRETURN" && column != "HOSP2" && column != "ACC_DATE" &&
            d.Rule != TClaimDateRule::MenstrualPeriod)
            ClaimError(subject(column) + " " + date + " lies in the future", mend(column));
        if (!date.empty())
            Write(SegDTP(d.Qualifier, date, ""));
    }
    const std::string admitted = DateText(claimFields_("HOSP1")), discharged = DateText(claimFields_("HOSP2"));
    if (!admitted.empty() && !discharged.empty() && discharged < admitted)
        ClaimError("its discharge date (HOSP2) " + discharged + " lies before its admission date (HOSP1) " + admitted,
                   "Correct the dates on the claim.");
}

bool TfrmPellworthQry::OpenClaimLines(int32_t invoice)
{
    if (!qryBillDetail.Active() || linesInvoice_ != invoice) {
        // Run again, it stands on its first line.
        Reopen(qryBillDetail, "inv", invoice);
        linesInvoice_ = invoice;
    } else if (!qryBillDetail.Bof()) {
        qryBillDetail.First();
    }
    return HasRow(qryBillDetail);
}

void TfrmPellworthQry::WriteClaimReferences(int32_t ClaimType)
{
    const std::string prior = Text(claimFields_("INS1_PRIOR")), clia = Text(groupFields_("prvCLIA"));
    if (!prior.empty()) {
        CheckIdentifier(prior, 1, 50, "its prior authorization number (INS1_PRIOR)",
                        "Enter it as the payer gave it in the claim's primary insurance.");
        Write(SegREF("G1", prior));
    }
    if (SendsCLIA(ClaimType, Text(claimFields_("INS1_TYPE")), clia)) {
        CheckIdentifier(clia, 10, 10, "the provider's CLIA number (CLIA)", "Correct it in the provider's record.");
        Write(SegREF("X4", clia));
    }
    Write(SegREF("D9", Invoice()));
    Write(SegREF("EA", Text(claimFields_("PATIENT")) + "-" + Invoice()));
}

void TfrmPellworthQry::WriteClaimNote()
{
    std::string reference, text;
    // A note that cleaning leaves without text would be an NTE without its NTE02.
    if (ClaimNote(Text(claimFields_("LOCAL1")), reference, text) && !CleansToNothing(text))
        Write(SegNTE(reference, text));
}

void TfrmPellworthQry::WriteClaimInformation()
{
    if (frmSetup.Ambulance())
        WriteAmbulanceTransport();
    else
        WriteChiropracticCR2();
    WriteEpsdtReferral();
}

void TfrmPellworthQry::WriteAmbulanceTransport()
{
    Reopen(qryInvoiceNotes, "inv", InvoiceNumber());
    TAmbulanceLines lines;
    // Only a note that begins with a whole ambulance block is read as one.
    if (HasRow(qryInvoiceNotes) && ReadAmbulanceBlock(Text(qryInvoiceNotes, "Notes"), lines)) {
        ambulanceLines_ = lines;
        const std::string cr1 = SegCR1(lines[1], lines[2], lines[3], lines[4], lines[5], lines[6],
                                       Text(claimFields_("LOCAL")), Text(claimFields_("LOCAL1")));
        Write(cr1);
        // Without the condition indicator (a patient with no ambulance data) CRC*07 is no valid segment.
        const std::string crc =
            lines[7].empty() ? std::string()
                             : SegCRC({"07", lines[7], lines[8], lines[9], lines[10], lines[11], lines[12]});
        Write(crc);
        CheckAmbulanceValues(lines, cr1, crc);
        // The row shows the weight, miles and conditions as the file carries them.
        lines[1] = SegmentElement(cr1, 2);
        lines[4] = TransportDistance(lines[4]);
        for (size_t i = 8; i <= 12 && !crc.empty(); ++i)
            lines[i] = SegmentElement(crc, i - 5);
        try {
            const std::pair<const char *, size_t> columns[] = {
                {"weight", 1},   {"trncode", 2}, {"trnreason", 3}, {"distance", 4}, {"rnddesc", 5}, {"strdesc", 6},
                {"cond1", 8},    {"cond2", 9},   {"cond3", 10},    {"cond4", 11},   {"cond5", 12},
            };
            for (const auto &[param, line] : columns)
                updtKVVerifyAmb.ParamByName(param).SetAsString(lines[line]);
            updtKVVerifyAmb.ParamByName("inv").SetAsInteger(InvoiceNumber());
            updtKVVerifyAmb.ExecSQL();
        } catch (const std::exception &) {
            VerificationFailed(AmbulanceVerificationError(Invoice()));
        }
    }
    qryInvoiceNotes.Close();
}

void TfrmPellworthQry::CheckAmbulanceValues(const TAmbulanceLines &lines, const std::string &cr1,
                                            const std::string &crc)
{
    // A block without values gives no CR1 (no ambulance transport); one that
    // goes needs its CR104 and CR106.
    if (cr1.empty())
        return;
    if (SegmentElement(cr1, 4).empty())
        ClaimError(ValueProblem("the patient's ambulance transport reason (TRNSPRT_REASON)", lines[3],
                                "is not one of the codes A to E"),
                   "Enter the reason code in the patient's TRNSPRT_REASON custom field.");
    std::string miles = lines[4];
    miles.erase(0, miles.find_first_not_of(' '));
    miles.erase(miles.find_last_not_of(' ') + 1);
    if (!IsDecimalNumber(miles))
        ClaimError(ValueProblem("the patient's ambulance distance (DISTANCE)", lines[4], "is not a number of miles"),
                   "Enter the miles as a number in the patient's DISTANCE custom field.");
    const std::string weight = SegmentElement(cr1, 2);
    if (!weight.empty() && !IsDecimalNumber(weight))
        ClaimError("the patient's ambulance weight \"" + weight + "\" is not a number of pounds",
                   "Enter the weight as a number in the patient's WEIGHT custom field.");
    const std::string indicator = SegmentElement(crc, 2);
    if (!crc.empty() && indicator != "Y" && indicator != "N")
        ClaimError(ValueProblem("the patient's ambulance condition indicator (CONDITIONS_APPLY)", lines[7],
                                "is not Y or N"),
                   "Enter Y or N in the patient's CONDITIONS_APPLY custom field.");
    for (size_t i = 3; i <= 7 && !crc.empty(); ++i) {
        const std::string code = SegmentElement(crc, i);
        if (!code.empty() && !IsAmbulanceCondition(code))
            ClaimError("the patient's ambulance condition \"" + code + "\" is no condition code",
                       "Enter a condition code in the patient's CONDITION" + std::to_string(i - 2) +
                           " custom field.");
    }
}

void TfrmPellworthQry::WriteChiropracticCR2()
{
    if (PracticeType != "CHIROPRACTIC")
        return;
    Reopen(qryChiroCR2, "inv", InvoiceNumber());
    if (!HasRow(qryChiroCR2))
        return;
    // CR212 (X-rays available) is not used in 5010, so XRAY is not sent.
    // "a" is the condition A.
    const std::string nature = UpperCase(Text(qryChiroCR2, "NATURE_CODE"));
    if (nature.empty())
        return;
    if (!IsPatientCondition(nature))
        ClaimError(ValueProblem("its patient condition (NATURE_CODE)", nature,
                                "is not one of the codes A, C, D, E, F, G, M"),
                   "Correct the patient condition on the claim.");
    std::array<std::string, 12> values;
    values[7] = nature; // CR208 patient condition
    Write(SegCR2(values));
}

void TfrmPellworthQry::WriteEpsdtReferral()
{
    const bool flagKnown = custom_.PhyEpsdt != 0, conditionKnown = custom_.EpsdtCond != 0;
    const auto crc = EpsdtCRC(flagKnown, flagKnown ? Text(qryRendProvs, custom_.PhyEpsdtColumn()) : "",
                              conditionKnown, conditionKnown ? Text(qryInvoice, custom_.EpsdtCondColumn()) : "");
    if (crc)
        Write(SegCRC(*crc));
}

void TfrmPellworthQry::WriteDiagnoses()
{
    Reopen(qryDiagnosis, "inv", InvoiceNumber());
    TDiagnosisRow row;
    // Diag<n>, DCode10_<n> and DCode9_<n>.
    static const auto names = [] {
        std::array<std::array<std::string, 3>, std::tuple_size_v<decltype(row.Diag)>> all;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            all[i] = {"Diag" + n, "DCode10_" + n, "DCode9_" + n};
        }
        return all;
    }();
    if (HasRow(qryDiagnosis)) {
        for (size_t i = 0; i < row.Diag.size(); ++i) {
            row.Diag[i] = Text(diagnosisFields_(names[i][0].c_str()));
            row.Code10[i] = Text(diagnosisFields_(names[i][1].c_str()));
            row.Code9[i] = Text(diagnosisFields_(names[i][2].c_str()));
        }
    }
    const bool icd10 = claimFields_("INS1_ICD10").AsBoolean();
    const std::vector<HICode> codes = DiagnosisCodes(row, icd10);
    Write(SegHI(codes));
    codedDiagnoses_.assign(codes.size(), false);
    for (size_t i = 0; i < codes.size(); ++i)
        codedDiagnoses_[i] = !AlphaNumOnly(X12Characters(codes[i].Code), false).empty();
    for (const std::string &error : DiagnosisErrors(row, icd10, Invoice()))
        mmo997.push_back(error);
    const std::string version = icd10 ? "ICD-10" : "ICD-9";
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string sent = UpperCase(AlphaNumOnly(X12Characters(codes[i].Code), false));
        if (!sent.empty() && !IsDiagnosisCode(sent, icd10))
            ClaimError(ValueProblem("the " + version + " code of diagnosis " + std::to_string(i + 1) + " (DIAG" +
                                        std::to_string(i + 1) + ")",
                                    codes[i].Code, "is not shaped like an " + version + " code"),
                       "Correct the code in the diagnosis list.");
    }
    // A reference without its code has its own line above.
    if (!codedDiagnoses_[0] && row.Diag[0].find_first_not_of(' ') == std::string::npos)
        ClaimError("it has no principal diagnosis", "Enter the diagnosis (DIAG1) on the claim.");
}

void TfrmPellworthQry::UpdateFileID()
{
    try {
        updtKVVerifyFileID.ParamByName("idfile").SetAsString(bhtReference_);
        updtKVVerifyFileID.ParamByName("inv").SetAsInteger(InvoiceNumber());
        updtKVVerifyFileID.ExecSQL();
    } catch (const std::exception &) {
        VerificationFailed(FileIDUpdateError(bhtReference_, Invoice()));
    }
}

// ---- claim-level providers ----------------------------------------------

void TfrmPellworthQry::WriteClaimProviders(int32_t ClaimType)
{
    Reopen(qryInvoiceRefP, "inv", InvoiceNumber());
    const bool hasRefP = HasRow(qryInvoiceRefP);
    const std::string refCode = hasRefP ? Text(qryInvoiceRefP, "REF_CODE") : "";
    WriteReferringProvider(refCode);
    WriteRenderingProvider();
    WriteServiceFacility(hasRefP);
    WriteSupervisingProvider(ClaimType, refCode);
    WriteAmbulanceLocations(hasRefP, refCode);
}

bool TfrmPellworthQry::OpenReferringContact(const std::string &code)
{
    return Lookup(qryRefProv, "prov", code);
}

bool TfrmPellworthQry::OpenFacility()
{
    return Lookup(qryFacility, "fac", Text(qryInvoiceRefP, "FACILITY"));
}

void TfrmPellworthQry::CheckClaimNPI(const std::string &npi, const std::string &whose, const std::string &record)
{
    if (!npi.empty() && !IsValidNPI(npi))
        ClaimError(whose + " NPI \"" + npi + "\" is not 10 digits with a valid check digit",
                   "Correct the NPI in " + record + ".");
}

// NM1 of a person row: LASTNAME, FIRSTNAME, MIDDLE, the NPI and, for a
// doctor known only by a company name, COMPANY.
void TfrmPellworthQry::WritePersonNM1(const char *entity, const TDbeQuery &q)
{
    const std::string whose = std::string(entity) == "DN" ? "the referring doctor's" : "the supervising provider's";
    const std::string record = whose + " record";
    CheckClaimNPI(Text(q, "NPI"), whose, record);
    const std::string nm1 = SegNM1(entity, "1", Text(q, "LASTNAME"), Text(q, "FIRSTNAME"), Text(q, "MIDDLE"), "XX",
                                   Text(q, "NPI"), Text(q, "COMPANY"));
    CheckName(nm1, whose + " name is empty (no last name, first name or company)",
              "Enter the name in " + record + ".");
    Write(nm1);
}

void TfrmPellworthQry::WriteReferringProvider(const std::string &refCode)
{
    if (refCode.empty())
        return;
    if (!OpenReferringContact(refCode)) {
        ClaimError("its referring doctor " + refCode + " is not in the contact list",
                   "Add the referring doctor or correct the claim's referring doctor.");
        return;
    }
    WritePersonNM1("DN", qryRefProv);
    try {
        updtKVVerifyRPID.ParamByName("rph").SetAsString(refCode);
        updtKVVerifyRPID.ParamByName("rpid").SetAsString(Text(qryRefProv, "REF_UPIN"));
        updtKVVerifyRPID.ParamByName("inv").SetAsInteger(InvoiceNumber());
        updtKVVerifyRPID.ExecSQL();
    } catch (const std::exception &) {
        VerificationFailed(ReferringIDError(Invoice()));
    }
}

void TfrmPellworthQry::WriteRenderingProvider()
{
    // Exactly the claims whose billing provider is the practice.
    if (IsPersonBillingProvider(Text(groupFields_("GROUPID")), Text(practiceFields_("USRECLAIM1"))))
        return;
    Write(SegNM1("82", "1", Text(groupFields_("prvLASTNAME")), Text(groupFields_("prvFIRSTNAME")),
                 Text(groupFields_("prvMIDDLE")), "XX", Text(groupFields_("prvNPI"))));
    const std::string specialty = Text(groupFields_("prvSPECIALTY"));
    if (!specialty.empty())
        Write(SegPRV("PE", UpperCase(specialty), "PXC"));
}

void TfrmPellworthQry::WriteServiceFacility(bool hasRefP)
{
    if (frmSetup.Ambulance() || Text(claimFields_("FACILITY")).empty() || !hasRefP)
        return;
    if (!OpenFacility()) {
        ClaimError("its facility " + Text(claimFields_("FACILITY")) + " is not in the contact list",
                   "Add the facility or correct the claim's facility.");
        return;
    }
    const std::string nm1 = SegNM1("77", "2", Text(qryFacility, "COMPANY"), "", "", "XX", Text(qryFacility, "NPI"));
    CheckName(nm1, "the facility " + Text(claimFields_("FACILITY")) + " has no name (COMPANY)",
              "Enter the name in the facility's record.");
    Write(nm1);
    CheckClaimNPI(Text(qryFacility, "NPI"), "the facility's", "the facility's record");
    WriteAddress(facilityFields_, "", "the facility's", true);
    // 5010 has no tax-ID reference for the facility; the report still shows it.
    const std::string taxID = Text(qryFacility, "TAX_ID");
    if (taxID.empty())
        return;
    try {
        updtKVVerifyFacID.ParamByName("FID").SetAsString(taxID);
        updtKVVerifyFacID.ParamByName("inv").SetAsInteger(InvoiceNumber());
        updtKVVerifyFacID.ExecSQL();
    } catch (const std::exception &) {
        VerificationFailed(FacilityIDError(Text(claimFields_("FACILITY")), Invoice()));
    }
}

void TfrmPellworthQry::WriteSupervisingProvider(int32_t ClaimType, const std::string &refCode)
{
    if (ClaimType != 0)
        return;
    if (!frmSetup.SuperProvider()) {
        const std::string supervisor = Text(groupFields_("prvSUPER_DR"));
        if (supervisor.empty())
            return;
        if (Lookup(qrySuperProv, "emp", supervisor))
            WritePersonNM1("DQ", qrySuperProv);
        else
            ClaimError("its provider's supervising provider " + supervisor + " (SUPER_DR) is not in the provider list",
                       "Add the supervising provider or correct SUPER_DR in the provider's record.");
        return;
    }
    // "Send Referring Provider as Supervising Provider".
    if (!refCode.empty() && OpenReferringContact(refCode))
        WritePersonNM1("DQ", qryRefProv);
}

void TfrmPellworthQry::WriteAmbulanceLocations(bool hasRefP, const std::string &refCode)
{
    if (!frmSetup.Ambulance())
        return;
    // Without a block at the head of the NOTES both places read as empty.
    const std::string origin = ambulanceLines_ ? (*ambulanceLines_)[13] : "";
    const std::string destination = ambulanceLines_ ? (*ambulanceLines_)[14] : "";
    const bool hasFacility = !Text(claimFields_("FACILITY")).empty();

    // Each location goes with its address (N3 and N4 are required there).
    if (origin == "PAT") {
        Write(SegNM1("PW", "2", "", "", "", "", ""));
        WriteAddress(claimFields_, "p", "the patient's", true);
    } else if (origin == "FAC" && hasFacility) {
        if (hasRefP && OpenFacility()) {
            Write(SegNM1("PW", "2", "", "", "", "", ""));
            WriteAddress(facilityFields_, "", "the facility's", true);
        }
    } else if (!refCode.empty()) {
        Write(SegNM1("PW", "2", "", "", "", "", ""));
        if (OpenReferringContact(refCode))
            WriteAddress(referringFields_, "", "the referring doctor's", true);
        else
            ClaimError("its pick-up location is the referring doctor " + refCode + ", who is not in the contact list",
                       "Add the referring doctor or correct the claim's referring doctor.");
    }

    if (destination == "PAT") {
        Write(SegNM1("45", "2", "", "", "", "", ""));
        WriteAddress(claimFields_, "p", "the patient's", true);
    } else if (hasFacility && hasRefP && OpenFacility()) {
        Write(SegNM1("45", "2", "", "", "", "", ""));
        WriteAddress(facilityFields_, "", "the facility's", true);
    }
}
