// Whether a value, written alone into a column of a known type, is certain to get past everything
// the server checks before it looks at the unique keys: its type's input function (the value
// travels as text), the column's length or precision and its NOT NULL. A batch may count a row as
// a duplicate without writing it (its key found in the table) only when that holds for every one
// of its values: a row the server would refuse for a value first is a refused row, not a skipped
// one.
//
// "Certain" is one way only. True means the server takes the value, proved against the live
// server value by value (PgValueFitTest); false means nothing more than "not known here", and the
// row is then given to the server to judge. The rules therefore cover only the usual pairs (the
// program's integers, decimals, reals, texts, dates and binaries into PostgreSQL's integer,
// numeric, floating-point, character, boolean, date, timestamp and bytea columns) and stay short
// of every edge: a decimal whose rounding might reach the column's last digit, a real near the end
// of its range, a text not valid UTF-8.
#pragma once

#include "dbaccess/Value.h"

#include <libpq-fe.h>

namespace dbaccess::pg {

// A column as the catalogue describes it: its type, its type modifier (length or precision and
// scale, -1 for none) and whether it takes a null.
struct ColumnType {
    Oid type = 0;
    int typmod = -1;
    bool notNull = false;
};

// True when the server certainly takes `value` into a column of type `column` (see above).
bool certainlyTakes(const ColumnType& column, const Value& value);

// True when `column`'s type is one the rules above know (a key column of another type is never
// looked up).
bool knownType(Oid type);

}  // namespace dbaccess::pg
