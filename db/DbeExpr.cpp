#include "DbeExpr.h"

#include <cctype>
#include <cstdio>

#include "DbeRecord.h"
#include "dbe.h"

namespace {

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Length of the CONTAINS(...) call starting at `pos`, or 0 when none starts there.
size_t ContainsCallLength(const std::string &text, size_t pos)
{
    static const std::string word = "CONTAINS";
    if (pos + word.size() > text.size() || (pos > 0 && IsWordChar(text[pos - 1])))
        return 0;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[pos + i])) != word[i])
            return 0;
    size_t i = pos + word.size();
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i >= text.size() || text[i] != '(')
        return 0;
    int depth = 0;
    char quote = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1 - pos;
        }
    }
    return text.size() - pos;
}

std::string CallWithText(const char *function, const std::string &text)
{
    return std::string(function) + "(\"" + text + "\")";
}

std::string ValueText(const TDbeSearchTerm &term)
{
    TDbeFieldDef def;
    def.EngineType = term.EngineType;
    switch (term.EngineType) {
    case DBE_LOGICAL: return term.Value.AsBoolean() ? ".TRUE." : ".FALSE.";
    case DBE_DATE: case DBE_COMPACTDATE: return CallWithText("ctod", DbeValueToText(def, term.Value));
    case DBE_TIME: return CallWithText("ctot", DbeValueToText(def, term.Value));
    case DBE_TIMESTAMP: case DBE_MODTIME: return CallWithText("ctots", DbeValueToText(def, term.Value));
    case DBE_STRING: case DBE_CISTRING: case DBE_MEMO: case DBE_VARCHAR:
        return DbeQuoteText(term.Value.AsString());
    default:
        // Numbers: the variant's text always uses "." as the decimal separator.
        return term.Value.AsString();
    }
}

} // namespace

std::string DbePrepareFilterText(const std::string &text, bool &exact)
{
    exact = true;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            if (close == std::string::npos) {
                out += text.substr(i);
                break;
            }
            std::string inner = text.substr(i + 1, close - i - 1);
            const size_t kept = inner.find_last_not_of('*');
            if (kept != std::string::npos && kept + 1 < inner.size()) {
                inner.erase(kept + 1);
                exact = false;
            }
            out += c + inner + c;
            i = close + 1;
            continue;
        }
        if (const size_t call = ContainsCallLength(text, i)) {
            out += text.substr(i, call);
            i += call;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::string DbeQuoteText(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "\"+ Chr(34) + \"";
        else
            out += c;
    }
    return out + "\"";
}

std::string DbeBuildSearchExpr(const std::vector<TDbeSearchTerm> &terms, bool caseInsensitive)
{
    std::string expr;
    for (const TDbeSearchTerm &term : terms) {
        if (!expr.empty())
            expr += " AND ";
        if (term.Value.IsNull()) {
            expr += "(empty(" + term.Field + "))";
            continue;
        }
        std::string field = term.Field;
        std::string value = ValueText(term);
        const bool text = term.EngineType == DBE_STRING || term.EngineType == DBE_CISTRING ||
                          term.EngineType == DBE_MEMO || term.EngineType == DBE_VARCHAR;
        if (text && caseInsensitive) {
            field = "UPPER(" + field + ")";
            value = "UPPER(" + value + ")";
        }
        expr += "(" + field + "=" + value + ")";
    }
    return expr;
}
