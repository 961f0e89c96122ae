// Conversions from the bytes Access stores for a value to the exact values the program carries:
// currency and scaled numerics to decimal text without passing through floating point, the
// day-count doubles of date/time columns to calendar dates over the whole range Access allows, and
// replication GUIDs to their usual text form; the "Date/Time Extended" text of later versions to a
// calendar value with its 100-ns ticks, the decimal that a calculated column keeps in its own
// layout to decimal text, and Jet 3's code page 1252 text to UTF-8 without losing a byte. Pure functions on bytes, so they are tested on their
// own, away from any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbaccess::mdb::worker {

// A currency value: a signed 64-bit count of ten-thousandths. "-12.3400", "0.0000".
std::string currencyText(std::int64_t tenThousandths);

// A scaled numeric: `bytes` are the 17 stored bytes (sign byte, then a 128-bit magnitude as four
// little-endian 32-bit words, most significant word first); `scale` digits follow the point.
std::string numericText(const std::uint8_t* bytes, int scale);

struct CalendarTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Access stores a date/time as days since 1899-12-30: the whole part counts days (negative before
// that day) and the fraction, taken without its sign, is the time of day. The time is rounded to
// the millisecond. False when the value falls outside years 1 to 9999 or is not a finite number.
bool accessDateToCalendar(double days, CalendarTime& out);

// A "Date/Time Extended" value as Access stores it: 42 bytes of text, "DDDDDDDDDDDDDDDDDDD:TTTTTTTTTTTTTTTTTTT:7"
// (19 digits of days since 0001-01-01, 19 digits of 100-ns ticks since midnight, the precision),
// then a zero byte. nullopt when the text is not of that form or the date lies beyond 9999-12-31.
struct ExtendedDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int nanosecond = 0;  // a multiple of 100
    bool hasTime = false;
};
std::optional<ExtendedDate> extendedDate(std::string_view stored);

// The decimal a calculated column of result type Decimal stores: a 16-bit length, the scale, a
// sign byte (non-zero: negative), then the magnitude in 4- and 8-byte little-endian pieces, most
// significant piece first (a 4-byte piece leads when the length is not a multiple of 8).
// nullopt when the bytes are too few for what they declare.
std::optional<std::string> calculatedDecimalText(const std::uint8_t* bytes, std::size_t size);

// Jet 3 text, stored in code page 1252, as UTF-8. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows
// converts them, so that no stored byte is lost; every other byte is its code page character.
std::string windows1252Text(std::string_view stored);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from the 16 stored bytes (the first three groups are
// stored little-endian).
std::string guidText(const std::uint8_t* bytes);

}  // namespace dbaccess::mdb::worker
