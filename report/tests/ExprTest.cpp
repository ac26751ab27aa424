// The expression evaluator: parsing and operators, the function library,
// aggregates over records, dataset fields and environments.
#include <gtest/gtest.h>

#include <string>

#include "Clock.h"
#include "DateTime.h"
#include "RowsDataSet.h"
#include "RpExpr.h"
#include "RpTypes.h"

namespace {

TRpEvResult Eval(const std::string &expression, TRpEvaluator &evaluator)
{
    evaluator.Prepare(expression);
    return evaluator.Value();
}

TRpEvResult Eval(const std::string &expression)
{
    TRpEvaluator evaluator;
    return Eval(expression, evaluator);
}

struct ExprCase {
    const char *expression;
    TRpEvKind kind;
    std::string text; // AsText() of the result: the value, or the error message
};

void PrintTo(const ExprCase &c, std::ostream *os) { *os << '"' << c.expression << '"'; }

class ExprValueTest : public testing::TestWithParam<ExprCase> {};

TEST_P(ExprValueTest, GivesValue)
{
    const ExprCase &c = GetParam();
    const TRpEvResult result = Eval(c.expression);
    EXPECT_EQ(result.AsText(), c.text);
    EXPECT_EQ(result.Kind, c.kind);
}

const ExprCase OperatorCases[] = {
    {"", rpvString, " "},
    {"1+2*3", rpvInteger, "7"},
    {"10-4+1", rpvInteger, "7"},
    {"10-2*3+1", rpvInteger, "5"},
    {"8/4/2", rpvDouble, "1"},
    {"7/2", rpvDouble, "3.5"},
    {"2*(3+4)", rpvInteger, "14"},
    {"-5+2", rpvInteger, "-3"},
    {"-(2+3)", rpvInteger, "-5"},
    {"+4", rpvInteger, "4"},
    {"'AB'+1", rpvString, "AB1"},
    {"'A' + 'B'", rpvString, "AB"},
    {"1+2.5", rpvDouble, "3.5"},
    {"1=1.0", rpvBoolean, "True"},
    {"2.5", rpvDouble, "2.5"},
    {"1E3", rpvDouble, "1000"},
    {"1<2", rpvBoolean, "True"},
    {"2<=1", rpvBoolean, "False"},
    {"'b'>='a'", rpvBoolean, "True"},
    {"'B'>'a'", rpvBoolean, "False"},
    {"2<>2", rpvBoolean, "False"},
    {"True=True", rpvBoolean, "True"},
    {"True or False", rpvBoolean, "True"},
    {"True AND False", rpvBoolean, "False"},
    {"1 or 2", rpvInteger, "3"},
    {"6 and 3", rpvInteger, "2"},
    {"not (1=1)", rpvBoolean, "False"},
    {"NOT False", rpvBoolean, "True"},
    {"'x' = 'x'", rpvBoolean, "True"},
    // a sign belongs to its operand, an exponent to its number
    {"2--3", rpvInteger, "5"},
    {"2*-3", rpvInteger, "-6"},
    {"10-2*-3+1", rpvInteger, "17"},
    {"8/-2", rpvDouble, "-4"},
    {"2 - - 3", rpvInteger, "5"},
    {"1=-1", rpvBoolean, "False"},
    {"-1 and -1", rpvInteger, "-1"},
    {"1E-3", rpvDouble, "0.001"},
    {"2.5E+2", rpvDouble, "250"},
    {"1e-3-1", rpvDouble, "-0.999"},
    {"10-1E+1", rpvDouble, "0"},
    {"IF(1=1,-2,3)", rpvInteger, "-2"},
    // NOT is a word of its own
    {"NOTE", rpvError, "Unknown function : NOTE"},
    {"nothing", rpvError, "Unknown function : nothing"},
    {"not(1=2)", rpvBoolean, "True"},
    // faults become error values with the program's messages
    {"2,5", rpvError, "Illegal character in numeric contant \"2,5\""},
    {"12ab", rpvError, "Illegal character in numeric contant \"12ab\""},
    {"1.2.3", rpvError, "Illegal character in numeric contant \"1.2.3\""},
    {"99999999999", rpvError, "Illegal character in numeric contant \"99999999999\""},
    {"1<2<3", rpvError, "Illegal character in numeric contant \"2<3\""},
    {"(1+2", rpvError, "Missing )"},
    {"'abc", rpvError, "Missing '"},
    {"'", rpvError, "Missing '"},
    {"[abc", rpvError, "Missing ]"},
    {"IF(1=1,2", rpvError, "Missing )"},
    {"#", rpvError, "Error in expression : #"},
    {"1+", rpvError, "Error in expression : "},
    {"2.0 and 1.0", rpvError, "Operator AND is not compatible with numeric expressions"},
    {"'a' or 'b'", rpvError, "Operator OR is not compatible with string expressions"},
    {"True<False", rpvError, "Operator < is not compatible with boolean expressions"},
    {"True+True", rpvError, "Cannot add boolean expressions"},
    {"'a'-'b'", rpvError, "Cannot subtract string expressions"},
    {"True*False", rpvError, "Cannot multiply boolean expressions"},
    {"'a'*2", rpvError, "Cannot multiply string expressions"},
    {"'a'/2", rpvError, "Cannot divide string expressions"},
    {"True/True", rpvError, "Cannot divide boolean expressions"},
    {"1/0", rpvError, "Cannot divide by 0"},
    {"1/0.0", rpvError, "Cannot divide by 0"},
    {"not 1", rpvError, "Invalid use of NOT"},
    {"1+(1/0)", rpvError, "Cannot divide by 0"},
    {"(1/0)+('a'-'b')", rpvError, "Cannot divide by 0"},
    {"2147483647+1", rpvError, "Integer overflow"},
    {"65536*65536", rpvError, "Integer overflow"},
    {"FOO(1)", rpvError, "Unknown function : FOO"},
    {"NoSuchName", rpvError, "Unknown function : NoSuchName"},
    {"X.Y", rpvError, "Unknown function : X.Y"},
};
INSTANTIATE_TEST_SUITE_P(Operators, ExprValueTest, testing::ValuesIn(OperatorCases));

const ExprCase FunctionCases[] = {
    {"IF(1=1,'y','n')", rpvString, "y"},
    {"if(1=2, 'y', 'n')", rpvString, "n"},
    {"IF(1,2,3)", rpvError, "Wrong arguments for IF"},
    {"IF(TRUE,1)", rpvError, "Wrong arguments for IF"},
    {"STR(12)", rpvString, "12"},
    {"STR(1.5)", rpvString, "1.5"},
    {"STR(TRUE)", rpvString, "True"},
    {"STR('a')", rpvError, "Conversion error"},
    {"STR(1,2)", rpvError, "Conversion error"},
    {"UPPER('abc')", rpvString, "ABC"},
    {"upper('straße')", rpvString, "STRASSE"},
    {"LOWER('ABC')", rpvString, "abc"},
    {"PRETTY('hELLO wORLD')", rpvString, "Hello world"},
    {"PRETTY('')", rpvString, ""},
    {"PRETTY('élan')", rpvString, "Élan"},
    {"UPPER()", rpvError, "Missing argument for UPPER"},
    {"LOWER('a','b')", rpvError, "Missing argument for LOWER"},
    {"UPPER(1)", rpvError, "Wrong arguments for UPPER"},
    {"COPY('ABCDEF',2,3)", rpvString, "BCD"},
    {"COPY('ABCDEF',0,2)", rpvString, "AB"},
    {"COPY('ABCDEF',5,10)", rpvString, "EF"},
    {"COPY('ABC',5,2)", rpvString, ""},
    {"COPY('äöü',2,1)", rpvString, "ö"},
    {"COPY('ABC',1)", rpvError, "Wrong arguments for COPY"},
    {"TRUE", rpvBoolean, "True"},
    {"FALSE()", rpvBoolean, "False"},
    {"TRUE(1)", rpvError, "Too many arguments"},
    {"INT(-2.7)", rpvInteger, "-2"},
    {"INT(5)", rpvInteger, "5"},
    {"INT(1E12)", rpvError, "Integer overflow"},
    {"INT('a')", rpvError, "Wrong arguments for INT"},
    {"FRAC(-2.5)", rpvDouble, "-0.5"},
    {"FRAC(3)", rpvDouble, "0"},
    {"SQRT(16)", rpvDouble, "4"},
    {"SQRT(-1)", rpvError, "Invalid argument to SQRT function"},
    {"SQRT('a')", rpvError, "Invalid argument to SQRT function"},
    {"DIV(7,2)", rpvInteger, "3"},
    {"DIV(-7,2)", rpvInteger, "-3"},
    {"DIV(2.5,1)", rpvInteger, "2"},
    {"DIV(3.5,1)", rpvInteger, "4"},
    {"DIV(7,0)", rpvError, "Division by Zero"},
    {"DIV(7)", rpvError, "Wrong arguments for DIV"},
    {"TYPEOF(1)", rpvString, "INTEGER"},
    {"TYPEOF(1.5)", rpvString, "FLOAT"},
    {"TYPEOF('a')", rpvString, "STRING"},
    {"TYPEOF(TRUE)", rpvString, "BOOLEAN"},
    {"TYPEOF(1/0)", rpvString, "ERROR"},
    {"TYPEOF(1,2)", rpvError, "Wrong arguments for TypeOf"},
    {"FORMATNUMERIC('0.00',3.14159)", rpvString, "3.14"},
    {"FORMATNUMERIC('#,##0.00', 1234567.891)", rpvString, "1,234,567.89"},
    {"FORMATNUMERIC('$0.00', 5)", rpvString, "$5.00"},
    {"FORMATNUMERIC(1, 5)", rpvError, "Wrong arguments for FORMATNUMERIC"},
    {"COUNT(1)", rpvError, "COUNT - Too many arguments"},
    {"COUNT", rpvInteger, "0"},
    {"SUM(1)", rpvInteger, "0"},
    {"MAX(1)", rpvInteger, "0"},
    {"AVERAGE(1)", rpvDouble, "0"},
    {"TYPEOF(AppStartDate)", rpvString, "STRING"},
    {"TYPEOF([AppName])", rpvString, "STRING"},
};
INSTANTIATE_TEST_SUITE_P(Functions, ExprValueTest, testing::ValuesIn(FunctionCases));

TEST(ExprTest, ValueBeforePrepareRaises)
{
    TRpEvaluator evaluator;
    TRpEvResult result;
    EXPECT_THROW(evaluator.Value(result), ERpError);
    evaluator.Prepare("1");
    evaluator.Unprepare();
    EXPECT_THROW(evaluator.Value(result), ERpError);
}

TEST(ExprTest, StringsAreCutTo255Characters)
{
    const std::string longText(300, 'a');
    EXPECT_EQ(Eval("'" + longText + "'").StrValue.size(), 255u);
    EXPECT_EQ(Eval("'" + std::string(200, 'a') + "'+'" + std::string(200, 'b') + "'").StrValue,
              std::string(200, 'a') + std::string(55, 'b'));
    // Cut by characters, never inside one.
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "\xC3\xA4";
    EXPECT_EQ(Eval("'" + umlauts + "'").StrValue, umlauts.substr(0, 510));
}

TEST(ExprTest, DeepExpressionsGiveAnErrorNotACrash)
{
    const std::string nested = std::string(20000, '(') + "1" + std::string(20000, ')');
    EXPECT_EQ(Eval(nested).Kind, rpvError);
    std::string chain = "1";
    for (int i = 0; i < 20000; ++i)
        chain += "+1";
    EXPECT_EQ(Eval(chain).Kind, rpvError);
    // A modest depth still works.
    EXPECT_EQ(Eval(std::string(50, '(') + "2" + std::string(50, ')')).IntValue, 2);
}

TEST(ExprTest, TimeAndDateComeFromTheEngineClock)
{
    FixedClock clock(EncodeDateTime(2024, 3, 15, 14, 5, 9, 0));
    SetRpClock(&clock);
    EXPECT_EQ(Eval("DATE").StrValue, DateToStr(clock.Now()));
    EXPECT_EQ(Eval("TIME").StrValue, TimeToStr(clock.Now()));
    EXPECT_EQ(Eval("DATE(1)").Kind, rpvError);
    SetRpClock(nullptr);
}

TEST(ExprTest, LibraryHoldsTheFunctionsInOrder)
{
    const TRpFunctionLibrary &library = RpFunctionLibrary();
    ASSERT_EQ(library.Count(), 21);
    EXPECT_EQ(library.Entry(0)->Name, "IF");
    EXPECT_EQ(library.Entry(0)->Description,
              "IF(<Exp>, <X>, <Y>)|Returns <X> or <Y> depending on the boolean expression <Exp>");
    EXPECT_EQ(library.Entry(18)->Description, "DIV(<X>, <Y>) | Integer division of <X> by <Y>");
    EXPECT_EQ(library.Entry(20)->Name, "FORMATNUMERIC");
    EXPECT_EQ(library.Entry(20)->ArgCode, "7SN");
    EXPECT_EQ(library.Entry(21), nullptr);
}

// ----- Aggregates -----

// An environment entry whose constant the test changes between steps.
class AggregateTest : public testing::Test {
protected:
    void SetUp() override
    {
        env.SetEntry("V", "0");
        env.Prepare();
        evaluator.Environment = &env;
    }
    void Feed(const std::string &expression, const std::vector<TRpEvResult> &values)
    {
        evaluator.Prepare(expression);
        evaluator.Reset();
        for (const TRpEvResult &value : values) {
            env.SetConstant("V", value);
            evaluator.DoAggregate();
        }
    }
    TRpEvEnvironment env;
    TRpEvaluator evaluator;
};

TEST_F(AggregateTest, SumCountsEachStepAndResetStartsAgain)
{
    using R = TRpEvResult;
    Feed("SUM(V)", {R::Integer(1), R::Integer(2), R::Integer(3)});
    EXPECT_EQ(evaluator.Value().Kind, rpvInteger);
    EXPECT_EQ(evaluator.Value().IntValue, 6);
    // Reading does not count again.
    EXPECT_EQ(evaluator.Value().IntValue, 6);
    evaluator.Reset();
    EXPECT_EQ(evaluator.Value().IntValue, 0);
    EXPECT_TRUE(evaluator.IsAggreg());
}

TEST_F(AggregateTest, SumOfMixedNumbersBecomesADouble)
{
    using R = TRpEvResult;
    Feed("SUM(V)", {R::Integer(1), R::Double(2.5), R::Integer(3)});
    EXPECT_EQ(evaluator.Value().Kind, rpvDouble);
    EXPECT_DOUBLE_EQ(evaluator.Value().DoubleValue, 6.5);
    Feed("SUM(V)", {R::Double(0.5), R::Integer(1)});
    EXPECT_DOUBLE_EQ(evaluator.Value().DoubleValue, 1.5);
}

TEST_F(AggregateTest, SumIgnoresBooleansButNotStrings)
{
    using R = TRpEvResult;
    Feed("SUM(V)", {R::Integer(1), R::Boolean(true), R::Integer(2)});
    EXPECT_EQ(evaluator.Value().IntValue, 3);
    Feed("SUM(V)", {R::Integer(1), R::String("x"), R::Integer(2)});
    EXPECT_EQ(evaluator.Value().Kind, rpvError);
    Feed("SUM(V)", {R::String("x")});
    EXPECT_EQ(evaluator.Value().Kind, rpvError);
    Feed("SUM(V)", {R::Integer(2147483647), R::Integer(1)});
    EXPECT_EQ(evaluator.Value().StrValue, "Integer overflow");
}

TEST_F(AggregateTest, AverageMaxMinCount)
{
    using R = TRpEvResult;
    Feed("AVERAGE(V)", {R::Integer(1), R::Integer(2)});
    EXPECT_EQ(evaluator.Value().Kind, rpvDouble);
    EXPECT_DOUBLE_EQ(evaluator.Value().DoubleValue, 1.5);
    Feed("MAX(V)", {R::Integer(3), R::Double(7.5), R::Integer(5)});
    EXPECT_DOUBLE_EQ(evaluator.Value().DoubleValue, 7.5);
    Feed("MIN(V)", {R::String("pear"), R::String("apple"), R::String("plum")});
    EXPECT_EQ(evaluator.Value().StrValue, "apple");
    Feed("MAX(V)", {R::Boolean(false), R::Boolean(true)});
    EXPECT_TRUE(evaluator.Value().BoolValue);
    Feed("COUNT", {R::Integer(0), R::Integer(0), R::Integer(0)});
    EXPECT_EQ(evaluator.Value().IntValue, 3);
    Feed("COUNT*2", {R::Integer(0), R::Integer(0)});
    EXPECT_EQ(evaluator.Value().IntValue, 4);
}

TEST_F(AggregateTest, PlainExpressionIsNoAggregate)
{
    evaluator.Prepare("1+V");
    EXPECT_FALSE(evaluator.IsAggreg());
}

// ----- Fields -----

class FieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        lines.FieldDefs().Add("CODE", ftString, 10);
        lines.FieldDefs().Add("UNITS", ftInteger);
        lines.FieldDefs().Add("EXTENDED", ftFloat);
        lines.FieldDefs().Add("PAID", ftCurrency);
        lines.FieldDefs().Add("POSTED", ftBoolean);
        lines.FieldDefs().Add("DATE", ftDate);
        lines.FieldDefs().Add("NOTES", ftMemo);
        const Variant march15 = Variant::FromDateTime(EncodeDate(2024, 3, 15));
        const Variant march16 = Variant::FromDateTime(EncodeDate(2024, 3, 16));
        lines.AddRow({"99213", 2, 75.5, Currency::FromDouble(10.25), true, march15, "memo"});
        lines.AddRow({"97110", 1, 40.0, Currency::FromDouble(0), false, march16, ""});
        lines.Open();
        payers.FieldDefs().Add("CODE", ftString, 10);
        payers.AddRow({"MCR"});
        payers.Open();
        evaluator.DataSets() = {&lines, &payers};
    }
    TRowsDataSet lines{"tblBillDetail"}, payers{"qryPayors"};
    TRpEvaluator evaluator;
};

TEST_F(FieldTest, FieldsReadByTheirKind)
{
    const ExprCase cases[] = {
        {"CODE", rpvString, "99213"},
        {"units", rpvInteger, "2"},
        {"EXTENDED", rpvDouble, "75.5"},
        {"PAID", rpvDouble, "10.25"},
        {"POSTED", rpvBoolean, "True"},
        // a field named like a function needs brackets; one starting with
        // "not" is a name all the same
        {"[DATE]", rpvString, "03/15/2024"},
        {"[NOTES]", rpvError, "Field NOTES is of unknown type"},
        {"NOTES", rpvError, "Field NOTES is of unknown type"},
        {"EXTENDED*UNITS", rpvDouble, "151"},
        {"qryPayors.CODE", rpvString, "MCR"},
        {"[tblBillDetail.CODE]", rpvString, "99213"},
        {"NOSUCH.CODE", rpvError, "Unknown function : NOSUCH.CODE"},
    };
    for (const ExprCase &c : cases) {
        const TRpEvResult result = Eval(c.expression, evaluator);
        EXPECT_EQ(result.AsText(), c.text) << c.expression;
        EXPECT_EQ(result.Kind, c.kind) << c.expression;
    }
}

TEST_F(FieldTest, FieldFollowsTheCurrentRecordAndSurvivesReopening)
{
    evaluator.Prepare("SUM(EXTENDED)");
    evaluator.Reset();
    for (lines.First(); !lines.Eof(); lines.Next())
        evaluator.DoAggregate();
    EXPECT_DOUBLE_EQ(evaluator.Value().DoubleValue, 115.5);

    // The dataset makes its fields again on opening; the element follows.
    TRpEvaluator code;
    code.DataSets() = {&lines};
    code.Prepare("CODE");
    lines.Close();
    lines.Open();
    lines.Next();
    EXPECT_EQ(code.Value().StrValue, "97110");
    lines.Close();
    EXPECT_EQ(code.Value().Kind, rpvError);
}

// ----- Environments -----

TEST(EnvironmentTest, EntriesReferToEachOtherButNotToThemselves)
{
    TRpEvEnvironment env;
    env.SetEntry("a", "B*2");
    env.SetEntry("B", "21");
    env.SetEntry("SELF", "SELF+1");
    env.SetEntry("PING", "PONG");
    env.SetEntry("PONG", "PING");
    env.Prepare();
    TRpEvaluator evaluator;
    evaluator.Environment = &env;
    EXPECT_EQ(Eval("A", evaluator).IntValue, 42);
    EXPECT_EQ(Eval("SELF", evaluator).StrValue, "Recursive calls not allowed");
    EXPECT_EQ(Eval("PING", evaluator).StrValue, "Recursive calls not allowed");
    TRpEvResult result;
    env.GetValue("b", result);
    EXPECT_EQ(result.IntValue, 21);
    env.GetValue("MISSING", result);
    EXPECT_EQ(result.Kind, rpvError);
    EXPECT_EQ(env.Names(), (std::vector<std::string>{"A", "B", "SELF", "PING", "PONG"}));
}

TEST(EnvironmentTest, ConstantsChangeWithoutParsingAgain)
{
    TRpEvEnvironment env;
    env.SetEntry("PAGENUMBER", "0");
    env.SetEntry("REPORTTITLE", "''");
    env.Prepare();
    TRpEvaluator evaluator;
    evaluator.Environment = &env;
    evaluator.Prepare("'Page ' + PageNumber + ' of ' + REPORTTITLE");
    env.SetIntegerConstant("PAGENUMBER", 3);
    env.SetStringConstant("REPORTTITLE", "EMC Verification");
    EXPECT_EQ(evaluator.Value().StrValue, "Page 3 of EMC Verification");
    env.SetConstant("PAGENUMBER", TRpEvResult::Integer(4));
    env.SetConstant("REPORTTITLE", TRpEvResult::Integer(5)); // a string element takes only strings
    EXPECT_EQ(evaluator.Value().StrValue, "Page 4 of EMC Verification");
}

TEST(EnvironmentTest, PreparingNestsAndLateEntriesArePreparedAtOnce)
{
    TRpEvEnvironment env;
    env.SetEntry("X", "1");
    env.Prepare();
    env.Prepare();
    env.SetEntry("Y", "X+1");
    TRpEvResult result;
    env.GetValue("Y", result);
    EXPECT_EQ(result.IntValue, 2);
    env.Unprepare();
    env.GetValue("Y", result);
    EXPECT_EQ(result.IntValue, 2);
    env.Unprepare();
    env.GetValue("Y", result);
    EXPECT_EQ(result.Kind, rpvError);
}

TEST(EnvironmentTest, DeletedEntryEvaluatesAsUnknown)
{
    TRpEvEnvironment env;
    env.SetEntry("GONE", "7");
    env.Prepare();
    TRpEvaluator evaluator;
    evaluator.Environment = &env;
    evaluator.Prepare("GONE");
    env.DeleteEntry("gone");
    EXPECT_EQ(evaluator.Value().StrValue, "Unknown function : GONE");
}

TEST(EnvironmentTest, EvaluatorEnvironmentComesBeforeTheProcessWideOne)
{
    TRpEvEnvironment env;
    env.SetEntry("APPNAME", "'mine'");
    env.Prepare();
    TRpEvaluator evaluator;
    evaluator.Environment = &env;
    EXPECT_EQ(Eval("AppName", evaluator).StrValue, "mine");
    EXPECT_EQ(RpGlobalEnvironment().Names(), (std::vector<std::string>{"APPSTARTTIME", "APPSTARTDATE", "APPNAME"}));
}

} // namespace
