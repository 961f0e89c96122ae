// The byte stream between the Access reader process and the program. The reader writes frames to
// its standard output; the program reads them back with a watchdog (WorkerProcess). Every frame
// is a kind byte, a 32-bit little-endian payload length and the payload, so the reading side can
// always tell a complete frame from a truncated one, whatever happened to the reader.
//
// The program sends requests on the reader's standard input: a request is a kind byte
// (RequestKind), a 32-bit little-endian length and that many bytes of table name (none for the
// object list). The reader answers each request with frames, in stream order: one Columns frame,
// any number of Row frames, then End (all rows sent) or Failure (the reader stopped on an error it
// could describe, and exits). A stream that stops without End or Failure means the reader died.
// After End the reader reads the next request, so one reader serves many reads. A request may be
// sent before its answer is wanted (the next table's, while the program commits the last one): the
// reader answers into its output pipe meanwhile, up to what the pipe holds, and the program reads
// the answer when it needs it. The program sends a reader a new request only once it has read the
// previous answer to its end, so a reader never holds two answers.
//
// Payload encodings (all integers little-endian):
//   text      u32 byte length + UTF-8 bytes
//   Columns   u16 count, then per column: text name, u8 Access column type (a calculated column's
//             result type), u8 flags (kAutoNumber); then u16 count of the columns left out, per
//             column: text name, text reason (Spanish, for the operator); then i64 the number of
//             rows the table's definition records (kept by Access as rows are added and deleted,
//             read without reading the rows; a figure for a progress bar, not a promise), or
//             kNoRecordedRows for an answer that is not a table's rows
//   Row       per column one cell: u8 ValueTag, then
//               Boolean u8 · Integer i64 · Double f64 · Decimal text · Text text · Binary text ·
//               DateTime i16 year, u8 month, day, hour, minute, second, u32 nanosecond, u8 hasTime
//   End       u64 number of rows sent
//   Failure   i32 native error number, text SQLSTATE, text description
#pragma once

#include <cstdint>

namespace dbaccess::mdb::wire {

enum class FrameKind : std::uint8_t { Columns = 'C', Row = 'R', End = 'E', Failure = 'X' };

enum class RequestKind : std::uint8_t { Objects = 'O', Rows = 'R', Keys = 'K' };

// Cell tags; the numbers are those of dbaccess::ValueType so a cell maps to a Value directly.
enum class ValueTag : std::uint8_t { Null = 0, Boolean, Integer, Double, Decimal, Text, DateTime, Binary };

inline constexpr std::uint8_t kAutoNumber = 0x01;  // column flag: the engine fills it (long or GUID)
inline constexpr std::int64_t kNoRecordedRows = -1;

inline constexpr std::uint32_t kFrameHeaderSize = 5;
// No single frame is larger than this; a longer length means the stream is corrupt.
inline constexpr std::uint32_t kMaxFrameSize = 1u << 30;

}  // namespace dbaccess::mdb::wire
