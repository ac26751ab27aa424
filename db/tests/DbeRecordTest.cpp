// The raw record: field types of engine columns, empty values and conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DBConsts.h"
#include "DateTime.h"
#include "DbeRecord.h"
#include "dbe.h"

namespace {

TDbeFieldDef Column(uint16_t type, uint32_t length = 0, uint16_t decimals = 0)
{
    TDbeFieldDef def;
    def.Name = "F";
    def.EngineType = type;
    def.Length = length;
    def.Decimals = decimals;
    return def;
}

struct TypeCase {
    uint16_t EngineType;
    uint32_t Length;
    uint16_t Decimals;
    bool Ndt;
    bool NumericsAsFloats;
    TFieldType Expected;
    int Size;
};

TEST(DbeRecord, EngineColumnsBecomeFieldTypes)
{
    const TypeCase cases[] = {
        {DBE_LOGICAL, 1, 0, true, false, ftBoolean, 0},
        {DBE_NUMERIC, 10, 2, true, false, ftBCD, 2},
        {DBE_NUMERIC, 19, 2, true, false, ftFMTBcd, 2},
        {DBE_NUMERIC, 10, 5, true, false, ftFMTBcd, 5},
        {DBE_NUMERIC, 10, 2, true, true, ftFloat, 0},
        {DBE_NUMERIC, 4, 0, false, false, ftSmallint, 0},
        {DBE_NUMERIC, 5, 0, false, false, ftFloat, 0},
        {DBE_DATE, 4, 0, true, false, ftDate, 0},
        {DBE_COMPACTDATE, 4, 0, true, false, ftDate, 0},
        {DBE_STRING, 20, 0, true, false, ftString, 20},
        {DBE_CISTRING, 8, 0, true, false, ftString, 8},
        {DBE_MEMO, 9, 0, true, false, ftMemo, 0},
        {DBE_VARCHAR, 9, 0, true, false, ftMemo, 0},
        {DBE_BINARY, 9, 0, true, false, ftBlob, 0},
        {DBE_IMAGE, 9, 0, true, false, ftBlob, 0},
        {DBE_DOUBLE, 8, 0, true, false, ftFloat, 0},
        {DBE_INTEGER, 4, 0, true, false, ftInteger, 0},
        {DBE_SHORTINT, 2, 0, true, false, ftSmallint, 0},
        {DBE_TIME, 4, 0, true, false, ftTime, 0},
        {DBE_TIMESTAMP, 8, 0, true, false, ftDateTime, 0},
        {DBE_MODTIME, 8, 0, true, false, ftDateTime, 0},
        {DBE_AUTOINC, 4, 0, true, false, ftAutoInc, 0},
        {DBE_RAW, 6, 0, true, false, ftBytes, 6},
        {DBE_CURDOUBLE, 8, 0, true, false, ftCurrency, 0},
        {DBE_MONEY, 8, 0, true, false, ftBCD, 4},
        {DBE_ROWVERSION, 8, 0, true, false, ftBCD, 0},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.EngineType);
        int size = -1;
        EXPECT_EQ(DbeFieldTypeOf(Column(c.EngineType, c.Length, c.Decimals), c.Ndt, c.NumericsAsFloats, size),
                  c.Expected);
        EXPECT_EQ(size, c.Size);
    }
    int size = 0;
    try {
        DbeFieldTypeOf(Column(19), true, false, size);
        ADD_FAILURE();
    } catch (const EDatabaseError &error) {
        EXPECT_STREQ(error.what(), "Unknown field type (19) encountered.");
    }
}

struct ValueCase {
    TDbeFieldDef Def;
    TFieldType Type;
    Variant Value;
    std::vector<uint8_t> EmptyBytes; // the empty value as the engine keeps it
};

std::vector<uint8_t> Bytes(uint64_t value, size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), &value, size);
    return bytes;
}

TEST(DbeRecord, ValuesRoundTripAndEmptyValuesReadAsNull)
{
    const ValueCase cases[] = {
        {Column(DBE_LOGICAL, 1), ftBoolean, Variant(true), {' '}},
        {Column(DBE_NUMERIC, 8, 2), ftBCD, Variant(Currency::FromUnits(-123400)), std::vector<uint8_t>(8, 0)},
        {Column(DBE_DATE, 4), ftDate, Variant::FromDateTime(EncodeDate(2000, 1, 1)), Bytes(0, 4)},
        {Column(DBE_STRING, 6), ftString, Variant("AB C"), std::vector<uint8_t>(6, 0)},
        {Column(DBE_DOUBLE, 8), ftFloat, Variant(-2.5), Bytes(0x8000000000000020ull, 8)},
        {Column(DBE_CURDOUBLE, 8), ftCurrency, Variant(Currency::FromUnits(15000)), Bytes(0x8000000000000020ull, 8)},
        {Column(DBE_INTEGER, 4), ftInteger, Variant(-7), Bytes(0x80000000u, 4)},
        {Column(DBE_SHORTINT, 2), ftSmallint, Variant(12), Bytes(0x8000u, 2)},
        {Column(DBE_TIME, 4), ftTime, Variant::FromDateTime(EncodeTime(12, 0, 0, 5)), Bytes(0xFFFFFFFFu, 4)},
        {Column(DBE_AUTOINC, 4), ftAutoInc, Variant(9), Bytes(0xFFFFFFFFu, 4)},
        {Column(DBE_TIMESTAMP, 8), ftDateTime, Variant::FromDateTime(EncodeDateTime(1999, 12, 31, 23, 59, 59, 0)),
         Bytes(0xFFFFFFFF00000000ull, 8)},
        {Column(DBE_MONEY, 8), ftBCD, Variant(Currency::FromUnits(12345678)), Bytes(0x8000000000000000ull, 8)},
        {Column(DBE_RAW, 3), ftBytes, Variant::FromBytes(std::string("x\0y", 3)), std::vector<uint8_t>(3, 0)},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.Def.EngineType);
        std::vector<uint8_t> raw(DbeRawSize(c.Def), 0xAA);
        DbeValueToRaw(c.Def, c.Value, raw.data());
        EXPECT_FALSE(DbeRawIsNull(c.Def, raw.data(), true));
        EXPECT_EQ(DbeRawToValue(c.Def, c.Type, raw.data(), true, false), c.Value);
        DbeValueToRaw(c.Def, Variant(), raw.data());
        EXPECT_EQ(raw, c.EmptyBytes);
        EXPECT_TRUE(DbeRawIsNull(c.Def, raw.data(), true));
        EXPECT_TRUE(DbeRawToValue(c.Def, c.Type, raw.data(), true, false).IsNull());
    }
}

// A native text column is empty only when every byte is zero, its last one too.
TEST(DbeRecord, ATextIsEmptyOnlyWhenAllItsBytesAreZero)
{
    const TDbeFieldDef text = Column(DBE_STRING, 6);
    const uint8_t zeros[6] = {}, last[6] = {0, 0, 0, 0, 0, 'Z'}, first[6] = {'A', 0, 0, 0, 0, 0},
                  middle[6] = {0, 0, 1, 0, 0, 0}, blanks[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_TRUE(DbeRawIsNull(text, zeros, true));
    for (const uint8_t *raw : {last, first, middle, blanks})
        EXPECT_FALSE(DbeRawIsNull(text, raw, true)) << int(raw[0]);
    EXPECT_TRUE(DbeRawIsNull(Column(DBE_STRING, 1), zeros, true));
}

TEST(DbeRecord, DbfTablesHaveTheirOwnEmptyValues)
{
    const uint8_t blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (uint16_t type : {DBE_LOGICAL, DBE_NUMERIC, DBE_STRING, DBE_DATE})
        EXPECT_TRUE(DbeRawIsNull(Column(type, 4), blanks, false)) << type;
    const auto minimum = Bytes(0x80000000u, 4);
    EXPECT_FALSE(DbeRawIsNull(Column(DBE_INTEGER, 4), minimum.data(), false));
    EXPECT_TRUE(DbeRawIsNull(Column(DBE_INTEGER, 4), minimum.data(), true));
}

TEST(DbeRecord, TextConversions)
{
    const TDbeFieldDef logical = Column(DBE_LOGICAL, 1);
    for (char c : std::string("1TYty"))
        EXPECT_EQ(DbeRawToValue(logical, ftBoolean, reinterpret_cast<const uint8_t *>(&c), true, false), Variant(true));
    for (char c : std::string("0FNfn"))
        EXPECT_EQ(DbeRawToValue(logical, ftBoolean, reinterpret_cast<const uint8_t *>(&c), true, false), Variant(false));

    const TDbeFieldDef text = Column(DBE_STRING, 6);
    const uint8_t padded[] = {'A', ' ', 'B', ' ', ' ', ' '};
    EXPECT_EQ(DbeRawToValue(text, ftString, padded, true, false), Variant("A B"));
    EXPECT_EQ(DbeRawToValue(text, ftString, padded, true, true), Variant("A B   "));
    // The text ends at a NUL; blanks are trimmed before it, and a blank value stays a text.
    const uint8_t cut[] = {'A', ' ', '\0', 'X', ' ', 'Y'}, blank[] = {' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(DbeRawToValue(text, ftString, cut, true, false), Variant("A"));
    EXPECT_EQ(DbeRawToValue(text, ftString, cut, true, true), Variant("A "));
    EXPECT_EQ(DbeRawToValue(text, ftString, blank, true, false), Variant(""));

    // Numbers are right-aligned text with the column's decimals; too wide is refused.
    const TDbeFieldDef numeric = Column(DBE_NUMERIC, 6, 2);
    std::vector<uint8_t> raw(6);
    DbeValueToRaw(numeric, Variant(3.14159), raw.data());
    EXPECT_EQ(std::string(raw.begin(), raw.end()), "  3.14");
    EXPECT_EQ(DbeRawToValue(numeric, ftFloat, raw.data(), true, false), Variant(3.14));
    try {
        DbeValueToRaw(numeric, Variant(1234.5), raw.data());
        ADD_FAILURE();
    } catch (const EDatabaseError &error) {
        EXPECT_STREQ(error.what(), "Numeric out of range.");
    }
    // The engine's text forms never depend on the locale.
    EXPECT_EQ(DbeValueToText(Column(DBE_DATE, 4), Variant::FromDateTime(EncodeDate(2012, 3, 4))), "20120304");
    EXPECT_EQ(DbeValueToText(Column(DBE_TIMESTAMP, 8), Variant::FromDateTime(EncodeDateTime(2012, 3, 4, 5, 6, 7, 8))),
              "20120304 05:06:07.008");
    EXPECT_EQ(DbeValueToText(Column(DBE_DOUBLE, 8), Variant(0.5)), "0.5");
}

} // namespace
