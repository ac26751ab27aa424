// Filter texts, search expressions and script statements as the layer writes them.
#include <gtest/gtest.h>

#include "DateTime.h"
#include "DbeExpr.h"
#include "DbeQuery.h"
#include "dbe.h"

namespace {

struct FilterCase {
    const char *Text;
    const char *Prepared;
    bool Exact;
};

void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.Text;
}

class FilterText : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterText, TrailingAsteriskMeansPrefix)
{
    bool exact = false;
    EXPECT_EQ(DbePrepareFilterText(GetParam().Text, exact), GetParam().Prepared);
    EXPECT_EQ(exact, GetParam().Exact);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterText,
    ::testing::Values(FilterCase{"NAME = \"SM*\"", "NAME = \"SM\"", false},
                      FilterCase{"NAME = 'SM**' AND X = 1", "NAME = 'SM' AND X = 1", false},
                      FilterCase{"NAME = \"SMITH\"", "NAME = \"SMITH\"", true},
                      FilterCase{"NAME = \"***\"", "NAME = \"***\"", true},
                      FilterCase{"NAME = \"A*B\"", "NAME = \"A*B\"", true},
                      FilterCase{"NAME = 'it\"s*'", "NAME = 'it\"s'", false},
                      FilterCase{"contains (NOTES, 'cash*') AND A = \"B*\"", "contains (NOTES, 'cash*') AND A = \"B\"",
                                 false},
                      FilterCase{"CONTAINS(NOTES, \"x*\")", "CONTAINS(NOTES, \"x*\")", true},
                      FilterCase{"NOTCONTAINS = \"x*\"", "NOTCONTAINS = \"x\"", false},
                      FilterCase{"NAME = \"open*", "NAME = \"open*", true}));

TEST(SearchExpr, TermsByColumnType)
{
    const std::vector<TDbeSearchTerm> terms = {
        {"NAME", DBE_STRING, Variant("O\"NEIL")},
        {"BORN", DBE_DATE, Variant::FromDateTime(EncodeDate(1975, 7, 4))},
        {"SEEN", DBE_TIMESTAMP, Variant::FromDateTime(EncodeDateTime(2001, 2, 3, 4, 5, 6, 7))},
        {"AT", DBE_TIME, Variant::FromDateTime(EncodeTime(13, 0, 0, 0))},
        {"ACTIVE", DBE_LOGICAL, Variant(false)},
        {"BALANCE", DBE_DOUBLE, Variant(12.5)},
        {"ACCOUNT", DBE_INTEGER, Variant(7)},
        {"NOTE", DBE_STRING, Variant()},
    };
    EXPECT_EQ(DbeBuildSearchExpr(terms, false),
              "(NAME=\"O\"+ Chr(34) + \"NEIL\") AND (BORN=ctod(\"19750704\")) AND "
              "(SEEN=ctots(\"20010203 04:05:06.007\")) AND (AT=ctot(\"13:00:00.000\")) AND (ACTIVE=.FALSE.) AND "
              "(BALANCE=12.5) AND (ACCOUNT=7) AND (empty(NOTE))");
    EXPECT_EQ(DbeBuildSearchExpr({{"NAME", DBE_CISTRING, Variant("ab")}, {"N", DBE_INTEGER, Variant(1)}}, true),
              "(UPPER(NAME)=UPPER(\"ab\")) AND (N=1)");
}

struct ScriptCase {
    const char *Name;
    std::vector<std::string> Lines;
    std::vector<std::string> Statements;
    std::vector<int> FirstLines;
};

void PrintTo(const ScriptCase &c, std::ostream *os)
{
    *os << c.Name;
}

class ScriptSplit : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptSplit, StatementsAndTheirLines)
{
    const auto statements = DbeSplitScript(GetParam().Lines);
    std::vector<std::string> texts;
    std::vector<int> lines;
    for (const auto &statement : statements) {
        std::string text = statement.Text;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        texts.push_back(text);
        lines.push_back(statement.FirstLine);
    }
    EXPECT_EQ(texts, GetParam().Statements);
    EXPECT_EQ(lines, GetParam().FirstLines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSplit,
    ::testing::Values(
        ScriptCase{"one_line_two_statements", {"Create Table A (X Integer); Drop Table A;"},
                   {"Create Table A (X Integer)", "Drop Table A"}, {0, 0}},
        ScriptCase{"comment_lines_between",
                   {"# setup", "[section]", "  Create Table A (X Integer);", "", "# next", "Drop Table A"},
                   {"Create Table A (X Integer)", "Drop Table A"}, {2, 5}},
        ScriptCase{"bracket_and_hash_inside_a_statement",
                   {"SELECT", "[NAME] FROM T", "#1 WHERE X = ';'"},
                   {"SELECT\n[NAME] FROM T\n#1 WHERE X = ';'"}, {0}},
        ScriptCase{"semicolons_in_names_and_comments",
                   {"SELECT [A;B], \"C;D\" FROM T -- a; comment", "/* x; */ ;", ";"},
                   {"SELECT [A;B], \"C;D\" FROM T -- a; comment\n/* x; */"}, {0}},
        ScriptCase{"only_comments", {"-- nothing", "# here", ";"}, {}, {}}),
    [](const ::testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.Name); });

} // namespace
