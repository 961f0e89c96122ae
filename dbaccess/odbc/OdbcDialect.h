// Everything that differs between the database products an ODBC connection may reach, in one
// place, decided once from the driver's DBMS name: how identifiers are quoted ([x] for SQL Server
// and Access, "x" elsewhere), how a "SELECT TOP n" is written (kept, or moved to a trailing
// LIMIT n), the INSERT forms (RETURNING the server's number on PostgreSQL, OVERRIDING SYSTEM VALUE
// to write a number again), how the number of the row just inserted is asked for, how the
// server's refusals map onto the layer's numbers (dbaccess::native), and what a failed statement
// does to an open transaction (on PostgreSQL it spoils the whole transaction). ODBC date escapes
// such as {d 'yyyy-mm-dd'} pass through unchanged: the drivers translate them.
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
    // Whether an INSERT can give back the number the server gave the row.
    bool returnsNumberWithInsert() const { return backend_ == Backend::PostgreSql; }
    // An INSERT that writes the auto-number column itself, with the number given the first time.
    std::string insertWithNumberSql(const std::string& table, const std::vector<std::string>& columns) const;
    // The statements that mark a point inside the open transaction, undo back to it, and drop it
    // (SQL Server has no release: its savepoints end with the transaction).
    std::string savepointSql(const std::string& name) const;
    std::string rollbackToSavepointSql(const std::string& name) const;
    std::optional<std::string> releaseSavepointSql(const std::string& name) const;

    // The query that asks for the number of the row just inserted, where the server has one.
    std::optional<std::string> lastNumberQuery() const;
    // A failed statement leaves the transaction unusable until it is rolled back.
    bool failedStatementSpoilsTransaction() const { return backend_ == Backend::PostgreSql; }
    // Products whose behaviour after a failed statement is known; writes elsewhere are committed one
    // by one, which is always safe.
    bool groupsWrites() const { return backend_ != Backend::Other; }

private:
    bool writesLimit() const { return backend_ != Backend::SqlServer && backend_ != Backend::Access; }
    Backend backend_;
};

}  // namespace dbaccess::odbc
