#pragma once
// How the builder reads its query rows and runs its per-claim statements.
#include <cstdint>
#include <cstring>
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

// A date column as "YYYYMMDD"; empty when the column holds none, or a
// date before 1800, which no claim file takes (a year typed "0024").
inline std::string DateText(const TField &field)
{
    if (field.IsNull())
        return {};
    const std::string date = FormatCCYYMMDD(field.AsDateTime());
    return date < "18000101" ? std::string() : date;
}

inline std::string DateText(const TDbeQuery &q, const std::string &column)
{
    return DateText(q.FieldByName(column));
}

// The fields of a query read for every claim or line, each found by name
// once and again only after the query's fields change. Entries keep their
// own copy of the name, so a caller's text may be a temporary. A row's fields
// are read in the same order for every row, so the entry after the last one
// read is tried first.
class TFieldsByName {
public:
    explicit TFieldsByName(const TDbeQuery &query) : query_(query) {}
    const TField &operator()(const char *name) { return operator()(nullptr, name); }
    const TField &operator()(const char *prefix, const char *name)
    {
        Entry *entry = Find(prefix, name);
        if (!entry) {
            entries_.push_back({prefix ? prefix : "", name, nullptr, 0});
            entry = &entries_.back();
        }
        next_ = size_t(entry - entries_.data()) + 1;
        const uint64_t version = query_.FieldsVersion();
        if (!entry->field || entry->version != version) {
            entry->field = &query_.FieldByName(entry->prefix + entry->name);
            entry->version = version;
        }
        return *entry->field;
    }

private:
    struct Entry {
        std::string prefix, name;
        const TField *field;
        uint64_t version;
        bool Is(const char *p, const char *n) const
        {
            // Most names differ in their first letter.
            return name[0] == n[0] && std::strcmp(name.c_str(), n) == 0 &&
                   std::strcmp(prefix.c_str(), p ? p : "") == 0;
        }
    };
    Entry *Find(const char *prefix, const char *name)
    {
        if (next_ < entries_.size() && entries_[next_].Is(prefix, name))
            return &entries_[next_];
        for (Entry &entry : entries_)
            if (entry.Is(prefix, name))
                return &entry;
        return nullptr;
    }
    const TDbeQuery &query_;
    std::vector<Entry> entries_;
    size_t next_ = 0;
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
