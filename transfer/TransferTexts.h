#pragma once
// Texts and small helpers shared by the transfer routines' source files.
#include <string>
#include <vector>

namespace transfer_texts {

inline constexpr const char *NotSetup = "The FTP component is not setup properly.";
inline constexpr const char *InboundMissing = "The inbound directory could not be found on the server.";
inline constexpr const char *OutboundMissing = "Outbound directory could not be found.";

std::string Upper(std::string s);
// Whether list holds name, compared without case.
bool Holds(const std::vector<std::string> &list, const std::string &name);
bool FileExists(const std::string &fileName);

} // namespace transfer_texts
