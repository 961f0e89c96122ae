// The source texts the Access engine accepts, read by a small strict parser: a bare table name, or
//
//     SELECT [TOP n] * FROM <table> [WHERE <column> <op> <literal>]
//
// with names bare or in [brackets] (']]' stands for ']'), <op> one of = <> < <= > >=, and the
// literal an ODBC date or timestamp escape ({d 'yyyy-mm-dd'}, {ts 'yyyy-mm-dd hh:mm:ss'}), an
// Access date (#mm/dd/yyyy#, #yyyy-mm-dd#, either with a time), a quoted text ('it''s'), a number,
// or a '?' bound to the next parameter. Anything else is a provider error that quotes the text, so
// no text is ever taken for an unfiltered read of a table. The comparison is made on typed values:
// dates as dates, numbers as exact numbers, texts without regard to letter case, and a null never
// matches.
#pragma once

#include "dbaccess/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::mdb {

enum class CompareOp { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

struct Predicate {
    std::string column;
    CompareOp op = CompareOp::Equal;
    Value literal;  // Text, Decimal, DateTime, or whatever a bound parameter holds
};

struct SourceQuery {
    std::string table;
    std::optional<std::uint64_t> top;  // SELECT TOP n: at most n rows
    std::optional<Predicate> where;
};

// Parses a SELECT of the form above; throws a provider Error quoting `sql` otherwise. `source`
// names the provider in the error.
SourceQuery parseSourceQuery(std::string_view sql, const std::vector<Value>& params, const std::string& source);

// A SELECT comes back unchanged; anything else is taken as a table name (brackets allowed) and
// becomes SELECT * FROM [name].
std::string translateSourceText(std::string_view text);

// Whether `value`, read from a column of Access type `accessType` (libmdb's type numbers), meets
// the predicate. A null value never does. Throws a provider Error (data type mismatch) when the
// literal cannot be compared with that column; `sql` is quoted in it.
bool satisfies(const Predicate& predicate, int accessType, const Value& value, std::string_view sql,
               const std::string& source);

}  // namespace dbaccess::mdb
