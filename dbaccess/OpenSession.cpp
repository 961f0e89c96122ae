#include "dbaccess/Engine.h"
#include "dbaccess/mdb/MdbEngine.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/pg/PgEngine.h"
#include "dbaccess/sqlite/SqliteEngine.h"

#include <algorithm>
#include <cctype>

namespace dbaccess {

namespace {
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}
}  // namespace

std::unique_ptr<Session> openSession(const ConnectSettings& settings) {
    if (settings.accessMode) return mdb::openSession(settings);
    if (settings.server.empty()) return sqlite::openSession(settings);
    if (pg::isLibpqUri(settings.server)) return pg::openSession(settings);
    if (startsWithNoCase(settings.server, "DSN=") || startsWithNoCase(settings.server, "Driver="))
        return odbc::openConnectionString(settings);
    return odbc::openSqlServer(settings);
}

}  // namespace dbaccess
