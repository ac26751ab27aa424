// The profiles besides AVAILITY and CAREVU. They share one road; each differs
// only in its connection choices and in the folders and steps of its Road.
#include "TransferRoutines.h"

#include "ClearinghouseHosts.h"
#include "Prompter.h"
#include "TransferTexts.h"
#include "VisibleText.h"

#include <initializer_list>
#include <vector>

using namespace transfer_texts;

struct TransferRoutines::Connection {
    std::string caption; // empty: the caption stays as it is
    std::string host;
    int32_t protocol = ftpProtocolFTP;
    int32_t port = 0; // 0: the client keeps its port
    const char *section = nullptr; // the clearinghouse settings file's section for the port
    int32_t timeout = 120;
    bool thirdSwitch = false;
    bool clearListParams = false;
    std::string root = "/";
    bool connectErrorShown = false;
};

namespace {

struct OutboundFolder {
    const char *lookup;         // nullptr: listed without looking it up
    const char *folder;         // below the root; "" is the root itself
    const char *missingMessage; // nullptr: a missing folder is passed over silently
};

struct CaptionChoice {
    int32_t protocol;
    const char *prefix;
};

std::string PickCaption(std::initializer_list<CaptionChoice> choices, int32_t Protocol, const std::string &tail)
{
    for (const CaptionChoice &c : choices)
        if (c.protocol == Protocol)
            return c.prefix + tail;
    return "";
}

const std::initializer_list<CaptionChoice> TransmitCaptions = {
    {2, "FTP Transmit.SSH  "}, {3, "FTP Transmit.SSL  "}, {4, "FTP Transmit.PGP  "}};

// A profile with a plain-FTP and an SFTP endpoint.
std::string ProfileHost(const std::string &endpointsFile, const char *section, bool ftp, const char *ftpHost,
                        const char *sftpHost)
{
    const TClearinghouseEndpoints endpoints(endpointsFile);
    return ftp ? endpoints.Host(section, "FtpHost", ftpHost) : endpoints.Host(section, "SftpHost", sftpHost);
}

bool IsTempFolder(const std::string &name) { return Upper(name) == "TEMP"; }
bool IsBid(const std::string &name) { return GetExtension3(name) == "BID"; }

} // namespace

struct TransferRoutines::Road {
    enum When { Never, AfterSend, WhenNoFile, BeforeSend };
    const char *inboundLookup = nullptr; // nullptr: uploaded without looking
    const char *inboundFolder = "";      // below the root; "" is the root itself
    bool uploadErrorShown = false;
    bool addClaimFile = false;
    bool dropbox = false; // upload into the root, then move into "dropbox/" as .dat
    When receiveWhen = Never;
    std::vector<OutboundFolder> outbound = {};
    ReceiveRules rules = {};
    bool receiveErrorShown = false;
    bool rootNamesToStatus = false;
    bool lookingInAtEnd = false;
};

bool TransferRoutines::RunProfile(const Connection &c, const Road &road, const std::string &FileName,
                                  const std::string &UserID, const std::string &Password,
                                  const std::string &LocalFolder)
{
    if (!c.caption.empty())
        windows_.SetCaption(c.caption);
    windows_.ShowTransfer();
    Begin(!FileName.empty(), road.receiveWhen != Road::Never);
    if (!SetupFTP()) {
        Prompter().info(NotSetup);
        return Finish();
    }
    const std::string root = c.root;
    TransferPhase = 0;
    Configure(UserID, Password, c.host, c.protocol, c.section, c.port, c.timeout, c.thirdSwitch);
    if (c.clearListParams)
        ftpConn.ListParams.clear();
    if (!ConnectTrapped(c.connectErrorShown))
        return Finish();

    mmoIn.clear();
    if (road.lookingInAtEnd)
        windows_.AppendStatus("looking in " + root);
    if (!Step("Could not list the folders on " + Where(), [&] { LookupFolders(root, mmoIn, road.rootNamesToStatus); })) {
        ReceiveFailed = true;
        ftpConn.Disconnect();
        return Finish();
    }
    if (road.receiveWhen == Road::BeforeSend)
        ReceiveStep(road, root, LocalFolder);
    if (!FileName.empty())
        SendStep(road, root, FileName);
    if (road.receiveWhen == Road::AfterSend || (road.receiveWhen == Road::WhenNoFile && FileName.empty()))
        ReceiveStep(road, root, LocalFolder);
    ftpConn.Disconnect();
    return Finish();
}

void TransferRoutines::SendStep(const Road &road, const std::string &root, const std::string &FileName)
{
    TransferPhase = 1;
    if (road.inboundLookup && !Holds(mmoIn, road.inboundLookup)) {
        Prompter().info(InboundMissing);
        TransferOK = false;
        return;
    }
    try {
        if (road.dropbox) {
            const std::string name = FileName.substr(ExtractFolder(FileName).size());
            const std::string dat = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + "dat";
            ftpPutFile(FileName, root);
            ftpRename(root + name, root + "dropbox/" + dat);
        } else {
            ftpPutFile(FileName, root + road.inboundFolder);
        }
        if (road.addClaimFile)
            windows_.AddFile(FileName);
    } catch (const std::exception &e) {
        if (road.uploadErrorShown) {
            Prompter().info(VisibleText(e.what()));
            TransferOK = false;
        }
        Fail("The upload of " + FileName + " to " + Where() + " failed: " + VisibleText(e.what()), road.uploadErrorShown);
    }
}

void TransferRoutines::ReceiveStep(const Road &road, const std::string &root, const std::string &LocalFolder)
{
    TransferPhase = 2;
    for (const OutboundFolder &f : road.outbound) {
        if (f.lookup && !Holds(mmoIn, f.lookup)) {
            if (f.missingMessage)
                Prompter().info(f.missingMessage);
            continue;
        }
        const std::string folder = root + f.folder;
        if (road.lookingInAtEnd)
            windows_.AppendStatus("looking in " + folder);
        try {
            ftpListDir(folder);
        } catch (const std::exception &e) {
            if (road.receiveErrorShown)
                Prompter().info(VisibleText(e.what()));
            Fail("Could not list " + folder + " on " + Where() + ": " + VisibleText(e.what()), road.receiveErrorShown);
            ReceiveFailed = true;
            continue;
        }
        ReceiveListed(*f.folder ? folder + "/" : folder, LocalFolder, road.rules);
    }
}

bool TransferRoutines::ftpTHIN(const std::string &FileName, const std::string &UserID, const std::string &Password,
                               const std::string &Host, const std::string &, const std::string &LocalFolder,
                               int32_t Protocol, int32_t Mode)
{
    Connection c{.caption = PickCaption(TransmitCaptions, Protocol, Host),
                 .host = Host,
                 .protocol = Protocol == 2 ? ftpProtocolSFTP : Protocol == 4 ? ftpProtocolFTP : ftpProtocolFTPSImplicit,
                 .port = Protocol == 2 ? 22 : Protocol == 4 ? 21 : 990,
                 .thirdSwitch = Mode != 1};
    Road road{.inboundLookup = "INBOUND", .inboundFolder = "inbound", .receiveWhen = Road::AfterSend,
              .outbound = {{"OUTBOUND", "outbound", OutboundMissing}},
              .rules = {.skipFolders = false, .after = AfterReceive::Nothing}};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpIngenix(const std::string &FileName, const std::string &UserID,
                                  const std::string &Password, const std::string &Host, const std::string &,
                                  const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
{
    const std::string host =
        Host.empty() ? TClearinghouseEndpoints(EndpointsFile).Host("INGENIX", "Host", IngenixHost) : Host;
    Connection c{.caption = PickCaption(TransmitCaptions, Protocol, host), .host = host,
                 .protocol = ftpProtocolFTPSExplicit, .section = "INGENIX", .thirdSwitch = Mode != 1,
                 .connectErrorShown = true};
    Road road{.inboundFolder = "inbound", .uploadErrorShown = true};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpCLAIMSNET(const std::string &FileName, const std::string &UserID,
                                    const std::string &Password, const std::string &Host, const std::string &,
                                    const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
{
    const std::string host =
        !Host.empty() ? Host : ProfileHost(EndpointsFile, "CLAIMSNET", Protocol == 4, ClaimsNetFtpHost, ClaimsNetSftpHost);
    Connection c{.caption = PickCaption(TransmitCaptions, Protocol, host),
                 .host = host,
                 .protocol = Protocol == 2   ? ftpProtocolSFTP
                             : Protocol == 4 ? ftpProtocolFTP
                                             : ftpProtocolFTPSExplicit,
                 .port = Protocol == 2 ? 22 : 21,
                 .section = "CLAIMSNET",
                 .thirdSwitch = Mode != 1,
                 .root = "./",
                 .connectErrorShown = true};
    Road road{.inboundLookup = "import", .inboundFolder = "import"};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpP2P(const std::string &FileName, const std::string &UserID, const std::string &Password,
                              const std::string &Host, const std::string &, const std::string &LocalFolder,
                              const std::string &RemoteRoot, int32_t Protocol, int32_t Mode)
{
    Connection c{.caption = PickCaption({{0, "FTP Transmit.SSH  "}, {1, "FTP Transmit.SSL  "}}, Protocol,
                                        Host + RemoteRoot),
                 .host = Host,
                 .protocol = Protocol == 0 ? ftpProtocolSFTP : Protocol == 1 ? ftpProtocolFTPSImplicit : ftpProtocolFTP,
                 .port = Protocol == 0 ? 22 : 21,
                 .thirdSwitch = Mode != 1,
                 .root = RemoteRoot.empty() ? "/" : RemoteRoot,
                 .connectErrorShown = true};
    Road road{.inboundLookup = "INBOUND", .inboundFolder = "Inbound", .receiveWhen = Road::AfterSend,
              .outbound = {{"OUTBOUND", "OUTBOUND", nullptr}},
              .rules = {.skipFolders = false, .skipName = IsTempFolder, .after = AfterReceive::Delete},
              .rootNamesToStatus = true};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpPINSIGHT(const std::string &FileName, const std::string &UserID,
                                   const std::string &Password, const std::string &Host,
                                   const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
{
    Connection c{.caption = Protocol == 2   ? "ftp.SSH  " + Host + ":9999"
                            : Protocol == 3 ? "ftp.SSL  " + Host + ":21"
                            : Protocol == 4 ? "ftp.PGP  " + Host + ":21"
                                            : "",
                 .host = Host,
                 .protocol = Protocol == 2 ? ftpProtocolSFTP : Protocol == 4 ? ftpProtocolFTP : ftpProtocolFTPSImplicit,
                 .port = Protocol == 2 ? 9999 : 21,
                 .thirdSwitch = Mode != 1};
    Road road{.inboundLookup = "BATCHES", .inboundFolder = "batches", .addClaimFile = true,
              .receiveWhen = Road::WhenNoFile, .outbound = {{"RESPONSES", "responses", OutboundMissing}},
              .rules = {.after = AfterReceive::AddFile}};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpZirMed(const std::string &FileName, const std::string &UserID,
                                 const std::string &Password, const std::string &Host, const std::string &LocalFolder,
                                 int32_t Protocol, int32_t Mode)
{
    Connection c{.caption = Protocol == 0   ? "ftp.SSH  " + Host + ":22"
                            : Protocol == 1 ? "ftp.SSL  " + Host + ":990"
                                            : "",
                 .host = Host,
                 .protocol = Protocol == 0 ? ftpProtocolSFTP : ftpProtocolFTPSImplicit,
                 .port = Protocol == 0 ? 22 : 990,
                 .thirdSwitch = Mode != 1};
    // Received files are kept on the server, moved into "Download/Archive/".
    Road road{.inboundLookup = "Upload", .inboundFolder = "Upload", .addClaimFile = true,
              .receiveWhen = Road::WhenNoFile, .outbound = {{"Download", "Download", OutboundMissing}},
              .rules = {.after = AfterReceive::ArchiveAndAddFile}};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpENS(const std::string &FileName, const std::string &UserID, const std::string &Password,
                              const std::string &Host, const std::string &LocalFolder, int32_t Protocol, int32_t Mode)
{
    const std::string host =
        !Host.empty() ? Host : ProfileHost(EndpointsFile, "ENS", Protocol == 4, EnsFtpHost, EnsSftpHost);
    Connection c{.caption = PickCaption({{2, "FTP Transmit.SSH "}, {3, "FTP Transmit.SSL  "}, {4, "FTP Transmit.PGP  "}},
                                        Protocol, host),
                 .host = host,
                 .protocol = Protocol == 2 ? ftpProtocolSFTP : Protocol == 4 ? ftpProtocolFTP : ftpProtocolFTPSImplicit,
                 .port = Protocol == 2 ? 22 : Protocol == 4 ? 21 : 990,
                 .section = "ENS",
                 .thirdSwitch = Mode != 1};
    Road road{.inboundLookup = "IN", .inboundFolder = "IN", .receiveWhen = Road::AfterSend,
              .outbound = {{"OUT", "OUT", OutboundMissing}, {"835", "835", nullptr}},
              .rules = {.skipFolders = false, .after = AfterReceive::Delete}};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpGEDI(const std::string &FileName, const std::string &UserID, const std::string &Password,
                               const std::string &Host, const std::string &LocalFolder, int32_t Protocol,
                               int32_t Mode)
{
    const std::string host =
        Host.empty() ? TClearinghouseEndpoints(EndpointsFile).Host("GEDI", "Host", GediSftpHost) : Host;
    Connection c{.caption = PickCaption({{0, "FTP Transmit.SSH "}, {1, "FTP Transmit.SSL  "}}, Protocol, host),
                 .host = host,
                 .protocol = Protocol == 0 ? ftpProtocolSFTP : ftpProtocolFTPSImplicit,
                 .port = Protocol == 0 ? 22 : 990,
                 .section = "GEDI",
                 .thirdSwitch = Mode != 1};
    Road road{.inboundLookup = "claims", .inboundFolder = "claims", .receiveWhen = Road::WhenNoFile,
              .outbound = {{"csrreports", "csrreports", "Outbound directory csrreports could not be found."},
                           {"remits", "remits", nullptr},
                           {"277", "277", nullptr},
                           {"997", "997", nullptr},
                           {"reports", "reports", nullptr}},
              .rules = {.skipFolders = false, .after = AfterReceive::Delete}};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpAETNA(const std::string &FileName, const std::string &UserID, const std::string &Password,
                                const std::string &Host, const std::string &LocalFolder, int32_t Protocol)
{
    Connection c{.caption = PickCaption({{3, "FTP Transmit.SSL  "}, {4, "FTP Transmit.PGP  "}}, Protocol, Host),
                 .host = Host,
                 .protocol = Protocol == 4 ? ftpProtocolFTP : ftpProtocolFTPSExplicit,
                 .port = 21,
                 .timeout = 240,
                 .thirdSwitch = true};
    // Receives first, from the root itself, so one call both fetches and sends.
    Road road{.receiveWhen = Road::BeforeSend, .outbound = {{nullptr, "", nullptr}},
              .rules = {.skipFolders = false, .after = AfterReceive::Delete}, .receiveErrorShown = true};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpIMMTRAC(const std::string &FileName, const std::string &UserID,
                                  const std::string &Password, const std::string &LocalFolder)
{
    const std::string host = TClearinghouseEndpoints(EndpointsFile).Host("IMMTRAC", "Host", ImmtracHost);
    Connection c{.caption = "FTP Transmit.SSL  " + host, .host = host, .protocol = ftpProtocolFTPSExplicit,
                 .port = 1423, .section = "IMMTRAC", .thirdSwitch = true};
    Road road{.inboundLookup = "Submit", .inboundFolder = "Submit", .receiveWhen = Road::AfterSend,
              .outbound = {{"Receive", "Receive", OutboundMissing}},
              .rules = {.skipFolders = false, .after = AfterReceive::Nothing}};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}

bool TransferRoutines::ftpTMHP(const std::string &FileName, const std::string &UserID, const std::string &Password,
                               const std::string &Host, const std::string &LocalFolder, int32_t Mode)
{
    Connection c{.caption = "FTP Transmit  " + Host, .host = Host, .protocol = ftpProtocolFTP, .port = 21,
                 .thirdSwitch = Mode != 1, .clearListParams = true};
    Road road{.inboundLookup = "dropbox", .dropbox = true, .receiveWhen = Road::WhenNoFile,
              .outbound = {{"download", "download/batch", OutboundMissing}},
              .rules = {.skipName = IsBid, .after = AfterReceive::Delete, .announce = Announce::GetFileAtEnd},
              .lookingInAtEnd = true};
    return RunProfile(c, road, FileName, UserID, Password, LocalFolder);
}
