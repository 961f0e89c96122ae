/*
 * Reads the result of one executed ODBC statement row by row into the program's values. The
 * constructor describes each column once and picks a Kind from its SQL type. For a double column
 * whose type name is NUMERIC or DECIMAL, it also looks up the declared scale with a separate
 * catalogue query. next() fetches a row and calls read() for the columns in increasing order, as
 * SQLGetData requires on a forward cursor. columns_, kinds_ and declaredScales_ are parallel
 * vectors with one entry per exposed column. finish() closes the cursor and drops the statement
 * once the rows run out, or once the link has handed the connection to another statement.
 */
#include "dbaccess/odbc/OdbcCursor.h"

#include "dbaccess/Error.h"
#include "dbaccess/odbc/OdbcDiagnostics.h"

#include <sqlucode.h>

#include <QRegularExpression>
#include <QString>

#include <cstring>

namespace dbaccess::odbc {

namespace {

// Reads a string-valued column attribute, and passes a failure to link.fail. SQLColAttributeW
// reports the length in bytes, so it is divided by the unit size and capped at 511 units, keeping
// the last of the 512 for the terminator when the driver truncates.
std::string stringAttribute(const Link& link, SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLWCHAR buffer[512] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLColAttributeW(statement, column, field, buffer, sizeof buffer, &length, nullptr);
    if (!SQL_SUCCEEDED(rc)) link.fail(SQL_HANDLE_STMT, statement, "SQLColAttribute");
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 511));
}

// The scale in the catalogue's type name of table.column ("NUMERIC(15,2)" → 2), or -1.
int declaredScaleOf(const Link& link, const std::string& table, const std::string& column) {
    // The catalogue query runs on a statement of its own, so the cursor's statement keeps its
    // pending result.
    Handle statement = link.newStatement();
    const WideString tableName = toWide(table);
    const WideString columnName = toWide(column);
    link.check(SQLColumnsW(statement.get(), nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(tableName.data()),
                           static_cast<SQLSMALLINT>(tableName.size()), const_cast<SQLWCHAR*>(columnName.data()),
                           static_cast<SQLSMALLINT>(columnName.size())),
               SQL_HANDLE_STMT, statement.get(), "SQLColumns");
    // Captures the second number of a "(precision, scale)" pair, and is compiled once because it
    // is static. "NUMERIC(15, 2)" yields 2; "NUMERIC(15)" does not match and yields -1.
    static const QRegularExpression declared(QStringLiteral("\\(\\s*\\d+\\s*,\\s*(\\d+)\\s*\\)"));
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement.get());
        // No catalogue row named `column` exactly, so no scale is known.
        if (rc == SQL_NO_DATA) return -1;
        link.check(rc, SQL_HANDLE_STMT, statement.get(), "SQLFetch");
        SQLWCHAR name[256] = {};
        SQLWCHAR type[256] = {};
        SQLLEN nameLength = 0, typeLength = 0;
        // In the SQLColumns result set, column 4 is COLUMN_NAME and column 6 is TYPE_NAME.
        link.check(SQLGetData(statement.get(), 4, SQL_C_WCHAR, name, sizeof name, &nameLength), SQL_HANDLE_STMT,
                   statement.get(), "SQLGetData");
        link.check(SQLGetData(statement.get(), 6, SQL_C_WCHAR, type, sizeof type, &typeLength), SQL_HANDLE_STMT,
                   statement.get(), "SQLGetData");
        // A NULL name or type (negative indicator) cannot match. Otherwise the byte lengths become
        // units, capped at 255.
        if (nameLength < 0 || typeLength < 0) continue;
        // ODBC treats the column-name argument as a search pattern, so only a row whose name
        // equals `column` exactly is used.
        if (fromWide(name, std::min<std::size_t>(static_cast<std::size_t>(nameLength) / sizeof(SQLWCHAR), 255)) !=
            column)
            continue;
        const auto match = declared.match(QString::fromStdString(
            fromWide(type, std::min<std::size_t>(static_cast<std::size_t>(typeLength) / sizeof(SQLWCHAR), 255))));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
}

// Pads the fraction of `d` with zeros up to `scale` digits (a double read back as "1234.5").
Decimal withScale(Decimal d, int scale) {
    // Example: "1234.5" with scale 2 has its point at 4 and one fraction digit, so one zero is
    // appended, giving "1234.50". "12" with scale 2 first becomes "12." and then "12.00".
    std::size_t point = d.text.find('.');
    // Exponent notation has no point but is left as it is, because appending a point and digits
    // would change the number.
    if (point == std::string::npos && d.text.find_first_of("eE") != std::string::npos) return d;
    // With scale 0 and no point, nothing is added, since `have` is 0 and is not less than 0.
    if (point == std::string::npos && scale > 0) {
        d.text += '.';
        point = d.text.size() - 1;
    }
    const std::size_t have = point == std::string::npos ? 0 : d.text.size() - point - 1;
    // More fraction digits than `scale` are kept, not trimmed.
    if (have < static_cast<std::size_t>(scale)) d.text.append(static_cast<std::size_t>(scale) - have, '0');
    return d;
}

}  // namespace

// Fills columns_, kinds_ and declaredScales_ in step, one entry per exposed column. It then
// registers the result with the link, so next() can tell when another statement took the
// connection.
OdbcCursor::OdbcCursor(std::shared_ptr<const Link> link, Handle statement, std::vector<std::string> renamed,
                       const std::string& fallbackBaseTable)
    : link_(std::move(link)), statement_(std::move(statement)) {
    SQLHSTMT s = statement_.get();
    SQLSMALLINT count = 0;
    link_->check(SQLNumResultCols(s, &count), SQL_HANDLE_STMT, s, "SQLNumResultCols");
    // With `renamed`, result columns past its size are not exposed. A result with fewer columns
    // keeps its own count, so `renamed` is only read within range.
    if (!renamed.empty() && count > static_cast<SQLSMALLINT>(renamed.size()))
        count = static_cast<SQLSMALLINT>(renamed.size());
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        // SQLDescribeColW gives the name length in characters, not bytes, so it is capped at 511
        // directly.
        link_->check(SQLDescribeColW(s, c, name, 512, &nameLength, &sqlType, &size, &digits, &nullable),
                     SQL_HANDLE_STMT, s, "SQLDescribeCol");
        ColumnInfo info;
        info.name = renamed.empty() ? fromWide(name, std::min<std::size_t>(static_cast<std::size_t>(nameLength), 511))
                                    : renamed[c - 1];
        // Base names and auto-increment are asked of the driver only when the names come from the
        // result. Renamed columns skip these calls and are never auto-increment.
        if (renamed.empty()) {
            info.baseTable = stringAttribute(*link_, s, c, SQL_DESC_BASE_TABLE_NAME);
            info.baseColumn = stringAttribute(*link_, s, c, SQL_DESC_BASE_COLUMN_NAME);
            // When the driver does not know the base table, `fallbackBaseTable` is used, and the
            // result name then stands for the base column.
            if (info.baseTable.empty()) info.baseTable = fallbackBaseTable;
            if (info.baseColumn.empty() && !info.baseTable.empty()) info.baseColumn = info.name;
            // A numeric attribute comes back through the last argument; the string buffer
            // arguments are unused.
            SQLLEN autoUnique = SQL_FALSE;
            link_->check(SQLColAttributeW(s, c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique),
                         SQL_HANDLE_STMT, s, "SQLColAttribute");
            info.autoIncrement = autoUnique == SQL_TRUE;
        } else {
            info.autoIncrement = false;
        }
        columns_.push_back(std::move(info));

        Kind kind = Kind::Text;
        // SQL types not listed here, such as character and time types, are read as text.
        switch (sqlType) {
            case SQL_BIT: kind = Kind::Bit; break;
            case SQL_TINYINT:
            case SQL_SMALLINT:
            case SQL_INTEGER:
            case SQL_BIGINT: kind = Kind::Integer; break;
            case SQL_REAL:
            case SQL_FLOAT:
            case SQL_DOUBLE: kind = Kind::Double; break;
            case SQL_NUMERIC:
            case SQL_DECIMAL: kind = Kind::Decimal; break;
            case SQL_TYPE_DATE:
            case SQL_DATE: kind = Kind::Date; break;
            case SQL_TYPE_TIMESTAMP:
            case SQL_TIMESTAMP: kind = Kind::Timestamp; break;
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY: kind = Kind::Binary; break;
            default: kind = Kind::Text; break;
        }
        int declaredScale = -1;
        // The catalogue lookup needs both a table and a column, so it runs only for columns with a
        // known base table and names taken from the result.
        if (kind == Kind::Double && renamed.empty() && !columns_.back().baseTable.empty()) {
            // A NUMERIC/DECIMAL column that the driver reads as a double (SQLite's does): the
            // scale declared in the catalogue turns it back into a decimal.
            const QString typeName = QString::fromStdString(stringAttribute(*link_, s, c, SQL_DESC_TYPE_NAME));
            if (typeName.startsWith(QLatin1String("NUMERIC"), Qt::CaseInsensitive) ||
                typeName.startsWith(QLatin1String("DECIMAL"), Qt::CaseInsensitive)) {
                declaredScale = declaredScaleOf(*link_, columns_.back().baseTable, columns_.back().baseColumn);
                // Without a scale in the catalogue type, the column stays Double and its scale
                // stays -1.
                if (declaredScale >= 0) kind = Kind::Decimal;
            }
        }
        kinds_.push_back(kind);
        declaredScales_.push_back(declaredScale);
    }
    // open_ is the link's record for this open result, and next() checks it before each fetch.
    open_ = link_->watchResult(s);
}

// Returns false once the rows are over, and never fetches again after that. The closedForOthers
// test matters on a server with one active result per connection. If the link closed this result
// for another statement, the cursor is finished and an OperationNotAllowed error is thrown instead
// of fetching from a closed cursor.
bool OdbcCursor::next(std::vector<Value>& row) {
    if (finished_) return false;
    if (open_ && open_->closedForOthers) {
        finish();
        throw Error(errc::OperationNotAllowed,
                    "La lectura se interrumpió: el servidor atiende un resultado por conexión y la conexión se "
                    "necesitó para otra instrucción",
                    std::string(kProviderSource));
    }
    SQLHSTMT s = statement_.get();
    const SQLRETURN rc = SQLFetch(s);
    if (rc == SQL_NO_DATA) {
        finish();
        return false;
    }
    link_->check(rc, SQL_HANDLE_STMT, s, "SQLFetch");
    // The row gets one value per exposed column, which can be fewer than the result has when
    // `renamed` limited them.
    row.resize(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        row[c] = read(static_cast<SQLUSMALLINT>(c + 1), kinds_[c]);
        // A decimal from a double column is padded to its declared scale, so 1234.5 in a
        // NUMERIC(15,2) column becomes 1234.50. A value that came back as text is left alone.
        if (declaredScales_[c] >= 0 && row[c].type() == ValueType::Decimal)
            row[c] = Value::decimal(withScale(row[c].asDecimal(), declaredScales_[c]));
    }
    return true;
}

// Closes the cursor only when the link has not closed it already. It then drops this cursor's
// share of the open-result record and replaces the statement with an empty Handle.
void OdbcCursor::finish() {
    finished_ = true;
    if (!open_ || !open_->closedForOthers) SQLCloseCursor(statement_.get());
    open_.reset();
    statement_ = Handle();
}

// Reads one column of the current row with SQLGetData, choosing the C type from `kind`. An
// indicator of SQL_NULL_DATA gives an empty Value.
Value OdbcCursor::read(SQLUSMALLINT column, Kind kind) {
    SQLHSTMT s = statement_.get();
    SQLLEN indicator = 0;
    // Every return code goes through the link's check and is handed back, so the chunk loops can
    // tell a partial part from the last one.
    auto get = [&](SQLSMALLINT cType, void* target, SQLLEN size) {
        const SQLRETURN rc = SQLGetData(s, column, cType, target, size, &indicator);
        link_->check(rc, SQL_HANDLE_STMT, s, "SQLGetData");
        return rc;
    };
    switch (kind) {
        case Kind::Bit: {
            unsigned char v = 0;
            get(SQL_C_BIT, &v, sizeof v);
            return indicator == SQL_NULL_DATA ? Value() : Value::boolean(v != 0);
        }
        case Kind::Integer: {
            SQLBIGINT v = 0;
            get(SQL_C_SBIGINT, &v, sizeof v);
            return indicator == SQL_NULL_DATA ? Value() : Value::integer(v);
        }
        case Kind::Double: {
            double v = 0;
            get(SQL_C_DOUBLE, &v, sizeof v);
            return indicator == SQL_NULL_DATA ? Value() : Value::real(v);
        }
        case Kind::Date:
        case Kind::Timestamp: {
            // Dates are fetched as timestamps too, and hasTime tells the two apart. ODBC's
            // fraction field is in nanoseconds and is copied as it is.
            SQL_TIMESTAMP_STRUCT v{};
            get(SQL_C_TYPE_TIMESTAMP, &v, sizeof v);
            if (indicator == SQL_NULL_DATA) return Value();
            DateTime d;
            d.year = v.year;
            d.month = v.month;
            d.day = v.day;
            d.hour = v.hour;
            d.minute = v.minute;
            d.second = v.second;
            d.nanosecond = static_cast<int>(v.fraction);
            d.hasTime = kind == Kind::Timestamp;
            return Value::dateTime(d);
        }
        case Kind::Decimal: {
            // Exact numerics arrive as narrow text, so no digits are lost to a double on the way
            // to Decimal.
            char v[128] = {};
            get(SQL_C_CHAR, v, sizeof v);
            if (indicator == SQL_NULL_DATA) return Value();
            Decimal d;
            if (Decimal::parse(v, d)) return Value::decimal(std::move(d));
            return Value::text(v);  // "NaN" and the like
        }
        // Long data comes in 8192-byte parts. SQL_SUCCESS_WITH_INFO means more is left,
        // SQL_SUCCESS marks the last part, and SQL_NO_DATA means an earlier call took everything.
        case Kind::Binary: {
            std::vector<std::uint8_t> bytes;
            unsigned char chunk[8192];
            for (;;) {
                const SQLRETURN rc = get(SQL_C_BINARY, chunk, sizeof chunk);
                if (rc == SQL_NO_DATA) break;
                if (indicator == SQL_NULL_DATA) return Value();
                // The indicator holds the bytes still remaining, or SQL_NO_TOTAL; when that
                // exceeds the chunk, the chunk is full. Example: 20000 bytes arrive as 8192, 8192,
                // then 3616.
                const std::size_t got = (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof chunk))
                                            ? sizeof chunk
                                            : static_cast<std::size_t>(indicator);
                bytes.insert(bytes.end(), chunk, chunk + got);
                if (rc == SQL_SUCCESS) break;
            }
            return Value::binary(std::move(bytes));
        }
        case Kind::Text: {
            WideString text;
            SQLWCHAR chunk[2048];
            const std::size_t room = sizeof chunk / sizeof(SQLWCHAR) - 1;  // one unit for the terminator
            for (;;) {
                const SQLRETURN rc = get(SQL_C_WCHAR, chunk, sizeof chunk);
                if (rc == SQL_NO_DATA) break;
                if (indicator == SQL_NULL_DATA) return Value();
                // Unlike binary, each text part loses one unit to the terminator, so a full part
                // carries 2047 units. Example: 10000 bytes remaining (5000 units) arrive as 2047,
                // 2047, then 906 units.
                const std::size_t units = (indicator == SQL_NO_TOTAL ||
                                           indicator / static_cast<SQLLEN>(sizeof(SQLWCHAR)) >
                                               static_cast<SQLLEN>(room))
                                              ? room
                                              : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
                text.append(chunk, units);
                if (rc == SQL_SUCCESS) break;
            }
            // Conversion waits until all parts are gathered, so a surrogate pair split across two
            // parts is still joined.
            return Value::text(fromWide(text));
        }
    }
    // Reached only for a Kind value outside the switch.
    return Value();
}

}  // namespace dbaccess::odbc
