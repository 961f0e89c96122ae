// Reaching SQL Server through FreeTDS when no server answers: a closed port is refused with the
// driver's own message and number, and a server that accepts the connection but never
// answers is given up after the login timeout instead of hanging the program. Then, against a
// loopback port that accepts the login and answers as told, what a session says and hears through
// the real driver: NOCOUNT switched off at connect, a unique index's refusal read as a duplicate
// key, the open-transaction question, and what a batch that looks up its duplicates by key sends.
// (A statement given up after its timeout is in SessionHooksLiveTest.cpp, beside PostgreSQL's.)
#include "dbaccess/Error.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/OdbcLink.h"
#include "dbaccess/odbc/OdbcSession.h"
#include "tests/common/ManualClock.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/FakeTdsServer.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace dbaccess;

namespace {

// A TCP port on 127.0.0.1, held for the test's whole life so that no other process can take it:
// listening (the kernel completes connections that nobody answers) or bound without listening
// (the kernel refuses every connection).
class LocalPort {
public:
    explicit LocalPort(bool listening) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (listening) listen(fd_, 8);
    }
    ~LocalPort() {
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

ConnectSettings sqlServerAt(int port) {
    ConnectSettings settings;
    settings.provider = std::string(kSqlProvider);
    settings.server = "127.0.0.1," + std::to_string(port);
    settings.database = "Contable";
    settings.user = "sa";
    settings.password = "Clave;Secreta1";
    return settings;
}

double secondsToFail(const ConnectSettings& settings, Error& failure) {
    const auto start = std::chrono::steady_clock::now();
    try {
        odbc::openSqlServer(settings);
        ADD_FAILURE() << "connected to nothing";
    } catch (const Error& e) {
        failure = e;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SqlServerConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(odbctest::kFreeTdsDriver, R_OK) != 0) SKIP_WITHOUT_PREREQUISITE("FreeTDS is not installed");
        if (!odbc::registeredMicrosoftDriver().empty())
            GTEST_SKIP() << "Microsoft's driver is registered: these cases describe FreeTDS";
    }
};

TEST_F(SqlServerConnectTest, AClosedPortIsRefusedAtOnceWithTheDriversMessageAndNumber) {
    const LocalPort closed(false);
    Error failure(0, "", "");
    secondsToFail(sqlServerAt(closed.port()), failure);
    EXPECT_EQ(failure.number(), errc::ProviderFailure);
    ASSERT_FALSE(failure.providerErrors().empty());
    const ProviderError& first = failure.providerErrors().front();
    EXPECT_EQ(first.nativeError, 20009) << first.description;  // FreeTDS: server unavailable
    EXPECT_EQ(first.sqlState, "08S01");
    EXPECT_NE(first.description.find("[FreeTDS]"), std::string::npos) << first.description;
    EXPECT_EQ(failure.description(), first.description);
    for (const ProviderError& p : failure.providerErrors())
        EXPECT_EQ(p.description.find("Clave;Secreta"), std::string::npos);
}

TEST_F(SqlServerConnectTest, AServerThatNeverAnswersIsGivenUpAfterTheLoginTimeout) {
    const LocalPort silent(true);
    Error failure(0, "", "");
    const double seconds = secondsToFail(sqlServerAt(silent.port()), failure);
    // The README's 15 s. Waiting less is a fault whatever the machine's load; the upper bound only
    // says that the wait ended, so it leaves a busy machine plenty of room.
    EXPECT_GE(seconds, 14.0);
    EXPECT_LT(seconds, 60.0);
    ASSERT_FALSE(failure.providerErrors().empty());
    EXPECT_EQ(failure.providerErrors().front().sqlState, "HYT00") << failure.description();
}

// The number the server gave an inserted row is read from the INSERT's own batch.
TEST_F(SqlServerConnectTest, TheNewRowsNumberComesWithItsInsert) {
    odbctest::FakeTdsServer server{[](const std::string& sql) {
        using Kind = odbctest::TdsReply::Kind;
        if (sql.find("HAS_PERMS_BY_NAME") != std::string::npos) return odbctest::TdsReply{Kind::Number, 1};
        if (sql.find("@@TRANCOUNT") != std::string::npos) return odbctest::TdsReply{Kind::Number, 1};
        if (sql.find("SCOPE_IDENTITY") != std::string::npos) return odbctest::TdsReply{Kind::InsertThenNumber, 41};
        if (sql.find("WHERE 1 = 0") != std::string::npos) return odbctest::TdsReply{Kind::NumberedTable, 0};
        if (sql.find("SELECT") != std::string::npos || sql.find("sp_") != std::string::npos)
            return odbctest::TdsReply{Kind::NoRows, 0};
        return odbctest::TdsReply{};
    }};
    auto session = odbc::openSqlServer(sqlServerAt(server.port()));
    session->insertRow("ASIENTOS", {"CODIGO"}, {Value::text("A1")});
    const std::optional<Value> number = session->lastInsertedAutoIncrement();
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->asInteger(), 41);
    session.reset();
    const std::vector<std::string> sent = server.batches();
    const auto mentioning = [&](const char* part) {
        return std::count_if(sent.begin(), sent.end(),
                             [&](const std::string& b) { return b.find(part) != std::string::npos; });
    };
    EXPECT_EQ(mentioning("INSERT INTO [ASIENTOS] ([CODIGO]) VALUES (@P1); SELECT SCOPE_IDENTITY()"), 1);
    EXPECT_EQ(mentioning("@@IDENTITY"), 0) << "a trigger's number must not be taken for the row's";
}

// A numbered row written again after the server ended the transaction keeps the number it was
// given, and its batch's count is the INSERT's, not the SETs' around it.
TEST_F(SqlServerConnectTest, ANumberedRowWrittenAgainKeepsItsNumber) {
    odbctest::FakeTdsServer server{[](const std::string& sql) {
        using Kind = odbctest::TdsReply::Kind;
        if (sql.find("FALLA") != std::string::npos) return odbctest::TdsReply{Kind::Error, 1205};
        if (sql.find("IDENTITY_INSERT") != std::string::npos) return odbctest::TdsReply{Kind::SetInsertSet, 0};
        if (sql.find("HAS_PERMS_BY_NAME") != std::string::npos) return odbctest::TdsReply{Kind::Number, 1};
        if (sql.find("SCOPE_IDENTITY") != std::string::npos) return odbctest::TdsReply{Kind::InsertThenNumber, 41};
        if (sql.find("@@TRANCOUNT") != std::string::npos) return odbctest::TdsReply{Kind::Number, 0};
        if (sql.find("WHERE 1 = 0") != std::string::npos) return odbctest::TdsReply{Kind::NumberedTable, 0};
        if (sql.find("SELECT") != std::string::npos || sql.find("sp_") != std::string::npos)
            return odbctest::TdsReply{Kind::NoRows, 0};
        return odbctest::TdsReply{};
    }};
    auto session = odbc::openSqlServer(sqlServerAt(server.port()));
    session->insertRow("ASIENTOS", {"CODIGO"}, {Value::text("A1")});
    try {
        session->insertRow("ASIENTOS", {"CODIGO"}, {Value::text("FALLA")});
        ADD_FAILURE() << "the deadlock was not reported";
    } catch (const Error& e) {
        ASSERT_FALSE(e.providerErrors().empty());
        EXPECT_EQ(e.providerErrors().front().nativeError, 1205) << e.description();
    }
    EXPECT_FALSE(session->broken()) << "the replay changed as many rows as the first write";
    session.reset();
    const std::vector<std::string> sent = server.batches();
    const std::string replay =
        "SET IDENTITY_INSERT [ASIENTOS] ON; INSERT INTO [ASIENTOS] ([CODIGO], [ID]) VALUES (@P1, @P2); "
        "SET IDENTITY_INSERT [ASIENTOS] OFF";
    const auto written = std::find_if(sent.begin(), sent.end(),
                                      [&](const std::string& b) { return b.find(replay) != std::string::npos; });
    ASSERT_NE(written, sent.end());
    EXPECT_NE(written->find("A1"), std::string::npos);
}

// Under "Ignorar Datos Duplicados" a batch asks the server, in one query, which of its rows the
// primary key already holds, and sends the others as its INSERT. What FreeTDS sends: the lookup's
// text (names in brackets, the row's place and then each key column in the key's order, which is
// not the batch's), its values in that order, and an INSERT of only the rows not found.
TEST_F(SqlServerConnectTest, ABatchLooksUpItsDuplicatesByKeyAndSendsTheRest) {
    using Kind = odbctest::TdsReply::Kind;
    const std::vector<odbctest::TdsColumn> keyColumns = {{"TABLE_QUALIFIER"}, {"TABLE_OWNER"},    {"TABLE_NAME"},
                                                         {"COLUMN_NAME"},     {"KEY_SEQ", false}, {"PK_NAME"}};
    std::vector<odbctest::TdsColumn> columnColumns;
    for (const char* name : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME"})
        columnColumns.push_back({name});
    for (const char* name :
         {"DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS", "COLUMN_DEF",
          "SQL_DATA_TYPE", "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE", "SS_DATA_TYPE"})
        columnColumns.push_back({name, std::string_view(name) == "TYPE_NAME" || std::string_view(name) == "REMARKS" ||
                                           std::string_view(name) == "COLUMN_DEF" ||
                                           std::string_view(name) == "IS_NULLABLE"});
    // column name, ODBC type, size, nullable, place; the texts nvarchar, which FreeTDS sends as
    // UTF-16, where the fake server reads them
    const auto column = [](const char* name, const char* type, const char* size, const char* nullable, const char* at) {
        return std::vector<std::optional<std::string>>{"prueba",     "dbo",    "MOVS",
                                                       name,         type,     "t",
                                                       size,         size,     "0",
                                                       "10",         nullable, std::nullopt,
                                                       std::nullopt, type,     std::nullopt,
                                                       size,         at,       nullable[0] == '1' ? "YES" : "NO",
                                                       "0"};
    };
    odbctest::FakeTdsServer server{[&](const std::string& sql) {
        if (sql.find("sp_pkeys") != std::string::npos)
            return odbctest::TdsReply{Kind::Rows,
                                      0,
                                      keyColumns,
                                      {{"prueba", "dbo", "MOVS", "CUENTA", "1", "PK_MOVS"},
                                       {"prueba", "dbo", "MOVS", "LINEA", "2", "PK_MOVS"}}};
        if (sql.find("sp_columns") != std::string::npos)
            return odbctest::TdsReply{Kind::Rows,
                                      0,
                                      columnColumns,
                                      {column("LINEA", "4", "10", "0", "1"), column("NOMBRE", "-9", "20", "1", "2"),
                                       column("CUENTA", "-9", "10", "0", "3")}};
        if (sql.find("trigger_events") != std::string::npos || sql.find("check_constraints") != std::string::npos ||
            sql.find("default_constraints") != std::string::npos)
            return odbctest::TdsReply{Kind::Number, 0};
        if (sql.find("@@TRANCOUNT") != std::string::npos) return odbctest::TdsReply{Kind::Number, 1};
        if (sql.find("SELECT v.n FROM") != std::string::npos)
            return odbctest::TdsReply{Kind::Rows, 0, {{"n", false}}, {{"1"}}};
        if (sql.find("INSERT INTO [MOVS]") != std::string::npos) return odbctest::TdsReply{Kind::Inserted, 2};
        if (sql.find("SELECT") != std::string::npos || sql.find("sp_") != std::string::npos)
            return odbctest::TdsReply{Kind::NoRows, 0};
        return odbctest::TdsReply{};
    }};
    auto session = odbc::openSqlServer(sqlServerAt(server.port()));
    session->setGroupClock(testclock::ManualClock().clock());
    const std::vector<std::string> columns = {"LINEA", "NOMBRE", "CUENTA"};
    const std::vector<Value> cells = {Value::integer(7), Value::text("uno"),  Value::text("K-UNO"),
                                      Value::integer(8), Value::text("dos"),  Value::text("K-DOS"),
                                      Value::integer(9), Value::text("tres"), Value::text("K-TRES")};
    RowBatch batch;
    batch.columns = columns.size();
    for (const Value& v : cells) batch.cells.push_back(&v);
    ASSERT_TRUE(session->skipsDuplicatesInBatch("MOVS"));
    std::vector<char> skipped;
    ASSERT_TRUE(session->insertBatchSkippingDuplicates("MOVS", columns, newInsertListId(), batch, skipped));
    EXPECT_EQ(skipped, (std::vector<char>{0, 1, 0}));
    session->commit();
    session.reset();

    const std::vector<std::string> sent = server.batches();
    const auto lookup = std::find_if(sent.begin(), sent.end(), [](const std::string& b) {
        return b.find(
                   "SELECT v.n FROM (VALUES (0, @P1, @P2), (1, @P3, @P4), (2, @P5, @P6)) AS v (n, k1, k2) WHERE EXISTS "
                   "(SELECT 1 FROM [MOVS] AS d WHERE d.[CUENTA] = v.k1 AND d.[LINEA] = v.k2)") != std::string::npos;
    });
    ASSERT_NE(lookup, sent.end()) << "the lookup was not sent as expected";
    // Each row's key in the key's order, declared with the key columns' own types (the values'
    // order is DuplicateLookupPlanTest's).
    EXPECT_NE(lookup->find("@P1 NVARCHAR(10),@P2 INT,@P3 NVARCHAR(10),@P4 INT,@P5 NVARCHAR(10),@P6 INT"),
              std::string::npos)
        << *lookup;
    for (const char* key : {"K-UNO", "K-DOS", "K-TRES"}) EXPECT_NE(lookup->find(key), std::string::npos) << key;
    EXPECT_EQ(lookup->find("uno"), std::string::npos) << "only key values are sent";
    const auto insert = std::find_if(sent.begin(), sent.end(), [](const std::string& b) {
        return b.find("INSERT INTO [MOVS] ([LINEA], [NOMBRE], [CUENTA]) VALUES (@P1, @P2, @P3), (@P4, @P5, @P6)") !=
               std::string::npos;
    });
    ASSERT_NE(insert, sent.end()) << "the rest was not sent as one INSERT of two rows";
    EXPECT_NE(insert->find("K-UNO"), std::string::npos);
    EXPECT_NE(insert->find("K-TRES"), std::string::npos);
    EXPECT_EQ(insert->find("K-DOS"), std::string::npos) << "the row found was written";
}

class FreeTdsSessionTest : public SqlServerConnectTest {
protected:
    // Batches mentioning FALLA are refused with 2601; SILENCIO is never answered.
    odbctest::FakeTdsServer server{[](const std::string& sql) {
        if (sql.find("FALLA") != std::string::npos) return odbctest::TdsReply{odbctest::TdsReply::Kind::Error, 2601};
        if (sql.find("@@spid") != std::string::npos) return odbctest::TdsReply{odbctest::TdsReply::Kind::Number, 55};
        if (sql.find("SILENCIO") != std::string::npos) return odbctest::TdsReply{odbctest::TdsReply::Kind::Silence, 0};
        return odbctest::TdsReply{};
    }};
    std::unique_ptr<Session> connect() { return odbc::openSqlServer(sqlServerAt(server.port())); }
};

TEST_F(FreeTdsSessionTest, ASessionKnowsItsServerAndSwitchesNocountOff) {
    auto session = connect();
    auto& odbc = dynamic_cast<odbc::OdbcSession&>(*session);
    EXPECT_EQ(odbc.dialect().backend(), odbc::Backend::SqlServer);
    EXPECT_TRUE(odbc.link().oneActiveResult());
    const std::vector<std::string> sent = server.batches();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SET NOCOUNT OFF"), sent.end()) << "batches: " << sent.size();
    session.reset();  // the port serves until the client leaves
    const auto login = server.login();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->password, "Clave;Secreta1");
}

TEST_F(FreeTdsSessionTest, AUniqueIndexRefusalArrivesAsADuplicateKey) {
    auto session = connect();
    try {
        session->query("SELECT * FROM [CUENTAS] WHERE [FALLA] = 1", {});
        ADD_FAILURE() << "the refusal was not reported";
    } catch (const Error& e) {
        ASSERT_FALSE(e.providerErrors().empty());
        EXPECT_EQ(e.providerErrors().front().nativeError, native::DuplicateKey) << e.description();
        EXPECT_NE(e.description().find("Mensaje de prueba del servidor"), std::string::npos)
            << "the server's text stays";
    }
}

// A write refused in a way that ends the whole transaction (a trigger's error, a deadlock) is
// seen by asking the server, and the group's earlier row is written again; a refusal that ends
// only the statement costs the question and nothing more.
TEST_F(SqlServerConnectTest, AWriteRefusalThatEndedTheTransactionGetsTheGroupWrittenAgain) {
    struct Case {
        long openAfterRefusal;
        long writesOfTheEarlierRow;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 2}}) {
        odbctest::FakeTdsServer own{[&](const std::string& sql) {
            if (sql.find("FALLA") != std::string::npos)
                return odbctest::TdsReply{odbctest::TdsReply::Kind::Error, 2601};
            if (sql.find("@@TRANCOUNT") != std::string::npos)
                return odbctest::TdsReply{odbctest::TdsReply::Kind::Number, c.openAfterRefusal};
            // The catalogue and the table's shape: nothing to report.
            if (sql.find("SELECT") != std::string::npos || sql.find("sp_") != std::string::npos)
                return odbctest::TdsReply{odbctest::TdsReply::Kind::NoRows, 0};
            return odbctest::TdsReply{};
        }};
        auto session = odbc::openSqlServer(sqlServerAt(own.port()));
        // The group must still hold the earlier row when the refusal comes, however slow the machine.
        session->setGroupClock(testclock::ManualClock().clock());
        session->insertRow("CUENTAS", {"CODIGO"}, {Value::text("PRIMERA")});
        try {
            session->insertRow("CUENTAS", {"CODIGO"}, {Value::text("FALLA")});
            ADD_FAILURE() << "the refusal was not reported";
        } catch (const Error& e) {
            ASSERT_FALSE(e.providerErrors().empty());
            EXPECT_EQ(e.providerErrors().front().nativeError, native::DuplicateKey) << e.description();
        }
        EXPECT_FALSE(session->broken());
        const std::vector<std::string> sent = own.batches();
        const auto mentioning = [&](const char* part) {
            return std::count_if(sent.begin(), sent.end(),
                                 [&](const std::string& b) { return b.find(part) != std::string::npos; });
        };
        EXPECT_EQ(mentioning("SELECT @@TRANCOUNT"), 1);
        EXPECT_EQ(mentioning("PRIMERA"), c.writesOfTheEarlierRow) << "open transactions: " << c.openAfterRefusal;
        // FreeTDS's rollback of a transaction the server already ended neither fails nor opens a
        // new one: the re-open statement is what keeps the replay inside a transaction.
        EXPECT_EQ(mentioning("IF @@TRANCOUNT = 0"), c.openAfterRefusal == 0 ? 1 : 0);
        session.reset();
    }
}

// A batch on SQL Server is one statement: no savepoint is set around it (with Microsoft's drivers
// the first SAVE TRANSACTION of a group finds no transaction yet). After a failed batch the server
// is asked whether the transaction is still open: still open, nothing is undone (the statement
// undid itself); ended, the group's earlier row is written again, inside a re-opened transaction.
TEST_F(SqlServerConnectTest, ABatchHasNoSavepointAndAFailedOneAsksTheServer) {
    struct Case {
        long openAfterFailure;
        long writesOfTheEarlierRow;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 2}}) {
        odbctest::FakeTdsServer own{[&](const std::string& sql) {
            using Kind = odbctest::TdsReply::Kind;
            if (sql.find("FALLA") != std::string::npos) return odbctest::TdsReply{Kind::Error, 2627};
            if (sql.find("@@TRANCOUNT") != std::string::npos)
                return odbctest::TdsReply{Kind::Number, c.openAfterFailure};
            if (sql.find("trigger_events") != std::string::npos || sql.find("default_constraints") != std::string::npos)
                return odbctest::TdsReply{Kind::Number, 0};
            if (sql.find("SELECT") != std::string::npos || sql.find("sp_") != std::string::npos)
                return odbctest::TdsReply{Kind::NoRows, 0};
            return odbctest::TdsReply{};
        }};
        auto session = odbc::openSqlServer(sqlServerAt(own.port()));
        ASSERT_GE(session->batchCapacity("CUENTAS", 1), 2u);
        // Two earlier rows of different lengths: the fake server gives no prepared-statement handle,
        // so each execution here must be a fresh prepare, which a changed declaration brings.
        session->insertRow("CUENTAS", {"CODIGO"}, {Value::text("PRIMERA")});
        session->insertRow("CUENTAS", {"CODIGO"}, {Value::text("OTRA")});
        const std::vector<Value> values = {Value::text("B1"), Value::text("FALLA")};
        RowBatch batch;
        batch.columns = 1;
        for (const Value& v : values) batch.cells.push_back(&v);
        EXPECT_FALSE(session->insertBatch("CUENTAS", {"CODIGO"}, 1, batch));
        EXPECT_FALSE(session->broken());
        const std::vector<std::string> sent = own.batches();
        const auto mentioning = [&](const char* part) {
            return std::count_if(sent.begin(), sent.end(),
                                 [&](const std::string& b) { return b.find(part) != std::string::npos; });
        };
        EXPECT_EQ(mentioning("SAVE TRANSACTION"), 0);
        EXPECT_EQ(mentioning("ROLLBACK TRANSACTION"), 0);
        EXPECT_EQ(mentioning("SELECT @@TRANCOUNT"), 1) << "the server is asked once, before anything is undone";
        EXPECT_EQ(mentioning("PRIMERA"), c.writesOfTheEarlierRow) << "open transactions: " << c.openAfterFailure;
        EXPECT_EQ(mentioning("IF @@TRANCOUNT = 0"), c.openAfterFailure == 0 ? 1 : 0);
        session.reset();
    }
}

// Writing a numbered row again takes SET IDENTITY_INSERT, which takes ALTER on the table. Without
// it, each such row is committed on its own: no replay ever has to write it again.
TEST_F(SqlServerConnectTest, WithoutAlterANumberedRowIsCommittedOnItsOwn) {
    struct Case {
        long alter;
        long commitsBeforeTheEnd;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 3}}) {
        odbctest::FakeTdsServer own{[&](const std::string& sql) {
            using Kind = odbctest::TdsReply::Kind;
            if (sql.find("HAS_PERMS_BY_NAME") != std::string::npos) return odbctest::TdsReply{Kind::Number, c.alter};
            if (sql.find("@@TRANCOUNT") != std::string::npos) return odbctest::TdsReply{Kind::Number, 1};
            if (sql.find("SCOPE_IDENTITY") != std::string::npos) return odbctest::TdsReply{Kind::InsertThenNumber, 41};
            if (sql.find("[ASIENTOS] WHERE 1 = 0") != std::string::npos)
                return odbctest::TdsReply{Kind::NumberedTable, 0};
            if (sql.find("SELECT") != std::string::npos || sql.find("sp_") != std::string::npos)
                return odbctest::TdsReply{Kind::NoRows, 0};
            return odbctest::TdsReply{};
        }};
        auto session = odbc::openSqlServer(sqlServerAt(own.port()));
        // A row of another table first: without ALTER it is committed before the numbered row.
        session->insertRow("CUENTAS", {"CODIGO"}, {Value::text("C1")});
        session->insertRow("ASIENTOS", {"CODIGO"}, {Value::text("A1")});
        session->insertRow("ASIENTOS", {"CODIGO"}, {Value::text("A22")});
        const std::vector<std::string> sent = own.batches();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "TM COMMIT"), c.commitsBeforeTheEnd) << "ALTER: " << c.alter;
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const std::string& b) { return b.find("HAS_PERMS_BY_NAME") != std::string::npos; }),
                  1)
            << "asked once per table";
        session.reset();
    }
}

// FreeTDS will not change the transaction state while a result is half read ("Could not change
// transaction status"); the link closes the result first, as it does before ending a transaction.
TEST_F(SqlServerConnectTest, AHalfReadResultDoesNotKeepAWriteGroupFromOpening) {
    odbctest::FakeTdsServer own{[](const std::string& sql) {
        using Kind = odbctest::TdsReply::Kind;
        if (sql.find("SELECT 7") != std::string::npos) return odbctest::TdsReply{Kind::Number, 7};
        if (sql.find("@@TRANCOUNT") != std::string::npos) return odbctest::TdsReply{Kind::Number, 1};
        if (sql.find("SELECT") != std::string::npos || sql.find("sp_") != std::string::npos)
            return odbctest::TdsReply{Kind::NoRows, 0};
        return odbctest::TdsReply{};
    }};
    auto session = odbc::openSqlServer(sqlServerAt(own.port()));
    // The table is looked at with the first row; the second group then opens before any statement.
    session->insertRow("CUENTAS", {"CODIGO"}, {Value::text("A1")});
    session->commit();
    std::unique_ptr<Cursor> halfRead = session->query("SELECT 7", {});
    EXPECT_NO_THROW(session->insertRow("CUENTAS", {"CODIGO"}, {Value::text("A22")}));
    const std::vector<std::string> sent = own.batches();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "TM BEGIN"), 2);
    halfRead.reset();
    session.reset();
}

}  // namespace
