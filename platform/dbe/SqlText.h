#pragma once
// The program's SQL as written, made ready for SQLite: statements split at
// ";", ":name" parameters numbered, table names found so that free-table
// files can be put in their place, and our own DDL (Char(n), Logical, Memo,
// Create Index on "FILE.NDT") parsed. Values are never pasted into the text.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dbe::sql {

struct Token {
    enum Kind { Word, QuotedName, String, Number, Param, Punct, Space } kind;
    std::string text; // as written
    std::string value; // name without quotes, parameter name without ":", upper-cased word
};

// Tokens of a text; throws std::runtime_error on an unterminated string or name.
std::vector<Token> tokenize(const std::string &sql);

// A table named in a statement: the token range that names it and whether an alias follows.
struct TableRef {
    size_t first = 0, last = 0; // token indexes, inclusive
    std::string name;           // as the program wrote it, quotes removed ("KVVERIFY.NDT")
    bool hasAlias = false;
    bool allowAlias = true;     // false where SQLite takes no alias (INSERT INTO, DDL)
};

struct Statement {
    std::vector<Token> tokens;
    std::string verb;            // first word upper-cased ("SELECT", "CREATE", ...)
    std::vector<TableRef> tables;
    std::vector<int> params;     // parameter number of each Param token, in order
};

// Splits a text into statements (empty ones dropped) and numbers the parameters:
// ":name" by distinct name (no case) in order of first appearance, "?" each anew.
struct Script {
    std::vector<Statement> statements;
    std::vector<std::string> paramNames; // index = number - 1; "" for "?"
};
Script parseScript(const std::string &sql);

// The statement's text with each table replaced by what the resolver returns
// (nullopt keeps the name as written) and parameters written as ?N.
std::string render(const Statement &st, const std::function<std::optional<std::string>(const TableRef &)> &resolve);

// Our DDL.
struct ColumnSpec {
    std::string name;
    uint16_t type = 0;
    uint32_t length = 0;
    uint16_t decimals = 0;
};
struct CreateTable {
    std::string table;
    std::vector<ColumnSpec> columns;
};
struct CreateIndex {
    std::string name, table;
    std::vector<std::string> fields;
    bool unique = false, descending = false;
};
struct DropTable { std::string table; };
struct DropIndex { std::string table, name; };

// Each returns nullopt when the statement is not of that kind; throws
// std::runtime_error with a message on a malformed statement of that kind.
std::optional<CreateTable> parseCreateTable(const Statement &st);
std::optional<CreateIndex> parseCreateIndex(const Statement &st);
std::optional<DropTable> parseDropTable(const Statement &st);
std::optional<DropIndex> parseDropIndex(const Statement &st);

// A column type of our DDL ("Char", "Logical", ...) and its length rules; 0 when unknown.
uint16_t typeFromName(const std::string &upperName);
// Fixed length of a type that takes none (Char without length: 1).
uint32_t defaultLength(uint16_t type);

// Quotes a name for SQLite.
std::string quoteName(const std::string &name);
std::string quoteText(const std::string &text); // an SQL string literal

} // namespace dbe::sql
