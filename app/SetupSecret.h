#pragma once
// The clearinghouse password is never kept in clear in a settings file: it is
// sealed with a key of the user's own (libsodium secretbox), kept in the
// user's configuration folder readable by the owner only.
#include <optional>
#include <string>

// The key file; created on first use.
std::string SetupKeyFile();

// The stored form of plain; empty stays empty. Throws std::runtime_error when
// the key can be neither read nor made.
std::string SealSetupSecret(const std::string &plain);

// Whether stored is a sealed value (a plain password is at most 20 characters
// and so never looks like one).
bool IsSealedSetupSecret(const std::string &stored);

// The plain text of a sealed value; nullopt when it does not open with this
// user's key (another user's file, a lost key, a damaged value).
std::optional<std::string> OpenSetupSecret(const std::string &stored);
