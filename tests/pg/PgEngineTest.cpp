// The libpq engine's own behaviour on a live server: "Servidor" chooses it and the fields override
// the URI; refusals carry their SQLSTATE and the layer's numbers; a batch is one COPY inside the
// savepoint the write group marks, released and marked again in one round trip between batches,
// and a failed batch leaves the group exactly as before it; a read-only database and a connection
// that goes away are never taken for a refused row; a query read half while the same session
// writes goes on reading where it was.
#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"
#include "dbaccess/pg/PgSession.h"
#include "tests/common/ManualClock.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace dbaccess;

namespace {

class PgEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
        database = odbctest::createPostgresDatabase();
    }
    void TearDown() override {
        if (!database.empty()) odbctest::runPsql("postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    }
    std::unique_ptr<Session> open() { return openSession(odbctest::libpqSpec(database)); }
    std::string psql(const std::string& sql) { return odbctest::runPsql(database, sql); }

    // `rows` rows of (id, text) from `first` on, as a batch over cells held in `values`.
    static RowBatch batchOf(std::vector<Value>& values, int first, int rows) {
        values.clear();
        for (int i = first; i < first + rows; ++i) {
            values.push_back(Value::integer(i));
            values.push_back(Value::text("fila\t" + std::to_string(i) + "\\\n"));
        }
        RowBatch batch;
        batch.columns = 2;
        for (const Value& v : values) batch.cells.push_back(&v);
        return batch;
    }

    std::string database;
};

Error failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no failure";
    return Error(0, "", "");
}

TEST_F(PgEngineTest, TheUriChoosesTheEngineAndTheFieldsOverrideIt) {
    for (const char* scheme : {"postgresql://", "POSTGRES://"}) {
        ConnectSettings settings = odbctest::libpqSpec(database);
        settings.server = std::string(scheme) + "nadie@127.0.0.1:" + odbctest::postgresPort() + "/otra_base";
        std::unique_ptr<Session> session = openSession(settings);
        EXPECT_NE(dynamic_cast<pg::PgSession*>(session.get()), nullptr) << scheme;
        std::unique_ptr<Cursor> who = session->query("SELECT current_database(), current_user", {});
        std::vector<Value> row;
        ASSERT_TRUE(who->next(row));
        EXPECT_EQ(row[0].asText(), database) << "\"Base de Datos\" overrides the URI's database";
        EXPECT_EQ(row[1].asText(), "postgres") << "\"Usuario\" overrides the URI's user";
    }
    // With the fields empty, the URI says it all.
    ConnectSettings settings;
    settings.provider = std::string(kSqlProvider);
    settings.server = "postgresql://postgres@127.0.0.1:" + odbctest::postgresPort() + "/" + database;
    std::unique_ptr<Cursor> who = openSession(settings)->query("SELECT current_database()", {});
    std::vector<Value> row;
    ASSERT_TRUE(who->next(row));
    EXPECT_EQ(row[0].asText(), database);
}

TEST_F(PgEngineTest, RefusalsCarryTheirStateAndTheLayersNumbers) {
    psql("CREATE TABLE t (id integer PRIMARY KEY, nombre text NOT NULL, corto varchar(3))");
    std::unique_ptr<Session> session = open();
    session->insertRow("t", {"id", "nombre"}, {Value::integer(1), Value::text("uno")});
    struct Case {
        const char* what;
        std::vector<Value> row;
        const char* state;
        long native;
    };
    const std::vector<Case> cases = {
        {"duplicate", {Value::integer(1), Value::text("otra"), Value()}, "23505", native::DuplicateKey},
        {"missing value", {Value::integer(2), Value(), Value()}, "23502", native::NullNotAllowed},
        {"too long", {Value::integer(3), Value::text("x"), Value::text("largo")}, "22001", 0},
        {"not a number", {Value::text("tres"), Value::text("x"), Value()}, "22P02", 0},
        {"NUL in a text", {Value::integer(4), Value::text(std::string("a\0b", 3)), Value()}, "22021", 0},
    };
    for (const Case& c : cases) {
        const Error e = failureOf([&] { session->insertRow("t", {"id", "nombre", "corto"}, c.row); });
        ASSERT_FALSE(e.providerErrors().empty()) << c.what;
        EXPECT_EQ(e.providerErrors().front().sqlState, c.state) << c.what;
        if (c.native) {
            EXPECT_EQ(e.providerErrors().front().nativeError, c.native) << c.what;
        }
        EXPECT_FALSE(reportsDatabaseUnwritable(e)) << c.what;
        EXPECT_EQ(e.source(), "PostgreSQL") << c.what;
    }
    // Every refusal left the row written before it in place.
    session->insertRow("t", {"id", "nombre"}, {Value::integer(5), Value::text("cinco")});
    session->commit();
    EXPECT_EQ(psql("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1,5");
}

TEST_F(PgEngineTest, BatchesAreCopiesInsideOneSavepointAndAFailedOneLeavesTheGroupAsItWas) {
    odbctest::OwnServer server("-c log_statement=all");
    odbctest::runPsql("postgres", "CREATE TABLE t (id integer PRIMARY KEY, texto text)", server.port());
    std::unique_ptr<Session> session = openSession(odbctest::libpqSpec("postgres", "postgres", "", server.port()));
    testclock::ManualClock clock;  // the group stays open, however busy the machine
    session->setGroupClock(clock.clock());
    ASSERT_GE(session->batchCapacity("t", 2), 1000u);
    const std::uint64_t list = newInsertListId();
    std::vector<Value> cells;
    session->insertRow("t", {"id", "texto"}, {Value::integer(0), Value::text("antes")});
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(session->insertBatch("t", {"id", "texto"}, list, batchOf(cells, 1 + b * 100, 100)));
    // A batch whose last row repeats a key: nothing of it stays, the group goes on.
    const RowBatch bad = batchOf(cells, 301, 100);
    cells[198] = Value::integer(5);  // the last row's key is row 5's
    EXPECT_FALSE(session->insertBatch("t", {"id", "texto"}, list, bad));
    EXPECT_TRUE(session->insertBatch("t", {"id", "texto"}, list, batchOf(cells, 401, 100)));
    session->commit();
    EXPECT_EQ(
        odbctest::runPsql("postgres",
                          "SELECT count(*), min(id), max(id), count(*) FILTER (WHERE id BETWEEN 301 AND 400) FROM t",
                          server.port()),
        "401|0|500|0");
    EXPECT_EQ(odbctest::runPsql("postgres", "SELECT texto FROM t WHERE id = 7", server.port()), "fila\t7\\");

    // What the server received: one SAVEPOINT before the first batch, one RELEASE + SAVEPOINT
    // statement between batches, a ROLLBACK TO for the failed one.
    const std::string log = server.log();
    auto count = [&](const std::string& pattern) {
        const std::regex re(pattern);
        return std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ(count("statement: SAVEPOINT exportador_lote\n"), 1);
    EXPECT_EQ(count("statement: RELEASE SAVEPOINT exportador_lote; SAVEPOINT exportador_lote"), 4);
    EXPECT_EQ(count("statement: ROLLBACK TO SAVEPOINT exportador_lote"), 1);
    EXPECT_EQ(count("statement: COPY \"t\" \\(\"id\", \"texto\"\\) FROM STDIN"), 5);
}

// Under "Ignorar Datos Duplicados" a batch asks which of its keys the table holds and copies only
// the other rows; a table with a CHECK constraint (a row found might be refused for it first), a
// batch whose new rows repeat a key, and a COPY the server refuses (a code another row holds) take
// the staging way, the last after going back to the batch's savepoint. Each tells every row's fate.
TEST_F(PgEngineTest, ANextDaysBatchAsksItsKeysFirstWhereNothingElseCouldRefuseARowFound) {
    odbctest::OwnServer server("-c log_statement=all");
    odbctest::runPsql("postgres",
                      "CREATE TABLE t (id integer PRIMARY KEY, texto text); "
                      "CREATE TABLE c (id integer PRIMARY KEY, texto text CHECK (texto <> '')); "
                      "CREATE TABLE u (id integer PRIMARY KEY, texto text UNIQUE); "
                      "INSERT INTO t SELECT g, 'antes' FROM generate_series(1, 100) g; "
                      "INSERT INTO c SELECT g, 'antes' FROM generate_series(1, 100) g; "
                      "INSERT INTO u VALUES (1, 'antes')",
                      server.port());
    std::unique_ptr<Session> session = openSession(odbctest::libpqSpec("postgres", "postgres", "", server.port()));
    testclock::ManualClock clock;
    session->setGroupClock(clock.clock());
    const std::vector<std::string> columns{"id", "texto"};
    std::vector<Value> cells;
    std::vector<char> skipped;
    auto fates = [&] {
        std::string out;
        for (char s : skipped) out += s ? 'S' : 'W';
        return out;
    };
    const std::string firstHalfSkipped = std::string(50, 'S') + std::string(50, 'W');

    ASSERT_TRUE(
        session->insertBatchSkippingDuplicates("t", columns, newInsertListId(), batchOf(cells, 51, 100), skipped));
    EXPECT_EQ(fates(), firstHalfSkipped);
    const std::string afterLookup = server.log();
    ASSERT_TRUE(
        session->insertBatchSkippingDuplicates("c", columns, newInsertListId(), batchOf(cells, 51, 100), skipped));
    EXPECT_EQ(fates(), firstHalfSkipped);
    const std::string afterCheck = server.log();
    // Two new rows of a batch with one key go to the staging way, whose answer names both places
    // for the one key written: which was written cannot be told, so the batch is undone (its rows
    // then go one by one).
    const RowBatch repeated = batchOf(cells, 201, 2);
    cells[2] = Value::integer(201);
    EXPECT_FALSE(session->insertBatchSkippingDuplicates("t", columns, newInsertListId(), repeated, skipped));
    const std::string afterRepeated = server.log();
    // A new key whose text another row holds: the COPY is refused, the staging way skips it.
    const RowBatch codes = batchOf(cells, 2, 2);
    cells[1] = Value::text("antes");
    ASSERT_TRUE(session->insertBatchSkippingDuplicates("u", columns, newInsertListId(), codes, skipped));
    EXPECT_EQ(fates(), "SW");
    session->commit();
    EXPECT_EQ(odbctest::runPsql("postgres",
                                "SELECT (SELECT count(*) FROM t) || ' ' || (SELECT count(*) FROM c) || ' ' || "
                                "(SELECT string_agg(id::text, ',' ORDER BY id) FROM u) || ' ' || "
                                "(SELECT count(*) FROM t WHERE texto = 'antes')",
                                server.port()),
              "150 150 1,3 100");

    auto count = [](const std::string& log, const std::string& pattern) {
        const std::regex re(pattern);
        return std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator());
    };
    const std::string log = server.log();
    const std::string lookup = "WITH ORDINALITY AS v\\(", staging = "CREATE TEMP TABLE";
    EXPECT_EQ(count(afterLookup, lookup), 1);
    EXPECT_EQ(count(afterLookup, staging), 0);
    EXPECT_EQ(count(afterLookup, "COPY \"t\" \\(\"id\", \"texto\"\\) FROM STDIN"), 1);
    EXPECT_EQ(count(afterCheck, lookup), 1) << "a table with a CHECK constraint is not looked up";
    EXPECT_EQ(count(afterCheck, staging), 1);
    EXPECT_EQ(count(afterRepeated, lookup), 2) << "the batch asks, then finds two new rows with one key";
    EXPECT_EQ(count(afterRepeated, staging), 2);
    EXPECT_EQ(count(log, lookup), 3);
    EXPECT_EQ(count(log, "ROLLBACK TO SAVEPOINT exportador_lote"), 2) << "the refused COPY is undone, then the batch "
                                                                         "of two rows with one key";
    EXPECT_EQ(count(log, staging), 3);
}

TEST_F(PgEngineTest, AReadOnlyDatabaseAndALostConnectionAreNeverARefusedRow) {
    psql("CREATE TABLE t (id integer PRIMARY KEY)");
    odbctest::runPsql("postgres", "ALTER DATABASE " + database + " SET default_transaction_read_only = on");
    {
        std::unique_ptr<Session> session = open();
        const Error e = failureOf([&] { session->insertRow("t", {"id"}, {Value::integer(1)}); });
        ASSERT_FALSE(e.providerErrors().empty());
        EXPECT_EQ(e.providerErrors().front().sqlState, "25006");
        EXPECT_TRUE(reportsDatabaseUnwritable(e));
    }
    odbctest::runPsql("postgres", "ALTER DATABASE " + database + " RESET default_transaction_read_only");

    std::unique_ptr<Session> session = open();
    session->insertRow("t", {"id"}, {Value::integer(1)});
    session->commit();
    session->insertRow("t", {"id"}, {Value::integer(2)});
    psql(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    std::vector<Value> cells{Value::integer(3)};
    RowBatch batch{1, {&cells[0]}};
    EXPECT_FALSE(session->insertBatch("t", {"id"}, newInsertListId(), batch));
    const Error e = failureOf([&] { session->insertRow("t", {"id"}, {Value::integer(4)}); });
    EXPECT_TRUE(reportsLostConnection(e)) << e.description();
    EXPECT_EQ(e.lostWrites(), 1u) << "the row of the open group went with the connection";
    EXPECT_TRUE(session->broken());
    EXPECT_EQ(psql("SELECT string_agg(id::text, ',') FROM t"), "1");
}

TEST_F(PgEngineTest, AQueryReadHalfGoesOnWhileTheSameSessionWrites) {
    psql("CREATE TABLE origen AS SELECT g AS id, 'n' || g AS nombre FROM generate_series(1, 5000) g");
    psql("CREATE TABLE destino (id integer PRIMARY KEY, nombre text)");
    std::unique_ptr<Session> session = open();
    std::unique_ptr<Cursor> rows = session->query("SELECT id, nombre FROM origen WHERE id > ? ORDER BY id",
                                                  {Value::integer(0)});
    ASSERT_EQ(rows->columns().size(), 2u);
    EXPECT_EQ(rows->columns()[0].baseTable, "origen");
    EXPECT_EQ(rows->columns()[0].autoIncrement, std::optional<bool>(false));
    std::vector<Value> row;
    long read = 0, sum = 0;
    while (rows->next(row)) {
        ++read;
        sum += row[0].asInteger();
        if (read % 1000 == 1) session->insertRow("destino", {"id", "nombre"}, row);
    }
    session->commit();
    EXPECT_EQ(read, 5000);
    EXPECT_EQ(sum, 5000L * 5001 / 2);
    EXPECT_EQ(psql("SELECT count(*) FROM destino"), "5");
}

}  // namespace
