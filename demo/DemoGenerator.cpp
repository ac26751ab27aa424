#include "DemoGenerator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include "DemoData.h"
#include "DemoRandom.h"

namespace demo {

namespace {

using namespace data;
using Fields = std::vector<TableWriter::Field>;

DateValue Day(int y, int m, int d) { return {EncodeDate(y, m, d)}; }
DateValue Plus(DateValue date, int days) { return {date.days + days}; }

// The practice's "today": claims are dated before it, and before the day the
// tests build on (5 March 2024), so no service date lies in the future.
const DateValue demoToday = Day(2024, 2, 28);

// NPIs are made valid (Luhn check digit over the prefix 80840), as payers
// refuse claims whose NPI fails the check.
std::string Npi(std::string_view base)
{
    if (base.empty())
        return {};
    const std::string payload = "80840" + std::string(base);
    int sum = 0;
    bool doubleIt = true;
    for (auto it = payload.rbegin(); it != payload.rend(); ++it, doubleIt = !doubleIt) {
        int digit = *it - '0';
        if (doubleIt && (digit *= 2) > 9)
            digit -= 9;
        sum += digit;
    }
    return std::string(base) + char('0' + (10 - sum % 10) % 10);
}

std::string FullName(const std::string &last, const std::string &first, const std::string &middle)
{
    std::string name = last;
    if (!first.empty())
        name += ", " + first;
    if (!middle.empty())
        name += " " + middle;
    return name;
}

FieldValue DateOrNull(const std::optional<DateValue> &date)
{
    if (date)
        return *date;
    return std::monostate{};
}

struct Coverage {
    const Payer *payer = nullptr;
    std::string id, group, groupName;
    std::string grel = "M", gtype = "S", guar;
};

struct Address {
    std::string address1, address2, city, state, zip, phone;
};

struct PatientRow {
    std::string code, last, first, middle, sex, mstatus;
    DateValue birth;
    bool birthKnown = true;
    std::optional<DateValue> deceased;
    Address address;
    Coverage primary;
    std::optional<Coverage> secondary;
    std::string epsdtCondition, refCode;
    bool ambulance = false;
    bool releaseOnFile = true;
    DateValue firstDate, lastDate;
};

struct LineRow {
    std::string code, codeType = "CH", employee, pointers, emg, pos, tos, local1, ndc, ndcType;
    std::string mods[4];
    bool billPat = false;
    double units = 1;
    int64_t cents = 0;
    DateValue date;
    std::optional<DateValue> endDate;
    double ndcUnits = 0;
};

class Generator {
public:
    Generator(PracticeStore &store, const DemoOptions &options)
        : store_(store), options_(options), rng_(options.seed), providers_(ProvidersOf(options.kind))
    {
        for (const TableDef &table : PracticeTables())
            store_.createTable(table);
    }

    DemoSummary run()
    {
        writeReference();
        if (options_.largeClaims > 0) {
            makeLargePatients(std::max(1, options_.largeClaims / 3));
            for (int i = 0; i < options_.largeClaims; ++i)
                writeClaim(largePlan(), false);
        } else {
            for (const DemoPatient &p : DemoPatients())
                addDemoPatient(p);
            for (const PlannedClaim &plan : DemoClaims())
                writeClaim(plan, false);
        }
        if (options_.dataErrors)
            for (const PlannedClaim &plan : DataErrorClaims()) {
                if (plan.patient == std::string_view(DataErrorPatient().code))
                    addDemoPatient(DataErrorPatient());
                else if (!patientIndex_.contains(plan.patient)) // a large practice has other patients
                    addDemoPatient(FindDemoPatient(plan.patient));
                writeClaim(plan, false);
            }
        if (options_.hostile) {
            addDemoPatient(HostilePatient());
            patients_.back().address = {"12~ ELM ST", "APT 4:B", "LAKE:SIDE", "OR", "97355", "(541) 555-0199"};
            for (const PlannedClaim &plan : HostileClaims())
                writeClaim(plan, true);
        }
        for (const PatientRow &p : patients_)
            writePatient(p);
        store_.commit();
        summary_.patients = int(patients_.size());
        return summary_;
    }

private:
    TableWriter writer(const char *table) { return TableWriter(store_, PracticeTable(table)); }

    // ---- reference data -------------------------------------------------

    void writeReference()
    {
        const Practice &pr = PracticeOf(options_.kind);
        writer(tbl::Practice)
            .add({{"NAME", pr.name}, {"ADDRESS1", pr.address1}, {"ADDRESS2", pr.address2}, {"CITY", pr.city},
                  {"STATE", pr.state}, {"ZIP", pr.zip}, {"PHONE", pr.phone}, {"FAX", pr.fax},
                  {"VERSION", int64_t(pr.version)}, {"OPTIONS1", ""}, {"PRACT_TYPE", pr.practType},
                  {"PROGRAM", int64_t(pr.program)}, {"EID", pr.eid}, {"CONTACT", pr.contact},
                  {"TAXONOMY", pr.taxonomy}, {"USRECLAIM1", Npi(pr.groupNpiBase)}});
        writeProviders(pr);
        writePayers();
        TableWriter contact = writer(tbl::Contact);
        for (const Contact &c : Contacts())
            writeContact(contact, c);
        if (options_.hostile)
            writeContact(contact, HostileReferring());
        writeCodes();
    }

    void writeProviders(const Practice &pr)
    {
        TableWriter employee = writer(tbl::Employee);
        TableWriter providerId = writer(tbl::ProviderId);
        for (const Provider &p : providers_) {
            const bool person = p.first[0] != '\0';
            const std::string medicare = person ? "P" + rng_.digits(5) : "";
            const std::string medicaid = person ? rng_.digits(7) : "";
            const std::string blueShield = person ? "B" + rng_.digits(6) : "";
            employee.add({{"EMPLOYEE", p.code}, {"TITLE", p.title}, {"LASTNAME", p.last}, {"FIRSTNAME", p.first},
                          {"MIDDLE", p.middle}, {"COMPANY", p.company}, {"ADDRESS1", pr.address1},
                          {"ADDRESS2", pr.address2}, {"CITY", pr.city}, {"STATE", pr.state}, {"ZIP", pr.zip},
                          {"SPECIALTY", p.specialty}, {"TAX_ID", p.taxId}, {"SS", p.ss}, {"LICENSE", p.license},
                          {"CLIA", p.clia}, {"MEDICARE", medicare}, {"MEDICAID", medicaid},
                          {"UPIN", person ? std::string(1, p.last[0]) + rng_.digits(5) : ""},
                          {"CHAMPUS", person ? rng_.digits(6) : ""}, {"BLUESHIELD", blueShield},
                          {"COMMERCIAL", ""}, {"MCARE_PART", person}, {"EMC_SITE", ""},
                          {"SUPER_DR", p.superDr}, {"NPI", Npi(p.npiBase)}, {"CUSTOM1", p.sigOnFile},
                          {"CUSTOM2", p.epsdt}});
            if (!person)
                continue;
            providerId.add({{"EMPLOYEE", p.code}, {"CODE", "MCR01"}, {"ID", medicare}});
            providerId.add({{"EMPLOYEE", p.code}, {"CODE", "MCD01"}, {"ID", medicaid}});
            providerId.add({{"EMPLOYEE", p.code}, {"CODE", "BCBS01"}, {"ID", blueShield}});
        }
    }

    void writePayers()
    {
        TableWriter contact = writer(tbl::Contact);
        auto add = [&](const Payer &p) {
            contact.add({{"CODE", p.code}, {"TYPE", "I"}, {"COMPANY", p.company}, {"FULLNAME", p.company},
                         {"ADDRESS1", p.address1}, {"CITY", p.city}, {"STATE", p.state}, {"ZIP", p.zip},
                         {"GROUPID", p.groupId}, {"EMC_ID1", p.emcId1}, {"EMC_ID2", p.emcId1},
                         {"EMC_ID3", p.emcId3}, {"ASSIGN", true}});
        };
        for (const Payer &p : Payers())
            add(p);
        if (options_.hostile)
            add(HostilePayer());
    }

    void writeContact(TableWriter &contact, const Contact &c)
    {
        const std::string name = c.company[0] ? c.company : FullName(c.last, c.first, c.middle);
        contact.add({{"CODE", c.code}, {"TYPE", c.type}, {"COMPANY", c.company}, {"LASTNAME", c.last},
                     {"FIRSTNAME", c.first}, {"MIDDLE", c.middle}, {"FULLNAME", name}, {"ADDRESS1", c.address1},
                     {"CITY", c.city}, {"STATE", c.state}, {"ZIP", c.zip}, {"NPI", Npi(c.npiBase)},
                     {"REF_UPIN", c.refUpin}, {"TAX_ID", c.taxId}, {"FACILITY", c.facility},
                     {"SPECIALTY", c.specialty}, {"ASSIGN", true}});
    }

    void writeCodes()
    {
        TableWriter diagnosis = writer(tbl::Diagnosis);
        for (const Diagnosis &d : Diagnoses())
            diagnosis.add({{"CODE", d.code}, {"DESC", d.desc}, {"ICD9", d.icd9}, {"ICD10", d.icd10}});
        TableWriter code = writer(tbl::BillingCode);
        for (const Procedure &p : Procedures())
            code.add({{"CODE", p.code}, {"CPT_CODE", p.cpt}});
        TableWriter custom = writer(tbl::CustomField);
        auto define = [&](const char *file, std::span<const char *const> descs) {
            for (size_t i = 0; i < descs.size(); ++i)
                custom.add({{"FILE", file}, {"ITEM", int64_t(i + 1)}, {"TYPE", "C"}, {"DESC", descs[i]}});
        };
        define(tbl::Patient, PatientCustomFields());
        define(tbl::Employee, ProviderCustomFields());
    }

    // ---- patients ---------------------------------------------------------

    Address randomAddress()
    {
        const Place &place = rng_.pick(Places());
        Address a;
        a.address1 = std::to_string(rng_.between(100, 9899)) + " " + rng_.pick(Streets());
        if (rng_.chance(15))
            a.address2 = "APT " + std::to_string(rng_.between(1, 40));
        a.city = place.city;
        a.state = "OR";
        a.zip = place.zip;
        a.phone = "(541) 555-01" + rng_.digits(2);
        return a;
    }

    std::string policyId(PolicyStyle style)
    {
        static const char letters[] = "ACDEFGHJKMNPQRTUVWXY"; // as Medicare beneficiary IDs use them
        auto letter = [&] { return letters[rng_.between(0, 19)]; };
        switch (style) {
        case PolicyStyle::Medicare: {
            std::string id;
            for (char kind : std::string("CAXNAXNAANN")) {
                if (kind == 'C')
                    id += char('1' + rng_.between(0, 8));
                else if (kind == 'A' || (kind == 'X' && rng_.chance(50)))
                    id += letter();
                else
                    id += char('0' + rng_.between(0, 9));
            }
            return id;
        }
        case PolicyStyle::Medicaid: return "MC" + rng_.digits(8);
        case PolicyStyle::Military: return rng_.digits(10);
        case PolicyStyle::Commercial: return std::string{letter(), letter(), letter()} + rng_.digits(9);
        }
        return {};
    }

    const Payer &payer(std::string_view code) const
    {
        for (const Payer &p : Payers())
            if (code == p.code)
                return p;
        if (code == HostilePayer().code)
            return HostilePayer();
        throw std::out_of_range("no payer " + std::string(code));
    }

    Coverage ownCoverage(const Payer &p)
    {
        Coverage c;
        c.payer = &p;
        c.id = policyId(p.policy);
        if (p.policy == PolicyStyle::Commercial) {
            c.group = "G" + rng_.digits(5);
            c.groupName = rng_.pick(Employers());
        }
        return c;
    }

    // The insured is a contact who is not a patient (a parent).
    Coverage childCoverage(const Payer &p, const std::string &guarCode, const PatientRow &child)
    {
        Coverage c = ownCoverage(p);
        c.grel = "P";
        c.gtype = "C";
        c.guar = guarCode;
        const bool father = rng_.chance(50);
        const FirstName *parent = nullptr;
        do
            parent = &rng_.pick(FirstNames());
        while ((parent->sex[0] == 'M') != father);
        const std::string first = parent->name;
        TableWriter contact = writer(tbl::Contact);
        const Address &a = child.address;
        contact.add({{"CODE", guarCode}, {"TYPE", "G"}, {"LASTNAME", child.last}, {"FIRSTNAME", first},
                     {"FULLNAME", FullName(child.last, first, "")}, {"ADDRESS1", a.address1},
                     {"ADDRESS2", a.address2}, {"CITY", a.city}, {"STATE", a.state}, {"ZIP", a.zip},
                     {"BIRTHDATE", Plus(child.birth, -rng_.between(24, 40) * 365)},
                     {"SEX", father ? "M" : "F"}});
        return c;
    }

    PatientRow basePatient(std::string code, std::string last, std::string first, std::string middle,
                           std::string sex, DateValue birth)
    {
        PatientRow p;
        p.code = std::move(code);
        p.last = std::move(last);
        p.first = std::move(first);
        p.middle = std::move(middle);
        p.sex = std::move(sex);
        p.birth = birth;
        p.address = randomAddress();
        static const char *const statuses[] = {"S", "M", "M", "W", "D"};
        p.mstatus = rng_.pick(std::span<const char *const>(statuses));
        p.firstDate = Plus(Day(2018, 1, 2), rng_.between(0, 5 * 365));
        p.lastDate = Plus(demoToday, -rng_.between(1, 60));
        if (rng_.chance(20)) {
            p.refCode = rng_.chance(50) ? "REF001" : "REF002";
        }
        return p;
    }

    void addDemoPatient(const DemoPatient &d)
    {
        const bool birthKnown = d.birthY != 0;
        PatientRow p = basePatient(d.code, d.last, d.first, d.middle, d.sex,
                                   birthKnown ? Day(d.birthY, d.birthM, d.birthD) : Day(1970, 1, 1));
        p.birthKnown = birthKnown;
        if (d.deceasedY)
            p.deceased = Day(d.deceasedY, d.deceasedM, d.deceasedD);
        p.epsdtCondition = d.epsdtCondition;
        p.ambulance = d.ambulance;
        p.releaseOnFile = d.releaseOnFile;
        const Payer &primary = payer(d.payer);
        switch (d.insured) {
        case Insured::Self:
            p.primary = ownCoverage(primary);
            if (*d.memberId)
                p.primary.id = d.memberId;
            break;
        case Insured::SpouseOf: {
            PatientRow &insured = patients_.at(patientIndex_.at(d.guarantor));
            p.address = insured.address;
            p.mstatus = insured.mstatus = "M";
            p.primary = insured.primary;
            p.primary.grel = "S";
            p.primary.gtype = "P";
            p.primary.guar = insured.code;
            break;
        }
        case Insured::ChildOfContact: p.primary = childCoverage(primary, d.guarantor, p); break;
        }
        if (d.secondPayer[0])
            p.secondary = ownCoverage(payer(d.secondPayer));
        addPatient(std::move(p));
    }

    void addPatient(PatientRow p)
    {
        patientIndex_[p.code] = patients_.size();
        patients_.push_back(std::move(p));
    }

    // Chart numbers as the practice makes them: letters of the last name,
    // the first initial and a number.
    static std::string ChartCode(const std::string &last, const std::string &first, int number)
    {
        const std::string n = std::to_string(number);
        return last.substr(0, 10 - 1 - n.size()) + first[0] + n;
    }

    void makeLargePatients(int count)
    {
        static const int weights[] = {30, 15, 15, 4, 2, 15, 16, 3}; // per payer of Payers()
        for (int i = 1; i <= count; ++i) {
            const std::string last = rng_.pick(LastNames());
            const FirstName &first = rng_.pick(FirstNames());
            int roll = rng_.between(1, 100);
            size_t payerAt = 0;
            while (payerAt + 1 < std::size(weights) && (roll -= weights[payerAt]) > 0)
                ++payerAt;
            const Payer &p = Payers()[payerAt];
            const int birthYear = p.policy == PolicyStyle::Medicare ? rng_.between(1930, 1958) : rng_.between(1950, 2020);
            PatientRow row = basePatient(ChartCode(last, first.name, i), last, first.name,
                                         std::string(1, char('A' + rng_.between(0, 25))), first.sex,
                                         Day(birthYear, rng_.between(1, 12), rng_.between(1, 28)));
            const int arrangement = rng_.between(1, 100);
            if (arrangement <= 10 && !patients_.empty() && patients_.back().primary.gtype == "S") {
                PatientRow &insured = patients_.back();
                row.last = insured.last;
                row.code = ChartCode(row.last, row.first, i);
                row.address = insured.address;
                row.primary = insured.primary;
                row.primary.grel = "S";
                row.primary.gtype = "P";
                row.primary.guar = insured.code;
            } else if (arrangement > 95 && birthYear > 2005) {
                row.primary = childCoverage(p, "G" + std::to_string(i), row);
            } else {
                row.primary = ownCoverage(p);
            }
            if (p.policy == PolicyStyle::Medicare && rng_.chance(20))
                row.secondary = ownCoverage(payer(rng_.chance(50) ? "PMI01" : "MCD01"));
            addPatient(std::move(row));
        }
    }

    void writePatient(const PatientRow &p)
    {
        Fields f{{"CODE", p.code}, {"LASTNAME", p.last}, {"FIRSTNAME", p.first}, {"MIDDLE", p.middle},
                 {"FULLNAME", FullName(p.last, p.first, p.middle)}, {"ADDRESS1", p.address.address1},
                 {"ADDRESS2", p.address.address2}, {"CITY", p.address.city}, {"STATE", p.address.state},
                 {"ZIP", p.address.zip}, {"PHONE", p.address.phone}, {"SEX", p.sex},
                 {"BIRTHDATE", p.birthKnown ? FieldValue(p.birth) : FieldValue(std::monostate{})},
                 {"MSTATUS", p.mstatus}, {"DECEASED", DateOrNull(p.deceased)}, {"SIG_INFO", p.releaseOnFile},
                 {"SIG_ASSIGN", true}, {"FIRST_DATE", p.firstDate}, {"REF_TYPE", p.refCode.empty() ? "" : "R"},
                 {"REF_CODE", p.refCode}, {"LASTDATE", p.lastDate}, {"CUSTOM1", p.epsdtCondition}};
        if (p.ambulance) {
            const auto values = AmbulanceValues();
            for (size_t i = 0; i < values.size(); ++i)
                f.emplace_back("CUSTOM" + std::to_string(i + 2), values[i]);
        }
        writer(tbl::Patient).add(f);
    }

    // ---- claims -----------------------------------------------------------

    PlannedClaim largePlan()
    {
        const PatientRow &p = patients_[rng_.between(0, int(patients_.size()) - 1)];
        PlannedClaim plan{p.code.c_str(), rng_.between(0, 2), rng_.between(1, 4), ClaimState::Pending, 0};
        const int state = rng_.between(1, 100);
        if (state <= 6)
            plan.state = ClaimState::Sent;
        else if (state <= 8)
            plan.state = ClaimState::Paid;
        else if (state <= 10)
            plan.state = ClaimState::NotBilled;
        struct Odds {
            Feature feature;
            int percent;
        };
        static const Odds odds[] = {
            {Referring, 20}, {Hospital, 3},  {Nursing, 3},       {AutoAccident, 2}, {WorkAccident, 2},
            {AddNote, 3},    {PriorAuth, 5}, {DrugNdc, 3},       {DateRange, 3},    {OtherProvider, 5},
            {Emergency, 2},  {PatientLine, 3}, {PaymentLine, 10}, {ZeroCharge, 1},
        };
        for (const Odds &o : odds)
            if (rng_.chance(o.percent))
                plan.features |= o.feature;
        if (plan.features & Hospital)
            plan.features &= ~unsigned(Nursing);
        if (plan.features & AutoAccident)
            plan.features &= ~unsigned(WorkAccident);
        return plan;
    }

    std::vector<std::string> claimDiagnoses(const PlannedClaim &plan)
    {
        const bool chiro = options_.kind == PracticeKind::Chiropractic;
        std::vector<std::string> diags;
        if (plan.features & Ambulance)
            diags = {"N18.6", "Z99.2"};
        else if ((plan.features & WellChild) && !chiro)
            diags = {"Z00.129", "Z23"};
        else if (plan.features & Pregnancy)
            diags = {"Z34.00"};
        else if (plan.features & AutoAccident)
            diags = {chiro ? "S13.4XXA" : "S93.401A"};
        else if (plan.features & WorkAccident)
            diags = {chiro ? "M54.50" : "S61.011A"};
        else if (plan.features & Hospital)
            diags = {"J18.9"};
        const int wanted = std::max<int>(int(diags.size()), rng_.between(1, 3));
        const auto pool = DiagnosisPool(options_.kind);
        while (int(diags.size()) < wanted) {
            const std::string d = rng_.pick(pool);
            if (std::find(diags.begin(), diags.end(), d) == diags.end())
                diags.push_back(d);
        }
        if (plan.features & UnmappedDiag) {
            diags.resize(2, chiro ? "M99.03" : "I10");
            diags.push_back("V65.40");
        }
        return diags;
    }

    LineRow line(const char *code, DateValue date, const std::string &employee, std::string pointers,
                 double units = 1)
    {
        const Procedure &proc = FindProcedure(code);
        LineRow l;
        l.code = proc.code;
        l.employee = employee;
        l.date = date;
        l.units = units;
        l.cents = std::llround(proc.feeCents * units);
        l.tos = proc.tos;
        l.pointers = std::move(pointers);
        l.ndc = proc.ndc;
        l.ndcUnits = proc.ndcUnits;
        l.ndcType = proc.ndcType;
        return l;
    }

    std::vector<LineRow> claimLines(const PlannedClaim &plan, const Provider &prov, DateValue dos, size_t diagCount,
                                    bool medicare)
    {
        const bool chiro = options_.kind == PracticeKind::Chiropractic;
        const std::string emp = prov.code;
        const std::string visitPointers = diagCount > 1 ? "12" : "1";
        std::vector<LineRow> lines;
        if (plan.features & ZeroCharge) {
            lines.push_back(line("99024", dos, emp, "1"));
        } else if (plan.features & NoChargeLines) {
            lines.push_back(line("99000", dos, emp, "1"));
            lines.back().billPat = true;
        } else if (plan.features & Ambulance) {
            const double miles = std::stod(AmbulanceValues()[4]);
            lines.push_back(line("A0428", dos, emp, "12"));
            lines.push_back(line("A0425", dos, emp, "12", miles));
            for (LineRow &l : lines)
                l.mods[0] = "RH"; // residence to hospital
        } else if ((plan.features & WellChild) && !chiro) {
            lines.push_back(line("99392", dos, emp, "1"));
            lines.push_back(line("90471", dos, emp, "2"));
            lines.push_back(line("90686", dos, emp, "2"));
        } else {
            const char *visit = rng_.pick(VisitCodes(options_.kind));
            if ((plan.features & Hospital) && !chiro)
                visit = "99223";
            else if ((plan.features & Nursing) && !chiro)
                visit = "99309";
            lines.push_back(line(visit, dos, emp, visitPointers));
            if (chiro && medicare && std::string_view(visit).starts_with("989"))
                lines.back().mods[0] = "AT"; // active treatment
            std::vector<std::string> used;
            const auto pool = AncillaryCodes(options_.kind);
            while (int(lines.size()) < plan.lines) {
                const char *code = rng_.pick(pool);
                if (std::find(used.begin(), used.end(), code) != used.end())
                    continue;
                used.push_back(code);
                lines.push_back(line(code, dos, emp, "1"));
            }
        }
        if ((plan.features & (DrugNdc | DrugNdcMg)) && !chiro) {
            const bool mg = plan.features & DrugNdcMg;
            lines.front().mods[0] = "25"; // visit separate from the injection
            lines.push_back(line("96372", dos, emp, "1"));
            lines.push_back(line(mg ? "J0696" : "J1030", dos, emp, "1"));
            lines.back().local1 = mg ? "CEFTRIAXONE SODIUM 250 MG" : "METHYLPREDNISOLONE ACETATE 40 MG";
        }
        if (plan.features & DateRange)
            lines.back().endDate = Plus(dos, 2);
        if (plan.features & OtherProvider)
            lines.back().employee = providers_[(plan.slot + 1) % 3].code;
        if (plan.features & Emergency)
            lines.front().emg = "T";
        if (plan.features & PatientLine) {
            lines.push_back(line("99000", dos, emp, "1"));
            lines.back().billPat = true;
        }
        const char *pos = "11";
        if (plan.features & Hospital)
            pos = "21";
        else if (plan.features & Nursing)
            pos = "31";
        else if (plan.features & Ambulance)
            pos = "41";
        for (LineRow &l : lines)
            l.pos = pos;
        if (plan.features & PaymentLine) {
            LineRow pay = line("PATPMT", dos, emp, "");
            pay.codeType = "PA";
            pay.cents = -pay.cents;
            lines.push_back(pay);
        }
        return lines;
    }

    Fields insuranceFields(const std::string &prefix, const Coverage &c)
    {
        return {{prefix + "CODE", c.payer->code}, {prefix + "TYPE", c.payer->insType}, {prefix + "ID", c.id},
                {prefix + "GROUP", c.group},       {prefix + "NAME", c.groupName},     {prefix + "GREL", c.grel},
                {prefix + "GTYPE", c.gtype},       {prefix + "GUAR", c.guar},          {prefix + "ASSGN", true},
                {prefix + "ICD10", true}};
    }

    void writeClaim(const PlannedClaim &plan, bool hostile)
    {
        const PatientRow &patient = patients_.at(patientIndex_.at(plan.patient));
        const Provider &prov = providers_[plan.slot];
        const int invoice = FirstInvoice + summary_.claims++;
        const bool medicare = patient.primary.payer->policy == PolicyStyle::Medicare;
        const bool sent = plan.state == ClaimState::Sent;
        const DateValue dos = options_.largeClaims > 0 ? Plus(Day(2023, 9, 2), rng_.between(0, 160))
                              : sent                   ? Plus(Day(2023, 11, 1), rng_.between(0, 40))
                                                       : Plus(Day(2024, 1, 1), rng_.between(0, 44));
        const std::vector<std::string> diags = claimDiagnoses(plan);
        const std::vector<LineRow> lines = claimLines(plan, prov, dos, diags.size(), medicare);

        int64_t charges = 0;
        for (const LineRow &l : lines)
            if (l.codeType == "CH")
                charges += l.cents;

        Fields f{{"INVOICE", int64_t(invoice)}, {"PATIENT", patient.code}, {"EMPLOYEE", prov.code},
                 {"CHARGES", MoneyValue{charges}}};
        for (Fields more = insuranceFields("INS1_", patient.primary); auto &m : more)
            f.push_back(std::move(m));
        if (patient.secondary) {
            for (Fields more = insuranceFields("INS2_", *patient.secondary); auto &m : more)
                f.push_back(std::move(m));
            f.insert(f.end(), {{"INS2_BILL", true}, {"INS2_PAID", false}});
        }
        const std::string status = sent                                                   ? "S"
                                   : plan.state == ClaimState::Pending && invoice % 2 == 0 ? "P"
                                                                                           : "";
        f.insert(f.end(), {{"INS1_BILL", plan.state != ClaimState::NotBilled},
                           {"INS1_STAT", status},
                           {"INS1_PAID", plan.state == ClaimState::Paid}});
        if (sent)
            f.emplace_back("INS1_DATE", Plus(dos, 4));
        if (plan.features & BlankRelation)
            replace(f, "INS1_GREL", std::string());
        for (size_t i = 0; i < diags.size(); ++i)
            f.emplace_back("DIAG" + std::to_string(i + 1), diags[i]);
        addClaimDetails(f, plan, invoice, dos, hostile, medicare);
        writer(tbl::Billing).add(f);

        TableWriter detail = writer(tbl::BillingDetail);
        int item = 0;
        for (const LineRow &l : lines)
            detail.add({{"INVOICE", int64_t(invoice)}, {"ITEM", int64_t(++item)}, {"CODE", l.code},
                        {"CODE_TYPE", l.codeType}, {"BILL_PAT", l.billPat}, {"EMPLOYEE", l.employee},
                        {"DATE", l.date}, {"END_DATE", DateOrNull(l.endDate)}, {"UNITS", l.units},
                        {"EXTENDED", MoneyValue{l.cents}}, {"MOD1", l.mods[0]}, {"MOD2", l.mods[1]},
                        {"MOD3", l.mods[2]}, {"MOD4", l.mods[3]}, {"Local1", l.local1}, {"MED_POS", l.pos},
                        {"MED_TOS", l.tos}, {"DIAG", l.pointers}, {"EMG", l.emg}, {"NDC_Code", l.ndc},
                        {"NDCUnits", l.ndcUnits}, {"NDCTYPE", l.ndcType}});
        summary_.lines += item;

        if (sent) {
            // Earlier sends, a batch per ten claims.
            writer(tbl::BillingHistory)
                .add({{"INVOICE", int64_t(invoice)}, {"BATCH", int64_t(1 + sentCount_++ / 10)},
                      {"BILL_CODE", patient.primary.payer->code}, {"BILL_TYPE", "1"},
                      {"DESC", patient.primary.payer->company}, {"METHOD", "E"}, {"DATE", Plus(dos, 4)},
                      {"NOTES", FormatYYMMDD(Plus(dos, 4).days) + "093015"}});
        }
    }

    static void replace(Fields &f, std::string_view name, FieldValue value)
    {
        for (auto &field : f)
            if (field.first == name)
                field.second = std::move(value);
    }

    // Referring doctor, facility, accident, work and hospital dates, notes
    // and the chiropractic condition of a claim.
    void addClaimDetails(Fields &f, const PlannedClaim &plan, int invoice, DateValue dos, bool hostile,
                         bool medicare)
    {
        const unsigned features = plan.features;
        const bool chiro = options_.kind == PracticeKind::Chiropractic;
        if (features & Referring)
            f.emplace_back("REF_CODE", hostile ? HostileReferring().code : invoice % 2 ? "REF001" : "REF002");
        if (features & (Hospital | Ambulance))
            f.emplace_back("FACILITY", "FAC001");
        else if (features & Nursing)
            f.emplace_back("FACILITY", "FAC002");
        if (features & Hospital)
            f.insert(f.end(), {{"HOSP1", Plus(dos, -1)}, {"HOSP2", Plus(dos, 3)}});
        if (features & AutoAccident) {
            const DateValue accident = Plus(dos, -3);
            f.insert(f.end(), {{"ACC_TYPE", "A"}, {"ACC_STATE", "OR"}, {"ACC_DATE", accident},
                               {"LAST_XRAY", accident}});
        }
        if (features & WorkAccident) {
            const DateValue accident = Plus(dos, -1);
            f.insert(f.end(), {{"ACC_TYPE", "E"}, {"ACC_DATE", accident}, {"WORK1", accident},
                               {"WORK2", Plus(dos, 14)}, {"WORK_LAST", accident}, {"WORKRETURN", Plus(dos, 15)}});
        }
        if (features & Pregnancy)
            f.insert(f.end(), {{"SYMPTOM", "P"}, {"SYMPT_DATE", Plus(dos, -70)}});
        else if (rng_.chance(50))
            f.emplace_back("SYMPT_DATE", Plus(dos, -rng_.between(1, 20)));
        if (features & (DrugNdc | DrugNdcMg))
            f.emplace_back("LAST_RX", dos);
        if (features & PriorAuth)
            f.emplace_back("INS1_PRIOR", "PA" + rng_.digits(8));
        if (features & CertNote)
            f.emplace_back("LOCAL1", "@CER SCHOOL SPORTS CERTIFICATION COMPLETED");
        else if (features & AddNote)
            f.emplace_back("LOCAL1", hostile ? "@ADD CALL*BACK~ ASAP: 'URGENT' ^"
                                               : "@ADD OFFICE NOTES AVAILABLE ON REQUEST");
        if (features & Ambulance)
            f.emplace_back("NOTES", "PATIENT REQUIRES STRETCHER TRANSPORT.\nDIALYSIS MON/WED/FRI.");
        if (chiro) {
            static const char *const natures[] = {"A", "C", "D", "M"};
            f.emplace_back("NATURE_CODE", rng_.pick(std::span<const char *const>(natures)));
            const bool xray = rng_.chance(40);
            f.emplace_back("XRAY", xray ? "Y" : "N");
            if (xray && !(features & AutoAccident))
                f.emplace_back("LAST_XRAY", Plus(dos, -rng_.between(5, 60)));
            if (medicare)
                f.emplace_back("Acute_Date", Plus(dos, -rng_.between(3, 30)));
        }
    }

    PracticeStore &store_;
    const DemoOptions &options_;
    DemoRandom rng_;
    std::span<const Provider> providers_;
    std::vector<PatientRow> patients_;
    std::map<std::string, size_t> patientIndex_;
    DemoSummary summary_;
    int sentCount_ = 0;
};

} // namespace

DemoSummary GenerateDemoPractice(PracticeStore &store, const DemoOptions &options)
{
    if (options.largeClaims < 0)
        throw std::invalid_argument("the number of claims cannot be negative");
    return Generator(store, options).run();
}

} // namespace demo
