#include "DbeQuery.h"

#include <algorithm>

namespace {

std::string TrimmedLine(const std::string &line)
{
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::vector<TDbeScriptStatement> DbeSplitScript(const std::vector<std::string> &lines)
{
    std::vector<TDbeScriptStatement> statements;
    TDbeScriptStatement current;
    bool hasCode = false;   // the statement holds more than blanks and comments
    char quote = 0;         // inside '...', "..." or [...] (closed by ']')
    bool blockComment = false;
    const auto finish = [&] {
        if (hasCode)
            statements.push_back(current);
        current = {};
        hasCode = false;
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string line = TrimmedLine(lines[n]);
        if (!hasCode && !quote && !blockComment && !line.empty() && (line[0] == '#' || line[0] == '['))
            continue;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (blockComment) {
                current.Text += c;
                if (c == '*' && next == '/') {
                    current.Text += next;
                    ++i;
                    blockComment = false;
                }
                continue;
            }
            if (quote) {
                current.Text += c;
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '-' && next == '-') {
                current.Text += line.substr(i);
                break;
            }
            if (c == '/' && next == '*') {
                current.Text += "/*";
                ++i;
                blockComment = true;
                continue;
            }
            if (c == ';') {
                finish();
                continue;
            }
            if (!hasCode) {
                if (c == ' ' || c == '\t')
                    continue;
                hasCode = true;
                current.FirstLine = int(n);
            }
            if (c == '\'' || c == '"')
                quote = c;
            else if (c == '[')
                quote = ']';
            current.Text += c;
        }
        if (!current.Text.empty())
            current.Text += '\n';
    }
    finish();
    return statements;
}

// ---------------------------------------------------------------- master link

class TDbeQuery::TDbeQueryDataLink : public TDetailDataLink {
public:
    explicit TDbeQueryDataLink(TDbeQuery &query) : query_(query) {}
    TDataSet *DetailDataSet() const override { return &query_; }

protected:
    void ActiveChanged() override { query_.MasterChanged(); }
    void RecordChanged(TField *field) override
    {
        if (!field)
            query_.MasterChanged();
    }
    void CheckBrowseMode() override
    {
        if (query_.Active())
            query_.CheckBrowseMode();
    }

private:
    TDbeQuery &query_;
};

// ---------------------------------------------------------------- life

TDbeQuery::TDbeQuery(const void *owner, std::string ownerName)
    : TDbeDataSet(owner, std::move(ownerName)), link_(std::make_unique<TDbeQueryDataLink>(*this))
{
}

TDbeQuery::~TDbeQuery()
{
    try {
        Close();
        ReleaseStatement();
    } catch (...) {
        // The connection may be gone already; nothing is left to close then.
    }
    link_->SetDataSource(nullptr);
}

// ---------------------------------------------------------------- SQL text and parameters

void TDbeQuery::SetSQL(const std::vector<std::string> &lines)
{
    if (lines == sql_)
        return;
    Close();
    ReleaseStatement();
    sql_ = lines;
    sqlText_.clear();
    for (const std::string &line : sql_)
        (sqlText_ += line) += '\n';
    SQLChanged();
}

void TDbeQuery::SetSQLText(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    SetSQL(lines);
}

void TDbeQuery::AddSQL(const std::string &line)
{
    std::vector<std::string> lines = sql_;
    lines.push_back(line);
    SetSQL(lines);
}

void TDbeQuery::SQLChanged()
{
    const std::string text = SQLText();
    std::string names(1024, '\0');
    uint16_t length = uint16_t(names.size());
    uint32_t result = DbeGetSQLStmtParams(text.c_str(), names.data(), &length);
    if (result == DBE_ERR_INSUFFICIENT_BUFFER) {
        names.resize(size_t(length) + 1);
        length = uint16_t(names.size());
        result = DbeGetSQLStmtParams(text.c_str(), names.data(), &length);
    }
    Check(result);
    if (ParamCheck) {
        TParams fresh;
        fresh.ParseSQL(text, true);
        fresh.AssignValues(params_);
        params_ = std::move(fresh);
    } else {
        DataEvent(dePropertyChange);
    }
}

void TDbeQuery::SetSourceTableType(TDbeTableType type)
{
    if (type == ttDbeNTX)
        Error("The TDbeQuery component does not support the NTX table type");
    SetTableType(type);
}

TDataSource *TDbeQuery::DataSource() const
{
    return link_->DataSource();
}

void TDbeQuery::SetDataSource(TDataSource *source)
{
    if (source && IsLinkedTo(source))
        Error("Circular Data Link");
    link_->SetDataSource(source);
}

void TDbeQuery::SetDatabaseName(const std::string &name)
{
    if (Active())
        Error(SDataSetOpen);
    ReleaseStatement();
    TDbeDataSet::SetDatabaseName(name);
}

void TDbeQuery::ParamsFromMaster(TParams &params)
{
    TDataSet *master = link_->DataSet();
    if (!master || !master->Active())
        return;
    for (int i = 0; i < params.Count(); ++i) {
        TParam &param = params[i];
        if (param.Bound)
            continue;
        if (TField *field = master->FindField(param.Name)) {
            param.AssignFieldValue(*field, field->Value());
            param.Bound = false; // the master fills it again on its next move
        }
    }
}

void TDbeQuery::MasterChanged()
{
    if (!Active())
        return;
    DisableControls();
    try {
        ParamsFromMaster(params_);
        TDataSet *master = link_->DataSet();
        if (master && master->Active() && master->State() != dsSetKey) {
            Close();
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// ---------------------------------------------------------------- statements

void TDbeQuery::Prepare()
{
    if (Active())
        Error(SDataSetOpen);
    prepared_ = true;
}

void TDbeQuery::Unprepare()
{
    if (Active())
        Error(SDataSetOpen);
    prepared_ = false;
}

DBEHANDLE TDbeQuery::CreateStatement()
{
    uint16_t type = 0;
    if (statement_ != DbeNoHandle && DbeGetHandleType(statement_, &type) == 0 && type == DBE_STATEMENT)
        return statement_;
    if (DatabaseName().empty() && !DbeConnection())
        Error("The DatabaseName property has not been assigned a value.");
    const DBEHANDLE connection = ConnectionHandle();
    DBEHANDLE statement = 0;
    Check(DbeCreateSQLStatement(connection, &statement));
    statement_ = statement;
    return statement_;
}

void TDbeQuery::ReleaseStatement()
{
    if (statement_ == DbeNoHandle)
        return;
    const DBEHANDLE statement = statement_;
    statement_ = DbeNoHandle;
    prepared_ = false;
    const uint32_t result = DbeCloseSQLStatement(statement);
    if (result != DBE_ERR_INVALID_STATEMENT_HANDLE)
        Check(result);
}

DBEHANDLE TDbeQuery::Execute(const std::string &text, TParams &params)
{
    const DBEHANDLE statement = CreateStatement();
    TDbeTableOptions &options = DbeTableOptions();
    const bool readOnly = !RequestLive || (DbeConnection() && DbeConnection()->ReadOnly);
    Check(DbeStmtSetTableLockType(statement, options.DbeLockType() == TDbeLockType::Proprietary
                                                 ? DBE_PROPRIETARY_LOCKING
                                                 : DBE_COMPATIBLE_LOCKING));
    Check(DbeStmtSetTableCharType(statement, options.DbeCharType() == TDbeCharType::ANSI ? DBE_ANSI : DBE_OEM));
    Check(DbeStmtSetTableRights(statement, options.DbeRightsCheck() ? DBE_CHECKRIGHTS : DBE_IGNORERIGHTS));
    Check(DbeStmtSetTableReadOnly(statement, readOnly ? DBE_CURSOR_READONLY : DBE_CURSOR_READWRITE));
    Check(DbeStmtSetTableType(statement, DbeEngineTableType(TableType())));
    Check(DbeStmtConstrainUpdates(statement, Constrained ? 1 : 2));
    Check(DbeStmtReadAllColumns(statement, ReadAllColumns ? 1 : 2));
    Check(DbePrepareSQL(statement, text.c_str()));
    ParamsFromMaster(params);
    const DbeErrorContext context = ErrorContext();
    DbeBindParams(statement, params, &context);
    DBEHANDLE cursor = 0;
    Check(DbeExecuteSQL(statement, &cursor));
    uint32_t count = 0;
    const uint32_t result = DbeGetRecordCount(statement, DBE_IGNOREFILTERS, &count);
    if (result == DBE_ERR_NOT_DML) {
        rowCount_ = -1;
    } else {
        Check(result);
        rowCount_ = int(count);
    }
    return cursor == 0 ? DbeNoHandle : cursor;
}

DBEHANDLE TDbeQuery::OpenCursorHandle()
{
    const DBEHANDLE cursor = Execute(SQLText(), params_);
    if (cursor == DbeNoHandle)
        Error("The SQL statement did not generate a cursor handle.  Use TDbeQuery.ExecSQL to execute SQL "
              "statements that are not SELECT statements");
    return cursor;
}

void TDbeQuery::InternalOpen()
{
    TDbeDataSet::InternalOpen();
    uint16_t live = 0;
    Check(DbeSqlPeekStatement(TableHandle(), &live));
    if (!live)
        SetCanModify(false);
    else
        FollowCharType(TableHandle());
}

uint32_t TDbeQuery::LastAutoInc()
{
    uint32_t value = 0;
    Check(DbeGetLastAutoinc(Active() ? Handle() : CreateStatement(), &value));
    return value;
}

void TDbeQuery::Requery()
{
    if (!ReadsPlainCursor()) {
        Close();
        Open();
        return;
    }
    const DBEHANDLE cursor = OpenCursorHandle();
    if (!SwapCursor(cursor)) {
        Close();
        Open();
    }
}

void TDbeQuery::ExecSQL()
{
    const DBEHANDLE cursor = Execute(SQLText(), params_);
    if (cursor != DbeNoHandle)
        Check(DbeCloseTable(cursor));
}

void TDbeQuery::ExecScript()
{
    // The lines themselves are never rewritten: each statement is run from a copy.
    const std::vector<TDbeScriptStatement> statements = DbeSplitScript(sql_);
    for (size_t n = 0; n < statements.size(); ++n) {
        const TDbeScriptStatement &statement = statements[n];
        try {
            TParams params;
            params.ParseSQL(statement.Text, true);
            params.AssignValues(params_);
            const DBEHANDLE cursor = Execute(statement.Text, params);
            if (cursor != DbeNoHandle)
                Check(DbeCloseTable(cursor));
        } catch (const EDBEDatabaseError &error) {
            std::string text = error.what();
            const std::string prefix = Name + ": ";
            if (!Name.empty() && text.compare(0, prefix.size(), prefix) == 0)
                text.erase(0, prefix.size());
            // The engine ran this statement alone, so its own statement number would say 1.
            const std::string engineNote = " -- in statement ";
            const size_t note = text.rfind(engineNote);
            if (note != std::string::npos && note + engineNote.size() < text.size() &&
                text.find_first_not_of("0123456789", note + engineNote.size()) == std::string::npos)
                text.erase(note);
            const std::string firstLine = TrimmedLine(sql_.at(size_t(statement.FirstLine)));
            throw EDBEDatabaseError(nullptr,
                                    "ERROR IN SCRIPT: " + text + "\nStatement " + std::to_string(n + 1) + " (line " +
                                        std::to_string(statement.FirstLine + 1) + "): " + firstLine,
                                    error.ErrorCode);
        }
    }
}
