// The strict reader of source texts: every accepted form yields the table and typed comparison it
// names, every other text is a provider error that quotes it (never an unfiltered read), and
// comparisons are made on typed values.
#include "dbaccess/mdb/AccessErrors.h"
#include "tests/common/Failures.h"
#include "dbaccess/mdb/SourceQuery.h"
#include "dbaccess/sql/Quoting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dbaccess;
using namespace dbaccess::mdb;

namespace {

// h = -1 means no time; any h >= 0 sets hasTime, so date(2003, 2, 1, 0, 0, 0) carries a midnight
// time, unlike the bare date(2003, 2, 1).
DateTime date(int y, int m, int d, int h = -1, int mi = 0, int s = 0) {
    DateTime t;
    t.year = y, t.month = m, t.day = d;
    if (h >= 0) t.hour = h, t.minute = mi, t.second = s, t.hasTime = true;
    return t;
}

using testing_support::failureOf;

// Column type codes passed to satisfies as columnType; the type chooses how the row value and the
// literal are compared.
constexpr int kDateColumn = 0x08, kTextColumn = 0x0a, kLongColumn = 0x04, kMoneyColumn = 0x05, kDoubleColumn = 0x07,
              kBoolColumn = 0x01, kOleColumn = 0x0b;

}  // namespace

TEST(SourceQuery, AcceptedFormsNameTheTableAndTheTypedComparison) {
    struct Case {
        const char* sql;
        const char* table;
        const char* column;  // nullptr: no WHERE
        CompareOp op;
        Value literal;
    };
    // The first two cases have no WHERE: in the second, doubled ]] inside brackets becomes ], and
    // spaces and a trailing ";" are allowed. Numeric literals become decimals that keep their
    // written text, so -12.50 stays "-12.50".
    const Case cases[] = {
        {"SELECT * FROM V_MV_STOCK", "V_MV_STOCK", nullptr, CompareOp::Equal, Value()},
        {"  select *   from [Tabla con ]]corchete]]] ;  ", "Tabla con ]corchete]", nullptr, CompareOp::Equal, Value()},
        {"SELECT * FROM MV_ASIENTOS WHERE FECHA >= {d '2003-02-01'}", "MV_ASIENTOS", "FECHA", CompareOp::GreaterOrEqual,
         Value::dateTime(date(2003, 2, 1))},
        {"SELECT * FROM [V_MV_CPTE] WHERE [FECHA]<{ts '2003-02-01 10:20:30'}", "V_MV_CPTE", "FECHA", CompareOp::Less,
         Value::dateTime(date(2003, 2, 1, 10, 20, 30))},
        {"SELECT * FROM t WHERE f <= #02/01/2003#", "t", "f", CompareOp::LessOrEqual,
         Value::dateTime(date(2003, 2, 1))},
        {"SELECT * FROM t WHERE f > #2/1/2003 7:05:09#", "t", "f", CompareOp::Greater,
         Value::dateTime(date(2003, 2, 1, 7, 5, 9))},
        {"SELECT * FROM t WHERE f <> #2003-02-01#", "t", "f", CompareOp::NotEqual, Value::dateTime(date(2003, 2, 1))},
        {"SELECT * FROM t WHERE nombre = 'O''Brien'", "t", "nombre", CompareOp::Equal, Value::text("O'Brien")},
        {"SELECT * FROM t WHERE saldo < -12.50", "t", "saldo", CompareOp::Less, Value::decimal({"-12.50"})},
        {"SELECT TOP 1 * FROM t WHERE n=7", "t", "n", CompareOp::Equal, Value::decimal({"7"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The third argument is the provider name that errors carry as their source.
        const SourceQuery q = parseSourceQuery(c.sql, {}, "test");
        EXPECT_EQ(q.table, c.table);
        // ASSERT stops the case before where-> would be dereferenced when no comparison was
        // parsed.
        ASSERT_EQ(q.where.has_value(), c.column != nullptr);
        if (!c.column) continue;
        EXPECT_EQ(q.where->column, c.column);
        EXPECT_EQ(q.where->op, c.op);
        EXPECT_TRUE(q.where->literal == c.literal) << q.where->literal.toText();
    }
    // TOP n is parsed into top, here 25.
    EXPECT_EQ(parseSourceQuery("SELECT TOP 25 * FROM t", {}, "test").top, 25u);
}

TEST(SourceQuery, QuestionMarksTakeTheParametersInOrder) {
    // The single ? takes the first parameter, as a typed date.
    const SourceQuery q = parseSourceQuery("SELECT * FROM t WHERE FECHA >= ?", {Value::dateTime(date(2001, 5, 6))},
                                           "p");
    EXPECT_TRUE(q.where->literal == Value::dateTime(date(2001, 5, 6)));
    // A ? with no parameter and a parameter with no ? are both SyntaxError, so the counts must
    // match exactly.
    EXPECT_EQ(
        failureOf([] { parseSourceQuery("SELECT * FROM t WHERE a = ?", {}, "p"); }).providerErrors().at(0).nativeError,
        jet::SyntaxError);
    EXPECT_EQ(failureOf([] { parseSourceQuery("SELECT * FROM t", {Value::integer(1)}, "p"); })
                  .providerErrors()
                  .at(0)
                  .nativeError,
              jet::SyntaxError);
}

// Every text outside the accepted forms fails, quoting itself, with the provider named.
TEST(SourceQuery, AnythingElseIsAProviderErrorQuotingTheText) {
    // The texts cover a bare name, a column list, an added AND, an impossible date, {d} with a
    // time and {ts} without one, a function, month 13, unclosed # or quote, an unquoted date,
    // LIKE, IS NULL, an empty WHERE, ORDER BY, two tables, bad brackets, TOP without a count, a
    // second statement and a non-SELECT.
    const char* rejected[] = {
        "",
        "V_MV_STOCK",  // a bare name reaches query only through translateSql
        "SELECT FECHA FROM t",
        "SELECT * FROM t WHERE FECHA >= {d '2003-02-01'} AND X = 1",
        "SELECT * FROM t WHERE FECHA >= {d '2003-02-30'}",
        "SELECT * FROM t WHERE FECHA >= {d '2003-02-01 10:00:00'}",
        "SELECT * FROM t WHERE FECHA >= {ts '2003-02-01'}",
        "SELECT * FROM t WHERE FECHA >= {fn NOW()}",
        "SELECT * FROM t WHERE FECHA >= #13/01/2003#",
        "SELECT * FROM t WHERE FECHA >= #01/01/2003",
        "SELECT * FROM t WHERE FECHA >= 2003-02-01",
        "SELECT * FROM t WHERE FECHA >= '2003-02-01",
        "SELECT * FROM t WHERE FECHA LIKE 'x%'",
        "SELECT * FROM t WHERE FECHA IS NULL",
        "SELECT * FROM t WHERE",
        "SELECT * FROM t ORDER BY FECHA",
        "SELECT * FROM t, u",
        "SELECT * FROM [t",
        "SELECT * FROM []",
        "SELECT TOP * FROM t",
        "SELECT * FROM t; DELETE FROM t",
        "DELETE FROM t",
        "SELECTX * FROM t",
    };
    for (const char* sql : rejected) {
        SCOPED_TRACE(sql);
        const Error e = failureOf([&] { parseSourceQuery(sql, {}, "Access.Jet.4.0"); });
        EXPECT_EQ(e.number(), errc::ProviderFailure);
        // There is exactly one provider error, and its source is the provider string given to the
        // parser.
        ASSERT_EQ(e.providerErrors().size(), 1u);
        EXPECT_EQ(e.providerErrors()[0].source, "Access.Jet.4.0");
        // The text appears in double quotes, so even the empty text must show as "".
        EXPECT_NE(e.description().find("\"" + std::string(sql) + "\""), std::string::npos) << e.description();
    }
}

TEST(SourceQuery, TranslateTurnsANameIntoAFullSelectAndLeavesSelectsAlone) {
    // A bare name is bracketed with each ] doubled, a bracketed name keeps its brackets, and
    // SELECT texts pass unchanged in any case; "Selection" starts with the same letters but is
    // still a name.
    const std::pair<const char*, const char*> cases[] = {
        {"MA_CUENTAS", "SELECT * FROM [MA_CUENTAS]"},
        {"Order Details", "SELECT * FROM [Order Details]"},
        {"a]b", "SELECT * FROM [a]]b]"},
        {"[ya entre corchetes]", "SELECT * FROM [ya entre corchetes]"},
        {"SELECT * FROM V_MV_STOCK WHERE FECHA >= {d '2003-01-01'}",
         "SELECT * FROM V_MV_STOCK WHERE FECHA >= {d '2003-01-01'}"},
        {"select * from x", "select * from x"},
        {"Selection", "SELECT * FROM [Selection]"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(translateSourceText(in), out) << in;
    // quoteName doubles each ], so "x]]y" becomes "[x]]]]y]".
    EXPECT_EQ(dbaccess::sql::quoteName("x]]y", dbaccess::sql::QuoteStyle::Brackets), "[x]]]]y]");
    // What translate produces, the parser reads back to the same name.
    EXPECT_EQ(parseSourceQuery(translateSourceText("a]b c"), {}, "p").table, "a]b c");
}

TEST(SourceQuery, ComparisonsAreMadeOnTypedValues) {
    struct Case {
        const char* sql;
        int columnType;
        Value value;
        bool expected;
    };
    // The money bound, 92233720368547.7579, differs from .7580 only in the 18th digit, beyond what
    // a double distinguishes, so that case passes only with exact decimal comparison.
    const Case cases[] = {
        // Dates as dates: a later day with an earlier time still compares later.
        {"SELECT * FROM t WHERE f >= {d '2003-02-01'}", kDateColumn, Value::dateTime(date(2003, 2, 1, 0, 0, 0)), true},
        {"SELECT * FROM t WHERE f >= {d '2003-02-01'}", kDateColumn, Value::dateTime(date(2003, 1, 31, 23, 59, 59)),
         false},
        {"SELECT * FROM t WHERE f > {d '2003-02-01'}", kDateColumn, Value::dateTime(date(2003, 2, 1, 0, 0, 1)), true},
        {"SELECT * FROM t WHERE f = #02/01/2003#", kDateColumn, Value::dateTime(date(2003, 2, 1)), true},
        {"SELECT * FROM t WHERE f < {d '0100-01-01'}", kDateColumn, Value::dateTime(date(99, 12, 31)), true},
        {"SELECT * FROM t WHERE f >= '2003-02-01'", kDateColumn, Value::dateTime(date(2003, 2, 2)), true},
        // A stored day count beyond year 9999 lies after every date, one before year 1 before.
        {"SELECT * FROM t WHERE f > {d '9999-12-31'}", kDateColumn, Value::real(3e6), true},
        {"SELECT * FROM t WHERE f < {d '0001-01-01'}", kDateColumn, Value::real(-1e6), true},
        // Numbers exactly, whatever their stored type.
        {"SELECT * FROM t WHERE n = 10", kLongColumn, Value::integer(10), true},
        {"SELECT * FROM t WHERE n < 9.5", kLongColumn, Value::integer(10), false},
        {"SELECT * FROM t WHERE m = 3.5", kMoneyColumn, Value::decimal({"3.5000"}), true},
        {"SELECT * FROM t WHERE m > 92233720368547.7579", kMoneyColumn, Value::decimal({"92233720368547.7580"}), true},
        {"SELECT * FROM t WHERE m < -0.5", kMoneyColumn, Value::decimal({"-0.4999"}), false},
        {"SELECT * FROM t WHERE m < -0.5", kMoneyColumn, Value::decimal({"-10.0000"}), true},
        {"SELECT * FROM t WHERE d >= 444.555", kDoubleColumn, Value::real(444.555), true},
        {"SELECT * FROM t WHERE b = -1", kBoolColumn, Value::boolean(true), true},
        // Texts without regard to case.
        {"SELECT * FROM t WHERE s = 'ÑANDÚ'", kTextColumn, Value::text("ñandú"), true},
        {"SELECT * FROM t WHERE s < 'b'", kTextColumn, Value::text("A"), true},
        // A null never matches, whatever the operator.
        {"SELECT * FROM t WHERE f <> {d '2003-02-01'}", kDateColumn, Value(), false},
        {"SELECT * FROM t WHERE s = ''", kTextColumn, Value(), false},
    };
    for (const Case& c : cases) {
        const SourceQuery q = parseSourceQuery(c.sql, {}, "p");
        // satisfies reports whether the row value, read as the given column type, meets the parsed
        // comparison.
        EXPECT_EQ(satisfies(*q.where, c.columnType, c.value, c.sql, "p"), c.expected)
            << c.sql << " / " << c.value.toText();
    }
}

TEST(SourceQuery, IncomparableLiteralsAreATypeMismatch) {
    const std::pair<const char*, int> cases[] = {
        {"SELECT * FROM t WHERE f >= 20030201", kDateColumn},
        {"SELECT * FROM t WHERE f >= 'ayer'", kDateColumn},
        {"SELECT * FROM t WHERE n = '10'", kLongColumn},
        {"SELECT * FROM t WHERE s = 10", kTextColumn},
        {"SELECT * FROM t WHERE s = {d '2003-02-01'}", kTextColumn},
        {"SELECT * FROM t WHERE o = 'x'", kOleColumn},
    };
    for (const auto& [sql, type] : cases) {
        const SourceQuery q = parseSourceQuery(sql, {}, "p");
        // Every case passes the same row value; the mismatch must come from the literal against
        // the column type.
        const Error e = failureOf([&] { satisfies(*q.where, type, Value::text("x"), sql, "p"); });
        ASSERT_EQ(e.providerErrors().size(), 1u) << sql;
        EXPECT_EQ(e.providerErrors()[0].nativeError, jet::TypeMismatch) << sql;
        // The type mismatch message quotes the source text as well.
        EXPECT_NE(e.description().find(sql), std::string::npos);
    }
}
