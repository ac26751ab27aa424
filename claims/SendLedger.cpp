#include "SendLedger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "Envelope.h"
#include "FilePlace.h"
#include "FileWrite.h"
#include "FolderLock.h"
#include "Share.h"
#include "Shared.h"

namespace fs = std::filesystem;

namespace {

const char *const kLockName = "send.lock";
const char *const kCounterName = "isa13.counter";
const char *const kSentLogName = "sent.log";
const char *const kRecordExtension = ".send";

std::runtime_error SystemError(const std::string &what, const std::string &path)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces path by text so that a reader, or a stop at any moment, finds
// either the old or the new text whole.
void WriteThrough(const std::string &path, const std::string &text)
{
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0)
        throw SystemError("Cannot write", temp);
    ShareWithFolderGroup(fd, fs::path(path).parent_path().string());
    bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        const auto failure = SystemError("Cannot write", path);
        ::unlink(temp.c_str());
        throw failure;
    }
    SyncFolder(fs::path(path).parent_path().string());
}

std::string StateName(TSendState s)
{
    switch (s) {
    case TSendState::Writing:
        return "writing";
    case TSendState::Uploading:
        return "uploading";
    case TSendState::Uploaded:
        return "uploaded";
    case TSendState::Billing:
        return "billing";
    case TSendState::Unmarked:
        return "unmarked";
    }
    return "uploading";
}

TSendState StateOf(const std::string &name)
{
    for (TSendState s : {TSendState::Writing, TSendState::Uploaded, TSendState::Billing, TSendState::Unmarked})
        if (StateName(s) == name)
            return s;
    // Anything unreadable is treated as the state that asks the operator.
    return TSendState::Uploading;
}

// Tabs and line ends would break the record's lines; codes never hold them.
std::string OneLine(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Calls each(key, value) for every "key=value" line of text.
template <typename F> void ForEachSetting(const std::string &text, F each)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            each(line.substr(0, eq), line.substr(eq + 1));
    }
}

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "unknown";
    return name;
}

std::string UserName()
{
    if (const passwd *pw = getpwuid(getuid()))
        return pw->pw_name;
    return std::to_string(getuid());
}

} // namespace

std::string SendFolderOf(const std::string &practiceFolder)
{
    return MakePracticeSubfolder(practiceFolder, SendFolderName);
}

TSendLock::TSendLock(std::string practiceFolder) : folder_(std::move(practiceFolder)) {}

TSendLock::~TSendLock() = default;

bool TSendLock::TryTake(const std::string &since, TSendHolder &holder)
{
    if (!lock_) {
        const std::string path = SendFolderOf(folder_) + kLockName;
        lock_ = std::make_unique<TFolderLock>(path);
    }
    std::string text;
    if (lock_->TryTake(ThisWorkstationText() + "since=" + since + "\n", text))
        return true;
    holder = {};
    ForEachSetting(text, [&holder](const std::string &key, const std::string &value) {
        if (key == "workstation")
            holder.Workstation = value;
        else if (key == "user")
            holder.User = value;
        else if (key == "since")
            holder.Since = value;
    });
    return false;
}

void TSendLock::Release()
{
    if (lock_)
        lock_->Release();
}

bool TSendLock::Held() const
{
    return lock_ && lock_->Held();
}

std::string ThisWorkstationName()
{
    return "workstation " + HostName() + " (user " + UserName() + ")";
}

std::string SendHeldMessage(const TSendHolder &holder)
{
    std::string who = holder.Workstation.empty() ? "another workstation" : "workstation " + holder.Workstation;
    if (!holder.User.empty())
        who += " (user " + holder.User + ")";
    return "Claims of this practice are being sent from " + who +
           (holder.Since.empty() ? std::string() : " since " + holder.Since) +
           ". Nothing was built; send again when that send has ended.";
}

std::string ClaimFileName(const std::string &rootPath, TDateTime now, int32_t claimType)
{
    return IncludeTrailingBackslashUpper(rootPath) + FormatYYMMDDHHMMSS(now) + (claimType == 1 ? "i.xmt" : "p.xmt");
}

TSendLedger::TSendLedger(std::string practiceFolder) : folder_(SendFolderOf(practiceFolder)) {}

int32_t TSendLedger::NextInterchangeControlNumber(TDateTime now)
{
    const std::string path = folder_ + kCounterName;
    long long last = 0;
    std::istringstream(ReadWhole(path)) >> last;
    long long next = std::max<long long>(last + 1, InterchangeControlNumberAt(now));
    // Nine digits beginning with 1, as the time-based numbers were.
    if (next > 999999999)
        next = 100000000;
    WriteThrough(path, std::to_string(next) + "\n");
    return static_cast<int32_t>(next);
}

bool TSendLedger::NameUsed(const std::string &baseName) const
{
    if (fs::exists(RecordPath(baseName)))
        return true;
    std::istringstream log(ReadWhole(folder_ + kSentLogName));
    std::string line;
    while (std::getline(log, line))
        if (line.substr(0, line.find('\t')) == baseName)
            return true;
    return false;
}

std::string TSendLedger::FreeClaimFileName(const std::string &rootPath, TDateTime now, int32_t claimType) const
{
    for (TDateTime t = now;; t += 1000.0 / MSecsPerDay) {
        const std::string name = ClaimFileName(rootPath, t, claimType);
        std::error_code ec;
        if (!fs::exists(name, ec) && !NameUsed(fs::path(name).filename().string()))
            return name;
    }
}

std::string TSendLedger::RecordPath(const std::string &fileName) const
{
    return folder_ + fs::path(fileName).filename().string() + kRecordExtension;
}

void TSendLedger::Save(const TSendRecord &record)
{
    std::ostringstream text;
    text << "file=" << OneLine(record.FileName) << "\nisa13=" << record.ISA13 << "\nserver=" << OneLine(record.Server)
         << "\nstate=" << StateName(record.State) << "\nbatch=" << record.Batch << "\nsize=" << record.Size << "\nbills=" << (record.Bills ? 1 : 0) << "\n";
    for (const TSentClaim &c : record.Claims)
        text << "claim=" << c.Invoice << '\t' << OneLine(c.Patient) << '\t' << OneLine(c.FileID) << "\n";
    WriteThrough(RecordPath(record.FileName), text.str());
}

std::vector<TSendRecord> TSendLedger::Pending() const
{
    std::vector<std::pair<fs::file_time_type, TSendRecord>> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder_, ec)) {
        if (entry.path().extension() != kRecordExtension)
            continue;
        TSendRecord record;
        ForEachSetting(ReadWhole(entry.path()), [&record](const std::string &key, const std::string &value) {
            if (key == "file")
                record.FileName = value;
            else if (key == "isa13")
                record.ISA13 = std::atoi(value.c_str());
            else if (key == "server")
                record.Server = value;
            else if (key == "state")
                record.State = StateOf(value);
            else if (key == "batch")
                record.Batch = std::atoi(value.c_str());
            else if (key == "size")
                record.Size = std::atoll(value.c_str());
            else if (key == "bills")
                record.Bills = value != "0";
            else if (key == "claim") {
                std::istringstream fields(value);
                TSentClaim claim;
                std::string invoice;
                std::getline(fields, invoice, '\t');
                std::getline(fields, claim.Patient, '\t');
                std::getline(fields, claim.FileID, '\t');
                claim.Invoice = std::atoi(invoice.c_str());
                record.Claims.push_back(claim);
            }
        });
        if (record.FileName.empty())
            record.FileName = entry.path().stem().string();
        found.emplace_back(entry.last_write_time(ec), record);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TSendRecord> records;
    for (auto &f : found)
        records.push_back(std::move(f.second));
    return records;
}

void TSendLedger::Finish(const TSendRecord &record, TSendEnd end)
{
    const char *const endText = end == TSendEnd::Sent ? "sent" : end == TSendEnd::NotSent ? "not sent" : "unknown";
    const std::string path = folder_ + kSentLogName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0)
        throw SystemError("Cannot write", path);
    ShareWithFolderGroup(fd, folder_);
    const std::string line = fs::path(record.FileName).filename().string() + '\t' + std::to_string(record.ISA13) +
                             '\t' + std::to_string(record.Claims.size()) + '\t' + OneLine(record.Server) + '\t' +
                             endText + '\n';
    const bool ok = WriteAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        throw SystemError("Cannot write", path);
    std::error_code ec;
    fs::remove(RecordPath(record.FileName), ec);
}
