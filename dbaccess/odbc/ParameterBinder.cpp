#include "dbaccess/odbc/ParameterBinder.h"

#include "dbaccess/odbc/ServerRounding.h"
#include "dbaccess/odbc/WideText.h"

#include <sqlucode.h>

#include <algorithm>
#include <cstring>

namespace dbaccess::odbc {

namespace {

template <class T>
void store(std::vector<unsigned char>& bytes, const T& value) {
    bytes.resize(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
}

bool isTimestampType(SQLSMALLINT t) { return t == SQL_TYPE_TIMESTAMP || t == SQL_TIMESTAMP; }
bool isDateType(SQLSMALLINT t) { return t == SQL_TYPE_DATE || t == SQL_DATE; }
// SQL Server's time(n) as its drivers report it (SQL_SS_TIME2), and ODBC's own time type.
constexpr SQLSMALLINT kSqlServerTime = -154;
bool isTimeType(SQLSMALLINT t) { return t == kSqlServerTime || t == SQL_TYPE_TIME || t == SQL_TIME; }

// Keeps only the fraction digits the column holds: drivers refuse a fraction they would have to cut.
SQLUINTEGER fractionFor(int nanosecond, SQLSMALLINT digits) {
    if (digits < 0 || digits >= 9) return static_cast<SQLUINTEGER>(nanosecond);
    long unit = 1;
    for (int i = digits; i < 9; ++i) unit *= 10;
    return static_cast<SQLUINTEGER>(nanosecond / unit * unit);
}

// The SQL description used when the column is unknown.
ColumnType describeValue(const Value& v) {
    switch (v.type()) {
        case ValueType::Null: return {SQL_VARCHAR, 1, 0};
        case ValueType::Boolean: return {SQL_BIT, 1, 0};
        case ValueType::Integer: return {SQL_BIGINT, 19, 0};
        case ValueType::Double: return {SQL_DOUBLE, 15, 0};
        case ValueType::Decimal: {
            const std::string& t = v.asDecimal().text;
            const auto point = t.find('.');
            const auto digits = static_cast<SQLULEN>(
                std::count_if(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }));
            const auto scale = point == std::string::npos ? 0 : static_cast<SQLSMALLINT>(t.size() - point - 1);
            return {SQL_DECIMAL, std::max<SQLULEN>(digits, 1), static_cast<SQLSMALLINT>(scale)};
        }
        case ValueType::Text: return {SQL_WVARCHAR, 0, 0};
        case ValueType::DateTime:
            return v.asDateTime().hasTime ? ColumnType{SQL_TYPE_TIMESTAMP, 29, 9} : ColumnType{SQL_TYPE_DATE, 10, 0};
        case ValueType::Binary: return {SQL_VARBINARY, 0, 0};
    }
    return {SQL_VARCHAR, 1, 0};
}

bool isExactType(SQLSMALLINT t) { return t == SQL_DECIMAL || t == SQL_NUMERIC; }

// SQL Server's "no limit" size for a long parameter (SQL_SS_LENGTH_UNLIMITED).
constexpr SQLULEN kUnlimited = 0;

bool isTextType(SQLSMALLINT t) {
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_LONGVARCHAR ||
           t == SQL_WLONGVARCHAR;
}

}  // namespace

MarkerForm formOf(const Value& v, const std::optional<ColumnType>& given, bool sqlServer,
                  std::vector<unsigned char>& bytes, LongValues longValues) {
    const bool unlimitedVar = longValues == LongValues::UnlimitedVarTypes;
    const bool known = given.has_value();
    const ColumnType type = known ? *given : describeValue(v);
    MarkerForm form{SQL_C_CHAR, type.sqlType, type.size, type.digits};
    switch (v.type()) {
        case ValueType::Null: break;
        case ValueType::Boolean:
            form.cType = SQL_C_BIT;
            store(bytes, static_cast<unsigned char>(v.asBoolean() ? 1 : 0));
            break;
        case ValueType::Integer:
            if (sqlServer && type.sqlType == SQL_BIT) {
                // SQL Server stores any number but 0 in a bit column as 1; the drivers refuse
                // anything but 0 and 1 (22003) instead.
                form.cType = SQL_C_BIT;
                store(bytes, static_cast<unsigned char>(v.asInteger() != 0 ? 1 : 0));
                break;
            }
            form.cType = SQL_C_SBIGINT;
            store(bytes, static_cast<SQLBIGINT>(v.asInteger()));
            break;
        case ValueType::Double:
            if (sqlServer && type.sqlType == SQL_BIT) {
                // As for whole numbers: the server stores any number but 0 as 1.
                form.cType = SQL_C_BIT;
                store(bytes, static_cast<unsigned char>(v.asReal() != 0 ? 1 : 0));
                break;
            }
            form.cType = SQL_C_DOUBLE;
            store(bytes, v.asReal());
            if (sqlServer && isExactType(type.sqlType)) {
                // The drivers cut a double to the column's scale; declared as a float, the server
                // converts it and rounds as its own CAST does.
                form.sqlType = SQL_DOUBLE;
                form.columnSize = 15;
                form.digits = 0;
            }
            break;
        case ValueType::Decimal: {
            const std::string& text = v.asDecimal().text;
            if (sqlServer && type.sqlType == SQL_BIT) {
                form.cType = SQL_C_BIT;
                store(bytes, static_cast<unsigned char>(text.find_first_of("123456789") != std::string::npos ? 1 : 0));
                break;
            }
            const bool exactColumn = known && isExactType(type.sqlType);
            const std::string t = sqlServer && exactColumn ? roundDecimalText(text, type.digits) : text;
            bytes.assign(t.begin(), t.end());
            if (isTextType(type.sqlType)) form.columnSize = std::max<SQLULEN>(t.size(), 1);
            break;
        }
        case ValueType::Text: {
            const WideString w = toWide(v.asText());
            // Room for the column's longest text from the start, so the buffer need not move
            // (and be bound again) as longer texts come.
            if (known && isTextType(type.sqlType))
                bytes.reserve(std::min<SQLULEN>(type.size, 16384) * sizeof(SQLWCHAR));
            bytes.resize(w.size() * sizeof(SQLWCHAR));
            std::memcpy(bytes.data(), w.data(), bytes.size());
            form.cType = SQL_C_WCHAR;
            if (sqlServer && known && (isDateType(type.sqlType) || isTimestampType(type.sqlType) ||
                                       isTimeType(type.sqlType))) {
                // A text for a date or time column is declared as text, so the server reads it as it
                // reads a typed value: FreeTDS converting it itself reads "0001-01-01" as 2001.
                form.sqlType = SQL_WVARCHAR;
                form.columnSize = std::max<SQLULEN>(w.size(), 1);
                form.digits = 0;
                break;
            }
            if (sqlServer && (isTextType(type.sqlType) || type.size == 0)) {
                // SQL Server declares at most 4,000 wide or 8,000 narrow characters; a longer value,
                // or one for a column the catalogue reports as unlimited (the (max) types), is
                // declared as the long type without a size, which both drivers send as (max).
                const bool narrow = type.sqlType == SQL_CHAR || type.sqlType == SQL_VARCHAR ||
                                    type.sqlType == SQL_LONGVARCHAR;
                const SQLULEN limit = narrow ? 8000 : 4000;
                const bool textColumn = known && isTextType(type.sqlType);
                // The narrow limit is in bytes of the server's code page: UTF-8's count is never
                // below any code page's, so a text that might not fit is sent as (max).
                const std::size_t length = narrow ? v.asText().size() : w.size();
                if (length > limit || type.sqlType == SQL_LONGVARCHAR || type.sqlType == SQL_WLONGVARCHAR) {
                    form.sqlType = narrow ? (unlimitedVar ? SQL_VARCHAR : SQL_LONGVARCHAR)
                                          : (unlimitedVar ? SQL_WVARCHAR : SQL_WLONGVARCHAR);
                    form.columnSize = kUnlimited;
                } else {
                    // A (max) column (size 0) is declared at the limit, which stays the same row
                    // after row; others as below.
                    const SQLULEN column = textColumn ? (type.size == 0 ? limit : std::min(type.size, limit)) : 0;
                    form.columnSize = std::max<SQLULEN>({w.size(), column, 1});
                }
                break;
            }
            // Declared with the column's size, which stays the same row after row; a longer
            // value is declared with its own length, so that the server, not the driver,
            // judges whether it fits.
            if (isTextType(type.sqlType) || form.columnSize == 0)
                form.columnSize = std::max<SQLULEN>({w.size(), known && isTextType(type.sqlType) ? type.size : 0, 1});
            break;
        }
        case ValueType::DateTime: {
            DateTime d = v.asDateTime();
            if (isDateType(type.sqlType)) {
                SQL_DATE_STRUCT s{static_cast<SQLSMALLINT>(d.year), static_cast<SQLUSMALLINT>(d.month),
                                  static_cast<SQLUSMALLINT>(d.day)};
                form.cType = SQL_C_TYPE_DATE;
                store(bytes, s);
            } else {
                // Drivers format the value to the column size they are given; the catalogue's
                // size is not always trustworthy (SQLite's driver reports 3), so seconds and
                // the fraction digits the column keeps are always asked for.
                const SQLSMALLINT fraction = form.digits >= 0 && form.digits <= 9 ? form.digits : 9;
                const SQLULEN wanted = fraction > 0 ? 20 + static_cast<SQLULEN>(fraction) : 19;
                if (form.columnSize < wanted) form.columnSize = wanted;
                form.digits = fraction;
                const bool time = isTimeType(type.sqlType);
                // A time(n) is declared with the length SQL Server's drivers list for it: 8
                // ("hh:mm:ss"), or 9 + n with n fraction digits (10 to 16); another length is refused.
                if (sqlServer && time) {
                    form.digits = std::min<SQLSMALLINT>(fraction, 7);
                    form.columnSize = form.digits > 0 ? 9 + static_cast<SQLULEN>(form.digits) : 8;
                }
                const int kept = isTimestampType(type.sqlType) || (sqlServer && time) ? form.digits : 9;
                if (sqlServer) d = type.inTicks ? roundToDateTimeTicks(d) : roundFraction(d, kept);
                SQL_TIMESTAMP_STRUCT s{static_cast<SQLSMALLINT>(d.year),
                                       static_cast<SQLUSMALLINT>(d.month),
                                       static_cast<SQLUSMALLINT>(d.day),
                                       static_cast<SQLUSMALLINT>(d.hour),
                                       static_cast<SQLUSMALLINT>(d.minute),
                                       static_cast<SQLUSMALLINT>(d.second),
                                       fractionFor(d.nanosecond, static_cast<SQLSMALLINT>(kept))};
                form.cType = SQL_C_TYPE_TIMESTAMP;
                store(bytes, s);
            }
            break;
        }
        case ValueType::Binary: {
            const auto& b = v.asBinary();
            bytes.assign(b.begin(), b.end());
            form.cType = SQL_C_BINARY;
            const bool binaryColumn = type.sqlType == SQL_BINARY || type.sqlType == SQL_VARBINARY ||
                                      type.sqlType == SQL_LONGVARBINARY;
            if (sqlServer && (binaryColumn || type.size == 0) &&
                (b.size() > 8000 || type.sqlType == SQL_LONGVARBINARY)) {
                // Past 8,000 bytes (or for a column already long): varbinary(max).
                form.sqlType = unlimitedVar ? SQL_VARBINARY : SQL_LONGVARBINARY;
                form.columnSize = kUnlimited;
                break;
            }
            if (binaryColumn || form.columnSize == 0) form.columnSize = std::max<SQLULEN>(b.size(), 1);
            break;
        }
    }
    return form;
}

SQLRETURN ParameterBinder::bind(SQLHSTMT statement, const std::vector<Value>& values,
                                const std::vector<std::optional<ColumnType>>& types) {
    if (statement != statement_) {
        slots_.clear();
        statement_ = statement;
    }
    while (slots_.size() < values.size()) slots_.emplace_back();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        const bool known = i < types.size() && types[i].has_value();
        const ColumnType type = known ? *types[i] : describeValue(v);
        Slot& slot = slots_[i];
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = type.sqlType;
        SQLULEN columnSize = type.size;
        SQLSMALLINT digits = type.digits;
        slot.indicator = 0;
        if (v.isNull()) {
            slot.indicator = SQL_NULL_DATA;
            if (slot.bound) {
                // A null changes only the indicator: the marker keeps its description.
                cType = slot.cType;
                sqlType = slot.sqlType;
                columnSize = slot.columnSize;
                digits = slot.digits;
            } else {
                columnSize = std::max<SQLULEN>(columnSize, 1);
            }
        } else {
            const MarkerForm form =
                formOf(v, known ? types[i] : std::nullopt, roundLikeSqlServer_, slot.bytes, longValues_);
            cType = form.cType;
            sqlType = form.sqlType;
            columnSize = form.columnSize;
            digits = form.digits;
        }
        if (slot.indicator != SQL_NULL_DATA) slot.indicator = static_cast<SQLLEN>(slot.bytes.size());
        if (slot.bytes.empty()) slot.bytes.resize(1);  // a valid address even for empty text
        if (slot.bound && slot.cType == cType && slot.sqlType == sqlType && slot.columnSize == columnSize &&
            slot.digits == digits && slot.boundAt == slot.bytes.data())
            continue;
        const SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType,
                                              sqlType, columnSize, digits, slot.bytes.data(),
                                              static_cast<SQLLEN>(slot.bytes.capacity()), &slot.indicator);
        ++bindCalls_;
        if (!SQL_SUCCEEDED(rc)) {
            slot.bound = false;
            return rc;
        }
        slot.bound = true;
        slot.cType = cType;
        slot.sqlType = sqlType;
        slot.columnSize = columnSize;
        slot.digits = digits;
        slot.boundAt = slot.bytes.data();
    }
    return SQL_SUCCESS;
}

}  // namespace dbaccess::odbc
