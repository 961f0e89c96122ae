// Whether a value goes into a column with nothing for the server to refuse on the way: the test
// that lets a batch skip a row that the table's key already holds without writing it. Written
// alone, such a row fails as a duplicate only if nothing in it is refused first: a null for a
// column that takes none, a text longer than the column, a number past its range, a text that is
// no date for a date column are all met before the key is on SQL Server and PostgreSQL, and the row
// copy reports those refusals, not a duplicate. The test is deliberately narrow (false where the
// server could convert but this program cannot be sure it would): a row it turns down is not
// skipped, its batch goes through the row copy, which is always exact.
#pragma once

#include "dbaccess/Value.h"
#include "dbaccess/odbc/ParameterBinder.h"

namespace dbaccess::odbc {

// `nullable`: the catalogue says the column takes a null (SQLColumns' NULLABLE is SQL_NULLABLE).
bool storableAsIs(const Value& value, const ColumnType& column, bool nullable);

}  // namespace dbaccess::odbc
