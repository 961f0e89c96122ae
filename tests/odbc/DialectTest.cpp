// The per-server differences decided from the DBMS name, the base table of simple queries, and
// the mapping of other servers' constraint errors to SQL Server's numbers.
#include "dbaccess/odbc/OdbcDiagnostics.h"
#include "dbaccess/odbc/OdbcDialect.h"
#include "dbaccess/odbc/SingleTable.h"

#include <gtest/gtest.h>

using namespace dbaccess;
using namespace dbaccess::odbc;

namespace {

TEST(OdbcDialectTest, ProductIsToldFromTheDbmsName) {
    EXPECT_EQ(backendFromDbmsName("Microsoft SQL Server"), Backend::SqlServer);
    EXPECT_EQ(backendFromDbmsName("ACCESS"), Backend::Access);
    EXPECT_EQ(backendFromDbmsName("PostgreSQL"), Backend::PostgreSql);
    EXPECT_EQ(backendFromDbmsName("SQLite"), Backend::Sqlite);
    EXPECT_EQ(backendFromDbmsName("Oracle"), Backend::Other);
    EXPECT_FALSE(Dialect(Backend::Other).groupsWrites()) << "unknown servers commit every write alone";
    EXPECT_TRUE(Dialect(Backend::PostgreSql).failedStatementSpoilsTransaction());
}

TEST(OdbcDialectTest, IdentifiersAreQuotedWithTheServersQuotes) {
    EXPECT_EQ(Dialect(Backend::SqlServer).quoteIdentifier("a]b c"), "[a]]b c]");
    EXPECT_EQ(Dialect(Backend::Access).quoteIdentifier("x"), "[x]");
    EXPECT_EQ(Dialect(Backend::PostgreSql).quoteIdentifier("Mi \"campo\""), "\"Mi \"\"campo\"\"\"");
}

TEST(OdbcDialectTest, TranslateSqlMovesTopToLimitOnlyWhereNeeded) {
    struct Case {
        Backend backend;
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {Backend::PostgreSql, "SELECT TOP 1 * FROM CLIENTES", "SELECT * FROM CLIENTES LIMIT 1"},
        {Backend::Sqlite, "select top 25 a, b from t where x = 'TOP 3';", "select a, b from t where x = 'TOP 3' LIMIT 25"},
        {Backend::SqlServer, "SELECT TOP 1 * FROM CLIENTES", "SELECT TOP 1 * FROM CLIENTES"},
        {Backend::PostgreSql, "SELECT * FROM t WHERE FECHA >= {d '2003-02-01'}", "SELECT * FROM t WHERE FECHA >= {d '2003-02-01'}"},
        {Backend::PostgreSql, "SELECT TOPE FROM t", "SELECT TOPE FROM t"},
        {Backend::PostgreSql, "MA_CUENTAS", "SELECT * FROM \"MA_CUENTAS\""},
        {Backend::SqlServer, " Tabla rara ", "SELECT * FROM [Tabla rara]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Dialect(c.backend).translateSql(c.sql), c.expected) << c.sql;
}

TEST(OdbcDialectTest, SimpleQueriesNameTheirTable) {
    const Dialect pg(Backend::PostgreSql), ss(Backend::SqlServer);
    EXPECT_EQ(singleTableOf("SELECT * FROM MA_CUENTAS WHERE CODIGO = 'A1'", pg), "ma_cuentas");
    EXPECT_EQ(singleTableOf("SELECT * FROM MA_CUENTAS WHERE CODIGO = 'A1'", ss), "MA_CUENTAS");
    EXPECT_EQ(singleTableOf("SELECT TOP 1 * FROM [Tabla [x]] y]", ss), "Tabla [x] y");
    EXPECT_EQ(singleTableOf("SELECT * FROM dbo.\"Mi \"\"t\"\"\" ORDER BY 1", pg), "Mi \"t\"");
    EXPECT_EQ(singleTableOf("SELECT * FROM a, b", pg), "");
    EXPECT_EQ(singleTableOf("SELECT * FROM a JOIN b ON a.x = b.x", pg), "");
    EXPECT_EQ(singleTableOf("SELECT (SELECT 1 FROM z) FROM t", pg), "t");
    EXPECT_EQ(singleTableOf("SELECT 'FROM x' AS c", pg), "");
}

TEST(OdbcDiagnosticsTest, ConstraintFailuresGetSqlServerNumbersAndKeepTheirText) {
    std::vector<ProviderError> records = {
        {7, "23505", "ERROR: duplicate key value violates unique constraint", "ODBC"},
        {7, "23502", "ERROR: null value in column \"x\" violates not-null constraint", "ODBC"},
        {19, "HY000", "[SQLite]UNIQUE constraint failed: t.a (19)", "ODBC"},
        {19, "23000", "[SQLite]NOT NULL constraint failed: t.b (19)", "ODBC"},
        {1, "42P01", "ERROR: relation \"x\" does not exist", "ODBC"},
    };
    const std::vector<long> expected = {2627, 515, 2627, 515, 1};
    Dialect(Backend::PostgreSql).mapNativeNumbers(records);
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].nativeError, expected[i]) << records[i].description;
    EXPECT_EQ(records[0].description, "ERROR: duplicate key value violates unique constraint");
}

TEST(OdbcDiagnosticsTest, PasswordsAreBlottedFromDriverTextAndLostLinksAreSeen) {
    std::vector<ProviderError> records = {{0, "28000", "login failed for PWD=Secreto1;UID=sa", "ODBC"}};
    hideSecret(records, "Secreto1");
    EXPECT_EQ(records[0].description, "login failed for PWD=****;UID=sa");
    EXPECT_FALSE(reportsLostLink(records));
    records.push_back({0, "08S01", "Communication link failure", "ODBC"});
    EXPECT_TRUE(reportsLostLink(records));
}

}  // namespace
