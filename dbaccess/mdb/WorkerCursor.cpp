#include "dbaccess/mdb/WorkerCursor.h"

#include "dbaccess/mdb/AccessErrors.h"

#include <cstring>

namespace dbaccess::mdb {

namespace {

// Reads the fields of one frame payload; any read past its end marks the payload as broken.
class PayloadReader {
public:
    explicit PayloadReader(const std::vector<std::uint8_t>& p) : p_(p) {}
    bool ok() const { return ok_; }
    void spoil() { ok_ = false; }
    bool atEnd() const { return pos_ == p_.size(); }
    std::uint8_t u8() { return need(1) ? p_[pos_++] : 0; }
    std::uint16_t u16() {
        if (!need(2)) return 0;
        const std::uint16_t v = static_cast<std::uint16_t>(p_[pos_] | p_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        if (!need(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | p_[pos_ + i];
        pos_ += 4;
        return v;
    }
    std::uint64_t u64() {
        const std::uint64_t low = u32();
        return low | static_cast<std::uint64_t>(u32()) << 32;
    }
    double f64() {
        const std::uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string text() {
        const std::uint32_t n = u32();
        if (!need(n)) return {};
        std::string s(reinterpret_cast<const char*>(p_.data() + pos_), n);
        pos_ += n;
        return s;
    }

private:
    bool need(std::size_t n) {
        if (!ok_ || p_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const std::vector<std::uint8_t>& p_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

Value readCell(PayloadReader& in) {
    using wire::ValueTag;
    switch (static_cast<ValueTag>(in.u8())) {
        case ValueTag::Null: return Value();
        case ValueTag::Boolean: return Value::boolean(in.u8() != 0);
        case ValueTag::Integer: return Value::integer(static_cast<std::int64_t>(in.u64()));
        case ValueTag::Double: return Value::real(in.f64());
        case ValueTag::Decimal: return Value::decimal(Decimal{in.text()});
        case ValueTag::Text: return Value::text(in.text());
        case ValueTag::Binary: {
            const std::string bytes = in.text();
            return Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
        case ValueTag::DateTime: {
            DateTime d;
            d.year = static_cast<std::int16_t>(in.u16());
            d.month = in.u8();
            d.day = in.u8();
            d.hour = in.u8();
            d.minute = in.u8();
            d.second = in.u8();
            d.nanosecond = static_cast<int>(in.u32());
            d.hasTime = in.u8() != 0;
            return Value::dateTime(d);
        }
    }
    in.spoil();  // an unknown tag
    return Value();
}

}  // namespace

WorkerCursor::WorkerCursor(std::shared_ptr<WorkerPool> pool, wire::RequestKind request, const std::string& table,
                           std::string activity, std::string baseTable, std::optional<Predicate> where, std::string sql,
                           std::optional<std::uint64_t> limit)
    : pool_(std::move(pool)) {
    worker_ = pool_->acquire();
    worker_->request(request, table, std::move(activity));
    readColumns(baseTable);
    narrow(std::move(where), std::move(sql), limit);
}

WorkerCursor::WorkerCursor(std::shared_ptr<WorkerPool> pool, std::unique_ptr<WorkerProcess> worker,
                           std::string baseTable)
    : pool_(std::move(pool)), worker_(std::move(worker)) {
    readColumns(baseTable);
}

void WorkerCursor::readColumns(const std::string& baseTable) {
    baseTable_ = baseTable;
    const wire::FrameKind kind = worker_->readFrame(payload_);
    if (kind == wire::FrameKind::Failure) failure(payload_);
    if (kind != wire::FrameKind::Columns) broken("falta la lista de columnas");
    PayloadReader in(payload_);
    const unsigned count = in.u16();
    for (unsigned i = 0; i < count && in.ok(); ++i) {
        ColumnInfo c;
        c.name = in.text();
        types_.push_back(in.u8());
        c.autoIncrement = (in.u8() & wire::kAutoNumber) != 0;
        c.baseTable = baseTable;
        c.baseColumn = c.name;
        columns_.push_back(std::move(c));
    }
    const unsigned leftOut = in.u16();
    for (unsigned i = 0; i < leftOut && in.ok(); ++i) {
        LeftOutColumn c;
        c.name = in.text();
        c.reason = in.text();
        leftOut_.push_back(std::move(c));
    }
    const auto recorded = static_cast<std::int64_t>(in.u64());
    if (!in.ok() || !in.atEnd()) broken("la lista de columnas está mal formada");
    if (recorded >= 0) recordedRows_ = recorded;
}

void WorkerCursor::narrow(std::optional<Predicate> where, std::string sql, std::optional<std::uint64_t> limit) {
    where_ = std::move(where);
    sql_ = std::move(sql);
    limit_ = limit;
    if (where_) {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (equalsNoCase(columns_[i].name, where_->column)) whereColumn_ = static_cast<int>(i);
        if (whereColumn_ < 0)
            throw accessError(jet::FieldNotRecognized, "42S22",
                              "La columna '" + where_->column + "' del WHERE de \"" + sql_ +
                                  "\" no es una columna de la tabla '" + baseTable_ + "'.",
                              pool_->source());
    }
}

bool WorkerCursor::readRow(std::vector<Value>& row) {
    if (done_) return false;
    const wire::FrameKind kind = worker_->readFrame(payload_);
    if (kind == wire::FrameKind::Failure) {
        done_ = true;
        failure(payload_);
    }
    if (kind == wire::FrameKind::End) {
        PayloadReader in(payload_);
        const std::uint64_t sent = in.u64();
        done_ = true;
        if (!in.ok() || sent != rowsSeen_) broken("el número de filas del final no coincide con las filas enviadas");
        pool_->release(std::move(worker_));  // whole answer read: ready for the next request
        return false;
    }
    if (kind != wire::FrameKind::Row) broken("llegó un bloque fuera de orden");
    PayloadReader in(payload_);
    row.resize(columns_.size());
    for (auto& cell : row) cell = readCell(in);
    if (!in.ok() || !in.atEnd()) broken("una fila está mal formada");
    ++rowsSeen_;
    return true;
}

bool WorkerCursor::next(std::vector<Value>& row) {
    if (limit_ && rowsGiven_ >= *limit_) {
        done_ = true;
        worker_.reset();  // the rest of the table is not wanted: that reader ends
        return false;
    }
    while (readRow(row)) {
        if (!where_ || satisfies(*where_, types_[static_cast<std::size_t>(whereColumn_)],
                                 row[static_cast<std::size_t>(whereColumn_)], sql_, pool_->source())) {
            ++rowsGiven_;
            return true;
        }
    }
    return false;
}

std::vector<std::string> WorkerCursor::leftOutColumns() const {
    std::vector<std::string> out;
    for (const LeftOutColumn& c : leftOut_) out.push_back(c.name + " (" + c.reason + ")");
    return out;
}

void WorkerCursor::failure(const std::vector<std::uint8_t>& payload) {
    PayloadReader in(payload);
    const auto native = static_cast<std::int32_t>(in.u32());
    std::string state = in.text();
    const std::string text = in.text();
    if (!in.ok()) broken("un aviso de fallo está mal formado");
    done_ = true;
    worker_.reset();
    // The reader's own words say what and where (table, column); the file is named here.
    const std::string file = quotedFile(pool_->file());
    const std::string description = native == jet::UnrecognizedFormat
                                        ? "El archivo " + file + " está dañado: " + text + "."
                                    : native == jet::ReaderFailed
                                        ? "No se pudo leer el archivo de Access " + file + ": " + text + "."
                                        : text + ". Archivo " + file + ".";
    throw accessError(native, std::move(state), description, pool_->source());
}

void WorkerCursor::broken(const std::string& what) {
    done_ = true;
    worker_.reset();
    throw accessError(jet::ReaderFailed, "HY000",
                      "No se pudo leer el archivo de Access " + quotedFile(pool_->file()) + ": " + what + ".",
                      pool_->source());
}

}  // namespace dbaccess::mdb
