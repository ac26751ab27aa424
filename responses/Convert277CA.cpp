#include "Convert277CA.h"

#include <array>
#include <map>

namespace {

const std::string Rule(87, '-');

// Categories A3, A6, A7 and A8 reject the claim, whatever action code a payer
// sends with them.
std::string StatusText(const std::string &category, const std::string &action)
{
    if (category == "A3" || category == "A6" || category == "A7" || category == "A8" || action == "U")
        return "Rejected";
    return action == "WQ" ? "Accepted" : "Unknown";
}

class Report277CA {
    // Category, status code and free text of an STC.
    using Messages = std::array<std::string, 3>;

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
            {"STC", &Report277CA::STC}, {"REF", &Report277CA::REF},
        };
        const auto rule = rules.find(e.id());
        if (rule != rules.end())
            (this->*rule->second)(e);
    }

    // A file that ends inside a provider or patient still shows what was read of it.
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

    static void TakeId(const AckElements &e, std::string &id)
    {
        if (e.count() > 9)
            id = e[9];
    }

    void ISA(const AckElements &e)
    {
        WritePending();
        r.write("\t\t277CA Health Care Claim Acknowledgement");
        r.write("");
        interchange = e[13];
        dateTime = IsaDateText(e[9], e[10]);
        loop = "1000";
    }

    void ST(const AckElements &)
    {
        WritePending();
        loop = "1000";
    }

    void SE(const AckElements &)
    {
        WriteBlock();
        loop = "1000";
    }

    void NM1(const AckElements &e)
    {
        const std::string &qualifier = e[1];
        if (qualifier == "QC") {
            WriteBlock();
            patient = PersonName(e);
            TakeId(e, memberId);
            loop = "2100D";
            return;
        }
        if (qualifier == "AY" || qualifier == "PR" || qualifier == "41" || qualifier == "85")
            WritePending();
        if (qualifier == "AY" || qualifier == "PR") {
            loop = "2100A";
            senderName = PersonName(e);
            TakeId(e, senderId);
        }
        if (qualifier == "41") {
            loop = "2100B";
            receiverName = PersonName(e);
            TakeId(e, receiverId);
        }
        if (qualifier == "85") {
            loop = "2100C";
            providerName = e.count() > 4 ? e[4] + " " + e[3] : e[3];
            TakeId(e, providerId);
            // A status belongs to its own provider; the IDs above carry on as sent.
            providerStatus.clear();
            providerMessages = {};
        }
    }

    void DTP(const AckElements &e)
    {
        if (e[1] != "472")
            return;
        serviceDate = e[2] == "RD8" ? e[3] : CcyymmddText(e[3]);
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
        } else if (loop == "2100D") {
            account = e[2];
            loop = "2200D";
        }
    }

    void STC(const AckElements &e)
    {
        if (e.count() <= 4)
            return;
        // X12 amounts carry their own decimal point: shown as sent.
        billed = e[4];
        const StringList category = e.components(1);
        status = StatusText(category[0], e[3]);
        messages = {"Status Category: " + category[0], "Status Code: " + e.component(category, 1, 1),
                    e.count() > 12 ? "STC12 Message: " + e[12] : ""};
        // A provider-level status speaks for every claim of that provider.
        if (ProviderPending()) {
            providerStatus = status;
            providerMessages = messages;
        }
    }

    void REF(const AckElements &e)
    {
        const std::string &qualifier = e[1];
        if (qualifier == "BT")
            r.write("");
        else if (qualifier == "D9")
            claimNumber = e[2];
        else if (qualifier == "EJ")
            account = e[2];
        else if (qualifier == "BLT")
            billType = e[2];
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

    bool ProviderPending() const { return loop == "2100C" || loop == "2200C"; }
    bool PatientPending() const { return loop == "2100D" || loop == "2200D"; }

    // A new level closes the provider or patient before it, so that no
    // claim is lost when one transaction holds several providers or payers.
    void WritePending()
    {
        if (ProviderPending() || PatientPending())
            WriteBlock();
    }

    // Behind a billing provider the first patient brings the provider's
    // header; otherwise the claim gathered so far is complete.
    void WriteBlock()
    {
        if (ProviderPending()) {
            r.write(" Date Time:\t" + dateTime + "\t\t" + "Interchange: " + interchange + "\t" + "Billed Amount: " + billed);
            r.write(" Sender:\t" + senderName + "(" + senderId + ")" + "\t\t" + "   Receiver: " + "\t" + receiverName +
                    "(" + receiverId + ")");
            r.write(" Batch ID:\t" + batchId + "\t\t\t\t" + "837 Batch ID: " + batch837);
            r.write(Rule);
            r.write(" Provider: " + providerName + " (" + providerId + ")" + "\t\t");
            if (!providerStatus.empty()) {
                Alarm(providerStatus);
                r.write("   Provider Status: " + providerStatus);
                WriteMessages(providerMessages);
            }
            return;
        }
        r.write(Rule);
        r.write("  Patient:\t" + patient + "\t\t" + "MemberID:" + "\t" + memberId + "\t" + "Account: " + account);
        Alarm(status);
        r.write("   Claim:\t" + claimNumber + "\t\t" + "DOS: " + serviceDate + "\t\t\t\t" + "Status: " + status);
        if (!billType.empty())
            r.write("   Billed Amount: " + billed + "\t\t" + "Type of Bill: " + billType);
        else
            r.write("   Billed Amount: " + billed);
        WriteMessages(messages);
    }

    // A rejection turns the view red, as a rejected set does in a 999.
    void Alarm(const std::string &blockStatus)
    {
        if (blockStatus == "Rejected")
            r.setColour(ReportColour::Red);
    }

    void WriteMessages(const Messages &lines)
    {
        for (const std::string &message : lines)
            if (!message.empty())
                r.write(message);
    }

    const bool tmhp;
    const std::string fileEntry;
    std::string loop;
    // Every value keeps its last setting until a later segment replaces it.
    std::string dateTime, interchange, senderName, senderId, receiverName, receiverId, batchId, batch837;
    std::string providerName, providerId, billed;
    std::string patient, memberId, account, claimNumber, serviceDate, status, billType;
    Messages messages;
    // The provider level's own status, shown under its header.
    std::string providerStatus;
    Messages providerMessages;
};

} // namespace

AckReport Convert277CAReport(const std::string &fileText, const std::string &clearinghouse, const std::string &fileEntry,
                             ReportColour colour)
{
    Report277CA report(clearinghouse, fileEntry, colour);
    RunConversion(report.r, fileText, report);
    return report.r;
}
