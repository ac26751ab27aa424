#pragma once
// The envelope identifiers a clearinghouse expects, set whenever the
// clearinghouse choice changes.
#include <string>

// The AVAILITY account's fixed sender identifiers.
extern const char *const AvailityISA06;
extern const char *const AvailityGS02;

struct TEnvelopeIds {
    std::string ISA06, ISA08, GS02, GS03, ISA07;
};

// AVAILITY has fixed identifiers; CAREVU and any other clearinghouse take the
// user ID as sender and their own name as receiver.
TEnvelopeIds EnvelopeIdsFor(const std::string &clearinghouse, const std::string &userId);
