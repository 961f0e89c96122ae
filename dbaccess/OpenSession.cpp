#include "dbaccess/Engine.h"
#include "dbaccess/AsciiPrefix.h"
#include "dbaccess/mdb/MdbEngine.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/pg/PgEngine.h"
#include "dbaccess/sqlite/SqliteEngine.h"

#include <algorithm>
#include <cctype>

namespace dbaccess {

std::unique_ptr<Session> openSession(const ConnectSettings& settings) {
    if (settings.accessMode) return mdb::openSession(settings);
    if (settings.server.empty()) return sqlite::openSession(settings);
    if (pg::isLibpqUri(settings.server)) return pg::openSession(settings);
    if (startsWithAsciiNoCase(settings.server, "DSN=") || startsWithAsciiNoCase(settings.server, "Driver="))
        return odbc::openConnectionString(settings);
    return odbc::openSqlServer(settings);
}

}  // namespace dbaccess
