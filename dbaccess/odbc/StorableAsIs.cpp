#include "dbaccess/odbc/StorableAsIs.h"

#include <sqlucode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace dbaccess::odbc {

namespace {

bool isText(SQLSMALLINT t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
           t == SQL_WLONGVARCHAR;
}
bool isBinary(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }
bool isExact(SQLSMALLINT t) { return t == SQL_DECIMAL || t == SQL_NUMERIC; }
bool isFloating(SQLSMALLINT t) { return t == SQL_FLOAT || t == SQL_DOUBLE; }
bool isDate(SQLSMALLINT t) { return t == SQL_TYPE_DATE || t == SQL_DATE; }
bool isTimestamp(SQLSMALLINT t) { return t == SQL_TYPE_TIMESTAMP || t == SQL_TIMESTAMP; }

// The integer range of an integer column. A tinyint is unsigned on SQL Server and signed elsewhere:
// only what both hold.
bool integerFits(std::int64_t v, SQLSMALLINT t) {
    switch (t) {
        case SQL_TINYINT: return v >= 0 && v <= 127;
        case SQL_SMALLINT: return v >= -32768 && v <= 32767;
        case SQL_INTEGER:
            return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
        case SQL_BIGINT: return true;
        default: return false;
    }
}

// Digits before the point of a decimal's canonical text ("0.5" has none).
std::size_t integerDigits(const std::string& text) {
    const std::size_t start = text.starts_with('-') ? 1 : 0;
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::string_view whole = std::string_view(text).substr(start, point - start);
    return whole == "0" ? 0 : whole.size();
}

std::size_t fractionDigits(const std::string& text) {
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : text.size() - point - 1;
}

// Room before the point of a decimal(p, s) column: a value with fewer integer digits always fits,
// rounding included; one with exactly as many fits when it needs no rounding (rounding up could
// carry into one more digit).
bool decimalFits(std::size_t intDigits, std::size_t fraction, const ColumnType& column) {
    if (column.size == 0) return false;
    const auto room = static_cast<std::size_t>(std::max<long>(0, static_cast<long>(column.size) - column.digits));
    return intDigits < room ||
           (intDigits == room && fraction <= static_cast<std::size_t>(std::max<SQLSMALLINT>(column.digits, 0)));
}

// Years every date and timestamp column of both servers holds (smalldatetime: 1900 to 2079).
bool yearFitsEveryColumn(int year) { return year >= 1900 && year <= 2078; }

}  // namespace

bool storableAsIs(const Value& v, const ColumnType& column, bool nullable) {
    const SQLSMALLINT t = column.sqlType;
    switch (v.type()) {
        case ValueType::Null: return nullable;
        case ValueType::Boolean: return t == SQL_BIT || integerFits(1, t);
        case ValueType::Integer: {
            const std::int64_t i = v.asInteger();
            if (integerFits(i, t) || isFloating(t)) return true;
            if (isExact(t)) {
                const std::string text = std::to_string(i);
                return decimalFits(integerDigits(text), 0, column);
            }
            return false;
        }
        case ValueType::Double: {
            const double d = v.asReal();
            if (!std::isfinite(d)) return false;
            if (isFloating(t)) return true;
            if (t == SQL_REAL) return std::fabs(d) < 1e38;
            if (isExact(t) && column.size > 0 &&
                column.size >= static_cast<SQLULEN>(std::max<SQLSMALLINT>(column.digits, 0))) {
                // Below 10^(p-s) - 1, rounding to the scale cannot reach the next power of ten.
                const double room = std::pow(10.0, static_cast<double>(column.size) - column.digits) - 1;
                return std::fabs(d) < room;
            }
            return false;
        }
        case ValueType::Decimal: {
            const std::string& text = v.asDecimal().text;
            if (isExact(t)) return decimalFits(integerDigits(text), fractionDigits(text), column);
            return isFloating(t);
        }
        case ValueType::Text: {
            const std::string& text = v.asText();
            // A text's UTF-8 bytes are never fewer than its characters in any of the server's
            // encodings (one byte a character narrow, one or two UTF-16 units wide), so a text
            // within the column's size in bytes fits whatever the column's encoding. Size 0: no
            // limit reported (the (max) and text types).
            if (isText(t)) return column.size == 0 || text.size() <= column.size;
            // Into a date column only the ISO date form, which both servers read alike under every
            // language setting (a datetime column on SQL Server would not: it is not taken here).
            if (isDate(t)) {
                DateTime date;
                return text.size() == 10 && DateTime::parseIso(text, date) && date.isValid() &&
                       yearFitsEveryColumn(date.year);
            }
            return false;
        }
        case ValueType::DateTime: {
            // A time of day is cut from a value for a date column, which a driver may report.
            const DateTime& date = v.asDateTime();
            const bool midnight = date.hour == 0 && date.minute == 0 && date.second == 0 && date.nanosecond == 0;
            return ((isDate(t) && midnight) || isTimestamp(t)) && date.isValid() && yearFitsEveryColumn(date.year);
        }
        case ValueType::Binary: return isBinary(t) && (column.size == 0 || v.asBinary().size() <= column.size);
    }
    return false;
}

}  // namespace dbaccess::odbc
