// The program's values in PostgreSQL's text forms and back. Every value travels as text, both as a
// statement's parameter and as a field of a COPY row, so that the server reads a value through the
// same input function of its column's type whichever way it is written: a batch and the same rows
// written one by one meet the same refusals. A value that cannot travel as text at all (text with
// a NUL character) is refused here with the state and words the server gives for it in a COPY.
//
// Reading, a column's type (by its OID) decides the value: integers, booleans, exact numerics as
// decimals, floating point, dates and timestamps (ISO, as the connection asks for them), bytea as
// bytes; everything else, and a date the program's range cannot hold (BC, infinity), as its text.
#pragma once

#include "dbaccess/Value.h"

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace dbaccess::pg {

enum class ColumnKind { Boolean, Integer, Real, Decimal, Date, Timestamp, Bytea, Text };

ColumnKind kindOfType(Oid type);

// Decodes the server's text form of a non-null field.
void decodeField(ColumnKind kind, std::string_view text, Value& out);

// The text form of a non-null value, written into `out` (replacing what it held). Throws the
// server's refusal for text holding a NUL character.
void encodeText(const Value& value, std::string& out);

// Appends a COPY text-format field: `value`'s text form with backslash, tab, newline and carriage
// return escaped, or \N for null.
void appendCopyField(const Value& value, std::string& line, std::string& scratch);

}  // namespace dbaccess::pg
