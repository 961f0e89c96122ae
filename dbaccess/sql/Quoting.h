// The one quoter per quote style. Quoting is the defence against a name or text from the data
// being read as SQL: every name the layer writes into a statement is enclosed in its engine's
// quotes with the closing quote doubled inside, and so is every text literal it writes.
#pragma once

#include <string>
#include <string_view>

namespace dbaccess::sql {

enum class QuoteStyle {
    Brackets,      // [name], "]" written "]]" (SQL Server, Access)
    DoubleQuotes,  // "name", '"' written '""' (standard SQL: PostgreSQL, SQLite, …)
    Backticks,     // `name`, '`' written '``'
};

std::string quoteName(std::string_view name, QuoteStyle style);

// 'text' with every ' written '', or N'text' with `national`.
std::string quoteText(std::string_view text, bool national = false);

}  // namespace dbaccess::sql
