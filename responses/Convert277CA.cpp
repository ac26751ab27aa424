#include "Convert277CA.h"

#include <map>
#include <vector>

namespace {

const std::string Rule(87, '-');

// Categories A3, A6, A7 and A8 reject, whatever action code a payer sends
// with them; "U" rejects whatever the category.
bool RejectingCategory(const std::string &category)
{
    return category == "A3" || category == "A6" || category == "A7" || category == "A8";
}

// What the STC segments of one level said: their lines in order, and the
// worst status among them.
class LevelStatus {
public:
    void Stc(const AckElements &e)
    {
        bool rejected = e.opt(3) == "U";
        // STC01 and, when given, the further statuses STC10 and STC11.
        for (const size_t n : {size_t(1), size_t(10), size_t(11)}) {
            if (e.opt(n).empty())
                continue;
            const StringList parts = e.components(n);
            rejected = rejected || RejectingCategory(parts[0]);
            lines.push_back("Status Category: " + parts[0]);
            lines.push_back("Status Code: " + Part(parts, 1) + (Part(parts, 2).empty() ? "" : "\tEntity: " + parts[2]));
        }
        if (!e.opt(12).empty())
            lines.push_back("STC12 Message: " + e[12]);
        if (billed.empty())
            billed = e.opt(4);
        if (rejected)
            worst = Worst::Rejected;
        else if (e.opt(3) == "WQ" && worst != Worst::Rejected)
            worst = Worst::Accepted;
        else if (worst == Worst::None)
            worst = Worst::Unknown;
    }

    // The totals that follow a receiver's or provider's status.
    void Total(const std::string &label, const std::string &qualifier, const std::string &value)
    {
        static const std::map<std::string, std::string> names = {
            {"90", "Accepted Quantity"}, {"QA", "Accepted Quantity"}, {"AA", "Rejected Quantity"},
            {"QC", "Rejected Quantity"}, {"YU", "Accepted Amount"},   {"YY", "Rejected Amount"},
        };
        const auto name = names.find(qualifier);
        lines.push_back("   " + (name != names.end() ? name->second : label + " " + qualifier) + ": " + value);
    }

    std::string Text() const
    {
        switch (worst) {
        case Worst::Rejected:
            return "Rejected";
        case Worst::Accepted:
            return "Accepted";
        case Worst::Unknown:
            return "Unknown";
        case Worst::None:
            break;
        }
        return "";
    }

    bool Empty() const { return lines.empty(); }

    std::vector<std::string> lines;
    std::string billed; // STC04 of the first status that gave one

private:
    static const std::string &Part(const StringList &parts, size_t i)
    {
        static const std::string absent;
        return i < parts.size() ? parts[i] : absent;
    }

    enum class Worst { None, Unknown, Accepted, Rejected } worst = Worst::None;
};

// One service line of a claim and its own status.
struct ServiceLine {
    std::string procedure, charge, date;
    LevelStatus status;
};

// The values of a claim; a new claim starts from nothing.
struct ClaimValues {
    std::string account, claimNumber, payerClaimNumber, serviceDate, billType;
    LevelStatus status;
    std::vector<ServiceLine> lines;
};

class Report277CA {
public:
    Report277CA(const std::string &clearinghouse, const std::string &fileEntry, ReportColour colour)
        : tmhp(clearinghouse == "TMHP"), fileEntry(fileEntry)
    {
        r.colour = colour;
    }

    void Segment(const AckElements &e)
    {
        static const std::map<std::string, void (Report277CA::*)(const AckElements &)> rules = {
            {"ISA", &Report277CA::ISA}, {"ST", &Report277CA::ST},   {"SE", &Report277CA::SE},
            {"NM1", &Report277CA::NM1}, {"DTP", &Report277CA::DTP}, {"TRN", &Report277CA::TRN},
            {"STC", &Report277CA::STC}, {"REF", &Report277CA::REF}, {"QTY", &Report277CA::QTY},
            {"AMT", &Report277CA::AMT}, {"SVC", &Report277CA::SVC},
        };
        const auto rule = rules.find(e.tag());
        if (rule != rules.end())
            (this->*rule->second)(e);
    }

    // A file that ends inside a level still shows what was read of it.
    void End() { WritePending(); }

    AckReport r;

private:
    // NM103, with ", " and NM104 when the first name was sent.
    static std::string PersonName(const AckElements &e)
    {
        if (e.count() > 4)
            return e[3] + ", " + e[4];
        return e.count() == 4 ? e[3] : "";
    }

    void ISA(const AckElements &e)
    {
        WritePending();
        r.write("\t\t277CA Health Care Claim Acknowledgement");
        r.write("");
        interchange = e[13];
        dateTime = IsaDateText(e[9], e[10]);
        BeginSource();
        loop = "1000";
    }

    // A transaction starts its hierarchy afresh.
    void ST(const AckElements &)
    {
        WritePending();
        BeginSource();
        loop = "1000";
    }

    void SE(const AckElements &)
    {
        WritePending();
        loop = "1000";
    }

    void NM1(const AckElements &e)
    {
        const std::string &qualifier = e[1];
        if (qualifier == "QC") {
            WritePending();
            BeginPatient();
            patient = PersonName(e);
            memberId = e.opt(9);
            loop = "2100D";
        } else if (qualifier == "AY" || qualifier == "PR") {
            WritePending();
            BeginSource();
            senderName = PersonName(e);
            senderId = e.opt(9);
            loop = "2100A";
        } else if (qualifier == "41") {
            // A source's status is shown with its first receiver.
            if (!SourcePending())
                WritePending();
            BeginReceiver();
            receiverName = PersonName(e);
            receiverId = e.opt(9);
            loop = "2100B";
        } else if (qualifier == "85") {
            // The source's and receiver's statuses are shown in the header of
            // their first provider.
            if (!SourcePending() && !ReceiverPending())
                WritePending();
            BeginProvider();
            providerName = e.count() > 4 ? e[4] + " " + e[3] : e[3];
            providerId = e.opt(9);
            loop = "2100C";
        }
    }

    void DTP(const AckElements &e)
    {
        if (e[1] != "472")
            return;
        const std::string date = e[2] == "RD8" ? e[3] : CcyymmddText(e[3]);
        if (loop == "2220D")
            claim.lines.back().date = date;
        else
            claim.serviceDate = date;
    }

    void TRN(const AckElements &e)
    {
        if (loop == "2100A") {
            loop = "2200A";
        } else if (loop == "2100B") {
            batch837 = e[2];
            batchId = tmhp ? TmhpBatchId() : e[2];
            loop = "2200B";
        } else if (loop == "2100C") {
            loop = "2200C";
        } else if (loop == "2100D" || loop == "2200D" || loop == "2220D") {
            // A further TRN under the same patient begins that patient's next claim.
            if (loop != "2100D") {
                WriteClaim();
                BeginClaim();
            }
            claim.account = e[2];
            loop = "2200D";
        }
    }

    // The status of the level the STC stands in.
    LevelStatus *StatusOfLoop()
    {
        if (loop == "2100A" || loop == "2200A")
            return &sourceStatus;
        if (loop == "2100B" || loop == "2200B")
            return &receiverStatus;
        if (loop == "2100C" || loop == "2200C")
            return &providerStatus;
        if (loop == "2100D" || loop == "2200D")
            return &claim.status;
        if (loop == "2220D")
            return &claim.lines.back().status;
        return nullptr;
    }

    void STC(const AckElements &e)
    {
        if (LevelStatus *status = StatusOfLoop())
            status->Stc(e);
    }

    void QTY(const AckElements &e) { Total("Quantity", e); }
    void AMT(const AckElements &e) { Total("Amount", e); }

    void Total(const std::string &label, const AckElements &e)
    {
        LevelStatus *status = StatusOfLoop();
        if (status && status != &claim.status && loop != "2220D")
            status->Total(label, e[1], e[2]);
    }

    // A service line of the claim; its STC, REF and DTP follow it.
    void SVC(const AckElements &e)
    {
        if (loop != "2200D" && loop != "2220D")
            return;
        std::string procedure;
        for (const std::string &part : e.components(1))
            procedure += (procedure.empty() ? "" : ":") + part;
        claim.lines.push_back({procedure, e.opt(2), "", {}});
        loop = "2220D";
    }

    void REF(const AckElements &e)
    {
        const std::string &qualifier = e[1];
        if (qualifier == "BT")
            r.write("");
        else if (qualifier == "D9")
            claim.claimNumber = e[2];
        else if (qualifier == "EJ")
            claim.account = e[2];
        else if (qualifier == "BLT")
            claim.billType = e[2];
        else if (qualifier == "1K")
            claim.payerClaimNumber = e[2];
    }

    // The text after the entry's first "." up to the next one.
    std::string TmhpBatchId() const
    {
        const size_t first = fileEntry.find('.');
        if (first == std::string::npos)
            return "";
        const size_t second = fileEntry.find('.', first + 1);
        return second == std::string::npos ? "" : fileEntry.substr(first + 1, second - first - 1);
    }

    // Each level starts empty: what the file does not say of it stays empty,
    // and nothing of the level before it shows through.
    void BeginSource()
    {
        senderName.clear();
        senderId.clear();
        sourceStatus = {};
        sourceWritten = false;
        BeginReceiver();
    }

    void BeginReceiver()
    {
        receiverName.clear();
        receiverId.clear();
        batchId.clear();
        batch837.clear();
        receiverStatus = {};
        receiverWritten = false;
        BeginProvider();
    }

    void BeginProvider()
    {
        providerName.clear();
        providerId.clear();
        providerStatus = {};
        BeginPatient();
    }

    void BeginPatient()
    {
        patient.clear();
        memberId.clear();
        BeginClaim();
    }

    void BeginClaim() { claim = {}; }

    bool SourcePending() const { return loop == "2100A" || loop == "2200A"; }
    bool ReceiverPending() const { return loop == "2100B" || loop == "2200B"; }
    bool ProviderPending() const { return loop == "2100C" || loop == "2200C"; }
    bool ClaimPending() const { return loop == "2100D" || loop == "2200D" || loop == "2220D"; }

    // Behind a billing provider the first patient brings the provider's
    // header; behind a patient, the next level completes the claim. A
    // receiver or source level with a status of its own and no provider
    // under it gets a header of its own.
    void WritePending()
    {
        if (ProviderPending())
            WriteProviderHeader();
        else if (ClaimPending())
            WriteClaim();
        else if ((SourcePending() || ReceiverPending()) && UnwrittenStatus())
            WriteBatchHeader(receiverStatus.billed);
    }

    bool UnwrittenStatus() const
    {
        return (!sourceWritten && !sourceStatus.Empty()) || (!receiverWritten && !receiverStatus.Empty());
    }

    void WriteBatchHeader(const std::string &billed)
    {
        r.write(" Date Time:\t" + dateTime + "\t\t" + "Interchange: " + interchange + "\t" + "Billed Amount: " + billed);
        r.write(" Sender:\t" + senderName + "(" + senderId + ")" + "\t\t" + "   Receiver: " + "\t" + receiverName + "(" +
                receiverId + ")");
        r.write(" Batch ID:\t" + batchId + "\t\t\t\t" + "837 Batch ID: " + batch837);
        // The source's and receiver's statuses are shown once, under the
        // first header of their batch.
        if (!sourceWritten)
            WriteStatus("   Sender Status: ", sourceStatus, true);
        if (!receiverWritten)
            WriteStatus("   Receiver Status: ", receiverStatus, true);
        sourceWritten = receiverWritten = true;
    }

    void WriteProviderHeader()
    {
        WriteBatchHeader(providerStatus.billed);
        r.write(Rule);
        r.write(" Provider: " + providerName + " (" + providerId + ")" + "\t\t");
        WriteStatus("   Provider Status: ", providerStatus);
    }

    // A batch's total stands beside its status; a provider's is in its header.
    void WriteStatus(const std::string &label, const LevelStatus &status, bool withTotal = false)
    {
        if (status.Empty())
            return;
        Alarm(status);
        r.write(label + status.Text() + (withTotal && !status.billed.empty() ? "\t\tBilled Amount: " + status.billed : ""));
        WriteLines(status.lines);
    }

    void WriteClaim()
    {
        r.write(Rule);
        r.write("  Patient:\t" + patient + "\t\t" + "MemberID:" + "\t" + memberId + "\t" + "Account: " + claim.account);
        Alarm(claim.status);
        r.write("   Claim:\t" + claim.claimNumber + "\t\t" + "DOS: " + claim.serviceDate + "\t\t\t\t" + "Status: " +
                claim.status.Text());
        if (!claim.billType.empty())
            r.write("   Billed Amount: " + claim.status.billed + "\t\t" + "Type of Bill: " + claim.billType);
        else
            r.write("   Billed Amount: " + claim.status.billed);
        if (!claim.payerClaimNumber.empty())
            r.write("   Payer Claim Number: " + claim.payerClaimNumber);
        WriteLines(claim.status.lines);
        for (const ServiceLine &line : claim.lines) {
            Alarm(line.status);
            r.write("   Service Line: " + line.procedure + "\t" + "Charge: " + line.charge + "\t" + "DOS: " + line.date +
                    "\t" + "Status: " + line.status.Text());
            WriteLines(line.status.lines);
        }
    }

    // A rejection at any level turns the view red, as a rejected set does in a 999.
    void Alarm(const LevelStatus &status)
    {
        if (status.Text() == "Rejected")
            r.setColour(ReportColour::Red);
    }

    void WriteLines(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines)
            r.write(line);
    }

    const bool tmhp;
    const std::string fileEntry;
    std::string loop;
    std::string dateTime, interchange;
    std::string senderName, senderId;
    LevelStatus sourceStatus;
    bool sourceWritten = false;
    std::string receiverName, receiverId, batchId, batch837;
    LevelStatus receiverStatus;
    bool receiverWritten = false;
    std::string providerName, providerId;
    LevelStatus providerStatus;
    std::string patient, memberId;
    ClaimValues claim;
};

} // namespace

AckReport Convert277CAReport(const std::string &fileText, const std::string &clearinghouse, const std::string &fileEntry,
                             ReportColour colour)
{
    Report277CA report(clearinghouse, fileEntry, colour);
    RunConversion(report.r, fileText, report);
    return report.r;
}
