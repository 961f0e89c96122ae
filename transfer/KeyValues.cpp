#include "transfer/KeyValues.h"

#include "dbaccess/ValueCompare.h"

#include <optional>

namespace transfer {

namespace {

using dbaccess::Value;
using dbaccess::ValueType;

bool isNumber(const Value& v) {
    return v.type() == ValueType::Integer || v.type() == ValueType::Double || v.type() == ValueType::Decimal;
}

// A key value as a number; a text counts when it reads as a decimal.
std::optional<dbaccess::Number> keyNumber(const Value& v) {
    if (v.type() == ValueType::Text) {
        dbaccess::Decimal d;
        if (!dbaccess::Decimal::parse(v.asText(), d)) return std::nullopt;
        return dbaccess::Number{false, 0, d.text};
    }
    return dbaccess::numberOf(v);
}

std::optional<dbaccess::DateTime> asDate(const Value& v) {
    if (v.type() == ValueType::DateTime) return v.asDateTime();
    dbaccess::DateTime d;
    if (v.type() == ValueType::Text && dbaccess::DateTime::parseIso(v.asText(), d)) return d;
    return std::nullopt;
}

}  // namespace

bool sameKeyValue(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return false;
    if (isNumber(a) || isNumber(b)) {
        const auto x = keyNumber(a), y = keyNumber(b);
        return x && y && dbaccess::compareNumbers(*x, *y) == 0;
    }
    if (a.type() == ValueType::DateTime || b.type() == ValueType::DateTime) {
        const auto x = asDate(a), y = asDate(b);
        return x && y && dbaccess::compareDateTimes(*x, *y) == 0;
    }
    return a == b;
}

}  // namespace transfer
