#pragma once
// The interchange (ISA/IEA), functional group (GS/GE) and transaction set
// (ST/BHT/SE) envelope of a claim file, and the counters one build keeps.
#include "ClaimFile.h"
#include "Clock.h"
#include "SetupSettings.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// 1 for the first of January.
int DayOfTheYear(TDateTime t);
// 100000000 + day of the year x 100000 + seconds since midnight: nine digits.
int InterchangeControlNumberAt(TDateTime t);
// Day of the year x 1000000 + seconds since midnight, then the milliseconds
// as three digits; 10 to 12 digits long.
std::string BHTReferenceAt(TDateTime t);

// ISA, GS, GE and IEA are whole lines: never counted, never dropped, and in
// diagnostic mode followed by CR LF without a number. ISA is always 106 characters.
std::string SegISA(const std::string &authorizationInfo, const std::string &securityInfo,
                   const std::string &senderID, const std::string &receiverID,
                   const std::string &ackRequested, const std::string &usageIndicator, int controlNumber,
                   const std::string &repetitionSeparator, const std::string &receiverQualifier,
                   const IClock &clock);
std::string SegGS(const std::string &functionalID, const std::string &senderCode, const std::string &receiverCode,
                  const std::string &version, int groupControl, const IClock &clock);
std::string SegGE(int setCount, int groupControl);
std::string SegIEA(int groupCount, int controlNumber);
// ST, BHT and SE pass through EndSegment.
std::string SegST(int setNumber, const std::string &setID, const std::string &version);
std::string SegBHT(const std::string &purpose, const std::string &reference, const std::string &transactionType,
                   const std::string &structure, const IClock &clock);
// SE01 is SegmentCount + 1: the SE itself is one of the set's segments.
std::string SegSE(int setNumber);

// The data-error lines for the envelope's sender and receiver IDs (ISA06,
// ISA08, GS02, GS03) that would go out blank, each naming its setting: such
// a file reaches no mailbox, so it must never be offered for sending.
std::vector<std::string> EmptyEnvelopeIdErrors(const ISetupSettings &settings);

// Writes the envelope of one claim file in the order of the build: Open
// (ISA, GS), then per claim group BeginTransactionSet (ST, BHT) ... the
// group's segments ... EndTransactionSet (SE), and finally Close (GE, IEA).
// The settings are read at each use, as the setup dialog holds them then.
class TAnsiEnvelope {
public:
    TAnsiEnvelope(TClaimFile &file, const ISetupSettings &settings, const IClock &clock)
        : file_(file), settings_(settings), clock_(clock) {}

    // controlNumber: the ISA13 handed out for the file; without one it comes
    // from the clock, as for a build outside a send.
    void Open(std::optional<int> controlNumber = std::nullopt);
    // Returns the BHT reference of the new set (also the verification rows'
    // file ID), unique within the file.
    std::string BeginTransactionSet();
    void EndTransactionSet();
    void Close();

    int InterchangeControlNumber() const { return controlNumber_; }
    int TransactionSetNumber() const { return setNumber_; }
    // Empty when no set was written.
    const std::string &LastBHTReference() const { return bhtReference_; }

    static constexpr int GroupControlNumber = 1;
    static constexpr int FunctionalGroupCount = 1;

private:
    TClaimFile &file_;
    const ISetupSettings &settings_;
    const IClock &clock_;
    int controlNumber_ = 0;
    int setNumber_ = 0;
    std::string bhtReference_;
    std::set<std::string> usedReferences_; // each set's BHT03 in this file
};
