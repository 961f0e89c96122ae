// Names and values written to do harm or to confuse: table names, field names and key values
// holding quotes, brackets, semicolons, "--", "/* */", "%", "_", blanks and letters outside ASCII,
// in the source and in the destination. Each table must arrive exactly as it left, row by row and
// batched alike, and no input may change a statement: on SQLite the destination's schema and every
// other table stay as they were; on PostgreSQL (a server of the test's own logging every statement
// it receives) every statement, once its quoted names and its literals are taken out, holds nothing
// of any input; on SQL Server every table arrives as it left and the sentinel table is untouched. (Values at the edges of what a destination holds are in EdgeValuesTest.cpp.)
#include "DifferentialRun.h"
#include "SqlServerDestination.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/LiveServers.h"

#include "dbaccess/Connection.h"

#include <QRegularExpression>

namespace transfer_tests {
namespace {

using transfer::CopyMode;

// Every name and value below is also searched for in what PostgreSQL received.
const std::vector<std::string> kTableNames = {
    "CLI\"EN;TES", "[MOV]",       "MO[V]",       "\"cita\"",  "WITH x AS (SELECT 1) SELECT 2",    "a--b",
    "x/*y*/z",     "por%ciento_", "con blancos", "Ñandú año", "t'; DROP TABLE \"CENTINELA\"; --",
};
const std::vector<std::string> kFieldNames = {
    "CÓD\"IGO", "NOM]BRE[", "val;or", "c--d", "e/*f*/", "%_x", "dos palabras", "t') ; DELETE FROM \"CENTINELA\" --",
};
const std::vector<std::string> kKeyValues = {
    "'; DROP TABLE \"CENTINELA\"; --", "a\"b", "[x]", "50%", "a_b", " blanco ", "ñandú", "/* c */", "x'); --",
};

std::string sqlText(const std::string& v) {
    std::string out = "'";
    for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}
std::string quotedName(const std::string& n) {
    std::string out = "\"";
    for (char c : n) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// One table per hostile name, its columns named by the hostile field names (the first is the key),
// one row per hostile key value; and MA_CUENTAS, whose rows meet existing destination rows and are
// written into them through a key lookup bound as a parameter.
// Babelfish does not read "]]" inside a bracketed name (SQL Server does: "Database identifiers"),
// so on it the names that hold "]" are left out.
bool usable(const std::string& name, bool closingBrackets) {
    return closingBrackets || name.find(']') == std::string::npos;
}

Scenario hostileScenario(bool closingBrackets = true) {
    Scenario sc;
    sc.name = "hostile names and values";
    std::string columns, destColumns;
    std::string names;
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        if (!usable(kFieldNames[i], closingBrackets)) continue;
        const std::string comma = columns.empty() ? "" : ", ";
        columns += comma + quotedName(kFieldNames[i]) + " TEXT";
        names += comma + quotedName(kFieldNames[i]);
        destColumns += comma + quotedName(kFieldNames[i]) + (i == 0 ? " VARCHAR(80) PRIMARY KEY" : " TEXT");
    }
    auto rows = [&](const std::string& table) {
        std::string insert = "INSERT INTO " + quotedName(table) + " (" + names + ") VALUES ";
        for (std::size_t r = 0; r < kKeyValues.size(); ++r) {
            insert += r ? ", (" : "(";
            bool first = true;
            for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
                if (!usable(kFieldNames[i], closingBrackets)) continue;
                insert += (first ? "" : ", ") +
                          sqlText(i == 0 ? kKeyValues[r] : kKeyValues[(r + i) % kKeyValues.size()] + std::to_string(i));
                first = false;
            }
            insert += ")";
        }
        return insert;
    };
    for (const std::string& table : kTableNames) {
        if (!usable(table, closingBrackets)) continue;
        sc.sourceSql.push_back("CREATE TABLE " + quotedName(table) + " (" + columns + ")");
        sc.sourceSql.push_back(rows(table));
        sc.destSql.push_back("CREATE TABLE " + quotedName(table) + " (" + destColumns + ")");
        sc.tables << QString::fromStdString(table);
    }
    sc.sourceSql.push_back("CREATE TABLE MA_CUENTAS (" + columns + ")");
    sc.sourceSql.push_back(rows("MA_CUENTAS"));
    sc.destSql.push_back("CREATE TABLE \"MA_CUENTAS\" (" + destColumns + ")");
    std::size_t second = 1;
    while (!usable(kFieldNames[second], closingBrackets)) ++second;
    sc.destSql.push_back("INSERT INTO \"MA_CUENTAS\" (" + quotedName(kFieldNames[0]) + ", " +
                         quotedName(kFieldNames[second]) + ") VALUES (" + sqlText(kKeyValues[0]) + ", 'antes'), (" +
                         sqlText(kKeyValues[6]) + ", 'antes')");
    sc.tables << QStringLiteral("MA_CUENTAS");
    sc.destSql.push_back("CREATE TABLE \"CENTINELA\" (ID INTEGER PRIMARY KEY, TEXTO TEXT)");
    sc.destSql.push_back("INSERT INTO \"CENTINELA\" VALUES (1, 'intacta')");
    for (int i = 0; i < sc.tables.size(); ++i) sc.selected.push_back(i);
    return sc;
}

// What every table must hold afterwards, as the dump gives it (without its row numbers): the
// source's rows, MA_CUENTAS' two existing rows updated, and the sentinel untouched.
QStringList expectedContents(bool closingBrackets = true) {
    QStringList out;
    auto row = [&](std::size_t r) {
        QStringList cells;
        for (std::size_t i = 0; i < kFieldNames.size(); ++i)
            if (usable(kFieldNames[i], closingBrackets))
                cells << QString::fromStdString(i == 0 ? kKeyValues[r]
                                                       : kKeyValues[(r + i) % kKeyValues.size()] + std::to_string(i));
        return cells.join(QLatin1Char('|'));
    };
    std::vector<std::string> tables;
    for (const std::string& t : kTableNames)
        if (usable(t, closingBrackets)) tables.push_back(t);
    tables.push_back("MA_CUENTAS");
    tables.push_back("CENTINELA");
    for (const std::string& table : tables) {
        if (table == "CENTINELA") {
            out << QStringLiteral("CENTINELA: 1|intacta");
            continue;
        }
        for (std::size_t r = 0; r < kKeyValues.size(); ++r)
            out << QString::fromStdString(table) + QStringLiteral(": ") + row(r);
    }
    out.sort();
    return out;
}

// The dump without SQLite's row numbers, sorted: what each table holds, whichever order.
QStringList contentsOf(const QStringList& dump, bool withRowNumbers) {
    QStringList out;
    static const QRegularExpression rowNumber(QStringLiteral("^(.*?: )[0-9]+\\|"));
    for (const QString& line : dump)
        out << (withRowNumbers ? QString(line).replace(rowNumber, QStringLiteral("\\1")) : line);
    out.sort();
    return out;
}

TEST(HostileInput, NamesAndValuesArriveAsTheyLeftOnSqlite) {
    const Scenario sc = hostileScenario();
    const RunOutcome byRow = runScenario(sc, CopyMode::RowByRow);
    const RunOutcome batched = runScenario(sc, CopyMode::Batched);
    EXPECT_EQ(batched.destination, byRow.destination);
    EXPECT_EQ(batched.dialogs, byRow.dialogs);
    EXPECT_EQ(contentsOf(byRow.destination, true), expectedContents());
    for (const QString& line : byRow.dialogs)
        EXPECT_FALSE(line.startsWith(QStringLiteral("error["))) << line.toStdString();
    EXPECT_EQ(byRow.unanswered, 0);
}

// A PostgreSQL database on a server of the test's own, with every statement logged.
struct LoggedPostgres {
    // Each line names the client program, so the statements the test itself sends through psql
    // are told apart from the program's.
    explicit LoggedPostgres(odbctest::PgRoad road)
        : server("-c log_statement=all -c log_min_error_statement=panic -c log_line_prefix='[%a]\\ '") {
        backend.name = std::string("PostgreSQL through ") + odbctest::roadName(road);
        backend.prepare = [this](const std::vector<std::string>& sql) {
            odbctest::runPsql("postgres", "DROP SCHEMA public CASCADE; CREATE SCHEMA public", server.port());
            for (const std::string& s : sql) odbctest::runPsql("postgres", s, server.port());
        };
        backend.open = [this, road] {
            return dbaccess::openSession(odbctest::pgSpec(road, "postgres", "postgres", "", server.port()));
        };
        backend.dump = [this] {
            QStringList out;
            const QString tables = QString::fromStdString(odbctest::runPsql(
                "postgres", "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1",
                server.port()));
            for (const QString& table : tables.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // Each row behind a mark, so that psql's trimming of its output keeps leading blanks.
                const std::string rows = odbctest::runPsql(
                    "postgres", "SELECT '#', * FROM " + quotedName(table.toStdString()) + " ORDER BY 2", server.port());
                for (const QString& row : QString::fromStdString(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    out << table + QStringLiteral(": ") + row.mid(2);
            }
            return out;
        };
    }
    odbctest::OwnServer server;
    DestinationBackend backend;
};

// Every statement the server logged, continuation lines joined.
std::vector<std::string> loggedStatements(const std::string& log) {
    std::vector<std::string> out;
    static const QRegularExpression head(QStringLiteral("(?:LOG:  statement: |LOG:  execute [^:]*: )(.*)$"));
    bool inStatement = false;
    for (const QString& line : QString::fromStdString(log).split(QLatin1Char('\n'))) {
        if (inStatement && line.startsWith(QLatin1Char('\t'))) {
            out.back() += "\n" + line.mid(1).toStdString();
            continue;
        }
        const auto m = head.match(line);
        inStatement = m.hasMatch() && !line.startsWith(QStringLiteral("[psql]"));
        if (inStatement) out.push_back(m.captured(1).toStdString());
    }
    return out;
}

// The statement with its quoted names and its literals taken out.
std::string withoutNamesAndLiterals(const std::string& statement) {
    static const QRegularExpression quoted(QStringLiteral(R"("(?:[^"]|"")*"|'(?:[^']|'')*')"));
    return QString::fromStdString(statement).replace(quoted, QStringLiteral("_")).toStdString();
}

// On SQL Server the same tables, their text columns as nvarchar (its TEXT type cannot be sorted, and
// a varchar key would depend on the database's code page for "ñ"): every table arrives as it left
// and the sentinel stays as it was.
TEST(HostileInput, NamesAndValuesArriveAsTheyLeftOnSqlServer) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
    SqlServerDestination server;
    const bool closingBrackets = !odbctest::sqlServerIsBabelfish();
    Scenario sc = hostileScenario(closingBrackets);
    for (std::string& statement : sc.destSql) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{" TEXT,", " NVARCHAR(MAX),"},
                                       std::pair<std::string, std::string>{" TEXT)", " NVARCHAR(MAX))"},
                                       std::pair<std::string, std::string>{" VARCHAR(80)", " NVARCHAR(80)"}})
            for (std::size_t at = statement.find(from); at != std::string::npos; at = statement.find(from, at))
                statement.replace(at, from.size(), to), at += to.size();
        // Literals in the destination's own rows are wide, as its columns are.
        for (std::size_t at = statement.find(" '"); at != std::string::npos; at = statement.find(" '", at + 3))
            statement.replace(at, 2, " N'");
        for (std::size_t at = statement.find("('"); at != std::string::npos; at = statement.find("('", at + 3))
            statement.replace(at, 2, "(N'");
    }
    const RunOutcome byRow = runScenario(sc, CopyMode::RowByRow, &server.backend);
    const RunOutcome batched = runScenario(sc, CopyMode::Batched, &server.backend);
    EXPECT_EQ(batched.destination, byRow.destination);
    EXPECT_EQ(batched.dialogs, byRow.dialogs);
    EXPECT_EQ(contentsOf(byRow.destination, true), expectedContents(closingBrackets));
    for (const QString& line : byRow.dialogs)
        EXPECT_FALSE(line.startsWith(QStringLiteral("error["))) << line.toStdString();
    EXPECT_EQ(byRow.unanswered, 0);
}

class HostileInputOnPostgres : public ::testing::TestWithParam<odbctest::PgRoad> {};

TEST_P(HostileInputOnPostgres, NamesAndValuesChangeNoStatement) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    LoggedPostgres pg(GetParam());
    const Scenario sc = hostileScenario();
    const RunOutcome byRow = runScenario(sc, CopyMode::RowByRow, &pg.backend);
    const RunOutcome batched = runScenario(sc, CopyMode::Batched, &pg.backend);
    EXPECT_EQ(batched.destination, byRow.destination);
    EXPECT_EQ(batched.dialogs, byRow.dialogs);
    EXPECT_EQ(contentsOf(byRow.destination, false), expectedContents());
    for (const QString& line : byRow.dialogs)
        EXPECT_FALSE(line.startsWith(QStringLiteral("error["))) << line.toStdString();

    const std::vector<std::string> statements = loggedStatements(pg.server.log());
    ASSERT_GT(statements.size(), 50u) << "the server logged no statements";
    std::size_t searched = 0;
    for (const std::string& statement : statements) {
        const std::string bare = withoutNamesAndLiterals(statement);
        for (const char* fragment : {"DROP", "DELETE", "--", "/*", "%", "CENTINELA", "ñ", "Ñ", "blanco"}) {
            ++searched;
            EXPECT_EQ(bare.find(fragment), std::string::npos) << "an input reached the statement itself: " << statement;
        }
    }
    std::cout << "[          ] " << statements.size() << " statements checked, " << searched << " searches"
              << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Roads, HostileInputOnPostgres,
                         ::testing::Values(odbctest::PgRoad::Odbc, odbctest::PgRoad::Libpq),
                         [](const auto& info) { return std::string(odbctest::roadName(info.param)); });

}  // namespace
}  // namespace transfer_tests
