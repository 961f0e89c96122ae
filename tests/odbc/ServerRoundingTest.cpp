// Values rounded to a SQL Server column as the server rounds them (half away from zero, carrying
// into the date), since the drivers would cut the extra digits; and the session binding each
// marker of a prepared write once, whatever the lengths of the texts that follow.
#include "dbaccess/odbc/OdbcEngine.h"
#include "dbaccess/odbc/OdbcSession.h"
#include "dbaccess/odbc/ServerRounding.h"
#include "tests/dbaccess/SqliteBackend.h"
#include "tests/odbc/LiveServers.h"

#include <gtest/gtest.h>

using namespace dbaccess;
using namespace dbaccess::odbc;

namespace {

TEST(ServerRoundingTest, DecimalsRoundHalfAwayFromZero) {
    struct Case {
        const char* given;
        int scale;
        const char* expected;
    };
    const Case cases[] = {
        {"1.234", 2, "1.23"},   {"1.235", 2, "1.24"},
        {"-1.235", 2, "-1.24"}, {"1.2349", 2, "1.23"},
        {"9.995", 2, "10.00"},  {"-9.995", 2, "-10.00"},
        {"99.5", 0, "100"},     {"0.5", 0, "1"},
        {"-0.4", 0, "0"},       {"-0.004", 2, "0.00"},
        {"12.3", 2, "12.3"},    {"12", 2, "12"},
        {"0.125", 2, "0.13"},   {"123456789012345678901234567890.55", 1, "123456789012345678901234567890.6"},
    };
    for (const Case& c : cases) EXPECT_EQ(roundDecimalText(c.given, c.scale), c.expected) << c.given << " @" << c.scale;
}

DateTime at(int y, int mo, int d, int h, int mi, int s, int ns) {
    DateTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s, t.nanosecond = ns;
    t.hasTime = true;
    return t;
}

TEST(ServerRoundingTest, FractionsOfASecondRoundAndCarryIntoTheDate) {
    struct Case {
        DateTime given;
        int digits;
        DateTime expected;
    };
    const Case cases[] = {
        {at(2024, 3, 1, 10, 0, 0, 123'449'999), 3, at(2024, 3, 1, 10, 0, 0, 123'000'000)},
        {at(2024, 3, 1, 10, 0, 0, 123'500'000), 3, at(2024, 3, 1, 10, 0, 0, 124'000'000)},
        {at(2024, 3, 1, 10, 0, 0, 123'456'789), 7, at(2024, 3, 1, 10, 0, 0, 123'456'800)},
        {at(2024, 3, 1, 10, 0, 0, 500'000'000), 0, at(2024, 3, 1, 10, 0, 1, 0)},
        {at(2023, 12, 31, 23, 59, 59, 999'950'000), 3, at(2024, 1, 1, 0, 0, 0, 0)},
        {at(2024, 2, 28, 23, 59, 59, 999'999'999), 7, at(2024, 2, 29, 0, 0, 0, 0)},
        {at(2024, 3, 1, 10, 0, 0, 123'456'789), 9, at(2024, 3, 1, 10, 0, 0, 123'456'789)},
    };
    for (const Case& c : cases) EXPECT_EQ(roundFraction(c.given, c.digits), c.expected) << c.given.toIso();
}

// SQL Server's datetime keeps 1/300 s ticks; its documents list how milliseconds round to them
// (.990/.991 → .990, .992–.994 → .993, .995–.998 → .997, .999 → the next second), and a time is
// rounded to its nearest tick once, never to milliseconds first.
TEST(ServerRoundingTest, DatetimeRoundsToItsTicksOnce) {
    const struct {
        int nanosecond;
        int expected;
    } cases[] = {
        {990'000'000, 990'000'000}, {991'000'000, 990'000'000}, {992'000'000, 993'000'000},
        {994'000'000, 993'000'000}, {995'000'000, 997'000'000}, {998'000'000, 997'000'000},
        {1'500'000, 0},  // 0.45 of a tick: down, where .002 first would give .003
        {1'700'000, 3'000'000},   {3'000'000, 3'000'000},   {6'666'667, 7'000'000},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundToDateTimeTicks(at(2024, 1, 1, 12, 0, 0, c.nanosecond)), at(2024, 1, 1, 12, 0, 0, c.expected))
            << c.nanosecond;
    EXPECT_EQ(roundToDateTimeTicks(at(1999, 12, 31, 23, 59, 59, 999'000'000)), at(2000, 1, 1, 0, 0, 0, 0));
}

TEST(ParameterBindingTest, APreparedWriteBindsEachMarkerOnce) {
    const std::string path = suite::newSqliteFile();
    suite::runSqlite(path, "CREATE TABLE t (codigo VARCHAR(40) PRIMARY KEY, nombre VARCHAR(200), n INTEGER)");
    auto session = openConnectionString(odbctest::sqliteOdbcSpec(path));
    auto& odbc = dynamic_cast<OdbcSession&>(*session);
    for (int i = 0; i < 50; ++i)
        session->insertRow("t", {"codigo", "nombre", "n"},
                           {Value::text("K" + std::to_string(i)),
                            i % 5 == 0 ? Value() : Value::text(std::string(i, 'x')), Value::integer(i)});
    EXPECT_LE(odbc.writeBindCalls(), 3 + 1) << "three markers bound once (the first null bound again as text)";
    session->commit();
    auto number = [&](const std::string& sql) {
        std::vector<Value> r;
        session->query(sql, {})->next(r);
        return r.at(0).type() == ValueType::Integer ? r.at(0).asInteger() : std::stoll(r.at(0).asText());
    };
    EXPECT_EQ(number("SELECT count(*) FROM t WHERE length(nombre) = n AND n = CAST(substr(codigo, 2) AS INTEGER)"), 40)
        << "every row wrote its own values through the buffers bound once";
    EXPECT_EQ(number("SELECT count(*) FROM t WHERE nombre IS NULL"), 10);
    // A text longer than the column is declared with its own length, so the server judges it.
    session->insertRow("t", {"codigo", "nombre", "n"},
                       {Value::text("LARGO"), Value::text(std::string(300, 'y')), Value()});
    session->commit();
    EXPECT_EQ(number("SELECT length(nombre) FROM t WHERE codigo = 'LARGO'"), 300);
}

}  // namespace
