// The live PostgreSQL server through ODBC as destination (the throwaway server that the test
// script starts): names that PostgreSQL folds to lower case are still reached when the list
// spells them in capitals, and the existing-row update of MA_CUENTAS works on a server that
// refuses pasted quotes and binds values by type.
#include "TransferFixture.h"
#include "tests/common/Prerequisites.h"

#include <cstdlib>

namespace transfer_tests {
namespace {

class PostgresTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        const char* port = std::getenv("EXPORTADOR_TEST_PG_PORT");
        // Without a port there is no server to reach, so the test is skipped rather than failed;
        // an empty value counts as unset too.
        if (!port || !*port)
            SKIP_WITHOUT_PREREQUISITE("EXPORTADOR_TEST_PG_PORT is not set: no PostgreSQL test server running");
        settings.provider = std::string(dbaccess::kSqlProvider);
        settings.server = std::string("Driver={PostgreSQL Unicode};Server=") +
                          env("EXPORTADOR_TEST_PG_HOST", "127.0.0.1") + ";Port=" + port;
        settings.database = env("EXPORTADOR_TEST_PG_DATABASE", "exportador_test");
        settings.user = env("EXPORTADOR_TEST_PG_USER", "postgres");
    }
    // Gives the variable's value, or `fallback` when it is unset or empty.
    static std::string env(const char* name, const char* fallback) {
        const char* v = std::getenv(name);
        return v && *v ? v : fallback;
    }

    // Runs statements on the server through a connection of our own.
    void onServer(std::initializer_list<const char*> statements) {
        dbaccess::Connection c;
        c.Open(settings);
        for (const char* sql : statements) {
            // Each statement's cursor is dropped at once; only its effect on the server matters.
            std::unique_ptr<dbaccess::Cursor> ignored = c.session().query(sql, {});
        }
        // The commit makes the table and rows visible to the separate connection that the transfer
        // opens.
        c.session().commit();
        c.Close();
    }
    // Reads every row of `sql` on its own connection, each row's columns as text joined by "|",
    // such as "2.2|Banco|30.00".
    QStringList serverRows(const char* sql) {
        dbaccess::Connection c;
        c.Open(settings);
        dbaccess::Recordset rs;
        rs.Open(sql, c, dbaccess::adOpenForwardOnly, dbaccess::adLockReadOnly, -1);
        QStringList out;
        while (!rs.EOF()) {
            QStringList cols;
            for (std::int16_t i = 0; i < rs.fields().Count(); ++i)
                cols << QString::fromStdString(rs.fields().Item(i).value().toText());
            out << cols.join(QLatin1Char('|'));
            rs.MoveNext();
        }
        rs.Close();
        c.Close();
        return out;
    }

    dbaccess::ConnectSettings settings;
};

TEST_F(PostgresTest, MaCuentasReachesLowerCaseTableAndUpdatesTheExistingRow) {
    // The table is created in lower case, as PostgreSQL folds unquoted names, while the source and
    // the list spell it MA_CUENTAS; the 'O''Brien' key makes the update carry a quote.
    onServer({"DROP TABLE IF EXISTS ma_cuentas",
              "CREATE TABLE ma_cuentas (codigo varchar(20) PRIMARY KEY, nombre varchar(40), saldo numeric(12,2))",
              "INSERT INTO ma_cuentas VALUES ('1.1', 'Caja', 10), ('O''Brien', 'Cliente', 0)"});
    source->exec({"CREATE TABLE MA_CUENTAS (CODIGO TEXT, NOMBRE TEXT, SALDO NUMERIC)",
                  "INSERT INTO MA_CUENTAS VALUES ('O''Brien', 'Cliente OB', 5.5), ('2.2', 'Banco', 30), "
                  "('1.1', 'Caja chica', 20.25)"});
    // The SQLite source session is wrapped in a FaultySession, and its raw pointer is kept in
    // sourceSession before ownership moves to the source link.
    auto faulty = std::make_unique<FaultySession>(dbaccess::openSession(sqliteSpec(source->path())));
    sourceSession = faulty.get();
    objects.SourceLink().Connection().OpenWith(std::move(faulty));
    objects.DestLink().Connection().Open(settings);
    form.list.AddItem("MA_CUENTAS");
    select({0});
    importar();

    EXPECT_TRUE(errorDialogs().empty());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Finalizado");
    // Keys 1.1 and O'Brien already existed and 2.2 did not, hence one inserted and two updated;
    // numeric(12,2) shows 30 as 30.00 and 5.5 as 5.50.
    EXPECT_EQ(serverRows("SELECT codigo, nombre, saldo FROM ma_cuentas ORDER BY codigo"),
              (QStringList{"1.1|Caja chica|20.25", "2.2|Banco|30.00", "O'Brien|Cliente OB|5.50"}));
    const Account a = onlyAccount();
    EXPECT_EQ(a.inserted, 1);
    EXPECT_EQ(a.updated, 2);
    // The destination connection is closed before the table is dropped through another connection.
    objects.DestLink().Connection().Close();
    onServer({"DROP TABLE ma_cuentas"});
}

}  // namespace
}  // namespace transfer_tests
