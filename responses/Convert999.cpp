#include "Convert999.h"

#include "TextHelpers.h"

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
    {"I5", "  Reason: Implementation one or more segments in error"},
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

// TA105: interchange note code.
constexpr Reason NoteReasons[] = {
    {"000", "  Reason: No error"},
    {"001", "  Reason: The interchange control numbers in the header and trailer do not match"},
    {"002", "  Reason: This standard as noted in the control standards identifier is not supported"},
    {"003", "  Reason: This version of the controls is not supported"},
    {"004", "  Reason: The segment terminator is invalid"},
    {"005", "  Reason: Invalid interchange ID qualifier for sender"},
    {"006", "  Reason: Invalid interchange sender ID"},
    {"007", "  Reason: Invalid interchange ID qualifier for receiver"},
    {"008", "  Reason: Invalid interchange receiver ID"},
    {"009", "  Reason: Unknown interchange receiver ID"},
    {"010", "  Reason: Invalid authorization information qualifier value"},
    {"011", "  Reason: Invalid authorization information value"},
    {"012", "  Reason: Invalid security information qualifier value"},
    {"013", "  Reason: Invalid security information value"},
    {"014", "  Reason: Invalid interchange date value"},
    {"015", "  Reason: Invalid interchange time value"},
    {"016", "  Reason: Invalid interchange standards identifier value"},
    {"017", "  Reason: Invalid interchange version ID value"},
    {"018", "  Reason: Invalid interchange control number value"},
    {"019", "  Reason: Invalid acknowledgment requested value"},
    {"020", "  Reason: Invalid test indicator value"},
    {"021", "  Reason: Invalid number of included groups value"},
    {"022", "  Reason: Invalid control structure"},
    {"023", "  Reason: Improper (premature) end-of-file (transmission)"},
    {"024", "  Reason: Invalid interchange content (e.g., invalid GS segment)"},
    {"025", "  Reason: Duplicate interchange control number"},
    {"026", "  Reason: Invalid data element separator"},
    {"027", "  Reason: Invalid component element separator"},
    {"028", "  Reason: Invalid delivery date in deferred delivery request"},
    {"029", "  Reason: Invalid delivery time in deferred delivery request"},
    {"030", "  Reason: Invalid delivery time code in deferred delivery request"},
    {"031", "  Reason: Invalid grade of service code"},
};

const std::string Rule(81, '=');

// IK501, AK501 and AK901. M, W and X reject as R does, for a reason of their own.
std::string StatusText(const std::string &status)
{
    const std::string code = UpperCase(status);
    if (code == "A")
        return "Accepted";
    if (code == "E")
        return "Accepted with errors";
    if (code == "P")
        return "Partial Acceptance";
    if (code == "R")
        return "REJECTED";
    if (code == "M")
        return "REJECTED (message authentication code failed)";
    if (code == "W")
        return "REJECTED (assurance failed validity tests)";
    if (code == "X")
        return "REJECTED (content after decryption could not be analyzed)";
    return "Unknown (" + status + ")";
}

bool Rejecting(const std::string &status)
{
    const std::string code = UpperCase(status);
    return code == "R" || code == "M" || code == "W" || code == "X";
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
            const auto rule = rules->find(e.tag());
            if (rule != rules->end()) {
                (this->*rule->second)(e);
                return;
            }
        }
    }

    void End() {}

    AckReport r;

private:
    // A rejection is red; errors noted and anything unknown are a warning,
    // and a warning colour never replaces the red of a rejection.
    void Alarm(const std::string &status)
    {
        if (Rejecting(status))
            r.setColour(ReportColour::Red);
        else if (UpperCase(status) != "A" && r.colour != ReportColour::Red)
            r.setColour(ReportColour::Blue);
    }

    void ISA(const AckElements &e)
    {
        r.write(form == AckForm::Ack999 ? "\t\t\t999 5010 Acknowledgment" : "\t\t\t997 Functional Acknowledgment");
        dateText = IsaDateText(e[9], e[10]);
    }

    // The interchange's own acknowledgment: which interchange, and what its
    // envelope was found to be.
    void TA1(const AckElements &e)
    {
        r.write("");
        const std::string &status = e[4];
        const std::string code = UpperCase(status);
        std::string line = "File Status: ";
        if (code == "A")
            line += "Accepted but may contain errors";
        else if (code == "E")
            line += "Accepted with errors";
        else if (code == "R")
            line += "REJECTED";
        else
            line += "Unknown (" + status + ")";
        if (!e.opt(5).empty())
            line += "  Note Code: " + e[5] + ReasonText(NoteReasons, e[5]);
        Alarm(status);
        r.write(line);
        r.write("Interchange: " + e[1] + "\t" + "Date: " + IsaDateText(e[2], e[3]));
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
            type = "Unknown (" + code + ")";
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

    // The loop and the code of an AK3, and the reference of an AK4, may be
    // left out: what was sent is shown.
    void AK3(const AckElements &e)
    {
        std::string line = e.opt(3).empty() ? "" : "Loop: " + e[3] + "\t";
        line += "Segment: " + e[1] + "\t" + "Position: " + e[2];
        if (!e.opt(4).empty())
            line += "\tCode: " + e[4];
        r.write(line);
    }

    void AK4(const AckElements &e)
    {
        const std::string &error = e[3];
        r.write("Element: " + e[1] + (e[2].empty() ? "" : "\tRef: " + e[2]) + "\t" + "Error: " + error);
        if (!e.opt(4).empty())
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
        for (size_t n = firstError; n <= 6; ++n)
            if (!e.opt(n).empty())
                r.write("Error: " + e[n] + ReasonText(SetReasons, e[n]));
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

    // Errors noted are a warning; a group partly accepted has rejected sets,
    // and a status not understood may hide some: red.
    void AK9(const AckElements &e)
    {
        const std::string &status = e[1];
        if (UpperCase(status) == "E")
            Alarm(status);
        else if (UpperCase(status) != "A")
            r.setColour(ReportColour::Red);
        r.write("");
        r.write(Rule);
        r.write("Sent: " + e[2] + "\t" + "Received: " + e[3] + "\t\t" + "Accepted: " + e[4]);
        std::string line = "Group Status: " + StatusText(status);
        if (UpperCase(status) == "P")
            line += " (" + e[4] + " of " + e[3] + " received sets accepted)";
        r.write(line);
        for (size_t n = 5; n <= 9; ++n)
            if (!e.opt(n).empty())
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
