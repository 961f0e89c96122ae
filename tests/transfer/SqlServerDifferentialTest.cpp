// The batched copy against the row copy with a server that speaks SQL Server's protocol as
// destination (tests/odbc/LiveServers.h). The same generated tables as on PostgreSQL (varchar(12)
// columns, so values too long for them are refused by the server), their destination statements
// spelled for SQL Server, each run twice on a database of the test's own (SqlServerDestination.h);
// every value, every dialog and every account must be the same.
#include "DifferentialRun.h"
#include "SqlServerDestination.h"
#include "tests/common/Prerequisites.h"
#include "tests/odbc/LiveServers.h"

#include <iostream>

namespace transfer_tests {
namespace {

TEST(SqlServerBatchedCopyDifferential, GeneratedTablesComeOutTheSameBatched) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
    SqlServerDestination server;
    // Fewer tables than on PostgreSQL: every statement costs more on this road, and a dozen tables
    // already take each shape of table several times.
    const BatchedTotals totals = expectSameBothWays(generatedScenarios(424242, 12, true), &server.backend);
    if (HasFailure()) return;
    EXPECT_GT(totals.batchRowsWritten, 500u)
        << "the batched path wrote too few rows to prove anything (" << totals.batchesTried << " batches tried)";
}

// The next day's import on a real SQL Server: the batches find their rows already present by the
// primary key with one query each and write the rest, against the row copy's discards; named
// scenarios (keys that differ only in letter case or trailing blanks are duplicates under the
// server's usual collations, which the lookup leaves to the server) and generated ones.
TEST(SqlServerBatchedCopyDifferential, NextDaysImportsComeOutTheSameBatched) {
    if (const std::string why = odbctest::sqlServerUnavailable(); !why.empty()) SKIP_WITHOUT_SQL_SERVER(why);
    SqlServerDestination server;
    std::vector<Scenario> scenarios = rerunScenarios();
    for (Scenario& sc : generatedScenarios(777, 8, true, true)) scenarios.push_back(std::move(sc));
    const BatchedTotals totals = expectSameBothWays(scenarios, &server.backend);
    if (HasFailure()) return;
    std::cout << "[          ] " << totals.batchesTried << " batches tried, " << totals.batchRowsWritten
              << " rows written and " << totals.batchRowsSkipped << " skipped by them" << std::endl;
    EXPECT_GT(totals.batchRowsSkipped, 1000u) << "the batches hardly skipped duplicates themselves";
}

}  // namespace
}  // namespace transfer_tests
