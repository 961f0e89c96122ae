#include "dbaccess/pg/PgConnection.h"

#include "dbaccess/Secrets.h"
#include "dbaccess/sql/Dialect.h"

#include <optional>
#include <utility>

namespace dbaccess::pg {

namespace {

// libpq's messages end with a newline (several lines for several messages).
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every password the URI may hold, as written and as meant: the user-info part's text after ':'
// (even when libpq cannot parse the rest), and libpq's own reading of "password" (also given as a
// query parameter).
std::vector<std::string> passwordsOf(const std::string& uri) {
    std::vector<std::string> found;
    const std::size_t scheme = uri.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t at = uri.find('@', start);
        const std::size_t slash = uri.find('/', start);
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            const std::size_t colon = uri.find(':', start);
            if (colon != std::string::npos && colon < at) {
                const std::string written = uri.substr(colon + 1, at - colon - 1);
                found.push_back(written);
                found.push_back(percentDecoded(written));
            }
        }
    }
    char* error = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (std::string_view(o->keyword) == "password" && o->val) found.emplace_back(o->val);
        PQconninfoFree(options);
    }
    if (error) PQfreemem(error);
    return found;
}

const sql::Dialect& dialect() {
    static const sql::Dialect libpq(sql::Backend::LibpqPostgreSql);
    return libpq;
}

}  // namespace

PgConnection::PgConnection(const std::string& uri, const std::string& database, const std::string& user,
                           const std::string& password) {
    if (!password.empty()) secrets_.push_back(password);
    for (std::string& s : passwordsOf(uri)) secrets_.push_back(std::move(s));

    // The URI first (expanded), then the fields the operator filled, which override it.
    std::vector<const char*> keywords{"dbname"}, values{uri.c_str()};
    if (!database.empty()) keywords.push_back("dbname"), values.push_back(database.c_str());
    if (!user.empty()) keywords.push_back("user"), values.push_back(user.c_str());
    if (!password.empty()) keywords.push_back("password"), values.push_back(password.c_str());
    keywords.push_back("connect_timeout"), values.push_back("15");
    keywords.push_back("client_encoding"), values.push_back("UTF8");
    keywords.push_back("fallback_application_name"), values.push_back("exportador");
    keywords.push_back(nullptr), values.push_back(nullptr);
    conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        ProviderError record;
        record.sqlState = "08001";
        record.description = scrubbed("No se pudo conectar con el servidor PostgreSQL: " +
                                      trimmed(conn_ ? PQerrorMessage(conn_) : ""));
        record.source = kSource;
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        throw providerFailure({record});
    }
    // Dates and times come back in ISO form whatever the server's default.
    execute("SET DateStyle = ISO, YMD; SET IntervalStyle = postgres; SET extra_float_digits = 3");
}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

std::string PgConnection::scrubbed(std::string text) const {
    for (const std::string& secret : secrets_) text = withoutSecret(std::move(text), secret);
    return text;
}

Error PgConnection::failure(const PGresult* result, std::string_view call) const {
    ProviderError record;
    record.source = kSource;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* detail = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr;
    if (primary) {
        record.description = primary;
        if (detail) record.description += std::string(" (") + detail + ")";
    } else {
        record.description = trimmed(result ? PQresultErrorMessage(result) : "");
        if (record.description.empty()) record.description = trimmed(PQerrorMessage(conn_));
        if (record.description.empty()) record.description = std::string(call) + " falló";
    }
    record.sqlState = state ? state : "";
    // No state from the server, or a state of class 08, with the connection gone: the link is lost.
    if (PQstatus(conn_) == CONNECTION_BAD || record.sqlState.rfind("08", 0) == 0 ||
        (record.sqlState.empty() && !result)) {
        lost_ = lost_ || PQstatus(conn_) == CONNECTION_BAD || record.sqlState.rfind("08", 0) == 0;
        if (lost_) record.sqlState = "08S01";
    }
    record.description = scrubbed(std::move(record.description));
    std::vector<ProviderError> records{std::move(record)};
    dialect().mapNativeNumbers(records);
    return providerFailure(std::move(records));
}

Result PgConnection::checked(PGresult* result, ExecStatusType wanted, std::string_view call) const {
    Result owned(result);
    if (!result || PQresultStatus(result) != wanted) throw failure(result, call);
    return owned;
}

void PgConnection::makeReady() {
    if (streaming_) {
        std::function<void()> drain = std::exchange(streaming_, nullptr);
        drain();
    }
}

void PgConnection::execute(const std::string& sql) {
    makeReady();
    // Several statements in one text: each gives a result, the first failure is the answer.
    if (!PQsendQuery(conn_, sql.c_str())) throw failure(nullptr, "PQsendQuery");
    std::optional<Error> first;
    while (PGresult* r = PQgetResult(conn_)) {
        Result owned(r);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY && !first)
            first = failure(r, "PQexec");
    }
    if (!first && PQstatus(conn_) == CONNECTION_BAD) first = failure(nullptr, "PQexec");
    if (first) throw *first;
}

Result PgConnection::executeParams(const std::string& sql, const std::vector<const char*>& params,
                                   ExecStatusType wanted) {
    makeReady();
    return checked(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(), nullptr,
                                nullptr, 0),
                   wanted, "PQexecParams");
}

}  // namespace dbaccess::pg
