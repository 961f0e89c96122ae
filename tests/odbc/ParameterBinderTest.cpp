// How a value is declared to the driver, decided by the binder before any driver sees it: for a
// SQL Server destination, values the drivers would cut or refuse are given a form the server
// stores as it would itself (a long text or binary declared without a size limit, a double for a
// decimal or money column declared as a float, any number but 0 for a bit sent as 1); for other
// servers everything stays as it was.
#include "dbaccess/odbc/ParameterBinder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dbaccess;
using namespace dbaccess::odbc;

namespace {

struct Case {
    const char* what;
    Value value;
    std::optional<ColumnType> column;
    bool sqlServer;
    SQLSMALLINT cType, sqlType;
    SQLULEN columnSize;
    SQLSMALLINT digits;
};

std::string wideText(std::size_t characters) { return std::string(characters, 'x'); }

Value decimalValue(const char* text) {
    Decimal d;
    Decimal::parse(text, d);
    return Value::decimal(d);
}

DateTime clockTime() {
    DateTime t;
    t.year = 1900, t.month = 1, t.day = 1, t.hour = 23, t.minute = 59, t.second = 59, t.nanosecond = 999'999'999;
    t.hasTime = true;
    return t;
}

TEST(ParameterBinderTest, EachValueIsDeclaredAsItsServerStoresIt) {
    const ColumnType nvarcharMax{SQL_WVARCHAR, 0, 0};  // Microsoft's driver reports (max) with size 0
    const ColumnType varcharMax{SQL_VARCHAR, 0, 0};
    const ColumnType nvarchar50{SQL_WVARCHAR, 50, 0};
    const ColumnType ntextLike{SQL_WLONGVARCHAR, 1073741823, 0};  // how a driver may report (max) instead
    const ColumnType varbinaryMax{SQL_VARBINARY, 0, 0};
    const ColumnType decimal42{SQL_DECIMAL, 4, 2};
    const ColumnType money{SQL_DECIMAL, 19, 4};
    const ColumnType bit{SQL_BIT, 1, 0};
    const Case cases[] = {
        // Long texts and binaries: above 4,000 wide / 8,000 narrow characters or 8,000 bytes, the
        // long type without a size (SQL_SS_LENGTH_UNLIMITED); below, the limit for a (max) column.
        {"5,000 characters into nvarchar(max)", Value::text(wideText(5000)), nvarcharMax, true, SQL_C_WCHAR,
         SQL_WLONGVARCHAR, 0, 0},
        {"4,000 characters into nvarchar(max)", Value::text(wideText(4000)), nvarcharMax, true, SQL_C_WCHAR,
         SQL_WVARCHAR, 4000, 0},
        {"12 characters into nvarchar(max)", Value::text("doce letras."), nvarcharMax, true, SQL_C_WCHAR, SQL_WVARCHAR,
         4000, 0},
        {"8,000 characters into varchar(max)", Value::text(wideText(8000)), varcharMax, true, SQL_C_WCHAR, SQL_VARCHAR,
         8000, 0},
        {"8,001 characters into varchar(max)", Value::text(wideText(8001)), varcharMax, true, SQL_C_WCHAR,
         SQL_LONGVARCHAR, 0, 0},
        {"5,000 characters into nvarchar(50)", Value::text(wideText(5000)), nvarchar50, true, SQL_C_WCHAR,
         SQL_WLONGVARCHAR, 0, 0},
        {"3 characters into nvarchar(50)", Value::text("abc"), nvarchar50, true, SQL_C_WCHAR, SQL_WVARCHAR, 50, 0},
        {"3 characters into a long text column", Value::text("abc"), ntextLike, true, SQL_C_WCHAR, SQL_WLONGVARCHAR, 0,
         0},
        {"5,000 characters, column unknown", Value::text(wideText(5000)), std::nullopt, true, SQL_C_WCHAR,
         SQL_WLONGVARCHAR, 0, 0},
        {"9,000 bytes into varbinary(max)", Value::binary(std::vector<std::uint8_t>(9000, 1)), varbinaryMax, true,
         SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0},
        {"8,000 bytes into varbinary(max)", Value::binary(std::vector<std::uint8_t>(8000, 1)), varbinaryMax, true,
         SQL_C_BINARY, SQL_VARBINARY, 8000, 0},
        {"5,000 characters into nvarchar(max) elsewhere", Value::text(wideText(5000)), nvarcharMax, false, SQL_C_WCHAR,
         SQL_WVARCHAR, 5000, 0},
        // A double for an exact column: a float, which the server rounds; elsewhere as the column.
        {"0.125 as a double into decimal(4,2)", Value::real(0.125), decimal42, true, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0},
        {"0.125 as a double into money", Value::real(0.125), money, true, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0},
        {"0.125 as a double into decimal elsewhere", Value::real(0.125), decimal42, false, SQL_C_DOUBLE, SQL_DECIMAL, 4,
         2},
        // A number for a bit.
        {"2 into bit", Value::integer(2), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        {"-1 into bit", Value::integer(-1), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        {"0 into bit", Value::integer(0), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        {"2 into bit elsewhere", Value::integer(2), bit, false, SQL_C_SBIGINT, SQL_BIT, 1, 0},
        {"0.5 as a double into bit", Value::real(0.5), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        {"-0.0 as a double into bit", Value::real(-0.0), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        {"0.01 as a decimal into bit", decimalValue("0.01"), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        {"0.000 as a decimal into bit", decimalValue("0.000"), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        {"-3 as a decimal into bit", decimalValue("-3"), bit, true, SQL_C_BIT, SQL_BIT, 1, 0},
        // A time(n): declared with the lengths SQL Server's drivers take (8, or 9 + n).
        {"a time into time(7)", Value::dateTime(clockTime()), ColumnType{-154, 16, 7}, true, SQL_C_TYPE_TIMESTAMP, -154,
         16, 7},
        {"a time into time(3)", Value::dateTime(clockTime()), ColumnType{-154, 12, 3}, true, SQL_C_TYPE_TIMESTAMP, -154,
         12, 3},
        {"a time into time(0)", Value::dateTime(clockTime()), ColumnType{-154, 8, 0}, true, SQL_C_TYPE_TIMESTAMP, -154,
         8, 0},
        // A text for a date column is declared as text, for the server to read.
        {"a text into date", Value::text("0001-01-01"), ColumnType{SQL_TYPE_DATE, 10, 0}, true, SQL_C_WCHAR,
         SQL_WVARCHAR, 10, 0},
        {"a text into date elsewhere", Value::text("0001-01-01"), ColumnType{SQL_TYPE_DATE, 10, 0}, false,
         SQL_C_WCHAR, SQL_TYPE_DATE, 10, 0},
        {"a time into ODBC's time", Value::dateTime(clockTime()), ColumnType{SQL_TYPE_TIME, 8, 0}, true,
         SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIME, 8, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes;
        const MarkerForm form = formOf(c.value, c.column, c.sqlServer, bytes);
        EXPECT_EQ(form.cType, c.cType) << c.what;
        EXPECT_EQ(form.sqlType, c.sqlType) << c.what;
        EXPECT_EQ(form.columnSize, c.columnSize) << c.what;
        EXPECT_EQ(form.digits, c.digits) << c.what;
        if (form.cType == SQL_C_BIT) {
            ASSERT_EQ(bytes.size(), 1u) << c.what;
            const bool nonZero = c.value.type() == ValueType::Integer ? c.value.asInteger() != 0
                                 : c.value.type() == ValueType::Double
                                     ? c.value.asReal() != 0
                                     : c.value.asDecimal().text.find_first_of("123456789") != std::string::npos;
            EXPECT_EQ(bytes[0], nonZero ? 1 : 0) << c.what;
        }
        if (form.cType == SQL_C_DOUBLE) {
            double sent = 0;
            ASSERT_EQ(bytes.size(), sizeof sent);
            std::memcpy(&sent, bytes.data(), sizeof sent);
            EXPECT_EQ(sent, c.value.asReal()) << c.what << ": the value itself goes unchanged";
        }
        if (form.cType == SQL_C_WCHAR) {
            EXPECT_EQ(bytes.size(), c.value.asText().size() * sizeof(SQLWCHAR)) << c.what;
        }
    }
}

// The same long values in the form Microsoft's drivers take: the ordinary type with no length
// (their long types would arrive as ntext, text and image); a narrow text counted in bytes.
TEST(ParameterBinderTest, LongValuesTakeTheFormTheDriverSendsAsMax) {
    const ColumnType nvarcharMax{SQL_WVARCHAR, 0, 0};
    const ColumnType varcharMax{SQL_VARCHAR, 0, 0};
    const ColumnType varbinaryMax{SQL_VARBINARY, 0, 0};
    const struct {
        const char* what;
        Value value;
        ColumnType column;
        LongValues longValues;
        SQLSMALLINT sqlType;
        SQLULEN columnSize;
    } cases[] = {
        {"5,000 wide characters, FreeTDS", Value::text(wideText(5000)), nvarcharMax, LongValues::LongTypes,
         SQL_WLONGVARCHAR, 0},
        {"5,000 wide characters, Microsoft's driver", Value::text(wideText(5000)), nvarcharMax,
         LongValues::UnlimitedVarTypes, SQL_WVARCHAR, 0},
        {"9,000 narrow characters, Microsoft's driver", Value::text(wideText(9000)), varcharMax,
         LongValues::UnlimitedVarTypes, SQL_VARCHAR, 0},
        {"9,000 bytes, Microsoft's driver", Value::binary(std::vector<std::uint8_t>(9000, 1)), varbinaryMax,
         LongValues::UnlimitedVarTypes, SQL_VARBINARY, 0},
        {"9,000 bytes, FreeTDS", Value::binary(std::vector<std::uint8_t>(9000, 1)), varbinaryMax,
         LongValues::LongTypes, SQL_LONGVARBINARY, 0},
        // 4,500 "ñ" are 4,500 characters but 9,000 bytes in UTF-8: past a narrow column's 8,000.
        {"4,500 ñ into varchar(max), FreeTDS", Value::text([] {
             std::string t;
             for (int i = 0; i < 4500; ++i) t += "\xC3\xB1";
             return t;
         }()),
         varcharMax, LongValues::LongTypes, SQL_LONGVARCHAR, 0},
        // Wide text is counted in characters: 3,000 "ñ" fit nvarchar's 4,000.
        {"3,000 ñ into nvarchar(max), FreeTDS", Value::text([] {
             std::string t;
             for (int i = 0; i < 3000; ++i) t += "\xC3\xB1";
             return t;
         }()),
         nvarcharMax, LongValues::LongTypes, SQL_WVARCHAR, 4000},
        {"a short text, Microsoft's driver", Value::text("corto"), nvarcharMax, LongValues::UnlimitedVarTypes,
         SQL_WVARCHAR, 4000},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes;
        const MarkerForm form = formOf(c.value, c.column, true, bytes, c.longValues);
        EXPECT_EQ(form.sqlType, c.sqlType) << c.what;
        EXPECT_EQ(form.columnSize, c.columnSize) << c.what;
    }
}

// The decimals the server would round are rounded before they leave, on SQL Server only.
TEST(ParameterBinderTest, DecimalsAreRoundedForSqlServerColumnsOnly) {
    Decimal eighth;
    ASSERT_TRUE(Decimal::parse("0.125", eighth));
    for (const bool sqlServer : {true, false}) {
        std::vector<unsigned char> bytes;
        formOf(Value::decimal(eighth), ColumnType{SQL_DECIMAL, 4, 2}, sqlServer, bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), sqlServer ? "0.13" : "0.125");
    }
}

}  // namespace
