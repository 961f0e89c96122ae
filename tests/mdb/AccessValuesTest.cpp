// The byte-level conversions the reader applies to stored Access values: currency and scaled
// numerics must come out exact (no binary floating point on the way), dates must cover the whole
// Access range including days before 1899-12-30 (where the time of day counts forward from the
// negative whole part), and GUIDs must show the byte order Access uses. Date/Time Extended text
// keeps its 100-ns ticks, and a calculated decimal reads its own piece order.
#include "dbaccess/mdb/worker/AccessValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace dbaccess::mdb::worker;

TEST(AccessValues, CurrencyIsExactWithFourDecimals) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.0000"},
        {35000, "3.5000"},
        {-1, "-0.0001"},
        {-123456789, "-12345.6789"},
        {922337203685477580LL, "92233720368547.7580"},  // beyond what a double holds exactly
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& [stored, text] : cases) EXPECT_EQ(currencyText(stored), text) << stored;
}

TEST(AccessValues, NumericReadsTheWordsMostSignificantFirst) {
    struct Case {
        std::uint8_t bytes[17];
        int scale;
        const char* text;
    };
    const Case cases[] = {
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "0"},  // high word only: 2^96
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}, 0, "4"},
        {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 0, "-1"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0}, 2, "123.45"},
        {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, 4, "-0.0005"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0, "4294967296"},  // second-lowest word
        {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, "0.000"},    // negative zero
    };
    EXPECT_EQ(numericText(cases[0].bytes, 0), "79228162514264337593543950336");
    for (std::size_t i = 1; i < std::size(cases); ++i)
        EXPECT_EQ(numericText(cases[i].bytes, cases[i].scale), cases[i].text) << i;
}

TEST(AccessValues, DatesCoverTheWholeAccessRange) {
    struct Case {
        double days;
        int y, mo, d, h, mi, s, ms;
    };
    const Case cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 0},
        {1.5, 1899, 12, 31, 12, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},  // before the epoch the time still counts forward
        {-0.5, 1899, 12, 30, 12, 0, 0, 0},
        {-657434.0, 100, 1, 1, 0, 0, 0, 0},                // Access's first day
        {2958465.999988426, 9999, 12, 31, 23, 59, 59, 0},  // and its last second
        {36526.0 + 0.5 / 86400000.0 * 2, 2000, 1, 1, 0, 0, 0, 1},
        {60.0, 1900, 2, 28, 0, 0, 0, 0},  // no phantom 1900-02-29
        {61.0, 1900, 3, 1, 0, 0, 0, 0},
        {-693593.0, 1, 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CalendarTime t;
        ASSERT_TRUE(accessDateToCalendar(c.days, t)) << c.days;
        EXPECT_EQ((std::array<int, 7>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
                  (std::array<int, 7>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}))
            << c.days;
    }
}

TEST(AccessValues, TimeRoundingCarriesIntoTheNextDay) {
    CalendarTime t;
    ASSERT_TRUE(accessDateToCalendar(1.0 - 1e-10, t));
    EXPECT_EQ((std::array<int, 4>{t.day, t.hour, t.minute, t.second}), (std::array<int, 4>{31, 0, 0, 0}));
}

TEST(AccessValues, DayCountsOutsideYearsOneTo9999AreRefused) {
    CalendarTime t;
    for (double days : {-693595.0, 2958466.5, 1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(accessDateToCalendar(days, t)) << days;
}

TEST(AccessValues, GuidTextUsesLittleEndianFirstGroups) {
    const std::uint8_t bytes[16] = {0x6A, 0x27, 0x39, 0x8E, 0xA8, 0xBC, 0xC4, 0x4A,
                                    0x89, 0x1E, 0x49, 0x91, 0x1D, 0x84, 0x38, 0xDD};
    EXPECT_EQ(guidText(bytes), "{8E39276A-BCA8-4AC4-891E-49911D8438DD}");
}

TEST(AccessValues, ExtendedDateTextKeepsEveryTickAndRefusesWhatIsNotItsForm) {
    const auto text = [](const char* days, const char* ticks) {
        return std::string(days) + ":" + ticks + ":7" + std::string(1, '\0');
    };
    struct Case {
        std::string stored;
        std::optional<ExtendedDate> expected;
    };
    const Case cases[] = {
        {text("0000000000000000000", "0000000000000000000"), ExtendedDate{1, 1, 1, 0, 0, 0, 0, false}},
        {text("0000000000000737954", "0000000819123456789"), ExtendedDate{2021, 6, 14, 22, 45, 12, 345678900, true}},
        {text("0000000000000036323", "0000000459001234567"), ExtendedDate{100, 6, 14, 12, 45, 0, 123456700, true}},
        {text("0000000000003652058", "0000000863999999999"), ExtendedDate{9999, 12, 31, 23, 59, 59, 999999900, true}},
        {text("0000000000003652059", "0000000000000000000"), std::nullopt},  // year 10000
        {text("0000000000000000000", "0000000864000000000"), std::nullopt},  // a whole day of ticks
        {text("000000000000073795x", "0000000000000000000"), std::nullopt},
        {"0000000000000737954-0000000000000000000:7", std::nullopt},
        {"0000000000000737954:000000000000000000", std::nullopt},  // cut short
        {std::string(42, '\0'), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = extendedDate(c.stored);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.stored;
        if (!got) continue;
        EXPECT_EQ(std::tie(got->year, got->month, got->day, got->hour, got->minute, got->second, got->nanosecond,
                           got->hasTime),
                  std::tie(c.expected->year, c.expected->month, c.expected->day, c.expected->hour, c.expected->minute,
                           c.expected->second, c.expected->nanosecond, c.expected->hasTime))
            << c.stored;
    }
}

TEST(AccessValues, CalculatedDecimalReadsItsPiecesMostSignificantFirst) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        // 16 bytes after the length: two 8-byte pieces. 50.325000 = 50325000 at scale 6.
        {{0x12, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0xE6, 0xFF, 0x02, 0, 0, 0, 0}, "50.325000"},
        {{0x12, 0, 6, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0xE6, 0xFF, 0x02, 0, 0, 0, 0}, "-50.325000"},
        // The high piece counts 2^64.
        {{0x12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "18446744073709551616"},
        // 12 bytes: a 4-byte piece leads (2^64 + 5).
        {{0x0E, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, "18446744073709551621"},
        // A length beyond the bytes there are.
        {{0x20, 0, 0, 0, 1, 0, 0, 0}, std::nullopt},
        {{0x12, 0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(calculatedDecimalText(c.bytes.data(), c.bytes.size()), c.text);
}

TEST(AccessValues, CodePage1252KeepsEveryByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ab 9~", "Ab 9~"},
        // The five bytes the code page leaves undefined: the C1 control of the same number, as
        // Windows converts them.
        {"\x81", "\xC2\x81"},
        {"\x8D", "\xC2\x8D"},
        {"\x8F", "\xC2\x8F"},
        {"\x90", "\xC2\x90"},
        {"\x9D", "\xC2\x9D"},
        // Their neighbours, which the code page defines.
        {"\x80\x82\x8C\x8E\x9C\x9E\x9F", "€‚ŒŽœžŸ"},
        {"\xA0\xE9\xFF", "\xC2\xA0éÿ"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [stored, text] : cases) EXPECT_EQ(windows1252Text(stored), text) << stored;
    // No two bytes give the same character: nothing is lost on the way.
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) seen.insert(windows1252Text(std::string(1, static_cast<char>(b))));
    EXPECT_EQ(seen.size(), 256u);
}
