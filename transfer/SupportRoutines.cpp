// Support downloads and the moving of received files.
#include "TransferRoutines.h"

#include "ClearinghouseHosts.h"
#include "Prompter.h"
#include "Registry.h"
#include "TransferTexts.h"

#include <filesystem>

using namespace transfer_texts;
namespace fs = std::filesystem;

namespace {

// Where another update server login can be set; the defaults are the built-in ones.
constexpr const char *UpdateKey = "Software\\Corvasta Computer Solutions\\Update";

} // namespace

// The client and the support libraries are linked into the program, so there
// is no library to fetch, copy or register: only the set-up check remains.
void TransferRoutines::DownloadFTP() { SetupFTP(); }

void TransferRoutines::Downloaddlls() {}

void TransferRoutines::DownloadUpdaterProgram()
{
    const std::string lowerName = UpdaterProgramFileName;
    const std::string lowerPath = ProgramFolder + lowerName;
    std::error_code ec;
    if (fs::exists(lowerPath, ec))
        fs::permissions(lowerPath, fs::perms::owner_write, fs::perm_options::add, ec);
    windows_.ShowTransfer();
    if (fs::exists(lowerPath, ec))
        fs::remove(lowerPath, ec);

    TRegIniFile registry;
    Configure(registry.ReadString(UpdateKey, "Login", UpdateLoginDefault),
              registry.ReadString(UpdateKey, "Password", UpdatePasswordDefault), UpdateServer,
              ftpProtocolFTPSImplicit, 990, 120, true);
    try {
        ftpConn.Connect();
        ftpConn.GetFile(ProgramFolder + Upper(lowerName), "/" + lowerName);
    } catch (const std::exception &) {
        // The closing message below stands for every outcome.
    }
    ftpConn.Disconnect();
    windows_.CloseTransfer();
    Prompter().info("Please attempt the update again.");
}

void TransferRoutines::DecryptFileGPG(const std::string &Folder, bool KeepExisting, std::string &FileName)
{
    const std::string ext = GetExtension3(FileName);
    const bool encrypted = ext == "ASC" || ext == "PGP" || ext == "GPG";
    if (!FileExists(FileName))
        return;
    if (encrypted) {
        Prompter().info("File(s) might be encrypted");
        return;
    }
    const std::string newName = IncludeTrailingBackslashUpper(Folder) + FileName.substr(ExtractFolder(FileName).size());
    if (newName == FileName)
        return;
    // The source goes only once its copy stands; a copy refused because the
    // target is kept leaves the source where it is.
    bool moved = false;
    try {
        if (!(KeepExisting && fs::exists(newName)))
            moved = fs::copy_file(FileName, newName, fs::copy_options::overwrite_existing) && fs::remove(FileName);
    } catch (const std::exception &) {
        moved = false;
    }
    if (!moved) {
        Prompter().info("There was a problem decoding the file " + FileName
                        + ". It is possible that the file that is encoded already exists.");
        return;
    }
    FileName = newName;
}

void TransferRoutines::DecryptFileListGPG(const std::string &Folder, const std::string &, bool KeepExisting,
                                          StringList &List)
{
    for (std::string &line : List) {
        if (GetFileSizeOf(line) >= 1) {
            DecryptFileGPG(Folder, KeepExisting, line);
        } else {
            std::error_code ec;
            fs::remove(line, ec);
        }
    }
}
