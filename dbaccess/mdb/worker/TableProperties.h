// The property lists Access keeps for a table and its columns (MSysObjects' LvProp), read only
// for what the row decoding needs: which columns are calculated and the type of their result.
// Access 2010 and later store a calculated column's last result in the row, and the column's
// type in the table definition is not always that of the result (a Yes/No result under an
// Integer column, a Currency one under a Double), so the result type from the properties decides
// how the stored bytes read.
//
// Layout: a 4-byte signature, then blocks, each a 32-bit length (counting its own 6-byte head), a
// 16-bit kind and its body. The block of kind 0x80 lists the property names (16-bit byte length,
// UTF-16 text, each); every other block holds one object's properties: a 32-bit length of the
// object's name part and the name (16-bit byte length, UTF-16 text; empty for the table itself),
// then entries of a 16-bit length, a flag byte, a type byte, a 16-bit index into the names, a
// 16-bit value length and the value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dbaccess::mdb::worker {

// Case-folded column name to its calculated result type (Access's column type numbers), for each
// column whose "ResultType" property is not 0. nullopt when the bytes do not hold together.
std::optional<std::map<std::string, int>> calculatedResultTypes(std::string_view lvProp);

// The key calculatedResultTypes uses for a column name.
std::string foldedName(std::string_view utf8);

}  // namespace dbaccess::mdb::worker
