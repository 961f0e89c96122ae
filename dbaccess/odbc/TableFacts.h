// What an ODBC session has learned about each table it writes, asked of the server once per table
// and kept for the session: the columns' types, the auto-increment column, the schema its bare
// name reaches, the columns the server makes itself, and whether its writes may be batched. One
// cache, so everything known about a table is in one place and forgotten together.
#pragma once

#include "dbaccess/odbc/ParameterBinder.h"
#include "dbaccess/odbc/ServerMadeColumns.h"

#include <map>
#include <optional>
#include <string>

namespace dbaccess::odbc {

struct TableFacts {
    std::optional<std::map<std::string, ColumnType>> columnTypes;
    std::optional<std::string> autoIncrementColumn;  // "" when none
    std::optional<std::string> schema;               // "" where the server cannot say
    std::optional<ColumnSet> serverMadeColumns;
    std::optional<bool> batchable;
};

class TableFactsCache {
public:
    TableFacts& of(const std::string& table) { return tables_[table]; }

private:
    std::map<std::string, TableFacts> tables_;
};

}  // namespace dbaccess::odbc
