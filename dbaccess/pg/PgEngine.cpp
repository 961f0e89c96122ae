#include "dbaccess/pg/PgEngine.h"
#include "dbaccess/AsciiPrefix.h"

#include "dbaccess/pg/PgConnection.h"
#include "dbaccess/pg/PgSession.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace dbaccess::pg {

bool isLibpqUri(std::string_view server) {
    return startsWithAsciiNoCase(server, "postgresql://") || startsWithAsciiNoCase(server, "postgres://");
}

std::unique_ptr<Session> openSession(const ConnectSettings& settings) {
    // libpq knows its schemes in lower case only.
    std::string uri = settings.server;
    const std::size_t scheme = uri.find("://");
    for (std::size_t i = 0; i < scheme; ++i)
        uri[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(uri[i])));
    auto conn = std::make_shared<PgConnection>(uri, settings.database, settings.user, settings.password);
    return std::make_unique<PgSession>(std::move(conn));
}

}  // namespace dbaccess::pg
