/*
 * Turns raw Access cell bytes and numbers into text or calendar fields. Currency and decimal
 * magnitudes are built as unsigned 128-bit integers, written out as digits by unsignedDigits, then
 * given their point and sign by withPoint. Day counts, whether from 1899-12-30 or from year one,
 * go through civilFromDays to year, month and day. The functions share no state and may be called
 * in any order.
 */
#include "dbaccess/mdb/worker/AccessValues.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>

namespace dbaccess::mdb::worker {

namespace {

// Pads with leading zeros so at least one digit comes before the point, then inserts the point
// scale places from the right: "5" with scale 4 becomes "00005" and then "0.0005". The sign is
// added only when some digit is not zero, so a negative zero prints as "0.0000".
std::string withPoint(std::string digits, int scale, bool negative) {
    if (scale > 0) {
        if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (negative && !zero) digits.insert(0, 1, '-');
    return digits;
}

// Digits come out least significant first and are inserted at the front. Zero needs its own case
// because the loop would leave the string empty.
std::string unsignedDigits(unsigned __int128 v) {
    if (v == 0) return "0";
    std::string out;
    while (v != 0) {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return out;
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian calendar).
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Counts from 0000-03-01 so a leap day falls at the end of a year; era is floor division into
    // 400-year cycles, even for negative z. Trace for z = 0: doe 135080, yoe 369, doy 306, mp 10,
    // d 1, m 1, y 1969 + 1 = 1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr std::int64_t kAccessEpochFromUnixDays = -25569;  // 1899-12-30
constexpr std::int64_t kMillisecondsPerDay = 86400000;

}  // namespace

std::string currencyText(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // Negates in unsigned arithmetic, so the magnitude of INT64_MIN does not overflow.
    const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(tenThousandths) + 1
                                             : static_cast<std::uint64_t>(tenThousandths);
    return withPoint(unsignedDigits(magnitude), 4, negative);
}

std::string numericText(const std::uint8_t* bytes, int scale) {
    unsigned __int128 magnitude = 0;
    // Byte 0 is the sign; the four little-endian 32-bit words follow, and each one is shifted in
    // below the ones before it, so the first word is the most significant.
    for (int word = 0; word < 4; ++word) {
        const std::uint8_t* w = bytes + 1 + 4 * word;
        const std::uint32_t v = static_cast<std::uint32_t>(w[0]) | static_cast<std::uint32_t>(w[1]) << 8 |
                                static_cast<std::uint32_t>(w[2]) << 16 | static_cast<std::uint32_t>(w[3]) << 24;
        magnitude = (magnitude << 32) | v;
    }
    if (scale < 0) scale = 0;
    return withPoint(unsignedDigits(magnitude), scale, bytes[0] != 0);
}

bool accessDateToCalendar(double days, CalendarTime& out) {
    // Beyond these the day count cannot reach years 1..9999 (and the conversions below stay exact).
    if (!std::isfinite(days) || days < -693594.0 || days > 2958466.0) return false;
    double whole = std::trunc(days);
    std::int64_t dayNumber = static_cast<std::int64_t>(whole);
    // The fraction is taken as an absolute value because Access counts time forward even before
    // the epoch: -1.25 gives day -1 at 06:00. If rounding reaches a whole day, as it does for
    // .9999999999, the time rolls over into the next day.
    std::int64_t ms = std::llround(std::fabs(days - whole) * static_cast<double>(kMillisecondsPerDay));
    if (ms >= kMillisecondsPerDay) {
        ms -= kMillisecondsPerDay;
        dayNumber += 1;
    }
    civilFromDays(dayNumber + kAccessEpochFromUnixDays, out.year, out.month, out.day);
    // The range check above is loose, so the year is checked again after conversion.
    if (out.year < 1 || out.year > 9999) return false;
    out.hour = static_cast<int>(ms / 3600000);
    out.minute = static_cast<int>(ms / 60000 % 60);
    out.second = static_cast<int>(ms / 1000 % 60);
    out.millisecond = static_cast<int>(ms % 1000);
    return true;
}

std::optional<ExtendedDate> extendedDate(std::string_view stored) {
    constexpr std::size_t kDigits = 19;
    // Expects 19 digits of days since 0001-01-01, a colon, 19 digits of 100-nanosecond ticks and a
    // colon; anything after the second colon is ignored.
    if (stored.size() < 2 * kDigits + 3 || stored[kDigits] != ':' || stored[2 * kDigits + 1] != ':')
        return std::nullopt;
    auto number = [&](std::size_t from) -> std::optional<std::int64_t> {
        std::int64_t v = 0;
        for (std::size_t i = from; i < from + kDigits; ++i) {
            if (stored[i] < '0' || stored[i] > '9') return std::nullopt;
            // Stops before v * 10 + 9 could pass INT64_MAX.
            if (v > (INT64_MAX - 9) / 10) return std::nullopt;
            v = v * 10 + (stored[i] - '0');
        }
        return v;
    };
    const auto days = number(0), ticks = number(kDigits + 1);
    constexpr std::int64_t kTicksPerDay = 864000000000;
    constexpr std::int64_t kDaysTo10000 = 3652059;          // 0001-01-01 to 10000-01-01
    constexpr std::int64_t kUnixEpochFromYearOne = 719162;  // 0001-01-01 to 1970-01-01
    if (!days || !ticks || *days >= kDaysTo10000 || *ticks >= kTicksPerDay) return std::nullopt;
    ExtendedDate out;
    civilFromDays(*days - kUnixEpochFromYearOne, out.year, out.month, out.day);
    const std::int64_t seconds = *ticks / 10000000;
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    out.nanosecond = static_cast<int>(*ticks % 10000000) * 100;
    // Midnight exactly counts as a date without a time.
    out.hasTime = *ticks != 0;
    return out;
}

std::optional<std::string> calculatedDecimalText(const std::uint8_t* bytes, std::size_t size) {
    if (size < 4) return std::nullopt;
    const std::size_t declared = static_cast<std::size_t>(bytes[0] | bytes[1] << 8);
    // The first two bytes give the length, little-endian; 0 means the rest of the buffer.
    const std::size_t total = declared > 0 ? declared : size - 2;  // the length counts what follows it
    if (total < 2 || total > size - 2) return std::nullopt;
    // Keeps only whole 4-byte words, at most 16 bytes. For example, total 14 gives 12 bytes: one
    // 4-byte piece and then one 8-byte piece.
    const std::size_t magnitudeBytes = std::min<std::size_t>((total - 2) / 4 * 4, 16);
    const int scale = bytes[2];
    const bool negative = bytes[3] != 0;
    if (scale > 38) return std::nullopt;
    unsigned __int128 magnitude = 0;
    const std::uint8_t* p = bytes + 4;
    std::size_t done = 0;
    auto piece = [&](std::size_t width) {
        // Each piece is read little-endian and shifted in after the earlier pieces, so the earlier
        // pieces are the more significant ones.
        for (std::size_t i = width; i-- > 0;) magnitude = (magnitude << 8) | p[done + i];
        done += width;
    };
    if (magnitudeBytes % 8 != 0) piece(4);
    while (done < magnitudeBytes) piece(8);
    return withPoint(unsignedDigits(magnitude), scale, negative);
}

std::string guidText(const std::uint8_t* b) {
    char text[40];
    // The first three groups are stored little-endian and so are byte-reversed; the last eight
    // bytes print in stored order.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string windows1252Text(std::string_view stored) {
    // 0x80 to 0x9F; the rest of the page is Latin-1, whose bytes are their own code points.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    // Each byte becomes at most three UTF-8 bytes, since every table entry is a char16_t and so
    // stays below 0x10000.
    out.reserve(stored.size() * 3);
    for (const char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        const char32_t code = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace dbaccess::mdb::worker
