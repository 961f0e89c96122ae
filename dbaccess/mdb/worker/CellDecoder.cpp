#include "dbaccess/mdb/worker/CellDecoder.h"

#include "dbaccess/mdb/worker/AccessValues.h"
#include "dbaccess/mdb/worker/WorkerFailure.h"

#include <bit>
#include <cstring>

namespace dbaccess::mdb::worker {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

constexpr int kMemoHeaderSize = 12;  // length and flags, page/row pointer, unused
constexpr std::uint32_t kInline = 0x80000000u;
constexpr std::uint32_t kSinglePage = 0x40000000u;
constexpr std::uint32_t kLengthMask = 0x3fffffffu;

[[noreturn]] void damaged(const MdbColumn& column, const std::string& what) {
    throw WorkerFailure(kJetDatabaseDamaged, "HY000",
                        "en la columna '" + std::string(column.name) + "' de la tabla '" +
                            std::string(column.table->name) + "', " + what);
}

void requireSize(const MdbColumn& column, std::size_t have, std::size_t size) {
    if (have < size) damaged(column, "un valor es más corto que su tipo");
}
void requireSize(const MdbColumn& column, const MdbField& field, int size) {
    if (field.siz < size) damaged(column, "un valor es más corto que su tipo");
}

// The head Access puts before a calculated column's stored result.
constexpr std::size_t kCalculatedLengthAt = 16;
constexpr std::size_t kCalculatedValueAt = 20;

}  // namespace

std::string CellDecoder::decodeText(const char* data, std::size_t size) {
    if (size == 0) return {};
    // libmdb turns each byte code page 1252 leaves undefined into '?', losing it.
    if (mdb_->f->jet_version == MDB_VER_JET3) return windows1252Text(std::string_view(data, size));
    // Each stored byte becomes at most three bytes of UTF-8 (compressed Jet 4 text, code page
    // text); two stored bytes never more than four.
    convert_.resize(size * 3 + 4);
    const int n = mdb_unicode2ascii(mdb_, data, size, convert_.data(), convert_.size());
    return std::string(convert_.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool CellDecoder::isLongValuePage(const MdbColumn& column, const void* page, int start, std::size_t length) const {
    // Long values live on data pages of their own table (marked as long-value pages from Jet 4 on);
    // a page of another kind or of another table (zeroed, overwritten, or a pointer gone wrong)
    // holds no part of this value.
    const auto* bytes = static_cast<const std::uint8_t*>(page);
    const auto pageSize = static_cast<std::size_t>(mdb_->fmt->pg_size);
    static constexpr std::uint8_t kLongValueMark[] = {'L', 'V', 'A', 'L'};  // in place of the owner, from Jet 4 on
    if (bytes[0] != kDataPage) return false;
    if (le32(bytes + 4) != column.table->entry->table_pg && std::memcmp(bytes + 4, kLongValueMark, 4) != 0)
        return false;
    return start >= 0 && static_cast<std::size_t>(start) + length <= pageSize;
}

std::string CellDecoder::longValue(const MdbColumn& column, const MdbField& field) {
    if (field.siz < kMemoHeaderSize) damaged(column, "un valor memo u OLE no tiene cabecera");
    const std::uint8_t* header = bytes(field);
    const std::uint32_t word = le32(header);
    const std::uint32_t length = word & kLengthMask;
    std::string out;
    if (word & kInline) {
        const std::size_t stored = static_cast<std::size_t>(field.siz - kMemoHeaderSize);
        out.assign(reinterpret_cast<const char*>(header + kMemoHeaderSize), std::min<std::size_t>(stored, length));
        return out;
    }
    int pageRow = static_cast<int>(le32(header + 4));
    if (word & kSinglePage) {
        void* buf = nullptr;
        int start = 0;
        size_t len = 0;
        if (mdb_find_pg_row(mdb_, pageRow, &buf, &start, &len) != 0 || !isLongValuePage(column, buf, start, len))
            damaged(column, "no se puede leer la página de un valor largo");
        out.assign(static_cast<const char*>(buf) + start, std::min<std::size_t>(len, length));
        return out;
    }
    if (word & ~kLengthMask) damaged(column, "un valor memo u OLE tiene marcas de almacenamiento desconocidas");
    // Chained pages: each piece starts with the page/row of the next one. Every piece must add
    // bytes, so a chain that loops ends once the stated length is reached or a piece is empty.
    out.reserve(std::min<std::size_t>(length, 1u << 20));  // a damaged length must not allocate up front
    while (pageRow != 0 && out.size() < length) {
        void* buf = nullptr;
        int start = 0;
        size_t len = 0;
        if (mdb_find_pg_row(mdb_, pageRow, &buf, &start, &len) != 0 || len <= 4 ||
            !isLongValuePage(column, buf, start, len))
            damaged(column, "la cadena de páginas de un valor largo está rota");
        const auto* piece = static_cast<const std::uint8_t*>(buf) + start;
        pageRow = static_cast<int>(le32(piece));
        out.append(reinterpret_cast<const char*>(piece + 4), std::min<std::size_t>(len - 4, length - out.size()));
    }
    if (out.size() != length) damaged(column, "un valor largo es más corto que la longitud que declara");
    return out;
}

void CellDecoder::requireInPage(const MdbColumn& column, const MdbField& field) const {
    // A damaged row can give a value a negative length or a place past its page; decoding it would
    // read other memory or ask for an impossible string.
    const long pageSize = static_cast<long>(mdb_->fmt->pg_size);
    if (field.siz < 0 || field.start < 0 || static_cast<long>(field.start) + field.siz > pageSize)
        damaged(column, "un valor queda fuera de su página");
}

bool CellDecoder::decodes(int type, bool calculated) {
    switch (type) {
        case MDB_BOOL:
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_MONEY:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_DATETIME:
        case MDB_TEXT:
        case MDB_MEMO:
        case MDB_REPID:
        case MDB_NUMERIC:
        case kMdbBigInt: return true;
        case MDB_BINARY:
        case MDB_OLE:
        case kMdbExtendedDate: return !calculated;
        default: return false;
    }
}

void CellDecoder::write(FrameWriter& out, const MdbColumn& column, const MdbField& field, int resultType) {
    if (!field.is_null && column.col_type != MDB_BOOL) requireInPage(column, field);
    try {
        if (resultType != 0)
            writeCalculated(out, column, field, resultType);
        else
            writeValue(out, column, field);
    } catch (const WorkerFailure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Anything else the conversions throw means bytes no value of this type can hold.
        damaged(column, "un valor no se puede descodificar");
    }
}

void CellDecoder::writeCalculated(FrameWriter& out, const MdbColumn& column, const MdbField& field, int resultType) {
    if (field.is_null) {
        out.nullCell();
        return;
    }
    // A Memo result lives on long-value pages like any memo; the head is inside its bytes.
    const std::string stored = resultType == MDB_MEMO ? longValue(column, field)
                                                      : std::string(reinterpret_cast<const char*>(bytes(field)),
                                                                    static_cast<std::size_t>(field.siz));
    const auto* p = reinterpret_cast<const std::uint8_t*>(stored.data());
    if (stored.size() < kCalculatedValueAt) damaged(column, "un valor calculado no tiene la cabecera que lo precede");
    const std::size_t length = le32(p + kCalculatedLengthAt);
    if (length > stored.size() - kCalculatedValueAt)
        damaged(column, "un valor calculado es más corto de lo que declara");
    const std::uint8_t* value = p + kCalculatedValueAt;
    // An expression whose result was Null (a date computed from an empty date) stores no bytes.
    if (length == 0 && resultType != MDB_TEXT && resultType != MDB_MEMO) {
        out.nullCell();
        return;
    }
    switch (resultType) {
        case MDB_BOOL:  // a byte of its own, not the null mask: 0 false, anything else true
            requireSize(column, length, 1);
            out.booleanCell(value[0] != 0);
            return;
        case MDB_TEXT:
        case MDB_MEMO: out.textCell(decodeText(reinterpret_cast<const char*>(value), length)); return;
        case MDB_NUMERIC: {
            const auto text = calculatedDecimalText(value, length);
            if (!text) damaged(column, "un valor decimal calculado no se puede leer");
            out.decimalCell(*text);
            return;
        }
        default: writeStored(out, column, resultType, value, length);
    }
}

void CellDecoder::writeValue(FrameWriter& out, const MdbColumn& column, const MdbField& field) {
    if (column.col_type == MDB_BOOL) {
        // A boolean lives in the null mask: the bit set means true.
        out.booleanCell(!field.is_null);
        return;
    }
    if (field.is_null) {
        out.nullCell();
        return;
    }
    switch (column.col_type) {
        case MDB_MEMO: {
            const std::string stored = longValue(column, field);
            out.textCell(decodeText(stored.data(), stored.size()));
            return;
        }
        case MDB_OLE: out.binaryCell(longValue(column, field)); return;
        default: writeStored(out, column, column.col_type, bytes(field), static_cast<std::size_t>(field.siz));
    }
}

void CellDecoder::writeStored(FrameWriter& out, const MdbColumn& column, int type, const std::uint8_t* p,
                              std::size_t size) {
    switch (type) {
        case MDB_BYTE:
            requireSize(column, size, 1);
            out.integerCell(p[0]);
            return;
        case MDB_INT:
            requireSize(column, size, 2);
            out.integerCell(static_cast<std::int16_t>(p[0] | p[1] << 8));
            return;
        case MDB_LONGINT:
        case MDB_COMPLEX:
            requireSize(column, size, 4);
            out.integerCell(static_cast<std::int32_t>(le32(p)));
            return;
        case kMdbBigInt:
            requireSize(column, size, 8);
            out.integerCell(static_cast<std::int64_t>(le64(p)));
            return;
        case MDB_MONEY:
            requireSize(column, size, 8);
            out.decimalCell(currencyText(static_cast<std::int64_t>(le64(p))));
            return;
        case MDB_FLOAT: {
            requireSize(column, size, 4);
            out.doubleCell(std::bit_cast<float>(le32(p)));
            return;
        }
        case MDB_DOUBLE: {
            requireSize(column, size, 8);
            out.doubleCell(std::bit_cast<double>(le64(p)));
            return;
        }
        case MDB_DATETIME: {
            requireSize(column, size, 8);
            const double days = std::bit_cast<double>(le64(p));
            CalendarTime t;
            if (!accessDateToCalendar(days, t)) {
                // Outside the years a date value can hold: the stored day count goes on unchanged,
                // so nothing is invented and the destination decides whether it accepts it.
                out.doubleCell(days);
                return;
            }
            const bool hasTime = t.hour || t.minute || t.second || t.millisecond;
            out.dateTimeCell(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond * 1000000, hasTime);
            return;
        }
        case kMdbExtendedDate: {
            const auto d = extendedDate(std::string_view(reinterpret_cast<const char*>(p), size));
            if (!d) damaged(column, "un valor de fecha y hora extendida no se puede leer");
            out.dateTimeCell(d->year, d->month, d->day, d->hour, d->minute, d->second, d->nanosecond, d->hasTime);
            return;
        }
        case MDB_TEXT: out.textCell(decodeText(reinterpret_cast<const char*>(p), size)); return;
        case MDB_REPID:
            requireSize(column, size, 16);
            out.textCell(guidText(p));
            return;
        case MDB_NUMERIC:
            requireSize(column, size, 17);
            // libmdb's two names are swapped: the byte it calls the precision is the scale.
            out.decimalCell(numericText(p, column.col_prec));
            return;
        case MDB_BINARY: out.binaryCell(std::string_view(reinterpret_cast<const char*>(p), size)); return;
        default: damaged(column, "un valor tiene un tipo que este lector no sabe leer (" + std::to_string(type) + ")");
    }
}

std::optional<std::int64_t> CellDecoder::integer(const MdbColumn& column, const MdbField& field) {
    if (field.is_null) return std::nullopt;
    requireInPage(column, field);
    const std::uint8_t* p = bytes(field);
    switch (column.col_type) {
        case MDB_BYTE: requireSize(column, field, 1); return p[0];
        case MDB_INT: requireSize(column, field, 2); return static_cast<std::int16_t>(p[0] | p[1] << 8);
        case MDB_LONGINT: requireSize(column, field, 4); return static_cast<std::int32_t>(le32(p));
        default: damaged(column, "una columna entera tiene otro tipo");
    }
}

std::optional<std::string> CellDecoder::binary(const MdbColumn& column, const MdbField& field) {
    if (field.is_null) return std::nullopt;
    requireInPage(column, field);
    if (column.col_type != MDB_OLE) damaged(column, "una columna binaria tiene otro tipo");
    return longValue(column, field);
}

std::optional<std::string> CellDecoder::text(const MdbColumn& column, const MdbField& field) {
    if (field.is_null) return std::nullopt;
    requireInPage(column, field);
    if (column.col_type != MDB_TEXT) damaged(column, "una columna de texto tiene otro tipo");
    return decodeText(reinterpret_cast<const char*>(bytes(field)), static_cast<std::size_t>(field.siz));
}

}  // namespace dbaccess::mdb::worker
