// The ODBC engine against a live PostgreSQL server through psqlODBC: the write group keeps every
// good row around failed ones (PostgreSQL would otherwise throw the whole transaction away, so the
// group writes its rows again, with the numbers the server gave them), never lets a COMMIT of a
// spoiled transaction pass for a commit, says so and breaks the session when its rows cannot be
// written again, reads stream through a server-side cursor, and a server that goes away mid-write gives a provider error and a session that knows it
// is broken.
#include "dbaccess/Connection.h"
#include "dbaccess/Error.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/OdbcSession.h"
#include "tests/common/ManualClock.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>


using namespace dbaccess;

namespace {

long nativeOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const Error& e) {
        return e.providerErrors().empty() ? -1 : e.providerErrors().front().nativeError;
    }
    return 0;
}

class PostgresLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
        database_ = odbctest::createPostgresDatabase();
        odbctest::runPsql(database_,
                          "CREATE TABLE \"CUENTAS\" (\"CODIGO\" varchar(10) PRIMARY KEY, \"NOMBRE\" text NOT NULL)");
        session_ = odbc::openConnectionString(odbctest::postgresSpec(database_));
        // A group ages only when a test moves this clock: the cases below need it open until they
        // commit, however busy the machine is.
        session_->setGroupClock(clock_.clock());
    }
    std::string count(const std::string& where = "true") {
        return odbctest::runPsql(database_, "SELECT count(*) FROM \"CUENTAS\" WHERE " + where);
    }
    void insert(const std::string& code, Value name) {
        session_->insertRow("CUENTAS", {"CODIGO", "NOMBRE"}, {Value::text(code), std::move(name)});
    }
    std::string database_;
    testclock::ManualClock clock_;
    std::unique_ptr<Session> session_;
};

TEST_F(PostgresLiveTest, FailuresInsideAGroupLoseNoOtherRowAndFailAsIfAlone) {
    insert("A1", Value::text("uno"));
    EXPECT_EQ(nativeOf([&] { insert("A1", Value::text("otra vez")); }), 2627);
    insert("A2", Value::text("dos"));
    EXPECT_EQ(nativeOf([&] { insert("A3", Value()); }), 515);
    EXPECT_EQ(nativeOf([&] { session_->query("SELECT * FROM no_such_table", {}); }), 1)
        << "a failed read spoils nothing";
    EXPECT_EQ(session_->updateRow("CUENTAS", {"NOMBRE"}, {Value::text("DOS")}, {"CODIGO"}, {Value::text("A2")}), 1);
    EXPECT_EQ(nativeOf([&] { session_->updateRow("CUENTAS", {"NOMBRE"}, {Value()}, {"CODIGO"}, {Value::text("A1")}); }),
              515);
    insert("A4", Value::text("cuatro"));
    EXPECT_EQ(count(), "0") << "the group is still open";
    session_->commit();
    EXPECT_EQ(odbctest::runPsql(database_,
                                "SELECT string_agg(\"CODIGO\" || '=' || \"NOMBRE\", ',' ORDER BY 1) FROM \"CUENTAS\""),
              "A1=uno,A2=DOS,A4=cuatro");
}

TEST_F(PostgresLiveTest, AFailureAfterManyRowsLosesNoneOfThemAndKeepsTheirNumbers) {
    odbctest::runPsql(database_, "CREATE TABLE numerados (id serial PRIMARY KEY, codigo varchar(10) UNIQUE NOT NULL, "
                                 "n integer)");
    constexpr int kRows = 2000;
    std::string expected;
    long sum = 0;
    for (int i = 1; i <= kRows; ++i) {
        session_->insertRow("numerados", {"codigo", "n"}, {Value::text("K" + std::to_string(i)), Value::integer(i)});
        const std::optional<Value> number = session_->lastInsertedAutoIncrement();
        ASSERT_TRUE(number.has_value());
        expected += (i == 1 ? "(" : ", (") + std::to_string(number->asInteger()) + ", 'K" + std::to_string(i) + "')";
        sum += i;
    }
    for (int i = 1; i <= kRows; i += 20) {
        ASSERT_EQ(session_->updateRow("numerados", {"n"}, {Value::integer(0)}, {"codigo"},
                                      {Value::text("K" + std::to_string(i))}),
                  1);
        sum -= i;
    }
    // The server's numbers of the rows about to be rolled back and written again are used up;
    // the rows must keep them.
    EXPECT_EQ(nativeOf([&] { session_->insertRow("numerados", {"codigo"}, {Value::text("K7")}); }), 2627);
    EXPECT_EQ(nativeOf([&] { session_->query("SELECT * FROM no_such_table", {}); }), 1);
    session_->insertRow("numerados", {"codigo", "n"}, {Value::text("ULTIMO"), Value::integer(1)});
    const std::optional<Value> last = session_->lastInsertedAutoIncrement();
    ASSERT_TRUE(last.has_value());
    expected += ", (" + std::to_string(last->asInteger()) + ", 'ULTIMO')";
    sum += 1;
    EXPECT_EQ(odbctest::runPsql(database_, "SELECT count(*) FROM numerados"), "0") << "the group is still open";
    session_->commit();
    EXPECT_EQ(odbctest::runPsql(database_, "SELECT count(*) FROM numerados"), std::to_string(kRows + 1));
    EXPECT_EQ(odbctest::runPsql(database_, "SELECT count(*) FROM numerados JOIN (VALUES " + expected +
                                               ") AS reported (id, codigo) USING (id, codigo)"),
              std::to_string(kRows + 1))
        << "rows whose number is not the one reported when they were written";
    EXPECT_EQ(odbctest::runPsql(database_, "SELECT sum(n) FROM numerados"), std::to_string(sum));
    EXPECT_FALSE(session_->broken());
}

TEST_F(PostgresLiveTest, ACommitAfterAnUnnoticedFailureStillSavesTheGroup) {
    insert("D1", Value::text("uno"));
    insert("D2", Value::text("dos"));
    // A cursor fails on a later fetch, outside any write: the server has spoiled the transaction,
    // and a plain COMMIT would now roll the rows back without a word.
    std::unique_ptr<Cursor> rows = session_->query("SELECT 1 / (x - 3000) FROM generate_series(1, 5000) x", {});
    std::vector<Value> row;
    EXPECT_THROW(while (rows->next(row)){}, Error);
    rows.reset();
    session_->commit();
    EXPECT_EQ(count(), "2");
    insert("D3", Value::text("tres"));
    session_->commit();
    EXPECT_EQ(count(), "3");
}

// A statement that succeeds the first time and not when written again: the group's rows cannot be
// saved, and nothing may pretend they were.
struct ReplayBreaker {
    const char* name;
    const char* trigger;  // body of a row trigger on "CUENTAS"; the sequence "veces" counts its calls
    const char* when;
    bool update;  // D1 is then updated (changing one row) instead of inserted
};

class PostgresReplayFailureTest : public PostgresLiveTest, public ::testing::WithParamInterface<ReplayBreaker> {};

TEST_P(PostgresReplayFailureTest, ReportsTheGroupLostAndBreaksTheSession) {
    const ReplayBreaker& breaker = GetParam();
    odbctest::runPsql(database_, "CREATE SEQUENCE veces");
    odbctest::runPsql(database_, std::string("CREATE FUNCTION romper() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN ") +
                                     breaker.trigger + " END $$");
    odbctest::runPsql(database_, std::string("CREATE TRIGGER romper BEFORE ") + breaker.when +
                                     " ON \"CUENTAS\" FOR EACH ROW EXECUTE FUNCTION romper()");
    if (breaker.update) {
        odbctest::runPsql(database_, "INSERT INTO \"CUENTAS\" VALUES ('D1', 'uno')");
        EXPECT_EQ(session_->updateRow("CUENTAS", {"NOMBRE"}, {Value::text("UNO")}, {"CODIGO"}, {Value::text("D1")}), 1);
    } else {
        insert("D1", Value::text("uno"));
    }
    insert("D2", Value::text("dos"));
    try {
        insert("D2", Value::text("otra vez"));
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errc::ProviderFailure);
        ASSERT_GE(e.providerErrors().size(), 2u);
        EXPECT_NE(e.providerErrors().front().nativeError, 2627) << "the loss must not pass for the row's own failure";
        EXPECT_NE(e.description().find("no se guardaron"), std::string::npos) << e.description();
        EXPECT_EQ(e.providerErrors().back().nativeError, 2627) << "the row's own failure is kept too";
    }
    EXPECT_TRUE(session_->broken());
    EXPECT_THROW(insert("D3", Value::text("tres")), Error) << "a broken session must not report rows as saved";
    session_->commit();
    EXPECT_EQ(count("\"NOMBRE\" <> 'uno'"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Breakers, PostgresReplayFailureTest,
    ::testing::Values(
        ReplayBreaker{"InsertFailsWhenWrittenAgain",
                      "IF NEW.\"CODIGO\" = 'D1' THEN IF nextval('veces') > 1 THEN RAISE EXCEPTION 'otra vez no'; "
                      "END IF; END IF; RETURN NEW;",
                      "INSERT", false},
        ReplayBreaker{"UpdateChangesNoRowWhenWrittenAgain",
                      "IF nextval('veces') > 1 THEN RETURN NULL; END IF; RETURN NEW;", "UPDATE", true}),
    [](const ::testing::TestParamInfo<ReplayBreaker>& info) { return std::string(info.param.name); });

TEST_F(PostgresLiveTest, ReadsStreamThroughAServerSideCursor) {
    odbctest::runPsql(database_,
                      "INSERT INTO \"CUENTAS\" SELECT 'C' || i, repeat('x', 100) FROM generate_series(1, 20000) i");
    std::unique_ptr<Cursor> rows = session_->query(session_->translateSql("CUENTAS"), {});
    std::vector<Value> row;
    ASSERT_TRUE(rows->next(row));
    std::vector<Value> open;
    ASSERT_TRUE(session_->query("SELECT count(*) FROM pg_cursors", {})->next(open));
    EXPECT_GE(open.at(0).asInteger(), 1) << "psqlODBC was not told to fetch through a cursor";
    long seen = 1;
    while (rows->next(row)) ++seen;
    EXPECT_EQ(seen, 20000);
}

// SQL Server's way of skipping a batch's duplicates (the batch's keys looked up, the rest inserted),
// run here on psqlODBC: a batch is written with the rows its key already holds skipped, and every
// batch it cannot vouch for is refused whole with nothing written, for the row copy to meet: a row
// found that would be refused for something else first, two rows of the batch with one key, a
// batch that leaves out a column the table requires.
TEST_F(PostgresLiveTest, ABatchLooksUpItsDuplicatesByKeyAndSkipsOnlyThose) {
    auto* odbc = dynamic_cast<odbc::OdbcSession*>(session_.get());
    ASSERT_NE(odbc, nullptr);
    odbc->lookUpDuplicateKeys(true);
    odbctest::runPsql(database_, "INSERT INTO \"CUENTAS\" VALUES ('A', 'antes'), ('B', 'antes')");
    const std::vector<std::string> columns = {"CODIGO", "NOMBRE"};
    const auto write = [&](const std::vector<std::pair<const char*, const char*>>& rows, std::vector<char>& skipped,
                           const std::vector<std::string>& names) {
        std::vector<Value> cells;
        cells.reserve(rows.size() * 2);
        for (const auto& [code, name] : rows) {
            cells.push_back(Value::text(code));
            if (names.size() > 1) cells.push_back(name ? Value::text(name) : Value());
        }
        RowBatch batch;
        batch.columns = names.size();
        for (const Value& v : cells) batch.cells.push_back(&v);
        return session_->insertBatchSkippingDuplicates("CUENTAS", names, newInsertListId(), batch, skipped);
    };
    ASSERT_TRUE(session_->skipsDuplicatesInBatch("CUENTAS"));
    std::vector<char> skipped;
    ASSERT_TRUE(write({{"A", "otra"}, {"C", "nueva"}, {"B", "otra"}, {"A ", "blancos"}}, skipped, columns));
    EXPECT_EQ(skipped, (std::vector<char>{1, 0, 1, 0})) << "a trailing blank makes another key on PostgreSQL";
    ASSERT_TRUE(write({{"B", "otra"}, {"A", "otra"}}, skipped, columns));
    EXPECT_EQ(skipped, (std::vector<char>{1, 1}));
    EXPECT_FALSE(write({{"D", "nueva"}, {"A", nullptr}}, skipped, columns)) << "a found row lacking its name";
    EXPECT_FALSE(write({{"E", "nueva"}, {"E", "otra"}}, skipped, columns)) << "one key twice in the batch";
    EXPECT_FALSE(write({{"F", nullptr}, {"A", nullptr}}, skipped, {"CODIGO"})) << "the required name left out";
    session_->commit();
    EXPECT_EQ(odbctest::runPsql(database_, "SELECT string_agg(\"CODIGO\" || '=' || \"NOMBRE\", ',' ORDER BY \"CODIGO\" "
                                           "COLLATE \"C\") FROM \"CUENTAS\""),
              "A=antes,A =blancos,B=antes,C=nueva");
}

// A batch as wide as the dialect lets it be: psqlODBC has each statement described by the server,
// and libpq drops the connection on a description of more than 7,498 parameters, losing the whole
// group. Fifteen columns make the parameter cap, not the row cap, decide, and a table with a key
// makes the duplicate-skipping batch carry its key values twice.
TEST_F(PostgresLiveTest, BatchesAtFullParameterCapacityGoInWholeTwice) {
    std::string columnsSql = "\"K\" integer PRIMARY KEY";
    std::vector<std::string> names = {"K"};
    for (int c = 1; c < 15; ++c) {
        names.push_back("C" + std::to_string(c));
        columnsSql += ", \"" + names.back() + "\" integer";
    }
    odbctest::runPsql(database_, "CREATE TABLE \"ANCHA\" (" + columnsSql + ")");
    long next = 0;
    std::size_t written = 0;
    const std::uint64_t listId = newInsertListId();
    const auto batchOf = [&](std::size_t rows, std::vector<Value>& cells) {
        cells.clear();
        for (std::size_t r = 0; r < rows; ++r, ++next)
            for (std::size_t c = 0; c < names.size(); ++c) cells.push_back(Value::integer(next));
        RowBatch batch;
        batch.columns = names.size();
        for (const Value& v : cells) batch.cells.push_back(&v);
        return batch;
    };
    for (const bool skipping : {false, true}) {
        const std::size_t rows = session_->batchCapacity("ANCHA", names.size());
        ASSERT_GE(rows * names.size(), 6000u) << "the cap should be near 7,498 parameters";
        ASSERT_LT(rows, 1000u) << "fifteen columns must reach the parameter cap before the row cap";
        for (int round = 0; round < 2; ++round) {
            std::vector<Value> cells;
            const RowBatch batch = batchOf(rows, cells);
            if (skipping) {
                ASSERT_TRUE(session_->skipsDuplicatesInBatch("ANCHA"));
                std::vector<char> skipped;
                EXPECT_TRUE(session_->insertBatchSkippingDuplicates("ANCHA", names, listId, batch, skipped)) << round;
                EXPECT_EQ(std::count(skipped.begin(), skipped.end(), 1), 0) << round;
            } else {
                EXPECT_TRUE(session_->insertBatch("ANCHA", names, listId, batch)) << round;
            }
            written += rows;
        }
    }
    session_->commit();
    EXPECT_EQ(odbctest::runPsql(database_, "SELECT count(*) FROM \"ANCHA\""), std::to_string(written));
}

TEST(PostgresStoppedTest, AServerStoppedMidWriteGivesAProviderErrorAndABrokenSession) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    odbctest::OwnServer server;
    odbctest::runPsql("postgres", "CREATE TABLE t (a integer PRIMARY KEY)", server.port());
    Connection connection;
    connection.Open(odbctest::postgresSpec("postgres", "postgres", "", server.port()));
    auto write = [&](int a) { connection.call([&](Session& s) { s.insertRow("t", {"a"}, {Value::integer(a)}); }); };
    write(1);
    connection.call([](Session& s) { s.commit(); });
    write(2);
    EXPECT_FALSE(connection.session().broken());

    server.stop();
    try {
        write(3);
        connection.call([](Session& s) { s.commit(); });
        ADD_FAILURE() << "wrote to a stopped server";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errc::ProviderFailure);
        ASSERT_FALSE(e.providerErrors().empty());
        EXPECT_FALSE(e.providerErrors().front().description.empty());
    }
    EXPECT_GT(connection.errors().Count(), 0);
    EXPECT_TRUE(connection.session().broken());
}

}  // namespace
