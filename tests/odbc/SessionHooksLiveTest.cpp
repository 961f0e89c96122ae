// The ODBC session's answers to what SQL Server does, walked on drivers that run here:
//  * a transaction the server ended on a failed statement (SQL Server: a trigger's error or
//    ROLLBACK, a deadlock, XACT_ABORT) is found by asking how many transactions are open, and the
//    group is rescued by replay. SQLite really ends the whole transaction when a trigger raises
//    ROLLBACK, and its driver goes on as if nothing happened, as SQL Server's drivers do; the
//    question SQL Server answers with @@TRANCOUNT is answered here by a second connection, which
//    can take the write lock only when the session holds no write transaction;
//  * a result left half read (a cancelled copy) is closed before the next statement where the
//    server serves one result at a time, so that statement runs; forced on here, on SQLite and
//    PostgreSQL, which would not need it;
//  * every statement carries the 30 s timeout, and a statement past its timeout fails.
#include "dbaccess/Connection.h"
#include "dbaccess/Error.h"
#include "dbaccess/Recordset.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/OdbcSession.h"
#include "tests/common/Failures.h"
#include "tests/common/Prerequisites.h"
#include "tests/dbaccess/SqliteBackend.h"
#include "tests/odbc/FakeTdsServer.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace dbaccess;
using testing_support::failureOf;

namespace {

odbc::OdbcSession& odbcOf(Session& session) { return dynamic_cast<odbc::OdbcSession&>(session); }

// A count read back: an integer on PostgreSQL, text through the SQLite driver.
long long countOf(const Value& v) { return v.type() == ValueType::Integer ? v.asInteger() : std::stoll(v.asText()); }

// 1 while some connection holds a write transaction on the file, else 0.
long writeTransactionsOn(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY ? 1 : 0;
}

std::string allRows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string rows;
    sqlite3_exec(
        db, "SELECT CODIGO FROM CUENTAS ORDER BY CODIGO",
        [](void* out, int, char** values, char**) {
            auto& text = *static_cast<std::string*>(out);
            text += (text.empty() ? "" : ",") + std::string(values[0]);
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
}

struct FailedWrite {
    const char* name;
    const char* code;      // the row whose INSERT fails
    bool endsTransaction;  // the failure ends the whole transaction
};

class EndedTransactionTest : public ::testing::TestWithParam<FailedWrite> {
protected:
    void SetUp() override {
        path_ = suite::newSqliteFile();
        suite::runSqlite(path_,
                         "PRAGMA journal_mode=DELETE; CREATE TABLE CUENTAS (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT);"
                         "CREATE TRIGGER deshacer BEFORE INSERT ON CUENTAS WHEN NEW.CODIGO = 'X' "
                         "BEGIN SELECT RAISE(ROLLBACK, 'el disparador deshizo la transaccion'); END;");
        session_ = odbc::openConnectionString(odbctest::sqliteOdbcSpec(path_));
        odbcOf(*session_).setTransactionCounter([this] {
            ++questions_;
            return writeTransactionsOn(path_);
        });
    }
    void insert(const std::string& code) {
        session_->insertRow("CUENTAS", {"CODIGO", "NOMBRE"}, {Value::text(code), Value::text("n" + code)});
    }
    std::string path_;
    std::unique_ptr<Session> session_;
    int questions_ = 0;
};

TEST_P(EndedTransactionTest, TheGroupsRowsSurviveAndTheFailureIsTheRowsOwn) {
    const FailedWrite& failed = GetParam();
    insert("A1");
    insert("A2");
    const Error failure = failureOf([&] { insert(failed.code); });
    ASSERT_FALSE(failure.providerErrors().empty());
    EXPECT_EQ(failure.providerErrors().front().description.find("no se guardaron"), std::string::npos)
        << "the rows were saved; only the failing row's own failure is reported: " << failure.description();
    EXPECT_EQ(questions_, 1) << "the server is asked once after the failure";
    EXPECT_EQ(writeTransactionsOn(path_), 1) << "the group goes on inside a transaction";
    insert("A3");
    session_->commit();
    EXPECT_EQ(allRows(path_), "A1,A2,A3");
    EXPECT_FALSE(session_->broken());
}

INSTANTIATE_TEST_SUITE_P(Failures, EndedTransactionTest,
                         ::testing::Values(FailedWrite{"StatementOnly", "A1", false},
                                           FailedWrite{"WholeTransaction", "X", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EndedTransactionBeforeCommitTest, ALossNoticedOnlyAtCommitIsWrittenAgainFirst) {
    const std::string path = suite::newSqliteFile();
    suite::runSqlite(path, "PRAGMA journal_mode=DELETE; CREATE TABLE CUENTAS (CODIGO TEXT PRIMARY KEY, NOMBRE TEXT);"
                           "CREATE TRIGGER deshacer BEFORE INSERT ON CUENTAS WHEN NEW.CODIGO = 'X' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'deshecha'); END;");
    auto session = odbc::openConnectionString(odbctest::sqliteOdbcSpec(path));
    bool truthful = false;  // the answer right after the failure claims the transaction survived
    odbcOf(*session).setTransactionCounter([&] { return truthful ? writeTransactionsOn(path) : 1L; });
    auto insert = [&](const char* code) {
        session->insertRow("CUENTAS", {"CODIGO", "NOMBRE"}, {Value::text(code), Value::text("n")});
    };
    insert("B1");
    insert("B2");
    EXPECT_THROW(insert("X"), Error);
    truthful = true;
    session->commit();
    EXPECT_EQ(allRows(path), "B1,B2") << "COMMIT of a transaction the server had ended reported rows it lost";
    EXPECT_FALSE(session->broken());
}

// Half-read results on a server that serves one at a time.
struct Source {
    const char* name;
    std::function<std::string()> unavailable;
    std::function<ConnectSettings()> make;  // a database with table "grande" of 5000 rows
};

Source sqliteSource() {
    return {"SQLite_ODBC", [] { return std::string(); },
            [] {
                const std::string path = suite::newSqliteFile();
                suite::runSqlite(path, "CREATE TABLE grande (n INTEGER); WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                                       "SELECT n + 1 FROM s WHERE n < 5000) INSERT INTO grande SELECT n FROM s;");
                return odbctest::sqliteOdbcSpec(path);
            }};
}

Source postgresSource() {
    return {"PostgreSQL_psqlODBC", [] { return odbctest::postgresUnavailable(); },
            [] {
                const std::string database = odbctest::createPostgresDatabase();
                odbctest::runPsql(database, "CREATE TABLE grande AS SELECT n FROM generate_series(1, 5000) n");
                return odbctest::postgresSpec(database);
            }};
}

class HalfReadTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        if (const std::string why = GetParam().unavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
        session_ = odbc::openConnectionString(GetParam().make());
        odbcOf(*session_).link().setOneActiveResult(true);
        reading_ = session_->query("SELECT n FROM grande ORDER BY n", {});
        std::vector<Value> row;
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(reading_->next(row));
    }
    std::unique_ptr<Session> session_;
    std::unique_ptr<Cursor> reading_;  // left half read, as a cancelled copy leaves it
};

TEST_P(HalfReadTest, TheNextStatementRunsAndTheAbandonedReadSaysWhyItStopped) {
    std::unique_ptr<Cursor> catalogue = session_->tables();
    std::vector<Value> row;
    bool listed = false;
    while (catalogue->next(row)) listed = listed || row.at(2).asText() == "grande";
    EXPECT_TRUE(listed);
    std::vector<Value> count;
    ASSERT_TRUE(session_->query("SELECT count(*) FROM grande", {})->next(count));
    EXPECT_EQ(countOf(count.at(0)), 5000);
    const Error stopped = failureOf([&] { reading_->next(row); });
    EXPECT_EQ(stopped.number(), errc::OperationNotAllowed);
    EXPECT_NE(stopped.description().find("otra instrucción"), std::string::npos) << stopped.description();
    EXPECT_FALSE(reading_->next(row)) << "an abandoned read stays over";
    EXPECT_EQ(session_->primaryKey("grande").size(), 0u);
}

TEST_P(HalfReadTest, AWriteAfterTheAbandonedReadIsSaved) {
    session_->insertRow("grande", {"n"}, {Value::integer(5001)});
    session_->commit();
    std::vector<Value> count;
    ASSERT_TRUE(session_->query("SELECT count(*) FROM grande", {})->next(count));
    EXPECT_EQ(countOf(count.at(0)), 5001);
}

// The same through the layer, as a cancelled copy leaves it: the source recordset still open on
// its connection while the operator presses "Conectar al Servidor" again.
TEST_P(HalfReadTest, ARecordsetLeftOpenDoesNotBlockTheCatalogue) {
    reading_.reset();
    Connection connection;
    connection.OpenWith(std::move(session_));
    Recordset source;
    source.Open("grande", connection, adOpenForwardOnly, adLockReadOnly, 0);
    for (int i = 0; i < 10; ++i) source.MoveNext();
    ASSERT_FALSE(source.EOF());

    std::unique_ptr<Recordset> catalogue = connection.OpenSchema(adSchemaTables);
    bool listed = false;
    for (; !catalogue->EOF(); catalogue->MoveNext())
        listed = listed || catalogue->fields().Item("TABLE_NAME").value().asText() == "grande";
    EXPECT_TRUE(listed);
    Recordset other;
    other.Open("SELECT n FROM grande WHERE n = 77", connection, adOpenForwardOnly, adLockReadOnly, 0);
    ASSERT_FALSE(other.EOF());
    EXPECT_EQ(countOf(other.fields().Item("n").value()), 77);
    other.Close();
    const Error stopped = failureOf([&] { source.MoveNext(); });
    EXPECT_EQ(stopped.number(), errc::OperationNotAllowed) << stopped.description();
    source.Close();
}

INSTANTIATE_TEST_SUITE_P(Sources, HalfReadTest, ::testing::Values(sqliteSource(), postgresSource()),
                         [](const auto& info) { return std::string(info.param.name); });

// The server-side cursor psqlODBC reads through is really closed, not merely forgotten.
TEST(HalfReadPostgresTest, TheServerSideCursorIsClosed) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    auto session = odbc::openConnectionString(postgresSource().make());
    std::vector<Value> row;
    auto cursors = [&] {
        std::vector<Value> n;
        session->query("SELECT count(*) FROM pg_cursors", {})->next(n);
        return n.at(0).asInteger();
    };
    // The count reads through a cursor of its own too.
    auto reading = session->query("SELECT n FROM grande", {});
    ASSERT_TRUE(reading->next(row));
    EXPECT_EQ(cursors(), 2) << "without the one-result rule the read stays open beside other statements";
    odbcOf(*session).link().setOneActiveResult(true);
    EXPECT_EQ(cursors(), 1);
}

TEST(StatementTimeoutTest, EveryStatementCarriesTheTimeout) {
    // The SQLite driver keeps no timeout to read back; psqlODBC does.
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    auto session = odbc::openConnectionString(odbctest::postgresSpec(odbctest::createPostgresDatabase()));
    odbc::Handle statement = odbcOf(*session).link().newStatement();
    SQLULEN seconds = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr)));
    EXPECT_EQ(seconds, odbc::Link::kQueryTimeoutSeconds);
    EXPECT_EQ(odbc::Link::kQueryTimeoutSeconds, 30u);
}

// A statement past its timeout fails as a provider error from the call that sent it, and the
// session goes on: on PostgreSQL (a statement that sleeps) and on SQL Server through FreeTDS (a
// loopback server that never answers the statement).
struct SlowServer {
    const char* name;
    std::function<std::string()> unavailable;
    // A session, with whatever must stay up while it is used.
    std::function<std::pair<std::shared_ptr<void>, std::unique_ptr<Session>>()> open;
    const char* unanswered;  // a statement the server answers late or never
    const char* sqlState;    // what the driver reports then; "" not checked
    friend void PrintTo(const SlowServer& s, std::ostream* os) { *os << s.name; }
};

SlowServer postgresSleeping() {
    return {"PostgreSQL_psqlODBC", [] { return odbctest::postgresUnavailable(); },
            [] {
                return std::make_pair(std::shared_ptr<void>(), odbc::openConnectionString(odbctest::postgresSpec(
                                                                   odbctest::createPostgresDatabase())));
            },
            "SELECT pg_sleep(20)", ""};
}

SlowServer sqlServerSilent() {
    return {"SqlServer_FreeTDS",
            [] {
                if (access(odbctest::kFreeTdsDriver, R_OK) != 0) return std::string("FreeTDS is not installed");
                return std::string();
            },
            [] {
                auto server = std::make_shared<odbctest::FakeTdsServer>([](const std::string& sql) {
                    if (sql.find("SILENCIO") != std::string::npos)
                        return odbctest::TdsReply{odbctest::TdsReply::Kind::Silence, 0};
                    return odbctest::TdsReply{};
                });
                ConnectSettings settings;
                settings.provider = std::string(kSqlProvider);
                settings.server = "127.0.0.1," + std::to_string(server->port());
                settings.database = "Contable";
                settings.user = "sa";
                return std::make_pair(std::shared_ptr<void>(server), odbc::openSqlServer(settings));
            },
            "SELECT SILENCIO", "HYT00"};
}

class StatementPastItsTimeoutTest : public ::testing::TestWithParam<SlowServer> {};

TEST_P(StatementPastItsTimeoutTest, FailsAsAProviderErrorAndTheSessionGoesOn) {
    if (const std::string why = GetParam().unavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    if (GetParam().sqlState[0] != '\0' && !odbc::registeredMicrosoftDriver().empty())
        GTEST_SKIP() << "Microsoft's driver is registered: FreeTDS is not used";
    auto [keep, session] = GetParam().open();
    odbcOf(*session).link().setQueryTimeoutSeconds(1);
    const Error late = failureOf([&] {
        std::vector<Value> row;
        session->query(GetParam().unanswered, {})->next(row);
    });
    EXPECT_EQ(late.number(), errc::ProviderFailure) << late.description();
    ASSERT_FALSE(late.providerErrors().empty());
    if (GetParam().sqlState[0] != '\0') {
        EXPECT_EQ(late.providerErrors().front().sqlState, GetParam().sqlState) << late.description();
    }
    EXPECT_NO_THROW(session->query("SELECT 1", {})) << "the session stays usable";
    EXPECT_FALSE(session->broken());
    session.reset();
}

INSTANTIATE_TEST_SUITE_P(Servers, StatementPastItsTimeoutTest, ::testing::Values(postgresSleeping(), sqlServerSilent()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
