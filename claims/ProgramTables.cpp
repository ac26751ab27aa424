#include "ProgramTables.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "DataSource.h"
#include "DbeConnection.h"
#include "DbeQuery.h"
#include "DbeTable.h"
#include "Path.h"
#include "Prompter.h"
#include "Shared.h"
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

// Copies the older list into the new, empty one; true once every row reads
// back from the new list.
bool CopyOldList(TPracticeListQueries &q)
{
    std::vector<Practice> old = ReadPractices(q.qrytmpDBLIST);
    for (const Practice &p : old)
        InsertPractice(q, p.first, p.second);
    std::vector<Practice> copied = ReadPractices(q.qryKVDBList);
    std::sort(old.begin(), old.end());
    std::sort(copied.begin(), copied.end());
    return copied == old;
}

void MigrateOldList(TPracticeListQueries &q, const std::string &folder)
{
    bool copied = false;
    try {
        copied = CopyOldList(q);
    } catch (...) {
    }
    if (!copied) {
        // Without a complete copy the new list goes and the older one stays.
        q.connRootpath.SetIsConnected(false);
        RemoveFile(FindNoCase(folder, "KVDBLIST.NDT"));
        return;
    }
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

void MakeDBList(TPracticeListQueries &q, const std::string &rootPath)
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
            MigrateOldList(q, folder);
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

void MakeVerTables(TDbeConnection &CorVasta, TDbeTable &tblEmptyKVVerify, TDbeQuery &qryMakeKVVerify,
                   IPrompter &prompter, const std::function<void()> &processMessages)
{
    using namespace std::chrono_literals;
    const std::string folder = IncludeTrailingBackslashUpper(CorVasta.ConnectPath());
    const auto table = [&] { return FindNoCase(folder, "KVVerify.ndt"); };
    if (FileExists(table())) {
        try {
            tblEmptyKVVerify.DeleteTable();
        } catch (...) {
            // A table still held by another user stays; reported below.
        }
        const auto limit = std::chrono::steady_clock::now() + 3s;
        while (FileExists(table()) && std::chrono::steady_clock::now() < limit) {
            if (processMessages)
                processMessages();
            std::this_thread::sleep_for(20ms);
        }
    }
    if (FileExists(table()))
        prompter.info("Unable to remove temporary table.");
    else
        qryMakeKVVerify.ExecScript();
    CorVasta.SetIsConnected(false);
    RemoveFile(FindNoCase(folder, "KVVerify.dbf"));
    RemoveFile(FindNoCase(folder, "KVVerify.cdx"));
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
