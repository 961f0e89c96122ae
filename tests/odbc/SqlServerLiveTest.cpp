// The ODBC engine against a real SQL Server, when the person running the tests names one
// (EXPORTADOR_TEST_MSSQL…, see LiveServers.h); without it every case skips with a line saying how
// to run it. Each case works in a database of its own, dropped at the end. What is tried: a batch
// at the full parameter capacity goes in as one statement, long texts and binaries reach (max)
// columns whole, values the drivers would cut or refuse arrive as the server itself would store
// them, and a failure that ends the whole transaction (a trigger's ROLLBACK, an error inside a
// trigger) leaves every earlier row of the group exactly once, in a table without a key too.
#include "dbaccess/Error.h"
#include "dbaccess/odbc/OdbcSession.h"
#include "tests/common/Prerequisites.h"
#include "tests/common/ManualClock.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

using namespace dbaccess;

namespace {

class SqlServerLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
        database_ = odbctest::createSqlServerDatabase();
    }
    void TearDown() override {
        session_.reset();
        if (!database_.empty()) odbctest::dropSqlServerDatabase(database_);
    }
    Session& session() {
        if (!session_) session_ = openSession(odbctest::sqlServerSpec(database_));
        return *session_;
    }
    void run(const std::string& sql) { odbctest::runSqlServer(database_, sql); }
    std::string value(const std::string& sql) { return odbctest::querySqlServer(database_, sql); }

    std::string database_;
    std::unique_ptr<Session> session_;
};

long nativeOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const Error& e) {
        return e.providerErrors().empty() ? -1 : e.providerErrors().front().nativeError;
    }
    return 0;
}

TEST_F(SqlServerLiveTest, ABatchAtFullCapacityGoesInAsOneStatementTwice) {
    run("CREATE TABLE lote (a int, b int, c varchar(10))");
    const std::size_t rows = session().batchCapacity("lote", 3);
    ASSERT_GE(rows, 600u);
    for (int round = 0; round < 2; ++round) {
        std::vector<Value> values;
        for (std::size_t r = 0; r < rows; ++r) {
            values.push_back(Value::integer(static_cast<long>(r)));
            values.push_back(Value::integer(round));
            values.push_back(Value::text("x"));
        }
        RowBatch batch;
        batch.columns = 3;
        for (const Value& v : values) batch.cells.push_back(&v);
        EXPECT_TRUE(session().insertBatch("lote", {"a", "b", "c"}, 1, batch)) << "round " << round;
    }
    session().commit();
    EXPECT_EQ(value("SELECT COUNT(*) FROM lote"), std::to_string(2 * rows));
}

TEST_F(SqlServerLiveTest, LongTextAndBinaryReachMaxColumnsWhole) {
    run("CREATE TABLE largos (n nvarchar(max), v varchar(max), b varbinary(max))");
    std::string wide;
    for (int i = 0; i < 5000; ++i) wide += "\xC3\xB1";
    session().insertRow("largos", {"n", "v", "b"},
                        {Value::text(wide), Value::text(std::string(9000, 'x')),
                         Value::binary(std::vector<std::uint8_t>(9000, 7))});
    session().commit();
    EXPECT_EQ(value("SELECT LEN(n) FROM largos"), "5000");
    EXPECT_EQ(value("SELECT LEN(v) FROM largos"), "9000");
    EXPECT_EQ(value("SELECT DATALENGTH(b) FROM largos"), "9000");
}

TEST_F(SqlServerLiveTest, ValuesArriveAsTheServerWouldStoreThem) {
    run("CREATE TABLE valores (k int PRIMARY KEY, marca bit, importe decimal(4,2), dinero money)");
    struct Case {
        int key;
        Value mark, amount;
        const char* marks;
        const char* amounts;
    };
    const Case cases[] = {{1, Value::integer(2), Value::real(0.125), "1", "0.13"},
                          {2, Value::integer(-1), Value::real(-0.125), "1", "-0.13"},
                          {3, Value::integer(0), Value::real(0.375), "0", "0.38"}};
    for (const Case& c : cases)
        session().insertRow("valores", {"k", "marca", "importe", "dinero"},
                            {Value::integer(c.key), c.mark, c.amount, c.amount});
    session().commit();
    for (const Case& c : cases) {
        const std::string where = " FROM valores WHERE k = " + std::to_string(c.key);
        EXPECT_EQ(value("SELECT CONVERT(varchar(5), marca)" + where), c.marks) << c.key;
        EXPECT_EQ(value("SELECT CONVERT(varchar(10), importe)" + where), c.amounts) << c.key;
    }
}

// A trigger that rolls the transaction back ends the group's transaction; the group is written
// again, once, and a refusal that ends only its statement leaves it alone.
TEST_F(SqlServerLiveTest, ATransactionTheServerEndedIsWrittenAgainOnce) {
    run("CREATE TABLE sinclave (codigo varchar(10), n int)");
    run("CREATE TRIGGER sinclave_falla ON sinclave AFTER INSERT AS "
        "IF EXISTS (SELECT 1 FROM inserted WHERE codigo = 'FALLA') ROLLBACK TRANSACTION");
    session().setGroupClock(testclock::ManualClock().clock());  // one group, however slow the server
    for (int i = 1; i <= 50; ++i)
        session().insertRow("sinclave", {"codigo", "n"}, {Value::text("A" + std::to_string(i)), Value::integer(i)});
    EXPECT_EQ(nativeOf([&] {
                  session().insertRow("sinclave", {"codigo", "n"}, {Value::text("FALLA"), Value::integer(0)});
              }),
              3609);
    session().insertRow("sinclave", {"codigo", "n"}, {Value::text("ULTIMA"), Value::integer(51)});
    session().commit();
    EXPECT_FALSE(session().broken());
    EXPECT_EQ(value("SELECT COUNT(*) FROM sinclave"), "51");
    EXPECT_EQ(value("SELECT COUNT(DISTINCT codigo) FROM sinclave"), "51");
    EXPECT_EQ(value("SELECT COUNT(*) FROM sinclave WHERE codigo = 'FALLA'"), "0");
}

TEST_F(SqlServerLiveTest, ADuplicateInsideAGroupLosesNoOtherRow) {
    run("CREATE TABLE cuentas (codigo varchar(10) PRIMARY KEY, nombre varchar(20) NOT NULL)");
    session().insertRow("cuentas", {"codigo", "nombre"}, {Value::text("A1"), Value::text("uno")});
    EXPECT_EQ(nativeOf([&] {
                  session().insertRow("cuentas", {"codigo", "nombre"}, {Value::text("A1"), Value::text("dos")});
              }),
              native::DuplicateKey);
    EXPECT_EQ(nativeOf([&] {
                  session().insertRow("cuentas", {"codigo", "nombre"}, {Value::text("A2"), Value()});
              }),
              native::NullNotAllowed);
    session().insertRow("cuentas", {"codigo", "nombre"}, {Value::text("A3"), Value::text("tres")});
    session().commit();
    EXPECT_EQ(value("SELECT COUNT(*) FROM cuentas"), "2");
}

// A column whose default draws from a sequence numbers rows as an identity column does, and its
// numbers do not roll back with a failed batch either: such a table is written row by row, while
// the same table with a plain default takes batches.
TEST_F(SqlServerLiveTest, AColumnNumberedByASequenceKeepsItsTableOutOfBatches) {
    run("CREATE SEQUENCE numeros START WITH 1");
    run("CREATE TABLE numerada (n int NOT NULL CONSTRAINT numerada_n DEFAULT (NEXT VALUE FOR numeros), "
        "texto varchar(10))");
    run("CREATE TABLE sencilla (n int NOT NULL CONSTRAINT sencilla_n DEFAULT (7), texto varchar(10))");
    EXPECT_GE(session().batchCapacity("sencilla", 1), 2u);
    if (odbctest::sqlServerIsBabelfish()) {
        // Babelfish writes the default as PostgreSQL's nextval('…') in sys.default_constraints, where
        // SQL Server keeps the T-SQL it was given: the table is not seen as numbered there.
        EXPECT_EQ(value("SELECT COUNT(*) FROM sys.default_constraints WHERE definition LIKE N'%NEXT VALUE FOR%'"), "0")
            << "Babelfish keeps NEXT VALUE FOR now; remove the departure";
        return;
    }
    EXPECT_EQ(session().batchCapacity("numerada", 1), 0u);
}

// Under "Ignorar Datos Duplicados" a batch asks the server which of its rows the primary key already
// holds, skips those and writes the others itself. The table is named in another letter case than
// it was created with, which names the same table under the server's usual case-insensitive
// collations (and is how Babelfish's table list spells every name): the columns' types must still
// be known, or no row found can be skipped.
TEST_F(SqlServerLiveTest, ABatchSkipsTheRowsItsKeyAlreadyHolds) {
    run("CREATE TABLE CLAVES (CODIGO varchar(12) NOT NULL PRIMARY KEY, NOMBRE varchar(12), N int, "
        "IMPORTE numeric(15,2), FECHA date)");
    run("INSERT INTO CLAVES (CODIGO, NOMBRE, N) VALUES ('A1', 'uno', 1), ('A3', 'tres', 3)");
    ASSERT_TRUE(session().skipsDuplicatesInBatch("claves"));
    std::vector<Value> values;
    for (int i = 1; i <= 4; ++i) {
        values.push_back(Value::text("A" + std::to_string(i)));
        values.push_back(Value::text("nandu " + std::to_string(i)));
        values.push_back(Value::integer(10 + i));
        values.push_back(Value::real(-12345.25));
        values.push_back(i == 3 ? Value() : Value::text("2015-03-12"));
    }
    RowBatch batch;
    batch.columns = 5;
    for (const Value& v : values) batch.cells.push_back(&v);
    std::vector<char> skipped;
    ASSERT_TRUE(session().insertBatchSkippingDuplicates("claves", {"CODIGO", "NOMBRE", "N", "IMPORTE", "FECHA"}, 1,
                                                        batch, skipped));
    EXPECT_EQ(skipped, (std::vector<char>{1, 0, 1, 0}));
    session().commit();
    EXPECT_EQ(value("SELECT COUNT(*) FROM CLAVES"), "4");
    EXPECT_EQ(value("SELECT SUM(N) FROM CLAVES"), "30");
}

}  // namespace
