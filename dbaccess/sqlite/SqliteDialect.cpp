#include "dbaccess/sqlite/SqliteDialect.h"

#include <sqlite3.h>

namespace dbaccess::sqlite {

const sql::Dialect& dialect() {
    static const sql::Dialect embedded(sql::Backend::EmbeddedSqlite);
    return embedded;
}

long nativeNumberOf(int rc) { return dialect().nativeNumberOf(rc); }

// The dialect table spells SQLite's result codes as numbers; they must be the library's.
static_assert(SQLITE_CONSTRAINT_UNIQUE == 2067 && SQLITE_CONSTRAINT_PRIMARYKEY == 1555 &&
              SQLITE_CONSTRAINT_NOTNULL == 1299);

}  // namespace dbaccess::sqlite
