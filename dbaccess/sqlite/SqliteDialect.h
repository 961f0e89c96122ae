// The embedded SQLite engine's spelling of the SQL this program writes: the EmbeddedSqlite row of
// the layer's dialect table (dbaccess/sql/Dialect.h). Names in double quotes, "SELECT TOP n …"
// rewritten as "SELECT … LIMIT n", ODBC date escapes reduced to their quoted text, and a bare table
// name turned into a SELECT of the whole table. SQLite's refusals of a duplicate key and of a
// missing mandatory value get the layer's numbers (dbaccess::native); every other failure keeps
// SQLite's extended result code.
#pragma once

#include "dbaccess/sql/Dialect.h"

#include <string>
#include <string_view>

namespace dbaccess::sqlite {

const sql::Dialect& dialect();

inline std::string quoteIdentifier(std::string_view name) { return dialect().quoteIdentifier(name); }
inline std::string translateSql(const std::string& sql) { return dialect().translateSql(sql); }

// The provider number of SQLite's extended result code `rc`.
long nativeNumberOf(int rc);

}  // namespace dbaccess::sqlite
