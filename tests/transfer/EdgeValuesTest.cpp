// Values at the edges of what a destination holds, on SQLite, PostgreSQL and SQL Server, row by row and
// batched: each table is copied, or its rows refused with the destination's own message in the
// account, and both ways of copying give the same destination, dialogs and account. What must be
// found afterwards is given as texts that the destination's rows (on SQLite also as stored, each
// value with its storage class: X'' is not NULL), the dialogs or the account hold.
#include "DifferentialRun.h"
#include "SqlServerDestination.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/LiveServers.h"

namespace transfer_tests {
namespace {

using transfer::CopyMode;

// One case, copied to every destination: the source SQL, each destination's CREATE statements, and
// the texts each destination's outcome must contain. The first source statement must be a CREATE
// TABLE, since scenarioOf reads the table's name from it.
struct EdgeCase {
    const char* name;
    std::vector<std::string> sourceSql;
    std::vector<std::string> sqliteDest, postgresDest, sqlServerDest;
    std::vector<std::string> sqliteFinds, postgresFinds, sqlServerFinds;
    // Where Babelfish departs from SQL Server's documents (README, "Where Babelfish is not SQL
    // Server"): what it gives instead; empty where it answers as SQL Server does.
    std::vector<std::string> babelfishFinds = {};
    // Lets gtest print a failing case by its name alone, not by its fields, which hold megabytes
    // in the binary case.
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

// Appends piece the given number of times, reserving the full size first; for example,
// repeated("78", 3) gives "787878". It builds the long hex text expected for the three-megabyte
// blob.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Numbers columns from 1. For example, columns(3, "INTEGER") gives "C1 INTEGER, C2 INTEGER, C3
// INTEGER".
std::string columns(int n, const char* type) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += (i > 1 ? ", C" : "C") + std::to_string(i) + " " + type;
    return out;
}
// Each value is row * 1000 + column. For example, values(3, 2) gives "2001, 2002, 2003", so the
// 300th column of row 2 holds 2300, which the ThreeHundredColumns finds look for.
std::string values(int n, int row) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += (i > 1 ? ", " : "") + std::to_string(row * 1000 + i);
    return out;
}

std::vector<EdgeCase> edgeCases() {
    // Serves as the source table and as the SQLite and SQL Server destination tables, so all three
    // have the same 300 columns.
    const std::string wide = "CREATE TABLE ANCHA (" + columns(300, "INTEGER") + ")";
    // Each initializer lists, in order: the name, the source SQL, the SQLite, PostgreSQL and SQL
    // Server destination SQL, then the SQLite, PostgreSQL and SQL Server finds. Only
    // OnlyAnAutoIncrementColumn adds Babelfish finds; the others keep the empty default.
    return {
        {"TextLongerThanTheColumn",
         {"CREATE TABLE T (ID INTEGER, V TEXT)",
          "INSERT INTO T VALUES (1, 'cabe'), (2, 'no cabe en cinco'), (3, 'ok')"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, V VARCHAR(5))"},
         {"CREATE TABLE t (id integer PRIMARY KEY, v varchar(5))"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, V VARCHAR(5))"},
         {"no cabe en cinco", "Insertadas: 3"},
         {"Rechazadas por el destino: 1", "fila 2: ", "too long", "Insertadas: 2"},
         {"Rechazadas por el destino: 1", "fila 2: ", "Insertadas: 2", "T: 0|3|ok"}},
        {"NumbersThatOverflowTheColumn",
         {"CREATE TABLE T (ID INTEGER, N NUMERIC, I INTEGER)",
          "INSERT INTO T VALUES (1, 123.45, 1), (2, 123456789012345678901234.5, 2), (3, 1.5, 3000000000), (4, -999.99, -5)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, N NUMERIC(5,2), I INTEGER)"},
         {"CREATE TABLE t (id integer PRIMARY KEY, n numeric(5,2), i integer)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, N NUMERIC(5,2), I INTEGER)"},
         {"Insertadas: 4", "3000000000"},
         {"Rechazadas por el destino: 2", "Insertadas: 2", "-999.99", "123.45"},
         {"Rechazadas por el destino: 2", "Insertadas: 2", "-999.99", "123.45"}},
        {"DatesBefore1900AndAfter9000",
         {"CREATE TABLE T (ID INTEGER, F TEXT)",
          "INSERT INTO T VALUES (1, '0001-01-01'), (2, '1899-12-31'), (3, '1900-01-01'), (4, '9001-06-15'), "
          "(5, '9999-12-31')"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, F DATE)"},
         {"CREATE TABLE t (id integer PRIMARY KEY, f date)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, F DATE)"},
         {"0001-01-01", "1899-12-31", "9001-06-15", "9999-12-31", "Insertadas: 5"},
         {"0001-01-01", "1899-12-31", "9001-06-15", "9999-12-31", "Insertadas: 5"},
         {"0001-01-01", "1899-12-31", "9001-06-15", "9999-12-31", "Insertadas: 5"}},
        {"EmptyTextIsNotNull",
         {"CREATE TABLE T (ID INTEGER, V TEXT)", "INSERT INTO T VALUES (1, ''), (2, NULL), (3, ' ')"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, V TEXT)"},
         {"CREATE TABLE t (id integer PRIMARY KEY, v text)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, V NVARCHAR(MAX))"},
         {"T: 1|1|", "T: 2|2|NULL", "T: 3|3| "},
         {"{\"id\":1,\"v\":\"\"}", "{\"id\":2,\"v\":null}", "{\"id\":3,\"v\":\" \"}"},
         {"T: 0|1|\n", "T: 0|2|NULL", "T: 0|3| \n"}},
        {"BinaryOfSeveralMegabytes",
         {"CREATE TABLE T (ID INTEGER, B BLOB)",
          "INSERT INTO T VALUES (1, CAST(printf('%.*c', 3000000, 'x') AS BLOB)), (2, zeroblob(5)), (3, NULL)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, B BLOB)"},
         {"CREATE TABLE t (id integer PRIMARY KEY, b bytea)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, B VARBINARY(MAX))"},
         {"Insertadas: 3", std::string(3000000, 'x')},
         {"Insertadas: 3", "\"b\":\"\\\\x" + repeated("78", 3000000) + "\"", "\"b\":\"\\\\x0000000000\""},
         {"Insertadas: 3", "T: 0|1|" + repeated("78", 3000000), "T: 0|2|0000000000", "T: 0|3|NULL"}},
        {"EmptyBinaryIsNotNull",
         {"CREATE TABLE T (ID INTEGER, B BLOB)", "INSERT INTO T VALUES (1, X''), (2, NULL), (3, X'00')"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, B BLOB)"},
         {"CREATE TABLE t (id integer PRIMARY KEY, b bytea)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, B VARBINARY(MAX))"},
         {"T: 1|1|X''", "T: 2|2|NULL", "T: 3|3|X'00'", "Insertadas: 3"},
         {"{\"id\":1,\"b\":\"\\\\x\"}", "{\"id\":2,\"b\":null}", "{\"id\":3,\"b\":\"\\\\x00\"}", "Insertadas: 3"},
         {"T: 0|1|\n", "T: 0|2|NULL", "T: 0|3|00", "Insertadas: 3"}},
        {"ThreeHundredColumns",
         {wide, "INSERT INTO ANCHA VALUES (" + values(300, 1) + "), (" + values(300, 2) + ")"},
         {wide},
         {"CREATE TABLE ancha (" + columns(300, "integer") + ")"},
         {wide},
         {"Insertadas: 2", "2300"},
         {"Insertadas: 2", "\"c300\":2300"},
         {"Insertadas: 2", "|2300"}},
        {"NoRows",
         {"CREATE TABLE T (ID INTEGER, V TEXT)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, V TEXT)"},
         {"CREATE TABLE t (id integer PRIMARY KEY, v text)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY, V NVARCHAR(MAX))"},
         {"Filas leídas: 0", "Insertadas: 0"},
         {"Filas leídas: 0", "Insertadas: 0"},
         {"Filas leídas: 0", "Insertadas: 0"}},
        {"OnlyAnAutoIncrementColumn",
         {"CREATE TABLE T (ID INTEGER)", "INSERT INTO T VALUES (7), (8), (9)"},
         {"CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT)"},
         {"CREATE TABLE t (id serial PRIMARY KEY)"},
         {"CREATE TABLE T (ID INTEGER IDENTITY(1,1) PRIMARY KEY)"},
         {"Filas leídas: 3", "Insertadas: 3", "T: 3|3"},
         {"Filas leídas: 3", "Insertadas: 3", "{\"id\":3}"},
         {"Filas leídas: 3", "Insertadas: 3", "T: 3\n"},
         // Its identity column unmarked in the result's column data, the column is written as any
         // other, and the server refuses every row.
         {"Filas leídas: 3", "Insertadas: 0", "Rechazadas por el destino: 3", "non-DEFAULT value"}},
    };
}

// Picks which destination SQL and which finds a case uses.
enum class Destination { Sqlite, Postgres, SqlServer };

Scenario scenarioOf(const EdgeCase& c, Destination destination) {
    Scenario sc;
    sc.name = c.name;
    sc.sourceSql = c.sourceSql;
    sc.destSql = destination == Destination::Postgres    ? c.postgresDest
                 : destination == Destination::SqlServer ? c.sqlServerDest
                                                         : c.sqliteDest;
    // The table's name is the text between "TABLE " and the next space. For example, "CREATE TABLE
    // ANCHA (C1 ..." gives ANCHA.
    const std::string& create = c.sourceSql.front();
    const std::size_t start = create.find("TABLE ") + 6;
    sc.tables << QString::fromStdString(create.substr(start, create.find(' ', start) - start));
    // Each scenario has exactly one table, so index 0 selects it.
    sc.selected = {0};
    return sc;
}

// PostgreSQL on the shared test server, in a database of this test's own; rows as JSON, so null
// and empty text stay apart, in the order of their whole text.
struct PostgresBackend {
    // Each instance creates a database of its own. The lambdas capture this, so the object must
    // stay where it is while backend is in use.
    explicit PostgresBackend(odbctest::PgRoad road) : database(odbctest::createPostgresDatabase()) {
        backend.name = std::string("PostgreSQL through ") + odbctest::roadName(road);
        backend.prepare = [this](const std::vector<std::string>& sql) {
            // Dropping and recreating the public schema empties the database before each
            // preparation. This lets the row-by-row run and the batched run start from the same
            // state.
            odbctest::runPsql(database, "DROP SCHEMA public CASCADE; CREATE SCHEMA public");
            for (const std::string& s : sql) odbctest::runPsql(database, s);
        };
        backend.open = [this, road] { return dbaccess::openSession(odbctest::pgSpec(road, database)); };
        // Rows become table-prefixed JSON lines. Ordering by the row's text makes the dump
        // independent of insertion order, so the batched and row-by-row dumps compare equal.
        backend.dump = [this] {
            QStringList out;
            const QString tables = QString::fromStdString(odbctest::runPsql(
                database, "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1"));
            for (const QString& table : tables.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const std::string rows = odbctest::runPsql(database, "SELECT row_to_json(r) FROM \"" +
                                                                         table.toStdString() + "\" r ORDER BY r::text");
                for (const QString& row : QString::fromStdString(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    out << table + QStringLiteral(": ") + row;
            }
            return out;
        };
    }
    ~PostgresBackend() {
        try {
            // Connects to the postgres database to drop this test's own, because a database cannot
            // be dropped from inside itself. Failures are swallowed so the destructor never
            // throws.
            odbctest::runPsql("postgres", "DROP DATABASE " + database);
        } catch (const std::exception&) {
            // A database left behind goes with the test server.
        }
    }
    std::string database;
    DestinationBackend backend;
};

void expectCopiedOrRefusedAlike(const EdgeCase& c, const DestinationBackend* backend,
                                Destination destination = Destination::Postgres) {
    // A null backend means SQLite, whatever destination was passed. The Postgres default lets the
    // PostgreSQL test pass only the backend.
    if (!backend) destination = Destination::Sqlite;
    const Scenario sc = scenarioOf(c, destination);
    // The same scenario runs once in each mode. Everything the batched run produces must equal the
    // row-by-row run's result, so the finds are checked only on the latter.
    const RunOutcome byRow = runScenario(sc, CopyMode::RowByRow, backend);
    const RunOutcome batched = runScenario(sc, CopyMode::Batched, backend);
    const std::string where = std::string(c.name) + " on " + (backend ? backend->name : std::string("SQLite"));
    EXPECT_EQ(batched.destination, byRow.destination) << where;
    EXPECT_EQ(batched.storedValues, byRow.storedValues) << where;
    EXPECT_EQ(batched.dialogs, byRow.dialogs) << where;
    // A question left unanswered means the case met a dialog it did not expect; the message lists
    // the dialogs shown.
    EXPECT_EQ(byRow.unanswered, 0) << where << ": " << byRow.dialogs.join("\n").toStdString();
    const std::string all = (byRow.destination.join("\n") + "\n" + byRow.storedValues.join("\n") + "\n" +
                             byRow.dialogs.join("\n"))
                                .toStdString();
    // The extra newline lets a find end in "\n" to pin the end of a value. For example, "T:
    // 0|1|\n" requires row 1's value to be empty, not merely to start that way.
    const std::string dumped = all + "\n";  // so that a value's end can be asked for
    // The Babelfish finds replace the SQL Server ones only when the case has some and the server
    // answers as Babelfish. Otherwise SQL Server's own finds apply.
    const bool babelfish = destination == Destination::SqlServer && !c.babelfishFinds.empty() &&
                           odbctest::sqlServerIsBabelfish();
    const std::vector<std::string>& finds = babelfish                               ? c.babelfishFinds
                                            : destination == Destination::Postgres  ? c.postgresFinds
                                            : destination == Destination::SqlServer ? c.sqlServerFinds
                                                                                    : c.sqliteFinds;
    // Each find is a plain substring search over the whole dump. The failure message truncates the
    // wanted text to 80 characters and the dump to 3000, because the binary case holds millions.
    for (const std::string& wanted : finds)
        EXPECT_NE(dumped.find(wanted), std::string::npos)
            << where << ": missing \"" << wanted.substr(0, 80) << "\" in\n"
            << all.substr(0, 3000);
}

class EdgeValuesTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeValuesTest, CopiedOrRefusedTheSameRowByRowAndBatchedOnSqlite) {
    expectCopiedOrRefusedAlike(GetParam(), nullptr);
}

TEST_P(EdgeValuesTest, CopiedOrRefusedTheSameRowByRowAndBatchedOnPostgres) {
    // Without a reachable PostgreSQL server the test is skipped rather than failed.
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    // Each road gets a fresh PostgresBackend, so each runs in its own database, which is dropped
    // at the end of its iteration.
    for (const odbctest::PgRoad road : {odbctest::PgRoad::Odbc, odbctest::PgRoad::Libpq}) {
        PostgresBackend pg(road);
        expectCopiedOrRefusedAlike(GetParam(), &pg.backend);
    }
}

TEST_P(EdgeValuesTest, CopiedOrRefusedTheSameRowByRowAndBatchedOnSqlServer) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
    SqlServerDestination server;
    // The destination is passed explicitly here, since the default would choose the PostgreSQL SQL
    // and finds.
    expectCopiedOrRefusedAlike(GetParam(), &server.backend, Destination::SqlServer);
}

// Tests are named after each case's name, so names must stay unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, EdgeValuesTest, ::testing::ValuesIn(edgeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transfer_tests
