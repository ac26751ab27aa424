#pragma once
// Where each clearinghouse's file server is. The practice's own values live in
// clearinghouses.ini in the program's configuration folder, one section per
// profile ("AVAILITY", "CAREVU", "INGENIX", ...); a missing file, key or value
// gives the built-in one of ClearinghouseHosts.h. The file is read at every
// use, so an edit takes effect at the next send or receive.
#include <cstdint>
#include <string>

// ProgramConfigFolder() + "/clearinghouses.ini".
std::string ClearinghouseSettingsFile();

class TClearinghouseEndpoints {
public:
    explicit TClearinghouseEndpoints(std::string fileName = ClearinghouseSettingsFile());

    // section/key, or builtIn when the file has no value there.
    std::string Host(const std::string &section, const std::string &key, const std::string &builtIn) const;
    // The section's "Port"; 0 (the profile's own port for its protocol) when
    // absent, empty or not a port number.
    int32_t Port(const std::string &section) const;

    // The FTPS server certificate the section's profile trusts beside the
    // system's authorities: a PEM file ("CertificateFile"), or the one
    // certificate with this SHA-256 fingerprint ("CertificateSHA256"). Empty when unset.
    std::string CertificateFile(const std::string &section) const;
    std::string CertificateSHA256(const std::string &section) const;

    std::string AvailityHost(bool production) const;
    std::string CareVuMainHost() const;
    std::string CareVuFtpHost() const;
    // ";"-separated, with a leading and trailing ";".
    std::string CareVuRootHosts() const;

    const std::string &FileName() const { return fileName_; }

private:
    std::string fileName_;
};
