#include "frmPellworthQryfrm.h"

#include <algorithm>

#include "ProgramTables.h"
#include "Prompter.h"
#include "SetupSettings.h"
#include "Shared.h"
#include "frmPellworthQryData.h"

TfrmPellworthQry::TfrmPellworthQry(TBuilderServices services)
    : services_(std::move(services)), frmSetup(services_.frmSetup)
{
    const struct {
        TDbeConnection &connection;
        const char *name;
    } connections[] = {{Datapath, "Datapath"}, {CorVasta, "CorVasta"}, {connRootpath, "connRootpath"}};
    for (const auto &c : connections) {
        c.connection.Name = c.name;
        // The practice's data dictionary is opened without a login.
        c.connection.LoginPrompt = false;
    }
    const struct {
        TDbeQuery &query;
        const char *name;
        const StringList *sql; // nullptr: set by the build
        TDbeConnection &connection;
    } statements[] = {
        {qryPrac, "qryPrac", &qryPracSQL, Datapath},
        {qryRendProvs, "qryRendProvs", nullptr, Datapath},
        {qryInvoice, "qryInvoice", nullptr, Datapath},
        {qryBillDetail, "qryBillDetail", nullptr, Datapath},
        {qryBillTotal, "qryBillTotal", &qryBillTotalSQL, Datapath},
        {qryPellworthCustom, "qryPellworthCustom", &qryPellworthCustomSQL, Datapath},
        {qryAmbulanceClaims, "qryAmbulanceClaims", nullptr, Datapath},
        {qryUpdtAMBClaim, "qryUpdtAMBClaim", &qryUpdtAMBClaimSQL, Datapath},
        {updtAmbPatient, "updtAmbPatient", &updtAmbPatientSQL, Datapath},
        {qryInvoiceNotes, "qryInvoiceNotes", &qryInvoiceNotesSQL, Datapath},
        {qryChiroCR2, "qryChiroCR2", &qryChiroCR2SQL, Datapath},
        {qryInvoiceRefP, "qryInvoiceRefP", &qryInvoiceRefPSQL, Datapath},
        {qryRefProv, "qryRefProv", &qryRefProvSQL, Datapath},
        {qryFacility, "qryFacility", &qryFacilitySQL, Datapath},
        {qrySuperProv, "qrySuperProv", &qrySuperProvSQL, Datapath},
        {qryRendProv2, "qryRendProv2", &qryRendProv2SQL, Datapath},
        {qryDiagnosis, "qryDiagnosis", &qryDiagnosisSQL, Datapath},
        {qryUB92, "qryUB92", &qryUB92SQL, Datapath},
        {qryLeftOut, "qryLeftOut", nullptr, Datapath},
        {updtKVVerify, "updtKVVerify", &updtKVVerifySQL, CorVasta},
        {updtKVVerifyRPID, "updtKVVerifyRPID", &updtKVVerifyRPIDSQL, CorVasta},
        {updtKVVerifyFacID, "updtKVVerifyFacID", &updtKVVerifyFacIDSQL, CorVasta},
        {updtKVVerifyAmb, "updtKVVerifyAmb", &updtKVVerifyAmbSQL, CorVasta},
        {updtKVVerifyFileID, "updtKVVerifyFileID", &updtKVVerifyFileIDSQL, CorVasta},
    };
    tblKVVerifyBuild.Name = "tblKVVerifyBuild";
    tblKVVerifyBuild.SetDbeConnection(&CorVasta);
    tblKVVerifyBuild.SetTableName("KVVERIFY.NDT");
    for (const auto &s : statements) {
        s.query.Name = s.name;
        s.query.SetDbeConnection(&s.connection);
        if (s.sql)
            AssignSQL(s.query, *s.sql);
        if (&s.connection == &Datapath)
            practiceDataSets_.push_back(&s.query);
    }
}

void TfrmPellworthQry::ChangeTableType(TDbeTableType TableType)
{
    for (TDbeQuery *query : practiceDataSets_)
        ::ChangeTableType(*query, TableType);
}

TfrmPellworthQry::~TfrmPellworthQry() = default;

std::string TfrmPellworthQry::BuildAnsiFile(const StringList &Args, std::string &LastBHTRef, bool Diagnostic,
                                            bool Production, int32_t ClaimType)
{
    DiagnosticMode = Diagnostic;
    // Cleared here rather than by the writer, so that what the ambulance
    // pre-pass reports is kept.
    mmo997.clear();
    TSelectionRanges ranges;
    std::string message;
    if (!ReadSelectionRanges(Args, ranges, message)) {
        services_.Prompter.info(message);
        return {};
    }
    try {
        Datapath.SetIsConnected(false);
        Datapath.SetIsConnected(true);
    } catch (const std::exception &) {
    }
    if (!Datapath.IsConnected())
        return {};

    lookupKeys_.clear();
    linesInvoice_.reset();
    BeginBuildTransaction();
    try {
        ReadPractice();
        SelectClaims(ranges);
        ReportLeftOutClaims(ranges);
        FindCustomData();
        if (frmSetup.Ambulance())
            AmbulanceClaims(ranges, Production);
        AssignSQL(qryBillDetail, ProgramDigit == "4" ? mmoDetail4 : mmoDetail5);
        const std::string fileName = MakeAnsiFile(Args.empty() ? std::string() : Args[0], LastBHTRef, ClaimType);
        EndBuildTransaction(true);
        return fileName;
    } catch (...) {
        // An interrupted build leaves no rows of its own behind.
        try {
            EndBuildTransaction(false);
        } catch (const std::exception &) {
            // The failure that ended the build is the one to report.
        }
        throw;
    }
}

void TfrmPellworthQry::BeginBuildTransaction()
{
    // The writes of one build share one transaction per connection: they
    // cost no disk flush each, and a failed build is rolled back whole.
    Datapath.BeginTransaction();
    practiceTransaction_ = true;
    try {
        // The engine opens a free table only outside a transaction, so the
        // verification table is held open for the whole build.
        tblKVVerifyBuild.Close();
        tblKVVerifyBuild.Open();
        CorVasta.BeginTransaction();
        ownTablesTransaction_ = true;
    } catch (const std::exception &) {
        // Without the table every verification write fails and is reported claim by claim.
        tblKVVerifyBuild.Close();
    }
}

void TfrmPellworthQry::EndBuildTransaction(bool commit)
{
    const struct {
        TDbeConnection &connection;
        bool &active;
    } transactions[] = {{Datapath, practiceTransaction_}, {CorVasta, ownTablesTransaction_}};
    for (const auto &t : transactions) {
        if (!t.active)
            continue;
        t.active = false;
        if (commit)
            t.connection.Commit();
        else
            t.connection.Rollback();
    }
    tblKVVerifyBuild.Close();
}

bool TfrmPellworthQry::Lookup(TDbeQuery &q, const std::string &param, const std::string &key)
{
    // Providers, referring doctors and facilities repeat from claim to claim
    // and do not change while a build runs.
    auto known = lookupKeys_.find(&q);
    if (!q.Active() || known == lookupKeys_.end() || known->second != key) {
        lookupKeys_.erase(&q);
        Reopen(q, param, key);
        lookupKeys_[&q] = key;
    }
    return HasRow(q);
}

void TfrmPellworthQry::ReadPractice()
{
    qryPrac.Close();
    qryPrac.Open();
    if (!HasRow(qryPrac))
        mmo997.push_back(MissingPracticeError());
    ProgramDigit = ::ProgramDigit(qryPrac.FieldByName("PROGRAM").AsFloat());
}

TClaimTypeBoxes TfrmPellworthQry::ClaimTypeBoxes() const
{
    return {frmSetup.Medicare(), frmSetup.Medicaid(), frmSetup.BlueCross(), frmSetup.Champus()};
}

void TfrmPellworthQry::SelectClaims(const TSelectionRanges &ranges)
{
    const TSelectionStatement groups = GroupsStatement(ranges, ClaimTypeBoxes());
    qryRendProvs.Close();
    AssignSQL(qryRendProvs, groups.SQL);
    BindParams(qryRendProvs, groups.Params);

    const TSelectionStatement claims = ClaimsStatement(ranges, ClaimTypeBoxes());
    qryInvoice.Close();
    AssignSQL(qryInvoice, claims.SQL);
    qryInvoice.ParamByName("emp").SetAsString("");
    qryInvoice.ParamByName("ins1").SetAsString("");
    BindParams(qryInvoice, claims.Params);
}

void TfrmPellworthQry::ReportLeftOutClaims(const TSelectionRanges &ranges)
{
    const TSelectionStatement leftOut = LeftOutStatement(ranges, ClaimTypeBoxes());
    qryLeftOut.Close();
    AssignSQL(qryLeftOut, leftOut.SQL);
    BindParams(qryLeftOut, leftOut.Params);
    qryLeftOut.Open();
    // Left out without a word, such a claim would stay pending for ever.
    for (; !qryLeftOut.Eof(); qryLeftOut.Next()) {
        const std::string invoice = Text(qryLeftOut, "INVOICE"), patient = Text(qryLeftOut, "PATIENT");
        const auto error = [&](const std::string &what, const std::string &mend) {
            mmo997.push_back(ClaimErrorLine(invoice, patient, "it is to be billed but cannot be sent: " + what, mend));
        };
        const std::string employee = Text(qryLeftOut, "EMPLOYEE"), payer = Text(qryLeftOut, "INS1_CODE");
        if (qryLeftOut.FieldByName("prvFOUND").IsNull())
            employee.empty() ? error("it names no provider", "Choose the claim's provider.")
                             : error("its provider " + employee + " is not in the provider list",
                                     "Add the provider or correct the claim's provider.");
        if (qryLeftOut.FieldByName("patFOUND").IsNull())
            error("its patient record is missing", "Add the patient or correct the claim's patient.");
        if (qryLeftOut.FieldByName("insFOUND").IsNull())
            payer.empty() ? error("it names no primary payer", "Choose the payer in the claim's primary insurance.")
                          : error("its payer " + payer + " is not in the contact list",
                                  "Add the payer or correct the claim's primary insurance.");
        if (!qryLeftOut.FieldByName("INS1_STAT").IsNull() && Text(qryLeftOut, "INS1_STAT").empty())
            error("its primary insurance status is an empty text",
                  "Set the status to pending (P) in the claim's primary insurance.");
    }
    qryLeftOut.Close();
}

std::string TfrmPellworthQry::MakeAnsiFile(const std::string &fileName, std::string &LastBHTRef, int32_t ClaimType)
{
    IBuildProgress &progress = services_.Progress;
    if (ClaimType == 0)
        progress.SetText("Professional (HCFA)");
    else if (ClaimType == 1)
        progress.SetText("Institutional (UB92)");
    progress.Show();
    progress.SetTotal(0);

    today_ = FormatCCYYMMDD(services_.Clock.Now());
    TClaimFile file;
    file.Create(fileName);
    file_ = &file;
    struct FileReset {
        TClaimFile *&file;
        ~FileReset() { file = nullptr; }
    } reset{file_};

    for (const std::string &error : EmptyEnvelopeIdErrors(frmSetup))
        mmo997.push_back(error);
    TAnsiEnvelope envelope(file, frmSetup, services_.Clock);
    envelope_ = &envelope;
    struct EnvelopeReset {
        TAnsiEnvelope *&envelope;
        ~EnvelopeReset() { envelope = nullptr; }
    } envelopeReset{envelope_};
    envelope.Open(InterchangeControlNumber);
    qryRendProvs.Close();
    qryRendProvs.Open();
    for (; !qryRendProvs.Eof(); qryRendProvs.Next()) {
        Pump();
        // A group whose claims all lack their patient record would be a
        // billing provider level without a subscriber: no set for it (the
        // claims are named by ReportLeftOutClaims).
        OpenGroupClaims();
        if (qryInvoice.Eof())
            continue;
        bhtReference_ = envelope.BeginTransactionSet();
        WriteTransactionSet(ClaimType);
        envelope.EndTransactionSet();
    }
    progress.StepTotal();
    envelope.Close();
    file.Close();
    progress.Close();
    LastBHTRef = envelope.LastBHTReference();
    return fileName;
}

void TfrmPellworthQry::WriteTransactionSet(int32_t ClaimType)
{
    groupChecked_ = false;
    WriteSetHeader();
    int32_t claimsInSet = 0;
    for (; !qryInvoice.Eof(); qryInvoice.Next()) {
        // A CLM without lines has no total and no LX: the claim is not written.
        if (OpenClaimLines(InvoiceNumber())) {
            if (claimsInSet == ClaimsPerSet) {
                envelope_->EndTransactionSet();
                bhtReference_ = envelope_->BeginTransactionSet();
                WriteSetHeader();
                claimsInSet = 0;
            }
            inClaim_ = true;
            WriteSubscriberLevels(ClaimType);
            WriteClaim(ClaimType);
            inClaim_ = false;
            ++claimsInSet;
        } else {
            mmo997.push_back(NoChargesError(Invoice()));
        }
        services_.Progress.StepCurrent();
    }
}

void TfrmPellworthQry::WriteSetHeader()
{
    WriteSubmitterAndReceiver();
    hlNumber_ = 1;
    Write(SegHL(hlNumber_, 0, "20", "1"));
    WriteBillingProvider();
    if (!groupChecked_)
        CheckGroupValues();
    groupChecked_ = true;
}

void TfrmPellworthQry::CheckGroupValues()
{
    const std::string payerID = Text(groupFields_("EMC_ID1"));
    if (payerID.empty())
        GroupError("the payer ID (EMC_ID1) is empty", "Enter the payer's electronic ID in the payer's record.");
    else if (TakesPayerSubmitterID(payerID) && Text(groupFields_("EMC_ID3")).empty())
        GroupError("the payer's submitter ID (EMC_ID3) is empty", "Enter it in the payer's record.");
    CheckIdentifier(payerID, 2, 80, "the payer ID (EMC_ID1)", "Correct the payer's electronic ID in the payer's record.");
    if (TakesPayerSubmitterID(payerID))
        CheckIdentifier(Text(groupFields_("EMC_ID3")), 2, 80, "the payer's submitter ID (EMC_ID3)",
                        "Correct it in the payer's record.");
    if (AlphaNumOnly(X12Characters(Text(practiceFields_("NAME"))), true).find_first_not_of(' ') == std::string::npos)
        GroupError("the practice's name is empty", "Enter it in the practice record.");
    if (!TakesPayerSubmitterID(payerID) && frmSetup.USERID().empty()) {
        // The other payers' sets name the submitter by the clearinghouse login.
        const std::string line = "The setting User ID is empty. Fill it in Setup.";
        if (std::find(mmo997.begin(), mmo997.end(), line) == mmo997.end())
            mmo997.push_back(line);
    }
    if (CleansToNothing(Text(groupFields_("insCOMPANY"))))
        GroupError("the payer has no name", "Enter the payer's name in the payer's record.");
    // The payer's address is not required, but one that goes at all goes whole.
    const bool payerAddress = !Text(groupFields_("insADDRESS1")).empty() || !Text(groupFields_("insCITY")).empty() ||
                              !Text(groupFields_("insSTATE")).empty() || !Text(groupFields_("insZIP")).empty();
    CheckAddress(groupFields_, "ins", "the payer's", payerAddress);
    const std::string phone = Text(practiceFields_("PHONE"));
    if (!PhoneProblem(phone).empty())
        GroupError(ValueProblem("the practice's phone number", phone, PhoneProblem(phone)),
                   "Enter it in the practice record.");
    if (custom_.PhySigOnFile) {
        // CLM06 is Y or N, and the custom field goes there as it stands.
        const std::string onFile = Text(qryRendProvs, custom_.PhySigOnFileColumn());
        if (onFile != "Y" && onFile != "N")
            GroupError(ValueProblem("the provider's signature on file (custom field PHY_SIG_ON_FILE)", onFile,
                                    "is not Y or N"),
                       "Enter Y or N in the provider's PHY_SIG_ON_FILE custom field.");
    }
    const std::string taxonomyPayers = frmSetup.EDItaxonomyPayers();
    const bool person = IsPersonBillingProvider(Text(groupFields_("GROUPID")), Text(practiceFields_("USRECLAIM1")));
    if (IsListEntry(taxonomyPayers, ';', payerID)) {
        // These payers take the billing provider's taxonomy in every set.
        if (person && !IsTaxonomyCode(Text(groupFields_("prvSPECIALTY"))))
            GroupError(ValueProblem("the billing provider's taxonomy code (SPECIALTY)", Text(groupFields_("prvSPECIALTY")),
                                    "is not 10 letters and digits") +
                           ", and payer " + payerID + " needs it",
                       "Enter the taxonomy code in the provider's record.");
        else if (!person && Text(practiceFields_("TAXONOMY")).empty())
            GroupError("the practice's taxonomy code is empty, and payer " + payerID + " needs it",
                       "Enter the taxonomy code in the practice record.");
    }
    // A person billing provider's PRV goes with any ten characters (the other payers too).
    const std::string billingTaxonomy = Text(groupFields_("prvSPECIALTY"));
    if (person && !IsListEntry(taxonomyPayers, ';', payerID) && billingTaxonomy.size() == 10 &&
        !IsTaxonomyCode(billingTaxonomy))
        GroupError("the billing provider's taxonomy code (SPECIALTY) \"" + billingTaxonomy +
                       "\" is not 10 letters and digits",
                   "Correct it in the provider's record.");
    // A group NPI that is there but is none would bill the claims as the provider's own.
    const std::string groupNPI = Text(practiceFields_("USRECLAIM1"));
    if (person && !groupNPI.empty())
        GroupError(ValueProblem("the practice's group NPI (USRECLAIM1)", groupNPI,
                                "is not 10 digits with a valid check digit"),
                   "Enter the group NPI in the practice record.");
    // The rendering provider of claims billed by the practice.
    if (person)
        return;
    // NM1*82 of every claim carries this name.
    if (CleansToNothing(Text(groupFields_("prvLASTNAME"))))
        GroupError("the rendering provider's last name is empty", "Enter it in the provider's record.");
    const std::string npi = Text(groupFields_("prvNPI")), specialty = Text(groupFields_("prvSPECIALTY"));
    if (!npi.empty() && !IsValidNPI(npi))
        GroupError("the rendering provider's NPI \"" + npi + "\" is not 10 digits with a valid check digit",
                   "Correct the NPI in the provider's record.");
    if (!specialty.empty() && !IsTaxonomyCode(specialty))
        GroupError("the rendering provider's taxonomy code (SPECIALTY) \"" + specialty + "\" is not 10 letters and digits",
                   "Correct it in the provider's record.");
}

void TfrmPellworthQry::WriteSubmitterAndReceiver()
{
    const std::string payerID = Text(groupFields_("EMC_ID1"));
    Write(SegNM1("41", "2", Text(practiceFields_("NAME")), "", "", "46",
                 SubmitterID(payerID, Text(groupFields_("EMC_ID3")), frmSetup.USERID())));
    Write(SegPER(Text(practiceFields_("CONTACT")), "TE", AlphaNumOnly(Text(practiceFields_("PHONE")), false)));
    Write(SegNM1("40", "2", "Clearinghouse", "", "", "46", payerID));
}

void TfrmPellworthQry::WriteBillingProvider()
{
    const std::string usReclaim1 = Text(practiceFields_("USRECLAIM1"));
    const bool groupNPI = usReclaim1.size() == 10;
    // The tax ID goes as its digits: a hyphen is how an EIN is written, not part of it.
    const std::string eid = Text(practiceFields_("EID")), taxID = Text(groupFields_("prvTAX_ID")),
                      ss = Text(groupFields_("prvSS"));
    std::string refQualifier = "EI", refValue, refSource;
    if (IsPersonBillingProvider(Text(groupFields_("GROUPID")), usReclaim1)) {
        const std::string specialty = Text(groupFields_("prvSPECIALTY"));
        if (specialty.size() == 10)
            Write(SegPRV("BI", UpperCase(specialty), "PXC"));
        const std::string npi = Text(groupFields_("prvNPI"));
        const bool hasNPI = npi.size() == 10;
        const std::string nm1 = SegNM1("85", "1", Text(groupFields_("prvLASTNAME")), Text(groupFields_("prvFIRSTNAME")),
                                       Text(groupFields_("prvMIDDLE")), hasNPI ? "XX" : "", hasNPI ? npi : "");
        CheckName(nm1, "the billing provider's last name is empty", "Enter it in the provider's record.");
        Write(nm1);
        if (!IsValidNPI(npi))
            GroupError(ValueProblem("the billing provider's NPI", npi, "is not 10 digits with a valid check digit"),
                       "Correct the NPI in the provider's record.");
        WriteAddress(groupFields_, "prv", "the billing provider's", true);
        CheckBillingZip(Text(groupFields_("prvZIP")), Text(groupFields_("prvSTATE")), "the provider's record");
        if (!AlphaNumOnly(taxID, false).empty()) {
            refValue = taxID;
            refSource = "the provider's tax ID (TAX_ID)";
        } else if (!AlphaNumOnly(ss, false).empty()) {
            refQualifier = "SY";
            refValue = ss;
            refSource = "the provider's social security number (SS)";
        } else {
            refValue = eid;
            refSource = "the practice's EID";
        }
    } else {
        if (SendsPracticeTaxonomy(Text(practiceFields_("TAXONOMY")), frmSetup.EDItaxonomyPayers(),
                                  Text(groupFields_("EMC_ID1"))))
            Write(SegPRV("BI", UpperCase(Text(practiceFields_("TAXONOMY"))), "PXC"));
        Write(SegNM1("85", "2", AlphaNumOnly(X12Characters(Text(practiceFields_("NAME"))), true), "", "",
                     groupNPI ? "XX" : "", groupNPI ? usReclaim1 : ""));
        if (!IsValidNPI(usReclaim1))
            GroupError(ValueProblem("the practice's group NPI (USRECLAIM1)", usReclaim1,
                                    "is not 10 digits with a valid check digit"),
                       "Enter the group NPI in the practice record.");
        const std::string taxonomy = Text(practiceFields_("TAXONOMY"));
        if (SendsPracticeTaxonomy(taxonomy, frmSetup.EDItaxonomyPayers(), Text(groupFields_("EMC_ID1"))) &&
            !IsTaxonomyCode(taxonomy))
            GroupError("the practice's taxonomy code \"" + taxonomy + "\" is not 10 letters and digits",
                       "Correct it in the practice record.");
        WriteAddress(practiceFields_, "", "the practice's", true);
        CheckBillingZip(Text(practiceFields_("ZIP")), Text(practiceFields_("STATE")), "the practice record");
        const bool practiceEID = !AlphaNumOnly(eid, false).empty();
        refValue = practiceEID ? eid : taxID;
        refSource = practiceEID ? "the practice's EID" : "the provider's tax ID (TAX_ID)";
    }
    // The billing provider's tax ID is required whatever the group NPI.
    if (AlphaNumOnly(refValue, false).empty()) {
        if (!groupChecked_)
            mmo997.push_back(MissingTaxIDError(Text(groupFields_("EMPLOYEE")), Text(groupFields_("INS1_CODE"))));
        return;
    }
    const std::string problem = TaxIDProblem(refValue);
    if (!problem.empty())
        GroupError(ValueProblem(refSource, refValue, problem),
                   refSource.find("practice") != std::string::npos ? "Enter the nine digits in the practice record."
                                                                   : "Enter the nine digits in the provider's record.");
    Write(SegREF(refQualifier, AlphaNumOnly(refValue, false)));
}

void TfrmPellworthQry::OpenGroupClaims()
{
    qryInvoice.Close();
    qryInvoice.ParamByName("emp").SetAsString(Text(groupFields_("EMPLOYEE")));
    qryInvoice.ParamByName("ins1").SetAsString(Text(groupFields_("INS1_CODE")));
    qryInvoice.Open();
    services_.Progress.StartCurrent(std::max(qryInvoice.RecordCount(), 0));
}

void TfrmPellworthQry::WriteSubscriberLevels(int32_t ClaimType)
{
    const std::string filing = FilingIndicator(Text(claimFields_("INS1_TYPE")));
    services_.Progress.Show();
    if (ClaimType == 1)
        Reopen(qryUB92, "inv", InvoiceNumber());
    // A code typed in lower case is the same code.
    const std::string grel = UpperCase(Text(claimFields_("INS1_GREL"))),
                      gtype = UpperCase(Text(claimFields_("INS1_GTYPE")));
    if (grel.empty())
        mmo997.push_back(BlankRelationshipError(Invoice()));
    else
        CheckRelationship(grel, gtype);
    if (CleansToNothing(Text(claimFields_("pLASTNAME"))))
        ClaimError("the patient's last name is empty", "Enter it in the patient's record.");

    // One rule for the whole level: the relationship says whether the patient
    // is the insured (no patient level, SBR02 "18"); otherwise INS1_GTYPE
    // says who the insured is.
    const bool self = grel == "M";
    Write(SegHL(++hlNumber_, 1, "22", self ? "0" : "1"));
    CheckIdentifier(Text(claimFields_("INS1_GROUP")), 1, 50, "the insured's group number (INS1_GROUP)",
                    "Enter the group number as the insurance card shows it in the claim's primary insurance.");
    Write(SegSBR("P", self ? "18" : "", Text(claimFields_("INS1_GROUP")), Text(claimFields_("INS1_NAME")), "",
                 filing));
    const char *person = self || gtype == "S" ? "p" : gtype == "P" ? "guarp1" : "guara1";
    WriteSubscriberName(person);
    WriteDemographics(person, "insured");
    WritePayerName();
    if (!self)
        WritePatientLevel();
}

void TfrmPellworthQry::CheckRelationship(const std::string &grel, const std::string &gtype)
{
    const std::string mend = "Correct the relationship or the insured in the claim's primary insurance.";
    if (::GetRelation(grel).empty() && grel != "M") {
        ClaimError("the relationship to the insured (INS1_GREL) \"" + grel + "\" is no known code", mend);
        return;
    }
    // An insured patient record that is the patient is the patient.
    const bool insuredIsPatient =
        gtype == "S" || (gtype == "P" && Text(claimFields_("INS1_GUAR")) == Text(claimFields_("PATIENT")));
    if (grel == "M" && !insuredIsPatient)
        ClaimError("the relationship says the patient is the insured, but the insured named is another person",
                   mend);
    else if (grel != "M" && insuredIsPatient)
        ClaimError("the insured is the patient, but the relationship to the insured says otherwise", mend);
}

void TfrmPellworthQry::WriteSubscriberName(const char *person)
{
    // The insured is the patient ("p"), another patient record ("guarp1") or a contact.
    const std::string insured = person;
    if (insured != "p" && claimFields_(person, "CODE").IsNull())
        mmo997.push_back(MissingInsuredError(Invoice(), Text(claimFields_("INS1_GUAR"))));
    else if (insured != "p" && CleansToNothing(Text(claimFields_(person, "LASTNAME"))))
        ClaimError("the insured's last name is empty", "Enter it in the insured's record.");
    if (Text(claimFields_("INS1_ID")).empty())
        ClaimError("the insured's member ID (INS1_ID) is empty", "Enter it in the claim's primary insurance.");
    else
        CheckIdentifier(Text(claimFields_("INS1_ID")), 2, 80, "the insured's member ID (INS1_ID)",
                        "Enter the member ID as the insurance card shows it in the claim's primary insurance.");
    if (insured == "p" || insured == "guarp1") {
        const std::string died = DeathDate(person, insured == "p" ? "patient" : "insured");
        if (!died.empty())
            Write(SegPAT("", died));
    }
    Write(SegNM1("IL", "1", Text(claimFields_(person, "LASTNAME")), Text(claimFields_(person, "FIRSTNAME")),
                 Text(claimFields_(person, "MIDDLE")), "MI", Text(claimFields_("INS1_ID"))));
    // The insured's address is required when the insured is the patient.
    WriteAddress(claimFields_, person, "the insured's", insured == "p");
}

void TfrmPellworthQry::WritePayerName()
{
    Write(SegNM1("PR", "2", Text(groupFields_("insCOMPANY")), "", "", "PI", Text(groupFields_("EMC_ID1"))));
    if (!Text(groupFields_("insADDRESS1")).empty())
        Write(SegN3(Text(groupFields_("insADDRESS1")), Text(groupFields_("insADDRESS2"))));
    if (!Text(groupFields_("insCITY")).empty())
        Write(SegN4(Text(groupFields_("insCITY")), Text(groupFields_("insSTATE")), Text(groupFields_("insZIP"))));
}

void TfrmPellworthQry::WritePatientLevel()
{
    ++hlNumber_;
    Write(SegHL(hlNumber_, hlNumber_ - 1, "23", "0"));
    std::string relation;
    GetRelation(relation);
    Write(SegPAT(relation, DeathDate("p", "patient")));
    Write(SegNM1("QC", "1", Text(claimFields_("pLASTNAME")), Text(claimFields_("pFIRSTNAME")),
                 Text(claimFields_("pMIDDLE")), "", ""));
    WriteAddress(claimFields_, "p", "the patient's", true);
    WriteDemographics("p", "patient");
}

void TfrmPellworthQry::WriteDemographics(const char *prefix, const std::string &who)
{
    const std::string birthDate = DateText(claimFields_(prefix, "BIRTHDATE"));
    if (birthDate.empty()) {
        // DMG*D8**F would break the file; the claim cannot go without the date.
        const std::string last = Text(claimFields_(prefix, "LASTNAME")), first = Text(claimFields_(prefix, "FIRSTNAME"));
        const std::string name = last.empty() || first.empty() ? last + first : last + ", " + first;
        const std::string stored = Text(claimFields_(prefix, "BIRTHDATE_TEXT"));
        mmo997.push_back(stored.find_first_not_of(' ') == std::string::npos
                             ? MissingBirthDateError(Invoice(), who, name)
                             : UnreadableBirthDateError(Invoice(), who, name, stored));
        return;
    }
    if (birthDate > today_)
        ClaimError("the " + who + "'s birth date " + birthDate + " lies in the future",
                   "Correct it in the " + who + "'s record.");
    // "m" is male as much as "M" is.
    Write(SegDMG(birthDate, UpperCase(Text(claimFields_(prefix, "SEX")))));
}

std::string TfrmPellworthQry::DeathDate(const char *prefix, const std::string &who)
{
    const std::string died = DateText(claimFields_(prefix, "DECEASED"));
    const std::string stored = Text(claimFields_(prefix, "DECEASED_TEXT"));
    if (died.empty() && stored.find_first_not_of(' ') != std::string::npos)
        ClaimError("the " + who + "'s date of death (DECEASED) \"" + stored + "\" is not a valid date",
                   "Correct it in the " + who + "'s record.");
    else if (died > today_)
        ClaimError("the " + who + "'s date of death (DECEASED) " + died + " lies in the future",
                   "Correct it in the " + who + "'s record.");
    return died;
}

void TfrmPellworthQry::GetRelation(std::string &Code)
{
    Code = ::GetRelation(UpperCase(Text(claimFields_("INS1_GREL"))));
}

void TfrmPellworthQry::WriteAddress(TFieldsByName &fields, const char *prefix, const std::string &whose,
                                    bool required)
{
    // Made once: each segment made is counted for SE01.
    const std::string n3 = SegN3(Text(fields(prefix, "ADDRESS1")), Text(fields(prefix, "ADDRESS2")));
    const std::string n4 = SegN4(Text(fields(prefix, "CITY")), Text(fields(prefix, "STATE")), Text(fields(prefix, "ZIP")));
    CheckAddress(fields, prefix, whose, required || !n3.empty() || !n4.empty());
    Write(n3);
    Write(n4);
}

void TfrmPellworthQry::CheckAddress(TFieldsByName &fields, const char *prefix, const std::string &whose,
                                    bool goes)
{
    const std::string address1 = Text(fields(prefix, "ADDRESS1"));
    const std::string city = Text(fields(prefix, "CITY")), state = Text(fields(prefix, "STATE"));
    const std::string zip = Text(fields(prefix, "ZIP"));
    // The writers fill a missing part with "NA" or "00000"; an address that
    // goes at all must go whole, so each missing part is an error line.
    if (goes) {
        const std::string mend = " in " + whose + " record.";
        const auto error = [&](const std::string &what, const std::string &enter) {
            inClaim_ ? ClaimError(what, enter + mend) : GroupError(what, enter + mend);
        };
        if (CleansToNothing(address1))
            error(whose + " street address (ADDRESS1) is empty", "Enter the address");
        if (AlphaNumOnly(X12Characters(city), true).find_first_not_of(' ') == std::string::npos)
            error(ValueProblem(whose + " city", city, "holds no letters or digits"), "Enter the city");
        const std::string stateCode = UpperCase(AlphaNumOnly(X12Characters(state), false));
        if (!IsStateCode(stateCode))
            error(ValueProblem(whose + " state", state, "is not a US state or Canadian province code"),
                  "Enter the two-letter state");
        else if (!ZipProblem(zip, stateCode).empty())
            error(ValueProblem(whose + " ZIP code", zip, ZipProblem(zip, stateCode)), "Enter the ZIP code");
    }
}

void TfrmPellworthQry::CheckBillingZip(const std::string &zip, const std::string &state, const std::string &record)
{
    // The billing provider's address alone must carry the ZIP+4; a ZIP that
    // is no ZIP at all has its own line.
    const std::string stateCode = UpperCase(AlphaNumOnly(X12Characters(state), false));
    if (!IsCanadianProvince(stateCode) && ZipProblem(zip, stateCode).empty() && DigitsOnly(zip).size() != 9)
        GroupError("the billing provider's ZIP code \"" + zip + "\" is not nine digits (ZIP+4)",
                   "Enter the ZIP+4 in " + record + ".");
}

void TfrmPellworthQry::CheckName(const std::string &nm1, const std::string &what, const std::string &mend)
{
    if (!SegmentElement(nm1, 3).empty())
        return;
    inClaim_ ? ClaimError(what, mend) : GroupError(what, mend);
}

void TfrmPellworthQry::CheckIdentifier(const std::string &id, size_t minLength, size_t maxLength,
                                       const std::string &what, const std::string &mend)
{
    if (id.empty())
        return;
    const std::string problem = IdentifierProblem(id, minLength, maxLength);
    if (problem.empty())
        return;
    inClaim_ ? ClaimError(ValueProblem(what, id, problem), mend) : GroupError(ValueProblem(what, id, problem), mend);
}

void TfrmPellworthQry::ClaimError(const std::string &what, const std::string &mend)
{
    mmo997.push_back(ClaimErrorLine(Invoice(), Text(claimFields_("PATIENT")), what, mend));
}

void TfrmPellworthQry::GroupError(const std::string &what, const std::string &mend)
{
    // A set split after ClaimsPerSet claims repeats the header, not its lines.
    if (!groupChecked_)
        mmo997.push_back(GroupErrorLine(Text(groupFields_("EMPLOYEE")), Text(groupFields_("INS1_CODE")), what, mend));
}

void TfrmPellworthQry::Write(const std::string &segment)
{
    file_->Write(segment);
}

void TfrmPellworthQry::Pump()
{
    if (services_.ProcessMessages)
        services_.ProcessMessages();
}

int32_t TfrmPellworthQry::InvoiceNumber() const
{
    return claimFields_("INVOICE").AsInteger();
}

std::string TfrmPellworthQry::Invoice() const
{
    return std::to_string(InvoiceNumber());
}

void TfrmPellworthQry::VerificationFailed(const std::string &text)
{
    services_.Prompter.info(text);
    mmo997.push_back(text);
}
