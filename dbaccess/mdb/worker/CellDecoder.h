// Turns the bytes of one cracked field into a cell of the stream, by the column's Access type,
// reading the row bytes themselves (never libmdb's text formatting): exact currency and numerics,
// dates as calendar values, null apart from empty text, memo and OLE values whole from their
// long-value pages, booleans from the null mask, GUIDs as text.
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

    void write(FrameWriter& out, const MdbColumn& column, const MdbField& field);

    // For reading MSysObjects: the field as an integer or text; nullopt when null.
    std::optional<std::int64_t> integer(const MdbColumn& column, const MdbField& field);
    std::optional<std::string> text(const MdbColumn& column, const MdbField& field);

private:
    void writeValue(FrameWriter& out, const MdbColumn& column, const MdbField& field);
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
