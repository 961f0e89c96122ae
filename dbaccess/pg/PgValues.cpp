#include "dbaccess/pg/PgValues.h"

#include "dbaccess/Error.h"
#include "dbaccess/pg/PgConnection.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dbaccess::pg {

namespace {

// Type OIDs of pg_type.h (fixed across server versions).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kDate = 1082, kTimestamp = 1114, kNumeric = 1700;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendHex(const std::vector<std::uint8_t>& bytes, std::string& out) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

}  // namespace

ColumnKind kindOfType(Oid type) {
    switch (type) {
        case kBool: return ColumnKind::Boolean;
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: return ColumnKind::Integer;
        case kFloat4:
        case kFloat8: return ColumnKind::Real;
        case kNumeric: return ColumnKind::Decimal;
        case kDate: return ColumnKind::Date;
        case kTimestamp: return ColumnKind::Timestamp;
        case kBytea: return ColumnKind::Bytea;
        default: return ColumnKind::Text;
    }
}

void decodeField(ColumnKind kind, std::string_view text, Value& out) {
    switch (kind) {
        case ColumnKind::Boolean: out = Value::boolean(!text.empty() && text.front() == 't'); return;
        case ColumnKind::Integer: {
            std::int64_t v = 0;
            if (std::from_chars(text.data(), text.data() + text.size(), v).ec == std::errc()) {
                out = Value::integer(v);
                return;
            }
            break;
        }
        case ColumnKind::Real: {
            const std::string copy(text);
            out = Value::real(std::strtod(copy.c_str(), nullptr));
            return;
        }
        case ColumnKind::Decimal: {
            Decimal d;
            if (Decimal::parse(text, d)) {
                out.setDecimalText(d.text);
                return;
            }
            break;  // NaN, Infinity
        }
        case ColumnKind::Date:
        case ColumnKind::Timestamp: {
            DateTime d;
            if (DateTime::parseIso(text, d) && d.isValid()) {
                d.hasTime = kind == ColumnKind::Timestamp;
                out = Value::dateTime(d);
                return;
            }
            break;  // BC, infinity, a year past 9999
        }
        case ColumnKind::Bytea: {
            if (text.size() >= 2 && text[0] == '\\' && text[1] == 'x' && text.size() % 2 == 0) {
                std::vector<std::uint8_t> bytes;
                bytes.reserve((text.size() - 2) / 2);
                bool good = true;
                for (std::size_t i = 2; i < text.size() && good; i += 2) {
                    const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
                    good = hi >= 0 && lo >= 0;
                    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
                }
                if (good) {
                    out = Value::binary(std::move(bytes));
                    return;
                }
            }
            break;
        }
        case ColumnKind::Text: break;
    }
    out.setText(text);
}

void encodeText(const Value& value, std::string& out) {
    out.clear();
    switch (value.type()) {
        case ValueType::Null: return;
        // 1 and 0 are read alike by boolean, integer and numeric columns.
        case ValueType::Boolean: out = value.asBoolean() ? "1" : "0"; return;
        case ValueType::Integer: {
            char buffer[24];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.asInteger()).ptr;
            out.assign(buffer, end);
            return;
        }
        case ValueType::Double: {
            const double d = value.asReal();
            if (std::isnan(d))
                out = "NaN";
            else if (std::isinf(d))
                out = d > 0 ? "Infinity" : "-Infinity";
            else {
                char buffer[32];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;  // shortest exact form
                out.assign(buffer, end);
            }
            return;
        }
        case ValueType::Decimal: out = value.asDecimal().text; return;
        case ValueType::Text: {
            const std::string& text = value.asText();
            if (text.find('\0') != std::string::npos)
                throw providerFailure({{0, "22021", "invalid byte sequence for encoding \"UTF8\": 0x00", kSource}});
            out = text;
            return;
        }
        case ValueType::DateTime: {
            char buffer[DateTime::kIsoMaxLength];
            out.assign(buffer, value.asDateTime().writeIso(buffer));
            return;
        }
        case ValueType::Binary: appendHex(value.asBinary(), out); return;
    }
}

void appendCopyField(const Value& value, std::string& line, std::string& scratch) {
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    if (value.type() == ValueType::Text) {
        // The common case without a scratch copy; a NUL is refused as encodeText refuses it.
        const std::string& text = value.asText();
        for (char c : text) {
            switch (c) {
                case '\\': line += "\\\\"; break;
                case '\t': line += "\\t"; break;
                case '\n': line += "\\n"; break;
                case '\r': line += "\\r"; break;
                case '\0':
                    throw providerFailure({{0, "22021", "invalid byte sequence for encoding \"UTF8\": 0x00", kSource}});
                default: line += c;
            }
        }
        return;
    }
    encodeText(value, scratch);
    for (char c : scratch) {
        if (c == '\\')
            line += "\\\\";
        else
            line += c;
    }
}

}  // namespace dbaccess::pg
