/*
 * Holds the named parameters of an SQL text and their values. ParseSQL scans the text, skipping
 * quoted parts and comments, rewrites each ":name" as "?", and with doCreate rebuilds the list in
 * order of first use. Each parameter carries a type, a value and a Bound flag. A typed setter
 * fixes the type, while SetValue infers one only for an untyped parameter. Lookups by name are
 * linear and case-insensitive, and the first match wins.
 */
#include "Params.h"

#include "DBConsts.h"
#include "FieldDefs.h"

namespace {

TFieldType TypeOfValue(const Variant &value)
{
    switch (value.Type()) {
    case TVarType::Integer: {
        const int64_t n = value.AsInt64();
        // A whole number outside the 32-bit range, such as 3000000000, becomes ftLargeint.
        return n >= INT32_MIN && n <= INT32_MAX ? ftInteger : ftLargeint;
    }
    case TVarType::Float: return ftFloat;
    case TVarType::Currency: return ftBCD;
    case TVarType::Boolean: return ftBoolean;
    case TVarType::String: return ftString;
    case TVarType::Bytes: return ftBlob;
    case TVarType::DateTime: return ftDateTime;
    default: return ftUnknown;
    }
}

bool IsNameChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above count as name characters, so a name in multibyte UTF-8 is read
    // whole.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
}

// The position just past the quoted part or comment starting at `pos`, or
// `pos` itself when none starts there. An unclosed one runs to the end.
size_t SkipQuotedOrComment(const std::string &sql, size_t pos)
{
    const char c = sql[pos];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        // A doubled closing quote inside is part of the text; scanning on to
        // the next closing character reads it as a second quoted part.
        const size_t end = sql.find(close, pos + 1);
        return end == std::string::npos ? sql.size() : end + 1;
    }
    if (c == '-' && pos + 1 < sql.size() && sql[pos + 1] == '-') {
        const size_t end = sql.find('\n', pos + 2);
        // The newline is not skipped, so the caller copies it as ordinary text.
        return end == std::string::npos ? sql.size() : end;
    }
    if (c == '/' && pos + 1 < sql.size() && sql[pos + 1] == '*') {
        const size_t end = sql.find("*/", pos + 2);
        return end == std::string::npos ? sql.size() : end + 2;
    }
    return pos;
}

} // namespace

void TParam::SetValue(const Variant &value)
{
    // A type given earlier, by a setter or by AssignValues, is kept.
    if (DataType == ftUnknown)
        DataType = TypeOfValue(value);
    value_ = value;
    Bound = true;
}

void TParam::Clear()
{
    value_ = Variant();
    // Clearing still binds the parameter: a null counts as a given value.
    Bound = true;
}

int32_t TParam::AsInteger() const
{
    // A null reads as 0. A value such as 2147483648 fits in 64 bits but raises here.
    const int64_t value = AsLargeInt();
    if (value < INT32_MIN || value > INT32_MAX)
        DatabaseError("Integer overflow");
    return static_cast<int32_t>(value);
}

void TParam::Set(TFieldType type, const Variant &value)
{
    DataType = type;
    value_ = value;
    Bound = true;
}

void TParam::AssignField(const TField &field)
{
    AssignFieldValue(field, field.Value());
    // The name is set after the value, and the type comes from the field through Set.
    Name = field.FieldName();
}

void TParam::AssignFieldValue(const TField &field, const Variant &value)
{
    Set(field.DataType(), value);
}

TParam &TParams::CreateParam(TFieldType dataType, const std::string &name, TParamType paramType)
{
    items_.push_back(std::make_unique<TParam>(name, paramType, dataType));
    return *items_.back();
}

TParam *TParams::FindParam(const std::string &name) const
{
    for (const auto &param : items_)
        if (SameName(param->Name, name))
            return param.get();
    return nullptr;
}

TParam &TParams::ParamByName(const std::string &name) const
{
    TParam *param = FindParam(name);
    if (!param)
        DatabaseErrorFmt(SParameterNotFound, {name});
    return *param;
}

void TParams::AssignValues(const TParams &source)
{
    for (const auto &from : source.items_) {
        // Parameters whose names only one of the two lists holds are left alone.
        if (TParam *to = FindParam(from->Name)) {
            to->DataType = from->DataType;
            if (from->Bound)
                to->SetValue(from->Value());
            else
                to->Bound = false;
        }
    }
}

std::string TParams::ParseSQL(const std::string &sql, bool doCreate, std::vector<int> *occurrences)
{
    // Rebuilding starts from an empty list, so the indexes recorded below match positions in the
    // new list.
    if (doCreate)
        Clear();
    if (occurrences)
        occurrences->clear();
    std::string text;
    size_t pos = 0;
    while (pos < sql.size()) {
        // Quoted parts and comments are tested first, so a colon inside them is copied as it
        // stands.
        const size_t skipped = SkipQuotedOrComment(sql, pos);
        if (skipped != pos) {
            text.append(sql, pos, skipped - pos);
            pos = skipped;
            continue;
        }
        if (sql[pos] != ':') {
            text += sql[pos++];
            continue;
        }
        if (pos + 1 < sql.size() && sql[pos + 1] == ':') {
            text += ':';
            pos += 2;
            continue;
        }
        size_t end = pos + 1;
        while (end < sql.size() && IsNameChar(sql[end]))
            ++end;
        // A colon not followed by a name character, as in ":=" or ": ", stays literal text.
        if (end == pos + 1) {
            text += sql[pos++];
            continue;
        }
        const std::string name = sql.substr(pos + 1, end - pos - 1);
        TParam *param = FindParam(name);
        // Without doCreate an unknown name gets no parameter, and its occurrence records -1.
        if (!param && doCreate)
            param = &CreateParam(ftUnknown, name, ptUnknown);
        if (occurrences) {
            int index = -1;
            for (size_t i = 0; i < items_.size(); ++i)
                if (items_[i].get() == param)
                    index = int(i);
            // For "a = :x or b = :X" with doCreate, the text becomes "a = ? or b = ?", the list
            // holds one parameter "x", and occurrences gets {0, 0}.
            occurrences->push_back(index);
        }
        text += '?';
        pos = end;
    }
    return text;
}
