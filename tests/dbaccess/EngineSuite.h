// The shared engine suite: the behaviour every database engine must show through the ADO-like
// layer (Connection, Recordset, Fields, Errors), written once and run against each engine. A test
// executable describes its engine as a `Backend` and instantiates the suite for it.
//
// HOW ANOTHER TEST EXECUTABLE USES IT
//   In its CMakeLists.txt, compile the suite's source into the executable itself (a static library
//   would drop the TEST_P registrations nobody references):
//
//       add_executable(odbc_engine_tests OdbcSuiteTest.cpp
//                      ${CMAKE_SOURCE_DIR}/tests/dbaccess/EngineSuite.cpp)
//       target_link_libraries(odbc_engine_tests PRIVATE dbaccess GTest::gtest_main)
//       gtest_discover_tests(odbc_engine_tests DISCOVERY_TIMEOUT 60)
//
//   and in OdbcSuiteTest.cpp:
//
//       #include "tests/dbaccess/EngineSuite.h"
//       using namespace dbaccess::suite;
//       static Backend postgres() {
//           Backend b;
//           b.name = "PostgreSQL";
//           b.createDatabase = [] { ...make an empty database, return its ConnectSettings... };
//           b.execute = [](const dbaccess::ConnectSettings& settings, const std::string& sql) { ... };
//           b.types.autoIncrementKey = "SERIAL PRIMARY KEY";
//           b.types.dateTime = "TIMESTAMP";
//           return b;
//       }
//       INSTANTIATE_TEST_SUITE_P(PostgreSQL, EngineReadTest, ::testing::Values(postgres()), backendName);
//       INSTANTIATE_TEST_SUITE_P(PostgreSQL, EngineWriteTest, ::testing::Values(postgres()), backendName);
//
//   A read-only engine (Access files) instantiates only EngineReadTest, with `writable` false, no
//   createDatabase/execute, and `existingDatabase` + `knownTables` describing a file it can read.
//   A backend whose server is not available sets `unavailable` to a reason: every case then skips
//   with that message instead of failing (or fails under EXPORTADOR_REQUIRE_LIVE).
//
// WHAT THE SUITE BUILDS (writable backends)
//   In a fresh database, through `execute`, using `types` for the column types and ANSI double
//   quotes for the names (override `quote` when the engine needs another form):
//     "MA_CUENTAS"  ("CODIGO" text PRIMARY KEY, "NOMBRE" text NOT NULL, "SALDO" decimal(15,2),
//                    "ALTA" date/time, "NOTA" text)  with rows A1, A2, A3
//     "MOVIMIENTOS" ("ID" auto-increment key, "CUENTA" text, "IMPORTE" decimal(15,2), "FECHA" date/time)
//     "SINCLAVE"    ("A" integer, "B" text)  no primary key, rows (1,'uno'), (2,'dos')
//     "VACIA"       ("X" integer)  no rows
//     "Tabla ""rara"" y 'comillas'" ("Mi ""campo"" raro" integer PRIMARY KEY, "otro campo" text)
//     the view "RESUMEN" over MA_CUENTAS
//   Literal values in the setup SQL are plain standard SQL: '2003-02-01 10:20:30' for dates,
//   1234.50 for decimals.
#pragma once

#include "dbaccess/Connection.h"
#include "dbaccess/Engine.h"
#include "dbaccess/Recordset.h"
#include "dbaccess/Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace dbaccess::suite {

// The engine's spelling of the column types the suite's tables use.
struct ColumnTypes {
    std::string autoIncrementKey = "INTEGER PRIMARY KEY AUTOINCREMENT";  // a whole column definition tail
    std::string integer = "INTEGER";
    std::string text = "VARCHAR(60)";
    std::string decimal = "NUMERIC(15,2)";
    std::string dateTime = "DATETIME";
    std::string binary = "BLOB";  // variable-length bytes, as many as a value holds
};

// Facts about a table of an existing database, for backends the suite cannot build (read-only).
struct KnownTable {
    std::string name;                 // a base table listed as "TABLE" in the catalogue
    long rowCount = -1;               // its number of rows; -1 when not to be checked
    std::string autoIncrementColumn;  // a column whose "isautoincrement" is true; "" none
    std::string ordinaryColumn;       // a column whose "isautoincrement" is false; "" none
    // Values expected in the first row the engine returns for "SELECT * FROM table", by column name.
    std::vector<std::pair<std::string, Value>> firstRow;
};

struct Backend {
    std::string name;  // letters, digits and '_' only: it names the instantiated tests

    // Set to a reason when the engine cannot run here (no server, missing driver): cases skip.
    std::string unavailable;
    // Needs a server that speaks SQL Server's protocol (scripts/test.sh starts one): skips only where
    // the checkout was made without its sources (SKIP_WITHOUT_SQL_SERVER).
    bool needsSqlServer = false;
    // True when the server is Babelfish rather than SQL Server: a case that meets one of its known
    // departures from SQL Server's documents (README, "Where Babelfish is not SQL Server") checks
    // that departure instead of the document's behaviour.
    std::function<bool()> isBabelfish = [] { return false; };
    // Reads the Access test files kept beside the project: skips where the checkout has none.
    bool needsAccessFixtures = false;

    // Writable backends: a fresh, empty database each call, and a way to run one setup statement
    // (DDL or DML in the engine's own SQL) in it, outside the layer under test.
    bool writable = true;
    std::function<ConnectSettings()> createDatabase;
    std::function<void(const ConnectSettings&, const std::string& sql)> execute;
    // Removes the database createDatabase made, once the test is done (a server that outlives the
    // tests); none when the database goes with the test server.
    std::function<void(const ConnectSettings&)> dropDatabase;
    ColumnTypes types;
    std::function<std::string(const std::string&)> quote;  // default: ANSI "name"

    // Decimals the engine stores exactly with more than 15 significant digits (SQLite does not).
    bool exactWideDecimals = false;

    // Read-only backends: an existing database and what it is known to hold.
    std::function<ConnectSettings()> existingDatabase;
    std::vector<KnownTable> knownTables;
};

// For INSTANTIATE_TEST_SUITE_P's name generator.
std::string backendName(const ::testing::TestParamInfo<Backend>& info);
// Test listings show the backend by its name rather than as raw bytes.
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

// Base of both fixtures: opens a connection on the backend's database (built and filled by the
// suite when the backend is writable) and offers small helpers.
class EngineTestBase : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    const Backend& backend() const { return GetParam(); }
    std::string q(const std::string& name) const;  // quoted for setup SQL
    void exec(const std::string& sql) const;       // backend.execute on this test's database

    // The tables the read cases look at: the suite's own (writable) or the backend's known ones.
    std::vector<KnownTable> readTables() const;

    // Counts the rows of a query through a fresh forward-only read.
    long countRows(const std::string& source);

    ConnectSettings spec_;
    Connection conn_;
};

class EngineReadTest : public EngineTestBase {};
class EngineWriteTest : public EngineTestBase {
protected:
    void SetUp() override;
};

}  // namespace dbaccess::suite
