// The layer's one reader of SQL text and its dialect table: the scanner keeps literals, quoted
// names and comments whole under each backend's bracket rules; each quote style doubles its own
// closer; every backend has its row; and the TOP n → LIMIT n rewrite is the same for the embedded
// SQLite engine and every ODBC server that writes LIMIT.
#include "dbaccess/sql/Dialect.h"
#include "dbaccess/sql/Quoting.h"
#include "dbaccess/sql/Scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbaccess::sql;

// "kind:text" for every span that is not blanks.
std::vector<std::string> spans(std::string_view text, ScanRules rules) {
    static const char* const kinds[] = {"blank", "word", "literal", "name", "comment", "date", "other"};
    std::vector<std::string> out;
    Scanner scanner(text, rules);
    while (const auto span = scanner.next())
        if (span->kind != SpanKind::Blank)
            out.push_back(std::string(kinds[static_cast<int>(span->kind)]) + ":" + std::string(textOf(text, *span)) +
                          (span->closed ? "" : "…"));
    return out;
}

TEST(SqlScanner, KeepsLiteralsNamesCommentsAndEscapesWhole) {
    using V = std::vector<std::string>;
    const ScanRules server{.doubledBrackets = true, .backticks = false};
    const ScanRules sqlite{.doubledBrackets = false, .backticks = true};
    struct Case {
        const char* text;
        ScanRules rules;
        V expected;
    };
    const Case cases[] = {
        {"a='x''y'", server, {"word:a", "other:=", "literal:'x''y'"}},
        {"[a]]b] c", server, {"name:[a]]b]", "word:c"}},
        {"[a]]b] c", sqlite, {"name:[a]", "other:]", "word:b", "other:]", "word:c"}},
        {"`x``y` z", sqlite, {"name:`x``y`", "word:z"}},
        {"`x` z", server, {"other:`", "word:x", "other:`", "word:z"}},
        {"\"q\"\"r\"", server, {"name:\"q\"\"r\""}},
        {"x -- FROM 'y\nz", server, {"word:x", "comment:-- FROM 'y", "word:z"}},
        {"x /* [ ' */ y", server, {"word:x", "comment:/* [ ' */", "word:y"}},
        {"{ d '2003-02-01' } {ts '2003-02-01 10:00:00'} {fn x}",
         server,
         {"date:{ d '2003-02-01' }", "date:{ts '2003-02-01 10:00:00'}", "other:{", "word:fn", "word:x", "other:}"}},
        {"'open", server, {"literal:'open…"}},
        {"[open]]", server, {"name:[open]]…"}},
        {"/* open", server, {"comment:/* open…"}},
        {"ñandú$1 = ?", server, {"word:ñandú$1", "other:=", "other:?"}},
    };
    for (const Case& c : cases) EXPECT_EQ(spans(c.text, c.rules), c.expected) << c.text;
    EXPECT_EQ(unquotedName("[a]]b]", server), "a]b");
    EXPECT_EQ(unquotedName("\"a\"\"b\"", server), "a\"b");
    EXPECT_EQ(unquotedName("`a``b`", sqlite), "a`b");
}

TEST(SqlQuoting, EachStyleDoublesItsOwnCloserOnly) {
    const std::string hostile = "x]\"`' ; DROP TABLE y; --";
    EXPECT_EQ(quoteName(hostile, QuoteStyle::Brackets), "[x]]\"`' ; DROP TABLE y; --]");
    EXPECT_EQ(quoteName(hostile, QuoteStyle::DoubleQuotes), "\"x]\"\"`' ; DROP TABLE y; --\"");
    EXPECT_EQ(quoteName(hostile, QuoteStyle::Backticks), "`x]\"``' ; DROP TABLE y; --`");
    EXPECT_EQ(quoteText("O'Brien"), "'O''Brien'");
    EXPECT_EQ(quoteText("[dbo].[T]", true), "N'[dbo].[T]'");
    // What each quoter writes, the scanner reads back as one name holding the original.
    for (QuoteStyle style : {QuoteStyle::Brackets, QuoteStyle::DoubleQuotes, QuoteStyle::Backticks}) {
        const ScanRules rules{.doubledBrackets = true, .backticks = true};
        const std::string quoted = quoteName(hostile, style);
        Scanner scanner(quoted, rules);
        const auto span = scanner.next();
        ASSERT_TRUE(span);
        EXPECT_EQ(span->kind, SpanKind::QuotedName);
        EXPECT_EQ(span->end, quoted.size());
        EXPECT_EQ(unquotedName(quoted, rules), hostile);
    }
}

TEST(SqlDialectTable, EveryBackendHasItsOwnRow) {
    for (Backend b : {Backend::SqlServer, Backend::Access, Backend::PostgreSql, Backend::Sqlite, Backend::Other,
                      Backend::EmbeddedSqlite, Backend::LibpqPostgreSql}) {
        const Traits& row = traitsOf(b);
        EXPECT_EQ(row.backend, b) << row.name;
        EXPECT_NE(row.savepoint, nullptr) << row.name;
        EXPECT_NE(row.rollbackToSavepoint, nullptr) << row.name;
    }
}

// The rewrite of "SELECT TOP n" is one piece of code for the embedded engine and for the ODBC
// servers that write LIMIT: both meet every shape alike.
TEST(SqlDialectTable, TopBecomesLimitAlikeForEveryBackendThatWritesLimit) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"SELECT TOP 1 * FROM t", "SELECT * FROM t LIMIT 1"},
        {"SELECT DISTINCT TOP (3) a FROM t", "SELECT DISTINCT a FROM t LIMIT 3"},
        {"SELECT ALL TOP 2 a FROM t;", "SELECT ALL a FROM t LIMIT 2"},
        {"SELECT TOP 5 a FROM t -- los cinco primeros", "SELECT a FROM t LIMIT 5 -- los cinco primeros"},
        {"SELECT TOP 5 a FROM t; /* fin */", "SELECT a FROM t LIMIT 5 /* fin */"},
        {"SELECT a FROM t WHERE b = 'TOP 3'", "SELECT a FROM t WHERE b = 'TOP 3'"},
        {"SELECT TOP x FROM t", "SELECT TOP x FROM t"},
    };
    for (Backend b :
         {Backend::EmbeddedSqlite, Backend::Sqlite, Backend::PostgreSql, Backend::Other, Backend::LibpqPostgreSql})
        for (const Case& c : cases)
            EXPECT_EQ(Dialect(b).translateSql(c.sql), c.expected) << traitsOf(b).name << ": " << c.sql;
    for (Backend b : {Backend::SqlServer, Backend::Access})
        EXPECT_EQ(Dialect(b).translateSql("SELECT DISTINCT TOP (3) a FROM t"), "SELECT DISTINCT TOP (3) a FROM t");
}

// No driver stands between the libpq engine and the server to read ODBC date escapes: they become
// the quoted date, which PostgreSQL reads as a date where it is compared with one.
TEST(SqlDialectTable, DateEscapesBecomeQuotedDatesOnLibpq) {
    const Dialect libpq(Backend::LibpqPostgreSql);
    EXPECT_EQ(libpq.translateSql("SELECT * FROM t WHERE f >= {d '2003-02-01'} AND g = '{d ''x''}'"),
              "SELECT * FROM t WHERE f >= '2003-02-01' AND g = '{d ''x''}'");
    EXPECT_EQ(libpq.translateSql("Mi \"tabla\""), "SELECT * FROM \"Mi \"\"tabla\"\"\"");
    EXPECT_EQ(libpq.multiRowInsertCapacity(10), 5000u) << "a COPY carries no parameters";
    EXPECT_EQ(libpq.multiRowInsertCapacity(300), 5000u);
}

// The embedded SQLite engine writes a batch as multi-row INSERTs within the markers the library
// takes (read at run time: 32,766 in this library's default build, 999 in older ones); a table too
// wide for two rows a statement goes one statement a row. The other backends write a batch as one
// statement, or as COPY.
TEST(SqlDialectTable, RowsOfOneStatementOfAnEmbeddedSqliteBatchStayWithinTheMarkers) {
    const Dialect embedded(Backend::EmbeddedSqlite);
    const struct {
        std::size_t columns, markers, rows;
    } cases[] = {{10, 32766, 64}, {300, 32766, 64}, {600, 32766, 54}, {10, 999, 64},
                 {300, 999, 3},   {500, 999, 1},    {1000, 999, 0},   {0, 999, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(embedded.batchStatementRows(c.columns, c.markers), c.rows) << c.columns << " columns, " << c.markers;
    for (Backend b : {Backend::SqlServer, Backend::Access, Backend::PostgreSql, Backend::Sqlite, Backend::Other,
                      Backend::LibpqPostgreSql})
        EXPECT_EQ(Dialect(b).batchStatementRows(10, 32766), 0u) << traitsOf(b).name;
}

TEST(SqlDialectTable, EngineNumbersOfTheTwoRefusalsBecomeTheLayers) {
    const Dialect embedded(Backend::EmbeddedSqlite), server(Backend::SqlServer), pg(Backend::PostgreSql);
    EXPECT_EQ(embedded.nativeNumberOf(2067), dbaccess::native::DuplicateKey);
    EXPECT_EQ(embedded.nativeNumberOf(1555), dbaccess::native::DuplicateKey);
    EXPECT_EQ(embedded.nativeNumberOf(1299), dbaccess::native::NullNotAllowed);
    EXPECT_EQ(embedded.nativeNumberOf(19), 19);
    EXPECT_EQ(server.nativeNumberOf(2601), dbaccess::native::DuplicateKey);
    EXPECT_EQ(pg.nativeNumberOf(2067), 2067) << "another engine's numbers mean nothing here";
}

}  // namespace
