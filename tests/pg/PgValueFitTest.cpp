// The next day's batches skip a row found by its key without sending it, on the word of
// certainlyTakes that nothing but the key would refuse it. That word is checked here against the
// live server: every value of a table of edge values, written alone through the engine's own row
// path into a column of every type the rules know (and one they do not), must be taken wherever
// the rules say it is certain; the rules must also be of use (most plain values certain) and say
// nothing for the values the server refuses.
#include "dbaccess/Engine.h"
#include "dbaccess/Error.h"
#include "dbaccess/pg/PgValueFit.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

using namespace dbaccess;

namespace {

// Renders a value for a failure message. A double is printed at 17 significant digits so two
// nearby doubles never print alike; null prints by name; any other type prints as the number of
// its ValueType followed by its text in quotes.
std::string describe(const Value& v) {
    switch (v.type()) {
        case ValueType::Null: return "null";
        case ValueType::Double: {
            std::ostringstream s;
            s.precision(17);
            s << "real " << v.asReal();
            return s.str();
        }
        default: return std::to_string(static_cast<int>(v.type())) + " '" + v.toText() + "'";
    }
}

// Builds a DateTime from every field, unlike a helper that infers the time flag. This makes it
// possible to build a midnight with hasTime true, or a time down to the nanosecond.
DateTime at(int year, int month, int day, int hour, int minute, int second, int nanosecond, bool hasTime) {
    DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.nanosecond = nanosecond;
    d.hasTime = hasTime;
    return d;
}

// Builds the list of values tried against every column, the same list for each. It holds null,
// both booleans, integers on and one past the limits of the 16, 32 and 64 bit signed ranges and
// around powers of ten, and doubles including signed zero, tiny and huge magnitudes, the smallest
// subnormal, NaN and infinity.
std::vector<Value> edgeValues() {
    std::vector<Value> v = {Value(), Value::boolean(true), Value::boolean(false)};
    for (std::int64_t i : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{2}, std::int64_t{99},
                           std::int64_t{100}, std::int64_t{9999}, std::int64_t{10000}, std::int64_t{32767},
                           std::int64_t{32768}, std::int64_t{-32768}, std::int64_t{-32769}, std::int64_t{2147483647},
                           std::int64_t{2147483648}, std::int64_t{-2147483648}, std::int64_t{-2147483649},
                           std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
        v.push_back(Value::integer(i));
    for (double d : {0.0, -0.0, 0.1, 1.5, -2.25, 9.995, 99.99, 999.5, 1e-40, 1e-30, 1e30, 3.5e38, 1e39, 1e300, 5e-324,
                     std::nan(""), std::numeric_limits<double>::infinity()})
        v.push_back(Value::real(d));
    for (const char* t : {"0", "1", "-1", "9.99", "9.995", "99.99", "999.994", "-12.5", "0.001",
                          "123456789012345678901234567890", "0.000000000000000000000000000000000000000001"}) {
        // A decimal text the parser refuses is dropped rather than failing the test, so the list
        // holds only what Decimal::parse takes.
        Decimal d;
        if (Decimal::parse(t, d)) v.push_back(Value::decimal(d));
    }
    // The texts include trailing spaces, lengths around five, multibyte characters, raw byte
    // strings, and a leap day next to a February 29 of a non-leap year. They also include numbers,
    // booleans and timestamps in several shapes, with fractions of up to nine digits.
    for (const char* t : {"",
                          "a",
                          "abc",
                          "abcde",
                          "abcdef",
                          "ab   ",
                          "abc  ",
                          "ñandú",
                          "日本語",
                          "\xff",
                          "\xc0\xaf",
                          "\xed\xa0\x80",
                          "\xf4\x90\x80\x80",
                          "\xe2\x82",
                          "t",
                          "true",
                          "1",
                          "12",
                          " 12",
                          "12abc",
                          "1e5",
                          "NaN",
                          "2024-02-29",
                          "2023-02-29",
                          "2024-01-01 10:20:30",
                          "2024-01-01T10:20:30.123456789",
                          "2024-01-01 10:20",
                          "0001-01-01",
                          "9999-12-31 23:59:59.999999999",
                          "24-01-01",
                          "2024-1-1",
                          "\\x0102",
                          "\\"})
        v.push_back(Value::text(t));
    // Built with an explicit length so the NUL in the middle is kept; a plain literal would stop
    // at it.
    v.push_back(Value::text(std::string("a\0b", 3)));
    // Adds a date-only and a timed value on a leap day, plus timed values at year 1 and at the
    // last nanosecond of 9999.
    v.push_back(Value::dateTime(at(2024, 2, 29, 0, 0, 0, 0, false)));
    v.push_back(Value::dateTime(at(2024, 2, 29, 13, 45, 7, 500, true)));
    v.push_back(Value::dateTime(at(1, 1, 1, 0, 0, 0, 0, true)));
    v.push_back(Value::dateTime(at(9999, 12, 31, 23, 59, 59, 999999999, true)));
    v.push_back(Value::binary({}));
    v.push_back(Value::binary({0, 1, 255}));
    return v;
}

TEST(PgValueFit, EveryValueCalledCertainIsTakenByTheServer) {
    if (const std::string why = odbctest::postgresUnavailable(); !why.empty()) SKIP_WITHOUT_PREREQUISITE(why);
    const std::string database = odbctest::createPostgresDatabase();
    // Drops the database in its destructor, so the database goes even when an ASSERT below returns
    // from the test early.
    struct Cleanup {
        std::string database;
        ~Cleanup() { odbctest::runPsql("postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)"); }
    } cleanup{database};
    // Each column in a table of its own, so that a NOT NULL of one refuses no value of another.
    const std::vector<std::string> types = {"boolean",
                                            "smallint",
                                            "integer",
                                            "bigint",
                                            "numeric",
                                            "numeric(6,2)",
                                            "numeric(4,2)",
                                            "numeric(3,3)",
                                            "numeric(3,-1)",
                                            "real",
                                            "double precision",
                                            "text",
                                            "varchar(5)",
                                            "varchar",
                                            "char(3)",
                                            "date",
                                            "timestamp",
                                            "timestamp(0)",
                                            "timestamptz",
                                            "bytea",
                                            "integer NOT NULL",
                                            "text NOT NULL",
                                            "uuid",
                                            "time"};
    // Builds one statement per type, making tables c0 to c23, each with a single column v. All of
    // them are sent in one psql call.
    std::string sql;
    for (std::size_t i = 0; i < types.size(); ++i)
        sql += "CREATE TABLE c" + std::to_string(i) + " (v " + types[i] + ");";
    odbctest::runPsql(database, sql);
    std::unique_ptr<Session> session = openSession(odbctest::libpqSpec(database));
    const std::vector<Value> values = edgeValues();
    int certain = 0, taken = 0, refusedCalledCertain = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const std::string table = "c" + std::to_string(i);
        // Reads the type oid, typmod and not-null flag the server itself records, space-separated,
        // into the ColumnType that certainlyTakes gets. attnotnull cast to int prints 1 or 0.
        const std::string facts = odbctest::runPsql(
            database,
            "SELECT atttypid || ' ' || atttypmod || ' ' || attnotnull::int FROM pg_attribute WHERE attrelid = '" +
                table + "'::regclass AND attname = 'v'");
        std::istringstream read(facts);
        pg::ColumnType column;
        std::string notNull;
        read >> column.type >> column.typmod >> notNull;
        column.notNull = notNull == "1";
        // A failed numeric extraction stores zero, so this stops on a catalog read that returned
        // nothing.
        ASSERT_NE(column.type, 0u) << types[i];
        for (const Value& v : values) {
            // The rule's answer is taken first; then the insert through insertRow, the engine's
            // row path, decides. A refusal is caught, and its description is kept for the message.
            const bool sure = pg::certainlyTakes(column, v);
            bool took = true;
            std::string why;
            try {
                session->insertRow(table, {"v"}, {v});
            } catch (const Error& e) {
                took = false;
                why = e.description();
            }
            certain += sure;
            taken += took;
            // Only a value called certain and then refused counts as a failure. Values the server
            // takes while uncertain, and values refused while uncertain, are both allowed.
            if (sure && !took) {
                ++refusedCalledCertain;
                ADD_FAILURE() << types[i] << " refused " << describe(v) << ", called certain: " << why;
            }
        }
    }
    session->commit();
    EXPECT_EQ(refusedCalledCertain, 0);
    // Of use: most values the server takes are known to be taken.
    EXPECT_GT(certain * 10, taken * 6) << certain << " called certain of " << taken << " taken";
}

// Each oid in the first list must be known to knownType and each in the second must not, zero
// included.
TEST(PgValueFit, OnlyTheKnownTypesAreLookedUpByKey) {
    for (Oid known : {16u, 17u, 20u, 21u, 23u, 25u, 700u, 701u, 1042u, 1043u, 1082u, 1114u, 1184u, 1700u})
        EXPECT_TRUE(pg::knownType(known)) << known;
    for (Oid other : {0u, 26u, 114u, 1083u, 1186u, 2950u, 3802u}) EXPECT_FALSE(pg::knownType(other)) << other;
}

}  // namespace
