// The batched copy against the row copy with the live PostgreSQL server as destination: the same
// generated tables as on SQLite (with varchar(12) columns, so values too long for them are refused
// by the server), each run twice on an emptied database. The server's sequences are not
// transactional — a failed batch uses up numbers just as a failed row does — so a column the
// server numbers is compared by the order of its numbers, not by the numbers themselves, and rows
// of other tables in the order of their values (an update moves a row on disk); every value, every
// dialog and every account must be the same.
#include "DifferentialRun.h"
#include "tests/common/Prerequisites.h"

#include <cstdlib>

namespace transfer_tests {
namespace {

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

class PostgresDestination {
public:
    PostgresDestination() {
        settings.provider = std::string(dbaccess::kSqlProvider);
        settings.server = "Driver={PostgreSQL Unicode};Server=" + env("EXPORTADOR_TEST_PG_HOST", "127.0.0.1") +
                          ";Port=" + env("EXPORTADOR_TEST_PG_PORT", "");
        settings.database = env("EXPORTADOR_TEST_PG_DATABASE", "exportador_test");
        settings.user = env("EXPORTADOR_TEST_PG_USER", "postgres");
        backend.name = "PostgreSQL";
        backend.prepare = [this](const std::vector<std::string>& sql) {
            std::vector<std::string> all = {"DROP SCHEMA IF EXISTS diferencial CASCADE", "CREATE SCHEMA diferencial"};
            all.insert(all.end(), sql.begin(), sql.end());
            run(all);
        };
        backend.open = [this] { return dbaccess::openSession(withSchema()); };
        backend.dump = [this] { return dump(); };
    }

    DestinationBackend backend;

private:
    // Every connection of the test works in a schema of its own, so nothing else on the server is
    // touched.
    dbaccess::ConnectSettings withSchema() const {
        dbaccess::ConnectSettings s = settings;
        s.server += ";ConnSettings={SET search_path TO diferencial}";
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
                                            "WHERE table_schema = 'diferencial' ORDER BY table_name")) {
            QStringList columns, numbered;
            for (const QString& col : rows(c, "SELECT column_name || '|' || coalesce(column_default, '') "
                                              "FROM information_schema.columns WHERE table_schema = 'diferencial' "
                                              "AND table_name = '" + table.toStdString() + "' ORDER BY ordinal_position")) {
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
    dbaccess::ConnectSettings settings;
};

TEST(PostgresBatchedCopyDifferential, GeneratedTablesComeOutTheSameBatched) {
    if (env("EXPORTADOR_TEST_PG_PORT", "").empty())
        SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
    PostgresDestination server;
    std::size_t rowsInBatches = 0;
    int batches = 0;
    for (const Scenario& sc : generatedScenarios(424242, 24, true)) {
        const RunOutcome byRow = runScenario(sc, transfer::CopyMode::RowByRow, &server.backend);
        const RunOutcome batched = runScenario(sc, transfer::CopyMode::Batched, &server.backend);
        EXPECT_EQ(batched.destination, byRow.destination) << sc.name;
        EXPECT_EQ(batched.dialogs, byRow.dialogs) << sc.name;
        EXPECT_EQ(batched.unanswered, byRow.unanswered) << sc.name;
        if (HasFailure()) return;
        rowsInBatches += batched.batchRowsWritten;
        batches += batched.batchesTried;
    }
    EXPECT_GT(rowsInBatches, 500u) << "the batched path wrote too few rows to prove anything (" << batches
                                    << " batches tried)";
}

}  // namespace
}  // namespace transfer_tests
