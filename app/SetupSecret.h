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

// The key, beside key ("edtPassword") in a settings file that the users of a
// practice share, under which this user's sealed password is kept: key, ".",
// and an id derived from the user's key (which tells nothing of the key).
// Each user has a slot of their own, so no save overwrites another user's
// password. Empty when the user has no key yet and create is false; throws
// like SealSetupSecret when create is true.
std::string SetupSecretSlot(const std::string &key, bool create);

// The plain text of a sealed value; nullopt when it does not open with this
// user's key (another user's file, a lost key, a damaged value).
std::optional<std::string> OpenSetupSecret(const std::string &stored);
