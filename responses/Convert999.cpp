#include "Convert999.h"

#include <array>
#include <map>

namespace {

struct Reason {
    const char *code;
    const char *text;
};

// IK502: transaction set syntax error.
constexpr Reason SetReasons[] = {
    {"1", "  Reason: Transaction set not supported"},
    {"2", "  Reason: Transaction set trailer missing"},
    {"3", "  Reason: Transaction set control number in header and trailer do not match"},
    {"4", "  Reason: Number of included segments does not match actual count"},
    {"5", "  Reason: One or more segments in error"},
    {"6", "  Reason: Missing or invalid transaction set identifier"},
    {"7", "  Reason: Missing or invalid transaction set control number"},
    {"8", "  Reason: Authentication key name unknown"},
    {"9", "  Reason: Encryption key name unknown"},
    {"10", "  Reason: Requested service (authentication or encrypted) not available"},
    {"11", "  Reason: Unknown security recipient"},
    {"12", "  Reason: Incorrect message length (Encryption Only)"},
    {"13", "  Reason: Message authentication code failed"},
    {"15", "  Reason: Unknown security originator"},
    {"16", "  Reason: Syntax error in decrypted text"},
    {"17", "  Reason: Security not supported"},
    {"18", "  Reason: Transaction set not in functional group"},
    {"19", "  Reason: Invalid transaction set implementation convention reference"},
    {"23", "  Reason: Transaction set control number not unique within the functional group"},
    {"24", "  Reason: S3E security end segment missing for S3S security start segment"},
    {"25", "  Reason: S3S security start segment missing for S3E security end segment"},
    {"26", "  Reason: S4E security end segment missing for S4S security start segment"},
    {"27", "  Reason: S4S security start missing for S4E security end segment"},
    {"I5", "  Reason: Implementation one or mor segments in error"},
    {"I6", "  Reason: Implementation convention not supported"},
};

// IK304: segment syntax error.
constexpr Reason SegmentReasons[] = {
    {"1", "  Reason: Unrecognized segment ID"},
    {"2", "  Reason: Unexpected segment"},
    {"3", "  Reason: Required segment missing"},
    {"4", "  Reason: Loop occurs over maximum times"},
    {"5", "  Reason: Segment exceeds maximum use"},
    {"6", "  Reason: Segment not in defined transaction set"},
    {"7", "  Reason: Segment not in proper sequence"},
    {"8", "  Reason: Segment has data element errors"},
    {"I4", "  Reason: Implementation \"Not Used\" segment present"},
    {"I6", "  Reason: Implementation dependent segment missing"},
    {"I7", "  Reason: Implementation loop occurs under minimum times"},
    {"I8", "  Reason: Implementation segment below minimum use"},
    {"I9", "  Reason: Implementation dependent \"Not Used\" segment present"},
};

// IK403: data element syntax error.
constexpr Reason ElementReasons[] = {
    {"1", "  Reason: Required data element missing"},
    {"2", "  Reason: Conditional required data element missing"},
    {"3", "  Reason: Too many data elements"},
    {"4", "  Reason: Data element too short"},
    {"5", "  Reason: Data element too long"},
    {"6", "  Reason: Invalid character in data element"},
    {"7", "  Reason: Invalid code value"},
    {"8", "  Reason: Invalid date"},
    {"9", "  Reason: Invalid time"},
    {"10", "  Reason: Exclusion condition violated"},
    {"12", "  Reason: Too many repetitions"},
    {"13", "  Reason: Too many components"},
    {"I10", "  Reason: Implementation \"Not Used\" data element present"},
    {"I11", "  Reason: Implementation too few repetitions"},
    {"I12", "  Reason: Implementation pattern match failure"},
    {"I13", "  Reason: Implementation dependent \"Not Used\" data element present"},
    {"I6", "  Reason: Code value not used in implementation"},
    {"I9", "  Reason: Implementation dependent data element missing"},
};

// An unlisted code adds nothing.
template <size_t N>
std::string ReasonText(const Reason (&table)[N], const std::string &code)
{
    for (const Reason &r : table)
        if (code == r.code)
            return r.text;
    return "";
}

const std::string Rule(81, '=');

std::string StatusText(const std::string &code)
{
    if (code == "A")
        return "Accepted";
    if (code == "R")
        return "REJECTED";
    return "Partial Acceptance";
}

// The 999 and its older form, the 997, read the envelope, AK1 to AK4 and AK9
// alike; they differ in the title, the TA1 note code and the set detail.
enum class AckForm { Ack999, Ack997 };

class FunctionalAckReport {
public:
    FunctionalAckReport(AckForm form, ReportColour colour) : form(form) { r.colour = colour; }

    void Segment(const AckElements &e)
    {
        using Handler = void (FunctionalAckReport::*)(const AckElements &);
        static const std::map<std::string, Handler> shared = {
            {"ISA", &FunctionalAckReport::ISA}, {"TA1", &FunctionalAckReport::TA1},
            {"GS", &FunctionalAckReport::GS},   {"AK1", &FunctionalAckReport::AK1},
            {"AK2", &FunctionalAckReport::AK2}, {"AK3", &FunctionalAckReport::AK3},
            {"AK4", &FunctionalAckReport::AK4}, {"AK9", &FunctionalAckReport::AK9},
        };
        static const std::map<std::string, Handler> only999 = {
            {"IK5", &FunctionalAckReport::IK5}, {"IK3", &FunctionalAckReport::IK3},
            {"CTX", &FunctionalAckReport::CTX}, {"IK4", &FunctionalAckReport::IK4},
        };
        static const std::map<std::string, Handler> only997 = {
            {"AK5", &FunctionalAckReport::AK5},
        };
        const auto &own = form == AckForm::Ack999 ? only999 : only997;
        for (const auto *rules : {&shared, &own}) {
            const auto rule = rules->find(e.id());
            if (rule != rules->end()) {
                (this->*rule->second)(e);
                return;
            }
        }
    }

    void End() {}

    AckReport r;

private:
    // A warning colour never replaces the red of a rejection.
    void Alarm(const std::string &status)
    {
        if (status == "R")
            r.setColour(ReportColour::Red);
        else if (status != "A" && r.colour != ReportColour::Red)
            r.setColour(ReportColour::Blue);
    }

    void ISA(const AckElements &e)
    {
        r.write(form == AckForm::Ack999 ? "\t\t\t999 5010 Acknowledgment" : "\t\t\t997 Functional Acknowledgment");
        dateText = IsaDateText(e[9], e[10]);
    }

    void TA1(const AckElements &e)
    {
        r.write("");
        const std::string &status = e[4];
        if (status == "A")
            r.write("File Status: Accepted but may contain errors");
        else if (status == "R" && form == AckForm::Ack999)
            r.write("File Status: REJECTED  Note Code: " + e[5]);
        else if (status == "R")
            r.write("File Status: REJECTED");
        else
            r.write("File Status: Partial Acceptance");
        Alarm(status);
        r.write("");
    }

    void GS(const AckElements &e)
    {
        groupSender = e[2];
        groupReceiver = e[3];
        dateText = CcyymmddText(e[4]);
    }

    void AK1(const AckElements &e)
    {
        const std::string &code = e[1];
        std::string type;
        if (code == "HC")
            type = "837 Claim File";
        else if (code == "HS")
            type = "270 Eligibility Request";
        else if (code == "HB")
            type = "271 Eligibility Response";
        else
            type = "Unknown (" + e[2] + ")";
        r.write("File Control ID: " + e[2] + "\t" + "Transaction Type Received: " + type);
        r.write("Date: " + dateText + "\t" + "Sender: " + groupSender + "\t\t" + "Receiver: " + groupReceiver);
        r.write("");
        r.write(Rule);
    }

    void AK2(const AckElements &e)
    {
        r.write("");
        r.write("Batch: " + e[2]);
    }

    void AK3(const AckElements &e)
    {
        r.write("Loop: " + e[3] + "\t" + "Segment: " + e[1] + "\t" + "Position: " + e[2] + "\t" + "Code: " + e[4]);
    }

    void AK4(const AckElements &e)
    {
        r.write("Element: " + e[1] + "\t" + "Ref: " + e[2] + "\t" + "Error: " + e[3]);
        if (e.count() > 4)
            r.write("\tData: " + e[4]);
    }

    // IK502 is told as a reason; the further codes follow as errors.
    void IK5(const AckElements &e) { SetStatus(e, ReasonText(SetReasons, e.count() > 2 ? e[2] : ""), 3); }

    // The 997's AK5 carries no reason text: all its codes, AK502 on, are errors.
    void AK5(const AckElements &e) { SetStatus(e, "", 2); }

    void SetStatus(const AckElements &e, const std::string &reason, size_t firstError)
    {
        Alarm(e[1]);
        r.write("Batch Status: " + StatusText(e[1]) + reason);
        WriteErrors(e, firstError, 6);
    }

    void IK3(const AckElements &e)
    {
        std::string line = " Segment: " + e[1];
        if (e.count() > 2)
            line += "  Pos: " + e[2];
        if (e.count() > 3)
            line += "  Loop: " + e[3];
        if (e.count() > 4)
            line += ReasonText(SegmentReasons, e[4]);
        r.write(line);
    }

    void CTX(const AckElements &e)
    {
        const StringList context = e.components(1);
        if (context[0] == "CLM01")
            r.write(" Claim Identifier: " + e.component(context, 1, 1));
        else
            r.write("Context: " + e[1]);
        static const std::array<const char *, 5> labels = {
            " Segment: ", " Position in Tran Set: ", " Loop: ", " Element: ", " Reference: "};
        std::string line;
        for (size_t n = 2; n < 2 + labels.size(); ++n)
            if (e.count() > n)
                line += labels[n - 2] + e[n];
        r.write(line);
    }

    void IK4(const AckElements &e)
    {
        const StringList position = e.components(1);
        std::string line = " Pos: " + position[0];
        if (position.size() > 1)
            line += " Sub-Pos: " + position[1];
        if (position.size() > 2)
            line += " Repeat: " + position[2];
        if (e.count() > 3)
            line += ReasonText(ElementReasons, e[3]);
        r.write(line);
        if (e.count() > 4)
            r.write("   Bad Data: " + e[4]);
    }

    void AK9(const AckElements &e)
    {
        if (e[1] != "A")
            r.setColour(ReportColour::Red);
        r.write("");
        r.write(Rule);
        r.write("Sent: " + e[2] + "\t" + "Received: " + e[3] + "\t\t" + "Accepted: " + e[4]);
        r.write("Group Status: " + StatusText(e[1]));
        WriteErrors(e, 5, 9);
    }

    void WriteErrors(const AckElements &e, size_t first, size_t last)
    {
        for (size_t n = first; n <= last; ++n)
            if (e.count() > n)
                r.write("Error: " + e[n]);
    }

    const AckForm form;
    std::string dateText, groupSender, groupReceiver;
};

AckReport Convert(AckForm form, const std::string &fileText, ReportColour colour)
{
    FunctionalAckReport report(form, colour);
    RunConversion(report.r, fileText, report);
    return report.r;
}

} // namespace

AckReport Convert999Report(const std::string &fileText, ReportColour colour)
{
    return Convert(AckForm::Ack999, fileText, colour);
}

AckReport Convert997Report(const std::string &fileText, ReportColour colour)
{
    return Convert(AckForm::Ack997, fileText, colour);
}
