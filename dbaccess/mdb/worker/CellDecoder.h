// Turns the bytes of one cracked field into a cell of the stream, by the column's Access type,
// reading the row bytes themselves (never libmdb's text formatting): exact currency and numerics,
// dates as calendar values, null apart from empty text, memo and OLE values whole from their
// long-value pages, booleans from the null mask, GUIDs as text, "Date/Time Extended" values with
// their 100-ns ticks. A calculated column (Access 2010 and later) keeps its last result in the row
// behind a 20-byte head whose bytes 16 to 19 give the result's length (and 3 bytes after it); the
// result is read by the column's result type, which is not always the type its definition gives.
#pragma once

#include "dbaccess/mdb/worker/FrameWriter.h"

#include "dbaccess/mdb/worker/LibMdb.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dbaccess::mdb::worker {

class CellDecoder {
public:
    explicit CellDecoder(MdbHandle* mdb) : mdb_(mdb) {}

    // `resultType` is the result type of a calculated column, 0 for any other column.
    void write(FrameWriter& out, const MdbColumn& column, const MdbField& field, int resultType = 0);

    // Whether a cell of `type` (a column's type, or a calculated column's result type) can be
    // decoded; a column that cannot is left out of the rows.
    static bool decodes(int type, bool calculated);

    // For reading MSysObjects: the field as an integer or text; nullopt when null.
    std::optional<std::int64_t> integer(const MdbColumn& column, const MdbField& field);
    std::optional<std::string> text(const MdbColumn& column, const MdbField& field);
    // A binary (OLE) field's bytes; nullopt when null.
    std::optional<std::string> binary(const MdbColumn& column, const MdbField& field);

private:
    void writeValue(FrameWriter& out, const MdbColumn& column, const MdbField& field);
    void writeCalculated(FrameWriter& out, const MdbColumn& column, const MdbField& field, int resultType);
    // A value of `type` held whole in `size` bytes at `p` (every type but memo and OLE).
    void writeStored(FrameWriter& out, const MdbColumn& column, int type, const std::uint8_t* p, std::size_t size);
    // Throws WorkerFailure naming the column when the field's bytes are not all inside the page.
    void requireInPage(const MdbColumn& column, const MdbField& field) const;
    const std::uint8_t* bytes(const MdbField& field) const { return mdb_->pg_buf + field.start; }
    std::string decodeText(const char* data, std::size_t size);
    // The whole value of a memo or OLE field (inline, on one long-value page, or chained).
    std::string longValue(const MdbColumn& column, const MdbField& field);
    bool isLongValuePage(const MdbColumn& column, const void* page, int start, std::size_t length) const;

    MdbHandle* mdb_;
    std::string convert_;
};

}  // namespace dbaccess::mdb::worker
