// ExisteTabla asks the destination's catalogue only for the rows that may carry the name; this
// compares its answer with the walk over the whole catalogue, for names made to catch a narrowing
// that drops a row: other letter case, accents and letters whose case folds outside ASCII, the
// characters LIKE treats as wildcards, escapes or bracket classes, digits, blanks, views. On the
// embedded SQLite engine, on SQLite's ODBC driver, on PostgreSQL through psqlODBC (whose
// catalogue compares names with case, so a name asked as it is would miss) and on the libpq engine
// (which asks pg_class's index on names for a few spellings of the name's beginning).
#include "connect/CatalogLookups.h"
#include "dbaccess/Recordset.h"
#include "support/ScriptedDialogs.h"
#include "tests/common/Prerequisites.h"
#include "tests/common/SqliteFiles.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace connect_tests {
namespace {

using connecting::ExisteTabla;

// The answer of the whole catalogue, walked as ExisteTabla walked it before it asked by name.
bool listedInWholeCatalogue(dbaccess::Connection& connection, const std::string& name) {
    const auto catalogue = connection.OpenSchema(dbaccess::adSchemaTables);
    for (; !catalogue->EOF(); catalogue->MoveNext()) {
        const dbaccess::Value& listed = catalogue->fields().Item(std::string("Table_Name")).value();
        if (!listed.isNull() && dbaccess::equalsNoCase(listed.toText(), name)) return true;
    }
    return false;
}

// Names asked for: every listed name as it is, in upper and in lower case, and changed at its
// edges; and names that only a wildcard, a bracket class or a folded letter would match.
std::vector<std::string> namesToAsk(const std::vector<std::string>& listed) {
    std::vector<std::string> names = {"",
                                      "_",
                                      "%",
                                      "a",
                                      "A",
                                      "ab",
                                      "a_b",
                                      "A%B",
                                      "aXb",
                                      "a[b",
                                      "[x]",
                                      "x",
                                      "t1",
                                      "T10",
                                      "t100",
                                      "1",
                                      "10",
                                      "año",
                                      "AÑO",
                                      "ano",
                                      "STRASSE",
                                      "straße",
                                      "k",
                                      "K",
                                      "\xE2\x84\xAA",  // the Kelvin sign, which folds to k
                                      "resumen",
                                      "RESUMEN ",
                                      " resumen",
                                      "public.clientes",
                                      "CLIENTES",
                                      "cliente",
                                      "solo_otra"};
    for (const std::string& n : listed) {
        const QString q = QString::fromStdString(n);
        names.push_back(n);
        names.push_back(q.toUpper().toStdString());
        names.push_back(q.toLower().toStdString());
        names.push_back(n + " ");
        names.push_back(n.substr(0, n.size() > 1 ? n.size() - 1 : 0));
        names.push_back(n + "x");
    }
    return names;
}

void expectSameAnswersAsTheWholeCatalogue(support::DataLink& dest, const std::vector<std::string>& listed) {
    int found = 0;
    for (const std::string& name : namesToAsk(listed)) {
        const bool whole = listedInWholeCatalogue(dest.Connection(), name);
        EXPECT_EQ(ExisteTabla(dest, QString::fromStdString(name)), whole) << "name \"" << name << '"';
        found += whole ? 1 : 0;
    }
    EXPECT_GT(found, static_cast<int>(listed.size()));  // the comparison met both answers
}

// Names every engine here can hold at once (SQLite refuses two names differing only in case).
const std::vector<std::string> kSharedNames = {"CLIENTES",
                                               "a_b",
                                               "a%b",
                                               "A[b",
                                               "[x]",
                                               "t1",
                                               "T10",
                                               "Año",
                                               "Straße",
                                               "\xE2\x84\xAA"
                                               "x",
                                               "con espacio",
                                               "12"};

class CatalogueByName : public testing::Test {
protected:
    support::ScriptedDialogs dialogs;
    support::DataLink dest{dialogs};
    QTemporaryDir dir;
};

std::vector<const char*> sqliteStatements(std::vector<std::string>& storage) {
    for (const std::string& n : kSharedNames) storage.push_back("CREATE TABLE \"" + n + "\" (ID INTEGER)");
    storage.push_back("CREATE VIEW RESUMEN AS SELECT ID FROM CLIENTES");
    std::vector<const char*> statements;
    for (const std::string& s : storage) statements.push_back(s.c_str());
    return statements;
}

void makeSqliteFile(const QString& path) {
    std::vector<std::string> storage;
    for (const char* sql : sqliteStatements(storage)) testing_support::runSqlite(path, {sql});
}

TEST_F(CatalogueByName, OnTheEmbeddedSqliteEngineAnswersAsTheWholeCatalogue) {
    const QString path = dir.filePath("destino.db");
    makeSqliteFile(path);
    dest.Provider = dest.SqlProvider();
    dest.Database = path;
    dest.Connect(0, 3);
    std::vector<std::string> listed = kSharedNames;
    listed.push_back("RESUMEN");
    listed.push_back("sqlite_master");
    expectSameAnswersAsTheWholeCatalogue(dest, listed);
}

TEST_F(CatalogueByName, OnSqliteThroughOdbcAnswersAsTheWholeCatalogue) {
    if (!QFile::exists(odbctest::kSqliteOdbcDriver))
        SKIP_WITHOUT_PREREQUISITE("SQLite's ODBC driver is not installed: " << odbctest::kSqliteOdbcDriver);
    const QString path = dir.filePath("destino.db");
    makeSqliteFile(path);
    dest.Connection().Open(odbctest::sqliteOdbcSpec(path.toStdString()));
    std::vector<std::string> listed = kSharedNames;
    listed.push_back("RESUMEN");
    expectSameAnswersAsTheWholeCatalogue(dest, listed);
}

// PostgreSQL keeps names that differ only in case apart, so both spellings are listed; the libpq
// engine asks by ranges of the catalogue's index on names, which these names trip where a spelling
// is missing (a long s or Kelvin sign for s or k, other case at the first places), where a range
// ends wrongly (names that share a long beginning, or run past the ranges' length) or where a
// name's characters break the query (quotes, braces, backslashes, commas).
void expectPostgresAnswersAsTheWholeCatalogue(support::DataLink& dest, odbctest::PgRoad road) {
    const std::string database = odbctest::createPostgresDatabase();
    std::string setup;
    std::vector<std::string> listed = kSharedNames;
    for (const char* more :
         {"clientes", "AÑO", "Clientes", "año", "\xC5\xBFtock",
          "\xE2\x84\xAA"
          "ardex",
          "kARDEX", "dd_sistema", "a'b", "{x}", "a,b", "a\\b", "a\"b", "MOVIMIENTOS", "movimientos_2003", "mOVIMIENTOS",
          "tabla_de_movimientos_contables_del_ejercicio_2003", "tabla_de_movimientos_contables_del_ejercicio_2004",
          "TABLA_DE_MOVIMIENTOS_CONTABLES_DEL_EJERCICIO_2003_Y_MAS_ALLA_DE_LOS_64"}) {
        listed.push_back(more);
    }
    for (const std::string& n : listed) {
        std::string quoted;
        for (char c : n) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        setup += "CREATE TABLE \"" + quoted + "\" (id integer);";
    }
    setup +=
        "CREATE VIEW resumen AS SELECT id FROM \"CLIENTES\"; CREATE SCHEMA otra; CREATE TABLE otra.\"T10\" (id integer); "
        "CREATE TABLE otra.\"SOLO_OTRA\" (id integer);";
    odbctest::runPsql(database, setup);
    listed.push_back("resumen");
    listed.push_back("pg_class");  // the system catalogue is listed on the libpq engine
    dest.Connection().Open(odbctest::pgSpec(road, database));
    expectSameAnswersAsTheWholeCatalogue(dest, listed);
}

TEST_F(CatalogueByName, OnPostgresThroughOdbcAnswersAsTheWholeCatalogue) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    expectPostgresAnswersAsTheWholeCatalogue(dest, odbctest::PgRoad::Odbc);
}

TEST_F(CatalogueByName, OnPostgresOnLibpqAnswersAsTheWholeCatalogue) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    expectPostgresAnswersAsTheWholeCatalogue(dest, odbctest::PgRoad::Libpq);
}

// The server that speaks SQL Server's protocol: the same names, asked through SQLTables with the
// name as a pattern (brackets and underscores escaped for its LIKE) against the whole catalogue.
TEST_F(CatalogueByName, OnSqlServerAnswersAsTheWholeCatalogue) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
    const std::string database = odbctest::createSqlServerDatabase();
    try {
        // In double quotes: Babelfish does not read "]]" inside brackets.
        for (const std::string& n : kSharedNames) odbctest::runSqlServer(database, "CREATE TABLE \"" + n + "\" (ID INT)");
        odbctest::runSqlServer(database, "CREATE VIEW RESUMEN AS SELECT ID FROM CLIENTES");
        dest.Connection().Open(odbctest::sqlServerSpec(database));
        std::vector<std::string> listed = kSharedNames;
        listed.push_back("RESUMEN");
        expectSameAnswersAsTheWholeCatalogue(dest, listed);
        dest.Connection().Close();
    } catch (...) {
        odbctest::dropSqlServerDatabase(database);
        throw;
    }
    odbctest::dropSqlServerDatabase(database);
}

}  // namespace
}  // namespace connect_tests
