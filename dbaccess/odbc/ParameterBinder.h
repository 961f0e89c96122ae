// Binds the program's values to the '?' markers of a prepared or direct statement. Each value is
// handed to the driver in its own C form (64-bit integer, double, bit, exact decimal as text,
// UTF-16 text, timestamp struct, bytes) and described with the SQL type of the column it is
// written to when that is known, so the driver converts exactly as it would for that column and a
// value that does not fit fails on the server, as if typed by hand; a null is sent as a null of the
// column's type. The binder owns the buffers, which must live until the statement has executed.
//
// A prepared statement keeps its binder: a marker is bound once and, row after row, only its
// buffer's contents change. It is bound again only when its description would change (another C
// form, a text longer than the column, a buffer that had to grow), since some drivers (FreeTDS)
// prepare the statement afresh whenever a marker's declared type changes. Text is therefore
// declared with the column's size rather than the value's length.
//
// For a SQL Server destination the binder makes values arrive as the server itself would store
// them, where the drivers would cut or refuse them instead: decimals and fractions of a second the
// column cannot hold are rounded as the server rounds (ServerRounding.h); a double for a decimal or
// money column is declared a float, so that the server converts and rounds it; any number but 0
// for a bit column is sent as 1; and a text longer than the server declares (4,000 wide or 8,000
// narrow characters, the narrow ones counted in bytes), a binary past 8,000 bytes, or a value for a
// column the catalogue reports without a size (the (max) types) is declared without a size limit,
// in the form the driver sends as (max) (LongValues) — Microsoft's drivers refuse a declared size
// past those limits (HY104).
#pragma once

#include "dbaccess/Value.h"

#include <sql.h>
#include <sqlext.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess::odbc {

// How a value past the server's declared limits is declared (see OdbcLink.h): as the long type
// (SQL_WLONGVARCHAR, SQL_LONGVARCHAR, SQL_LONGVARBINARY) or as the ordinary type with no length.
enum class LongValues { LongTypes, UnlimitedVarTypes };

// What the catalogue says of a column (SQLColumns).
struct ColumnType {
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    // SQL Server's datetime, which keeps time in 1/300 s ticks (its TYPE_NAME; a datetime2(3) has
    // the same type, size and digits but keeps milliseconds).
    bool inTicks = false;
};

// How one value is handed to the driver: its C form, and the SQL type, size and digits it is
// declared with.
struct MarkerForm {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
};

// The form of `value` (not null) for a column of `type` when known, its C form written into
// `bytes`; `sqlServer` applies SQL Server's rules above.
MarkerForm formOf(const Value& value, const std::optional<ColumnType>& type, bool sqlServer,
                  std::vector<unsigned char>& bytes, LongValues longValues = LongValues::LongTypes);

class ParameterBinder {
public:
    explicit ParameterBinder(bool roundLikeSqlServer = false, LongValues longValues = LongValues::LongTypes)
        : roundLikeSqlServer_(roundLikeSqlServer), longValues_(longValues) {}

    // Binds values[i] to marker i+1 of `statement`, described by types[i] when given. Returns the
    // ODBC result of the first failing SQLBindParameter, or SQL_SUCCESS.
    SQLRETURN bind(SQLHSTMT statement, const std::vector<Value>& values,
                   const std::vector<std::optional<ColumnType>>& types);

    // How many SQLBindParameter calls the binder has made; tests read it to see markers bound once.
    long bindCalls() const { return bindCalls_; }

private:
    struct Slot {
        std::vector<unsigned char> bytes;  // the value in its C form
        SQLLEN indicator = 0;
        // What the marker is bound with; the same again needs no new SQLBindParameter.
        bool bound = false;
        SQLSMALLINT cType = 0, sqlType = 0, digits = 0;
        SQLULEN columnSize = 0;
        const void* boundAt = nullptr;
    };
    bool roundLikeSqlServer_;
    LongValues longValues_;
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    std::deque<Slot> slots_;  // stable addresses while the statement runs
    long bindCalls_ = 0;
};

}  // namespace dbaccess::odbc
