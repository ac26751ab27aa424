#pragma once
#include <string>

// Reads the version text that the build embeds in every executable
// ("@@CVEMC-VERSION@@" followed by the dotted version and "@@").
// Returns false when the file cannot be read or carries no marker.
bool ReadVersionMarker(const std::string &fileName, std::string &version);

// The version of the running build.
inline const char *BuildVersion() { return CORVASTA_VERSION; }
