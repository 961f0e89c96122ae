// A destination database on the server that speaks SQL Server's protocol (tests/odbc/LiveServers.h),
// made for one test and dropped after it, as a DestinationBackend of the differential runs: its
// tables emptied and made again before each run from the scenario's statements (spelled for
// PostgreSQL and SQLite, put in SQL Server's words here), and its rows dumped in a stable order.
// Identity numbers are not transactional, so a numbered column is dumped as the order of its
// numbers.
#pragma once

#include "DifferentialRun.h"

#include <string>
#include <vector>

namespace transfer_tests {

// A destination statement of the generated scenarios in SQL Server's words.
std::string forSqlServer(std::string sql);

class SqlServerDestination {
public:
    SqlServerDestination();
    ~SqlServerDestination();
    SqlServerDestination(const SqlServerDestination&) = delete;
    SqlServerDestination& operator=(const SqlServerDestination&) = delete;

    DestinationBackend backend;
    const std::string& database() const { return database_; }
    // Every row `sql` gives, its values joined by "|" ("NULL" for a null).
    QStringList rows(const std::string& sql) const;

private:
    QStringList dump() const;
    std::string database_;
    std::vector<std::string> created_;  // the tables the scenario made, as it named them
};

}  // namespace transfer_tests
