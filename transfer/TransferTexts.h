#pragma once
// Texts and small helpers shared by the transfer routines' source files.
#include <string>
#include <vector>

namespace transfer_texts {

inline constexpr const char *NotSetup = "The FTP component is not setup properly.";
inline constexpr const char *InboundMissing = "The inbound directory could not be found on the server.";
inline constexpr const char *OutboundMissing = "Outbound directory could not be found.";

// A profile's own text for a missing inbound folder, then where the folder
// was looked for, what follows from it and what to do.
inline std::string InboundMissingText(const std::string &text, const std::string &folder, const std::string &server,
                                      const std::string &clearinghouse)
{
    return text + " The folder " + folder + " is not on " + server + ", so the claims were not sent. Ask "
           + clearinghouse + " to set up this folder for your user ID, then send again.";
}

// The same for a missing outbound folder: nothing could be fetched.
inline std::string OutboundMissingText(const std::string &folder, const std::string &server,
                                       const std::string &clearinghouse)
{
    return std::string(OutboundMissing) + " The folder " + folder + " is not on " + server
           + ", so no reports were downloaded. Ask " + clearinghouse + " to set up this folder for your user ID.";
}

std::string Upper(std::string s);
// Whether list holds name, compared without case.
bool Holds(const std::vector<std::string> &list, const std::string &name);
bool FileExists(const std::string &fileName);

} // namespace transfer_texts
