// The row total an ODBC server gives the progress bar: the planner's figure read from a
// PostgreSQL plan line, an exact count through a driver that counts (the SQLite ODBC driver), and
// on a live PostgreSQL server the planner's estimate, asked without ever spoiling the transaction
// of a cursor that is open on the same session.
#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/RowCount.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <optional>

using namespace dbaccess;

namespace {

TEST(OdbcRowCount, ThePlannersFigureIsReadFromThePlansFirstLine) {
    const struct {
        const char* line;
        std::optional<long long> rows;
    } cases[] = {
        {"Seq Scan on \"CLIENTES\"  (cost=0.00..18.10 rows=810 width=68)", 810},
        {"Seq Scan on t  (cost=0.00..1.04 rows=1 width=4)", 1},
        {"Result  (cost=0.00..0.01 rows=0 width=0)", 0},
        {"Seq Scan on rows_table  (cost=0.00..1.04 width=4)", std::nullopt},
        {"Index Scan (rows=)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(odbc::plannedRows(c.line), c.rows) << c.line;
}

TEST(OdbcRowCount, ADriverThatCountsGivesTheExactFigureAndNothingForWhatItRefuses) {
    if (!QFile::exists(odbctest::kSqliteOdbcDriver)) SKIP_WITHOUT_PREREQUISITE("no SQLite ODBC driver");
    QTemporaryDir dir;
    const std::string path = dir.filePath("cuenta.sqlite").toStdString();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t (a INTEGER, f TEXT); INSERT INTO t VALUES (1, '2024-01-01'),"
                           " (2, '2024-03-01'), (3, '2024-07-01');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    Connection conn;
    conn.Open(odbctest::sqliteOdbcSpec(path));
    Session& session = conn.session();
    const struct {
        const char* source;
        std::optional<long long> rows;
    } cases[] = {
        {"t", 3},
        {"SELECT * FROM t WHERE f >= {d '2024-02-01'}", 2},
        {"no_such_table", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session.countRows(session.translateSql(c.source)), c.rows) << c.source;
        EXPECT_EQ(conn.errors().Count(), 0) << c.source;
        EXPECT_FALSE(session.broken()) << c.source;
    }
}

TEST(OdbcRowCount, PostgresGivesThePlannersEstimateBesideAnOpenCursor) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    const std::string database = odbctest::createPostgresDatabase();
    odbctest::runPsql(database,
                      "CREATE TABLE \"MV_ASIENTOS\" (\"ID\" integer, \"FECHA\" date);"
                      "INSERT INTO \"MV_ASIENTOS\" SELECT g, DATE '2024-01-01' + g FROM generate_series(1, 5000) g;"
                      "ANALYZE \"MV_ASIENTOS\";");
    Connection conn;
    conn.Open(odbctest::postgresSpec(database));
    Session& session = conn.session();
    // A streamed read keeps its server-side cursor inside a transaction, fetching 2000 rows at a
    // time: the rows after the first batch come only if the transaction is still good.
    Recordset open;
    open.Open("MV_ASIENTOS", conn, adOpenForwardOnly, adLockReadOnly, -1);
    const std::optional<long long> all = session.countRows(session.translateSql("MV_ASIENTOS"));
    const std::optional<long long> dated = session.countRows(
        session.translateSql("SELECT * FROM \"MV_ASIENTOS\" WHERE \"FECHA\" >= {d '2024-12-01'}"));
    const std::optional<long long> refused = session.countRows(session.translateSql("no_such_table"));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, 5000) << "an analysed table's estimate is its row count";
    ASSERT_TRUE(dated.has_value());
    EXPECT_LT(*dated, *all);
    EXPECT_FALSE(refused.has_value());
    // The open cursor still reads every row: nothing spoiled its transaction.
    long rows = 0;
    for (; !open.EOF(); open.MoveNext()) ++rows;
    EXPECT_EQ(rows, 5000);
    EXPECT_EQ(conn.errors().Count(), 0);
}

}  // namespace
