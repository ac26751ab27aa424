#pragma once
// Points the demo practice at the demo clearinghouse on this machine: the
// AVAILITY profile in test mode with the demo login, saved through the setup
// dialog as an operator would save it (password sealed), the server's host
// key trusted in known_hosts, and its address in clearinghouses.ini.
#include <string>

class TfrmSetup;

struct TDemoClearinghouse {
    int Port = 0;
    std::string HostKey; // "type base64", as the server prints it
    std::string UserID, Password;
};

// EMCFolder must name the demo practice's working folder. A new demo
// practice gets the whole profile; later runs hand over only the run's login
// and port, keeping what the operator saved in Setup since.
enum class TDemoSettings { NewPractice, LoginAndPort };
void StoreDemoClearinghouse(TfrmSetup &setup, const TDemoClearinghouse &demo,
                            TDemoSettings what = TDemoSettings::NewPractice);

// The known_hosts line of the server, and the file with it as the only
// entry for the loopback address (the run's earlier ports are dropped).
std::string DemoKnownHostsLine(const TDemoClearinghouse &demo);
void TrustDemoClearinghouse(const std::string &knownHostsFile, const TDemoClearinghouse &demo);
