// SQLite's spelling of the SQL this program writes: names in double quotes, "SELECT TOP n …"
// rewritten as "SELECT … LIMIT n", ODBC date/time escapes ({d '…'}, {t '…'}, {ts '…'}) reduced to
// their quoted text (SQLite stores dates as ISO 8601 text, so the text compares correctly), and a
// bare table name turned into a SELECT of the whole table. Text inside literals and quoted names is
// never touched. SQLite's refusals of a duplicate key and of a missing mandatory value get the
// layer's numbers (dbaccess::native); every other failure keeps SQLite's extended result code.
#pragma once

#include <string>
#include <string_view>

namespace dbaccess::sqlite {

std::string quoteIdentifier(std::string_view name);
std::string translateSql(const std::string& sql);

// The provider number of SQLite's extended result code `rc`.
long nativeNumberOf(int rc);

}  // namespace dbaccess::sqlite
