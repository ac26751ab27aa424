#include "ResponseFiles.h"

#include "Convert277CA.h"
#include "Convert999.h"
#include "Shared.h"
#include "TextHelpers.h"
#include "VisibleText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

bool SameContent(const fs::path &a, const fs::path &b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// Folders and other non-files fail to delete, as they did on the original
// platform; failures are ignored.
void DeleteFileOnly(const fs::path &p)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(p, ec)))
        fs::remove(p, ec);
}

} // namespace

void ResponseFileList::Replace(std::vector<std::string> chosen)
{
    files = std::move(chosen);
    current = 0;
}

void ResponseFileList::Clear()
{
    files.clear();
    current = 0;
}

void ResponseFileList::DropPlaceholder()
{
    if (!files.empty() && files.front() == "mmoFileList")
        files.erase(files.begin());
}

std::string ResponseFileList::Current() const
{
    return current >= 0 && current < Count() ? files[static_cast<size_t>(current)] : std::string();
}

bool ResponseFileList::StepNext()
{
    if (current >= Count() - 1)
        return false;
    ++current;
    return true;
}

bool ResponseFileList::StepPrevious()
{
    if (current <= 0)
        return false;
    --current;
    return true;
}

std::string ResponseFileList::CaptionText() const
{
    // A received file is named by the server; a mark that turns text around
    // must not disguise it.
    return std::to_string(current + 1) + " of " + std::to_string(Count()) + " " + VisibleText(Current());
}

const std::vector<OpenFilter> &OpenFilters()
{
    // "*.*" matched every name on the original platform; "*" does here. The
    // acknowledgments the program fetches itself count as response reports.
    static const std::vector<OpenFilter> filters = {
        {"Response Reports", "*.rsp *.ibt *.ebt *.rpt *.dpt *.TAT *.TA1 *.IBR *.EBR *.DPR *.999 *.277 *.997"},
        {"Archived Responses *.txt", "*.txt"},
        {"RSP Files", "*.RSP"},
        {"All Files", "*"},
    };
    return filters;
}

int OpenFilterIndex(const std::string &clearinghouse)
{
    if (clearinghouse == "CAREVU")
        return 3;
    if (clearinghouse == "AVAILITY")
        return 0;
    return 2;
}

bool OffersRejectProcessing(const std::string &clearinghouse)
{
    return clearinghouse == "CAREVU" || clearinghouse == "MCSI";
}

bool RunsAsBrantol(const std::string &programPath)
{
    return UpperCase(programPath).find("BRANTOL.EXE") != std::string::npos;
}

void CleanWorkingFolder(const std::string &emcFolder, const std::string &archiveFolder)
{
    const std::string folder = IncludeTrailingBackslashUpper(emcFolder);
    const std::string encoded = folder + "encoded";
    std::error_code ec;
    StringList names;
    if (fs::is_directory(encoded, ec)) {
        ListFiles(encoded + "/*.*", names);
        for (const std::string &name : names)
            DeleteFileOnly(encoded + "/" + name);
    }
    if (archiveFolder.empty())
        return;
    const std::string archive = IncludeTrailingBackslashUpper(archiveFolder);
    ListFiles(folder + "*.*", names);
    for (const std::string &name : names) {
        if (UpperCase(name) == "EMCSETUP.XML")
            continue;
        const fs::path source = folder + name;
        const fs::path target = archive + name;
        if (!fs::is_regular_file(source, ec))
            continue;
        if (!fs::exists(target, ec))
            fs::copy_file(source, target, ec);
        // An older archive copy under the same name must not cost the new file.
        if (SameContent(source, target))
            fs::remove(source, ec);
    }
}

std::string FileNameOnly(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

AckReport ConvertAck(AckKind kind, const std::string &text, ReportColour colour, const std::string &clearinghouse,
                     const std::string &fileEntry)
{
    switch (kind) {
    case AckKind::Ack999:
        return Convert999Report(text, colour);
    case AckKind::Ack997:
        return Convert997Report(text, colour);
    case AckKind::Ack277CA:
        break;
    }
    return Convert277CAReport(text, clearinghouse, fileEntry, colour);
}

const char *KindName(AckKind kind)
{
    switch (kind) {
    case AckKind::Ack999:
        return "999";
    case AckKind::Ack997:
        return "997";
    case AckKind::Ack277CA:
        break;
    }
    return "277CA";
}

} // namespace

ViewConversion ConvertView(AckKind kind, const std::string &viewText, ReportColour colour,
                           const std::string &clearinghouse, const std::string &fileEntry)
{
    const AckReport report = ConvertAck(kind, viewText, colour, clearinghouse, fileEntry);
    if (report.converted)
        return {report.Text(), report.colour, ""};
    return {viewText, colour,
            std::string("The shown file could not be converted to a ") + KindName(kind) + " report: " +
                report.problem + "."};
}
