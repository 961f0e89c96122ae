/*
 * Packs each kept write into one string in a fixed layout and reads that layout back for a replay.
 * A write is its pinned statement's index (uint32), the rows it changed (int64) and its value
 * count (uint32). Each value follows as a type byte, then either a fixed body or a uint32 length
 * and its bytes. replay() walks the same layout in order, rebuilds the values, hands them to the
 * statement's handler and reports the rows changed now against the first time. truncate() and
 * clear() reset buffer, statements and counters together.
 */
#include "dbaccess/WriteLog.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace dbaccess {

namespace {

// Gives the raw bytes of the types that are stored with a length prefix; pack only calls it from
// its default branch, and any other type there gets an empty view.
std::string_view bytesOf(const Value& v) {
    switch (v.type()) {
        case ValueType::Decimal: return v.asDecimal().text;
        case ValueType::Text: return v.asText();
        case ValueType::Binary: return {reinterpret_cast<const char*>(v.asBinary().data()), v.asBinary().size()};
        default: return {};
    }
}

template <class T>
char* put(char* out, const T& v) {
    // The packed positions carry no alignment, so values are copied bytewise instead of stored
    // through a cast pointer.
    std::memcpy(out, &v, sizeof v);
    return out + sizeof v;
}

template <class T>
T take(const std::string& in, std::size_t& pos) {
    // Reads at `pos` and moves past it; the order of take calls must match the order of put calls
    // in pack exactly.
    T v;
    std::memcpy(&v, in.data() + pos, sizeof v);
    pos += sizeof v;
    return v;
}

std::string_view takeBytes(const std::string& in, std::size_t& pos) {
    const auto n = take<std::uint32_t>(in, pos);
    // The view points into `in`, so replay copies it into a string or vector before the buffer can
    // change.
    std::string_view bytes(in.data() + pos, n);
    pos += n;
    return bytes;
}

// The longest encoding of a value that has no bytes of its own: its type and a date.
constexpr std::size_t kMaxFixedSize = 1 + sizeof(DateTime);

}  // namespace

template <class ValueAt>
void WriteLog::pack(std::uint32_t statement, std::size_t count, ValueAt valueAt, long rowsChanged, std::size_t rows) {
    // The row is encoded in one pass into a buffer on the stack, which goes to the log whenever it
    // fills and at the end, rather than an append per value.
    char buffer[1024];
    char* out = buffer;
    char* const end = buffer + sizeof buffer;
    auto flush = [&] {
        packed_.append(buffer, static_cast<std::size_t>(out - buffer));
        out = buffer;
    };
    out = put(out, statement);
    out = put(out, static_cast<std::int64_t>(rowsChanged));
    out = put(out, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const Value& v = valueAt(i);
        // Before each value there must be room for its type byte plus the larger of a fixed body
        // (up to a DateTime) and a length prefix; otherwise the buffer goes to the log first.
        if (static_cast<std::size_t>(end - out) < kMaxFixedSize + sizeof(std::uint32_t)) flush();
        const ValueType type = v.type();
        *out++ = static_cast<char>(type);
        switch (type) {
            case ValueType::Null: break;
            case ValueType::Boolean: *out++ = v.asBoolean() ? '\1' : '\0'; break;
            case ValueType::Integer: out = put(out, v.asInteger()); break;
            case ValueType::Double: out = put(out, v.asReal()); break;
            case ValueType::DateTime: out = put(out, v.asDateTime()); break;
            default: {
                const std::string_view bytes = bytesOf(v);
                out = put(out, static_cast<std::uint32_t>(bytes.size()));
                // Bytes that fit join the buffer. Longer ones flush the buffer, then are appended
                // directly, keeping the order. For example, a 2000-byte text flushes its length
                // prefix and then appends its 2000 bytes.
                if (bytes.size() <= static_cast<std::size_t>(end - out)) {
                    std::memcpy(out, bytes.data(), bytes.size());
                    out += bytes.size();
                } else {
                    flush();
                    packed_.append(bytes);
                }
            }
        }
    }
    flush();
    // Counts the caller's rows, not statements, so a multi-row INSERT adds more than one.
    rows_ += rows;
}

void WriteLog::keepPacked(std::uint32_t statement, const std::vector<Value>& first, const std::vector<Value>& second,
                          long rowsChanged) {
    const std::size_t n = first.size();
    // Indexes run over `first` then `second`. With three values in `first`, i = 4 reads second[1].
    pack(
        statement, n + second.size(), [&](std::size_t i) -> const Value& { return i < n ? first[i] : second[i - n]; },
        rowsChanged);
}

void WriteLog::keepPackedCells(std::uint32_t statement, const Value* const* cells, std::size_t count, long rowsChanged,
                               std::size_t rows) {
    pack(
        statement, count, [&](std::size_t i) -> const Value& { return *cells[i]; }, rowsChanged, rows);
}

void WriteLog::replay(const std::function<void(long changed, long rowsChanged)>& written) const {
    std::size_t pos = 0;
    std::vector<Value> values;
    while (pos < packed_.size()) {
        // The index was returned by pin when the write was kept, and truncate shrinks statements_
        // in step, so it always names a kept statement.
        const Kept& statement = *statements_[take<std::uint32_t>(packed_, pos)];
        const auto rowsChanged = static_cast<long>(take<std::int64_t>(packed_, pos));
        const auto count = take<std::uint32_t>(packed_, pos);
        values.clear();
        values.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            switch (static_cast<ValueType>(packed_[pos++])) {
                case ValueType::Null: values.emplace_back(); break;
                case ValueType::Boolean: values.push_back(Value::boolean(packed_[pos++] != 0)); break;
                case ValueType::Integer: values.push_back(Value::integer(take<std::int64_t>(packed_, pos))); break;
                case ValueType::Double: values.push_back(Value::real(take<double>(packed_, pos))); break;
                case ValueType::Decimal:
                    values.push_back(Value::decimal(Decimal{std::string(takeBytes(packed_, pos))}));
                    break;
                case ValueType::Text: values.push_back(Value::text(std::string(takeBytes(packed_, pos)))); break;
                case ValueType::DateTime: values.push_back(Value::dateTime(take<DateTime>(packed_, pos))); break;
                case ValueType::Binary: {
                    const std::string_view b = takeBytes(packed_, pos);
                    values.push_back(Value::binary(std::vector<std::uint8_t>(b.begin(), b.end())));
                    break;
                }
            }
        }
        // `written` may throw, as WriteGroup's row-count check does, and that ends the replay at
        // this statement.
        written(statement.rewrite(values), rowsChanged);
    }
}

void WriteLog::truncate(const Mark& m) {
    // All four fields come from one mark, so the buffer ends on a write's boundary and the
    // counters match it.
    packed_.resize(m.bytes);
    statements_.resize(m.statements);
    rows_ = m.rows;
    unkept_ = m.unkept;
}

void WriteLog::clear() {
    packed_.clear();
    statements_.clear();
    rows_ = 0;
    unkept_ = 0;
}

}  // namespace dbaccess
