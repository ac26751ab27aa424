#pragma once
// The practice database as this program sees it: every table of the
// practice-management system that the claim builder, the send road, the
// lookups and the verification report read or write, with the columns they
// use and the indexes they open. One catalogue, so the demo generator, its
// storage backends and the tests agree on one layout.
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// Column types as the practice engine declares them.
enum class ColumnType { Char, Integer, Double, Money, Date, Logical, Memo };

struct ColumnDef {
    std::string name;
    ColumnType type;
    int length = 0; // Char only
};

struct IndexDef {
    std::string name;
    std::vector<std::string> fields;
    bool unique = false;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;

    // Position of a column, matched without regard to case as the engine
    // does; -1 when the table has no such column.
    int ColumnIndex(std::string_view column) const;
};

// The tables of a practice's data dictionary, in creation order.
const std::vector<TableDef> &PracticeTables();
// One table of the catalogue by name (any case); throws std::out_of_range.
const TableDef &PracticeTable(std::string_view name);

// The engine's DDL spelling of a column type: "Char(10)", "Integer", "Money" ...
std::string EngineTypeName(const ColumnDef &column);

// Names of the practice tables, as the program's SQL spells them.
namespace tbl {
inline constexpr const char *Practice = "PRACTICE";
inline constexpr const char *Employee = "EMPLOYEE";
inline constexpr const char *Contact = "CONTACT";
inline constexpr const char *Patient = "PATIENT";
inline constexpr const char *Billing = "BILLING";
inline constexpr const char *BillingDetail = "BILLING DETAIL";
inline constexpr const char *BillingCode = "BILLING CODE";
inline constexpr const char *BillingHistory = "BILLING HISTORY";
inline constexpr const char *CustomField = "CUSTOM FIELD";
inline constexpr const char *Diagnosis = "DIAGNOSIS";
inline constexpr const char *ProviderId = "PROVIDER ID";
inline constexpr const char *UB04 = "UB04";
} // namespace tbl

} // namespace demo
