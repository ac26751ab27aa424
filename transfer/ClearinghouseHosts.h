#pragma once
// The clearinghouses' file servers as built in, and the update server's
// login. Each clearinghouse gives its practices the real servers, which go
// into the clearinghouse settings file (ClearinghouseEndpoints.h); these
// values stand where that file has none.

// AVAILITY: the send road picks production or test by the setup mode.
inline constexpr const char *AvailityProductionHost = "ftp.availity.example.net";
inline constexpr const char *AvailityTestHost = "qa-ftp.availity.example.net";

// CAREVU: the main endpoint, the file-transfer endpoint the send road uses,
// and the endpoints whose accounts start in the server's root (";"-separated,
// with a leading and trailing ";"); other hosts put each account in
// "/<user>/<user>_ftp/".
inline constexpr const char *CareVuMainHost = "www.carevu.example.net";
inline constexpr const char *CareVuFtpHost = "ftp.carevu.example.net";
inline constexpr const char *CareVuRootHosts = ";192.0.2.10;ftp.carevu.example.net;";

inline constexpr const char *IngenixHost = "ftp.ingenix.example.net";
inline constexpr const char *ClaimsNetFtpHost = "ftp.claimsnet.example.net";
inline constexpr const char *ClaimsNetSftpHost = "sftp.claimsnet.example.net";
inline constexpr const char *EnsFtpHost = "ftp.ens.example.net";
inline constexpr const char *EnsSftpHost = "sftp.ens.example.net";
inline constexpr const char *GediSftpHost = "sftp.gedi.example.net";
inline constexpr const char *ImmtracHost = "immtrac.example.net";

// The updater program in the program folder, fetched from the update server's
// root; the registry may hold another login for that server.
inline constexpr const char *UpdaterProgramFileName = "corvastaupdate";
inline constexpr const char *UpdateLoginDefault = "emcupdate";
inline constexpr const char *UpdatePasswordDefault = "tavinrok";
