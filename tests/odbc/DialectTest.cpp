// The per-server differences decided from the DBMS name, the base table of simple queries, and
// the mapping of other servers' constraint errors to SQL Server's numbers.
#include "dbaccess/odbc/OdbcDiagnostics.h"
#include "dbaccess/odbc/OdbcDialect.h"
#include "dbaccess/odbc/OdbcLink.h"
#include "dbaccess/odbc/ServerMadeColumns.h"
#include "dbaccess/odbc/SingleTable.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        {Backend::Sqlite, "select top 25 a, b from t where x = 'TOP 3';",
         "select a, b from t where x = 'TOP 3' LIMIT 25"},
        {Backend::SqlServer, "SELECT TOP 1 * FROM CLIENTES", "SELECT TOP 1 * FROM CLIENTES"},
        {Backend::PostgreSql, "SELECT * FROM t WHERE FECHA >= {d '2003-02-01'}",
         "SELECT * FROM t WHERE FECHA >= {d '2003-02-01'}"},
        // SQL Server reads 'yyyymmdd' alike under every language; FreeTDS would send 'yyyy-mm-dd'.
        {Backend::SqlServer, "SELECT * FROM t WHERE FECHA >= {d '2003-02-01'}",
         "SELECT * FROM t WHERE FECHA >= '20030201'"},
        {Backend::SqlServer, "SELECT TOP 1 * FROM t WHERE F >= { D  '1999-12-31' } AND G < {d '2000-01-02'}",
         "SELECT TOP 1 * FROM t WHERE F >= '19991231' AND G < '20000102'"},
        {Backend::SqlServer, "SELECT * FROM t WHERE x = 'a {d ''2003-02-01''} b'",
         "SELECT * FROM t WHERE x = 'a {d ''2003-02-01''} b'"},
        {Backend::SqlServer, "SELECT * FROM [O'Brien {d '2003-02-01'}]]x] WHERE F >= {d '2003-02-01'}",
         "SELECT * FROM [O'Brien {d '2003-02-01'}]]x] WHERE F >= '20030201'"},
        {Backend::SqlServer, "SELECT * FROM t WHERE F >= {d '2003-2-1'}", "SELECT * FROM t WHERE F >= {d '2003-2-1'}"},
        {Backend::PostgreSql, "SELECT TOPE FROM t", "SELECT TOPE FROM t"},
        {Backend::PostgreSql, "MA_CUENTAS", "SELECT * FROM \"MA_CUENTAS\""},
        {Backend::SqlServer, " Tabla rara ", "SELECT * FROM [Tabla rara]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Dialect(c.backend).translateSql(c.sql), c.expected) << c.sql;
}

// What a SQL Server session sends for its writes and its questions to the server, as texts: none
// of it can be run here, so the texts themselves are the check.
TEST(OdbcDialectTest, SqlServerStatementTexts) {
    const Dialect ss(Backend::SqlServer), pg(Backend::PostgreSql), lite(Backend::Sqlite);
    struct Case {
        const char* what;
        std::string got, expected;
    };
    const Case cases[] = {
        {"insert without a number", ss.insertSql("[T]", {"[A]", "[B]"}), "INSERT INTO [T] ([A], [B]) VALUES (?, ?)"},
        {"insert giving back its number in the same batch", ss.insertSql("[T]", {"[A]"}, "[ID]"),
         "INSERT INTO [T] ([A]) VALUES (?); SELECT SCOPE_IDENTITY()"},
        {"insert of default values giving back its number", ss.insertSql("[T]", {}, "[ID]"),
         "INSERT INTO [T] DEFAULT VALUES; SELECT SCOPE_IDENTITY()"},
        {"postgres returns its number", pg.insertSql("\"t\"", {"\"a\""}, "\"id\""),
         "INSERT INTO \"t\" (\"a\") VALUES (?) RETURNING \"id\""},
        {"replay with the number given the first time", ss.insertWithNumberSql("[T x]", {"[A]", "[ID]"}),
         "SET IDENTITY_INSERT [T x] ON; INSERT INTO [T x] ([A], [ID]) VALUES (?, ?); SET IDENTITY_INSERT [T x] OFF"},
        {"postgres replay", pg.insertWithNumberSql("\"t\"", {"\"id\""}),
         "INSERT INTO \"t\" (\"id\") OVERRIDING SYSTEM VALUE VALUES (?)"},
        {"open transactions", ss.openTransactionsQuery().value_or(""), "SELECT @@TRANCOUNT"},
        {"transaction reopened only where nothing else will", ss.reopenTransactionSql().value_or(""),
         "IF @@TRANCOUNT = 0 AND (@@OPTIONS & 2) = 0 BEGIN TRANSACTION"},
        {"session setup", ss.sessionSetup().empty() ? "" : ss.sessionSetup().front(), "SET NOCOUNT OFF"},
        {"the schema a bare name reaches", ss.schemaOfTableQuery().value_or(""),
         "SELECT OBJECT_SCHEMA_NAME(OBJECT_ID(?))"},
        {"columns the server makes", ss.serverMadeColumnsQuery().value_or(""),
         "SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?) AND (is_computed = 1 OR system_type_id = 189)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_TRUE(ss.returnsNumberWithInsert());
    EXPECT_FALSE(ss.lastNumberQuery().has_value()) << "@@IDENTITY would give a trigger's number";
    EXPECT_EQ(lite.lastNumberQuery().value_or(""), "SELECT last_insert_rowid()");
    EXPECT_TRUE(ss.oneActiveResult());
    EXPECT_EQ(lite.reopenTransactionSql().value_or(""), "BEGIN");
    EXPECT_FALSE(pg.reopenTransactionSql().has_value()) << "PostgreSQL never ends a transaction on its own";
    for (const Dialect& other : {pg, lite}) {
        EXPECT_FALSE(other.openTransactionsQuery().has_value());
        EXPECT_FALSE(other.schemaOfTableQuery().has_value());
        EXPECT_FALSE(other.serverMadeColumnsQuery().has_value());
        EXPECT_TRUE(other.sessionSetup().empty());
        EXPECT_FALSE(other.oneActiveResult());
    }
}

// A batch is one multi-row INSERT: within each server's limits on rows in a VALUES list and on
// parameters in a statement (SQL Server: 1,000 rows, and 2,100 parameters a call counting the
// three of sp_prepexec, so the batches stay at 2,000), and none where the engine does not know the
// server, nor on a SQL Server older than 2008, which has no multi-row VALUES.
TEST(OdbcDialectTest, MultiRowInsertsStayWithinTheServersLimits) {
    const struct {
        Backend backend;
        std::size_t columns, capacity;
    } cases[] = {
        {Backend::SqlServer, 1, 1000}, {Backend::SqlServer, 2, 1000},  {Backend::SqlServer, 3, 666},
        {Backend::SqlServer, 7, 285},  {Backend::SqlServer, 10, 200},  {Backend::SqlServer, 2000, 1},
        {Backend::SqlServer, 2001, 0}, {Backend::PostgreSql, 10, 749}, {Backend::PostgreSql, 300, 24},
        {Backend::Sqlite, 10, 1000},   {Backend::Access, 10, 0},       {Backend::Other, 10, 0},
        {Backend::PostgreSql, 0, 0},
    };
    for (const auto& c : cases) {
        const std::size_t capacity = Dialect(c.backend).multiRowInsertCapacity(c.columns);
        EXPECT_EQ(capacity, c.capacity) << static_cast<int>(c.backend) << " with " << c.columns << " columns";
    }
    // Every full batch leaves room for sp_prepexec's own three parameters.
    for (std::size_t columns = 1; columns <= 2100; ++columns)
        EXPECT_LE(Dialect(Backend::SqlServer).multiRowInsertCapacity(columns) * columns, 2097u) << columns;
    // And no PostgreSQL statement outgrows the parameter description libpq takes (30,000 bytes).
    for (std::size_t columns = 1; columns <= 8000; ++columns)
        EXPECT_LE(Dialect(Backend::PostgreSql).multiRowInsertCapacity(columns) * columns, 7498u) << columns;

    const struct {
        Backend backend;
        int version;
        std::size_t capacity;
    } versions[] = {{Backend::SqlServer, 9, 0},
                    {Backend::SqlServer, 10, 666},
                    {Backend::SqlServer, 16, 666},
                    {Backend::SqlServer, 0, 666},
                    {Backend::PostgreSql, 9, 1000}};
    for (const auto& v : versions)
        EXPECT_EQ(Dialect(v.backend).multiRowInsertCapacity(3, v.version), v.capacity)
            << static_cast<int>(v.backend) << " version " << v.version;
    const struct {
        const char* text;
        int major;
    } reported[] = {{"09.00.1399", 9}, {"10.50.1600", 10}, {"16.00.1000", 16},
                    {"", 0},           {"Microsoft", 0},   {" 12.0", 12}};
    for (const auto& r : reported) EXPECT_EQ(majorVersionOf(r.text), r.major) << r.text;

    const std::vector<std::string> columns = {"[ID]", "[NOMBRE]"};
    EXPECT_EQ(Dialect(Backend::SqlServer).multiRowInsertSql("[T]", columns, 3),
              "INSERT INTO [T] ([ID], [NOMBRE]) VALUES (?, ?), (?, ?), (?, ?)");
    EXPECT_EQ(Dialect(Backend::SqlServer).multiRowInsertSql("[T]", columns, 2, "[ID]"),
              "INSERT INTO [T] ([ID], [NOMBRE]) VALUES (?, ?), (?, ?)")
        << "SQL Server gives no numbers back from a batch";
    EXPECT_EQ(Dialect(Backend::PostgreSql).multiRowInsertSql("\"t\"", {"\"a\""}, 2, "\"id\""),
              "INSERT INTO \"t\" (\"a\") VALUES (?), (?) RETURNING \"id\"");
    // Batches that skip the rows a unique key already holds: ON CONFLICT DO NOTHING, never a form
    // that also skips other refusals (SQLite's INSERT OR IGNORE skips NOT NULL refusals too); the
    // clause comes before RETURNING. SQL Server has no such clause and is never asked for one.
    const Dialect embedded(Backend::EmbeddedSqlite);
    EXPECT_EQ(Dialect(Backend::PostgreSql).multiRowInsertSql("\"t\"", {"\"a\""}, 2, {}, sql::OnDuplicate::Skip),
              "INSERT INTO \"t\" (\"a\") VALUES (?), (?) ON CONFLICT DO NOTHING");
    EXPECT_EQ(Dialect(Backend::PostgreSql).insertSql("\"t\"", {"\"a\""}, "\"id\"", sql::OnDuplicate::Skip),
              "INSERT INTO \"t\" (\"a\") VALUES (?) ON CONFLICT DO NOTHING RETURNING \"id\"");
    EXPECT_EQ(embedded.insertSql("\"t\"", {"\"a\""}, {}, sql::OnDuplicate::Skip),
              "INSERT INTO \"t\" (\"a\") VALUES (?) ON CONFLICT DO NOTHING");
    for (const Backend b : {Backend::SqlServer, Backend::Access, Backend::Sqlite, Backend::Other}) {
        EXPECT_FALSE(Dialect(b).skipsDuplicates()) << static_cast<int>(b);
        EXPECT_THROW(Dialect(b).insertSql("t", {"a"}, {}, sql::OnDuplicate::Skip), dbaccess::Error)
            << static_cast<int>(b);
    }
    // What would make a skipped row differ from a failed INSERT (a trigger's work, an exclusion
    // constraint) is asked about by a bound name.
    for (const Backend b : {Backend::PostgreSql, Backend::EmbeddedSqlite}) {
        const auto blocked = Dialect(b).skipDuplicatesBlockedQuery();
        ASSERT_TRUE(blocked.has_value()) << static_cast<int>(b);
        EXPECT_NE(blocked->find("trigger"), std::string::npos);
        EXPECT_NE(blocked->find('?'), std::string::npos);
    }
    EXPECT_NE(Dialect(Backend::PostgreSql).skipDuplicatesBlockedQuery()->find("contype = 'x'"), std::string::npos);
    // A table with an INSERT trigger is asked about on SQL Server only, by a bound name.
    const auto triggers = Dialect(Backend::SqlServer).insertTriggerCountQuery();
    ASSERT_TRUE(triggers.has_value());
    EXPECT_NE(triggers->find("OBJECT_ID(?)"), std::string::npos);
    EXPECT_NE(triggers->find("'INSERT'"), std::string::npos);
    EXPECT_FALSE(Dialect(Backend::PostgreSql).insertTriggerCountQuery().has_value());
    // Savepoints around a batch, in each server's words.
    EXPECT_EQ(Dialect(Backend::SqlServer).savepointSql("lote"), "SAVE TRANSACTION lote");
    EXPECT_EQ(Dialect(Backend::SqlServer).rollbackToSavepointSql("lote"), "ROLLBACK TRANSACTION lote");
    EXPECT_FALSE(Dialect(Backend::SqlServer).releaseSavepointSql("lote").has_value());
    EXPECT_EQ(Dialect(Backend::PostgreSql).rollbackToSavepointSql("lote"), "ROLLBACK TO SAVEPOINT lote");
    EXPECT_EQ(Dialect(Backend::PostgreSql).releaseSavepointSql("lote"), "RELEASE SAVEPOINT lote");
}

// SQL Server has no INSERT that skips its duplicates: a batch's rows that the primary key already
// holds are found with one query, evaluated by the server. Its text quotes the table and key names
// as the server does, puts the row's place first and one marker per key column in key order on
// each row, compares through aliases of its own (so a table named v or d, or a column named n, is
// no trouble), and carries no more markers than the batch's INSERT of the same rows.
TEST(OdbcDialectTest, SqlServerFindsABatchsDuplicatesByItsKeyWithOneQuery) {
    const Dialect ss(Backend::SqlServer);
    EXPECT_TRUE(ss.looksUpDuplicateKeys());
    for (const Backend b : {Backend::PostgreSql, Backend::Sqlite, Backend::Access, Backend::Other,
                            Backend::EmbeddedSqlite, Backend::LibpqPostgreSql})
        EXPECT_FALSE(Dialect(b).looksUpDuplicateKeys()) << static_cast<int>(b);

    EXPECT_EQ(ss.duplicateLookupSql(ss.quoteIdentifier("MA_CUENTAS"), {ss.quoteIdentifier("CODIGO")}, 3),
              "SELECT v.n FROM (VALUES (0, ?), (1, ?), (2, ?)) AS v (n, k1) WHERE EXISTS "
              "(SELECT 1 FROM [MA_CUENTAS] AS d WHERE d.[CODIGO] = v.k1)");
    EXPECT_EQ(ss.duplicateLookupSql(ss.quoteIdentifier("v"), {ss.quoteIdentifier("Cuenta]x"), ss.quoteIdentifier("n")},
                                    2),
              "SELECT v.n FROM (VALUES (0, ?, ?), (1, ?, ?)) AS v (n, k1, k2) WHERE EXISTS "
              "(SELECT 1 FROM [v] AS d WHERE d.[Cuenta]]x] = v.k1 AND d.[n] = v.k2)");
    EXPECT_EQ(
        Dialect(Backend::PostgreSql).duplicateLookupSql("\"t\"", {"\"a\""}, 1),
        "SELECT v.n FROM (VALUES (0, ?)) AS v (n, k1) WHERE EXISTS (SELECT 1 FROM \"t\" AS d WHERE d.\"a\" = v.k1)");

    // The markers: rows x key columns, never more than the INSERT of the same rows carries, so a
    // full batch's lookup stays within the 2,100 parameters of a call too.
    for (std::size_t columns = 1; columns <= 2100; ++columns) {
        const std::size_t rows = ss.multiRowInsertCapacity(columns);
        if (rows == 0) continue;
        for (const std::size_t keys : {std::size_t{1}, std::min<std::size_t>(columns, 3), columns}) {
            const std::string sql = ss.duplicateLookupSql("[T]", std::vector<std::string>(keys, "[K]"), rows);
            const auto markers = static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?'));
            EXPECT_EQ(markers, rows * keys) << columns << " columns, " << keys << " keys";
            EXPECT_LE(markers, 2097u) << columns << " columns, " << keys << " keys";
        }
    }

    // What would make a looked-up row's skip differ from its failed INSERT, asked about by a bound
    // name: any trigger, any CHECK constraint.
    const auto blocked = ss.skipDuplicatesBlockedQuery();
    ASSERT_TRUE(blocked.has_value());
    EXPECT_NE(blocked->find("sys.triggers WHERE parent_id = OBJECT_ID(?)"), std::string::npos);
    EXPECT_NE(blocked->find("sys.check_constraints WHERE parent_object_id = OBJECT_ID(?)"), std::string::npos);
}

TEST(OdbcDialectTest, ColumnsTheServerMakesAreLeftOutOfAWrite) {
    using Names = std::vector<std::string>;
    struct Case {
        Names columns;
        ColumnSet made;
        Names kept;
    };
    const Case cases[] = {
        {{"A", "Total", "B", "Version"}, {"total", "VERSION"}, {"A", "B"}},
        {{"A", "B"}, {}, {"A", "B"}},
        {{"Total"}, {"TOTAL"}, {}},
        {{"A", "B"}, {"C"}, {"A", "B"}},
    };
    for (const Case& c : cases) {
        Names columns = c.columns;
        std::vector<Value> values;
        for (const std::string& name : c.columns) values.push_back(Value::text("v" + name));
        leaveOutServerMadeColumns(columns, values, c.made);
        EXPECT_EQ(columns, c.kept);
        ASSERT_EQ(values.size(), c.kept.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i].asText(), "v" + c.kept[i]) << "values follow";
    }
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

TEST(OdbcDialectTest, KeyMarkersNameTheColumnTheyAreComparedWith) {
    const Dialect pg(Backend::PostgreSql), ss(Backend::SqlServer);
    using Columns = std::vector<std::string>;
    struct Case {
        const Dialect& dialect;
        const char* sql;
        Columns expected;
    };
    const Case cases[] = {
        {ss, "SELECT * FROM [MA_CUENTAS] WHERE [CODIGO] = ?", {"CODIGO"}},
        {ss, "SELECT * FROM [T] WHERE [A]]b] = ? AND C=? AND [D] >= ?", {"A]b", "C", ""}},
        {ss, "SELECT * FROM [T] WHERE X = '?' AND [Y] = ?", {"Y"}},
        {ss, "SELECT * FROM [T] WHERE X <> ? AND Y != ? AND Z <= ?", {"", "", ""}},
        {pg, "SELECT * FROM \"T\" WHERE \"Codigo\" = ? AND Nombre = ?", {"Codigo", "nombre"}},
        {ss, "SELECT ? FROM [T]", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(comparedColumnsOf(c.sql, c.dialect), c.expected) << c.sql;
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
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].nativeError, expected[i]) << records[i].description;
    EXPECT_EQ(records[0].description, "ERROR: duplicate key value violates unique constraint");
}

TEST(OdbcDiagnosticsTest, SqlServerDuplicatesInAUniqueIndexCountAsDuplicateKeys) {
    struct Case {
        long given, expected;
    };
    const Case cases[] = {{2601, 2627}, {2627, 2627}, {515, 515}, {547, 547}, {1205, 1205}, {0, 0}};
    for (const Case& c : cases) {
        std::vector<ProviderError> records = {
            {c.given, "23000", "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Cannot insert duplicate key row",
             "ODBC"}};
        Dialect(Backend::SqlServer).mapNativeNumbers(records);
        EXPECT_EQ(records[0].nativeError, c.expected) << c.given;
    }
    // Elsewhere 2601 is no number of SQL Server's and stays as the server gave it.
    std::vector<ProviderError> other = {{2601, "HY000", "otro servidor", "ODBC"}};
    Dialect(Backend::PostgreSql).mapNativeNumbers(other);
    EXPECT_EQ(other[0].nativeError, 2601);
}

TEST(OdbcDiagnosticsTest, PasswordsAreBlottedFromDriverTextAndLostLinksAreSeen) {
    std::vector<ProviderError> records = {{0, "28000", "login failed for PWD=Secreto1;UID=sa", "ODBC"}};
    hideSecret(records, "Secreto1");
    EXPECT_EQ(records[0].description, "login failed for PWD=****;UID=sa");
    EXPECT_FALSE(reportsLostLink(records));
    records.push_back({0, "08S01", "Communication link failure", "ODBC"});
    EXPECT_TRUE(reportsLostLink(records));
}

TEST(OdbcDiagnosticsTest, AnUntrustedServerCertificateIsExplainedAfterTheDriversText) {
    struct Case {
        const char* state;
        const char* text;
        bool certificate;
    };
    const Case cases[] = {
        {"08001",
         "[Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: [error:0A000086:SSL routines::certificate verify "
         "failed:self-signed certificate]",
         true},
        {"08001",
         "[Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: [error:1416F086:SSL routines:"
         "tls_process_server_certificate:certificate verify failed:self signed certificate]",
         true},
        {"08001",
         "[Microsoft][ODBC Driver 18 for SQL Server]SSL-Anbieter: Die Zertifikatkette wurde von einer nicht "
         "vertrauenswürdigen Zertifizierungsstelle ausgestellt.",
         true},
        {"08001",
         "[Microsoft][ODBC Driver 18 for SQL Server]Proveedor SSL: la cadena de certificación fue emitida por una "
         "entidad en la que no se confía.",
         true},
        {"08001", "[Microsoft][ODBC Driver 18 for SQL Server]TCP Provider: Error code 0x2749", false},
        {"28000", "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login failed for user 'sa'.", false},
        {"08S01", "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist", false},
    };
    for (const Case& c : cases) {
        std::vector<ProviderError> records = {
            {-1, c.state, c.text, "ODBC"},
            {-1, "08001", "[Microsoft][ODBC Driver 18 for SQL Server]Client unable to establish connection", "ODBC"}};
        EXPECT_EQ(reportsUntrustedCertificate(records), c.certificate) << c.text;
    }
    std::vector<ProviderError> records = {{-1, "08001", cases[0].text, "ODBC"}};
    addCertificateAdvice(records, "ODBC Driver 18 for SQL Server");
    const std::string& told = records.front().description;
    EXPECT_EQ(told.rfind(cases[0].text, 0), 0u) << "the driver's own text comes first, unchanged";
    for (const char* part : {"Driver={ODBC Driver 18 for SQL Server};Server=SERVIDOR;TrustServerCertificate=yes",
                             "Encrypt=Optional", "README.md", "certificado"})
        EXPECT_NE(told.find(part), std::string::npos) << part;
}

// A SQL Server batch is one statement, undone by itself when it fails: no savepoint around it.
// PostgreSQL keeps one, since a failure there spoils the transaction.
TEST(OdbcDialectTest, OnlyWhereAFailureSpoilsTheTransactionIsABatchWrittenInsideASavepoint) {
    EXPECT_FALSE(Dialect(Backend::SqlServer).batchSavepoint());
    EXPECT_TRUE(Dialect(Backend::SqlServer).reopenAfterEveryRollback());
    EXPECT_TRUE(Dialect(Backend::PostgreSql).batchSavepoint());
    EXPECT_FALSE(Dialect(Backend::Sqlite).reopenAfterEveryRollback()) << "its BEGIN fails inside a transaction";
    EXPECT_EQ(Dialect(Backend::SqlServer).numberedInsertPermissionQuery().value_or(""),
              "SELECT HAS_PERMS_BY_NAME(?, 'OBJECT', 'ALTER')");
    EXPECT_FALSE(Dialect(Backend::PostgreSql).numberedInsertPermissionQuery().has_value());
}

// The rows a progress total counts: COUNT_BIG on SQL Server (past 2^31 rows), and without the
// query's own ORDER BY, which SQL Server refuses in a derived table; an ORDER BY inside
// parentheses, a literal or a name stays.
TEST(OdbcDialectTest, TheCountOfAQueryLeavesItsOrderOut) {
    const struct {
        Backend backend;
        const char* query;
        const char* count;
    } cases[] = {
        {Backend::SqlServer, "SELECT * FROM [T] WHERE [FECHA] >= '20240101'",
         "SELECT COUNT_BIG(*) FROM (SELECT * FROM [T] WHERE [FECHA] >= '20240101') counted"},
        {Backend::SqlServer, "SELECT * FROM [T] WHERE [FECHA] >= '20240101' ORDER BY [ID] DESC",
         "SELECT COUNT_BIG(*) FROM (SELECT * FROM [T] WHERE [FECHA] >= '20240101') counted"},
        {Backend::SqlServer, "SELECT * FROM [T] order\n by [ID]",
         "SELECT COUNT_BIG(*) FROM (SELECT * FROM [T]) counted"},
        {Backend::SqlServer, "SELECT * FROM [T] WHERE [X] IN (SELECT TOP 5 [X] FROM [U] ORDER BY [X])",
         "SELECT COUNT_BIG(*) FROM (SELECT * FROM [T] WHERE [X] IN (SELECT TOP 5 [X] FROM [U] ORDER BY [X])) counted"},
        {Backend::SqlServer, "SELECT * FROM [ORDER BY] WHERE [A] = 'ORDER BY'",
         "SELECT COUNT_BIG(*) FROM (SELECT * FROM [ORDER BY] WHERE [A] = 'ORDER BY') counted"},
        {Backend::PostgreSql, "SELECT * FROM \"t\" ORDER BY 1", "SELECT COUNT(*) FROM (SELECT * FROM \"t\") counted"},
    };
    for (const auto& c : cases) EXPECT_EQ(Dialect(c.backend).countQuery(c.query), c.count) << c.query;
}

// A full log, a full filegroup and a read-only database, which SQL Server says by number, are a
// destination that can store nothing (like SQLSTATE class 53 and 25006), never a refused row; the
// same numbers from another server mean nothing of the kind.
TEST(OdbcDiagnosticsTest, SqlServersCannotStoreNumbersMeanTheDestinationCannotStore) {
    const struct {
        Backend backend;
        long number;
        const char* state;
        bool unwritable;
    } cases[] = {
        {Backend::SqlServer, 9002, "HY000", true}, {Backend::SqlServer, 1101, "42000", true},
        {Backend::SqlServer, 1105, "42000", true},
        {Backend::SqlServer, 3906, "42000", true}, {Backend::SqlServer, 2627, "23000", false},
        {Backend::SqlServer, 515, "23000", false}, {Backend::PostgreSql, 9002, "HY000", false},
        {Backend::PostgreSql, 7, "53100", true},   {Backend::PostgreSql, 7, "25006", true},
    };
    for (const auto& c : cases) {
        std::vector<ProviderError> records{{c.number, c.state, "texto del servidor", "ODBC"}};
        Dialect(c.backend).mapNativeNumbers(records);
        EXPECT_EQ(reportsDatabaseUnwritable(providerFailure(records)), c.unwritable)
            << static_cast<int>(c.backend) << " " << c.number << " " << c.state;
        EXPECT_EQ(records.front().nativeError, c.number) << "the server's own number stays for the operator to read";
    }
}

}  // namespace
