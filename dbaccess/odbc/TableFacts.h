// What an ODBC session has learned about each table it writes, asked of the server once per table
// and kept for the session: the columns' types, the auto-increment column, the schema its bare
// name reaches, the columns the server makes itself, its primary key, whether its writes may be
// batched, whether its batches may skip duplicate rows and how they tell which rows they wrote. One cache, so everything known about a
// table is in one place and forgotten together.
#pragma once

#include "dbaccess/odbc/ParameterBinder.h"
#include "dbaccess/odbc/ServerMadeColumns.h"
#include "dbaccess/sql/Dialect.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dbaccess::odbc {

struct TableFacts {
    std::optional<std::map<std::string, ColumnType>> columnTypes;
    // Read with the types: the columns the catalogue says take a null, and those that take none
    // and have no default (a row that leaves one out is refused whatever else it holds).
    ColumnSet nullableColumns;
    ColumnSet requiredWithoutDefault;
    std::optional<std::string> autoIncrementColumn;  // "" when none
    std::optional<std::string> schema;               // "" where the server cannot say
    std::optional<ColumnSet> serverMadeColumns;
    std::optional<bool> batchable;
    std::optional<bool> skipsDuplicates;                 // its batches may skip rows a unique key holds
    std::optional<std::vector<std::string>> primaryKey;  // in key order; empty when none
    // The primary key as a batch skipping duplicates matches its written rows by (empty: none, or
    // the server cannot match them).
    struct WrittenRowKey {
        std::vector<std::string> columns;          // as the catalogue names them
        std::vector<sql::Dialect::KeyCast> casts;  // the same, quoted, with their casts
    };
    std::optional<WrittenRowKey> writtenRowKey;
};

class TableFactsCache {
public:
    TableFacts& of(const std::string& table) { return tables_[table]; }

private:
    std::map<std::string, TableFacts> tables_;
};

}  // namespace dbaccess::odbc
