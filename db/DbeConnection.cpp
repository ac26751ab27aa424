#include "DbeConnection.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "DateTime.h"
#include "IniFile.h"

namespace {

const char *NoConnection = "No connection to Dbe server.";

std::string upper(std::string s)
{
    for (auto &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::mutex &listLock()
{
    static std::mutex m;
    return m;
}

std::vector<TDbeConnection *> &connections()
{
    static std::vector<TDbeConnection *> all;
    return all;
}

std::mutex &dataSetListLock()
{
    static std::mutex m;
    return m;
}

std::vector<TDbeConnectionClient *> &dataSetList()
{
    static std::vector<TDbeConnectionClient *> all;
    return all;
}

std::string programFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string configFolder()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base = xdg && *xdg ? xdg : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.config";
    return base + "/CorVastaEMC";
}

// Splits "a;b;c" into its parts.
std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> out;
    size_t k = 0;
    while (k < text.size()) {
        size_t e = text.find(';', k);
        out.push_back(text.substr(k, e == std::string::npos ? std::string::npos : e - k));
        if (e == std::string::npos)
            break;
        k = e + 1;
    }
    return out;
}

// A text answer of the engine: asked once without a buffer when the length is unknown.
template <typename Call> std::string engineText(Call call, uint32_t tolerate1 = 0, uint32_t tolerate2 = 0)
{
    std::string buf(256, '\0');
    uint16_t len = static_cast<uint16_t>(buf.size());
    uint32_t rc = call(buf.data(), &len);
    if (rc == DBE_ERR_INSUFFICIENT_BUFFER) {
        buf.assign(len + 1u, '\0');
        len = static_cast<uint16_t>(buf.size());
        rc = call(buf.data(), &len);
    }
    if (rc == tolerate1 || rc == tolerate2) {
        if (rc != 0)
            return {};
    }
    if (rc != 0)
        throw DbeError();
    return buf.substr(0, len);
}

} // namespace

std::function<bool(const std::string &, std::string &, std::string &)> TDbeConnection::LoginDialog;

void DbeAddToDataSetList(TDbeConnectionClient *dataset)
{
    std::lock_guard<std::mutex> g(dataSetListLock());
    dataSetList().push_back(dataset);
}

void DbeRemoveFromDataSetList(TDbeConnectionClient *dataset)
{
    std::lock_guard<std::mutex> g(dataSetListLock());
    auto &all = dataSetList();
    all.erase(std::remove(all.begin(), all.end(), dataset), all.end());
}

void TDbeConnection::SetName(const std::string &name)
{
    const std::string oldName = upper(Name), oldQualified = upper(ownerName_ + "." + Name);
    Name = name;
    if (oldName.empty())
        return;
    std::lock_guard<std::mutex> g(dataSetListLock());
    for (TDbeConnectionClient *ds : dataSetList()) {
        if (ds->BoundConnection() != nullptr && ds->BoundConnection() != this)
            continue;
        const std::string named = upper(ds->DatabaseName());
        if (named == oldName)
            ds->ConnectionRenamed(name);
        else if (named == oldQualified)
            ds->ConnectionRenamed(ownerName_ + "." + name);
    }
}

bool LookupDbeAlias(const std::string &alias, TDbeAlias &out)
{
    out = TDbeAlias();
    for (const auto &folder : {programFolder(), configFolder()}) {
        if (folder.empty())
            continue;
        std::string file = folder + "/dbe.ini";
        if (!std::filesystem::exists(file))
            continue;
        std::string value = TIniFile(file).ReadString("Databases", alias, "");
        if (value.empty())
            continue; // the next folder's "dbe.ini" may have it
        size_t semi = value.find(';');
        std::string letter = semi == std::string::npos ? "" : upper(value.substr(semi + 1, 1));
        out.Path = value.substr(0, semi);
        out.TableType = letter == "N" ? 2 : letter == "C" ? 1 : letter == "A" ? 3 : 0;
        return !out.Path.empty();
    }
    return false;
}

uint32_t DbeStatementHash(const std::string &text)
{
    uint32_t h = 0;
    if (text.size() < 16) {
        for (unsigned char c : text)
            h = h * 37u + c;
        return h;
    }
    size_t step = text.size() / 8;
    for (size_t k = 0; k < text.size(); k += step)
        h = h * 39u + static_cast<unsigned char>(text[k]);
    return h;
}

void DbeBindParams(DBEHANDLE st, const TParams &params, const DbeErrorContext *dataset)
{
    for (int k = 0; k < params.Count(); ++k) {
        const TParam &p = params[k];
        const char *ord = DBEFIELD(k + 1);
        if (p.IsNull()) {
            if (p.DataType == ftUnknown || p.DataType <= ftOraInterval)
                DbeCheck(DbeSetEmpty(st, ord), dataset);
            continue;
        }
        switch (p.DataType) {
        case ftUnknown:
            RaiseDbeLayerError("The field named: '" + p.Name + "' has the DataType of ftUnknown, which is invalid.", dataset);
        case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBCD: case ftAutoInc: case ftMemo:
        case ftFmtMemo: case ftFixedChar: case ftLargeint: {
            std::string v = p.AsString();
            DbeCheck(DbeSetString(st, ord, v.data(), static_cast<uint32_t>(v.size())), dataset);
            break;
        }
        case ftBoolean: DbeCheck(DbeSetLogical(st, ord, p.AsBoolean() ? 1 : 0), dataset); break;
        case ftFloat: case ftCurrency: DbeCheck(DbeSetDouble(st, ord, p.AsFloat()), dataset); break;
        case ftDate: DbeCheck(DbeSetJulian(st, ord, DateTimeToJulianDay(p.AsDateTime())), dataset); break;
        case ftTime: DbeCheck(DbeSetMilliseconds(st, ord, MillisecondsOfDay(p.AsDateTime())), dataset); break;
        case ftDateTime: {
            const TDateTime t = p.AsDateTime();
            int32_t raw[2] = {DateTimeToJulianDay(t), MillisecondsOfDay(t)};
            DbeCheck(DbeSetTimeStampRaw(st, ord, raw, sizeof raw), dataset);
            break;
        }
        case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: {
            std::string bytes = p.AsBlob();
            DbeCheck(DbeSetBinary(st, ord, DBE_BINARY, static_cast<uint32_t>(bytes.size()), 0,
                                  reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())),
                     dataset);
            break;
        }
        case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftWideString: case ftADT:
        case ftArray: case ftReference: case ftDataSet:
            RaiseDbeLayerError("The field named: '" + p.Name + "' has a DataType that is not supported.", dataset);
        default: break; // later types bind nothing
        }
    }
}

// ---- TDbeConnection -----------------------------------------------------------------

TDbeConnection::TDbeConnection(const void *owner, std::string ownerName)
    : owner_(owner), ownerName_(std::move(ownerName)), thread_(std::this_thread::get_id())
{
    std::lock_guard<std::mutex> g(listLock());
    connections().push_back(this);
}

TDbeConnection::~TDbeConnection()
{
    if (connected_) {
        for (auto *ds : std::vector<TDbeConnectionClient *>(datasets_)) {
            ds->CloseForDisconnect();
            ds->Unbind();
        }
        CloseStatements();
        uint32_t rc = DbeDisconnect(handle_);
        connected_ = false;
        handle_ = 0;
        // A destructor raises nothing; a handle the engine no longer knows (5024) is the usual case.
        (void)rc;
        Fire(OnDisconnect);
    } else {
        for (auto *ds : std::vector<TDbeConnectionClient *>(datasets_))
            ds->Unbind();
    }
    std::lock_guard<std::mutex> g(listLock());
    auto &all = connections();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<TDbeConnection *> TDbeConnection::All()
{
    std::lock_guard<std::mutex> g(listLock());
    return connections();
}

TDbeConnection *TDbeConnection::FindForDatabaseName(const std::string &name, const void *owner)
{
    auto all = All();
    std::string u = upper(name);
    auto me = std::this_thread::get_id();
    auto same = [&](TDbeConnection *c) { return upper(c->Name) == u; };
    for (auto *c : all)
        if (same(c) && c->owner_ == owner && c->thread_ == me)
            return c;
    for (auto *c : all)
        if (same(c) && c->thread_ == me)
            return c;
    for (auto *c : all)
        if (same(c) && c->owner_ == owner)
            return c;
    for (auto *c : all)
        if (same(c) || upper(c->ownerName_ + "." + c->Name) == u)
            return c;
    return nullptr;
}

void TDbeConnection::SetAliasName(const std::string &name)
{
    if (connected_)
        throw DbeConnectionError("The TDbeConnection.AliasName may not be changed when IsConnected is TRUE");
    aliasName_ = name;
    aliasValid_ = true;
    if (name.empty())
        return;
    TDbeAlias alias;
    if (LookupDbeAlias(name, alias)) {
        connectPath_.clear();
        aliasPath_ = alias.Path;
        aliasType_ = alias.TableType;
        dictionary_ = upper(aliasPath_).find(".NDD") != std::string::npos;
        for (auto *ds : datasets_)
            if (ds->Owner() == owner_ && (ds->DatabaseName().empty() || upper(ds->DatabaseName()) == upper(Name)))
                ds->AliasTableTypeChanged(aliasType_);
    } else {
        aliasValid_ = false;
        aliasPath_.clear();
        aliasType_ = 0;
    }
}

void TDbeConnection::SetConnectPath(const std::string &path)
{
    if (connected_)
        throw DbeConnectionError("The TDbeConnection.ConnectPath may not be changed when IsConnected is TRUE");
    connectPath_ = path;
    dictionary_ = upper(path).find(".NDD") != std::string::npos;
    aliasName_.clear();
    aliasPath_.clear();
    aliasType_ = 0;
}

void TDbeConnection::Loaded()
{
    loading_ = false;
    if (connectAfterLoad_ && !connected_)
        SetIsConnected(true);
}

void TDbeConnection::SetIsConnected(bool value)
{
    if (value == connected_)
        return;
    if (loading_) {
        connectAfterLoad_ = value;
        return;
    }
    if (!value) {
        DoDisconnect(false);
        return;
    }
    Fire(BeforeConnect);
    if (!aliasValid_) {
        SetAliasName(aliasName_);
        if (!aliasValid_)
            throw DbeConnectionError("TDbeConnection.AliasName is not valid");
    }
    if (PathOrAlias().empty())
        throw DbeConnectionError("Must specify connection string before getting a server connection.");
    ConnectToServer();
    connected_ = true;
    if (dictionary_)
        for (auto *ds : std::vector<TDbeConnectionClient *>(datasets_))
            ds->ReadDefaultIndex();
    Fire(AfterConnect);
    Fire(OnConnect);
}

void TDbeConnection::ConnectToServer()
{
    std::string user = Username, password = Password;
    if (LoginPrompt && dictionary_) {
        if (OnLogin) {
            user.clear();
            password.clear();
            OnLogin(*this, user, password);
        } else if (LoginDialog) {
            password.clear();
            if (!LoginDialog(Name, user, password))
                throw EDatabaseError("Cannot connect to database '" + Name + "'");
        }
        // The name is kept for next time; the password is not written back anywhere.
        Username = user;
    }
    if (!dictionary_) {
        user.clear();
        password.clear();
    }
    uint16_t types = 0;
    if (DbeServerTypes & (1u << stDBE_REMOTE))
        types |= DBE_REMOTE_SERVER;
    if (DbeServerTypes & (1u << stDBE_LOCAL))
        types |= DBE_LOCAL_SERVER;
    if (DbeServerTypes & (1u << stDBE_AIS))
        types |= DBE_AIS_SERVER;
    uint32_t options = (MiddleTierConnection ? 1u : 0u) | (StoredProcedureConnection ? 2u : 0u);
    static const uint32_t compression[] = {0, 12, 4, 8};
    static const uint32_t communication[] = {0, 32, 64, 128};
    options |= compression[Compression] | communication[CommunicationType];
    DBEHANDLE h = 0;
    if (DbeConnect60(PathOrAlias().c_str(), types, user.c_str(), password.c_str(), options, &h) != 0)
        throw DbeError();
    handle_ = h;
}

void TDbeConnection::DoDisconnect(bool)
{
    Fire(BeforeDisconnect);
    for (auto *ds : std::vector<TDbeConnectionClient *>(datasets_))
        ds->CloseForDisconnect();
    CloseStatements();
    uint32_t rc = DbeDisconnect(handle_);
    std::unique_ptr<DbeError> kept;
    if (rc != 0)
        kept = std::make_unique<DbeError>();
    connected_ = false;
    handle_ = 0;
    inTransaction_ = false;
    groupsLoaded_ = false;
    groups_.clear();
    Fire(AfterDisconnect);
    Fire(OnDisconnect);
    if (kept)
        throw DbeError(*kept);
}

std::string TDbeConnection::GetConnectionType() const
{
    if (!connected_)
        return {};
    uint16_t type = 0;
    if (DbeGetConnectionType(handle_, &type) != 0)
        throw DbeError();
    switch (type) {
    case DBE_CONNECT_REMOTE: return "Remote";
    case DBE_CONNECT_LOCAL: return "Local";
    case DBE_CONNECT_INTERNET: return "Internet";
    default: return {};
    }
}

DBEHANDLE TDbeConnection::GetHandle() const
{
    if (!connected_)
        throw DbeConnectionError(NoConnection);
    return handle_;
}

bool TDbeConnection::IsAlive() const
{
    if (!connected_)
        return false;
    uint16_t alive = 0;
    return DbeIsConnectionAlive(handle_, &alive) == 0 && alive;
}

std::string TDbeConnection::ServerName() const
{
    if (!connected_)
        throw DbeConnectionError("Must be connected to get Dbe server name.");
    DBEHANDLE h = handle_;
    return engineText([h](char *b, uint16_t *l) { return DbeGetServerName(h, b, l); });
}

std::string TDbeConnection::DatabasePath() const
{
    std::string p = PathOrAlias();
    if (p.size() > 4 && p[p.size() - 4] == '.' && upper(p.substr(p.size() - 3)) == "NDD") {
        size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            slash = p.rfind('\\');
        p = slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
    }
    return p;
}

void TDbeConnection::AddDataSet(TDbeConnectionClient *dataset)
{
    if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end())
        datasets_.push_back(dataset);
}

void TDbeConnection::RemoveDataSet(TDbeConnectionClient *dataset)
{
    datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

void TDbeConnection::BeginTransaction()
{
    if (DbeBeginTransaction(GetHandle()) != 0)
        throw DbeError();
    inTransaction_ = true;
}

void TDbeConnection::Commit()
{
    DBEHANDLE h = GetHandle();
    Fire(BeforeCommit);
    CloseStatements();
    if (DbeCommitTransaction(h) != 0)
        throw DbeError();
    inTransaction_ = false;
    Fire(AfterCommit);
}

void TDbeConnection::Rollback()
{
    DBEHANDLE h = GetHandle();
    Fire(BeforeRollback);
    CloseStatements();
    if (CancelOnRollback)
        for (auto *ds : std::vector<TDbeConnectionClient *>(datasets_))
            ds->CancelForRollback();
    if (DbeRollbackTransaction(h) != 0)
        throw DbeError();
    inTransaction_ = false;
    for (auto *ds : std::vector<TDbeConnectionClient *>(datasets_))
        ds->RefreshAfterRollback();
    Fire(AfterRollback);
}

void TDbeConnection::CreateSavepoint(const std::string &name)
{
    if (DbeCreateSavepoint(GetHandle(), name.c_str(), 0) != 0)
        throw DbeError();
}

void TDbeConnection::RollbackSavepoint(const std::string &name)
{
    if (name.empty()) {
        Rollback();
        return;
    }
    if (DbeRollbackTransaction80(GetHandle(), name.c_str(), 0) != 0)
        throw DbeError();
}

void TDbeConnection::CloseStatements()
{
    for (auto &s : statements_)
        DbeCloseSQLStatement(s.Statement);
    statements_.clear();
}

DBEHANDLE TDbeConnection::Prepare(const std::string &sql, bool cache)
{
    uint32_t hash = DbeStatementHash(sql);
    if (cache)
        for (auto &s : statements_)
            if (s.Hash == hash && s.SQL == sql)
                return s.Statement;
    DBEHANDLE st = 0;
    DbeCheck(DbeCreateSQLStatement(handle_, &st));
    DbeCheck(DbeStmtSetTableReadOnly(st, DBE_CURSOR_READONLY));
    if (DbePrepareSQL(st, sql.c_str()) != 0) {
        uint32_t code = 0;
        char buf[DBE_MAX_ERROR_LEN + 1];
        uint16_t len = sizeof buf;
        DbeGetLastError(&code, buf, &len);
        DbeCloseSQLStatement(st);
        DbeSetLastError(code, std::string(buf, len).c_str());
        RaiseLastDbeError();
    }
    if (cache)
        statements_.push_back({hash, st, sql});
    return st;
}

int64_t TDbeConnection::Execute(const std::string &sql, const TParams *params, DBEHANDLE *cursor, bool cache)
{
    return Run(sql, params, cursor, cache, nullptr);
}

int64_t TDbeConnection::ExecuteWithOptions(const std::string &sql, const TParams *params, DBEHANDLE *cursor, bool cache,
                                           const TStatementOptions &options)
{
    return Run(sql, params, cursor, cache, &options);
}

int64_t TDbeConnection::Run(const std::string &sql, const TParams *params, DBEHANDLE *cursor, bool cache,
                            const TStatementOptions *options)
{
    if (!connected_)
        SetIsConnected(true);
    bool withParams = params && params->Count() > 0;
    DBEHANDLE st = 0, cur = 0;
    uint32_t rc;
    if (withParams) {
        st = Prepare(sql, cache);
    } else {
        cache = false;
        DbeCheck(DbeCreateSQLStatement(handle_, &st));
    }
    try {
        if (options) {
            DbeCheck(DbeStmtSetTableType(st, options->TableType));
            DbeCheck(DbeStmtSetTableCharType(st, options->CharType));
            DbeCheck(DbeStmtSetTableLockType(st, options->LockType));
            DbeCheck(DbeStmtSetTableRights(st, options->RightsCheck ? DBE_CHECKRIGHTS : DBE_IGNORERIGHTS));
        }
        if (withParams)
            DbeBindParams(st, *params);
    } catch (...) {
        if (!cache)
            DbeCloseSQLStatement(st);
        throw;
    }
    rc = withParams ? DbeExecuteSQL(st, &cur) : DbeExecuteSQLDirect(st, sql.c_str(), &cur);
    int64_t result = 0;
    if (rc == 0 && !cursor) {
        uint32_t count = 0;
        uint32_t crc = DbeGetRecordCount(st, DBE_IGNOREFILTERS, &count);
        result = crc == 0 ? count : 0;
        if (cur)
            DbeCloseTable(cur);
    } else if (rc == 0) {
        *cursor = cur;
    }
    if (rc != 0) {
        uint32_t code = 0;
        char buf[DBE_MAX_ERROR_LEN + 1];
        uint16_t len = sizeof buf;
        DbeGetLastError(&code, buf, &len);
        if (!cache)
            DbeCloseSQLStatement(st);
        DbeSetLastError(code, std::string(buf, len).c_str());
        RaiseLastDbeError();
    }
    // An uncached statement goes; a cursor handed out stays readable until its owner closes it.
    if (!cache && !cursor)
        DbeCloseSQLStatement(st);
    return result;
}

std::vector<std::string> TDbeConnection::GetTableNames(const std::string &mask)
{
    std::vector<std::string> names, files;
    GetTableAndFileNames(names, files, mask);
    return names;
}

void TDbeConnection::GetTableAndFileNames(std::vector<std::string> &names, std::vector<std::string> &files,
                                          const std::string &mask)
{
    DBEHANDLE h = GetHandle();
    std::string m;
    if (!dictionary_) {
        std::string folder = connectPath_.empty() ? aliasPath_ : connectPath_;
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        if (aliasType_ == 3)
            m = folder + "/*.ndt";
        else if (aliasType_ == 1 || aliasType_ == 2)
            m = folder + "/*.dbf";
        else
            m = mask;
    }
    char name[261], file[261];
    uint16_t nl = sizeof name, fl = sizeof file;
    DBEHANDLE find = 0;
    uint32_t rc = DbeFindFirstTable62(h, m.c_str(), name, &nl, file, &fl, &find);
    while (rc == 0) {
        names.emplace_back(name, nl);
        files.emplace_back(file, fl);
        nl = sizeof name;
        fl = sizeof file;
        rc = DbeFindNextTable62(h, find, name, &nl, file, &fl);
    }
    if (find)
        DbeFindClose(h, find);
    if (rc != DBE_ERR_NO_FILE_FOUND)
        throw DbeError();
}

std::vector<std::string> TDbeConnection::GetDictionaryObjectNames()
{
    if (!connected_)
        SetIsConnected(true);
    std::vector<std::string> out;
    if (!dictionary_)
        return out;
    char name[201];
    uint16_t len = sizeof name;
    DBEHANDLE find = 0;
    uint32_t rc = DbeDDFindFirstObject(handle_, DBE_DD_PROCEDURE_OBJECT, nullptr, name, &len, &find);
    while (rc == 0) {
        out.emplace_back(name, len);
        len = sizeof name;
        rc = DbeDDFindNextObject(handle_, find, name, &len);
    }
    if (find)
        DbeDDFindClose(handle_, find);
    if (rc != DBE_ERR_NO_OBJECT_FOUND)
        throw DbeError();
    return out;
}

void TDbeConnection::LoadUserGroups()
{
    if (groupsLoaded_ || !connected_ || !dictionary_)
        return;
    DBEHANDLE h = handle_;
    std::string user = Username;
    std::string text = engineText(
        [h, &user](char *b, uint16_t *l) { return DbeDDGetUserProperty(h, user.c_str(), DBE_DD_USER_GROUP_MEMBERSHIP, b, l); },
        DBE_ERR_PROPERTY_NOT_SET, DBE_ERR_PROPERTY_NOT_SET);
    groups_ = split(text);
    groupsLoaded_ = true;
}

const std::vector<std::string> &TDbeConnection::UserGroups()
{
    LoadUserGroups();
    return groups_;
}

std::string TDbeConnection::UserGroupText()
{
    std::string out;
    for (const auto &g : UserGroups())
        out += (out.empty() ? "" : ";") + g;
    return out;
}

double TDbeConnection::GetServerTime()
{
    if (!connected_)
        SetIsConnected(true);
    int32_t julian = 0, ms = 0;
    if (DbeGetServerTime(handle_, &julian, &ms) != 0)
        throw DbeError();
    return (julian - 2415019) + ms / 86400000.0;
}

int TDbeConnection::ActiveLinkCount()
{
    uint16_t n = 0;
    if (DbeGetNumActiveLinks(GetHandle(), &n) != 0)
        throw DbeError();
    return n;
}

std::vector<std::string> TDbeConnection::GetActiveLinks(uint16_t link)
{
    char buf[664] = {};
    uint16_t len = sizeof buf;
    if (DbeGetActiveLinkInfo(GetHandle(), link, buf, &len) != 0)
        throw DbeError();
    return split(std::string(buf, len));
}

void TDbeConnection::CloseCachedTables()
{
    if (connected_)
        DbeCloseCachedTables(handle_);
}

// ---- TDynamicConnList ------------------------------------------------------------------

TDynamicConnList &TDynamicConnList::Instance()
{
    static TDynamicConnList list;
    return list;
}

namespace {
// Made when the layer starts, before any dataset, so it is let go after every
// dataset that may still close a table on one of its connections.
[[maybe_unused]] const TDynamicConnList &dynamicConnList = TDynamicConnList::Instance();
} // namespace

DBEHANDLE TDynamicConnList::FindByPath(const std::string &path)
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto &c : conns_)
        if (upper(c.Path) == upper(path))
            return c.Handle;
    return 0;
}

DBEHANDLE TDynamicConnList::ConnectByPath(const std::string &path)
{
    std::lock_guard<std::mutex> g(lock_);
    DBEHANDLE h = 0;
    DbeCheck(DbeConnect(path.c_str(), &h));
    conns_.push_back({h, path});
    return h;
}

void TDynamicConnList::DisconnectAll()
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto &c : conns_)
        DbeDisconnect(c.Handle);
    conns_.clear();
}
