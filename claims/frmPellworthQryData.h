#pragma once
// How the builder reads its query rows and runs its per-claim statements.
#include <cstdint>
#include <string>

#include "DateTime.h"
#include "DbeQuery.h"

inline std::string Text(const TDbeQuery &q, const std::string &column)
{
    return q.FieldByName(column).AsString();
}

// A date column as "YYYYMMDD"; empty when the column holds none.
inline std::string DateText(const TDbeQuery &q, const std::string &column)
{
    const TField &field = q.FieldByName(column);
    return field.IsNull() ? std::string() : FormatCCYYMMDD(field.AsDateTime());
}

inline bool HasRow(const TDbeQuery &q)
{
    return !q.IsEmpty();
}

// Runs q again for one claim, provider or contact; its fields stay while
// the result keeps its columns.
inline void Reopen(TDbeQuery &q, const std::string &param, int32_t value)
{
    q.ParamByName(param).SetAsInteger(value);
    q.Requery();
}

inline void Reopen(TDbeQuery &q, const std::string &param, const std::string &value)
{
    q.ParamByName(param).SetAsString(value);
    q.Requery();
}

#include "frmPellworthQrySql.h"

inline void AssignSQL(TDbeQuery &q, const StringList &lines)
{
    q.SetSQL(lines);
}

inline void BindParams(TDbeQuery &q, const std::vector<TSelectionParam> &params)
{
    for (const TSelectionParam &p : params) {
        if (p.Integer)
            q.ParamByName(p.Name).SetAsInteger(*p.Integer);
        else
            q.ParamByName(p.Name).SetAsString(p.Text);
    }
}
