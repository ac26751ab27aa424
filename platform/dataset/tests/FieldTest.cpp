#include <gtest/gtest.h>

#include <functional>

#include "VectorDataSet.h"

namespace {

// A one-field dataset with a new record being inserted, so the field can be written.
class OneField {
public:
    OneField(TFieldType type, int size)
    {
        dataSet.FieldDefs().Add("F", type, size);
        dataSet.Open();
        dataSet.Append();
    }
    TField &Field() { return dataSet.FieldByName("F"); }
    TVectorDataSet dataSet;
};

struct ConversionCase {
    const char *name;
    TFieldType type;
    int size;
    std::function<void(TField &)> write;
    std::string asString;
    std::string displayText;
    std::function<void(TField &)> check;  // further reads, may be empty
};

class FieldConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FieldConversionTest, ReadsBackInEveryForm)
{
    const ConversionCase &c = GetParam();
    OneField one(c.type, c.size);
    c.write(one.Field());
    EXPECT_EQ(one.Field().AsString(), c.asString);
    EXPECT_EQ(one.Field().DisplayText(), c.displayText);
    if (c.check)
        c.check(one.Field());
    // What the field stored survives the post.
    one.dataSet.Post();
    EXPECT_EQ(one.Field().AsString(), c.asString);
}

const ConversionCase conversionCases[] = {
    {"FloatFromFloat", ftFloat, 0, [](TField &f) { f.SetAsFloat(1234.5); }, "1234.5", "1234.5",
     [](TField &f) {
         EXPECT_EQ(f.AsInteger(), 1234);
         EXPECT_EQ(f.AsCurrency().Units, 12345000);
     }},
    {"FloatKeepsFifteenDigits", ftFloat, 0, [](TField &f) { f.SetAsFloat(0.1 + 0.2); }, "0.3", "0.3", {}},
    {"FloatFromText", ftFloat, 0, [](TField &f) { f.SetAsString(" 1e20 "); }, "1E20", "1E20", {}},
    // A float field keeps the double a text gives; only money rounds to four decimals.
    {"FloatFromTextKeepsItsDigits", ftFloat, 0, [](TField &f) { f.SetAsString("3.14159265358979"); },
     "3.14159265358979", "3.14159265358979", [](TField &f) { EXPECT_EQ(f.AsFloat(), 3.14159265358979); }},
    {"FloatFromTextKeepsAMillionth", ftFloat, 0, [](TField &f) { f.SetAsString("0.000001"); }, "1E-6", "1E-6",
     [](TField &f) { EXPECT_EQ(f.AsFloat(), 0.000001); }},
    {"FloatFromTextKeepsSixDecimals", ftFloat, 0, [](TField &f) { f.SetAsString("12345.678901"); },
     "12345.678901", "12345.678901", [](TField &f) { EXPECT_EQ(f.AsFloat(), 12345.678901); }},
    {"FMTBcdFromTextKeepsItsDigits", ftFMTBcd, 8, [](TField &f) { f.SetAsString("0.00000123"); }, "1.23E-6",
     "1.23E-6", [](TField &f) { EXPECT_EQ(f.AsFloat(), 0.00000123); }},
    {"CurrencyFromTextRoundsToFourDecimals", ftCurrency, 0, [](TField &f) { f.SetAsString("3.14159265358979"); },
     "3.1416", "$3.14", [](TField &f) { EXPECT_EQ(f.AsCurrency().Units, 31416); }},
    {"CurrencyFromText", ftCurrency, 0, [](TField &f) { f.SetAsString("1234.5"); }, "1234.5", "$1,234.50",
     [](TField &f) { EXPECT_DOUBLE_EQ(f.AsFloat(), 1234.5); }},
    {"CurrencyIsExact", ftCurrency, 0,
     [](TField &f) {
         f.SetAsString("0.1");
         f.SetAsCurrency(Currency::FromUnits(f.AsCurrency().Units * 3));
     },
     "0.3", "$0.30", [](TField &f) { EXPECT_EQ(f.AsCurrency().Units, 3000); }},
    {"NegativeCurrency", ftCurrency, 0, [](TField &f) { f.SetAsFloat(-0.755); }, "-0.755", "-$0.76", {}},
    {"BCDRoundsToItsDecimals", ftBCD, 2, [](TField &f) { f.SetAsString("10.005"); }, "10.01", "10.01", {}},
    {"IntegerFromText", ftInteger, 0, [](TField &f) { f.SetAsString("42"); }, "42", "42",
     [](TField &f) { EXPECT_DOUBLE_EQ(f.AsFloat(), 42); }},
    {"IntegerRoundsFloatsToEven", ftInteger, 0, [](TField &f) { f.SetAsFloat(2.5); }, "2", "2", {}},
    {"LargeIntKeepsAllDigits", ftLargeint, 0, [](TField &f) { f.SetAsLargeInt(9007199254740993); },
     "9007199254740993", "9007199254740993", [](TField &f) { EXPECT_THROW((void)f.AsInteger(), EDatabaseError); }},
    {"SmallintFromVariant", ftSmallint, 0, [](TField &f) { f.SetValue(Variant("-7")); }, "-7", "-7", {}},
    {"BooleanTrue", ftBoolean, 0, [](TField &f) { f.SetAsBoolean(true); }, "True", "True", {}},
    {"BooleanFromPrefix", ftBoolean, 0, [](TField &f) { f.SetAsString("f"); }, "False", "False",
     [](TField &f) { EXPECT_FALSE(f.IsNull()); }},
    {"DateDropsTheTime", ftDate, 0, [](TField &f) { f.SetAsDateTime(EncodeDateTime(2024, 2, 29, 13, 5, 0, 0)); },
     "02/29/2024", "02/29/2024", [](TField &f) { EXPECT_DOUBLE_EQ(f.AsDateTime(), EncodeDate(2024, 2, 29)); }},
    {"TimeFromText", ftTime, 0, [](TField &f) { f.SetAsString("7:05"); }, "07:05:00", "07:05:00", {}},
    {"DateTimeFromIsoText", ftDateTime, 0, [](TField &f) { f.SetAsString("2024-03-01 08:30:15"); },
     "03/01/2024 08:30:15", "03/01/2024 08:30:15", {}},
    {"DateTimeAtMidnight", ftDateTime, 0, [](TField &f) { f.SetAsDateTime(EncodeDate(2024, 3, 1)); },
     "03/01/2024", "03/01/2024", [](TField &f) { EXPECT_DOUBLE_EQ(f.AsFloat(), EncodeDate(2024, 3, 1)); }},
    {"TimeStamp", ftTimeStamp, 0, [](TField &f) { f.SetAsString("03/01/2024 08:30"); }, "03/01/2024 08:30:00",
     "03/01/2024 08:30:00", {}},
    {"StringCutToSize", ftString, 5, [](TField &f) { f.SetAsString("ABCDEFG"); }, "ABCDE", "ABCDE", {}},
    {"StringCutOnACharacter", ftString, 5, [](TField &f) { f.SetAsString("\xC3\x80\xC3\x89\xC3\x8E"); },
     "\xC3\x80\xC3\x89", "\xC3\x80\xC3\x89", {}},
    {"StringFromNumbers", ftString, 20, [](TField &f) { f.SetAsFloat(2.5); }, "2.5", "2.5",
     [](TField &f) {
         EXPECT_DOUBLE_EQ(f.AsFloat(), 2.5);
         EXPECT_EQ(f.AsCurrency().Units, 25000);
         EXPECT_THROW((void)f.AsInteger(), EDatabaseError);
     }},
    {"StringAsBoolean", ftString, 20, [](TField &f) { f.SetAsBoolean(true); }, "T", "T",
     [](TField &f) { EXPECT_TRUE(f.AsBoolean()); }},
    {"StringAsDate", ftString, 20, [](TField &f) { f.SetAsDateTime(EncodeDate(1999, 12, 31)); }, "12/31/1999",
     "12/31/1999", [](TField &f) { EXPECT_DOUBLE_EQ(f.AsDateTime(), EncodeDate(1999, 12, 31)); }},
    {"MemoNamesItsKind", ftMemo, 0, [](TField &f) { f.SetAsString("line one"); }, "line one", "(MEMO)", {}},
    {"EmptyMemoIsNull", ftMemo, 0, [](TField &f) { f.SetAsString(""); }, "", "(Memo)",
     [](TField &f) { EXPECT_TRUE(f.IsNull()); }},
    {"BlobKeepsBytes", ftBlob, 0, [](TField &f) { f.SetAsBytes(std::string("a\0b", 3)); }, std::string("a\0b", 3),
     "(BLOB)", [](TField &f) { EXPECT_EQ(f.AsBytes(), std::string("a\0b", 3)); }},
    {"BytesCutToSize", ftBytes, 4, [](TField &f) { f.SetAsBytes("abcdef"); }, "abcd", "(BYTES)", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FieldConversionTest, ::testing::ValuesIn(conversionCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ErrorCase {
    const char *name;
    TFieldType type;
    std::function<void(TField &)> action;
    const char *message;
};

class FieldErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FieldErrorTest, RefusesWithThePlatformText)
{
    const ErrorCase &c = GetParam();
    OneField one(c.type, 0);
    try {
        c.action(one.Field());
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

const ErrorCase errorCases[] = {
    {"SmallintRange", ftSmallint, [](TField &f) { f.SetAsInteger(40000); },
     "40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
    {"WordRange", ftWord, [](TField &f) { f.SetAsFloat(-1); },
     "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535"},
    {"IntegerText", ftInteger, [](TField &f) { f.SetAsString("4.5"); }, "'4.5' is not a valid integer value for field 'F'"},
    {"FloatText", ftFloat, [](TField &f) { f.SetAsString("1,5"); },
     "'1,5' is not a valid floating point value for field 'F'"},
    {"BooleanText", ftBoolean, [](TField &f) { f.SetAsString("maybe"); },
     "'maybe' is not a valid boolean value for field 'F'"},
    {"DateText", ftDate, [](TField &f) { f.SetAsString("31/12/2024"); },
     "'31/12/2024' is not a valid date and time for field 'F'"},
    {"IntegerAsBoolean", ftInteger, [](TField &f) { (void)f.AsBoolean(); }, "Cannot access field 'F' as type Boolean"},
    {"BooleanAsInteger", ftBoolean, [](TField &f) { (void)f.AsInteger(); }, "Cannot access field 'F' as type Integer"},
    {"DateAsInteger", ftDate, [](TField &f) { f.SetAsInteger(3); }, "Cannot access field 'F' as type Integer"},
    {"CurrencyOverflow", ftCurrency, [](TField &f) { f.SetAsFloat(1e16); },
     "1E16 is not a valid value for field 'F'. The allowed range is -922337203685477.5808 to 922337203685477.5807"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FieldErrorTest, ::testing::ValuesIn(errorCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FieldNull, ReadsAsEmptyZeroAndFalse)
{
    for (TFieldType type : {ftString, ftInteger, ftFloat, ftCurrency, ftBCD, ftBoolean, ftDate, ftDateTime, ftMemo}) {
        OneField one(type, 0);
        TField &f = one.Field();
        // Empty text is a value of a string field, and null for the others.
        if (type == ftString)
            f.Clear();
        else
            f.SetAsString("");
        EXPECT_TRUE(f.IsNull()) << FieldTypeName(type);
        EXPECT_EQ(f.AsString(), "") << FieldTypeName(type);
        EXPECT_TRUE(f.Value().IsNull()) << FieldTypeName(type);
        if (type != ftBoolean && type != ftDate && type != ftDateTime && type != ftMemo) {
            EXPECT_EQ(f.AsInteger(), 0) << FieldTypeName(type);
        }
    }
}

TEST(FieldClasses, FollowTheType)
{
    TVectorDataSet dataSet;
    const TFieldType types[] = {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
                                ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
                                ftFmtMemo, ftWideString, ftLargeint, ftGuid, ftTimeStamp, ftFMTBcd, ftWideMemo};
    for (TFieldType type : types) {
        TFieldClass fieldClass = DefaultFieldClass(type);
        ASSERT_NE(fieldClass, nullptr) << FieldTypeName(type);
        EXPECT_EQ(fieldClass()->DataType(), type) << FieldTypeName(type);
    }
    EXPECT_EQ(DefaultFieldClass(ftCursor), nullptr);
    EXPECT_NE(dynamic_cast<TDateTimeField *>(DefaultFieldClass(ftDate)().get()), nullptr);
    EXPECT_EQ(dynamic_cast<TDateTimeField *>(DefaultFieldClass(ftTimeStamp)().get()), nullptr);
    EXPECT_NE(dynamic_cast<TFloatField *>(DefaultFieldClass(ftCurrency)().get()), nullptr);
    EXPECT_NE(dynamic_cast<TIntegerField *>(DefaultFieldClass(ftWord)().get()), nullptr);
    EXPECT_NE(dynamic_cast<TStringField *>(DefaultFieldClass(ftGuid)().get()), nullptr);
    EXPECT_EQ(DefaultFieldClass(ftGuid)()->Size(), 38);
}

TEST(FieldBoolean, DisplayValuesChooseTheTexts)
{
    TVectorDataSet dataSet;
    dataSet.FieldDefs().Add("F", ftBoolean);
    auto &field = dataSet.AddField<TBooleanField>("F");
    field.SetDisplayValues("Yes;No");
    dataSet.Open();
    dataSet.Append();
    field.SetAsString("n");
    EXPECT_EQ(field.AsString(), "No");
    field.SetAsString("YE");
    EXPECT_TRUE(field.AsBoolean());
    EXPECT_EQ(field.DisplayText(), "Yes");
}

} // namespace
