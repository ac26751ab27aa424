#include "Expr.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "SqlText.h"
#include "dbe.h"

namespace dbe::expr {

namespace {

enum class T { Str, Num, Date, Bool };

// One node of the parsed expression, already in its SQL form.
struct Node {
    std::string sql;
    T type = T::Bool;
    std::vector<Value> binds;
    std::string rawColumn; // set for a plain field: its storage column, quoted
    bool ci = false;       // a case-insensitive string column
    bool constant = false;
    Value constValue;
};

struct Tok {
    enum Kind { End, Num, Str, Name, Dot, Op, LParen, RParen, Comma } kind = End;
    std::string text;
    size_t pos = 0;
};

[[noreturn]] void fail(const std::string &msg, size_t pos)
{
    throw std::runtime_error(msg + " at position " + std::to_string(pos + 1));
}

class Lexer {
public:
    explicit Lexer(const std::string &s) : s_(s) { next(); }
    const Tok &peek() const { return cur_; }
    Tok take()
    {
        Tok t = cur_;
        next();
        return t;
    }

private:
    void next()
    {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
            ++i_;
        cur_ = Tok();
        cur_.pos = i_;
        if (i_ >= s_.size())
            return;
        char c = s_[i_];
        if (c == '"' || c == '\'') {
            size_t end = s_.find(c, i_ + 1);
            if (end == std::string::npos)
                fail("Unterminated string", i_);
            cur_.kind = Tok::Str;
            cur_.text = s_.substr(i_ + 1, end - i_ - 1);
            i_ = end + 1;
        } else if (c == '[') {
            size_t end = s_.find(']', i_ + 1);
            if (end == std::string::npos)
                fail("Unterminated field name", i_);
            cur_.kind = Tok::Name;
            cur_.text = s_.substr(i_ + 1, end - i_ - 1);
            i_ = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
            size_t start = i_;
            while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
                ++i_;
            cur_.kind = Tok::Num;
            cur_.text = s_.substr(start, i_ - start);
        } else if (c == '.') {
            size_t end = s_.find('.', i_ + 1);
            if (end == std::string::npos)
                fail("Unexpected \".\"", i_);
            cur_.kind = Tok::Dot;
            cur_.text = upperText(s_.substr(i_ + 1, end - i_ - 1));
            i_ = end + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i_;
            while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
                ++i_;
            cur_.kind = Tok::Name;
            cur_.text = s_.substr(start, i_ - start);
        } else if (c == '(') {
            cur_.kind = Tok::LParen;
            ++i_;
        } else if (c == ')') {
            cur_.kind = Tok::RParen;
            ++i_;
        } else if (c == ',') {
            cur_.kind = Tok::Comma;
            ++i_;
        } else {
            static const char *ops[] = {"==", "<=", ">=", "<>", "!=", "=", "<", ">", "#", "$", "+", "-", "*", "/", "!"};
            for (const char *op : ops) {
                size_t n = std::strlen(op);
                if (s_.compare(i_, n, op) == 0) {
                    cur_.kind = Tok::Op;
                    cur_.text = op;
                    i_ += n;
                    return;
                }
            }
            fail(std::string("Unexpected character \"") + c + "\"", i_);
        }
    }

    const std::string &s_;
    size_t i_ = 0;
    Tok cur_;
};

Node constant(const Value &v, T type)
{
    Node n;
    n.sql = "?";
    n.binds.push_back(v);
    n.type = type;
    n.constant = true;
    n.constValue = v;
    return n;
}

Node boolean(bool b)
{
    Node n;
    n.sql = b ? "1" : "0";
    n.type = T::Bool;
    return n;
}

// Joins nodes into one SQL text; "$1", "$2" ... stand for the nodes, in any order
// and any number of times, with their bound values following the text's order.
Node compose(const std::string &pattern, const std::vector<const Node *> &args, T type)
{
    Node out;
    out.type = type;
    for (size_t k = 0; k < pattern.size(); ++k) {
        const size_t arg = k + 1 < pattern.size() ? static_cast<size_t>(pattern[k + 1] - '1') : args.size();
        if (pattern[k] == '$' && arg < args.size()) {
            const Node &a = *args[arg];
            out.sql += a.sql;
            out.binds.insert(out.binds.end(), a.binds.begin(), a.binds.end());
            ++k;
        } else {
            out.sql += pattern[k];
        }
    }
    return out;
}

// A column's name goes in as a node: a name is never read as a pattern.
Node isNullOf(const std::string &rawColumn)
{
    Node column;
    column.sql = rawColumn;
    return compose("($1 IS NULL)", {&column}, T::Bool);
}

class Parser {
public:
    Parser(const std::string &text, const std::vector<ColumnDef> &cols, bool exact)
        : lex_(text), cols_(cols), exact_(exact)
    {
    }

    Node parse()
    {
        Node n = orExpr();
        if (lex_.peek().kind != Tok::End)
            fail("Unexpected \"" + describe(lex_.peek()) + "\"", lex_.peek().pos);
        if (n.type != T::Bool)
            fail("The expression is not a logical expression", 0);
        return n;
    }

private:
    static std::string describe(const Tok &t) { return t.kind == Tok::End ? "end" : t.text.empty() ? "symbol" : t.text; }

    bool isWord(const char *w) const
    {
        const Tok &t = lex_.peek();
        return (t.kind == Tok::Name || t.kind == Tok::Dot) && upperText(t.text) == w;
    }

    // Nesting is bounded so that no text can run the parser out of stack.
    static constexpr int MaxDepth = 128;
    struct Deeper {
        Parser &p;
        Deeper(Parser &parser, size_t pos) : p(parser)
        {
            if (++p.depth_ > MaxDepth)
                fail("The expression is nested more than " + std::to_string(MaxDepth) + " levels deep", pos);
        }
        ~Deeper() { --p.depth_; }
    };

    Node orExpr()
    {
        Deeper deeper(*this, lex_.peek().pos);
        Node l = andExpr();
        while (isWord("OR")) {
            size_t pos = lex_.take().pos;
            Node r = andExpr();
            needBool(l, pos);
            needBool(r, pos);
            l = compose("($1 OR $2)", {&l, &r}, T::Bool);
        }
        return l;
    }

    Node andExpr()
    {
        Node l = notExpr();
        while (isWord("AND")) {
            size_t pos = lex_.take().pos;
            Node r = notExpr();
            needBool(l, pos);
            needBool(r, pos);
            l = compose("($1 AND $2)", {&l, &r}, T::Bool);
        }
        return l;
    }

    Node notExpr()
    {
        if (isWord("NOT") || (lex_.peek().kind == Tok::Op && lex_.peek().text == "!")) {
            size_t pos = lex_.take().pos;
            Deeper deeper(*this, pos);
            Node n = notExpr();
            needBool(n, pos);
            return compose("(NOT $1)", {&n}, T::Bool);
        }
        return comparison();
    }

    static void needBool(const Node &n, size_t pos)
    {
        if (n.type != T::Bool)
            fail("A logical value is needed", pos);
    }

    Node comparison()
    {
        Node l = additive();
        const Tok &t = lex_.peek();
        if (t.kind != Tok::Op)
            return l;
        static const std::map<std::string, std::string> ops = {{"=", "="}, {"==", "=="}, {"<>", "<>"}, {"!=", "<>"},
                                                               {"#", "<>"}, {"<", "<"},  {"<=", "<="}, {">", ">"},
                                                               {">=", ">="}, {"$", "$"}};
        auto it = ops.find(t.text);
        if (it == ops.end())
            return l;
        size_t pos = lex_.take().pos;
        Node r = additive();
        return compare(it->second, l, r, pos);
    }

    Node compare(const std::string &op, const Node &l, const Node &r, size_t pos)
    {
        if (l.type != r.type)
            fail("Type mismatch in comparison", pos);
        if (op == "$") {
            if (l.type != T::Str)
                fail("\"$\" needs two strings", pos);
            return compose("(instr($2, $1) > 0)", {&l, &r}, T::Bool);
        }
        if (l.type == T::Str) {
            bool ci = l.ci || r.ci;
            if (op == "=" || op == "==" || op == "<>") {
                int flags = (op == "==" || exact_ ? 1 : 0) | (ci ? 2 : 0);
                Node f = constant(Value::ofInt(flags), T::Num);
                Node eq = compose("dbe_streq($1, $2, $3)", {&l, &r, &f}, T::Bool);
                return op == "<>" ? compose("(NOT $1)", {&eq}, T::Bool) : eq;
            }
            std::string coll = ci ? "DBE_CI" : "RTRIM";
            return compose("($1 COLLATE " + coll + " " + op + " $2)", {&l, &r}, T::Bool);
        }
        std::string sqlOp = op == "==" ? "=" : op;
        return compose("($1 " + sqlOp + " $2)", {&l, &r}, T::Bool);
    }

    Node additive()
    {
        Node l = multiplicative();
        while (lex_.peek().kind == Tok::Op && (lex_.peek().text == "+" || lex_.peek().text == "-")) {
            Tok op = lex_.take();
            Node r = multiplicative();
            if (l.type == T::Str && r.type == T::Str && op.text == "+")
                l = compose("($1 || $2)", {&l, &r}, T::Str);
            else if (l.type == T::Num && r.type == T::Num)
                l = compose("($1 " + op.text + " $2)", {&l, &r}, T::Num);
            else
                fail("Type mismatch for \"" + op.text + "\"", op.pos);
        }
        return l;
    }

    Node multiplicative()
    {
        Node l = unary();
        while (lex_.peek().kind == Tok::Op && (lex_.peek().text == "*" || lex_.peek().text == "/")) {
            Tok op = lex_.take();
            Node r = unary();
            if (l.type != T::Num || r.type != T::Num)
                fail("Type mismatch for \"" + op.text + "\"", op.pos);
            l = compose("($1 " + op.text + " $2)", {&l, &r}, T::Num);
        }
        return l;
    }

    Node unary()
    {
        if (lex_.peek().kind == Tok::Op && lex_.peek().text == "-") {
            size_t pos = lex_.take().pos;
            Deeper deeper(*this, pos);
            Node n = unary();
            if (n.type != T::Num)
                fail("A number is needed after \"-\"", pos);
            return compose("(-$1)", {&n}, T::Num);
        }
        return primary();
    }

    Node primary()
    {
        Tok t = lex_.take();
        switch (t.kind) {
        case Tok::Num: {
            char *end = nullptr;
            double v = std::strtod(t.text.c_str(), &end);
            if (!end || *end)
                fail("Invalid number \"" + t.text + "\"", t.pos);
            // A whole number beyond 64 bits compares as the (real) number it is.
            errno = 0;
            const long long whole = t.text.find('.') == std::string::npos ? std::strtoll(t.text.c_str(), &end, 10) : 0;
            const bool fits = t.text.find('.') == std::string::npos && errno != ERANGE;
            return constant(fits ? Value::ofInt(whole) : Value::ofReal(v), T::Num);
        }
        case Tok::Str: return constant(Value::ofText(t.text), T::Str);
        case Tok::Dot:
            if (t.text == "T" || t.text == "TRUE")
                return boolean(true);
            if (t.text == "F" || t.text == "FALSE")
                return boolean(false);
            fail("Unexpected \"." + t.text + ".\"", t.pos);
        case Tok::LParen: {
            Node n = orExpr();
            if (lex_.take().kind != Tok::RParen)
                fail("Expected \")\"", t.pos);
            n.rawColumn.clear();
            return n;
        }
        case Tok::Name:
            if (lex_.peek().kind == Tok::LParen) {
                lex_.take();
                std::vector<Node> args;
                if (lex_.peek().kind != Tok::RParen) {
                    for (;;) {
                        args.push_back(orExpr());
                        if (lex_.peek().kind == Tok::Comma) {
                            lex_.take();
                            continue;
                        }
                        break;
                    }
                }
                if (lex_.take().kind != Tok::RParen)
                    fail("Expected \")\" after the arguments of " + t.text, t.pos);
                return call(upperText(t.text), args, t.pos);
            }
            return field(t);
        default: fail("Unexpected " + describe(t), t.pos);
        }
    }

    Node field(const Tok &t)
    {
        std::string name = upperText(t.text);
        if (name == "TRUE")
            return boolean(true);
        if (name == "FALSE")
            return boolean(false);
        for (const auto &c : cols_) {
            if (upperText(c.name) != name)
                continue;
            Node n;
            n.rawColumn = sql::quoteName(c.sqlName);
            n.ci = c.type == DBE_CISTRING;
            if (c.type == DBE_LOGICAL) {
                n.type = T::Bool;
                n.sql = "(ifnull(" + n.rawColumn + ", 0) <> 0)";
            } else if (isNumberType(c.type)) {
                n.type = T::Num;
                n.sql = "ifnull(" + n.rawColumn + ", 0)";
            } else if (isDateType(c.type) || c.type == DBE_TIMESTAMP || c.type == DBE_MODTIME) {
                n.type = T::Date;
                n.sql = "ifnull(" + n.rawColumn + ", '')";
            } else {
                n.type = T::Str;
                n.sql = "ifnull(" + n.rawColumn + ", '')";
            }
            return n;
        }
        fail("Unknown field \"" + t.text + "\"", t.pos);
    }

    static std::string constText(const Node &n, const std::string &fn, size_t pos)
    {
        if (!n.constant || n.type != T::Str)
            fail(fn + " needs a text constant", pos);
        return n.constValue.s;
    }

    Node call(const std::string &fn, std::vector<Node> &a, size_t pos)
    {
        auto want = [&](size_t lo, size_t hi) {
            if (a.size() < lo || a.size() > hi)
                fail("Wrong number of arguments for " + fn, pos);
        };
        auto needType = [&](const Node &n, T type) {
            if (n.type != type)
                fail("Type mismatch in the arguments of " + fn, pos);
        };
        if (fn == "UPPER" || fn == "LOWER" || fn == "TRIM" || fn == "RTRIM" || fn == "LTRIM" || fn == "ALLTRIM") {
            want(1, 1);
            needType(a[0], T::Str);
            static const std::map<std::string, std::string> f = {{"UPPER", "upper"}, {"LOWER", "lower"},
                                                                 {"TRIM", "rtrim"}, {"RTRIM", "rtrim"},
                                                                 {"LTRIM", "ltrim"}, {"ALLTRIM", "trim"}};
            Node n = compose(f.at(fn) + "($1)", {&a[0]}, T::Str);
            n.ci = a[0].ci;
            return n;
        }
        if (fn == "EMPTY") {
            want(1, 1);
            const Node &x = a[0];
            if (!x.rawColumn.empty() && x.type != T::Str && x.type != T::Bool && x.type != T::Num)
                return isNullOf(x.rawColumn);
            switch (x.type) {
            case T::Str: return compose("(rtrim($1) = '')", {&x}, T::Bool);
            case T::Num: return compose("($1 = 0)", {&x}, T::Bool);
            case T::Bool: return compose("(NOT $1)", {&x}, T::Bool);
            default: return compose("($1 = '')", {&x}, T::Bool);
            }
        }
        if (fn == "ISNULL") {
            want(1, 1);
            if (a[0].rawColumn.empty())
                return boolean(false);
            return isNullOf(a[0].rawColumn);
        }
        if (fn == "CTOD") {
            want(1, 1);
            auto j = parseDateText(constText(a[0], fn, pos));
            return constant(Value::ofText(j ? julianToIso(*j) : std::string()), T::Date);
        }
        if (fn == "CTOT") {
            want(1, 1);
            auto ms = parseTimeText(constText(a[0], fn, pos));
            return constant(Value::ofInt(ms ? *ms : 0), T::Num);
        }
        if (fn == "CTOTS") {
            want(1, 1);
            ColumnDef ts;
            ts.type = DBE_TIMESTAMP;
            Value v;
            if (!valueFromText(ts, constText(a[0], fn, pos), v) || v.isNull())
                v = Value::ofText("");
            return constant(v, T::Date);
        }
        if (fn == "DTOS") {
            want(1, 1);
            needType(a[0], T::Date);
            return compose("replace(substr($1, 1, 10), '-', '')", {&a[0]}, T::Str);
        }
        if (fn == "CHR") {
            want(1, 1);
            needType(a[0], T::Num);
            return compose("char($1)", {&a[0]}, T::Str);
        }
        if (fn == "LEFT") {
            want(2, 2);
            needType(a[0], T::Str);
            needType(a[1], T::Num);
            return compose("substr($1, 1, $2)", {&a[0], &a[1]}, T::Str);
        }
        if (fn == "RIGHT") {
            want(2, 2);
            needType(a[0], T::Str);
            needType(a[1], T::Num);
            return compose("substr(rtrim($1), -($2))", {&a[0], &a[1]}, T::Str);
        }
        if (fn == "SUBSTR") {
            want(2, 3);
            needType(a[0], T::Str);
            needType(a[1], T::Num);
            if (a.size() == 3) {
                needType(a[2], T::Num);
                return compose("substr($1, $2, $3)", {&a[0], &a[1], &a[2]}, T::Str);
            }
            return compose("substr($1, $2)", {&a[0], &a[1]}, T::Str);
        }
        if (fn == "LEN") {
            want(1, 1);
            needType(a[0], T::Str);
            return compose("length($1)", {&a[0]}, T::Num);
        }
        if (fn == "VAL") {
            want(1, 1);
            needType(a[0], T::Str);
            return compose("CAST($1 AS REAL)", {&a[0]}, T::Num);
        }
        if (fn == "YEAR" || fn == "MONTH" || fn == "DAY") {
            want(1, 1);
            needType(a[0], T::Date);
            std::string part = fn == "YEAR" ? "1, 4" : fn == "MONTH" ? "6, 2" : "9, 2";
            return compose("ifnull(CAST(nullif(substr($1, " + part + "), '') AS INTEGER), 0)", {&a[0]}, T::Num);
        }
        if (fn == "IIF") {
            want(3, 3);
            needType(a[0], T::Bool);
            if (a[1].type != a[2].type)
                fail("Type mismatch in the arguments of IIF", pos);
            return compose("(CASE WHEN $1 THEN $2 ELSE $3 END)", {&a[0], &a[1], &a[2]}, a[1].type);
        }
        if (fn == "CONTAINS") {
            want(2, 2);
            needType(a[0], T::Str);
            needType(a[1], T::Str);
            return compose("dbe_contains($1, $2)", {&a[0], &a[1]}, T::Bool);
        }
        if (fn == "DATE" || fn == "TODAY") {
            want(0, 0);
            return compose("date('now', 'localtime')", {}, T::Date);
        }
        fail("Unknown function " + fn, pos);
    }

    Lexer lex_;
    const std::vector<ColumnDef> &cols_;
    bool exact_;
    int depth_ = 0;
};

std::string argText(sqlite3_value *v)
{
    const unsigned char *p = sqlite3_value_text(v);
    return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// String "=" of the expression language: flags 1 exact (else prefix), 2 without case.
void streq(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string a = rtrim(argText(argv[0])), b = rtrim(argText(argv[1]));
    int flags = sqlite3_value_int(argv[2]);
    if (flags & 2) {
        a = upperText(a);
        b = upperText(b);
    }
    bool eq = (flags & 1) ? a == b : a.compare(0, b.size(), b) == 0;
    sqlite3_result_int(ctx, eq ? 1 : 0);
}

// Every word of the search text (without its "*" marks) occurs in the value, without case.
void contains(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string hay = upperText(argText(argv[0]));
    std::string words = upperText(argText(argv[1]));
    size_t k = 0;
    bool all = true;
    while (k < words.size()) {
        while (k < words.size() && words[k] == ' ')
            ++k;
        size_t e = words.find(' ', k);
        std::string w = words.substr(k, e == std::string::npos ? std::string::npos : e - k);
        k = e == std::string::npos ? words.size() : e;
        std::string clean;
        for (char ch : w)
            if (ch != '*')
                clean += ch;
        if (clean.empty() || clean == "AND")
            continue;
        all = all && hay.find(clean) != std::string::npos;
    }
    sqlite3_result_int(ctx, all ? 1 : 0);
}

} // namespace

Compiled compile(const std::string &text, const std::vector<ColumnDef> &columns, bool exact)
{
    Parser p(text, columns, exact);
    Node n = p.parse();
    return {n.sql, n.binds};
}

void registerFunctions(sqlite3 *db)
{
    sqlite3_create_function(db, "dbe_streq", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, streq, nullptr, nullptr);
    sqlite3_create_function(db, "dbe_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, contains, nullptr,
                            nullptr);
}

} // namespace dbe::expr
