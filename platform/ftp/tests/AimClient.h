#pragma once
// Points a client at a test server on 127.0.0.1.
#include "FtpClient.h"

#include <string>

inline void AimClient(TFtpClientCom &client, int port, int32_t protocol, const std::string &login,
                      const std::string &password, const std::string &knownHostsFile)
{
    client.Hostname = "127.0.0.1";
    client.Port = port;
    client.Login = login;
    client.Password = password;
    client.Protocol = protocol;
    client.Timeout = 10;
    client.KnownHostsFile = knownHostsFile;
}
