// The batched copy against the row copy with the live PostgreSQL server as destination: the same
// generated tables as on SQLite (with varchar(12) columns, so values too long for them are refused
// by the server), each run twice on an emptied database. The server's sequences are not
// transactional — a failed batch uses up numbers just as a failed row does — so a column the
// server numbers is compared by the order of its numbers, not by the numbers themselves, and rows
// of other tables in the order of their values (an update moves a row on disk); every value, every
// dialog and every account must be the same. The named scenarios of the SQLite test run here too.
// Both roads to the server run it: psqlODBC, whose batches are multi-row INSERTs, and the libpq
// engine, whose batches are COPYs.
#include "DifferentialRun.h"
#include "tests/odbc/LiveServers.h"
#include "tests/common/Prerequisites.h"
#include "dbaccess/odbc/OdbcSession.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace transfer_tests {
namespace {

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

class PostgresDestination {
public:
    // `lookUpDuplicateKeys`: the psqlODBC session's batches find their duplicates by the primary key
    // as on SQL Server, instead of skipping them with ON CONFLICT DO NOTHING.
    explicit PostgresDestination(odbctest::PgRoad road, bool lookUpDuplicateKeys = false) : road(road) {
        settings.provider = std::string(dbaccess::kSqlProvider);
        settings.server = road == odbctest::PgRoad::Odbc
                              ? "Driver={PostgreSQL Unicode};Server=" + env("EXPORTADOR_TEST_PG_HOST", "127.0.0.1") +
                                    ";Port=" + env("EXPORTADOR_TEST_PG_PORT", "")
                              : "postgresql://" + env("EXPORTADOR_TEST_PG_HOST", "127.0.0.1") + ":" +
                                    env("EXPORTADOR_TEST_PG_PORT", "");
        settings.database = env("EXPORTADOR_TEST_PG_DATABASE", "exportador_test");
        settings.user = env("EXPORTADOR_TEST_PG_USER", "postgres");
        backend.name = std::string("PostgreSQL through ") + odbctest::roadName(road);
        backend.prepare = [this](const std::vector<std::string>& sql) {
            std::vector<std::string> all = {"DROP SCHEMA IF EXISTS " + schema + " CASCADE", "CREATE SCHEMA " + schema};
            all.insert(all.end(), sql.begin(), sql.end());
            run(all);
        };
        backend.open = [this, lookUpDuplicateKeys] {
            std::unique_ptr<dbaccess::Session> session = dbaccess::openSession(withSchema());
            if (lookUpDuplicateKeys) {
                auto* odbc = dynamic_cast<dbaccess::odbc::OdbcSession*>(session.get());
                if (!odbc) throw std::logic_error("the key lookup is the ODBC engine's");
                odbc->lookUpDuplicateKeys(true);
            }
            return session;
        };
        if (lookUpDuplicateKeys) backend.name += ", duplicates looked up by key";
        backend.dump = [this] { return dump(); };
    }

    ~PostgresDestination() {
        try {
            run({"DROP SCHEMA IF EXISTS " + schema + " CASCADE"});
        } catch (const dbaccess::Error&) {
            // A schema left behind goes with the test server.
        }
    }

    DestinationBackend backend;

private:
    // Every connection of the test works in a schema of its own, so nothing else on the server is
    // touched.
    dbaccess::ConnectSettings withSchema() const {
        dbaccess::ConnectSettings s = settings;
        s.server += road == odbctest::PgRoad::Odbc ? ";ConnSettings={SET search_path TO " + schema + "}"
                                                   : "?options=-csearch_path%3D" + schema;
        return s;
    }
    void run(const std::vector<std::string>& statements) {
        dbaccess::Connection c;
        c.Open(withSchema());
        for (const std::string& sql : statements) {
            std::unique_ptr<dbaccess::Cursor> ignored = c.session().query(sql, {});
        }
        c.session().commit();
        c.Close();
    }
    QStringList rows(dbaccess::Connection& c, const std::string& sql) {
        dbaccess::Recordset rs;
        rs.Open(sql, c, dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
        QStringList out;
        while (!rs.EOF()) {
            QStringList cols;
            for (std::int16_t i = 0; i < rs.fields().Count(); ++i) {
                const dbaccess::Value& v = rs.fields().Item(i).value();
                cols << (v.isNull() ? QStringLiteral("NULL") : QString::fromStdString(v.toText()));
            }
            out << cols.join(QLatin1Char('|'));
            rs.MoveNext();
        }
        rs.Close();
        return out;
    }
    QStringList dump() {
        dbaccess::Connection c;
        c.Open(withSchema());
        QStringList out;
        for (const QString& table : rows(c, "SELECT table_name FROM information_schema.tables "
                                            "WHERE table_schema = '" +
                                                schema + "' ORDER BY table_name")) {
            QStringList columns, numbered;
            for (const QString& col : rows(c, "SELECT column_name || '|' || coalesce(column_default, '') "
                                              "FROM information_schema.columns WHERE table_schema = '" +
                                                  schema +
                                                  "' "
                                                  "AND table_name = '" +
                                                  table.toStdString() + "' ORDER BY ordinal_position")) {
                const QString name = col.section(QLatin1Char('|'), 0, 0);
                if (col.section(QLatin1Char('|'), 1).startsWith(QStringLiteral("nextval")))
                    numbered << name;
                else
                    columns << QStringLiteral("\"%1\"").arg(name);
            }
            // Where the server gave rows their place apart from their values (an update moves a row
            // on disk), rows are compared in the order of their values.
            QStringList positions;
            for (int i = 1; i <= columns.size() + 1; ++i) positions << QString::number(i);
            const std::string sql =
                numbered.isEmpty()
                    ? QStringLiteral("SELECT 0, %1 FROM \"%2\" ORDER BY %3")
                          .arg(columns.join(QStringLiteral(", ")), table, positions.join(QStringLiteral(", ")))
                          .toStdString()
                    : QStringLiteral("SELECT row_number() OVER (ORDER BY %1), %2 FROM \"%3\" ORDER BY 1")
                          .arg(numbered.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")), table)
                          .toStdString();
            for (const QString& row : rows(c, sql)) out << table + QStringLiteral(": ") + row;
        }
        c.Close();
        return out;
    }
    odbctest::PgRoad road;
    // A schema of the test process's own: the tests of both roads may run at once on one database.
    std::string schema = "diferencial_" + std::to_string(getpid());
    dbaccess::ConnectSettings settings;
};

class PostgresBatchedCopyDifferential : public ::testing::TestWithParam<odbctest::PgRoad> {};

TEST_P(PostgresBatchedCopyDifferential, GeneratedTablesComeOutTheSameBatched) {
    if (env("EXPORTADOR_TEST_PG_PORT", "").empty())
        SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
    PostgresDestination server(GetParam());
    const BatchedTotals totals = expectSameBothWays(generatedScenarios(424242, 24, true), &server.backend);
    if (HasFailure()) return;
    EXPECT_GT(totals.batchRowsWritten, 500u)
        << "the batched path wrote too few rows to prove anything (" << totals.batchesTried << " batches tried)";
}

TEST_P(PostgresBatchedCopyDifferential, TheTransferScenariosComeOutTheSameBatched) {
    if (env("EXPORTADOR_TEST_PG_PORT", "").empty())
        SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
    PostgresDestination server(GetParam());
    std::vector<Scenario> scenarios = namedScenarios();
    // The destination's numbered key in PostgreSQL's words; everything else reads alike.
    for (Scenario& sc : scenarios)
        for (std::string& sql : sc.destSql)
            if (const auto at = sql.find("INTEGER PRIMARY KEY AUTOINCREMENT"); at != std::string::npos)
                sql.replace(at, std::string("INTEGER PRIMARY KEY AUTOINCREMENT").size(), "SERIAL PRIMARY KEY");
    EXPECT_GT(expectSameBothWays(scenarios, &server.backend).batchesTried, 10) << "the batched path was hardly tried";
}

INSTANTIATE_TEST_SUITE_P(Roads, PostgresBatchedCopyDifferential,
                         ::testing::Values(odbctest::PgRoad::Odbc, odbctest::PgRoad::Libpq),
                         [](const auto& info) { return std::string(odbctest::roadName(info.param)); });

// Reading the source while the server takes a batch, against reading in turn: the named
// scenarios (the first few also cancelled between batches), the next day's and generated tables,
// everything compared as on SQLite (ReadWhileWritingTest.cpp).
class PostgresReadWhileWritingDifferential : public ::testing::TestWithParam<odbctest::PgRoad> {};

TEST_P(PostgresReadWhileWritingDifferential, TheScenariosComeOutTheSameReadingWhileWriting) {
    if (env("EXPORTADOR_TEST_PG_PORT", "").empty())
        SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
    PostgresDestination server(GetParam());
    std::vector<Scenario> scenarios = namedScenarios();
    for (Scenario& sc : scenarios)
        for (std::string& sql : sc.destSql)
            if (const auto at = sql.find("INTEGER PRIMARY KEY AUTOINCREMENT"); at != std::string::npos)
                sql.replace(at, std::string("INTEGER PRIMARY KEY AUTOINCREMENT").size(), "SERIAL PRIMARY KEY");
    for (std::size_t i = 0; i < 3 && i < namedScenarios().size(); ++i)
        for (int at : {4, 5}) {
            Scenario cancelled = scenarios[i];
            cancelled.name += ", cancelled at progress line " + std::to_string(at);
            cancelled.cancelFromUpdate = at;
            scenarios.push_back(std::move(cancelled));
        }
    for (Scenario& sc : rerunScenarios()) scenarios.push_back(std::move(sc));
    for (Scenario& sc : generatedScenarios(424243, 12, true)) scenarios.push_back(std::move(sc));
    for (Scenario& sc : generatedScenarios(778, 8, true, true)) scenarios.push_back(std::move(sc));
    const ReadElsewhere elsewhere = expectSameReadingEitherWay(scenarios, &server.backend);
    if (HasFailure()) return;
    EXPECT_GT(elsewhere.fetches, 2000) << "the reading thread hardly read";
    EXPECT_GT(elsewhere.failures, 0) << "no source failure came among the rows read ahead";
    // As measured, the program reads while writing through libpq only (where it was measured to pay).
    Scenario sc = scenarios.front();
    sc.batchesWaitForTheReading = true;
    const RunOutcome measured = runScenario(sc, transfer::CopyMode::Batched, &server.backend);
    EXPECT_GT(measured.batchesTried, 0);
    if (GetParam() == odbctest::PgRoad::Libpq)
        EXPECT_GT(measured.fetchesOnAnotherThread, 0);
    else
        EXPECT_EQ(measured.fetchesOnAnotherThread, 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, PostgresReadWhileWritingDifferential,
                         ::testing::Values(odbctest::PgRoad::Odbc, odbctest::PgRoad::Libpq),
                         [](const auto& info) { return std::string(odbctest::roadName(info.param)); });

// The next day's import on the server: ON CONFLICT DO NOTHING batches under "Ignorar Datos
// Duplicados" against the row copy's discards, named and generated, on both roads (the libpq
// engine's batches go through a temporary table).
class PostgresNextDayDifferential : public ::testing::TestWithParam<odbctest::PgRoad> {};

// The named and generated next days' imports, and a table with a trigger of its own, which no batch
// may skip duplicates in.
std::vector<Scenario> nextDayScenarios() {
    std::vector<Scenario> scenarios = rerunScenarios();
    {
        Scenario sc = scenarios.front();
        sc.name = "a table whose trigger writes a log of every row it is given";
        sc.destSql.insert(
            sc.destSql.begin() + 1,
            {"CREATE TABLE REGISTRO (ID INTEGER)",
             "CREATE FUNCTION registrar() RETURNS trigger LANGUAGE plpgsql AS "
             "$$ BEGIN INSERT INTO REGISTRO VALUES (NEW.ID); RETURN NEW; END $$",
             "CREATE TRIGGER STOCK_REGISTRO BEFORE INSERT ON STOCK FOR EACH ROW EXECUTE FUNCTION registrar()"});
        sc.sourceSql[1] += ", (901, 'C901', 'nueva'), (902, 'C902', 'nueva')";
        scenarios.push_back(sc);
    }
    {
        // A key of fixed-length text under a collation of its own: the batch's key values are
        // matched with the keys written as the column compares them (padded, in that collation).
        Scenario sc = *std::find_if(scenarios.begin(), scenarios.end(), [](const Scenario& named) {
            return named.name == "new rows scattered among rows already copied";
        });
        sc.name = "a key of padded text under a collation of its own";
        sc.destSql.front() = "CREATE TABLE STOCK (ID CHAR(6) COLLATE \"C\" PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, "
                             "NOMBRE VARCHAR(20))";
        scenarios.push_back(sc);
    }
    // Keys that the column's equality finds equal though their texts differ. Padded text: 'K12' is
    // the 'K12   ' the table holds, and two new rows 'K500' and 'K500 ' in one batch are one key;
    // the key 'K' the table also holds is no other key's beginning.
    // A numeric key of one decimal: 4 is the 4.0 held, 3.5 is 3.50; 5.04 is rounded to the 5.0
    // held, and the new 700.04 to the 700 another new row of the batch takes first. And rows found
    // by their key but refused for another value first (a name too long, a missing code) stay
    // refusals.
    {
        std::string source, dest;
        for (int i = 1; i <= 600; ++i) {
            const std::string id = "'K" + std::to_string(i) + "'";
            const std::string row = "(" + id + ", 'C" + std::to_string(i) + "', 'fila " + std::to_string(i) + "')";
            source += (source.empty() ? "" : ", ") + row;
            if (i % 20 != 7)
                dest += std::string(dest.empty() ? "" : ", ") + "('K" + std::to_string(i) + "  ', 'C" +
                        std::to_string(i) + "', 'antes')";
        }
        Scenario sc;
        sc.name = "a key of padded text met in other spellings";
        sc.sourceSql = {"CREATE TABLE STOCK (ID, CODIGO VARCHAR(20), NOMBRE VARCHAR(20))",
                        "INSERT INTO STOCK VALUES " + source +
                            ", ('K500', 'C9500', 'nueva'), ('K500 ', 'C9501', 'otra'), ('K20', 'C20', "
                            "'un nombre demasiado largo'), ('K40', NULL, 'sin código'), ('K47', 'C47', 'repetida')"};
        sc.destSql = {"CREATE TABLE STOCK (ID CHAR(6) PRIMARY KEY, CODIGO VARCHAR(20) NOT NULL UNIQUE, "
                      "NOMBRE VARCHAR(12))",
                      "INSERT INTO STOCK VALUES " + dest + ", ('K', 'C0', 'antes')"};
        sc.tables = {"STOCK"};
        sc.selected = {0};
        sc.ignoreDuplicates = 1;
        scenarios.push_back(sc);
    }
    {
        std::string source, dest;
        for (int i = 1; i <= 800; ++i) {
            // Whole numbers as integers, halves as reals; the table holds them with one decimal.
            const std::string id = i % 2 ? std::to_string(i / 2) : std::to_string(i / 2) + ".5";
            source += std::string(source.empty() ? "" : ", ") + "(" + id + ", 'C" + std::to_string(i) + "', 'fila')";
            if (i % 20 != 7)
                dest += std::string(dest.empty() ? "" : ", ") + "(" + id + ", 'C" + std::to_string(i) + "', 'antes')";
        }
        Scenario sc;
        sc.name = "a numeric key met in other spellings";
        sc.sourceSql = {"CREATE TABLE STOCK (ID, CODIGO VARCHAR(20), NOMBRE VARCHAR(20))",
                        "INSERT INTO STOCK VALUES " + source +
                            ", (5.04, 'C9005', 'redondeada'), (700, 'C9700', 'nueva'), (700.04, 'C9701', 'otra'), "
                            "(9, 'C9009', 'repetida')"};
        sc.destSql = {"CREATE TABLE STOCK (ID NUMERIC(8,1) PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, NOMBRE "
                      "VARCHAR(20))",
                      "INSERT INTO STOCK VALUES " + dest};
        sc.tables = {"STOCK"};
        sc.selected = {0};
        sc.ignoreDuplicates = 1;
        scenarios.push_back(sc);
    }
    {
        // A CHECK constraint refuses a row before its key is looked at: rows found by their key
        // whose name it forbids are refusals, not skipped duplicates.
        Scenario sc = *std::find_if(scenarios.begin(), scenarios.end(), [](const Scenario& named) {
            return named.name == "new rows scattered among rows already copied";
        });
        sc.name = "rows already copied that a CHECK constraint refuses first";
        sc.destSql.front() = "CREATE TABLE STOCK (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) UNIQUE, "
                             "NOMBRE VARCHAR(20) CHECK (NOMBRE NOT LIKE 'prohibida%'))";
        sc.sourceSql[1] += ", (30, 'C30', 'prohibida'), (31, 'C9031', 'prohibida también'), (901, 'C901', 'nueva')";
        scenarios.push_back(sc);
    }
    for (Scenario& sc : generatedScenarios(777, 16, true, true)) scenarios.push_back(std::move(sc));
    return scenarios;
}

void expectNextDaysTheSame(PostgresDestination& server, bool keysLookedUp) {
    std::vector<Scenario> scenarios = nextDayScenarios();
    // SQL Server's lookup leaves a table with a CHECK constraint to the row copy by SQL Server's own
    // catalogue query; run here on PostgreSQL it asks PostgreSQL's, which blocks only triggers and
    // exclusion constraints (ON CONFLICT meets a CHECK by itself), so that scenario is not its.
    if (keysLookedUp)
        std::erase_if(scenarios,
                      [](const Scenario& sc) { return sc.name.find("CHECK constraint") != std::string::npos; });
    const BatchedTotals totals =
        expectSameBothWays(scenarios, &server.backend, [&](const Scenario& sc, const RunOutcome& batched) {
            if (sc.name.starts_with("a table whose trigger")) {
                EXPECT_EQ(batched.batchRowsSkipped, 0u) << sc.name;
            }
            // No batch of these is all duplicates: rows skipped inside batches were skipped by
            // batches that also wrote rows, each row's fate told by the server.
            // (The key lookup skips only rows whose values go in as they are; the padded key's
            // numbers become text, so there its batches go through the row copy.)
            for (const char* mixed : {"a few duplicates at the first", "new rows of one batch that meet",
                                      "a key of two columns", "a key of padded text"})
                if (sc.name.starts_with(mixed) && !(keysLookedUp && sc.name.starts_with("a key of padded text"))) {
                    EXPECT_GT(batched.batchRowsSkipped, 0u) << sc.name;
                }
        });
    if (::testing::Test::HasFailure()) return;
    EXPECT_GT(totals.batchRowsSkipped, 1000u) << "the batches hardly skipped duplicates themselves";
}

TEST_P(PostgresNextDayDifferential, NextDaysImportsComeOutTheSameBatched) {
    if (env("EXPORTADOR_TEST_PG_PORT", "").empty())
        SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
    PostgresDestination server(GetParam());
    expectNextDaysTheSame(server, false);
}

// The accounts' daily update (foundRowsScenarios): where the key is on exactly the first field, the
// libpq road's batches find the rows the table holds with one query, update them with one
// UPDATE … FROM (VALUES …) and copy the rest, and must come out as the row copy does row by row.
TEST_P(PostgresNextDayDifferential, TheAccountsDailyUpdateComesOutTheSameBatched) {
    if (env("EXPORTADOR_TEST_PG_PORT", "").empty())
        SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
    PostgresDestination server(GetParam());
    const bool updatesFound = GetParam() == odbctest::PgRoad::Libpq;
    const BatchedTotals totals =
        expectSameBothWays(foundRowsScenarios(), &server.backend, [&](const Scenario& sc, const RunOutcome& batched) {
            const bool keyed = sc.name.find("key on the code") != std::string::npos ||
                               sc.name.find("unique code, no key") != std::string::npos ||
                               sc.name.find("key on the account") != std::string::npos;
            if (!keyed || !updatesFound) {
                EXPECT_EQ(batched.batchRowsUpdated, 0u) << sc.name;
            } else if (sc.name.find("no account present") == std::string::npos) {
                EXPECT_GT(batched.batchRowsUpdated, 0u) << sc.name << ": no batch updated the rows it found";
            }
        });
    if (::testing::Test::HasFailure() || !updatesFound) return;
    EXPECT_GT(totals.batchRowsUpdated, 3000u) << "the batches hardly updated the rows they found";
}

// SQL Server's batches find a batch's rows already present by the primary key with one query and
// write the rest; no SQL Server runs here, so the same path (the same query text but for the quotes,
// the same markers bound with the key columns' types, the same rules for what may be skipped) runs
// against the live PostgreSQL through psqlODBC, where the server decides which keys are equal.
TEST(PostgresNextDayDifferentialByKeyLookup, NextDaysImportsComeOutTheSameBatched) {
    if (env("EXPORTADOR_TEST_PG_PORT", "").empty())
        SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
    PostgresDestination server(odbctest::PgRoad::Odbc, true);
    expectNextDaysTheSame(server, true);
}

INSTANTIATE_TEST_SUITE_P(Roads, PostgresNextDayDifferential,
                         ::testing::Values(odbctest::PgRoad::Odbc, odbctest::PgRoad::Libpq),
                         [](const auto& info) { return std::string(odbctest::roadName(info.param)); });

}  // namespace
}  // namespace transfer_tests
