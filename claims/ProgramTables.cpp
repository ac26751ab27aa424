#include "ProgramTables.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <utility>

#include "DataSource.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "DbeTable.h"
#include "Path.h"
#include "Prompter.h"
#include "DbeErrors.h"
#include "SendLedger.h"
#include "Share.h"
#include "Shared.h"
#include "dbe.h"
#include "frmPellworthQrySql.h"

namespace fs = std::filesystem;

const StringList qryMakeDBLISTSQL = {"Create Table \"KVDBLIST\" (\"PATH\" Char (75), \"NAME\" Char (40))"};
const StringList qrytmpDBLISTSQL = {"Select * From \"KVDBLIST.DBF\""};
const StringList qryKVDBListSQL = {"Select NAME, PATH From KVDBList Order By NAME"};
const StringList qryAddDBSQL = {"Insert Into KVDBLIST (NAME, PATH) Values (:nam, :dpath)"};
const StringList qryDelDBSQL = {"Delete From KVDBLIST Where NAME = :nam and PATH = :dpath"};
const StringList qryMakeSetupSQL = {
    "Create Table \"KVSETUP\" (\"ID\" Integer, \"FILEID\" Char(30), \"USERID\" Char(20), \"PASSWORD\" Char(20),",
    "  \"TESTPROD\" Char(4), \"DATAPHONE\" Char(30), \"Medicare\" Logical, \"Medicaid\" Logical,",
    "  \"BlueCross\" Logical, \"Champus\" Logical, \"Ambulance\" Logical, \"Version\" Integer,",
    "  \"MyKeyID\" Char(128), \"CHKeyID\" Char(128), \"UseInternet\" Logical, \"SuperProvider\" Logical,",
    "  \"NPIOnly\" Logical, Clearinghouse Char(32))",
};
const StringList qryKvSetup_oldSQL = {"Select * From KVSETUP Where ID = 1"};

namespace {

using Practice = std::pair<std::string, std::string>; // NAME, PATH
// The widths of KVDBLIST's columns.
constexpr size_t ListPathWidth = 75, ListNameWidth = 40;

bool FileExists(const std::string &path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void RemoveFile(const std::string &path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

std::vector<Practice> ReadPractices(TDbeQuery &query)
{
    std::vector<Practice> rows;
    query.Close();
    query.Open();
    for (; !query.Eof(); query.Next())
        rows.emplace_back(query.FieldByName("NAME").AsString(), query.FieldByName("PATH").AsString());
    query.Close();
    return rows;
}

void InsertPractice(TPracticeListQueries &q, const std::string &name, const std::string &path)
{
    q.qryAddDB.ParamByName("nam").SetAsString(name);
    q.qryAddDB.ParamByName("dpath").SetAsString(path);
    q.qryAddDB.ExecSQL();
}

// Copies the older list into the new, empty one row by row; true once every
// row was copied and reads back. Each row that was not is named to the operator.
bool CopyOldList(TPracticeListQueries &q, IPrompter *prompter)
{
    const auto tell = [prompter](const Practice &p, const std::string &reason) {
        if (prompter)
            prompter->info(PracticeNotCopiedMessage(p.first, p.second, reason));
    };
    bool all = true;
    std::vector<Practice> inserted;
    for (const Practice &p : ReadPractices(q.qrytmpDBLIST)) {
        try {
            InsertPractice(q, p.first, p.second);
            inserted.push_back(p);
        } catch (const std::exception &e) {
            all = false;
            tell(p, e.what());
        }
    }
    std::vector<Practice> copied = ReadPractices(q.qryKVDBList);
    std::vector<Practice> wrong;
    for (const Practice &p : inserted) {
        const auto found = std::find(copied.begin(), copied.end(), p);
        if (found != copied.end()) {
            copied.erase(found);
            continue;
        }
        all = false;
        wrong.push_back(p);
        tell(p, p.second.size() > ListPathWidth ? "its folder is longer than the " + std::to_string(ListPathWidth) +
                                                      " characters the list keeps."
                : p.first.size() > ListNameWidth ? "its name is longer than the " + std::to_string(ListNameWidth) +
                                                       " characters the list keeps."
                                                 : "it did not read back as it was written.");
    }
    // A row that does not read back as written names no practice's folder:
    // it goes, whether the list holds it as written or as it reads.
    wrong.insert(wrong.end(), copied.begin(), copied.end());
    for (const Practice &p : wrong) {
        q.qryDelDB.ParamByName("nam").SetAsString(p.first);
        q.qryDelDB.ParamByName("dpath").SetAsString(p.second);
        q.qryDelDB.ExecSQL();
    }
    return all;
}

void MigrateOldList(TPracticeListQueries &q, const std::string &folder, IPrompter *prompter)
{
    bool copied = false;
    try {
        copied = CopyOldList(q, prompter);
    } catch (const std::exception &e) {
        // The older list could not be read: the new one stays empty.
        if (prompter)
            prompter->info("The older practice list could not be read: " + std::string(e.what()));
    }
    // The older list and its registry values stay until every row is in the new one.
    if (!copied)
        return;
    RemoveFile(FindNoCase(folder, "KVDBLIST.dbf"));
    RemoveFile(FindNoCase(folder, "KVDBLIST.cdx"));
    DeleteRegValue("PellworthEMC", "MULTIPRACTICE");
    DeleteRegValue("PellworthEMC", "ROOTDATAPATH");
}

void Reopen(TDbeQuery &query)
{
    query.Close();
    query.Open();
}

} // namespace

void PreparePracticeListQueries(TPracticeListQueries &q)
{
    const std::pair<TDbeQuery *, const StringList *> statements[] = {
        {&q.qryMakeDBLIST, &qryMakeDBLISTSQL}, {&q.qrytmpDBLIST, &qrytmpDBLISTSQL},
        {&q.qryKVDBList, &qryKVDBListSQL},     {&q.qryAddDB, &qryAddDBSQL},
        {&q.qryDelDB, &qryDelDBSQL},
    };
    for (const auto &[query, sql] : statements) {
        query->SetDbeConnection(&q.connRootpath);
        query->SetSQL(*sql);
    }
    q.dsKVDBList.SetDataSet(&q.qryKVDBList);
    // The older list is a DBF table.
    q.qrytmpDBLIST.SetSourceTableType(ttDbeCDX);
}

TProgramTables::TProgramTables(TDbeConnection &CorVasta, TDbeConnection &connRootpath)
    : PracticeList{connRootpath, qryMakeDBLIST, qrytmpDBLIST, qryKVDBList, qryAddDB, qryDelDB, dsKVDBList},
      CorVasta_(CorVasta)
{
    PreparePracticeListQueries(PracticeList);
    qryMakeKVVerify.SetDbeConnection(&CorVasta);
    qryMakeKVVerify.SetSQL(qryMakeKVVerifySQL);
    tblEmptyKVVerify.SetDbeConnection(&CorVasta);
    tblEmptyKVVerify.SetTableName("KVVERIFY.ndt");
    tblEmptyKVVerify.Exclusive = true;
    qryKvSetup_old.SetDbeConnection(&CorVasta);
    qryKvSetup_old.SetSQL(qryKvSetup_oldSQL);
}

std::string PracticeNotCopiedMessage(const std::string &name, const std::string &path, const std::string &reason)
{
    return "The practice \"" + name + "\" (" + path + ") was not copied to the new practice list: " + reason +
           " The older list is kept as it was.";
}

void MakeDBList(TPracticeListQueries &q, const std::string &rootPath, IPrompter *prompter)
{
    try {
        q.connRootpath.SetIsConnected(false);
        q.connRootpath.SetConnectPath(rootPath);
        q.connRootpath.SetIsConnected(true);
        const std::string folder = IncludeTrailingBackslashUpper(rootPath);
        if (!q.connRootpath.IsConnected() || FileExists(FindNoCase(folder, "KVDBLIST.NDT")))
            return;
        q.qryMakeDBLIST.ExecSQL();
        if (FileExists(FindNoCase(folder, "KVDBLIST.dbf")))
            MigrateOldList(q, folder, prompter);
    } catch (...) {
        // The caller sees whether the list exists.
    }
}

void OpenPracticeList(TPracticeListQueries &q, const std::string &rootPath)
{
    q.qryKVDBList.Close();
    q.connRootpath.SetIsConnected(false);
    q.connRootpath.SetConnectPath(rootPath);
    q.qryKVDBList.Open();
}

void AddPractice(TPracticeListQueries &q, const std::string &name, const std::string &path)
{
    InsertPractice(q, name, path);
    Reopen(q.qryKVDBList);
}

void DeletePractice(TPracticeListQueries &q, const std::string &name, const std::string &path)
{
    q.qryDelDB.ParamByName("nam").SetAsString(name);
    q.qryDelDB.ParamByName("dpath").SetAsString(path);
    q.qryDelDB.ExecSQL();
    Reopen(q.qryKVDBList);
}

namespace {

std::string VerifyMakerNote(const std::string &practiceFolder)
{
    return SendFolderOf(practiceFolder) + "verify.maker";
}

std::string ReadMaker(const std::string &practiceFolder)
{
    try {
        std::ifstream in(VerifyMakerNote(practiceFolder));
        std::string line;
        std::getline(in, line);
        return line;
    } catch (...) {
        return {};
    }
}

void NoteMaker(const std::string &practiceFolder)
{
    try {
        const std::string note = VerifyMakerNote(practiceFolder);
        std::ofstream(note, std::ios::trunc) << ThisWorkstationName() << "\n";
        ShareWithFolderGroup(note);
    } catch (...) {
        // The note only names the workstation in a later message.
    }
}

// The table file with what SQLite keeps beside it; an errno when one stayed.
int RemoveTableFiles(const std::string &table)
{
    int error = 0;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        if (::unlink((table + suffix).c_str()) != 0 && errno != ENOENT && !error)
            error = errno;
    return error;
}

// Why this user may not remove the table file from folder (or make one
// there): an errno, 0 when nothing stands in the way.
int RemovalRefused(const std::string &folder, const std::string &table)
{
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    struct stat dir {}, file {};
    // In a folder with the sticky bit only a file's owner removes it.
    if (::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && ::lstat(table.c_str(), &file) == 0 &&
        ::geteuid() != 0 && file.st_uid != ::geteuid() && dir.st_uid != ::geteuid())
        return EPERM;
    return 0;
}

} // namespace

std::string VerTableHeldMessage(const std::string &table, const std::string &maker)
{
    return std::string(kUnableToRemoveVerTable) + " " + table +
           " is open in the program on another workstation" + (maker.empty() ? "" : " (the last to build: " + maker + ")") +
           ". Close the program there, or let its send end, and press Send again.";
}

std::string VerTablePermissionMessage(const std::string &table, const std::string &folder, int error)
{
    return std::string(kUnableToRemoveVerTable) + " " + table + " cannot be replaced from " + ThisWorkstationName() + ": " +
           std::strerror(error) + ". The administrator must give the practice group write access to the folder " +
           folder + " (chgrp <practice group> " + folder + "; chmod 2770 " + folder + ").";
}

bool MakeVerTables(TDbeConnection &CorVasta, TDbeTable &tblEmptyKVVerify, TDbeQuery &qryMakeKVVerify,
                   IPrompter &prompter, const std::function<void()> &processMessages)
{
    using namespace std::chrono_literals;
    const std::string folder = IncludeTrailingBackslashUpper(CorVasta.ConnectPath());
    const auto table = [&] { return FindNoCase(folder, "KVVerify.ndt"); };
    std::string problem;
    if (const int error = RemovalRefused(folder, table())) {
        problem = VerTablePermissionMessage(table(), folder, error);
    } else if (FileExists(table())) {
        bool held = false;
        try {
            tblEmptyKVVerify.DeleteTable();
        } catch (const EDBEDatabaseError &e) {
            held = e.ErrorCode == DBE_ERR_TABLE_IN_USE;
        } catch (...) {
        }
        // Nobody has it open, yet it did not go: a leftover of a workstation
        // stopped while making or filling it (empty, half written) or one this
        // user may not open. The caller holds the send lock, so no other
        // workstation is making it now; it is removed with its journal.
        if (!held && FileExists(table())) {
            if (const int error = RemoveTableFiles(table()))
                problem = VerTablePermissionMessage(table(), folder, error);
        }
        const auto limit = std::chrono::steady_clock::now() + 3s;
        while (FileExists(table()) && std::chrono::steady_clock::now() < limit) {
            if (processMessages)
                processMessages();
            std::this_thread::sleep_for(20ms);
        }
        if (FileExists(table()) && problem.empty())
            problem = VerTableHeldMessage(table(), ReadMaker(folder));
    }
    const bool removed = problem.empty();
    if (!removed) {
        prompter.info(problem);
    } else {
        qryMakeKVVerify.ExecScript();
        ShareWithFolderGroup(table());
        NoteMaker(folder);
    }
    CorVasta.SetIsConnected(false);
    RemoveFile(FindNoCase(folder, "KVVerify.dbf"));
    RemoveFile(FindNoCase(folder, "KVVerify.cdx"));
    return removed;
}

std::string TableNameForType(const std::string &tableName, TDbeTableType type)
{
    const char *extension = type == ttDbeCDX ? ".dbf" : type == ttDbeNDT ? ".ndt" : nullptr;
    if (!extension)
        return tableName;
    std::string base = GetExtension3(tableName).empty() ? tableName : tableName.substr(0, tableName.size() - 4);
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return base + extension;
}

void ChangeTableType(TDbeTable &table, TDbeTableType type)
{
    table.Close();
    table.SetTableType(type);
    table.SetTableName(TableNameForType(table.TableName(), type));
}

void ChangeTableType(TDbeQuery &query, TDbeTableType type)
{
    query.Close();
    query.SetSourceTableType(type);
}

void tblBillDetailFilterRecord(TDataSet &dataSet, bool &accept)
{
    accept = dataSet.FieldByName("CODE_TYPE").AsString() == "CH" && !dataSet.FieldByName("BILL_PAT").AsBoolean();
}
