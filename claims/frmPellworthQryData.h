#pragma once
// How the builder reads its query rows and runs its per-claim statements.
#include <cstdint>
#include <string>
#include <vector>

#include "DateTime.h"
#include "DbeQuery.h"

inline std::string Text(const TField &field)
{
    return field.AsString();
}

inline std::string Text(const TDbeQuery &q, const std::string &column)
{
    return Text(q.FieldByName(column));
}

// A date column as "YYYYMMDD"; empty when the column holds none.
inline std::string DateText(const TField &field)
{
    return field.IsNull() ? std::string() : FormatCCYYMMDD(field.AsDateTime());
}

inline std::string DateText(const TDbeQuery &q, const std::string &column)
{
    return DateText(q.FieldByName(column));
}

// The fields of a query read for every claim or line, each found by name
// once and again only after the query's fields change. Names are told apart
// by address: literals, or texts that live as long as this.
class TFieldsByName {
public:
    explicit TFieldsByName(const TDbeQuery &query) : query_(query) {}
    const TField &operator()(const char *name)
    {
        const uint64_t version = query_.FieldsVersion();
        for (Entry &entry : entries_)
            if (entry.name == name) {
                if (entry.version != version)
                    entry = {name, &query_.FieldByName(name), version};
                return *entry.field;
            }
        entries_.push_back({name, &query_.FieldByName(name), version});
        return *entries_.back().field;
    }

private:
    struct Entry {
        const char *name;
        const TField *field;
        uint64_t version;
    };
    const TDbeQuery &query_;
    std::vector<Entry> entries_;
};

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
