// The shared engine suite run through the ODBC engine (PostgreSQL through psqlODBC on the
// throwaway test server, and SQLite files through the SQLite ODBC driver), through the PostgreSQL
// engine on libpq on the same server, and on a server that speaks SQL Server's protocol through the
// ODBC engine (EXPORTADOR_TEST_MSSQL…).
#include "tests/dbaccess/EngineSuite.h"
#include "tests/dbaccess/SqliteBackend.h"
#include "tests/odbc/LiveServers.h"

namespace dbaccess::suite {

namespace {

Backend postgres() {
    Backend b;
    b.name = "PostgreSQL_psqlODBC";
    b.unavailable = odbctest::postgresUnavailable();
    b.createDatabase = [] { return odbctest::postgresSpec(odbctest::createPostgresDatabase()); };
    b.execute = [](const ConnectSettings& settings, const std::string& sql) {
        odbctest::runPsql(settings.database, sql);
    };
    b.types.autoIncrementKey = "SERIAL PRIMARY KEY";
    b.types.dateTime = "TIMESTAMP";
    b.types.binary = "BYTEA";
    b.exactWideDecimals = true;
    return b;
}

// The SQL Server scripts/test.sh starts, or one named by EXPORTADOR_TEST_MSSQL…: a database of the
// test's own, dropped after it.
Backend sqlServer() {
    Backend b;
    b.name = "SqlServer";
    b.unavailable = odbctest::sqlServerUnavailable();
    b.needsSqlServer = true;
    b.isBabelfish = [] { return odbctest::sqlServerIsBabelfish(); };
    b.createDatabase = [] { return odbctest::sqlServerSpec(odbctest::createSqlServerDatabase()); };
    b.execute = [](const ConnectSettings& settings, const std::string& sql) {
        odbctest::runSqlServer(settings.database, sql);
    };
    b.dropDatabase = [](const ConnectSettings& settings) { odbctest::dropSqlServerDatabase(settings.database); };
    b.types.autoIncrementKey = "INTEGER IDENTITY(1,1) PRIMARY KEY";
    b.types.dateTime = "DATETIME2";
    b.types.binary = "VARBINARY(MAX)";
    b.exactWideDecimals = true;
    return b;
}

Backend postgresThroughLibpq() {
    Backend b = postgres();
    b.name = "PostgreSQL_libpq";
    b.createDatabase = [] { return odbctest::libpqSpec(odbctest::createPostgresDatabase()); };
    return b;
}

Backend sqliteThroughOdbc() {
    Backend b;
    b.name = "SQLite_ODBC";
    b.createDatabase = [] { return odbctest::sqliteOdbcSpec(newSqliteFile()); };
    b.execute = [](const ConnectSettings& settings, const std::string& sql) { runSqlite(settings.database, sql); };
    return b;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Odbc, EngineReadTest,
                         ::testing::Values(postgres(), postgresThroughLibpq(), sqliteThroughOdbc(), sqlServer()),
                         backendName);
INSTANTIATE_TEST_SUITE_P(Odbc, EngineWriteTest,
                         ::testing::Values(postgres(), postgresThroughLibpq(), sqliteThroughOdbc(), sqlServer()),
                         backendName);

}  // namespace dbaccess::suite
