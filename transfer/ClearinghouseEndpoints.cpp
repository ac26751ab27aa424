#include "ClearinghouseEndpoints.h"

#include "ClearinghouseHosts.h"
#include "IniFile.h"
#include "Registry.h"

#include <algorithm>
#include <cctype>

std::string ClearinghouseSettingsFile() { return ProgramConfigFolder() + "/clearinghouses.ini"; }

TClearinghouseEndpoints::TClearinghouseEndpoints(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TClearinghouseEndpoints::Host(const std::string &section, const std::string &key,
                                          const std::string &builtIn) const
{
    const std::string value = TIniFile(fileName_).ReadString(section, key, "");
    return value.empty() ? builtIn : value;
}

int32_t TClearinghouseEndpoints::Port(const std::string &section) const
{
    const std::string value = TIniFile(fileName_).ReadString(section, "Port", "");
    // Decimal only: "0x..." or "21abc" would be a port nobody meant.
    if (value.empty() || value.size() > 5
        || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    const int port = std::stoi(value);
    return port >= 1 && port <= 65535 ? port : 0;
}

std::string TClearinghouseEndpoints::CertificateFile(const std::string &section) const
{
    return TIniFile(fileName_).ReadString(section, "CertificateFile", "");
}

std::string TClearinghouseEndpoints::CertificateSHA256(const std::string &section) const
{
    return TIniFile(fileName_).ReadString(section, "CertificateSHA256", "");
}

std::string TClearinghouseEndpoints::AvailityHost(bool production) const
{
    return production ? Host("AVAILITY", "ProductionHost", AvailityProductionHost)
                      : Host("AVAILITY", "TestHost", AvailityTestHost);
}

std::string TClearinghouseEndpoints::CareVuMainHost() const { return Host("CAREVU", "MainHost", ::CareVuMainHost); }

std::string TClearinghouseEndpoints::CareVuFtpHost() const { return Host("CAREVU", "FtpHost", ::CareVuFtpHost); }

std::string TClearinghouseEndpoints::CareVuRootHosts() const
{
    return Host("CAREVU", "RootHosts", ::CareVuRootHosts);
}
