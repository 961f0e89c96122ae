// The test that lets a batch skip a row its key already holds without writing it: true only where
// the row, written alone, would meet nothing before its key. A true where the server would refuse
// the value makes the batch skip silently a row the row copy reports; a false only sends the batch
// through the row copy.
#include "dbaccess/odbc/StorableAsIs.h"

#include <gtest/gtest.h>

#include <sqlucode.h>

#include <cmath>
#include <limits>

namespace dbaccess::odbc {
namespace {

// Parses the text into a Decimal and wraps it. A text the parser refuses fails the test at this
// point, and the message names that text.
Value decimal(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::parse(text, d)) << text;
    return Value::decimal(d);
}

// Builds a date whose only time part is the hour. hasTime is set exactly when that hour is not
// zero, so date(2003, 2, 1) is a bare date and date(2003, 2, 1, 10) carries a time; a time at
// midnight cannot be made with this helper.
Value date(int year, int month, int day, int hour = 0) {
    DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.hasTime = hour != 0;
    return Value::dateTime(d);
}

TEST(StorableAsIs, OnlyValuesNothingIsRefusedForPass) {
    // Each column is given as type, size and scale. varchar12 holds 12, money is decimal(15,2)
    // with 13 digits before the point, narrow is decimal(3,2) with one, and textMax has size zero,
    // the column without a size.
    const ColumnType varchar12{SQL_VARCHAR, 12, 0}, nvarchar4{SQL_WVARCHAR, 4, 0}, textMax{SQL_LONGVARCHAR, 0, 0};
    const ColumnType integer{SQL_INTEGER, 10, 0}, smallint{SQL_SMALLINT, 5, 0}, tinyint{SQL_TINYINT, 3, 0};
    const ColumnType bigint{SQL_BIGINT, 19, 0}, money{SQL_DECIMAL, 15, 2}, narrow{SQL_NUMERIC, 3, 2};
    const ColumnType floating{SQL_DOUBLE, 15, 0}, real{SQL_REAL, 7, 0}, bit{SQL_BIT, 1, 0};
    const ColumnType day{SQL_TYPE_DATE, 10, 0}, stamp{SQL_TYPE_TIMESTAMP, 23, 3}, bytes4{SQL_VARBINARY, 4, 0};
    const ColumnType guid{SQL_GUID, 36, 0};
    // The nullable flag is passed apart from the column type, so the same varchar12 column is
    // tried both ways for a null.
    struct Case {
        const char* what;
        Value value;
        ColumnType column;
        bool nullable, storable;
    };
    // Worked cases: "ñandú ñandú" is 11 characters but 15 bytes, because ñ and ú take two bytes
    // each, so it fits varchar12 only if counted in characters; "ñañ" is 5 bytes against
    // nvarchar4's 4. For decimal(15,2) the largest integer is 9999999999999, and 10000000000000
    // needs a fourteenth digit. For decimal(3,2), 9.995 rounds to 10.00 and needs two integer
    // digits, while -0.125 rounds to a value with one.
    const Case cases[] = {
        {"null where the column takes one", Value(), varchar12, true, true},
        {"null where it takes none", Value(), varchar12, false, false},
        {"text within the size", Value::text("abcdefghijkl"), varchar12, false, true},
        {"text one past the size", Value::text("abcdefghijklm"), varchar12, false, false},
        {"accented text counted in bytes", Value::text("ñandú ñandú"), varchar12, false, false},
        {"wide text counted in bytes", Value::text("ñañ"), nvarchar4, false, false},
        {"text for a column without a size", Value::text(std::string(9000, 'x')), textMax, false, true},
        {"text that is a number, for a number", Value::text("12"), integer, false, false},
        {"ISO date text for a date", Value::text("2015-03-12"), day, false, true},
        {"ISO date text that is no date", Value::text("2015-02-30"), day, false, false},
        {"other date text for a date", Value::text("12/03/2015"), day, false, false},
        {"ISO date text for a datetime (read by language there)", Value::text("2015-03-12"), stamp, false, false},
        {"a guid as text", Value::text("6F9619FF-8B86-D011-B42D-00C04FC964FF"), guid, false, false},
        {"integer within int", Value::integer(std::numeric_limits<std::int32_t>::max()), integer, false, true},
        {"integer past int", Value::integer(std::int64_t{1} << 31), integer, false, false},
        {"integer past smallint", Value::integer(32768), smallint, false, false},
        {"integer a signed tinyint would not hold", Value::integer(200), tinyint, false, false},
        {"integer for bigint", Value::integer(std::numeric_limits<std::int64_t>::min()), bigint, false, true},
        {"integer within decimal(15,2)", Value::integer(9999999999999), money, false, true},
        {"integer past decimal(15,2)", Value::integer(10000000000000), money, false, false},
        {"integer for a float", Value::integer(5), floating, false, true},
        {"decimal within decimal(3,2)", decimal("9.99"), narrow, false, true},
        {"decimal rounding up past decimal(3,2)", decimal("9.995"), narrow, false, false},
        {"decimal rounding within decimal(3,2)", decimal("-0.125"), narrow, false, true},
        {"decimal past decimal(3,2)", decimal("10"), narrow, false, false},
        {"decimal for an integer", decimal("1.5"), integer, false, false},
        {"double within decimal(15,2)", Value::real(-12345.25), money, false, true},
        {"double at decimal(15,2)'s edge", Value::real(9999999999999.5), money, false, false},
        {"double for a real", Value::real(1e39), real, false, false},
        {"infinite double", Value::real(std::numeric_limits<double>::infinity()), floating, false, false},
        {"boolean for a bit", Value::boolean(true), bit, false, true},
        {"boolean for a text", Value::boolean(true), varchar12, false, false},
        {"date for a date", date(2003, 2, 1), day, false, true},
        {"date with a time for a date", date(2003, 2, 1, 10), day, false, false},
        {"date for a datetime", date(2003, 2, 1, 10), stamp, false, true},
        {"date a smalldatetime would not hold", date(1899, 12, 31), stamp, false, false},
        {"bytes within the size", Value::binary({1, 2, 3, 4}), bytes4, false, true},
        {"bytes past the size", Value::binary({1, 2, 3, 4, 5}), bytes4, false, false},
    };
    // Each case is checked on its own, and its description goes into the failure message. A wrong
    // answer therefore names its case without stopping the rest.
    for (const Case& c : cases) EXPECT_EQ(storableAsIs(c.value, c.column, c.nullable), c.storable) << c.what;
}

}  // namespace
}  // namespace dbaccess::odbc
