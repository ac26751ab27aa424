#pragma once
// Filter expressions in the engine's xBase-like language, parsed into a tree
// of ours and turned into a SQL condition whose constants are bound, never
// pasted. A malformed expression is an error, never a crash.
#include <string>
#include <vector>

#include "Value.h"

namespace dbe::expr {

struct Compiled {
    std::string sql;          // a condition over the table's storage columns
    std::vector<Value> binds; // one per "?" in sql, in order
};

// Throws std::runtime_error with a readable message on a malformed expression or an
// unknown field. exact decides whether string "=" compares whole values or prefixes.
Compiled compile(const std::string &text, const std::vector<ColumnDef> &columns, bool exact);

// Registers the SQL functions the compiled conditions call (dbe_streq, dbe_contains).
void registerFunctions(sqlite3 *db);

} // namespace dbe::expr
