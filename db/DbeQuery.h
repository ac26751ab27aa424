#pragma once
// One SQL text run through an engine statement: opened as a dataset when it
// gives rows, run with ExecSQL otherwise, or run as a script of several
// statements with ExecScript. Parameters are named in the text (":name").
#include <memory>
#include <string>
#include <vector>

#include "DbeDataSet.h"
#include "Params.h"

// One statement of a script and the line (0-based) it starts on.
struct TDbeScriptStatement {
    std::string Text;
    int FirstLine = 0;
};
// The statements of a script, split at ";" outside quotes, bracketed names and
// comments. Lines are trimmed; a line starting with "#" or "[" outside a
// statement is a comment, while inside one it is SQL (a bracketed name).
std::vector<TDbeScriptStatement> DbeSplitScript(const std::vector<std::string> &lines);

class TDbeQuery : public TDbeDataSet {
public:
    explicit TDbeQuery(const void *owner = nullptr, std::string ownerName = {});
    ~TDbeQuery() override;

    // The SQL text as lines. A different text closes the query and rebuilds
    // the parameters (keeping the values of those that stay).
    const std::vector<std::string> &SQL() const { return sql_; }
    void SetSQL(const std::vector<std::string> &lines);
    const std::string &SQLText() const { return sqlText_; }
    void SetSQLText(const std::string &text);
    void AddSQL(const std::string &line);
    void ClearSQL() { SetSQL({}); }

    TParams &Params() { return params_; }
    TParam &ParamByName(const std::string &name) { return params_.ParamByName(name); }
    bool ParamCheck = true;
    bool RequestLive = false;
    bool Constrained = false;
    bool ReadAllColumns = false;
    TDbeTableType SourceTableType() const { return TableType(); }
    void SetSourceTableType(TDbeTableType type);
    // A master whose fields give the values of the parameters of the same names.
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TDataSource *GetDataSource() const override { return DataSource(); }
    void SetDatabaseName(const std::string &name) override;

    void Prepare();
    void Unprepare();
    bool Prepared() const { return prepared_; }
    // Runs a text that gives no rows; a cursor it gives anyway is closed.
    void ExecSQL();
    // Runs the lines statement by statement; the first failure is reported as
    // "ERROR IN SCRIPT: " with the engine's text and the statement it came from.
    void ExecScript();
    // Runs the open query again with the parameters' current values and moves
    // to its first record. The fields stay when the new result has the same
    // columns (a result of other columns closes and opens the query); a
    // closed query is opened.
    void Requery();
    // Records the last run changed or selected (-1 when the engine gives none).
    int RowsAffected() const { return rowCount_; }
    uint32_t LastAutoInc() override;

protected:
    DBEHANDLE OpenCursorHandle() override;
    void ReleaseStatement() override;
    void InternalOpen() override;

private:
    class TDbeQueryDataLink;

    DBEHANDLE CreateStatement();
    // Prepares, binds and runs `text`; the cursor it gives, or DbeNoHandle.
    DBEHANDLE Execute(const std::string &text, TParams &params);
    void SQLChanged();
    void ParamsFromMaster(TParams &params);
    void MasterChanged();

    std::vector<std::string> sql_;
    std::string sqlText_; // sql_ joined, as the engine takes it
    TParams params_;
    DBEHANDLE statement_ = DbeNoHandle;
    bool prepared_ = false;
    int rowCount_ = -1;
    std::unique_ptr<TDbeQueryDataLink> link_;
};
