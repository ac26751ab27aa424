#pragma once
// The program's own tables beside the practice database: the practice list
// KVDBList in the data folder and the verification table KVVerify in the
// practice folder, the switch of the practice datasets between the NDT and
// DBF table types, and the record filter of the verification report's
// service lines. The builder form owns the connections, queries and tables
// these routines work on.
#include <functional>
#include <string>
#include <vector>

#include "DataSource.h"
#include "DbeDataSet.h"
#include "DbeQuery.h"
#include "DbeTable.h"

class IPrompter;
class TDbeConnection;

using StringList = std::vector<std::string>;

// Statements of the practice list.
extern const StringList qryMakeDBLISTSQL; // creates KVDBLIST
extern const StringList qrytmpDBLISTSQL;  // every column of the older list "KVDBLIST.DBF"
extern const StringList qryKVDBListSQL;   // NAME, PATH ordered by NAME
extern const StringList qryAddDBSQL;      // ":nam", ":dpath"
extern const StringList qryDelDBSQL;      // ":nam", ":dpath"
// The older settings table, never run: it documents the layout the
// settings import reads.
extern const StringList qryMakeSetupSQL;
extern const StringList qryKvSetup_oldSQL; // the KVSETUP row with ID 1

// The builder's components on the practice list; connRootpath is the data folder.
struct TPracticeListQueries {
    TDbeConnection &connRootpath;
    TDbeQuery &qryMakeDBLIST;
    TDbeQuery &qrytmpDBLIST;
    TDbeQuery &qryKVDBList;
    TDbeQuery &qryAddDB;
    TDbeQuery &qryDelDB;
    TDataSource &dsKVDBList; // over qryKVDBList, for the chooser's grid
};

// Gives the components their statements, binds them to connRootpath and
// dsKVDBList to the list query.
void PreparePracticeListQueries(TPracticeListQueries &q);

// Makes sure KVDBLIST.NDT exists in rootPath. A new list takes the rows of
// an older "KVDBLIST.dbf"; the older files and registry values go only once
// every row was copied and read back. A row that cannot be copied (a path
// longer than the new column) is named to the operator through prompter,
// with the reason; the rows that were copied stay, the older list stays
// untouched, and the program goes on with the new list. Otherwise silent:
// the caller checks whether the list exists.
void MakeDBList(TPracticeListQueries &q, const std::string &rootPath, IPrompter *prompter = nullptr);
// The operator's message for an older list's row that was not copied.
std::string PracticeNotCopiedMessage(const std::string &name, const std::string &path, const std::string &reason);

// The chooser's list: connRootpath on rootPath and the list query opened.
void OpenPracticeList(TPracticeListQueries &q, const std::string &rootPath);
// Adds a row (name, folder as given) and reopens the list query.
void AddPractice(TPracticeListQueries &q, const std::string &name, const std::string &path);
// Removes every row with this name and path and reopens the list query.
void DeletePractice(TPracticeListQueries &q, const std::string &name, const std::string &path);

// Deletes the verification table in the folder of CorVasta and creates it
// anew with its indexes (the create script), readable and writable by the
// practice folder's group. Only the holder of the practice's send lock calls
// it, so no other workstation is making or filling the table meanwhile: a
// table nobody has open that cannot be deleted (left empty or half written
// by a workstation that stopped, or one this user may not open) is removed
// as a file. A table open on another workstation, or a folder this user may
// not change, gives "Unable to remove temporary table." with the file, the
// reason and what to do, and no new table. CorVasta is left disconnected;
// leftovers of the older DBF format are deleted. False when no table was made.
bool MakeVerTables(TDbeConnection &CorVasta, TDbeTable &tblEmptyKVVerify, TDbeQuery &qryMakeKVVerify,
                   IPrompter &prompter, const std::function<void()> &processMessages);

inline constexpr const char *kUnableToRemoveVerTable = "Unable to remove temporary table.";
// The messages of a verification table that cannot be remade; maker names
// the workstation that made it last (may be empty).
std::string VerTableHeldMessage(const std::string &table, const std::string &maker);
std::string VerTablePermissionMessage(const std::string &table, const std::string &folder, int error);

// The table name for a table type: the name upper-cased without its
// three-letter extension, plus ".dbf" (CDX) or ".ndt" (NDT); other types
// keep the name.
std::string TableNameForType(const std::string &tableName, TDbeTableType type);
// One practice dataset (Tag 0) switched to the table type: closed, the type
// set and, for a table, its name's extension replaced.
void ChangeTableType(TDbeTable &table, TDbeTableType type);
void ChangeTableType(TDbeQuery &query, TDbeTableType type);

// The verification report's service lines: charges ("CH") not billed to the patient.
void tblBillDetailFilterRecord(TDataSet &dataSet, bool &accept);

// The older settings table is no longer made.
inline void MakeSetupTable() {}

// The builder form's components on the program's own tables (Tag 1), with
// their statements, over the builder's connections CorVasta (practice
// folder) and connRootpath (data folder).
class TProgramTables {
public:
    TProgramTables(TDbeConnection &CorVasta, TDbeConnection &connRootpath);
    TProgramTables(const TProgramTables &) = delete;
    TProgramTables &operator=(const TProgramTables &) = delete;

    TDbeQuery qryMakeDBLIST;
    TDbeQuery qrytmpDBLIST;
    TDbeQuery qryKVDBList;
    TDbeQuery qryAddDB;
    TDbeQuery qryDelDB;
    TDataSource dsKVDBList;
    TDbeQuery qryMakeKVVerify;
    TDbeTable tblEmptyKVVerify; // KVVERIFY.ndt, opened exclusively to delete it
    TDbeQuery qryKvSetup_old;
    TPracticeListQueries PracticeList;

    void MakeDBList(const std::string &RootPath, IPrompter *prompter = nullptr)
    {
        ::MakeDBList(PracticeList, RootPath, prompter);
    }
    bool MakeVerTables(IPrompter &prompter, const std::function<void()> &processMessages)
    {
        return ::MakeVerTables(CorVasta_, tblEmptyKVVerify, qryMakeKVVerify, prompter, processMessages);
    }

private:
    TDbeConnection &CorVasta_;
};
