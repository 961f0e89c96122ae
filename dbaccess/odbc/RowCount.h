// How many rows a source query will give, asked of an ODBC server only for the progress bar, so it
// must cost a moment at most and must never disturb the session:
//  - PostgreSQL: the planner's estimate (EXPLAIN), which reads statistics only. A statement that
//    failed or timed out there would spoil an open transaction (every later statement refused until
//    a rollback), so nothing that can run long is sent.
//  - SQL Server, a whole table: the row count the catalogue keeps for it (sys.partitions).
//  - anything else, and filtered queries on SQL Server: SELECT COUNT(*) over the query, cut off by
//    a one-second query timeout.
// Every call goes straight to the driver on a statement of its own: a failure only means no count,
// and never passes through the link's error handling (which would record it or take it for a lost
// connection).
#pragma once

#include "dbaccess/odbc/OdbcLink.h"

#include <optional>
#include <string>

namespace dbaccess::odbc {

std::optional<long long> countRows(const Link& link, const std::string& translatedSql);

// The figure after "rows=" in the first line of a PostgreSQL plan; nullopt when there is none.
std::optional<long long> plannedRows(const std::string& planLine);

}  // namespace dbaccess::odbc
