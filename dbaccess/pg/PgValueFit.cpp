#include "dbaccess/pg/PgValueFit.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbaccess::pg {

namespace {

// Type OIDs of pg_type.h (fixed across server versions).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
              kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

// The characters of `text` when it is UTF-8 as the server accepts it (no NUL, no overlong form,
// no surrogate, nothing past U+10FFFF); -1 otherwise.
long utf8Characters(std::string_view text) {
    long characters = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    while (at < end) {
        const unsigned char lead = *at;
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (lead == 0)
            return -1;
        else if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else
            return -1;
        if (end - at < length) return -1;
        for (int i = 1; i < length; ++i) {
            const unsigned char c = at[i];
            if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return -1;
        }
        at += length;
        ++characters;
    }
    return characters;
}

// The characters of the value's text form, or -1 when the server would not take that text.
long textCharacters(const Value& value) {
    switch (value.type()) {
        case ValueType::Text: return utf8Characters(value.asText());
        case ValueType::Boolean: return 1;
        case ValueType::Integer: return static_cast<long>(std::to_string(value.asInteger()).size());
        case ValueType::Decimal: return static_cast<long>(value.asDecimal().text.size());
        case ValueType::DateTime:
            return value.asDateTime().isValid() ? static_cast<long>(value.asDateTime().toIso().size()) : -1;
        case ValueType::Binary: return 2 + 2 * static_cast<long>(value.asBinary().size());
        case ValueType::Double: return -1;  // its text form is not worth guessing at
        case ValueType::Null: return 0;
    }
    return -1;
}

// The digits before the decimal point of a canonical decimal text, leading zeros aside.
std::size_t integerDigits(std::string_view canonical) {
    if (!canonical.empty() && canonical.front() == '-') canonical.remove_prefix(1);
    const std::size_t point = canonical.find('.');
    const std::string_view whole = canonical.substr(0, point);
    return whole == "0" ? 0 : whole.size();
}

std::size_t integerDigits(std::int64_t v) {
    std::size_t digits = 0;
    for (; v != 0; v /= 10) ++digits;
    return digits;
}

bool takesNumeric(int typmod, const Value& value) {
    // Without a precision the type takes any number this program holds (within a generous length).
    int room = 1000;  // digits allowed before the point
    if (typmod >= 4) {
        const int precision = ((typmod - 4) >> 16) & 0xffff;
        const int scale = (typmod - 4) & 0xffff;
        if (scale > precision) return false;  // negative or large scales: not judged here
        // One digit short of the limit, so that no rounding of the fraction can carry into it.
        room = precision - scale;
    }
    switch (value.type()) {
        case ValueType::Boolean: return room > 1;
        case ValueType::Integer: return static_cast<int>(integerDigits(value.asInteger())) < room;
        case ValueType::Decimal:
            return value.asDecimal().text.size() <= 1000 &&
                   static_cast<int>(integerDigits(value.asDecimal().text)) < room;
        case ValueType::Double: {
            const double d = value.asReal();
            return std::isfinite(d) && room <= 300 && std::fabs(d) < std::pow(10.0, room - 1);
        }
        default: return false;
    }
}

bool takesFloat(bool single, const Value& value) {
    switch (value.type()) {
        case ValueType::Boolean:
        case ValueType::Integer: return true;
        case ValueType::Double: {
            const double d = std::fabs(value.asReal());
            if (!std::isfinite(d)) return false;
            return d == 0 || !single || (d > 1e-37 && d < 1e38);
        }
        case ValueType::Decimal: return !single && value.asDecimal().text.size() <= 30;
        default: return false;
    }
}

bool isoText(const Value& value) {
    DateTime parsed;
    return value.type() == ValueType::DateTime ? value.asDateTime().isValid()
           : value.type() == ValueType::Text   ? DateTime::parseIso(value.asText(), parsed)
                                               : false;
}

}  // namespace

bool knownType(Oid type) {
    switch (type) {
        case kBool:
        case kBytea:
        case kInt8:
        case kInt2:
        case kInt4:
        case kText:
        case kFloat4:
        case kFloat8:
        case kBpchar:
        case kVarchar:
        case kDate:
        case kTimestamp:
        case kTimestampTz:
        case kNumeric: return true;
        default: return false;
    }
}

bool certainlyTakes(const ColumnType& column, const Value& value) {
    if (value.isNull()) return !column.notNull;
    switch (column.type) {
        case kBool:
            return value.type() == ValueType::Boolean ||
                   (value.type() == ValueType::Integer && (value.asInteger() == 0 || value.asInteger() == 1));
        case kInt2:
        case kInt4:
        case kInt8: {
            if (value.type() == ValueType::Boolean) return true;
            if (value.type() != ValueType::Integer) return false;
            const std::int64_t v = value.asInteger();
            if (column.type == kInt2) return v >= -32768 && v <= 32767;
            if (column.type == kInt4) return v >= INT32_MIN && v <= INT32_MAX;
            return true;
        }
        case kNumeric: return takesNumeric(column.typmod, value);
        case kFloat4:
        case kFloat8: return takesFloat(column.type == kFloat4, value);
        case kText:
        case kVarchar:
        case kBpchar: {
            const long characters = textCharacters(value);
            if (characters < 0) return false;
            // A longer text that only overflows with blanks is cut by the server, not refused; it
            // is left to the server here.
            return column.typmod < 4 || characters <= column.typmod - 4;
        }
        case kDate:
        case kTimestamp:
        case kTimestampTz: return isoText(value);
        case kBytea: return value.type() == ValueType::Binary;
        default: return false;
    }
}

}  // namespace dbaccess::pg
