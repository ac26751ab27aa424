#include "Envelope.h"

#include "Shared.h"
#include "X12Output.h"

namespace {

const char *const ImplementationGuide = "005010X222A1";
// The AVAILITY clearinghouse expects its own application sender code in GS02.
const char *const AvailitySenderCode = "V73920";

std::string GroupSenderCode(const ISetupSettings &settings)
{
    return settings.CHReceiver() == "AVAILITY" ? AvailitySenderCode : settings.GS02();
}

bool Blank(const std::string &value)
{
    return value.find_first_not_of(' ') == std::string::npos;
}

std::string ZeroPadded(long long value, int width)
{
    std::string text = std::to_string(value);
    if (text.size() < static_cast<size_t>(width))
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

int SecondsSinceMidnight(TDateTime t)
{
    return MillisecondsOfDay(t) / 1000;
}

// Fixed-width ISA fields: cleaned first, so the width still holds after.
std::string FixedField(const std::string &value, int width)
{
    return FitWidth(StripSeparators(value), " ", width, false);
}

std::string EndLine(const std::string &line)
{
    return line + SegmentTerminator + (DiagnosticMode ? "\r\n" : "");
}

} // namespace

int DayOfTheYear(TDateTime t)
{
    int year, month, day;
    DecodeDate(t, year, month, day);
    return static_cast<int>(DateOf(t) - EncodeDate(year, 1, 1)) + 1;
}

int InterchangeControlNumberAt(TDateTime t)
{
    return 100000000 + DayOfTheYear(t) * 100000 + SecondsSinceMidnight(t);
}

std::string BHTReferenceAt(TDateTime t)
{
    const long long dayAndSeconds = DayOfTheYear(t) * 1000000LL + SecondsSinceMidnight(t);
    return std::to_string(dayAndSeconds) + ZeroPadded(MillisecondsOfDay(t) % 1000, 3);
}

std::string SegISA(const std::string &authorizationInfo, const std::string &securityInfo,
                   const std::string &senderID, const std::string &receiverID,
                   const std::string &ackRequested, const std::string &usageIndicator, int controlNumber,
                   const std::string &repetitionSeparator, const std::string &receiverQualifier,
                   const IClock &clock)
{
    const TDateTime now = clock.Now();
    const std::string authorization = StripSeparators(authorizationInfo);
    const std::string security = StripSeparators(securityInfo);
    std::string qualifier = StripSeparators(receiverQualifier);
    if (repetitionSeparator.empty() || qualifier.empty())
        qualifier = "ZZ";
    // The separators are fixed, so ISA11 always announces "^".
    const std::string elements[] = {
        authorization.empty() ? "00" : "03",
        FixedField(authorization, 10),
        security.empty() ? "00" : "01",
        FixedField(security, 10),
        "ZZ",
        FixedField(senderID, 15),
        FixedField(qualifier, 2),
        FixedField(receiverID, 15),
        FormatYYMMDD(now),
        FormatHHMM(now),
        std::string(1, RepetitionSeparator),
        "00501",
        ZeroPadded(controlNumber, 9),
        FixedField(ackRequested, 1),
        FixedField(usageIndicator, 1),
        std::string(1, ComponentSeparator),
    };
    std::string line = "ISA";
    for (const std::string &element : elements)
        line += ElementSeparator + element;
    return EndLine(line);
}

std::string SegGS(const std::string &functionalID, const std::string &senderCode, const std::string &receiverCode,
                  const std::string &version, int groupControl, const IClock &clock)
{
    const TDateTime now = clock.Now();
    return EndLine(JoinSegment("GS", {functionalID, senderCode, receiverCode, FormatCCYYMMDD(now), FormatHHMM(now),
                                      std::to_string(groupControl), "X", version}));
}

std::string SegGE(int setCount, int groupControl)
{
    return EndLine(JoinSegment("GE", {std::to_string(setCount), std::to_string(groupControl)}));
}

std::string SegIEA(int groupCount, int controlNumber)
{
    return EndLine(JoinSegment("IEA", {std::to_string(groupCount), ZeroPadded(controlNumber, 9)}));
}

std::string SegST(int setNumber, const std::string &setID, const std::string &version)
{
    return EndSegment(JoinSegment("ST", {setID, ZeroPadded(setNumber, 4), version}));
}

std::string SegBHT(const std::string &purpose, const std::string &reference, const std::string &transactionType,
                   const std::string &structure, const IClock &clock)
{
    const TDateTime now = clock.Now();
    return EndSegment(JoinSegment("BHT", {structure, purpose, reference, FormatCCYYMMDD(now), FormatHHMM(now), transactionType}));
}

std::string SegSE(int setNumber)
{
    return EndSegment(JoinSegment("SE", {std::to_string(SegmentCount + 1), ZeroPadded(setNumber, 4)}));
}

std::vector<std::string> EmptyEnvelopeIdErrors(const ISetupSettings &settings)
{
    const struct {
        std::string value;
        const char *setting;
    } ids[] = {{settings.ISA06(), "Interchange Sender ID (ISA06)"},
               {settings.ISA08(), "Interchange Receiver ID (ISA08)"},
               {GroupSenderCode(settings), "Application Sender Code (GS02)"},
               {settings.GS03(), "Application Receiver ID (GS03)"}};
    std::vector<std::string> errors;
    for (const auto &id : ids)
        if (Blank(id.value))
            errors.push_back(std::string("The setting ") + id.setting + " is empty. Fill it in Setup.");
    return errors;
}

void TAnsiEnvelope::Open(std::optional<int> controlNumber)
{
    controlNumber_ = controlNumber ? *controlNumber : InterchangeControlNumberAt(clock_.Now());
    setNumber_ = 0;
    bhtReference_.clear();
    usedReferences_.clear();
    const std::string usage = UpperCase(settings_.Mode()) == "PROD" ? "P" : "T";
    file_.Write(SegISA("", "", settings_.ISA06(), settings_.ISA08(), "1", usage, controlNumber_,
                       std::string(1, RepetitionSeparator), settings_.ISA07(), clock_));
    file_.Write(SegGS("HC", GroupSenderCode(settings_), settings_.GS03(), ImplementationGuide, GroupControlNumber, clock_));
}

std::string TAnsiEnvelope::BeginTransactionSet()
{
    ++setNumber_;
    // The 277CA reports match claims by this reference, so two sets of one
    // file written within the same millisecond must still differ.
    std::string reference = BHTReferenceAt(clock_.Now());
    while (!usedReferences_.insert(reference).second)
        reference = std::to_string(std::stoll(reference) + 1);
    bhtReference_ = reference;
    SegmentCount = 0;
    file_.Write(SegST(setNumber_, "837", ImplementationGuide));
    file_.Write(SegBHT("00", bhtReference_, "CH", "0019", clock_));
    return bhtReference_;
}

void TAnsiEnvelope::EndTransactionSet()
{
    file_.Write(SegSE(setNumber_));
}

void TAnsiEnvelope::Close()
{
    file_.Write(SegGE(setNumber_, GroupControlNumber));
    file_.Write(SegIEA(FunctionalGroupCount, controlNumber_));
}
