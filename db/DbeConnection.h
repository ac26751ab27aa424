#pragma once
// One engine connection: to a data dictionary (a path ending in ".NDD") or to
// a folder of free tables; aliases from "dbe.ini"; login; transactions; the
// process-wide lists of connections and of implicit connections by folder.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DbeErrors.h"
#include "Params.h"
#include "dbe.h"

class TDbeConnection;

// What a connection asks of the datasets bound to it (the dataset classes implement it).
class TDbeConnectionClient {
public:
    virtual ~TDbeConnectionClient() = default;
    virtual void CloseForDisconnect() = 0;    // close and release the statement
    virtual void ReadDefaultIndex() {}        // a dictionary connection connected
    virtual void CancelForRollback() {}       // pending edits are dropped
    virtual void RefreshAfterRollback() {}    // active and browsing: read again
    virtual void AliasTableTypeChanged(int) {} // 1 CDX, 2 NTX, 3 NDT
    virtual std::string DatabaseName() const { return {}; }
    virtual const void *Owner() const { return nullptr; }
    virtual void Unbind() {}
    virtual const TDbeConnection *BoundConnection() const { return nullptr; }
    virtual void ConnectionRenamed(const std::string &databaseName) {} // DatabaseName follows the new name
};

// Every dataset of the process joins this list when made and leaves it when
// destroyed; a connection walks it when it is renamed.
void DbeAddToDataSetList(TDbeConnectionClient *dataset);
void DbeRemoveFromDataSetList(TDbeConnectionClient *dataset);

enum TDbeServerType { stDBE_REMOTE, stDBE_LOCAL, stDBE_AIS };
enum TDbeCompression { ccDbeCompressionNotSet, ccDbeCompressInternet, ccDbeCompressAlways, ccDbeCompressNever };
enum TDbeCommunicationType { ctDbeDefault, ctDbeUDPIP, ctDbeIPX, ctDbeTCPIP };

// An alias of "dbe.ini": its path and table type (0 none, 1 CDX, 2 NTX, 3 NDT).
struct TDbeAlias {
    std::string Path;
    int TableType = 0;
};
// Looks the alias up in section "Databases" of "dbe.ini" in the program's folder,
// else in the user's configuration folder; never through a search path.
bool LookupDbeAlias(const std::string &alias, TDbeAlias &out);

// The statement cache's key: a hash of the text.
uint32_t DbeStatementHash(const std::string &text);

// Binds parameters to a prepared statement by position, by their data types.
void DbeBindParams(DBEHANDLE statement, const TParams &params, const DbeErrorContext *dataset = nullptr);

class TDbeConnection {
public:
    using TNotifyEvent = std::function<void(TDbeConnection &)>;
    using TDbeDatabaseLoginEvent = std::function<void(TDbeConnection &, std::string &userName, std::string &password)>;

    explicit TDbeConnection(const void *owner = nullptr, std::string ownerName = {});
    ~TDbeConnection();
    TDbeConnection(const TDbeConnection &) = delete;
    TDbeConnection &operator=(const TDbeConnection &) = delete;

    // ---- published properties
    std::string Name;
    // Renames the connection; datasets that named it (unbound or bound to it) follow.
    void SetName(const std::string &name);
    const std::string &AliasName() const { return aliasName_; }
    void SetAliasName(const std::string &name);
    bool IsConnected() const { return connected_; }
    void SetIsConnected(bool value);
    std::string ConnectPath() const { return connectPath_; }
    void SetConnectPath(const std::string &path);
    std::string ServerName() const;
    DBEHANDLE ConnectionHandle() const { return connected_ ? handle_ : 0; }
    unsigned DbeServerTypes = 0; // bits of 1 << TDbeServerType
    bool LoginPrompt = true;
    std::string Username, Password;
    bool MiddleTierConnection = false;
    bool StoreConnected = true;
    bool StoredProcedureConnection = false;
    TDbeCompression Compression = ccDbeCompressionNotSet;
    TDbeCommunicationType CommunicationType = ctDbeDefault;
    bool ReadOnly = false;
    bool CancelOnRollback = true;
    TNotifyEvent AfterCommit, BeforeCommit, AfterRollback, BeforeRollback, OnConnect, OnDisconnect, AfterConnect,
        BeforeConnect, AfterDisconnect, BeforeDisconnect;
    TDbeDatabaseLoginEvent OnLogin;

    // The platform's login dialog when one is installed (false: cancelled).
    static std::function<bool(const std::string &name, std::string &user, std::string &password)> LoginDialog;

    // ---- loading from a form
    void BeginLoading() { loading_ = true; }
    void Loaded();

    // ---- operations
    std::string GetConnectionType() const; // "Remote", "Local", "Internet" or ""
    DBEHANDLE GetHandle() const;           // raises "No connection to Dbe server."
    bool IsAlive() const;
    bool IsDictionaryConnection() const { return dictionary_; }
    std::string DatabasePath() const;
    std::string PathOrAlias() const { return connectPath_.empty() ? aliasPath_ : connectPath_; }
    int AliasTableType() const { return aliasType_; }
    const void *Owner() const { return owner_; }
    const std::string &OwnerName() const { return ownerName_; }
    std::thread::id CreatingThread() const { return thread_; }

    void Connect() { SetIsConnected(true); }
    void Disconnect() { SetIsConnected(false); }

    void AddDataSet(TDbeConnectionClient *dataset);
    void RemoveDataSet(TDbeConnectionClient *dataset);
    TDbeConnectionClient *DataSets(int index) const { return datasets_.at(static_cast<size_t>(index)); }
    int DataSetCount() const { return static_cast<int>(datasets_.size()); }

    void BeginTransaction();
    void Commit();
    void Rollback();
    void RollbackTransaction() { Rollback(); }
    void CreateSavepoint(const std::string &name);
    void RollbackSavepoint(const std::string &name);
    bool TransactionActive() const { return inTransaction_; }

    // Runs a text; without a cursor wanted the result is the statement's record
    // count (0 when it has none) and *cursor is left alone.
    int64_t Execute(const std::string &sql, const TParams *params = nullptr, DBEHANDLE *cursor = nullptr,
                    bool cache = false);
    // Execute with the statement's table options: engine table type (DBE_NDT ...),
    // character type (DBE_ANSI, DBE_OEM), lock type and rights check.
    struct TStatementOptions {
        uint16_t TableType = DBE_NDT, CharType = DBE_ANSI, LockType = DBE_PROPRIETARY_LOCKING;
        bool RightsCheck = true;
    };
    int64_t ExecuteWithOptions(const std::string &sql, const TParams *params, DBEHANDLE *cursor, bool cache,
                               const TStatementOptions &options);
    void CloseStatements();

    std::vector<std::string> GetTableNames(const std::string &mask = {});
    void GetTableAndFileNames(std::vector<std::string> &names, std::vector<std::string> &files, const std::string &mask = {});
    std::vector<std::string> GetDictionaryObjectNames();
    const std::vector<std::string> &UserGroups();
    std::string UserGroupText();
    void LoadUserGroups();
    double GetServerTime(); // the platform's date-time value
    int ActiveLinkCount();
    std::vector<std::string> GetActiveLinks(uint16_t link); // the link's information, split at ";"
    void CloseCachedTables();

    // All connections of the process (for binding datasets by name).
    static std::vector<TDbeConnection *> All();
    // The four passes of binding a dataset's DatabaseName to a connection.
    static TDbeConnection *FindForDatabaseName(const std::string &name, const void *owner);

private:
    void ConnectToServer();
    void DoDisconnect(bool destroying);
    void Fire(const TNotifyEvent &e) { if (e) e(*this); }
    DBEHANDLE Prepare(const std::string &sql, bool cache);
    int64_t Run(const std::string &sql, const TParams *params, DBEHANDLE *cursor, bool cache,
                const TStatementOptions *options);

    struct TStmtInfo {
        uint32_t Hash;
        DBEHANDLE Statement;
        std::string SQL;
    };

    const void *owner_;
    std::string ownerName_;
    std::thread::id thread_;
    std::string aliasName_, connectPath_, aliasPath_;
    int aliasType_ = 0;
    bool aliasValid_ = true, dictionary_ = false, connected_ = false, loading_ = false, connectAfterLoad_ = false;
    bool inTransaction_ = false, groupsLoaded_ = false;
    DBEHANDLE handle_ = 0;
    std::vector<TDbeConnectionClient *> datasets_;
    std::vector<TStmtInfo> statements_;
    std::vector<std::string> groups_;
};

// Implicit connections of datasets that name only a folder, one per folder.
class TDynamicConnList {
public:
    DBEHANDLE FindByPath(const std::string &path);
    DBEHANDLE ConnectByPath(const std::string &path);
    void DisconnectAll();
    ~TDynamicConnList() { DisconnectAll(); }
    static TDynamicConnList &Instance();

private:
    struct TDynamicConn {
        DBEHANDLE Handle;
        std::string Path;
    };
    std::mutex lock_;
    std::vector<TDynamicConn> conns_;
};
