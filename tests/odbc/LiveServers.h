// Where the live ODBC tests find their servers and drivers. PostgreSQL is the throwaway server
// that scripts/pg-test-server.sh starts (EXPORTADOR_TEST_PG_*); without it the PostgreSQL cases
// skip with a message saying so. Drivers are named by full library path, never through
// odbcinst.ini. Setup SQL runs through psql, outside the engine under test.
#pragma once

#include "dbaccess/Engine.h"

#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <vector>

namespace odbctest {

inline constexpr const char* kPsqlOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
inline constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
inline constexpr const char* kFreeTdsDriver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// "" when the PostgreSQL test server is there, else why the PostgreSQL cases skip.
std::string postgresUnavailable();
std::string postgresPort();
std::string postgresBin();  // folder of psql, pg_ctl, initdb

// A fresh, empty database on the test server; its name.
std::string createPostgresDatabase();
// The ConnectSettings of a "Driver=…" session on `database` (port defaults to the test server's).
dbaccess::ConnectSettings postgresSpec(const std::string& database, const std::string& user = "postgres",
                                       const std::string& password = "", const std::string& port = "");
// The same database reached through the PostgreSQL engine on libpq ("postgresql://127.0.0.1:port").
dbaccess::ConnectSettings libpqSpec(const std::string& database, const std::string& user = "postgres",
                                    const std::string& password = "", const std::string& port = "");
// The two roads to PostgreSQL the program takes: psqlODBC ("Driver=…") and its own libpq engine
// ("postgresql://…"). Tests that meet the server run on both.
enum class PgRoad { Odbc, Libpq };
inline const char* roadName(PgRoad road) { return road == PgRoad::Odbc ? "psqlODBC" : "libpq"; }
// Test listings show the road by its name rather than as raw bytes.
inline void PrintTo(PgRoad road, std::ostream* os) { *os << roadName(road); }
inline dbaccess::ConnectSettings pgSpec(PgRoad road, const std::string& database, const std::string& user = "postgres",
                                        const std::string& password = "", const std::string& port = "") {
    return road == PgRoad::Odbc ? postgresSpec(database, user, password, port)
                                : libpqSpec(database, user, password, port);
}
// Runs `sql` through psql as the superuser; returns psql's unaligned output. Throws
// std::runtime_error with psql's message on failure.
std::string runPsql(const std::string& database, const std::string& sql, const std::string& port = "");

// The server that speaks SQL Server's protocol: the Babelfish server scripts/test.sh starts, or a
// real SQL Server named by whoever runs the tests. EXPORTADOR_TEST_MSSQL names it as the field
// "Servidor" would (a server name, or a "Driver=…" string), EXPORTADOR_TEST_MSSQL_USER and
// EXPORTADOR_TEST_MSSQL_PASSWORD the login (which must be allowed to create databases), and
// EXPORTADOR_TEST_MSSQL_DATABASE the database connected to first (master unless given). "" when it
// is set, else the line a skipped SQL Server case shows, saying how to run it.
std::string sqlServerUnavailable();
std::string firstDatabaseName();
// True when the server is Babelfish rather than SQL Server: a case that meets one of its known
// departures from SQL Server's documented behaviour says so (README, "Where Babelfish is not SQL
// Server") instead of holding the program to the departure.
bool sqlServerIsBabelfish();
// A fresh database on that server, named after this process; dropSqlServerDatabase removes it.
std::string createSqlServerDatabase();
void dropSqlServerDatabase(const std::string& name);
dbaccess::ConnectSettings sqlServerSpec(const std::string& database);
// Runs `sql` (one batch, no results) on `database`, outside the session under test.
void runSqlServer(const std::string& database, const std::string& sql);
// The first value of the first row of `sql`, as text ("" for a null).
std::string querySqlServer(const std::string& database, const std::string& sql);

// The same on the server typed as `server` ("host,port"), with the login of EXPORTADOR_TEST_MSSQL_USER.
dbaccess::ConnectSettings sqlServerSpecAt(const std::string& server, const std::string& database);
void runSqlServerAt(const std::string& server, const std::string& database, const std::string& sql);

// The ConnectSettings of a "Driver=…" session on an SQLite file through the SQLite ODBC driver.
dbaccess::ConnectSettings sqliteOdbcSpec(const std::string& path);

// A PostgreSQL server of a test's own (initdb in a temporary folder, loopback, a free port), so that
// stopping it — as a crash would, with "immediate" — disturbs no other test. Removed at the end.
class OwnServer {
public:
    // `options`: more server settings, e.g. "-c log_statement=all".
    explicit OwnServer(const std::string& options = "");
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    void stop();
    // Starts the stopped server again on the same port and data (crash recovery runs first).
    void start();
    const std::string& port() const { return port_; }
    // The server's log, where log_statement=all puts every statement it received.
    std::string log() const;

private:
    QTemporaryDir dir_{"/tmp/exportador-pg-own.XXXXXX"};
    std::string port_;
    std::string options_;
    bool running_ = false;
};

// A server that speaks SQL Server's protocol of a test's own, so that stopping it as a crash would
// disturbs no other test: a copy of the initialised Babelfish cluster scripts/test.sh keeps
// (EXPORTADOR_TEST_BABELFISH_TEMPLATE), on free loopback ports, with the same login. "" from
// unavailable() when it can be made, else why not.
class OwnSqlServer {
public:
    static std::string unavailable();
    OwnSqlServer();
    ~OwnSqlServer();
    OwnSqlServer(const OwnSqlServer&) = delete;
    OwnSqlServer& operator=(const OwnSqlServer&) = delete;
    void stop();
    void start();
    // As "Servidor" would hold it: "127.0.0.1,PORT".
    std::string server() const { return "127.0.0.1," + tdsPort_; }

private:
    QTemporaryDir dir_{"/tmp/exportador-bbf-own.XXXXXX"};
    std::string pgPort_, tdsPort_;
    bool running_ = false;
};

}  // namespace odbctest
