// Everything that differs between the database products an ODBC connection may reach, in one
// place, decided once from the driver's DBMS name: how identifiers are quoted ([x] for SQL Server
// and Access, "x" elsewhere), how a "SELECT TOP n" is written (kept, or moved to a trailing
// LIMIT n), the INSERT forms (RETURNING the server's number on PostgreSQL, OVERRIDING SYSTEM VALUE
// to write a number again), how the number of the row just inserted is asked for, how the
// server's refusals map onto the layer's numbers (dbaccess::native), and what a failed statement
// does to an open transaction (on PostgreSQL it spoils the whole transaction; on SQL Server it may
// end it, which only the server can say), and what a session says to the server once connected.
// ODBC date escapes such as {d 'yyyy-mm-dd'} pass through unchanged where the driver translates
// them into a typed date; for SQL Server they become the 'yyyymmdd' literal, the one date form the
// server reads the same under every session language and DATEFORMAT (FreeTDS would otherwise pass
// 'yyyy-mm-dd', which a datetime comparison reads by language).
#pragma once

#include "dbaccess/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess::odbc {

enum class Backend { SqlServer, Access, PostgreSql, Sqlite, Other };

Backend backendFromDbmsName(std::string_view dbmsName);

class Dialect {
public:
    explicit Dialect(Backend backend = Backend::Other) : backend_(backend) {}

    Backend backend() const { return backend_; }
    std::string quoteIdentifier(std::string_view name) const;
    std::string translateSql(const std::string& sql) const;

    // Gives the refusals the transfer decides about the layer's numbers (dbaccess::native). SQL
    // Server reports them itself; other servers' are mapped from SQLSTATE, and SQLite's driver,
    // which reports both kinds as 23000 or HY000, from its text.
    void mapNativeNumbers(std::vector<ProviderError>& records) const;

    // INSERT INTO table (columns…) VALUES (?…), the names already quoted; with `returning`, the
    // statement also gives back that (quoted) column's value where the server can (PostgreSQL).
    std::string insertSql(const std::string& table, const std::vector<std::string>& columns,
                          const std::string& returning = {}) const;
    // On SQL Server the statement is a batch, "INSERT …; SELECT SCOPE_IDENTITY()": the number is the
    // one this INSERT gave, never one a trigger's own INSERT gave (as @@IDENTITY would be), and it
    // costs no second round trip. SCOPE_IDENTITY() only sees the INSERT when both run in one batch.
    // Whether an INSERT can give back the number the server gave the row.
    bool returnsNumberWithInsert() const {
        return backend_ == Backend::PostgreSql || backend_ == Backend::SqlServer;
    }
    // An INSERT that writes the auto-number column itself, with the number given the first time
    // (on SQL Server wrapped in SET IDENTITY_INSERT … ON/OFF within the same batch).
    std::string insertWithNumberSql(const std::string& table, const std::vector<std::string>& columns) const;
    // Batches: the most rows one multi-row INSERT of `columns` values a row may carry (0 where the
    // engine writes row by row), within the server's limits on rows and parameters per statement.
    std::size_t multiRowInsertCapacity(std::size_t columns) const;
    // INSERT INTO table (columns…) VALUES (?…), (?…) … for `rows` rows, the names already quoted;
    // with `returning` (PostgreSQL), every row's value of that column comes back, row by row.
    std::string multiRowInsertSql(const std::string& table, const std::vector<std::string>& columns, std::size_t rows,
                                  const std::string& returning = {}) const;
    // Counts the INSERT triggers of the table named by the one parameter, where a trigger sees
    // every row of a statement at once (SQL Server): a table that has one is written row by row.
    std::optional<std::string> insertTriggerCountQuery() const;

    // The statements that mark a point inside the open transaction, undo back to it, and drop it
    // (SQL Server has no release: its savepoints end with the transaction).
    std::string savepointSql(const std::string& name) const;
    std::string rollbackToSavepointSql(const std::string& name) const;
    std::optional<std::string> releaseSavepointSql(const std::string& name) const;

    // The query that asks for the number of the row just inserted, where the INSERT cannot say it.
    std::optional<std::string> lastNumberQuery() const;
    // A failed statement leaves the transaction unusable until it is rolled back.
    bool failedStatementSpoilsTransaction() const { return backend_ == Backend::PostgreSql; }
    // The query whose single number says how many transactions are open on the connection, where a
    // failed statement may have ended the whole transaction without the driver noticing (SQL Server:
    // an error in a trigger, a trigger's ROLLBACK, a deadlock victim, XACT_ABORT).
    std::optional<std::string> openTransactionsQuery() const;
    // After the server ended the transaction and the driver's rollback: opens a transaction where
    // neither the driver nor the session's implicit-transaction mode will. FreeTDS opens the
    // driver's transaction with an explicit request and may find nothing left to roll back;
    // Microsoft's drivers work in implicit-transaction mode, where the next write opens one. The
    // SQLite driver, whose ROLLBACK then fails, goes on believing it is inside its transaction.
    std::optional<std::string> reopenTransactionSql() const;
    // Statements run once right after connecting. On SQL Server, NOCOUNT is switched off: with it
    // on (a server or login default) the driver reports no count of changed rows, and every UPDATE
    // would look as if it had found no row.
    std::vector<std::string> sessionSetup() const;
    // Tables are named by their bare name, which SQL Server resolves through the login's default
    // schema and then dbo. The catalogue lists every schema's table of that name, so the one that
    // the bare name reaches is asked for (one '?': the quoted name) and described, not merely the
    // first listed.
    std::optional<std::string> schemaOfTableQuery() const;
    // The columns of a table (one '?': the quoted name) whose value the server makes and refuses to
    // be given: computed and rowversion columns (ServerMadeColumns.h).
    std::optional<std::string> serverMadeColumnsQuery() const;
    // The server serves one pending result per connection (SQL Server without MARS): before another
    // statement runs, whatever is left of an earlier result must be closed.
    bool oneActiveResult() const { return backend_ == Backend::SqlServer; }
    // Products whose behaviour after a failed statement is known; writes elsewhere are committed one
    // by one, which is always safe.
    bool groupsWrites() const { return backend_ != Backend::Other; }

private:
    bool writesLimit() const { return backend_ != Backend::SqlServer && backend_ != Backend::Access; }
    Backend backend_;
};

}  // namespace dbaccess::odbc
