// The batched copy against the row copy with a real SQL Server as destination, when one is named
// (EXPORTADOR_TEST_MSSQL…, tests/odbc/LiveServers.h); without it the case skips with a line saying
// how to run it. The same generated tables as on PostgreSQL (varchar(12) columns, so values too long
// for them are refused by the server), their destination statements spelled for SQL Server, each
// run twice on a database of the test's own that is emptied before each run and dropped at the end.
// Identity numbers are not transactional, so a numbered column is compared by the order of its
// numbers; every value, every dialog and every account must be the same.
#include "DifferentialRun.h"
#include "tests/odbc/LiveServers.h"

namespace transfer_tests {
namespace {

// A destination statement of the generated scenarios in SQL Server's words.
std::string forSqlServer(std::string sql) {
    const std::string serial = "SERIAL PRIMARY KEY";
    if (const auto at = sql.find(serial); at != std::string::npos)
        sql.replace(at, serial.size(), "INT IDENTITY(1,1) PRIMARY KEY");
    const std::string ignoreConflict = " ON CONFLICT DO NOTHING";
    if (sql.size() > ignoreConflict.size() &&
        sql.compare(sql.size() - ignoreConflict.size(), ignoreConflict.size(), ignoreConflict) == 0)
        sql = "BEGIN TRY " + sql.substr(0, sql.size() - ignoreConflict.size()) + " END TRY BEGIN CATCH END CATCH";
    return sql;
}

class SqlServerDestination {
public:
    SqlServerDestination() : database_(odbctest::createSqlServerDatabase()) {
        backend.name = "SqlServer";
        backend.prepare = [this](const std::vector<std::string>& sql) {
            for (const QString& table : rows("SELECT name FROM sys.tables ORDER BY name"))
                odbctest::runSqlServer(database_, "DROP TABLE [" + table.toStdString() + "]");
            for (const std::string& statement : sql) odbctest::runSqlServer(database_, forSqlServer(statement));
        };
        backend.open = [this] { return dbaccess::openSession(odbctest::sqlServerSpec(database_)); };
        backend.dump = [this] { return dump(); };
    }
    ~SqlServerDestination() {
        try {
            odbctest::dropSqlServerDatabase(database_);
        } catch (const std::exception&) {
            // A database left behind is named after this process; the next run drops it first.
        }
    }

    DestinationBackend backend;

private:
    QStringList rows(const std::string& sql) {
        dbaccess::Connection c;
        c.Open(odbctest::sqlServerSpec(database_));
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
        c.Close();
        return out;
    }
    QStringList dump() {
        QStringList out;
        for (const QString& table : rows("SELECT name FROM sys.tables ORDER BY name")) {
            QStringList columns, numbered;
            for (const QString& col :
                 rows("SELECT name + '|' + CONVERT(varchar(1), is_identity) FROM sys.columns WHERE "
                      "object_id = OBJECT_ID(N'[" +
                      table.toStdString() + "]') ORDER BY column_id")) {
                const QString name = col.section(QLatin1Char('|'), 0, 0);
                if (col.section(QLatin1Char('|'), 1) == QStringLiteral("1"))
                    numbered << QStringLiteral("[%1]").arg(name);
                else
                    columns << QStringLiteral("[%1]").arg(name);
            }
            QStringList positions;
            for (int i = 1; i <= columns.size(); ++i) positions << columns[i - 1];
            const std::string sql =
                numbered.isEmpty()
                    ? QStringLiteral("SELECT 0, %1 FROM [%2] ORDER BY %3")
                          .arg(columns.join(QStringLiteral(", ")), table, positions.join(QStringLiteral(", ")))
                          .toStdString()
                    : QStringLiteral("SELECT ROW_NUMBER() OVER (ORDER BY %1), %2 FROM [%3] ORDER BY 1")
                          .arg(numbered.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")), table)
                          .toStdString();
            for (const QString& row : rows(sql)) out << table + QStringLiteral(": ") + row;
        }
        return out;
    }
    std::string database_;
};

TEST(SqlServerBatchedCopyDifferential, GeneratedTablesComeOutTheSameBatched) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) GTEST_SKIP() << why;
    SqlServerDestination server;
    const BatchedTotals totals = expectSameBothWays(generatedScenarios(424242, 24, true), &server.backend);
    if (HasFailure()) return;
    EXPECT_GT(totals.batchRowsWritten, 500u)
        << "the batched path wrote too few rows to prove anything (" << totals.batchesTried << " batches tried)";
}

// The next day's import on a real SQL Server: the batches find their rows already present by the
// primary key with one query each and write the rest, against the row copy's discards; named
// scenarios (keys that differ only in letter case or trailing blanks are duplicates under the
// server's usual collations, which the lookup leaves to the server) and generated ones.
TEST(SqlServerBatchedCopyDifferential, NextDaysImportsComeOutTheSameBatched) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) GTEST_SKIP() << why;
    SqlServerDestination server;
    std::vector<Scenario> scenarios = rerunScenarios();
    for (Scenario& sc : generatedScenarios(777, 16, true, true)) scenarios.push_back(std::move(sc));
    const BatchedTotals totals = expectSameBothWays(scenarios, &server.backend);
    if (HasFailure()) return;
    EXPECT_GT(totals.batchRowsSkipped, 1000u) << "the batches hardly skipped duplicates themselves";
}

}  // namespace
}  // namespace transfer_tests
