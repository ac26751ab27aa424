#include "DemoClearinghouse.h"

#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "IniFile.h"
#include "KnownHosts.h"
#include "Registry.h"
#include "frmSetupfrm.h"

namespace {

const char *const kLoopback = "127.0.0.1";

} // namespace

std::string DemoKnownHostsLine(const TDemoClearinghouse &demo)
{
    return "[" + std::string(kLoopback) + "]:" + std::to_string(demo.Port) + " " + demo.HostKey;
}

void TrustDemoClearinghouse(const std::string &knownHostsFile, const TDemoClearinghouse &demo)
{
    const std::string loopback = "[" + std::string(kLoopback) + "]:";
    std::ostringstream kept;
    {
        std::ifstream in(knownHostsFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(loopback, 0) != 0)
                kept << line << '\n';
    }
    if (!TKnownHosts(knownHostsFile).Rewrite(kept.str() + DemoKnownHostsLine(demo) + '\n'))
        throw std::runtime_error("cannot write " + knownHostsFile);
}

void StoreDemoClearinghouse(TfrmSetup &setup, const TDemoClearinghouse &demo, TDemoSettings what)
{
    // A run stopped before its first settings were saved has none to keep.
    if (!std::filesystem::exists(TfrmSetup::ChoiceFile()))
        what = TDemoSettings::NewPractice;
    setup.FirstLoad();
    if (!setup.Loaded())
        throw std::logic_error("the demo practice's working folder is not set");
    if (what == TDemoSettings::NewPractice) {
        // Chosen as in the dialog, so the profile's envelope IDs come with it.
        setup.cbCHReceiver->setCurrentText("AVAILITY");
        setup.cbCHReceiverChange();
        setup.cbMode->setCurrentText("TEST");
    }
    setup.edtUSERID->setText(QString::fromStdString(demo.UserID));
    setup.edtPassword->setText(QString::fromStdString(demo.Password));
    setup.Button1Click();

    // The send road reads the demo server's address from here at each send.
    TIniFile endpoints(ProgramConfigFolder() + "/clearinghouses.ini");
    if (what == TDemoSettings::NewPractice)
        endpoints.WriteString("AVAILITY", "TestHost", kLoopback);
    endpoints.WriteInteger("AVAILITY", "Port", demo.Port);
    TrustDemoClearinghouse(ProgramConfigFolder() + "/known_hosts", demo);
}
