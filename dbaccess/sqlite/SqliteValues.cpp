#include "dbaccess/sqlite/SqliteValues.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace dbaccess::sqlite {

namespace {

std::string upper(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The scale of "NUMERIC(p,s)"; -1 when the type names none.
int declaredScale(const std::string& type) {
    std::size_t open = type.find('(');
    if (open == std::string::npos) return -1;
    std::size_t comma = type.find(',', open);
    if (comma == std::string::npos) return 0;  // NUMERIC(p): scale 0
    int scale = 0;
    std::size_t i = comma + 1;
    while (i < type.size() && type[i] == ' ') ++i;
    auto res = std::from_chars(type.data() + i, type.data() + type.size(), scale);
    return res.ec == std::errc() ? scale : -1;
}

// "12.5" at scale 2 → "12.50"; more digits than the scale are kept, never rounded away.
std::string padToScale(std::string text, int scale) {
    if (scale <= 0) return text;
    std::size_t dot = text.find('.');
    int have = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    if (dot == std::string::npos) text += '.';
    for (int i = have; i < scale; ++i) text += '0';
    return text;
}

Value decimalFromText(std::string_view text, int scale) {
    dbaccess::Decimal d;
    if (!dbaccess::Decimal::parse(text, d)) return Value::text(std::string(text));
    d.text = padToScale(std::move(d.text), scale);
    return Value::decimal(std::move(d));
}

// The shortest text that reads back as the same double: a value written as "1234.50" and stored
// as a real comes back as "1234.5", then padded to the declared scale.
// Digits `n` with `scale` of them after the point: 12345, 2 → "123.45".
// Written at the end of `buf`; the text is returned as a view into it.
std::string_view scaledText(std::int64_t n, int scale, char (&buf)[32]) {
    char* const end = buf + sizeof buf;
    char* p = end;
    std::uint64_t rest = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    int written = 0;
    do {  // right to left, the point after `scale` digits, and a zero before it when nothing else is
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
        if (++written == scale) *--p = '.';
    } while (rest != 0 || written <= scale);
    if (n < 0) *--p = '-';
    return std::string_view(p, static_cast<std::size_t>(end - p));
}

void decimalFromReal(double v, int scale, Value& out) {
    if (v == 0) v = 0;  // no "-0"
    // Fast path: the real is exactly what the decimal with `scale` digits after the point reads as.
    // n and 10^scale are exact doubles, so their correctly rounded quotient is the double any
    // correct parser gives for that decimal text.
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    if (scale > 0 && scale <= 10) {
        const double scaled = v * powers[scale];
        if (std::fabs(scaled) < 9e15) {  // so that n is below 2^53, an exact double
            const auto n = static_cast<std::int64_t>(std::llround(scaled));
            if (static_cast<double>(n) / powers[scale] == v) {
                char buf[32];
                out.setDecimalText(scaledText(n, scale, buf));
                return;
            }
        }
    }
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc()) {
        out = Value::real(v);
        return;
    }
    // to_chars writes the canonical form: optional '-', digits, optional '.' and digits.
    out = Value::decimal(dbaccess::Decimal{padToScale(std::string(buf, res.ptr), scale)});
}

std::string_view valueText(sqlite3_value* value) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

}  // namespace

ColumnKind kindOfDeclaredType(const char* declared) {
    std::string type = upper(declared);
    ColumnKind k;
    if (type.empty()) return k;
    if (type.find("BOOL") != std::string::npos || type == "BIT") {
        k.kind = ColumnKind::Boolean;
    } else if (type.find("DEC") != std::string::npos || type.find("NUMERIC") != std::string::npos ||
               type.find("MONEY") != std::string::npos || type.find("CURRENCY") != std::string::npos) {
        k.kind = ColumnKind::Decimal;
        k.scale = declaredScale(type);
        if (k.scale < 0 && (type.find("MONEY") != std::string::npos || type.find("CURRENCY") != std::string::npos))
            k.scale = 4;
    } else if (type.find("DATE") != std::string::npos || type.find("TIME") != std::string::npos) {
        k.kind = ColumnKind::Date;
    }
    return k;
}

void readColumn(sqlite3_stmt* stmt, int i, const ColumnKind& kind, Value& out) {
    // The column's value is read through its sqlite3_value: one lookup of the column instead of one
    // per sqlite3_column_* call. SQLite calls such a value unprotected, which only means it must not
    // be read while another thread uses the connection; a session's connection has one user.
    sqlite3_value* value = sqlite3_column_value(stmt, i);
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL: out = Value(); return;
        case SQLITE_INTEGER: {
            std::int64_t v = sqlite3_value_int64(value);
            if (kind.kind == ColumnKind::Boolean)
                out = Value::boolean(v != 0);
            else if (kind.kind == ColumnKind::Decimal)
                out = Value::decimal(dbaccess::Decimal{padToScale(std::to_string(v), kind.scale)});
            else
                out = Value::integer(v);
            return;
        }
        case SQLITE_FLOAT: {
            double v = sqlite3_value_double(value);
            if (kind.kind == ColumnKind::Decimal)
                decimalFromReal(v, kind.scale, out);
            else
                out = Value::real(v);
            return;
        }
        case SQLITE_TEXT: {
            std::string_view text = valueText(value);
            if (kind.kind == ColumnKind::Decimal) {
                out = decimalFromText(text, kind.scale);
                return;
            }
            if (kind.kind == ColumnKind::Date) {
                DateTime d;
                if (DateTime::parseIso(text, d)) {
                    out = Value::dateTime(d);
                    return;
                }
            }
            out.setText(text);
            return;
        }
        default: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
            int n = sqlite3_value_bytes(value);
            out = Value::binary(std::vector<std::uint8_t>(p, p + n));
            return;
        }
    }
}

bool hasNumericAffinity(const char* declared) {
    // SQLite's affinity rules, in their order.
    std::string type = upper(declared);
    if (type.find("INT") != std::string::npos) return true;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
        type.find("TEXT") != std::string::npos)
        return false;
    if (type.empty() || type.find("BLOB") != std::string::npos) return false;
    return true;  // REAL, FLOA, DOUB, or anything else: NUMERIC
}

namespace {
bool fitsInReal(const std::string& decimal) {
    int significant = 0;
    bool leading = true;
    for (char c : decimal) {
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++significant;
    }
    return significant <= 15;
}
// The double that canonical decimal text of at most 15 digits reads as; nullopt for longer text.
// Its digits as an integer (below 2^53) and the power of ten of its scale are both exact doubles,
// so their correctly rounded quotient is the double any correct parser gives for the text: the
// same result as from_chars, without its general-purpose work on every row.
std::optional<double> shortDecimalAsReal(const std::string& text) {
    static constexpr double powers[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++pos;
    std::int64_t digits = 0;
    int count = 0, scale = -1;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '.' && scale < 0) {
            scale = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++count > 15) return std::nullopt;
        digits = digits * 10 + (c - '0');
        if (scale >= 0) ++scale;
    }
    if (count == 0) return std::nullopt;
    const double value = static_cast<double>(digits) / powers[scale < 0 ? 0 : scale];
    return negative ? -value : value;
}

}  // namespace

int bindValue(sqlite3_stmt* stmt, int index, const Value& v, bool numericTarget, DateText* dateText) {
    switch (v.type()) {
        case ValueType::Null: return sqlite3_bind_null(stmt, index);
        case ValueType::Boolean: return sqlite3_bind_int(stmt, index, v.asBoolean() ? 1 : 0);
        case ValueType::Integer: return sqlite3_bind_int64(stmt, index, v.asInteger());
        case ValueType::Double: return sqlite3_bind_double(stmt, index, v.asReal());
        // The caller keeps `v` alive until the statement has run, so SQLite need not copy it.
        case ValueType::Decimal: {
            const std::string& t = v.asDecimal().text;
            if (numericTarget) {
                if (auto d = shortDecimalAsReal(t)) return sqlite3_bind_double(stmt, index, *d);
            }
            if (numericTarget && fitsInReal(t)) {
                double d = 0;
                auto res = std::from_chars(t.data(), t.data() + t.size(), d);
                if (res.ec == std::errc() && res.ptr == t.data() + t.size()) return sqlite3_bind_double(stmt, index, d);
            }
            return sqlite3_bind_text(stmt, index, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        }
        case ValueType::Text: {
            const std::string& t = v.asText();
            return sqlite3_bind_text(stmt, index, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        }
        case ValueType::DateTime: {
            if (dateText) {
                const std::size_t length = v.asDateTime().writeIso(dateText->data());
                return sqlite3_bind_text(stmt, index, dateText->data(), static_cast<int>(length), SQLITE_STATIC);
            }
            DateText text;
            const std::size_t length = v.asDateTime().writeIso(text.data());
            return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(length), SQLITE_TRANSIENT);
        }
        case ValueType::Binary: {
            const auto& b = v.asBinary();
            // An empty vector may hand over no data pointer at all, and SQLite binds a null
            // pointer as NULL: no bytes are a value of their own, a blob of length zero.
            if (b.empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
            return sqlite3_bind_blob(stmt, index, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
        }
    }
    return SQLITE_MISUSE;
}

}  // namespace dbaccess::sqlite
