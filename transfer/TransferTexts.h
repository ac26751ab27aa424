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

// The closing line of a receive that ended early. A connection that failed
// says nothing of what waits, and a file line may already have named what
// stays on the server.
inline std::string ReceiveEndText(size_t received, bool leftNamed)
{
    if (received == 0)
        return leftNamed ? "The reports could not be downloaded.\n"
                         : "The reports could not be downloaded. Any that wait on the server stay there for the "
                           "next Receive Only.\n";
    return std::to_string(received) + (received == 1 ? " report was" : " reports were") + " downloaded before that"
           + (leftNamed ? ".\n" : "; any others stay on the server for the next Receive Only.\n");
}

// A part of a claim file the server would not let go of: why, then the
// step that is left to the clerk.
inline std::string PartLeftText(const std::string &name, const std::string &server, const std::string &remote,
                                std::string why)
{
    if (!why.empty() && why.back() != '.')
        why += '.';
    return "The part of " + name + " left on " + server + " could not be removed: " + why + " Remove " + remote
           + " on the server before the clearinghouse takes it.";
}

std::string Upper(std::string s);
// Whether list holds name, compared without case.
bool Holds(const std::vector<std::string> &list, const std::string &name);
bool FileExists(const std::string &fileName);

} // namespace transfer_texts
