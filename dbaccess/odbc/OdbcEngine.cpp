#include "dbaccess/odbc/OdbcEngine.h"

#include "dbaccess/Error.h"
#include "dbaccess/odbc/OdbcDiagnostics.h"
#include "dbaccess/odbc/OdbcLink.h"
#include "dbaccess/odbc/OdbcSession.h"

#include <sqlucode.h>

#include <QRegularExpression>
#include <QString>

namespace dbaccess::odbc {

namespace {

// psqlODBC's options for this program: results are read through a server-side cursor in batches
// of kFetchRows rows, so memory stays flat however large the table; booleans come back as bits;
// the driver leaves error recovery to the session's write group.
constexpr const char* kFetchRows = "2000";

bool containsNoCase(const std::string& text, const char* part) {
    return QString::fromStdString(text).contains(QLatin1String(part), Qt::CaseInsensitive);
}

std::string driverName(const Link& link) {
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    link.check(SQLGetInfoW(link.dbc(), SQL_DRIVER_NAME, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, link.dbc(),
               "SQLGetInfo");
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
}

// Connects, telling the operator how to get past an untrusted server certificate.
std::shared_ptr<const Link> connect(const Attributes& attributes, const ConnectSettings& settings) {
    try {
        return std::make_shared<const Link>(attributes, settings.password);
    } catch (const Error& failure) {
        if (!reportsUntrustedCertificate(failure.providerErrors())) throw;
        std::vector<ProviderError> records = failure.providerErrors();
        const std::string* driver = findAttribute(attributes, "Driver");
        addCertificateAdvice(records, driver ? *driver : std::string());
        throw providerFailure(std::move(records));
    }
}

std::unique_ptr<Session> open(Attributes attributes, const ConnectSettings& settings) {
    const bool optionsGiven = namesPsqlOdbc(attributes) || namesSqliteOdbc(attributes);
    if (namesPsqlOdbc(attributes)) addPsqlOdbcOptions(attributes);
    if (namesSqliteOdbc(attributes)) addSqliteOdbcOptions(attributes);
    auto link = connect(attributes, settings);
    if (!optionsGiven) {
        // A DSN that leads to psqlODBC or the SQLite driver: connect again, this time with the
        // streaming options.
        const std::string driver = driverName(*link);
        const bool psql = containsNoCase(driver, "psqlodbc");
        const bool sqlite = containsNoCase(driver, "sqlite");
        if (psql || sqlite) {
            link.reset();
            if (psql)
                addPsqlOdbcOptions(attributes);
            else
                addSqliteOdbcOptions(attributes);
            link = connect(attributes, settings);
        }
    }
    return std::make_unique<OdbcSession>(std::move(link));
}

}  // namespace

bool namesPsqlOdbc(const Attributes& attributes) {
    const std::string* driver = findAttribute(attributes, "Driver");
    return driver && (containsNoCase(*driver, "psqlodbc") || containsNoCase(*driver, "postgres"));
}

void addPsqlOdbcOptions(Attributes& attributes) {
    if (!findAttribute(attributes, "UseDeclareFetch")) attributes.push_back({"UseDeclareFetch", "1"});
    if (!findAttribute(attributes, "Fetch")) attributes.push_back({"Fetch", kFetchRows});
    if (!findAttribute(attributes, "BoolsAsChar")) attributes.push_back({"BoolsAsChar", "0"});
    // No rollback of the driver's own after an error: the session's write group rescues its rows
    // itself (rollback and replay), and the driver's per-statement savepoint would cost a round
    // trip a row (its whole-transaction mode would throw the group away).
    setAttribute(attributes, "Protocol", "7.4-0");
}

bool namesSqliteOdbc(const Attributes& attributes) {
    const std::string* driver = findAttribute(attributes, "Driver");
    return driver && containsNoCase(*driver, "sqlite");
}

void addSqliteOdbcOptions(Attributes& attributes) {
    if (!findAttribute(attributes, "StepAPI")) attributes.push_back({"StepAPI", "1"});
}

std::string registeredMicrosoftDriver() {
    Handle env = makeEnvironment();
    static const QRegularExpression pattern(QStringLiteral("^ODBC Driver (\\d+) for SQL Server$"));
    std::string best;
    int bestVersion = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR description[256] = {};
        SQLWCHAR attributes[1024] = {};
        SQLSMALLINT descriptionLength = 0, attributesLength = 0;
        const SQLRETURN rc = SQLDriversW(env.get(), direction, description, 256, &descriptionLength, attributes, 1024,
                                         &attributesLength);
        if (!SQL_SUCCEEDED(rc)) break;
        direction = SQL_FETCH_NEXT;
        const std::string name = fromWide(description,
                                          std::min<std::size_t>(static_cast<std::size_t>(descriptionLength), 255));
        const auto match = pattern.match(QString::fromStdString(name));
        if (match.hasMatch() && match.captured(1).toInt() > bestVersion) {
            bestVersion = match.captured(1).toInt();
            best = name;
        }
    }
    return best;
}

Attributes connectionAttributes(const ConnectSettings& settings) {
    const std::string_view server = settings.server;
    const bool isConnectionString = [&] {
        for (std::string_view prefix : {std::string_view("DSN="), std::string_view("Driver=")})
            if (server.size() >= prefix.size() && equalsNoCase(server.substr(0, prefix.size()), prefix)) return true;
        return false;
    }();
    if (isConnectionString) return attributesForConnectionString(settings);
    const std::string microsoft = registeredMicrosoftDriver();
    return microsoft.empty() ? attributesForSqlServer(settings, kFreeTdsDriverPath, true)
                             : attributesForSqlServer(settings, microsoft, false);
}

std::unique_ptr<Session> openConnectionString(const ConnectSettings& settings) {
    return open(attributesForConnectionString(settings), settings);
}

std::unique_ptr<Session> openSqlServer(const ConnectSettings& settings) {
    return open(connectionAttributes(settings), settings);
}

}  // namespace dbaccess::odbc
