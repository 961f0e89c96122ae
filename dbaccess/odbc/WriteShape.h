// One INSERT or UPDATE statement of an ODBC session, prepared once and reused row after row: its
// text, its table, the column each '?' marker writes, and the key that names it among the
// session's prepared statements. The key says what the statement is made of, field by field, so
// two statements share a prepared handle exactly when they are the same statement.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace dbaccess::odbc {

struct ShapeKey {
    enum class Kind {
        Insert,                            // INSERT of `columns` (the server numbers the row where it does)
        InsertWithNumber,                  // the same INSERT writing again the number the server gave
        MultiRowInsert,                    // the INSERT of `rows` rows at once
        MultiRowInsertSkippingDuplicates,  // the same, skipping rows a unique key already holds
        MultiRowInsertTellingWritten,      // the same, telling which rows it wrote by their primary key
        Update,                            // UPDATE of `columns` where each key column is = ? or IS NULL
        DuplicateLookup,                   // which of `rows` rows the primary key `columns` already holds
    };
    Kind kind = Kind::Insert;
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::pair<std::string, bool>> keys;  // key column, and whether its value is null
    std::size_t rows = 1;

    auto operator<=>(const ShapeKey&) const = default;
};

struct WriteShape {
    ShapeKey key;
    std::string sql;
    std::string table;
    std::vector<std::string> markerColumns;
    bool returning = false;                  // INSERT … RETURNING the numbered column
    std::string numbered;                    // that column, when returning
    bool numberGiven = false;                // the INSERT writes that column itself
    std::vector<std::string> insertColumns;  // the columns an INSERT names
};

}  // namespace dbaccess::odbc
