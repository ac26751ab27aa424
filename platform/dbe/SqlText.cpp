#include "SqlText.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <stdexcept>

#include "Value.h"
#include "dbe.h"

namespace dbe::sql {

static bool wordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
static bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

std::vector<Token> tokenize(const std::string &s)
{
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    auto quoted = [&](char close, Token::Kind kind) {
        size_t start = i++;
        std::string value;
        for (;;) {
            if (i >= n)
                throw std::runtime_error(kind == Token::String ? "Unterminated string literal" : "Unterminated name");
            if (s[i] == close) {
                if (close != ']' && i + 1 < n && s[i + 1] == close) {
                    value += close;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += s[i++];
        }
        out.push_back({kind, s.substr(start, i - start), value});
    };
    while (i < n) {
        char c = s[i];
        size_t start = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Token::Space, s.substr(start, i - start), ""});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            out.push_back({Token::Space, " ", ""});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            if (end == std::string::npos)
                throw std::runtime_error("Unterminated comment");
            i = end + 2;
            out.push_back({Token::Space, " ", ""});
        } else if (c == '\'') {
            quoted('\'', Token::String);
        } else if (c == '"') {
            quoted('"', Token::QuotedName);
        } else if (c == '[') {
            quoted(']', Token::QuotedName);
        } else if (c == ':' && i + 1 < n && wordChar(s[i + 1])) {
            ++i;
            while (i < n && wordChar(s[i]))
                ++i;
            out.push_back({Token::Param, s.substr(start, i - start), s.substr(start + 1, i - start - 1)});
        } else if (c == '?') {
            ++i;
            out.push_back({Token::Param, "?", ""});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            out.push_back({Token::Number, s.substr(start, i - start), s.substr(start, i - start)});
        } else if (wordStart(c)) {
            while (i < n && wordChar(s[i]))
                ++i;
            out.push_back({Token::Word, s.substr(start, i - start), upperText(s.substr(start, i - start))});
        } else {
            ++i;
            out.push_back({Token::Punct, std::string(1, c), std::string(1, c)});
        }
    }
    return out;
}

namespace {

const std::set<std::string> &aliasStoppers()
{
    static const std::set<std::string> words = {
        "WHERE", "JOIN", "LEFT", "RIGHT", "FULL", "INNER", "OUTER", "CROSS", "NATURAL", "ON", "USING",
        "ORDER", "GROUP", "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "SET", "VALUES", "SELECT",
        "WINDOW", "INDEXED", "NOT", "DEFAULT", "RETURNING", "FROM", "INTO", "AND", "OR", "TOP"};
    return words;
}

// Significant tokens of a statement (no blanks), as indexes.
struct Cursor {
    const std::vector<Token> &t;
    std::vector<size_t> sig;
    explicit Cursor(const std::vector<Token> &tokens) : t(tokens)
    {
        for (size_t k = 0; k < t.size(); ++k)
            if (t[k].kind != Token::Space)
                sig.push_back(k);
    }
    const Token *at(size_t p) const { return p < sig.size() ? &t[sig[p]] : nullptr; }
    bool isWord(size_t p, const char *w) const { auto *x = at(p); return x && x->kind == Token::Word && x->value == w; }
    bool isPunct(size_t p, char c) const { auto *x = at(p); return x && x->kind == Token::Punct && x->text[0] == c; }
    bool isName(size_t p) const { auto *x = at(p); return x && (x->kind == Token::Word || x->kind == Token::QuotedName); }
    std::string name(size_t p) const { auto *x = at(p); return x->kind == Token::Word ? x->text : x->value; }
};

// Reads a table name at p (one or two dotted parts); returns the next position.
size_t readTableName(const Cursor &c, size_t p, TableRef &ref)
{
    ref.first = c.sig[p];
    ref.name = c.name(p);
    ref.last = c.sig[p];
    if (c.isPunct(p + 1, '.') && c.isName(p + 2)) {
        ref.name += "." + c.name(p + 2);
        ref.last = c.sig[p + 2];
        return p + 3;
    }
    return p + 1;
}

size_t readAlias(const Cursor &c, size_t p, TableRef &ref)
{
    if (c.isWord(p, "AS") && c.isName(p + 1)) {
        ref.hasAlias = true;
        return p + 2;
    }
    auto *x = c.at(p);
    if (x && (x->kind == Token::QuotedName || (x->kind == Token::Word && !aliasStoppers().count(x->value)))) {
        ref.hasAlias = true;
        return p + 1;
    }
    return p;
}

void findTables(Statement &st)
{
    Cursor c(st.tokens);
    std::vector<bool> parens; // true: a sub-select
    for (size_t p = 0; p < c.sig.size(); ++p) {
        const Token &tk = *c.at(p);
        if (tk.kind == Token::Punct && tk.text == "(") {
            parens.push_back(c.isWord(p + 1, "SELECT") || c.isWord(p + 1, "WITH"));
            continue;
        }
        if (tk.kind == Token::Punct && tk.text == ")") {
            if (!parens.empty())
                parens.pop_back();
            continue;
        }
        if (tk.kind != Token::Word)
            continue;
        bool inFunction = !parens.empty() && !parens.back();
        if (tk.value == "FROM" && !inFunction) {
            size_t q = p + 1;
            while (c.isName(q)) {
                TableRef ref;
                q = readTableName(c, q, ref);
                q = readAlias(c, q, ref);
                st.tables.push_back(ref);
                if (!c.isPunct(q, ','))
                    break;
                ++q;
            }
        } else if (tk.value == "JOIN" && c.isName(p + 1)) {
            TableRef ref;
            size_t q = readTableName(c, p + 1, ref);
            readAlias(c, q, ref);
            st.tables.push_back(ref);
        } else if (tk.value == "INTO" && (st.verb == "INSERT" || st.verb == "REPLACE") && c.isName(p + 1)) {
            TableRef ref;
            readTableName(c, p + 1, ref);
            ref.allowAlias = false;
            st.tables.push_back(ref);
        } else if (tk.value == "UPDATE" && p == 0 && (c.isName(p + 1) || c.isWord(p + 1, "OR"))) {
            // UPDATE OR REPLACE (ROLLBACK, ABORT, FAIL, IGNORE) names its table after the conflict clause.
            const size_t at = c.isWord(p + 1, "OR") ? p + 3 : p + 1;
            if (!c.isName(at))
                continue;
            TableRef ref;
            size_t q = readTableName(c, at, ref);
            readAlias(c, q, ref);
            st.tables.push_back(ref);
        }
    }
}

} // namespace

Script parseScript(const std::string &text)
{
    Script script;
    std::vector<Token> tokens = tokenize(text);
    std::map<std::string, int> numbers;
    Statement cur;
    auto finish = [&]() {
        bool empty = std::all_of(cur.tokens.begin(), cur.tokens.end(), [](const Token &t) { return t.kind == Token::Space; });
        if (!empty) {
            for (const auto &t : cur.tokens)
                if (t.kind == Token::Word) {
                    cur.verb = t.value;
                    break;
                }
            findTables(cur);
            script.statements.push_back(std::move(cur));
        }
        cur = Statement();
    };
    for (auto &t : tokens) {
        if (t.kind == Token::Punct && t.text == ";") {
            finish();
            continue;
        }
        if (t.kind == Token::Param) {
            int number;
            if (t.value.empty()) {
                script.paramNames.push_back("");
                number = static_cast<int>(script.paramNames.size());
            } else {
                auto key = upperText(t.value);
                auto it = numbers.find(key);
                if (it == numbers.end()) {
                    script.paramNames.push_back(t.value);
                    it = numbers.emplace(key, static_cast<int>(script.paramNames.size())).first;
                }
                number = it->second;
            }
            cur.params.push_back(number);
        }
        cur.tokens.push_back(std::move(t));
    }
    finish();
    return script;
}

static std::string quoted(const std::string &text, char quote)
{
    std::string out(1, quote);
    for (char ch : text) {
        if (ch == quote)
            out += quote;
        out += ch;
    }
    return out + quote;
}

std::string quoteName(const std::string &name) { return quoted(name, '"'); }
std::string quoteText(const std::string &text) { return quoted(text, '\''); }

static std::string aliasFor(const std::string &name)
{
    // A table named by its file answers to the file's base name.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.size() - dot == 4)
        return name.substr(0, dot);
    return name;
}

std::string render(const Statement &st, const std::function<std::optional<std::string>(const TableRef &)> &resolve)
{
    std::string out;
    size_t param = 0;
    for (size_t k = 0; k < st.tokens.size(); ++k) {
        const TableRef *ref = nullptr;
        for (const auto &r : st.tables)
            if (r.first == k)
                ref = &r;
        if (ref) {
            if (auto repl = resolve(*ref)) {
                out += *repl;
                if (ref->allowAlias && !ref->hasAlias)
                    out += " AS " + quoteName(aliasFor(ref->name));
                k = ref->last;
                continue;
            }
        }
        const Token &t = st.tokens[k];
        if (t.kind == Token::Param)
            out += "?" + std::to_string(st.params[param++]);
        else
            out += t.text;
    }
    return out;
}

uint16_t typeFromName(const std::string &u)
{
    static const std::map<std::string, uint16_t> types = {
        {"CHAR", DBE_STRING}, {"CHARACTER", DBE_STRING}, {"CICHAR", DBE_CISTRING}, {"CICHARACTER", DBE_CISTRING},
        {"VARCHAR", DBE_VARCHAR}, {"LOGICAL", DBE_LOGICAL}, {"BOOLEAN", DBE_LOGICAL}, {"BIT", DBE_LOGICAL},
        {"MEMO", DBE_MEMO}, {"TEXT", DBE_MEMO}, {"CLOB", DBE_MEMO}, {"BLOB", DBE_BINARY}, {"BINARY", DBE_BINARY},
        {"IMAGE", DBE_IMAGE}, {"DATE", DBE_DATE}, {"COMPACTDATE", DBE_COMPACTDATE}, {"DOUBLE", DBE_DOUBLE},
        {"FLOAT", DBE_DOUBLE}, {"REAL", DBE_DOUBLE}, {"INTEGER", DBE_INTEGER}, {"INT", DBE_INTEGER},
        {"SHORT", DBE_SHORTINT}, {"SHORTINT", DBE_SHORTINT}, {"SMALLINT", DBE_SHORTINT}, {"TIME", DBE_TIME},
        {"TIMESTAMP", DBE_TIMESTAMP}, {"DATETIME", DBE_TIMESTAMP}, {"AUTOINC", DBE_AUTOINC},
        {"AUTOINCREMENT", DBE_AUTOINC}, {"RAW", DBE_RAW}, {"CURDOUBLE", DBE_CURDOUBLE}, {"MONEY", DBE_MONEY},
        {"NUMERIC", DBE_NUMERIC}, {"DECIMAL", DBE_NUMERIC}, {"ROWVERSION", DBE_ROWVERSION},
        {"MODTIME", DBE_MODTIME}};
    auto it = types.find(u);
    return it == types.end() ? 0 : it->second;
}

uint32_t defaultLength(uint16_t type)
{
    switch (type) {
    case DBE_STRING: case DBE_CISTRING: case DBE_RAW: return 1;
    case DBE_NUMERIC: return 10;
    case DBE_VARCHAR: return 254;
    default: return rawLengthOf(type, 0);
    }
}

namespace {

[[noreturn]] void syntax(const std::string &what) { throw std::runtime_error(what); }

uint32_t number(const Cursor &c, size_t p)
{
    auto *x = c.at(p);
    if (!x || x->kind != Token::Number)
        syntax("Expected a number");
    uint32_t v = 0;
    for (char ch : x->text) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            syntax("Expected a whole number, not " + x->text);
        v = v * 10 + static_cast<uint32_t>(ch - '0');
        if (v > 65535)
            syntax("Length out of range: " + x->text);
    }
    return v;
}

} // namespace

std::optional<CreateTable> parseCreateTable(const Statement &st)
{
    Cursor c(st.tokens);
    if (!c.isWord(0, "CREATE") || !c.isWord(1, "TABLE"))
        return std::nullopt;
    CreateTable ct;
    TableRef ref;
    if (!c.isName(2))
        syntax("Expected a table name after CREATE TABLE");
    size_t p = readTableName(c, 2, ref);
    ct.table = ref.name;
    if (!c.isPunct(p++, '('))
        syntax("Expected ( after the table name");
    for (;;) {
        if (!c.isName(p))
            syntax("Expected a column name");
        ColumnSpec col;
        col.name = c.name(p++);
        auto *typeTok = c.at(p++);
        if (!typeTok || typeTok->kind != Token::Word)
            syntax("Expected a type for column " + col.name);
        col.type = typeFromName(typeTok->value);
        if (!col.type)
            syntax("Invalid data type: " + typeTok->text);
        col.length = defaultLength(col.type);
        if (c.isPunct(p, '(')) {
            col.length = number(c, p + 1);
            p += 2;
            if (c.isPunct(p, ',')) {
                col.decimals = static_cast<uint16_t>(number(c, p + 1));
                p += 2;
            }
            if (!c.isPunct(p++, ')'))
                syntax("Expected ) after the length of column " + col.name);
            if (col.length == 0 || col.length > DBE_MAX_FIELD_LENGTH || (col.type == DBE_NUMERIC && col.decimals >= col.length))
                syntax("Invalid length for column " + col.name);
            if (!isStringType(col.type) && col.type != DBE_NUMERIC && col.type != DBE_RAW && col.type != DBE_VARCHAR)
                col.length = defaultLength(col.type);
        }
        // Column options (constraints, defaults) are the dictionary's business: skipped.
        int depth = 0;
        while (c.at(p) && !(depth == 0 && (c.isPunct(p, ',') || c.isPunct(p, ')')))) {
            if (c.isPunct(p, '('))
                ++depth;
            if (c.isPunct(p, ')'))
                --depth;
            ++p;
        }
        ct.columns.push_back(col);
        if (c.isPunct(p, ',')) {
            ++p;
            continue;
        }
        if (!c.isPunct(p, ')'))
            syntax("Expected ) at the end of the column list");
        break;
    }
    return ct;
}

std::optional<CreateIndex> parseCreateIndex(const Statement &st)
{
    Cursor c(st.tokens);
    size_t p = 1;
    CreateIndex ci;
    if (!c.isWord(0, "CREATE"))
        return std::nullopt;
    if (c.isWord(p, "UNIQUE")) {
        ci.unique = true;
        ++p;
    }
    if (!c.isWord(p++, "INDEX"))
        return std::nullopt;
    if (!c.isName(p))
        syntax("Expected an index name");
    ci.name = c.name(p++);
    if (!c.isWord(p++, "ON") || !c.isName(p))
        syntax("Expected ON and a table name");
    TableRef ref;
    p = readTableName(c, p, ref);
    ci.table = ref.name;
    if (!c.isPunct(p++, '('))
        syntax("Expected ( after the table name");
    for (;;) {
        if (!c.isName(p))
            syntax("Expected a column name in the index");
        ci.fields.push_back(c.name(p++));
        if (c.isWord(p, "ASC"))
            ++p;
        else if (c.isWord(p, "DESC")) {
            if (ci.fields.size() == 1)
                ci.descending = true;
            ++p;
        }
        if (c.isPunct(p, ',')) {
            ++p;
            continue;
        }
        if (!c.isPunct(p, ')'))
            syntax("Expected ) at the end of the index columns");
        break;
    }
    return ci;
}

std::optional<DropTable> parseDropTable(const Statement &st)
{
    Cursor c(st.tokens);
    if (!c.isWord(0, "DROP") || !c.isWord(1, "TABLE"))
        return std::nullopt;
    if (!c.isName(2))
        syntax("Expected a table name after DROP TABLE");
    TableRef ref;
    readTableName(c, 2, ref);
    return DropTable{ref.name};
}

std::optional<DropIndex> parseDropIndex(const Statement &st)
{
    Cursor c(st.tokens);
    if (!c.isWord(0, "DROP") || !c.isWord(1, "INDEX"))
        return std::nullopt;
    if (!c.isName(2))
        syntax("Expected an index name after DROP INDEX");
    DropIndex di;
    // "table.index"; a table named by its file has two dots ("X.NDT.INDEX").
    std::vector<std::string> parts{c.name(2)};
    size_t p = 3;
    while (c.isPunct(p, '.') && c.isName(p + 1)) {
        parts.push_back(c.name(p + 1));
        p += 2;
    }
    di.name = parts.back();
    parts.pop_back();
    for (size_t k = 0; k < parts.size(); ++k)
        di.table += (k ? "." : "") + parts[k];
    return di;
}

} // namespace dbe::sql
