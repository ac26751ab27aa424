#include "SetupEnvelope.h"

const char *const AvailityISA06 = "AV09311993";
const char *const AvailityGS02 = "AV01101957";

TEnvelopeIds EnvelopeIdsFor(const std::string &clearinghouse, const std::string &userId)
{
    if (clearinghouse == "AVAILITY")
        return {AvailityISA06, "030240928", AvailityGS02, "030240928", "01"};
    const std::string receiver = clearinghouse == "CAREVU" ? "CAREVU" : "GENERIC";
    return {userId, receiver, userId, receiver, "ZZ"};
}
