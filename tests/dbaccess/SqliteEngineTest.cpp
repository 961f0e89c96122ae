// What the SQLite engine adds to the shared suite: its dialect, how it opens (and refuses to
// create) files, how stored values read back by declared type, and the write group's rescue of
// rows that a whole-transaction rollback would otherwise take with it.
#include "dbaccess/Connection.h"
#include "tests/common/Failures.h"
#include "tests/common/ManualClock.h"
#include "dbaccess/Recordset.h"
#include "dbaccess/sqlite/SqliteConnection.h"
#include "dbaccess/sqlite/SqliteDialect.h"
#include "tests/dbaccess/SqliteBackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace dbaccess::suite {
namespace {

using testing_support::failureOf;

ConnectSettings specFor(const std::string& path) {
    ConnectSettings settings;
    settings.database = path;
    settings.user = "operador";
    settings.password = "s3cr3t-pw";
    return settings;
}

std::vector<std::vector<std::string>> readAll(Connection& conn, const std::string& source) {
    Recordset rs;
    rs.Open(source, conn, adOpenForwardOnly, adLockReadOnly, -1);
    std::vector<std::vector<std::string>> rows;
    while (!rs.EOF()) {
        std::vector<std::string> row;
        for (std::int16_t i = 0; i < rs.fields().Count(); ++i) row.push_back(rs.fields().Item(i).value().toText());
        rows.push_back(row);
        rs.MoveNext();
    }
    return rows;
}

TEST(SqliteDialect, RewritesTheProgramsSqlForms) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELECT TOP 1 * FROM MA_CUENTAS", "SELECT * FROM MA_CUENTAS LIMIT 1"},
        {"select top 25 a, b from t order by a;", "select a, b from t order by a LIMIT 25"},
        {"SELECT DISTINCT TOP (3) a FROM t", "SELECT DISTINCT a FROM t LIMIT 3"},
        {"SELECT * FROM V_MV_STOCK WHERE FECHA >= {d '2003-02-01'}",
         "SELECT * FROM V_MV_STOCK WHERE FECHA >= '2003-02-01'"},
        {"SELECT * FROM t WHERE x >= {ts '2003-02-01 10:00:00'} AND y < { d '2004-01-01' }",
         "SELECT * FROM t WHERE x >= '2003-02-01 10:00:00' AND y < '2004-01-01'"},
        {"SELECT * FROM t WHERE a = '{d ''2003-02-01''}' AND b = 'TOP 5'",
         "SELECT * FROM t WHERE a = '{d ''2003-02-01''}' AND b = 'TOP 5'"},
        {"SELECT * FROM \"TOP 1\"", "SELECT * FROM \"TOP 1\""},
        {"CLIENTES", "SELECT * FROM \"CLIENTES\""},
        {"  Tabla con espacios ", "SELECT * FROM \"Tabla con espacios\""},
        {"Tabla \"rara\"", "SELECT * FROM \"Tabla \"\"rara\"\"\""},
        {"\"ya entre comillas\"", "SELECT * FROM \"ya entre comillas\""},
        {"SELECTOS", "SELECT * FROM \"SELECTOS\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sqlite::translateSql(in), out) << in;
    EXPECT_EQ(sqlite::quoteIdentifier("a\"b c"), "\"a\"\"b c\"");
}

TEST(SqliteOpen, RefusesWhatIsNotAnExistingDatabaseFileAndNamesIt) {
    QTemporaryDir dir;
    const std::string missing = dir.filePath("nada.sqlite").toStdString();
    const std::string text = dir.filePath("texto.sqlite").toStdString();
    {
        QFile f(QString::fromStdString(text));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database file, just some text long enough to hold a header......\n");
    }
    struct Case {
        std::string path;
        std::string named;
    };
    for (const Case& c : {Case{missing, missing}, Case{text, text},
                          Case{dir.path().toStdString(), dir.path().toStdString()}, Case{"", ""}}) {
        Connection conn;
        Error e = failureOf([&] { conn.Open(specFor(c.path)); });
        EXPECT_EQ(e.number(), errc::ProviderFailure) << c.path;
        EXPECT_NE(e.description().find("\"" + c.named + "\""), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("s3cr3t-pw"), std::string::npos);
        EXPECT_FALSE(conn.IsOpen());
        ASSERT_EQ(conn.errors().Count(), 1) << "an open failure is a provider error";
        EXPECT_EQ(conn.errors().Item(0).description, e.description());
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the engine must never create a database";
}

TEST(SqliteOpen, RecordsetsOnlyRunOneReadingStatement) {
    const std::string path = newSqliteFile();
    runSqlite(path, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1);");
    Connection conn;
    conn.Open(specFor(path));
    Recordset rs;
    for (const char* sql : {"DELETE FROM t", "SELECT * FROM t; DROP TABLE t", "DROP TABLE t", ""})
        EXPECT_EQ(failureOf([&] { rs.Open(sql, conn, adOpenForwardOnly, adLockReadOnly, -1); }).number(),
                  errc::ProviderFailure)
            << sql;
    EXPECT_EQ(readAll(conn, "t").size(), 1u);
}

TEST(SqliteValues, StoredValuesReadBackByDeclaredType) {
    const std::string path = newSqliteFile();
    runSqlite(path,
              "CREATE TABLE v (id INTEGER PRIMARY KEY, amount NUMERIC(15,2), price MONEY, n NUMERIC, d DATETIME, "
              "flag BOOLEAN, t TEXT, b BLOB);"
              "INSERT INTO v VALUES (1, 12, 3, 7, '2003-02-01', 1, 'x', x'00ff');"
              "INSERT INTO v VALUES (2, 12.5, '1.25', 0.1, '2003-02-01T10:20:30', 0, NULL, NULL);"
              "INSERT INTO v VALUES (3, '0.125', -2, 'abc', 'not a date', NULL, '', NULL);"
              "INSERT INTO v VALUES (4, '-1234567890123.45', 0, NULL, '2003-02-01 10:20:30.5', NULL, NULL, NULL);");
    Connection conn;
    conn.Open(specFor(path));
    const std::vector<std::vector<std::string>> expected = {
        {"1", "12.00", "3.0000", "7", "2003-02-01", "True", "x", "00FF"},
        {"2", "12.50", "1.2500", "0.1", "2003-02-01 10:20:30", "False", "", ""},
        {"3", "0.125", "-2.0000", "abc", "not a date", "", "", ""},
        {"4", "-1234567890123.45", "0.0000", "", "2003-02-01 10:20:30.500", "", "", ""},
    };
    EXPECT_EQ(readAll(conn, "SELECT * FROM v ORDER BY id"), expected);

    Recordset rs;
    rs.Open("SELECT * FROM v ORDER BY id", conn, adOpenForwardOnly, adLockReadOnly, -1);
    EXPECT_EQ(rs.fields().Item(std::string("amount")).value().type(), ValueType::Decimal);
    EXPECT_EQ(rs.fields().Item(std::string("d")).value().type(), ValueType::DateTime);
    EXPECT_FALSE(rs.fields().Item(std::string("d")).value().asDateTime().hasTime);
    EXPECT_EQ(rs.fields().Item(std::string("flag")).value().type(), ValueType::Boolean);
    EXPECT_EQ(rs.fields().Item(std::string("t")).value().type(), ValueType::Text);
    rs.MoveNext();
    rs.MoveNext();
    EXPECT_EQ(rs.fields().Item(std::string("d")).value().type(), ValueType::Text) << "unreadable dates stay text";
}

TEST(SqliteCatalogue, SqliteObjectsAreSystemTables) {
    const std::string path = newSqliteFile();
    runSqlite(path, "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT); CREATE VIEW w AS SELECT * FROM t;");
    Connection conn;
    conn.Open(specFor(path));
    std::map<std::string, std::string> types;
    for (const auto& row : readAll(conn, "SELECT 1")) (void)row;
    auto schema = conn.OpenSchema(adSchemaTables);
    while (!schema->EOF()) {
        types[schema->fields().Item(std::string("TABLE_NAME")).value().toText()] =
            schema->fields().Item(std::string("TABLE_TYPE")).value().toText();
        schema->MoveNext();
    }
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"t", "TABLE"},
                                                         {"w", "VIEW"},
                                                         {"sqlite_sequence", "SYSTEM TABLE"},
                                                         {"sqlite_master", "SYSTEM TABLE"}}));
}

// The names equal to `name` (without regard to case) that a catalogue recordset lists, in order.
std::vector<std::string> namesListed(std::unique_ptr<Recordset> catalogue, const std::string& name) {
    std::vector<std::string> names;
    for (; !catalogue->EOF(); catalogue->MoveNext()) {
        const std::string listed = catalogue->fields().Item(std::string("TABLE_NAME")).value().toText();
        if (equalsNoCase(listed, name)) names.push_back(listed);
    }
    return names;
}

std::vector<std::string> columnNames(Connection& conn, const std::string& table) {
    Recordset rs;
    rs.Open("SELECT TOP 1 * FROM " + table, conn, adOpenDynamic, adLockOptimistic, -1);
    std::vector<std::string> names;
    for (std::int16_t i = 0; i < rs.fields().Count(); ++i) names.push_back(rs.fields().Item(i).Name());
    rs.Close();
    return names;
}

// The session keeps its catalogue statements between lookups. Another connection changes the
// schema between two lookups, and each lookup, by name or of the whole catalogue, asked twice
// and once dropped after its first row, must list what the file holds then; a kept statement must
// hold no lock that would stop the other connection's next change (it has no busy wait).
TEST(SqliteCatalogue, EveryLookupSeesWhatOtherConnectionsChangedSinceTheLast) {
    const std::string path = newSqliteFile();
    runSqlite(path, "CREATE TABLE a (x INTEGER); CREATE TABLE b (id INTEGER, viejo TEXT); CREATE TABLE c (x INTEGER);");
    Connection conn;
    conn.Open(specFor(path));
    const struct {
        const char* change;
        std::vector<std::string> listed;   // the catalogue's entries named b, any case
        std::vector<std::string> columns;  // of SELECT TOP 1 * FROM b, when there is one
    } steps[] = {
        {"", {"b"}, {"id", "viejo"}},
        {"DROP TABLE b", {}, {}},
        {"CREATE TABLE B (id INTEGER, nombre TEXT, importe REAL)", {"B"}, {"id", "nombre", "importe"}},
        {"DROP TABLE B; CREATE TABLE b (codigo TEXT)", {"b"}, {"codigo"}},
        {"ALTER TABLE b RENAME TO bb", {}, {}},
        {"CREATE VIEW b AS SELECT codigo, 1 AS uno FROM bb", {"b"}, {"codigo", "uno"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        ASSERT_NO_THROW(runSqlite(path, step.change));
        for (int look = 0; look < 2; ++look) {
            EXPECT_EQ(namesListed(conn.OpenSchemaForName(adSchemaTables, "b"), "b"), step.listed);
            EXPECT_EQ(namesListed(conn.OpenSchema(adSchemaTables), "b"), step.listed);
        }
        // Dropped after the first row: the statement goes back unfinished.
        conn.OpenSchemaForName(adSchemaTables, "b");
        conn.OpenSchema(adSchemaTables);
        if (!step.listed.empty()) {
            EXPECT_EQ(columnNames(conn, "b"), step.columns);
        }
    }
}

// Two lookups of the same kind open at once, read in turns: each reads its own rows to the end,
// whichever statement it was given.
TEST(SqliteCatalogue, LookupsOpenAtOnceEachReadTheirOwnRows) {
    const std::string path = newSqliteFile();
    runSqlite(path, "CREATE TABLE a (x INTEGER); CREATE TABLE b (x INTEGER); CREATE TABLE c (x INTEGER);"
                    "CREATE TABLE dd (x INTEGER); CREATE TABLE ee (x INTEGER);");
    Connection conn;
    conn.Open(specFor(path));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // "b" may be any one-letter name, "dd" any two-letter one: each lookup lists several rows.
        auto oneLetter = conn.OpenSchemaForName(adSchemaTables, "b");
        auto twoLetters = conn.OpenSchemaForName(adSchemaTables, "dd");
        auto whole = conn.OpenSchema(adSchemaTables);
        auto wholeAgain = conn.OpenSchema(adSchemaTables);
        std::vector<std::string> seen[4];
        Recordset* lookups[4] = {oneLetter.get(), twoLetters.get(), whole.get(), wholeAgain.get()};
        for (bool more = true; more;) {
            more = false;
            for (int i = 0; i < 4; ++i) {
                if (lookups[i]->EOF()) continue;
                seen[i].push_back(lookups[i]->fields().Item(std::string("TABLE_NAME")).value().toText());
                lookups[i]->MoveNext();
                more = true;
            }
        }
        const auto has = [](const std::vector<std::string>& names, const char* name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(has(seen[0], name)) << name;
        for (const char* name : {"dd", "ee"}) {
            EXPECT_TRUE(has(seen[1], name)) << name;
            EXPECT_FALSE(has(seen[0], name)) << name;
        }
        EXPECT_FALSE(has(seen[1], "a"));
        EXPECT_EQ(seen[2], seen[3]);
        for (const char* name : {"a", "b", "c", "dd", "ee"}) EXPECT_TRUE(has(seen[2], name)) << name;
    }
}

// Fixture: a table whose trigger rolls back the whole transaction for one value, the harshest
// failure a write group can meet.
class SqliteWriteGroup : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = newSqliteFile();
        runSqlite(path_, "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT);"
                         "CREATE TRIGGER no_bad BEFORE INSERT ON t WHEN NEW.v = 'bad' "
                         "BEGIN SELECT RAISE(ROLLBACK, 'bad value refused'); END;");
        conn_.Open(specFor(path_));
        // One group from the first row to the last, however long a busy machine takes between them.
        conn_.session().setGroupClock(testclock::ManualClock().clock());
        rs_.Open("SELECT TOP 1 * FROM t", conn_, adOpenDynamic, adLockOptimistic, -1);
    }
    void add(const std::string& k, const std::string& v) {
        rs_.AddNew();
        rs_.fields().Item(std::string("k")).setValue(Value::text(k));
        rs_.fields().Item(std::string("v")).setValue(Value::text(v));
        rs_.Update();
    }
    std::vector<std::vector<std::string>> committedRows() {
        Connection other;
        other.Open(specFor(path_));
        return readAll(other, "SELECT k FROM t ORDER BY k");
    }
    std::string path_;
    Connection conn_;
    Recordset rs_;
};

TEST_F(SqliteWriteGroup, ARollbackOfTheWholeGroupLosesNoEarlierRow) {
    add("1", "ok");
    add("2", "ok");
    Error e = failureOf([&] { add("3", "bad"); });
    ASSERT_EQ(e.providerErrors().size(), 1u) << "the failure looks as if the row had been written alone";
    EXPECT_EQ(e.providerErrors()[0].description, "bad value refused");
    EXPECT_EQ(e.providerErrors()[0].nativeError, SQLITE_CONSTRAINT_TRIGGER) << "other failures keep SQLite's code";
    rs_.CancelUpdate();
    add("4", "ok");
    rs_.Close();
    EXPECT_EQ(committedRows(), (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"4"}}));
}

// A batch goes as multi-row INSERTs of a few dozen rows each: the group keeps them as written, so
// that when a later batch's row makes the trigger roll the whole transaction back, the group is
// written again with every earlier row in its place and with its number, and the failed batch
// leaves nothing.
TEST_F(SqliteWriteGroup, ABatchOfSeveralStatementsIsWrittenAgainWholeAfterARollback) {
    const auto batchOf = [](std::vector<Value>& values, const std::string& prefix, int badAt) {
        for (int r = 0; r < 150; ++r) {
            values.push_back(Value::text(prefix + std::to_string(1000 + r)));
            values.push_back(Value::text(r == badAt ? "bad" : "ok"));
        }
        RowBatch batch;
        batch.columns = 2;
        for (const Value& v : values) batch.cells.push_back(&v);
        return batch;
    };
    add("a", "ok");
    std::vector<Value> first, second;
    ASSERT_TRUE(rs_.AddBatch({0, 1}, batchOf(first, "b", -1)));
    EXPECT_FALSE(rs_.AddBatch({0, 1}, batchOf(second, "c", 100))) << "its second statement meets the trigger";
    EXPECT_EQ(conn_.errors().Count(), 0) << "a failed batch reports nothing itself";
    add("d", "ok");
    rs_.Close();
    std::vector<std::vector<std::string>> expected{{"1", "a"}};
    for (int r = 0; r < 150; ++r) expected.push_back({std::to_string(2 + r), "b" + std::to_string(1000 + r)});
    expected.push_back({"152", "d"});
    Connection other;
    other.Open(specFor(path_));
    EXPECT_EQ(readAll(other, "SELECT rowid, k FROM t ORDER BY rowid"), expected);
}

// A SQLite file with a table t (and, with `trigger`, a trigger elsewhere in its schema), the
// engine's connection over it, and a batch of 120 rows written as multi-row statements into a
// write group left open.
struct GroupOf120Rows {
    std::string path;
    sqlite3* db = nullptr;
    std::unique_ptr<sqlite::SqliteConnection> conn;
    sqlite3_stmt* single = nullptr;
    std::vector<Value> values;
    RowBatch batch;

    void write(bool trigger) {
        path = newSqliteFile();
        runSqlite(path, std::string("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT); CREATE TABLE other (x);") +
                            (trigger ? "CREATE TRIGGER idle AFTER INSERT ON other BEGIN SELECT 1; END;" : ""));
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_extended_result_codes(db, 1);
        conn = std::make_unique<sqlite::SqliteConnection>(db, path);
        conn->setGroupClock(testclock::ManualClock().clock());  // the group stays open until the test ends it
        single = conn->cachedStatement("INSERT INTO t (k, v) VALUES (?, ?)");
        sqlite3_stmt* multi = conn->cachedStatement(sqlite::dialect().multiRowInsertSql("t", {"k", "v"}, 50));
        for (int r = 0; r < 120; ++r) values.insert(values.end(), {Value::integer(r + 1), Value::text("fila")});
        batch.columns = 2;
        for (const Value& v : values) batch.cells.push_back(&v);
        ASSERT_TRUE(conn->writeBatch({single, multi, 50}, batch, nullptr));
    }
};

// Where nothing in the schema can make SQLite end its transaction by itself (no trigger, no ON
// CONFLICT ROLLBACK), a batch's values are not kept for a replay: only a failure of the disk or
// of memory can then end it, and the group is then lost, reported with every row it held, never
// written again without the batch. A database that may grow no further (max_page_count) is such a
// failure: SQLite ends the transaction on a single-row INSERT that needs a new page. With a
// trigger anywhere in the schema, the batch's values are kept and the group is written again.
TEST(SqliteBatchValues, AGroupSqliteEndsIsLostWholeUnlessItsBatchesWereKept) {
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "a trigger in the schema" : "no trigger");
        GroupOf120Rows group;
        ASSERT_NO_FATAL_FAILURE(group.write(trigger));
        const std::string& path = group.path;
        sqlite3* db = group.db;
        sqlite::SqliteConnection& conn = *group.conn;
        sqlite3_stmt* single = group.single;
        sqlite3_stmt* pages = conn.cachedStatement("PRAGMA page_count");
        ASSERT_EQ(sqlite3_step(pages), SQLITE_ROW);
        const std::string limit = "PRAGMA max_page_count = " + std::to_string(sqlite3_column_int64(pages, 0));
        sqlite3_reset(pages);
        ASSERT_EQ(sqlite3_exec(db, limit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

        const Error e = failureOf([&] {
            conn.write(single, {Value::integer(1000), Value::text(std::string(5000, 'x'))}, {});
        });
        ASSERT_FALSE(e.providerErrors().empty());
        EXPECT_EQ(e.providerErrors().back().nativeError, SQLITE_FULL) << "the cause is named";
        if (trigger) {
            EXPECT_EQ(e.lostWrites(), 0u);
            EXPECT_FALSE(conn.broken());
            EXPECT_FALSE(sqlite3_get_autocommit(db)) << "the group was written again";
        } else {
            EXPECT_EQ(e.lostWrites(), 120u) << "every row of the group is reported lost";
            EXPECT_TRUE(reportsLostConnection(e)) << e.description();
            EXPECT_TRUE(conn.broken());
            EXPECT_EQ(failureOf([&] {
                          conn.write(single, {Value::integer(2000), Value::text("y")}, {});
                      }).lostWrites(),
                      0u)
                << "later writes are refused, counting nothing again";
        }
        conn.commit();
        Connection other;
        other.Open(specFor(path));
        EXPECT_EQ(readAll(other, "SELECT count(*), coalesce(sum(k), 0) FROM t"),
                  (std::vector<std::vector<std::string>>{trigger ? std::vector<std::string>{"120", "7260"}
                                                                 : std::vector<std::string>{"0", "0"}}));
    }
}

// SQLite also ends the transaction by itself when a read of a cursor the group never saw fails
// that way (an I/O error on the destination's file). The group's rows went with it, and the next
// write or the COMMIT must find out: written again where their values were kept, reported lost
// where they were not, and never a fresh transaction that takes the next row, nor a COMMIT of
// nothing that counts the group as saved. The transaction is ended here behind the program's back,
// as such a read would end it.
TEST(SqliteBatchValues, AGroupSqliteEndedBetweenWritesIsWrittenAgainOrReportedLost) {
    for (const bool trigger : {false, true})
        for (const bool commitNext : {false, true}) {
            SCOPED_TRACE(std::string(trigger ? "a trigger in the schema" : "no trigger") +
                         (commitNext ? ", then COMMIT" : ", then a write"));
            GroupOf120Rows group;
            ASSERT_NO_FATAL_FAILURE(group.write(trigger));
            const std::string& path = group.path;
            sqlite3* db = group.db;
            sqlite::SqliteConnection& conn = *group.conn;
            sqlite3_stmt* single = group.single;
            ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);

            const auto next = [&] {
                if (commitNext)
                    conn.commit();
                else
                    conn.write(single, {Value::integer(1000), Value::text("y")}, {});
            };
            if (trigger) {
                next();
                EXPECT_FALSE(conn.broken());
            } else {
                const Error e = failureOf(next);
                EXPECT_EQ(e.lostWrites(), 120u) << "every row of the group is reported lost";
                EXPECT_TRUE(reportsLostConnection(e)) << e.description();
                EXPECT_TRUE(conn.broken());
            }
            conn.commit();
            Connection other;
            other.Open(specFor(path));
            const std::string expected = !trigger ? "0" : commitNext ? "120" : "121";
            EXPECT_EQ(readAll(other, "SELECT count(*) FROM t"), (std::vector<std::vector<std::string>>{{expected}}));
        }
}

// The row total for the progress bar: an exact count of the query as it will be read, nothing for
// a query SQLite refuses or one that would not end in a moment, and never a trace in Errors or a
// change to the session, which goes on reading and writing as before.
TEST(SqliteCount, CountsTheQueryOrGivesNothingAndLeavesTheSessionAsItWas) {
    const std::string path = newSqliteFile();
    runSqlite(path, "CREATE TABLE t (a INTEGER, f TEXT); INSERT INTO t VALUES (1, '2024-01-01'), (2, '2024-03-01'),"
                    " (3, '2024-07-01'); CREATE TABLE u (a INTEGER);");
    Connection conn;
    conn.Open(specFor(path));
    Session& session = conn.session();
    const struct {
        const char* source;
        std::optional<long long> rows;
    } cases[] = {
        {"t", 3},
        {"SELECT * FROM t WHERE f >= {d '2024-02-01'}", 2},
        {"SELECT * FROM t WHERE 1 = 0", 0},
        {"no_such_table", std::nullopt},
        {"SELECT * FROM", std::nullopt},
        // Never ends on its own: the count is cut off.
        {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n", std::nullopt},
    };
    conn.session().insertRow("u", {"a"}, {Value::integer(0)});  // a write group is open meanwhile
    for (const auto& c : cases) {
        EXPECT_EQ(session.countRows(session.translateSql(c.source)), c.rows) << c.source;
        conn.session().insertRow("u", {"a"}, {Value::integer(1)});
        EXPECT_EQ(conn.errors().Count(), 0) << c.source;
        EXPECT_FALSE(session.broken()) << c.source;
    }
    // The rows written around the counts are all there once committed, and reading still works.
    conn.session().commit();
    EXPECT_EQ(readAll(conn, "u").size(), 1u + std::size(cases));
}

}  // namespace
}  // namespace dbaccess::suite
