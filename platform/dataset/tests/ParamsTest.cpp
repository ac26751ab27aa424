#include <gtest/gtest.h>

#include "Params.h"
#include "VectorDataSet.h"

namespace {

struct ParseCase {
    const char *name;
    const char *sql;
    std::vector<std::string> params;  // distinct names, in order of first use
    const char *text;                 // the text returned
    std::vector<int> occurrences;
};

class ParseSQLTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSQLTest, FindsTheParameters)
{
    const ParseCase &c = GetParam();
    TParams params;
    std::vector<int> occurrences;
    EXPECT_EQ(params.ParseSQL(c.sql, true, &occurrences), c.text);
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i)
        names.push_back(params[i].Name);
    EXPECT_EQ(names, c.params);
    EXPECT_EQ(occurrences, c.occurrences);
}

const ParseCase parseCases[] = {
    {"Insert",
     "Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, \"DESC\", \"DATE\") Values (:inv, :btch, :descr, :dat)",
     {"inv", "btch", "descr", "dat"},
     "Insert Into \"BILLING HISTORY\" (INVOICE, BATCH, \"DESC\", \"DATE\") Values (?, ?, ?, ?)",
     {0, 1, 2, 3}},
    {"NameEndsAtAnOperator", "Update BILLING Set INS1_DATE=:insdate,INS1_STAT=:insstat Where INVOICE=:inv",
     {"insdate", "insstat", "inv"}, "Update BILLING Set INS1_DATE=?,INS1_STAT=? Where INVOICE=?", {0, 1, 2}},
    {"RepeatedNameIsOneParameter", "Select * From T Where A = :x Or B = :X", {"x"},
     "Select * From T Where A = ? Or B = ?", {0, 0}},
    {"ColonInsideString", "Select * From T Where NOTE = 'at 12:30 :late' And A = :a", {"a"},
     "Select * From T Where NOTE = 'at 12:30 :late' And A = ?", {0}},
    {"DoubledQuoteStaysInTheString", "Select 'it''s :not' , :yes From T", {"yes"},
     "Select 'it''s :not' , ? From T", {0}},
    {"QuotedIdentifiers", "Select \"A:B\", [C:D], `E:F` From T Where X = :p", {"p"},
     "Select \"A:B\", [C:D], `E:F` From T Where X = ?", {0}},
    {"DoubleColonIsALiteralColon", "Select A::INTEGER From T Where B = :b", {"b"},
     "Select A:INTEGER From T Where B = ?", {0}},
    {"Comments", "Select A -- :no\nFrom T /* :nor */ Where B = :b", {"b"},
     "Select A -- :no\nFrom T /* :nor */ Where B = ?", {0}},
    {"LoneColon", "Select A From T Where B = : c", {}, "Select A From T Where B = : c", {}},
    {"UnclosedQuote", "Select ':x From T", {}, "Select ':x From T", {}},
    {"NameWithDigitsAndUnderscore", "Where A = :p_1 And B=:2", {"p_1", "2"}, "Where A = ? And B=?", {0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseSQLTest, ::testing::ValuesIn(parseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ParseSQL, WithoutCreatingKeepsTheListAndItsValues)
{
    TParams params;
    params.ParseSQL("Where A = :a", true);
    params.ParamByName("A").SetAsInteger(5);
    std::vector<int> occurrences;
    EXPECT_EQ(params.ParseSQL("Where B = :b And A = :a", false, &occurrences), "Where B = ? And A = ?");
    EXPECT_EQ(occurrences, (std::vector<int>{-1, 0}));
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0].AsInteger(), 5);
}

TEST(Params, ParamByNameRaisesForAnUnknownName)
{
    TParams params;
    params.CreateParam(ftString, "nam", ptInput);
    EXPECT_EQ(&params.ParamByName("NAM"), &params[0]);
    try {
        params.ParamByName("dpath");
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_STREQ(e.what(), "Parameter 'dpath' not found");
    }
}

TEST(Params, SettersChooseTheDataType)
{
    TParam p("x");
    EXPECT_FALSE(p.Bound);
    p.SetAsDate(EncodeDate(2000, 1, 1));
    EXPECT_EQ(p.DataType, ftDate);
    EXPECT_TRUE(p.Bound);
    p.SetAsString("abc");
    EXPECT_EQ(p.DataType, ftString);
    p.SetAsCurrency(Currency::FromUnits(12500));
    EXPECT_EQ(p.DataType, ftCurrency);
    EXPECT_EQ(p.AsString(), "1.25");

    // A value without a type gives its own.
    TParam untyped("y");
    untyped.SetValue(Variant(int64_t(1) << 40));
    EXPECT_EQ(untyped.DataType, ftLargeint);
    TParam typed("z", ptInput, ftString);
    typed.SetValue(7);
    EXPECT_EQ(typed.DataType, ftString);
    EXPECT_EQ(typed.AsString(), "7");

    TParam null("n");
    EXPECT_EQ(null.AsInteger(), 0);
    EXPECT_EQ(null.AsString(), "");
    EXPECT_FALSE(null.AsBoolean());
}

TEST(Params, AssignValuesCopiesSameNames)
{
    TParams old, fresh;
    old.CreateParam(ftInteger, "inv", ptInput).SetAsInteger(12);
    old.CreateParam(ftString, "gone", ptInput).SetAsString("x");
    fresh.ParseSQL("Where INVOICE = :INV And B = :b", true);
    fresh.AssignValues(old);
    EXPECT_EQ(fresh.ParamByName("inv").AsInteger(), 12);
    EXPECT_EQ(fresh.ParamByName("inv").DataType, ftInteger);
    EXPECT_FALSE(fresh.ParamByName("b").Bound);
}

TEST(Params, AssignFieldTakesNameTypeAndValue)
{
    TVectorDataSet dataSet;
    dataSet.FieldDefs().Add("INVOICE", ftInteger);
    dataSet.AddRow({417});
    dataSet.Open();
    TParam param;
    param.AssignField(dataSet.FieldByName("INVOICE"));
    EXPECT_EQ(param.Name, "INVOICE");
    EXPECT_EQ(param.DataType, ftInteger);
    EXPECT_EQ(param.AsInteger(), 417);
    EXPECT_TRUE(param.Bound);
}

} // namespace
