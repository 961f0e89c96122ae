#include "dbaccess/pg/PgEngine.h"

#include "dbaccess/pg/PgConnection.h"
#include "dbaccess/pg/PgSession.h"

#include <algorithm>
#include <cctype>

namespace dbaccess::pg {

namespace {
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}
}  // namespace

bool isLibpqUri(std::string_view server) {
    return startsWithNoCase(server, "postgresql://") || startsWithNoCase(server, "postgres://");
}

std::unique_ptr<Session> openSession(const ConnectSettings& settings) {
    auto conn = std::make_shared<PgConnection>(settings.server, settings.database, settings.user, settings.password);
    return std::make_unique<PgSession>(std::move(conn));
}

}  // namespace dbaccess::pg
